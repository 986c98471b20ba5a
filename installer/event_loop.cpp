#include "installer/event_loop.h"

#include "common/catalogue.h"
#include "installer/analyse_thread.h"
#include "installer/install_thread.h"
#include "installer/installer_state.h"
#include "installer/installer_window.h"
#include "installer/private_folders.h"
#include "installer/wait_window.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/threads.h"
#include "platform/widgets.h"

namespace {

// Asks both workers to stop (each leaves at its next wait) and kills the programs they
// run, so that no tar, chown or chmod outlives the program. The thread is asked first:
// a worker that starts a program after the handle was read here sees the request.
void EndSequence() {
  plat::thread_kill(AnalysisThread);
  StopProgram(ListingProgram.load());
  plat::thread_kill(InstallThread);
  StopProgram(InstallProgram.load());
}

void ShowOutcome(const Text& caption, const Text& text) {
  plat::console_print_line(caption);
  plat::widget_set_text(InstallButton, caption);
  plat::dialog_message(caption, text, plat::BUTTONS_OK);
}

// The action of a worker's or the Abort button's event; false when the loop is to end.
bool TakeCustomEvent(int code) {
  switch (code) {
    case EventInstallDone:
      ShowOutcome(MsgSuccess, MsgInstalled + KeptEntriesNote());
      return true;
    case EventInstallFailed:
      ShowOutcome(MsgError, InstallRefusal.empty() ? MsgPermissionDenied : InstallRefusal);
      return true;
    case EventAnalysisDone:
      ShowBundleDetails();
      return true;
    case EventArchiveUnreadable:
      EndSequence();
      plat::dialog_message(MsgError, AnalysisFailure.empty() ? MsgUntarFailed : AnalysisFailure,
                           plat::BUTTONS_OK);
      return false;
    case EventInstallAborted:
      EndSequence();
      plat::dialog_message(MsgAbort, MsgNotInstalled, plat::BUTTONS_OK);
      return false;
    default:
      return true;
  }
}

}  // namespace

void StartAnalysis() { AnalysisThread = plat::thread_create(AnalyseArchiveThread, -1); }

void RunInstallerLoop() {
  for (;;) {
    const int code = plat::event_wait();
    if (!TakeCustomEvent(code)) return;
    // A custom event counts as one of window 0, and -1 as one of the window before it;
    // both handlers pass over codes that are not theirs.
    const int window = plat::event_window();
    if (window == InstallerWindow) {
      HandleInstallerWindowEvent(code);
    } else if (window == WaitWindow) {
      HandleAnalysisWindowEvent(code);
    }
    if (code == plat::EVENT_CLOSE) {
      EndSequence();
      return;
    }
  }
}

void EndWithoutDisplay() {
  EndSequence();
  RemovePrivateFolders();
}

void StopProgram(plat::ProgramHandle handle) {
  if (!plat::program_is_valid(handle)) return;
  plat::program_kill(handle);
  // The analysis thread may be reading this handle's output; the layer keeps what it
  // reads alive until it lets go.
  plat::program_close(handle);
}
