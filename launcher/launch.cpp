#include "launcher/launch.h"

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/text.h"

void PlanBundleLaunch() {
  BundleLaunch =
      PlanLaunch(BundlePath, BundleKind, MachineArch, CommandLineParams, FileLayerDisk());
}

void SetLibraryPath() {
  // The folder alone replaces an inherited value: libraries of another bundle or of the
  // caller's own setting must not shadow the bundle's.
  if (BundleLaunch.library_found) plat::env_set(u"LD_LIBRARY_PATH", BundleLaunch.library_folder);
}

void StartBundle() {
  LaunchHandle = plat::program_run(BundleLaunch.program, BundleLaunch.program_args, BundlePath,
                                   plat::RUN_HANDLE);
}

void WaitForBundle() {
  plat::program_wait(LaunchHandle);
  LaunchExitCode = plat::program_exit_code(LaunchHandle);
}

Text ResultLine(const Text& name, int exit_code) {
  return name + u": " + plat::int64_to_text(exit_code);
}

void PrintResultLine() { plat::console_print_line(ResultLine(BundleInfo.name, LaunchExitCode)); }
