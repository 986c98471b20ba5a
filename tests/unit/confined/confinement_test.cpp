// The tests of this program run confined (confine.h): the root they see is a tmpfs of
// their own that holds nothing of the machine's, so that a walk that climbs out of its
// tree by a fault finds nothing there to change.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "confine.h"

namespace {

namespace fs = std::filesystem;

bool IsTmpfs(const char* path) {
  struct statfs st;
  return statfs(path, &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// The first part of an absolute path ("/a/b" gives "a").
std::string Top(const std::string& path) { return path.substr(1, path.find('/', 1) - 1); }

TEST(Confinement, TheRootIsAFreshTmpfsHoldingNothingOfTheMachines) {
  EXPECT_TRUE(IsTmpfs("/"));
  for (const char* machines :
       {"/usr", "/etc", "/etc/passwd", "/bin", "/lib", "/home", "/var", "/root", "/sys", "/boot"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(machines))) << machines;
  }
  std::set<std::string> expected = {"proc", "dev", "tmp"};
  for (const std::string& path : confined::SanitizerPaths()) expected.insert(Top(path));
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator("/")) found.insert(entry.path().filename());
  EXPECT_EQ(found, expected);
  // ".." of the root is the root itself.
  struct stat root, up;
  ASSERT_EQ(stat("/", &root), 0);
  ASSERT_EQ(stat("/..", &up), 0);
  EXPECT_TRUE(root.st_dev == up.st_dev && root.st_ino == up.st_ino);
}

TEST(Confinement, NoMountOfTheMachinesIsLeftButWhatTheTestsNeed) {
  std::ifstream mounts("/proc/self/mountinfo");
  ASSERT_TRUE(mounts.good());
  std::set<std::string> allowed = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random",
                                   "/dev/urandom"};
  for (const std::string& path : confined::SanitizerPaths()) allowed.insert(path);
  std::string line;
  int roots = 0;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, source, point;
    fields >> id >> parent >> device >> source >> point;
    if (point == "/") {
      ++roots;
    } else if (point != "/proc" && point.rfind("/proc/", 0) != 0) {
      EXPECT_TRUE(allowed.count(point) == 1) << "a mount of the machine's: " << line;
    }
  }
  EXPECT_EQ(roots, 1);
}

TEST(Confinement, ScratchFoldersLiveInTheTmpfs) {
  EXPECT_EQ(fs::temp_directory_path(), "/tmp");
  EXPECT_TRUE(IsTmpfs("/tmp"));
  EXPECT_EQ(fs::status("/tmp").permissions(), fs::perms::all | fs::perms::sticky_bit);
}

}  // namespace
