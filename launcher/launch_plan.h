// What bundlerun starts, decided from values alone: the library folder, the start script
// and the program with its arguments. The disk is asked only through LaunchDisk, so every
// choice can be checked against a table without a bundle on the disk.
#pragma once

#include <functional>

#include "common/state.h"
#include "platform/programs.h"

/// The two questions the choice asks of the disk.
struct LaunchDisk {
  std::function<bool(const Text& path)> is_folder;         // a folder, or a link to one
  std::function<bool(const Text& path)> is_nonempty_file;  // at least one byte, not a folder
};

/// A LaunchDisk that asks the file layer (file_size).
LaunchDisk FileLayerDisk();

struct LaunchPlan {
  Text library_folder;         // the library folder candidate last tested
  bool library_found = false;  // library_folder is a folder: LD_LIBRARY_PATH takes it alone
  Text script;                 // the start script chosen for this machine
  bool has_script = false;     // script names a non-empty file
  plat::Args arguments;        // the parameters after the target, in order
  Text program;                // what is started: the script, or "st" for a console bundle
  plat::Args program_args;     // its arguments, each one element, never cut or padded
};

/// The library folder: bundle + "/lib-" + arch when that is a folder, else bundle + "/lib"
/// (found or not). An empty arch gives the candidate "lib-" without a special case.
void ChooseLibraryFolder(const Text& bundle, const Text& arch, const LaunchDisk& disk,
                         LaunchPlan& plan);

/// The start script: bundle + "/launch-" + arch + ".sh" when arch is not empty and that
/// file is not empty, else bundle + "/launch.sh"; has_script tells whether the choice is
/// a non-empty file.
void ChooseLaunchScript(const Text& bundle, const Text& arch, const LaunchDisk& disk,
                        LaunchPlan& plan);

/// The elements 1 .. n - 1 of params, where n = array_size(params): the command line's
/// parameters after the target (the array ends in one empty element).
plat::Args ArgumentsAfterTarget(const plat::TextArray& params);

/// program and program_args for plan.script and plan.arguments: kind "apx" (exactly)
/// starts the script itself with the arguments; any other kind starts "st" with "-e", the
/// script, then the arguments.
void ChooseLaunchCommand(const Text& kind, LaunchPlan& plan);

/// The whole plan for the bundle folder bundle (absolute, no trailing "/") of kind "apx"
/// or "cap" on the machine arch, with the command line params.
LaunchPlan PlanLaunch(const Text& bundle, const Text& kind, const Text& arch,
                      const plat::TextArray& params, const LaunchDisk& disk);
