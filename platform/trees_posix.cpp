#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/trees.h"
#include "platform/unique_fd.h"

namespace plat {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A path split into its folder and its last part; the folder of "name" is ".".
struct PathParts {
  std::string folder;
  std::string name;
};

PathParts split_path(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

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

}  // namespace

Text folder_make_private(const Text& parent, const Text& prefix) {
  std::string pattern = to_utf8(parent);
  while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
  pattern += "/" + to_utf8(prefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // mkdtemp asks for 0700 but the umask may take from it; the mode is set on the folder
  // just made, opened without following a link.
  UniqueFd folder(open(pattern.c_str(), kFolderFlags));
  if (folder.get() < 0 || fchmod(folder.get(), 0700) != 0) {
    rmdir(pattern.c_str());
    return {};
  }
  return from_utf8(pattern);
}

bool file_copy_private(const Text& source, const Text& destination) {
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
  const std::string out_path = to_utf8(destination);
  UniqueFd out(open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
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
      ok = false;
      break;
    }
  }
  if (!out.close()) ok = false;
  if (!ok) unlink(out_path.c_str());
  return ok;
}

bool file_is_regular(const Text& path) {
  struct stat st;
  return !path.empty() && lstat(to_utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool tree_remove(const Text& path) {
  if (path.empty()) return true;
  const PathParts parts = split_path(to_utf8(path));
  UniqueFd parent(open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return errno == ENOENT;
  const char* name = parts.name.c_str();
  struct stat st;
  if (fstatat(parent.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent.get(), name, 0) == 0 || errno == ENOENT;
  UniqueFd folder(openat(parent.get(), name, kFolderFlags));
  const bool emptied = folder.get() >= 0 && remove_contents(folder.get());
  return (unlinkat(parent.get(), name, AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

bool tree_put_in_place(const Text& fresh, const Text& target) {
  const PathParts from = split_path(to_utf8(fresh));
  const PathParts to = split_path(to_utf8(target));
  UniqueFd from_parent(open(from.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd to_parent(open(to.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from_parent.get() < 0 || to_parent.get() < 0) return false;
  const char* from_name = from.name.c_str();
  const char* to_name = to.name.c_str();

  struct stat existing;
  if (fstatat(to_parent.get(), to_name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || thread_stop_requested()) return false;
    return renameat2(from_parent.get(), from_name, to_parent.get(), to_name, RENAME_NOREPLACE) == 0;
  }
  if (!S_ISDIR(existing.st_mode)) return false;
  UniqueFd old_tree(openat(to_parent.get(), to_name, kFolderFlags));
  UniqueFd fresh_tree(openat(from_parent.get(), from_name, kFolderFlags));
  struct stat old;
  if (old_tree.get() < 0 || fresh_tree.get() < 0 || fstat(old_tree.get(), &old) != 0) {
    return false;
  }
  if (!link_missing(old_tree.get(), fresh_tree.get()) || thread_stop_requested()) return false;
  if (renameat2(from_parent.get(), from_name, to_parent.get(), to_name, RENAME_EXCHANGE) != 0) {
    return false;
  }
  // Someone who could rename entries of target's folder may have swapped another folder in
  // after it was walked: that one goes back and nothing is installed.
  struct stat swapped_out;
  if (fstatat(from_parent.get(), from_name, &swapped_out, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(swapped_out, old)) {
    renameat2(from_parent.get(), from_name, to_parent.get(), to_name, RENAME_EXCHANGE);
    return false;
  }
  return true;
}

}  // namespace plat
