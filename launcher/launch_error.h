// The box that reports a bundle that cannot be launched.
#pragma once

#include "common/state.h"

/// Shows an OK box titled MsgError + " " + the bundle's name with the text message, then
/// ends the program (status 0).
[[noreturn]] void ShowLaunchErrorAndEnd(const Text& message);
