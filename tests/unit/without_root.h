// Running a piece of a test as a user that is not root, for the cases that only a user
// whom the file system refuses can show (root reads every file).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scratch {

/// A user and group id that no account or group has.
inline uid_t UnusedUserId() {
  uid_t id = 60000;
  while (getpwuid(id) != nullptr || getgrgid(id) != nullptr) ++id;
  return id;
}

/// Runs body in a forked child and returns its result (0 to 254); when the test runs as
/// root, the child first gives root up for good and becomes UnusedUserId(), with no
/// supplementary groups. -1 when the child could not give root up or did not end normally.
/// Nothing changes on the machine: the child's ids are its own.
template <typename Body>
int RunWithoutRoot(Body body) {
  constexpr int kNoDrop = 255;
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      const uid_t id = UnusedUserId();
      if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0 ||
          geteuid() == 0) {
        _exit(kNoDrop);
      }
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == kNoDrop ? -1 : WEXITSTATUS(status);
}

}  // namespace scratch
