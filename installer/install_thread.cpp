#include "installer/install_thread.h"

#include "common/catalogue.h"
#include "common/state.h"
#include "installer/entry_checks.h"
#include "installer/event_loop.h"
#include "installer/installer_state.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/folder_handle.h"
#include "platform/programs.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/trees.h"
#include "platform/widgets.h"

namespace {

// Keeps the run where the end sequence can kill it. The end sequence asks the thread to
// stop before it looks at the handle, so a run started in between is killed here.
plat::ProgramHandle Track(plat::ProgramHandle run) {
  InstallProgram.store(run);
  if (run != 0 && plat::thread_stop_requested()) plat::program_kill(run);
  return run;
}

// The whole private copy unpacked into the fresh unpack folder, where nothing exists that
// tar could follow; every member's name has been checked. tar starts in the private folder
// held open, so every name it is given lies below that folder whatever happens in /app.
// The archive's owners and set-id bits are not restored: chown and chmod settle them for
// the whole tree.
plat::ProgramHandle StartUnpacking() {
  return Track(
      plat::program_run_in(u"tar",
                           {u"-zxv", u"--force-local", u"--no-same-owner", u"--no-same-permissions",
                            u"-f", ArchiveCopyName, u"-C", UnpackName},
                           PrivateFolder, plat::RUN_HANDLE | plat::RUN_STDOUT));
}

enum class Unpacking { kDone, kFailed, kStopped };

// Prints tar's lines and advances the bar; fails at a line that holds "tar: " or when tar
// ends with an error.
Unpacking FollowUnpacking(plat::ProgramHandle run, int progress_widget) {
  long count = 0;
  bool diagnostic = false;
  while (plat::program_running(run)) {
    const Text line = plat::program_read_line(run);
    if (plat::thread_stop_requested()) return Unpacking::kStopped;
    plat::console_print_line(line);
    if (count >= ArchiveEntryCount) break;
    if (plat::str_find(line, u"tar: ") != 0) {
      diagnostic = true;
      break;
    }
    ++count;
    plat::widget_set_state(progress_widget, count);
  }
  if (diagnostic) {
    // Nothing more of this archive is wanted; tar must not go on writing into the folder
    // that is about to be removed.
    plat::program_kill(run);
  } else {
    // Read on to the end, so that tar never blocks on a full pipe and its exit status can
    // be known.
    while (plat::program_running(run)) plat::console_print_line(plat::program_read_line(run));
  }
  if (!plat::program_wait(run)) return Unpacking::kStopped;
  if (diagnostic) return Unpacking::kFailed;
  return plat::program_exit_code(run) == 0 ? Unpacking::kDone : Unpacking::kFailed;
}

// Waits for the command, started in folder; true when it ended with status 0.
bool RunAndWait(const Text& name, const plat::Args& args, const plat::FolderHandle& folder) {
  const plat::ProgramHandle run = Track(plat::program_run_in(name, args, folder, plat::RUN_HANDLE));
  if (run == 0) return false;
  const bool ended = plat::program_wait(run);
  if (!ended) plat::program_kill(run);
  const bool ok = ended && plat::program_exit_code(run) == 0;
  InstallProgram.store(0);
  plat::program_close(run);
  return ok;
}

// Done while the tree lies in the private folder, where nobody else can reach it and so
// nobody can put a link or a hard link in the way: -P and -h change links themselves.
// Both start in the unpack folder held open and name the bundle relative to it.
bool SetOwnerAndMode(const plat::FolderHandle& unpack) {
  return RunAndWait(u"chown",
                    {u"-R", u"-P", u"-h", u"--", AdminUser + u":" + BundleGroupName, BundleName},
                    unpack) &&
         RunAndWait(u"chmod", {u"-R", u"--", u"751", BundleName}, unpack);
}

// Every installation leaves its folder the administrator's; any other owner's is no
// installation. Another user's (made first on an /app that everyone may write to) would keep
// that user's files, start scripts among them; root's may be a folder that whoever may
// rename entries of /app put under the bundle's name (a lost+found holding other users'
// recovered files), which the update would hand to the administrator.
bool IsInstallersFolder(const plat::FolderHandle& folder) {
  const long owner = plat::folder_owner(folder);
  return owner != -1 && owner == plat::user_id_of(AdminUser);
}

// The box text of an update that stopped half way: where and why, and whether everything
// went back.
Text UpdateFailure(const plat::MergeReport& report) {
  const auto place = [](const Text& entry) {
    return Text(AppRoot) + u"/" + BundleName + (entry.empty() ? Text() : u"/" + entry);
  };
  const Text where = place(report.failed.entry);
  const Text why = plat::system_error_text(report.failed.error);
  Text text =
      report.not_undone.error == 0
          ? FillMessage(MsgUpdateFailed, {where, why})
          : FillMessage(MsgUpdateNotUndone, {where, why, place(report.not_undone.entry),
                                             plat::system_error_text(report.not_undone.error)});
  return text + KeptEntriesNote();
}

// After an update, the unpack folder holds what it replaced (or, when it failed, the new
// tree and what its undo could not put back). Only the installation's own goes: an entry of
// anyone else's that a replaced folder holds is neither entered nor removed. Whatever could
// not go back or go stays where it is, below the bundle's name in the unpack folder, and so
// does the private folder; only the archive's copy, which nothing needs now, goes.
void RemoveReplaced(const plat::FolderHandle& unpack, const plat::MergeReport& report, long owner) {
  if (report.not_undone.error == 0 && plat::tree_remove_owned(unpack, BundleName, owner)) return;
  KeepPrivateFolder.store(true);
  plat::tree_remove_in(PrivateFolder, ArchiveCopyName);
}

bool Install(int progress_widget) {
  // Install is disabled for a refused archive; the decision is taken again here, from the
  // same listing, before anything is unpacked as root.
  if (!ArchiveRefusal.empty() || !CheckArchiveEntries(ListedEntries, BundleName).empty()) {
    return false;
  }
  // An installed version is opened once, here, without following a link; everything
  // after works in the folder opened, whatever happens to its name.
  plat::FolderHandle installed;
  if (plat::folder_entry_size(AppFolder, BundleName) != -1) {
    installed = plat::folder_open_below(AppFolder, BundleName);
    if (!IsInstallersFolder(installed)) {
      InstallRefusal = FillMessage(MsgForeignBundleFolder, {Text(AppRoot) + u"/" + BundleName});
      return false;
    }
  }
  const plat::FolderHandle unpack = plat::folder_make_in(PrivateFolder, UnpackName);
  if (!unpack.is_open()) return false;
  const plat::ProgramHandle run = StartUnpacking();
  if (run == 0) return false;
  const Unpacking unpacked = FollowUnpacking(run, progress_widget);
  if (unpacked == Unpacking::kStopped) plat::program_kill(run);
  InstallProgram.store(0);
  plat::program_close(run);
  if (unpacked != Unpacking::kDone) return false;
  // The checked listing lets nothing else be the bundle folder; make sure all the same.
  plat::FolderHandle bundle = plat::folder_open_below(unpack, BundleName);
  if (!bundle.is_open() || !SetOwnerAndMode(unpack) || plat::thread_stop_requested()) {
    return false;
  }
  // A new bundle appears whole in one step; an update goes into the installed folder entry
  // by entry, so that programs running from it keep their folders.
  if (!installed.is_open()) return plat::entry_move_new(unpack, BundleName, AppFolder, BundleName);
  // From its first step on, the update is finished, or undone at a stop request, and what
  // it replaced removed, however long that takes: the program's end waits for this thread,
  // and a logout's or Ctrl-C's signal waits for it too.
  if (!plat::thread_must_finish()) return false;
  const long owner = plat::user_id_of(AdminUser);
  plat::MergeReport report;
  const bool merged = plat::tree_merge(bundle, installed, owner, &report);
  // Both tops are let go first: the removal then has every descriptor the merge had, and a
  // walk at the limit of open files that the merge could make is one it can make too.
  installed = plat::FolderHandle();
  bundle = plat::FolderHandle();
  RemoveReplaced(unpack, report, owner);
  if (merged) return true;
  InstallRefusal = UpdateFailure(report);
  return false;
}

}  // namespace

Text KeptEntriesNote() {
  if (!KeepPrivateFolder.load()) return Text();
  return u" " +
         FillMessage(MsgOldEntriesKept, {StagingFolder + u"/" + UnpackName + u"/" + BundleName});
}

void StartInstallation(int progress_widget) {
  InstallThread = plat::thread_create(InstallBundleThread, progress_widget);
}

void InstallBundleThread(std::int32_t progress_widget) {
  const bool installed = Install(progress_widget);
  // What is left in the unpack folder is the new tree when the installation failed before
  // an update began; an update's leavings are gone already, or kept.
  if (!KeepPrivateFolder.load()) plat::tree_remove_in(PrivateFolder, UnpackName);
  if (plat::thread_stop_requested()) return;
  plat::event_post(installed ? EventInstallDone : EventInstallFailed);
}
