// The launcher's own process-wide values, each written once along the road of main and
// kept until the program ends.
#pragma once

#include "common/state.h"
#include "platform/programs.h"

extern Text LibraryFolder;                // the library folder candidate last tested
extern Text LaunchScriptPath;             // the start script chosen for this machine
extern plat::Args LaunchArguments;        // the parameters after the target, in order
extern plat::ProgramHandle LaunchHandle;  // the started script or terminal; 0 when the start failed
extern int LaunchExitCode;                // 0..255 after a normal end, 1 after a signal
extern int TerminationAnswer;             // the question's answer: 6 Yes, 7 No, 0 closed
