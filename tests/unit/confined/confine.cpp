#include "confine.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace confined {
namespace {

// Where the new root is put together before it becomes the root: any existing folder will
// do, as the tmpfs mounted on it is seen in this namespace only.
constexpr char kBuild[] = "/tmp";

bool Fail(std::string& why, const std::string& step) {
  why = step + ": " + std::strerror(errno);
  return false;
}

bool WriteFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// Makes every folder of path below the new root (path absolute), like mkdir -p.
bool MakeFolders(const std::string& path, mode_t mode) {
  std::string made = kBuild;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? path.size() + 1 : end + 1;
    if (part.empty()) continue;
    made += "/" + part;
    if (mkdir(made.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// What is bound into the new root: located before the tmpfs is mounted, as the tmpfs may
// hide it (a sanitizer's folder below /tmp).
struct Bound {
  std::string path;
  int fd;  // O_PATH
};

// Binds what bound located to the same path below the new root: a folder onto a folder, a
// file onto an empty file.
bool BindIn(const Bound& bound, std::string& why) {
  struct stat st;
  if (fstat(bound.fd, &st) != 0) return Fail(why, "stat " + bound.path);
  const std::string inside = kBuild + bound.path;
  if (S_ISDIR(st.st_mode)) {
    if (!MakeFolders(bound.path, 0755)) return Fail(why, "mkdir " + inside);
  } else {
    if (!MakeFolders(bound.path.substr(0, bound.path.rfind('/')), 0755)) {
      return Fail(why, "mkdir " + inside);
    }
    const int fd = open(inside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(why, "create " + inside);
    close(fd);
  }
  const std::string source = "/proc/self/fd/" + std::to_string(bound.fd);
  if (mount(source.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return Fail(why, "bind " + bound.path);
  }
  return true;
}

// A user other than root may make a mount namespace only inside a user namespace of its
// own; there the user keeps its own ids, so that what the tests make is its own as before.
bool EnterUserNamespace(std::string& why) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Fail(why, "unshare a user namespace");
  const std::string uid_map = std::to_string(uid) + " " + std::to_string(uid) + " 1\n";
  const std::string gid_map = std::to_string(gid) + " " + std::to_string(gid) + " 1\n";
  if (!WriteFile("/proc/self/setgroups", "deny") || !WriteFile("/proc/self/uid_map", uid_map) ||
      !WriteFile("/proc/self/gid_map", gid_map)) {
    return Fail(why, "map the user into its namespace");
  }
  return true;
}

// The capabilities the user namespace gave, which would let the tests read and change what
// their user may not: the tests then see the file system as that user does.
bool GiveUpCapabilities(std::string& why) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capset, &header, data) != 0) return Fail(why, "give up the capabilities");
  return true;
}

}  // namespace

std::vector<std::string> SanitizerPaths() {
  std::vector<std::string> paths;
  static const std::regex option("(log_path|suppressions)=([^: ]+)");
  for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(variable);
    const std::string text = value != nullptr ? value : "";
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
      std::string path = (*it)[2];
      // log_path is the start of the reports' names: they go into its folder.
      if ((*it)[1] == "log_path") path = path.substr(0, path.rfind('/'));
      if (path.empty() || path[0] != '/') continue;
      bool known = false;
      for (const std::string& p : paths) known = known || p == path;
      if (!known) paths.push_back(path);
    }
  }
  return paths;
}

bool Confine(std::string& why) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return Fail(why, "unshare a mount namespace");
  } else if (!EnterUserNamespace(why)) {
    return false;
  }
  // Nothing done from here on reaches the machine's namespace, and nothing of it comes in.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Fail(why, "make the mounts private");
  }
  std::vector<Bound> bound;
  for (const char* device :
       {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
    // A device the machine lacks is missing here too.
    const int fd = open(device, O_PATH | O_CLOEXEC);
    if (fd >= 0) bound.push_back({device, fd});
  }
  for (const std::string& path : SanitizerPaths()) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return Fail(why, "open " + path);
    bound.push_back({path, fd});
  }
  if (mount("tmpfs", kBuild, "tmpfs", MS_NOSUID, "mode=0755") != 0) {
    return Fail(why, "mount a tmpfs on " + std::string(kBuild));
  }
  const std::string proc = std::string(kBuild) + "/proc";
  if (mkdir(proc.c_str(), 0555) != 0) return Fail(why, "mkdir " + proc);
  // A new proc needs a pid namespace of the user namespace's own; the machine's then serves.
  if (mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 &&
      mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return Fail(why, "mount proc");
  }
  // First, as a sanitizer's path may lie below it.
  const std::string tmp = std::string(kBuild) + "/tmp";
  if (mkdir(tmp.c_str(), 0700) != 0 || chmod(tmp.c_str(), 01777) != 0) {
    return Fail(why, "mkdir " + tmp);
  }
  for (const Bound& each : bound) {
    if (!BindIn(each, why)) return false;
    close(each.fd);
  }
  // The new root takes the place of the old one, which is then let go of whole: no path and
  // no ".." leads back to it.
  if (chdir(kBuild) != 0 || syscall(SYS_pivot_root, ".", ".") != 0) {
    return Fail(why, "pivot_root");
  }
  if (umount2(".", MNT_DETACH) != 0) return Fail(why, "let go of the old root");
  if (chdir("/") != 0) return Fail(why, "chdir /");
  if (setenv("TMPDIR", "/tmp", 1) != 0) return Fail(why, "setenv TMPDIR");
  return geteuid() == 0 || GiveUpCapabilities(why);
}

}  // namespace confined
