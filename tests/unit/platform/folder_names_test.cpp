// Unit tests of the listing of an opened folder that the walks and removals use: every name
// once, whatever it holds and wherever the descriptor was left, with no descriptor to spare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/folder_path_posix.h"
#include "platform/unique_fd.h"
#include "scratch.h"

namespace plat {
namespace {

// Names with blanks, a line end, a leading "-", bytes that are no UTF-8, and enough of them
// that one read of the folder does not take them all.
std::set<std::string> hostile_names() {
  std::set<std::string> names = {"a b", "line\nend", "-rf", "\xff\xfe", "\"quoted\"", "..x"};
  for (int i = 0; i < 2000; ++i) names.insert("file-" + std::to_string(i) + std::string(40, 'n'));
  return names;
}

std::set<std::string> listed(int folder, bool* ok) {
  std::vector<std::string> names;
  *ok = folder_names(folder, names);
  const std::set<std::string> unique(names.begin(), names.end());
  if (unique.size() != names.size()) *ok = false;  // a name given twice
  return unique;
}

// Lowers the limit of open files to the descriptors open now for its scope: nothing more
// can be opened, a duplicate included.
class NoDescriptorToSpare {
 public:
  NoDescriptorToSpare() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    UniqueFd probe(open("/dev/null", O_RDONLY | O_CLOEXEC));
    struct rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(probe.get());  // the lowest free number
    setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~NoDescriptorToSpare() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoDescriptorToSpare(const NoDescriptorToSpare&) = delete;
  NoDescriptorToSpare& operator=(const NoDescriptorToSpare&) = delete;

 private:
  struct rlimit saved_;
};

TEST(FolderNames, EveryNameOnceFromTheFirstWhereverTheDescriptorWasLeft) {
  scratch::Folder folder;
  const std::set<std::string> names = hostile_names();
  for (const std::string& name : names) folder.write(name, "");
  UniqueFd fd(open(folder.path().c_str(), kFolderFlags));
  ASSERT_GE(fd.get(), 0);
  bool ok = false;
  EXPECT_EQ(listed(fd.get(), &ok), names);
  EXPECT_TRUE(ok);
  // The first listing left the descriptor at the end.
  EXPECT_EQ(listed(fd.get(), &ok), names);
  EXPECT_TRUE(ok);
}

TEST(FolderNames, NeedsNoDescriptorOfItsOwn) {
  scratch::Folder folder;
  const std::set<std::string> names = hostile_names();
  for (const std::string& name : names) folder.write(name, "");
  UniqueFd fd(open(folder.path().c_str(), kFolderFlags));
  ASSERT_GE(fd.get(), 0);
  bool ok = false;
  std::set<std::string> found;
  {
    const NoDescriptorToSpare limit;
    ASSERT_LT(dup(fd.get()), 0) << "the limit leaves a descriptor to spare";
    found = listed(fd.get(), &ok);
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(found, names);
}

TEST(FolderNames, AnEmptyFolderHasNoNames) {
  scratch::Folder folder;
  UniqueFd fd(open(folder.path().c_str(), kFolderFlags));
  ASSERT_GE(fd.get(), 0);
  bool ok = false;
  EXPECT_TRUE(listed(fd.get(), &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(FolderNames, FalseForWhatIsNoFolder) {
  scratch::Folder folder;
  UniqueFd file(open(folder.write("f", "x").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  std::vector<std::string> names;
  EXPECT_FALSE(folder_names(file.get(), names));
  EXPECT_FALSE(folder_names(-1, names));
}

}  // namespace
}  // namespace plat
