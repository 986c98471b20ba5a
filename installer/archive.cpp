#include "installer/archive.h"

#include "common/catalogue.h"
#include "common/icon.h"
#include "common/program.h"
#include "installer/archive_entries.h"
#include "installer/installer_state.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/text.h"

namespace {

[[noreturn]] void RefuseArchive() {
  plat::dialog_message(MsgError, BundleName + MsgBundleNotFound, plat::BUTTONS_OK);
  EndProgram();
}

// ArchiveFileName and BundleName from ArchivePath. The bundle name becomes a folder under
// /app, so "", "." and ".." are refused.
void DeriveBundleValues() {
  ArchiveFileName = plat::path_file_part(ArchivePath);
  BundleName = BundleNameOf(ArchiveFileName);
  if (!IsUsableBundleName(BundleName)) RefuseArchive();
}

// Every run of "tar" works in /tmp, so a relative path would name another file there.
Text AbsolutePath(const Text& path) {
  if (path.empty() || path[0] == u'/') return path;
  return plat::current_directory() + path;
}

}  // namespace

void AskForArchive() {
  const Text filters = MsgConsoleApplication + u"/" + MsgGuiApplication +
                       u"|*.cap.tar.gz;*.apx.tar.gz|" + MsgConsoleApplication + u"|*.cap.tar.gz|" +
                       MsgGuiApplication + u"|*.apx.tar.gz";
  const Text path = plat::dialog_open_file(MsgSelectArchive, plat::home_directory(), filters, 0);
  if (path.empty()) {
    plat::console_print_line(BundleName + MsgBundleNotFound);
    EndProgram();
  }
  ArchivePath = AbsolutePath(plat::str_trim(path));
  DeriveBundleValues();
}

void UseArchiveArgument(const Text& argument) {
  ArchivePath = AbsolutePath(plat::str_trim_right(plat::str_trim(argument), u"/"));
  DeriveBundleValues();
  if (plat::file_size(ArchivePath) <= 0) RefuseArchive();
}

bool IsAdminUser() {
  // "id" is neither waited for nor closed: the layer's waiter thread reaps it.
  const plat::ProgramHandle id =
      plat::program_run(u"id", {u"-u", AdminUser}, u"/tmp", plat::RUN_HANDLE | plat::RUN_STDOUT);
  if (id == 0) return false;
  return plat::str_equal(plat::program_read_line(id), plat::int64_to_text(plat::real_user_id()));
}

void CheckInstallPermission() {
  if (IsRootUser() || IsAdminUser()) return;
  plat::dialog_message(MsgError, u"bundlesetup: " + MsgNeedRootOrAdmin, plat::BUTTONS_OK);
  EndProgram();
}
