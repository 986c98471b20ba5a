#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_path_posix.h"
#include "platform/threads.h"
#include "platform/trees.h"
#include "platform/unique_fd.h"

namespace plat {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entries names of the folder the walk is in and everything below them, links
// themselves and never what they name; true when nothing of them is left (a missing one
// counts as removed). A loop over a stack of folders, not a recursion: any depth is
// removed with the few descriptors the walk holds. The walk ends where it began. With an
// owner (not -1), an entry of anyone else's is neither removed nor entered (a folder goes
// in only as the one looked at, so as that owner's): it stays, with the folders that hold it.
bool remove_names(FolderPath& path, std::vector<std::string> names, long owner = -1) {
  struct Frame {
    std::vector<std::string> names;
    std::size_t next;
  };
  std::vector<Frame> frames;
  frames.push_back({std::move(names), 0});
  bool ok = true;
  for (;;) {
    Frame& frame = frames.back();
    if (frame.next == frame.names.size()) {
      frames.pop_back();
      if (frames.empty()) return ok;
      // The folder just emptied goes from the one above, reached again.
      if (!path.leave()) return false;
      const std::string& emptied = frames.back().names[frames.back().next - 1];
      ok = (unlinkat(path.folder(), emptied.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
      continue;
    }
    const std::string name = frame.names[frame.next++];
    struct stat st;
    if (fstatat(path.folder(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = errno == ENOENT && ok;
    } else if (owner != -1 && static_cast<long>(st.st_uid) != owner) {
      ok = false;
    } else if (!S_ISDIR(st.st_mode)) {
      ok = (unlinkat(path.folder(), name.c_str(), 0) == 0 || errno == ENOENT) && ok;
    } else {
      std::vector<std::string> below;
      if (path.enter(name, st.st_dev, st.st_ino) && folder_names(path.folder(), below)) {
        frames.push_back({std::move(below), 0});
        continue;
      }
      if (path.depth() > frames.size() - 1) path.leave();  // entered, but unreadable
      // What cannot be entered or read goes only when it is empty already.
      ok = unlinkat(path.folder(), name.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
  }
}

// Removes the entry name of folder and everything below it; a link is removed itself, never
// followed. True when nothing is left (also when it was missing).
bool remove_entry(int folder, const std::string& name, long owner = -1) {
  FolderPath path(folder);
  return remove_names(path, {name}, owner);
}

bool remove_contents(int folder) {
  std::vector<std::string> names;
  if (!folder_names(folder, names)) return false;
  FolderPath path(folder);
  return remove_names(path, std::move(names));
}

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

// The file system's birth time of what fd is open on; false where it keeps none.
bool birth_time(int fd, struct statx_timestamp& born) {
  struct statx st;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0 ||
      (st.stx_mask & STATX_BTIME) == 0) {
    return false;
  }
  born = st.stx_btime;
  return true;
}

// A moment of now, as the file system of parent itself stamps it: the birth time of a
// nameless file made there (O_TMPFILE: no entry that anyone could rename or replace, gone
// again with its descriptor). Its stamp comes from the same clock, cut to the same
// granularity, as a folder's made there, so a folder made after it is born no earlier,
// whatever the file system's granularity; a clock reading of our own could not promise
// that. False where the file system makes no such file or keeps no birth time.
bool stamp_now(int parent, struct statx_timestamp& now) {
  UniqueFd marker(openat(parent, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  return marker.get() >= 0 && birth_time(marker.get(), now);
}

bool born_before(const struct statx_timestamp& a, const struct statx_timestamp& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Whether no one but the calling user and root may rename or replace entries of the folder:
// it is theirs and no one else may write to it, or it is sticky, which keeps others from
// moving or replacing what is not their own. Only such a user could swap a folder under a
// name just made there.
bool entries_are_ours(int folder) {
  struct stat st;
  return fstat(folder, &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) &&
         ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// A folder just made with mode 0700 (made_mode once the umask took its share) is this
// user's, has exactly that mode and holds nothing at all: entries read through the
// descriptor, as the link count tells only of sub-folders. All of that holds for an empty
// folder of the same user made earlier as well (root's lost+found has mode 0700): where
// before is given, the folder must also be born between that moment and now. The bound
// after it keeps out an earlier folder stamped ahead of its time, made while the clock
// was wrong.
bool is_just_made(int parent, int folder, mode_t made_mode, const struct statx_timestamp* before) {
  struct stat st;
  if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07777) != made_mode) {
    return false;
  }
  struct statx_timestamp born, after;
  if (before != nullptr && (!birth_time(folder, born) || !stamp_now(parent, after) ||
                            born_before(born, *before) || born_before(after, born))) {
    return false;
  }
  std::vector<std::string> names;
  return folder_names(folder, names) && names.empty();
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
    // Without a birth time an earlier folder swapped in cannot be told from the one made;
    // nothing is made then unless no one else can swap entries of parent at all.
    struct statx_timestamp stamp;
    errno = 0;
    const bool stamped = stamp_now(parent.descriptor(), stamp);
    if (!stamped && (error_is_no_room(errno) || errno == EROFS)) {
      error = errno;  // nothing could be made there anyway, and this says why
      return FolderHandle();
    }
    if (!stamped && !entries_are_ours(parent.descriptor())) {
      error = EOPNOTSUPP;
      return FolderHandle();
    }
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
    if (!is_just_made(parent.descriptor(), folder.descriptor(), made_mode,
                      stamped ? &stamp : nullptr)) {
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

bool tree_remove_owned(const FolderHandle& folder, const Text& name, long owner) {
  if (!folder.is_open() || !folder_is_plain_name(name) || owner < 0) return false;
  return remove_entry(folder.descriptor(), to_utf8(name), owner);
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

}  // namespace plat
