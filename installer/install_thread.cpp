#include "installer/install_thread.h"

#include "common/state.h"
#include "installer/archive_entries.h"
#include "installer/installer_state.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/folders.h"
#include "platform/programs.h"
#include "platform/text.h"
#include "platform/widgets.h"

namespace {

constexpr int kBundleFolderMode = 0751;

Text InstalledFolder() { return Text(AppRoot) + u"/" + BundleName; }

// True when the archive holds a block or character device: tar run by root would create
// it, and the group of the bundle could then read or write that device. The verbose listing
// opens each line with the entry's kind; a name with a line end can only make this refuse.
bool HoldsDeviceNodes() {
  const plat::ProgramHandle listing = plat::program_run(
      u"tar", {u"-ztvf", ArchivePath, u"--force-local", u"--quoting-style=literal"}, u"/tmp",
      plat::RUN_HANDLE | plat::RUN_STDOUT);
  if (listing == 0) return true;
  bool found = false;
  while (plat::program_running(listing)) {
    const Text line = plat::program_read_line(listing);
    if (!line.empty() && (line[0] == u'b' || line[0] == u'c')) found = true;
  }
  plat::program_close(listing);
  return found;
}

// The bundle folder is made here, as a real folder, and tar unpacks the archive's top
// folder into it with that first name part stripped. So a top entry that is a link is never
// created and never followed, and tar's own rules keep everything else inside the folder. A
// folder already there is used; anything else in its place (a link, a file) fails.
bool MakeBundleFolder() {
  const Text folder = InstalledFolder();
  if (plat::path_status(folder).kind == plat::PATH_MISSING) {
    plat::folder_create(folder, kBundleFolderMode);
  }
  return plat::path_status(folder).kind == plat::PATH_FOLDER;
}

// Only the member BundleName (and what lies under it) is unpacked, taken literally after
// "--". The archive's owners and set-id bits are not restored: until chown and chmod run,
// and for good when the installation fails, nothing under /app runs as someone else.
plat::ProgramHandle StartUnpacking() {
  return plat::program_run(
      u"tar",
      {u"-zxvf", ArchivePath, u"-C", InstalledFolder(), u"--strip-components=1", u"--force-local",
       u"--quoting-style=literal", u"--no-wildcards", u"--no-same-owner", u"--no-same-permissions",
       u"--", BundleName},
      u"/tmp", plat::RUN_HANDLE | plat::RUN_STDOUT);
}

enum class Unpacking { kDone, kFailed, kAbandoned };

// Prints tar's lines and advances the bar; fails at a line that holds "tar: " or when tar
// ends with an error. Abandoned when the program is ending and its handles are gone.
Unpacking FollowUnpacking(plat::ProgramHandle run, int progress_widget) {
  // The top folder's own entries are done already: tar names only what lies inside it.
  long count = TopFolderEntryCount();
  plat::widget_set_state(progress_widget, count);
  while (plat::program_running(run)) {
    const Text line = plat::program_read_line(run);
    if (!plat::program_is_valid(run)) return Unpacking::kAbandoned;
    plat::console_print_line(line);
    if (count >= ArchiveEntryCount) break;
    if (plat::str_find(line, u"tar: ") != 0) return Unpacking::kFailed;
    ++count;
    plat::widget_set_state(progress_widget, count);
  }
  // Read on to the end, so that tar never blocks on a full pipe and its exit status can
  // be known.
  while (plat::program_running(run)) plat::console_print_line(plat::program_read_line(run));
  if (!plat::program_wait(run)) return Unpacking::kAbandoned;
  return plat::program_exit_code(run) == 0 ? Unpacking::kDone : Unpacking::kFailed;
}

// Waits for the command; true when it ended with status 0.
bool RunAndWait(const Text& name, const plat::Args& args) {
  const plat::ProgramHandle run =
      plat::program_run(name, args, InstalledFolder(), plat::RUN_HANDLE | plat::RUN_WAIT);
  const bool ok = run != 0 && plat::program_exit_code(run) == 0;
  if (run != 0) plat::program_close(run);
  return ok;
}

// -R with -P and -h: links inside the bundle are changed themselves, never followed;
// chmod leaves links met in the tree alone. The folder is absolute, the owner fixed.
bool SetOwnerAndMode() {
  const Text folder = InstalledFolder();
  const bool owned = RunAndWait(
      u"chown", {u"-R", u"-P", u"-h", u"--", AdminUser + u":" + BundleGroupName, folder});
  const bool moded = RunAndWait(u"chmod", {u"-R", u"--", u"751", folder});
  return owned && moded;
}

void Report(bool installed) { plat::event_post(installed ? EventInstallDone : EventInstallFailed); }

}  // namespace

void InstallBundleThread(std::int32_t progress_widget) {
  if (!EntriesStayInBundle() || HoldsDeviceNodes() || !MakeBundleFolder()) return Report(false);
  const plat::ProgramHandle run = StartUnpacking();
  if (run == 0) return Report(false);
  const Unpacking unpacked = FollowUnpacking(run, progress_widget);
  if (unpacked == Unpacking::kAbandoned) return;
  if (unpacked == Unpacking::kFailed) return Report(false);
  if (plat::path_status(InstalledFolder()).kind != plat::PATH_FOLDER) return Report(false);
  Report(SetOwnerAndMode());
}
