// The steps of starting a bundle once ResolveBundleTarget, ReadBundleInfo and SetBundleIcon
// have run: its environment, its start script, the start itself, the wait and the result.
#pragma once

#include "launcher/launch_state.h"

/// Points LD_LIBRARY_PATH at BundlePath + "/lib-" + MachineArch when that is a folder, else
/// at BundlePath + "/lib" when that is one, replacing any earlier value; otherwise leaves it
/// as inherited. LibraryFolder keeps the candidate last tested.
void SetLibraryPath();

/// LaunchScriptPath := BundlePath + "/launch-" + MachineArch + ".sh" when MachineArch is
/// known and that file is not empty, else BundlePath + "/launch.sh".
void ChooseLaunchScript();
/// True when LaunchScriptPath names a non-empty file.
bool HasLaunchScript();

/// LaunchArguments := CommandLineParams 1 .. n-1 (the parameters after the target).
void CollectLaunchArguments();

/// Starts the bundle in BundlePath with a handle: a graphical bundle's script directly, a
/// console bundle's through "st -e script", each launch argument as one argument. Sets
/// LaunchHandle, 0 when nothing could be started (script not executable, "st" not on PATH,
/// more arguments than the platform passes on).
void StartBundle();

/// Waits without a time-out for the started program and sets LaunchExitCode.
void WaitForBundle();

/// Prints BundleInfo.name + ": " + LaunchExitCode on standard output.
void PrintResultLine();
