#include "launcher/launch_state.h"

Text LibraryFolder;
Text LaunchScriptPath;
plat::Args LaunchArguments;
plat::ProgramHandle LaunchHandle = 0;
int LaunchExitCode = 0;
int TerminationAnswer = 0;
