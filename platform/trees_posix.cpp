#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads.h"
#include "platform/trees.h"
#include "platform/unique_fd.h"

namespace plat {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an opened folder, read before anything in it changes: removing or adding
// entries while readdir walks the same folder may skip or repeat names.
bool folder_names(int folder, std::vector<std::string>& names) {
  const int copy = dup(folder);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const bool ok = errno == 0;
  closedir(dir);
  return ok;
}

bool remove_contents(int folder);

// Removes the entry name of folder and everything below it; a link is removed itself, never
// followed. True when nothing is left (also when it was missing).
bool remove_entry(int folder, const std::string& name) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
  UniqueFd child(openat(folder, name.c_str(), kFolderFlags));
  const bool emptied = child.get() >= 0 && remove_contents(child.get());
  return (unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

bool remove_contents(int folder) {
  std::vector<std::string> names;
  if (!folder_names(folder, names)) return false;
  bool ok = true;
  for (const std::string& name : names) ok = remove_entry(folder, name) && ok;
  return ok;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An unpacking into an existing folder, step by step, each step kept so that all of them can
// be undone. Every folder is reached by a descriptor held until the end, so the undo puts
// each entry back where it was taken from, whatever happened to the folders' names.
class Merge {
 public:
  bool run(int fresh, int target) {
    folders_.emplace_back(UniqueFd(dup(fresh)), UniqueFd(dup(target)));
    if (folders_.back().first.get() < 0 || folders_.back().second.get() < 0) return false;
    return merge_folder(0);
  }

  // Takes every step back, the last first; true when each went back.
  bool undo() {
    bool ok = true;
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      const int fresh = folders_[step->pair].first.get();
      const int target = folders_[step->pair].second.get();
      const char* name = step->name.c_str();
      switch (step->kind) {
        case kAdded:
          ok = renameat2(target, name, fresh, name, RENAME_NOREPLACE) == 0 && ok;
          break;
        case kExchanged:
          ok = renameat2(fresh, name, target, name, RENAME_EXCHANGE) == 0 && ok;
          break;
        case kAttributes:
          // Owner before mode: a change of owner may clear set-id bits that the mode restores.
          ok = fchown(target, step->uid, step->gid) == 0 && ok;
          ok = fchmod(target, step->mode) == 0 && ok;
          break;
      }
    }
    steps_.clear();
    return ok;
  }

 private:
  enum StepKind { kAdded, kExchanged, kAttributes };
  struct Step {
    StepKind kind;
    std::size_t pair;  // the folders (fresh, target) it was taken in
    std::string name;  // the entry; empty for kAttributes, which concerns target itself
    uid_t uid;         // kAttributes: what target had before
    gid_t gid;
    mode_t mode;
  };

  // The target folder takes the fresh one's owner, group and mode: it is the archive's
  // folder now, as if it had been unpacked anew.
  bool take_attributes(std::size_t pair) {
    const int fresh = folders_[pair].first.get();
    const int target = folders_[pair].second.get();
    struct stat f;
    struct stat t;
    if (fstat(fresh, &f) != 0 || fstat(target, &t) != 0) return false;
    const mode_t mode = f.st_mode & 07777;
    if (f.st_uid == t.st_uid && f.st_gid == t.st_gid && (t.st_mode & 07777) == mode) return true;
    // Recorded first, so that a change made only in part is undone too.
    steps_.push_back({kAttributes, pair, {}, t.st_uid, t.st_gid, t.st_mode & 07777});
    return fchown(target, f.st_uid, f.st_gid) == 0 && fchmod(target, mode) == 0;
  }

  bool merge_folder(std::size_t pair) {
    if (!take_attributes(pair)) return false;
    const int fresh = folders_[pair].first.get();
    const int target = folders_[pair].second.get();
    std::vector<std::string> names;
    if (!folder_names(fresh, names)) return false;
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
      if (thread_stop_requested()) return false;
      const char* name = entry.c_str();
      struct stat f;
      struct stat t;
      if (fstatat(fresh, name, &f, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (fstatat(target, name, &t, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || renameat2(fresh, name, target, name, RENAME_NOREPLACE) != 0) {
          return false;
        }
        steps_.push_back({kAdded, pair, entry, 0, 0, 0});
      } else if (S_ISDIR(f.st_mode) && S_ISDIR(t.st_mode)) {
        UniqueFd fresh_child(openat(fresh, name, kFolderFlags));
        UniqueFd target_child(openat(target, name, kFolderFlags));
        struct stat opened;
        // The folder opened must be the one looked at: a swap in between is a failure.
        if (fresh_child.get() < 0 || target_child.get() < 0 ||
            fstat(target_child.get(), &opened) != 0 || !same_file(opened, t)) {
          return false;
        }
        folders_.emplace_back(std::move(fresh_child), std::move(target_child));
        if (!merge_folder(folders_.size() - 1)) return false;
      } else {
        // One step: a reader sees the old entry or the new one. The old one, of whatever
        // kind, lands where the new one was and is never followed.
        if (renameat2(fresh, name, target, name, RENAME_EXCHANGE) != 0) return false;
        steps_.push_back({kExchanged, pair, entry, 0, 0, 0});
      }
    }
    return true;
  }

  std::vector<std::pair<UniqueFd, UniqueFd>> folders_;  // (fresh, target)
  std::vector<Step> steps_;
};

// Every folder both trees have stays open until the end of a merge: as many descriptors
// as the soft limit allows would cap the size of a bundle that can be updated.
class DescriptorRoom {
 public:
  DescriptorRoom() {
    if (getrlimit(RLIMIT_NOFILE, &old_) == 0 && old_.rlim_cur < old_.rlim_max) {
      struct rlimit raised = old_;
      raised.rlim_cur = old_.rlim_max;
      raised_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
  }
  ~DescriptorRoom() {
    if (raised_) setrlimit(RLIMIT_NOFILE, &old_);
  }
  DescriptorRoom(const DescriptorRoom&) = delete;
  DescriptorRoom& operator=(const DescriptorRoom&) = delete;

 private:
  struct rlimit old_ = {};
  bool raised_ = false;
};

// A name of six random characters after prefix, such as mkdtemp would pick.
std::string random_name(const std::string& prefix) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string name = prefix;
  for (unsigned char b : bytes) name += kChars[b % (sizeof kChars - 1)];
  return name;
}

// The file mode creation mask, read without being set: setting it to learn it would
// change it for a moment for every other thread.
bool process_umask(mode_t& mask) {
  errno = 0;
  FILE* status = fopen("/proc/self/status", "re");
  if (status == nullptr) return false;
  char line[256];
  bool found = false;
  unsigned int value = 0;
  while (!found && fgets(line, sizeof line, status) != nullptr) {
    found = sscanf(line, "Umask: %o", &value) == 1;
  }
  fclose(status);
  mask = static_cast<mode_t>(value & 0777);
  return found;
}

// A folder just made with mode 0700 (made_mode once the umask took its share) is this
// user's, has exactly that mode and holds nothing at all: entries read through the
// descriptor, as the link count tells only of sub-folders.
bool is_just_made(int folder, mode_t made_mode) {
  struct stat st;
  if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07777) != made_mode) {
    return false;
  }
  std::vector<std::string> names;
  const bool empty = folder_names(folder, names) && names.empty();
  // The listing moved the offset that the descriptor shares with its duplicates: a later
  // listing through it would find nothing.
  lseek(folder, 0, SEEK_SET);
  return empty;
}

}  // namespace

