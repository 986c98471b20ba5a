#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

// A program started with a standard descriptor closed (`prog >&-`) would hand that number to
// the next thing it opens, the X connection first: its lines would go into the display's
// protocol stream, and a started program would find one of our files as its input or output.
bool standard_streams_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, and the lower ones are open by now: this is fd.
    // No O_CLOEXEC: programs started later inherit it as their own standard descriptor.
    if (::open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}

}  // namespace plat
