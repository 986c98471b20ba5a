// bundlesetup: the graphical installer of bundle archives. The archive is analysed in one
// worker thread while WaitWindow stands, shown in InstallerWindow, and unpacked under /app
// in a second worker thread on a click on Install; the main thread only handles events.
// From the making of the private folder on, every end that can be caught (a close, a signal,
// a lost X connection) goes through the removal of that folder.
#include "common/program.h"
#include "common/state.h"
#include "installer/archive.h"
#include "installer/event_loop.h"
#include "installer/private_folders.h"
#include "installer/wait_window.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
  ProgramTraits traits;
  traits.threads = true;
  traits.console_input = true;
  traits.no_parameter = AskForArchive;
  StartProgram(argc, argv, traits);
  CheckInstallPermission();
  if (!CommandLineParams[0].empty()) UseArchiveArgument(CommandLineParams[0]);
  plat::platform_hold_ends(EndWithoutDisplay);
  MakePrivateFolder();
  OpenWaitWindow(0, 0, 300, 150);
  StartAnalysis();
  RunInstallerLoop();
  RemovePrivateFolders();
  EndProgram();
}
