#include "launcher/launch.h"

#include <cstdint>

#include "platform/collections.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr std::int64_t kFolder = -2;

bool IsFolder(const Text& path) { return plat::file_size(path) == kFolder; }

// Missing (-1), a folder (-2) and an empty file (0) all count as no script.
bool IsNonEmptyFile(const Text& path) { return plat::file_size(path) >= 1; }

}  // namespace

void SetLibraryPath() {
  // The folder alone replaces an inherited value: libraries of another bundle or of the
  // caller's own setting must not shadow the bundle's. With an unknown architecture the
  // first candidate is plain "lib-", without a special case.
  LibraryFolder = BundlePath + u"/lib-" + MachineArch;
  if (IsFolder(LibraryFolder)) {
    plat::env_set(u"LD_LIBRARY_PATH", LibraryFolder);
    return;
  }
  LibraryFolder = BundlePath + u"/lib";
  if (IsFolder(LibraryFolder)) plat::env_set(u"LD_LIBRARY_PATH", LibraryFolder);
}

void ChooseLaunchScript() {
  LaunchScriptPath = BundlePath + u"/launch-" + MachineArch + u".sh";
  if (MachineArch.empty() || !IsNonEmptyFile(LaunchScriptPath)) {
    LaunchScriptPath = BundlePath + u"/launch.sh";
  }
}

bool HasLaunchScript() { return IsNonEmptyFile(LaunchScriptPath); }

void CollectLaunchArguments() {
  // CommandLineParams ends in one empty element, so its highest index is the count.
  const long count = plat::array_size(CommandLineParams);
  LaunchArguments.clear();
  for (long i = 1; i < count; ++i) LaunchArguments.push_back(CommandLineParams[i]);
}

void StartBundle() {
  // Every value travels as one element of the vector, so blanks, quotes, line ends and a
  // leading "-" reach the script unchanged. The layer refuses a vector longer than it can
  // pass on instead of cutting it; the start then counts as failed and nothing runs with a
  // shortened list.
  if (plat::str_equal(BundleKind, u"apx")) {
    LaunchHandle =
        plat::program_run(LaunchScriptPath, LaunchArguments, BundlePath, plat::RUN_HANDLE);
    return;
  }
  plat::Args terminal_args{u"-e", LaunchScriptPath};
  terminal_args.insert(terminal_args.end(), LaunchArguments.begin(), LaunchArguments.end());
  LaunchHandle = plat::program_run(u"st", terminal_args, BundlePath, plat::RUN_HANDLE);
}

void WaitForBundle() {
  plat::program_wait(LaunchHandle);
  LaunchExitCode = plat::program_exit_code(LaunchHandle);
}

void PrintResultLine() {
  plat::console_print_line(BundleInfo.name + u": " + plat::int64_to_text(LaunchExitCode));
}
