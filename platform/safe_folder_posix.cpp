#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/safe_folder.h"
#include "platform/unique_fd.h"

namespace plat {
namespace {

constexpr int kMaxLinks = 40;

// One place reached by the walk: an O_PATH descriptor (nothing is read or entered through
// it, so even a FIFO or a device costs nothing) and what fstat said of it.
struct Place {
  UniqueFd fd;
  struct stat status = {};
};

bool take(int fd, Place& place) {
  place.fd.reset(fd);
  return fd >= 0 && ::fstat(fd, &place.status) == 0;
}

bool unsafe_step(const struct stat& from, const struct stat& to) {
  return !owner_step_within_reach(from.st_uid, to.st_uid);
}

class Walker {
 public:
  explicit Walker(SafeOpen& out) : out_(out) {}

  // Walks text from start; on success start holds the place reached. Every failure is
  // written to out_ first.
  bool walk(const std::string& text, Place& start) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('/', at);
      if (end == std::string::npos) end = text.size();
      const std::string part = text.substr(at, end - at);
      at = end + 1;
      if (part.empty() || part == ".") continue;
      // Only a folder has entries; a file or anything else met before the end is no way on.
      if (!S_ISDIR(start.status.st_mode)) return not_a_folder();
      if (!step(part, start)) return false;
    }
    return true;
  }

 private:
  bool step(const std::string& part, Place& current) {
    Place next;
    // O_NOFOLLOW with O_PATH opens a link itself, so its owner can be looked at.
    if (!take(open_retrying(current.fd.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC),
              next)) {
      return not_a_folder();
    }
    if (unsafe_step(current.status, next.status)) return unsafe(part, current, next);
    if (S_ISLNK(next.status.st_mode)) return follow(part, current, next);
    current = std::move(next);
    return true;
  }

  bool follow(const std::string& part, Place& holder, Place& link) {
    if (++links_ > kMaxLinks) return not_a_folder();
    char buffer[PATH_MAX + 1];
    // An empty name reads the link that the descriptor itself stands for.
    const ssize_t length = ::readlinkat(link.fd.get(), "", buffer, sizeof buffer);
    if (length <= 0 || length > PATH_MAX) return not_a_folder();
    const std::string text(buffer, static_cast<std::size_t>(length));
    Place reached;
    if (text[0] == '/') {
      if (!take(open_retrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC), reached)) {
        return not_a_folder();
      }
    } else if (!take(::fcntl(holder.fd.get(), F_DUPFD_CLOEXEC, 0), reached)) {
      return not_a_folder();
    }
    if (!walk(text, reached)) return false;
    // Where the text led, from "/" or through folders of anyone, must still be the link's
    // owner's (or the link root's).
    if (unsafe_step(link.status, reached.status)) return unsafe(part, link, reached);
    holder = std::move(reached);
    return true;
  }

  bool not_a_folder() {
    out_.result = SafeOpenResult::kNotAFolder;
    return false;
  }

  bool unsafe(const std::string& part, const Place& from, const Place& to) {
    out_.result = SafeOpenResult::kUnsafe;
    out_.step = from_utf8(part);
    out_.from_owner = from.status.st_uid;
    out_.to_owner = to.status.st_uid;
    return false;
  }

  SafeOpen& out_;
  int links_ = 0;
};

}  // namespace

SafeOpen folder_open_safely(const Text& path) {
  SafeOpen out;
  const std::string text = to_utf8(path);
  if (text.empty()) return out;
  Place start;
  if (!take(open_retrying(AT_FDCWD, text[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC),
            start)) {
    return out;
  }
  Walker walker(out);
  if (!walker.walk(text, start)) return out;
  if (!S_ISDIR(start.status.st_mode)) return out;
  // The place reached is opened for reading through its own descriptor, never by a name.
  out.folder = FolderHandle(open_retrying(start.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (out.folder.is_open()) out.result = SafeOpenResult::kOpened;
  return out;
}

}  // namespace plat
