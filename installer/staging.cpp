#include "installer/staging.h"

#include "common/catalogue.h"
#include "common/program.h"
#include "installer/installer_state.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/programs.h"
#include "platform/text.h"

namespace {

constexpr int kPrivateFolderMode = 0700;

// The root without its final "/": with the slash, lstat would follow a planted link.
Text StagingRootFolder() { return plat::str_trim_right(StagingRoot, u"/"); }

}  // namespace

void SecureStagingRoot() {
  // /tmp is writable by every local user, who could plant the root beforehand as a link
  // or a folder of their own and so steer what is removed, unpacked and read as root.
  const Text root = StagingRootFolder();
  if (plat::path_status(root).kind == plat::PATH_MISSING) {
    plat::folder_create(root, kPrivateFolderMode);
  }
  if (plat::folder_is_private(root)) return;
  plat::dialog_message(MsgError,
                       u"bundlesetup: " + Text(StagingRoot) +
                           u" is a link, belongs to another user or can be written by others."
                           u"\rRemove it and start the installation again.",
                       plat::BUTTONS_OK);
  EndProgram();
}

void PrepareStagingFolder() {
  // StagingFolder is absolute, so neither command can take it for an option.
  if (plat::file_size(StagingFolder) != -2) {
    plat::program_run(u"mkdir", {u"-p", u"--", StagingFolder}, u"/tmp", plat::RUN_WAIT);
  }
  if (plat::file_size(StagingFolder) == -2 &&
      plat::str_equal(plat::str_mid(StagingFolder, 1, 5), u"/tmp/")) {
    plat::program_run(u"rm", {u"-fr", u"--", StagingFolder}, u"/tmp", plat::RUN_WAIT);
  }
}
