// The confinement of the unit tests that walk, merge and remove trees: they run in a mount
// namespace of their own whose root is a fresh tmpfs, so that a walk that escapes its tree
// by a fault finds nothing of the machine's to change and a test fails instead.
#pragma once

#include <string>
#include <vector>

namespace confined {

/// Moves the calling process, which must not have started a thread yet, into a private
/// mount namespace (as a user other than root, inside a user namespace of its own that maps
/// only that user, whose capabilities are then given up again) whose root is a new tmpfs
/// holding only /proc, the devices /dev/null, /dev/zero, /dev/full, /dev/random and
/// /dev/urandom, an empty /tmp (1777, also TMPDIR) and the paths of SanitizerPaths(); the
/// machine's own root is no longer reachable at all. The current folder becomes /. False
/// when any step fails, why then naming the step and the system's reason; the process may
/// then be half moved and must not run the tests.
bool Confine(std::string& why);

/// What the sanitizers' options in the environment name (the folder of log_path and the
/// suppression files): a sanitizer that cannot reach them fails the run, so Confine binds
/// them into the new root, each at its own path.
std::vector<std::string> SanitizerPaths();

}  // namespace confined
