// bundlerun: starts an installed bundle through its start script, waits for it, prints its
// exit code and, after a failed run of a bundle that names an e-mail address, asks whether
// to start the crash reporter. Every path ends with status 0.
#include "common/catalogue.h"
#include "common/icon.h"
#include "common/info.h"
#include "common/program.h"
#include "common/target.h"
#include "launcher/launch.h"
#include "launcher/launch_error.h"
#include "launcher/termination_question.h"

int main(int argc, char** argv) {
  ProgramTraits traits;
  traits.threads = true;
  traits.console_input = true;
  StartProgram(argc, argv, traits);

  ResolveBundleTarget(CommandLineParams[0]);
  ReadBundleInfo();
  SetBundleIcon();
  PlanBundleLaunch();
  SetLibraryPath();
  if (!BundleLaunch.has_script) ShowLaunchErrorAndEnd(MsgNoLaunchScript);
  StartBundle();
  if (LaunchHandle == 0) ShowLaunchErrorAndEnd(MsgGeneralLaunchError);
  WaitForBundle();
  PrintResultLine();
  if (ShouldAskAboutTermination(LaunchExitCode, BundleInfo.email)) AskAboutTermination();
  EndProgram();
}
