#include <unistd.h>

#include "platform/environment.h"

namespace plat {

long real_user_id() { return static_cast<long>(getuid()); }

}  // namespace plat
