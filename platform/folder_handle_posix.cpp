/*
 * Handles each own one read-only, close-on-exec folder descriptor; they can be moved but not
 * copied, and the descriptor is closed on destruction or when another handle is moved in.
 * folder_path names a held folder through /proc/self/fd. folder_open_below walks one part at a
 * time, opening each part relative to the last folder without following links, and can compare
 * owners at each step.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/folder_handle.h"
#include "platform/unique_fd.h"

namespace plat {
namespace {

// O_RDONLY rather than O_PATH: a started program's file actions enter it with fchdir, and
// find reads it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A name holding "/" fails, so one part can never reach past a single folder.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

bool folder_is_plain_name(const Text& name) { return plain_name(to_utf8(name)); }

Text folder_path(const FolderHandle& folder) {
  if (!folder.is_open()) return {};
  return from_utf8("/proc/self/fd/" + std::to_string(folder.descriptor()));
}

long folder_owner(const FolderHandle& folder) {
  struct stat status;
  if (!folder.is_open() || fstat(folder.descriptor(), &status) != 0) return -1;
  return static_cast<long>(status.st_uid);
}

FolderHandle folder_open(const Text& path, int* error) {
  FolderHandle folder;
  if (!path.empty())
    folder = FolderHandle(open_retrying(AT_FDCWD, to_utf8(path).c_str(), kFolderFlags));
  // No open call runs for an empty path, so errno says nothing and ENOENT is reported instead.
  if (error != nullptr) *error = folder.is_open() ? 0 : path.empty() ? ENOENT : errno;
  return folder;
}

bool owner_step_within_reach(std::int64_t from_owner, std::int64_t to_owner) {
  // For example, root (0) to 1000 passes, 1000 to 1000 passes, and 1000 to 0 is refused.
  return from_owner == 0 || to_owner == from_owner;
}

FolderHandle folder_open_below(const FolderHandle& base, const Text& relative, OwnerRule rule) {
  if (!base.is_open()) return FolderHandle();
  // The copied descriptor lets the returned handle close without touching base; a failed copy
  // gives -1, the empty handle.
  if (relative.empty()) return FolderHandle(fcntl(base.descriptor(), F_DUPFD_CLOEXEC, 0));
  const std::string parts = to_utf8(relative);
  FolderHandle current;
  std::size_t start = 0;
  for (;;) {
    // For "a/b", the part "a" ends at 1 and the walk resumes at 2. A trailing "/" leaves an empty
    // last part, which plain_name refuses.
    const std::size_t end = parts.find('/', start);
    const std::string part =
        parts.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!plain_name(part)) return FolderHandle();
    const int at = current.is_open() ? current.descriptor() : base.descriptor();
    // A link anywhere below base, planted before or swapped in meanwhile, ends the walk
    // instead of leading elsewhere.
    FolderHandle next(open_retrying(at, part.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!next.is_open()) return FolderHandle();
    struct stat from;
    struct stat to;
    if (rule == OwnerRule::kWithinReach &&
        (fstat(at, &from) != 0 || fstat(next.descriptor(), &to) != 0 ||
         !owner_step_within_reach(from.st_uid, to.st_uid))) {
      return FolderHandle();
    }
    // Moving in closes the previous level, so besides base at most two descriptors are open.
    current = std::move(next);
    if (end == std::string::npos) return current;
    start = end + 1;
  }
}

std::int64_t folder_entry_size(const FolderHandle& folder, const Text& name) {
  const std::string entry = to_utf8(name);
  if (!folder.is_open() || !plain_name(entry)) return -1;
  struct stat status;
  // AT_SYMLINK_NOFOLLOW makes a link report -3 instead of its target's size.
  if (fstatat(folder.descriptor(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(status.st_mode)) return -2;
  if (S_ISLNK(status.st_mode)) return -3;
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace plat
