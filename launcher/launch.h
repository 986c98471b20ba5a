// The steps of starting a bundle once ResolveBundleTarget, ReadBundleInfo and SetBundleIcon
// have run: the plan, its environment, the start itself, the wait and the result.
#pragma once

#include "launcher/launch_state.h"

/// BundleLaunch := PlanLaunch for BundlePath, BundleKind, MachineArch and
/// CommandLineParams, asking the file layer about the disk.
void PlanBundleLaunch();

/// Points LD_LIBRARY_PATH at the planned library folder when it was found, replacing any
/// earlier value; otherwise leaves it as inherited.
void SetLibraryPath();

/// Starts the planned program in BundlePath with a handle. Sets LaunchHandle, 0 when
/// nothing could be started (script not executable, "st" not on PATH, more arguments than
/// the platform passes on).
void StartBundle();

/// Waits without a time-out for the started program and sets LaunchExitCode.
void WaitForBundle();

/// The result line: name + ": " + the decimal exit code.
Text ResultLine(const Text& name, int exit_code);
/// Prints ResultLine(BundleInfo.name, LaunchExitCode) on standard output.
void PrintResultLine();