FolderHandle folder_make_private(const FolderHandle& parent, const Text& prefix, Text& name,
                                 int& error) {
  error = EBADF;
  if (!parent.is_open()) return FolderHandle();
  mode_t mask = 0;
  if (!process_umask(mask)) {
    error = errno != 0 ? errno : EIO;
    return FolderHandle();
  }
  const mode_t made_mode = 0700 & ~mask;
  const std::string lead = to_utf8(prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string made = random_name(lead);
    if (mkdirat(parent.descriptor(), made.c_str(), 0700) != 0) {
      error = errno;
      if (error == EEXIST) continue;
      return FolderHandle();
    }
    // Whoever may rename entries of parent may have put another folder under the name
    // meanwhile, one of ours among them. It is used only once proved on the descriptor to
    // be the one made here; anything else is left exactly as it is: neither its mode
    // changed, nor written, emptied or removed (nor is the name, which is no longer ours).
    FolderHandle folder(openat(parent.descriptor(), made.c_str(), kFolderFlags));
    if (!folder.is_open()) {
      error = errno;
      return FolderHandle();
    }
    if (!is_just_made(folder.descriptor(), made_mode)) {
      error = EPERM;
      return FolderHandle();
    }
    if (made_mode != 0700 && fchmod(folder.descriptor(), 0700) != 0) {
      error = errno;
      return FolderHandle();
    }
    error = 0;
    name = from_utf8(made);
    return folder;
  }
  return FolderHandle();
}

