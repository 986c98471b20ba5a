/*
 * Gives user ids: the process's real one, and the one a name has in the password database.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.h"

namespace plat {

long real_user_id() { return static_cast<long>(getuid()); }

long user_id_of(const Text& name) {
  // The reentrant form: worker threads ask too.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (name.empty() ||
      getpwnam_r(to_utf8(name).c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    // -1 also when the entry does not fit the 16 KiB buffer (getpwnam_r then fails with ERANGE).
    return -1;
  }
  return static_cast<long>(found->pw_uid);
}

}  // namespace plat
