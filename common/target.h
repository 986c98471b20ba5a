// Locating a bundle folder from a target on the command line.
#pragma once

#include "common/state.h"

/// Sets BundlePath and BundleKind and makes the bundle folder the current folder; when the
/// target names no bundle folder, shows the error box and ends the program.
void ResolveBundleTarget(const Text& target);