FolderHandle folder_make_in(const FolderHandle& parent, const Text& name) {
  const std::string entry = to_utf8(name);
  if (!parent.is_open() || !folder_is_plain_name(name) ||
      mkdirat(parent.descriptor(), entry.c_str(), 0700) != 0) {
    return FolderHandle();
  }
  return FolderHandle(openat(parent.descriptor(), entry.c_str(), kFolderFlags));
}

bool file_copy_private(const Text& source, const FolderHandle& folder, const Text& name,
                       int& error) {
  error = 0;
  // Only a regular file is opened at all: opening a device can act on it (a tape rewinds,
  // a watchdog starts) and a fifo waits for a writer. The name is first only located
  // (O_PATH opens nothing; a link to the archive is followed, as its size is asked through
  // it), what it located is examined, and exactly that file is then opened for reading
  // through its descriptor: nothing put under the name in between is ever opened or read.
  UniqueFd located(open(to_utf8(source).c_str(), O_PATH | O_CLOEXEC));
  struct stat checked;
  if (located.get() < 0 || fstat(located.get(), &checked) != 0 || !S_ISREG(checked.st_mode)) {
    return false;
  }
  const std::string reopen = "/proc/self/fd/" + std::to_string(located.get());
  // O_NONBLOCK and O_NOCTTY all the same: what is opened must not wait nor become ours.
  UniqueFd in(open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !same_file(st, checked)) {
    return false;
  }
  const std::string out_name = to_utf8(name);
  if (!folder.is_open() || !folder_is_plain_name(name)) return false;
  UniqueFd out(openat(folder.descriptor(), out_name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    error = errno;
    return false;
  }
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    if (thread_stop_requested()) {
      ok = false;
      break;
    }
    const ssize_t got = read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    if (write_all(out.get(), buffer.data(), size) != size) {
      // A short write without an error number is a full file system as well.
      error = errno != 0 ? errno : ENOSPC;
      ok = false;
      break;
    }
  }
  if (!out.close()) {
    if (ok) error = errno;
    ok = false;
  }
  if (!ok) unlinkat(folder.descriptor(), out_name.c_str(), 0);
  return ok;
}

Text system_error_text(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may be a static one instead of the buffer.
  return from_utf8(strerror_r(error, buffer, sizeof buffer));
}

bool error_is_no_room(int error) { return error == ENOSPC || error == EDQUOT; }

bool file_is_regular(const Text& path) {
  struct stat st;
  return !path.empty() && lstat(to_utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool tree_remove_in(const FolderHandle& folder, const Text& name) {
  if (!folder.is_open() || !folder_is_plain_name(name)) return false;
  return remove_entry(folder.descriptor(), to_utf8(name));
}

bool tree_remove_held(const FolderHandle& parent, const Text& name, const FolderHandle& held) {
  if (!held.is_open()) return true;
  struct stat mine;
  if (fstat(held.descriptor(), &mine) != 0 || !remove_contents(held.descriptor())) return false;
  const std::string entry = to_utf8(name);
  struct stat there;
  if (!parent.is_open() || !folder_is_plain_name(name) ||
      fstatat(parent.descriptor(), entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(mine, there)) {
    return false;
  }
  // Should another folder take the name between the look and the removal, only an empty
  // one could go, and nothing would be lost.
  return unlinkat(parent.descriptor(), entry.c_str(), AT_REMOVEDIR) == 0;
}

bool entry_move_new(const FolderHandle& from, const Text& name, const FolderHandle& to,
                    const Text& to_name) {
  const std::string a = to_utf8(name);
  const std::string b = to_utf8(to_name);
  if (!from.is_open() || !to.is_open() || !folder_is_plain_name(name) ||
      !folder_is_plain_name(to_name)) {
    return false;
  }
  return renameat2(from.descriptor(), a.c_str(), to.descriptor(), b.c_str(), RENAME_NOREPLACE) == 0;
}

bool tree_merge(const FolderHandle& fresh, const FolderHandle& target) {
  if (!fresh.is_open() || !target.is_open()) return false;
  const DescriptorRoom room;
  Merge merge;
  if (merge.run(fresh.descriptor(), target.descriptor())) return true;
  merge.undo();
  return false;
}

}  // namespace plat
