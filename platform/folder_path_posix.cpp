#include "platform/folder_path_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plat {

namespace {

// Descriptors kept per walk: enough that a bundle of ordinary depth never opens a folder
// twice, few enough that two walks and a reader fit any sensible descriptor limit.
constexpr std::size_t kHeldLevels = 16;

}  // namespace

bool folder_names(int folder, std::vector<std::string>& names) {
  // Read through the caller's own descriptor: a copy for opendir would cost one more, which
  // a process at its limit of open files does not have, and a removal that cannot read a
  // folder leaves it behind. The position is shared with whoever read the folder before.
  if (lseek(folder, 0, SEEK_SET) < 0) return false;
  // Aligned for the records the kernel writes; on the stack, as the walks are loops.
  alignas(struct dirent64) char buffer[16384];
  for (;;) {
    const ssize_t got = getdents64(folder, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
      at += entry->d_reclen;
    }
  }
}

bool FolderPath::enter(const std::string& name, dev_t device, ino_t inode) {
  UniqueFd child(open_retrying(folder(), name.c_str(), kFolderFlags));
  if (child.get() < 0 && (errno == EMFILE || errno == ENFILE) && release_upper_levels()) {
    // At the limit of open files the walk gets by with the folder it is in: the levels
    // above are reached again through ".." and proved, as beyond the held depth.
    child.reset(open_retrying(folder(), name.c_str(), kFolderFlags));
  }
  struct stat opened;
  if (child.get() < 0 || fstat(child.get(), &opened) != 0) return false;
  // What was opened must be what the caller looked at: a folder swapped in between is
  // refused, never worked in.
  if (opened.st_dev != device || opened.st_ino != inode) {
    errno = ESTALE;
    return false;
  }
  levels_.push_back({device, inode, std::move(child)});
  if (levels_.size() > kHeldLevels) levels_[levels_.size() - 1 - kHeldLevels].fd.reset();
  return true;
}

bool FolderPath::release_upper_levels() {
  bool released = false;
  for (std::size_t level = 0; level + 1 < levels_.size(); ++level) {
    if (levels_[level].fd.get() < 0) continue;
    levels_[level].fd.reset();
    released = true;
  }
  return released;
}

bool FolderPath::leave() {
  if (levels_.empty()) return true;
  Level left = std::move(levels_.back());
  levels_.pop_back();
  if (levels_.empty() || levels_.back().fd.get() >= 0) return true;
  // ".." is the folder that holds the one left now, whatever names lead there; it counts
  // only when it is the folder that was entered on the way down.
  Level& above = levels_.back();
  UniqueFd parent(open_retrying(left.fd.get(), "..", kFolderFlags));
  struct stat st;
  if (parent.get() >= 0 && fstat(parent.get(), &st) == 0) {
    if (st.st_dev == above.device && st.st_ino == above.inode) {
      above.fd = std::move(parent);
      return true;
    }
    errno = ESTALE;
  }
  const int error = errno;
  levels_.clear();
  errno = error;
  return false;
}

bool FolderPair::enter(const std::string& name, dev_t fresh_device, ino_t fresh_inode,
                       dev_t target_device, ino_t target_inode) {
  if (!fresh_.enter(name, fresh_device, fresh_inode)) return false;
  if (target_.enter(name, target_device, target_inode)) return true;
  const int error = errno;
  // Its folder above is still held, unless the limit of open files made it give that up:
  // it is then opened again through ".." and proved, or the walk is back at the root.
  fresh_.leave();
  errno = error;
  return false;
}

bool FolderPair::leave() {
  if (fresh_.leave() && target_.leave()) return true;
  const int error = errno;
  leave_all();
  errno = error;
  return false;
}

}  // namespace plat
