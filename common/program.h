// The frame of the six bundle programs: start-up, parameters and the one end path.
#pragma once

#include "common/state.h"

struct ProgramTraits {
  // Toolkit with thread support (bundlerun, bundleview, bundlesetup, bundlelibs).
  bool threads = false;
  bool console_input = false;   // terminal input without line editing and echo
  bool regex = false;           // regular expressions (bundlelibs)
  /// What happens without a parameter; nullptr means the usage lines and the error box,
  /// then the end path.
  void (*no_parameter)() = nullptr;
};

/// Start-up: state cleared, the platform layer started with argc/argv, the terminal input
/// mode, the PNG decoder, the shared state's initial values, then InitMessagesAndParameters.
void StartProgram(int argc, char** argv, const ProgramTraits& traits);

/// Language, the catalogue texts, MachineArch and CommandLineParams. Without a parameter it
/// takes the program's no-parameter path.
void InitMessagesAndParameters();
/// MachineArch from the first output line of "uname -m"; empty when it cannot be run.
void ReadMachineArch();
/// The usage lines on standard output and the "not enough parameters" box, then the end.
[[noreturn]] void ShowUsageAndEnd();

/// The one end path: the platform layer shuts down, the process exits with ExitStatus.
[[noreturn]] void EndProgram();
