#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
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

bool remove_contents(int folder) {
  std::vector<std::string> names;
  if (!folder_names(folder, names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd child(openat(folder, name.c_str(), kFolderFlags));
      if (child.get() < 0 || !remove_contents(child.get())) ok = false;
      if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    } else if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
      ok = false;
    }
  }
  return ok;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Hard-links into fresh what only old holds, folder by folder. Old entries are linked, so
// they keep their owners and modes: nothing of the old tree is given to anyone.
bool link_missing(int old_folder, int fresh_folder) {
  std::vector<std::string> names;
  if (!folder_names(old_folder, names)) return false;
  for (const std::string& name : names) {
    if (thread_stop_requested()) return false;
    const char* entry = name.c_str();
    struct stat fresh;
    struct stat old;
    if (fstatat(old_folder, entry, &old, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: nothing to keep
      return false;
    }
    if (fstatat(fresh_folder, entry, &fresh, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISDIR(fresh.st_mode) || !S_ISDIR(old.st_mode)) continue;  // the fresh one wins
      UniqueFd old_child(openat(old_folder, entry, kFolderFlags));
      if (old_child.get() < 0) continue;  // no longer a folder: the fresh one wins
      UniqueFd fresh_child(openat(fresh_folder, entry, kFolderFlags));
      if (fresh_child.get() < 0 || !link_missing(old_child.get(), fresh_child.get())) {
        return false;
      }
      continue;
    }
    if (errno != ENOENT) return false;
    if (!S_ISDIR(old.st_mode)) {
      // Without AT_SYMLINK_FOLLOW a link is linked itself, never what it names.
      if (linkat(old_folder, entry, fresh_folder, entry, 0) != 0) return false;
      continue;
    }
    UniqueFd old_child(openat(old_folder, entry, kFolderFlags));
    if (old_child.get() < 0 || fstat(old_child.get(), &old) != 0) return false;
    if (mkdirat(fresh_folder, entry, 0700) != 0) return false;
    UniqueFd fresh_child(openat(fresh_folder, entry, kFolderFlags));
    if (fresh_child.get() < 0 || !link_missing(old_child.get(), fresh_child.get())) return false;
    // Owner before mode: a change of owner may clear set-id bits that the mode restores.
    if (fchown(fresh_child.get(), old.st_uid, old.st_gid) != 0 ||
        fchmod(fresh_child.get(), old.st_mode & 07777) != 0) {
      return false;
    }
  }
  return true;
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


}  // namespace

FolderHandle folder_make_private(const FolderHandle& parent, const Text& prefix, Text& name,
                                 int& error) {
  error = EBADF;
  if (!parent.is_open()) return FolderHandle();
  const std::string lead = to_utf8(prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string made = random_name(lead);
    if (mkdirat(parent.descriptor(), made.c_str(), 0700) != 0) {
      error = errno;
      if (error == EEXIST) continue;
      return FolderHandle();
    }
    // Opened at once without following a link, and checked on the descriptor: whoever may
    // rename entries of parent may have put something else under the name meanwhile.
    FolderHandle folder(openat(parent.descriptor(), made.c_str(), kFolderFlags));
    struct stat st;
    if (!folder.is_open() || fchmod(folder.descriptor(), 0700) != 0 ||
        fstat(folder.descriptor(), &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700 &&
               st.st_nlink == 2) {
      error = 0;
      name = from_utf8(made);
      return folder;
    } else {
      error = EPERM;  // not the folder made here
    }
    if (folder.is_open()) {
      // Only the folder made here is removed, and only while it is still empty.
      unlinkat(parent.descriptor(), made.c_str(), AT_REMOVEDIR);
    }
    return FolderHandle();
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
  // a watchdog starts) and a fifo waits for a writer. The name is examined first, a link
  // followed as the open follows it, and the file then opened must be the one examined, so
  // that nothing put in its place in between is read.
  const std::string in_path = to_utf8(source);
  struct stat checked;
  if (stat(in_path.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) return false;
  // O_NONBLOCK: a fifo swapped in after the check must not hold the open; O_NOCTTY: nor
  // may a terminal become ours.
  UniqueFd in(open(in_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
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

bool file_is_regular(const Text& path) {
  struct stat st;
  return !path.empty() && lstat(to_utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool tree_remove_in(const FolderHandle& folder, const Text& name) {
  const std::string entry = to_utf8(name);
  if (!folder.is_open() || !folder_is_plain_name(name)) return false;
  const int parent = folder.descriptor();
  struct stat st;
  if (fstatat(parent, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, entry.c_str(), 0) == 0 || errno == ENOENT;
  UniqueFd child(openat(parent, entry.c_str(), kFolderFlags));
  const bool emptied = child.get() >= 0 && remove_contents(child.get());
  return (unlinkat(parent, entry.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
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
  return renameat2(from.descriptor(), a.c_str(), to.descriptor(), b.c_str(), RENAME_NOREPLACE) ==
         0;
}

bool tree_put_in_place(const FolderHandle& fresh_parent, const Text& fresh_name,
                       const FolderHandle& target_parent, const Text& target_name) {
  const std::string from = to_utf8(fresh_name);
  const std::string to = to_utf8(target_name);
  if (!fresh_parent.is_open() || !target_parent.is_open() || !folder_is_plain_name(fresh_name) ||
      !folder_is_plain_name(target_name)) {
    return false;
  }
  const int from_parent = fresh_parent.descriptor();
  const int to_parent = target_parent.descriptor();
  const char* from_name = from.c_str();
  const char* to_name = to.c_str();

  struct stat existing;
  if (fstatat(to_parent, to_name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || thread_stop_requested()) return false;
    return renameat2(from_parent, from_name, to_parent, to_name, RENAME_NOREPLACE) == 0;
  }
  if (!S_ISDIR(existing.st_mode)) return false;
  UniqueFd old_tree(openat(to_parent, to_name, kFolderFlags));
  UniqueFd fresh_tree(openat(from_parent, from_name, kFolderFlags));
  struct stat old;
  if (old_tree.get() < 0 || fresh_tree.get() < 0 || fstat(old_tree.get(), &old) != 0) {
    return false;
  }
  if (!link_missing(old_tree.get(), fresh_tree.get()) || thread_stop_requested()) return false;
  if (renameat2(from_parent, from_name, to_parent, to_name, RENAME_EXCHANGE) != 0) {
    return false;
  }
  // Someone who could rename entries of target's folder may have swapped another folder in
  // after it was walked: that one goes back and nothing is installed.
  struct stat swapped_out;
  if (fstatat(from_parent, from_name, &swapped_out, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(swapped_out, old)) {
    renameat2(from_parent, from_name, to_parent, to_name, RENAME_EXCHANGE);
    return false;
  }
  return true;
}

}  // namespace plat
