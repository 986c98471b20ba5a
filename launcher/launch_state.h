// The launcher's own process-wide values, each written once along the road of main and
// kept until the program ends.
#pragma once

#include "common/state.h"
#include "launcher/launch_plan.h"
#include "platform/programs.h"

// LibraryFolder, LaunchScriptPath and LaunchArguments of the road, with the program and
// arguments that start the bundle: PlanLaunch's result.
extern LaunchPlan BundleLaunch;
extern plat::ProgramHandle LaunchHandle;  // the started script or terminal; 0 when the start failed
extern int LaunchExitCode;                // 0..255 after a normal end, 1 after a signal
extern int TerminationAnswer;             // the question's answer: 6 Yes, 7 No, 0 closed
