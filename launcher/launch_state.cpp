/*
 * Defines the launcher's shared values; each starts empty or 0.
 */
#include "launcher/launch_state.h"

LaunchPlan BundleLaunch;
plat::ProgramHandle LaunchHandle = 0;
int LaunchExitCode = 0;
int TerminationAnswer = 0;
