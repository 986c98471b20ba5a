// Unit tests of what a path itself is (links not followed) and of folders made with an
// exact mode.
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace plat {
namespace {

class PathStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX of the writable array in place.
    char pattern[] = "/tmp/folders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // root_ comes from the mkdtemp pattern, which contains no quote, so wrapping it in single
    // quotes keeps the shell command to that one path.
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  static Text T(const std::string& path) { return from_utf8(path); }

  std::string root_;
};

// Without a second argument, links are not followed, so a link to a folder and a dangling link
// both report PATH_LINK. mode equals 0750 exactly, so it holds permission bits without the type
// bits.
TEST_F(PathStatusTest, StatusTellsFolderLinkFileAndMissingWithoutFollowingLinks) {
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0750), 0);
  ASSERT_EQ(symlink(Path("dir").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", Path("dangling").c_str()), 0);
  FILE* file = fopen(Path("file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);

  const PathStatus dir = path_status(T(Path("dir")));
  EXPECT_EQ(dir.kind, PATH_FOLDER);
  EXPECT_EQ(dir.owner, static_cast<long>(getuid()));
  EXPECT_EQ(dir.mode, 0750);
  EXPECT_EQ(path_status(T(Path("link"))).kind, PATH_LINK);
  EXPECT_EQ(path_status(T(Path("dangling"))).kind, PATH_LINK);
  EXPECT_EQ(path_status(T(Path("file"))).kind, PATH_OTHER);
  EXPECT_EQ(path_status(T(Path("missing"))).kind, PATH_MISSING);
  EXPECT_EQ(path_status(u"").kind, PATH_MISSING);
}

// With LINKS_FOLLOWED, a chain of links resolves: link2 leads to link, which leads to dir, so the
// result is PATH_FOLDER. A dangling link, and a path that goes below a file, report PATH_MISSING.
TEST_F(PathStatusTest, FollowingLinksTellsWhatTheyLeadTo) {
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0750), 0);
  ASSERT_EQ(symlink(Path("dir").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink("link", Path("link2").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", Path("dangling").c_str()), 0);
  FILE* file = fopen(Path("file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ASSERT_EQ(symlink(Path("file").c_str(), Path("filelink").c_str()), 0);
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"dir", PATH_FOLDER},     {"link", PATH_FOLDER},     {"link2", PATH_FOLDER},
      {"dangling", PATH_MISSING}, {"file", PATH_OTHER},    {"filelink", PATH_OTHER},
      {"missing", PATH_MISSING},  {"file/below", PATH_MISSING},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_status(T(Path(c.name)), LINKS_FOLLOWED).kind, c.kind) << c.name;
  }
  const PathStatus through = path_status(T(Path("link")), LINKS_FOLLOWED);
  // The mode and owner are the link target's.
  EXPECT_EQ(through.mode, 0750);
  EXPECT_EQ(through.owner, static_cast<long>(getuid()));
  EXPECT_EQ(path_status(u"", LINKS_FOLLOWED).kind, PATH_MISSING);
}

// umask 077 would cut 0755 down to 0700. Getting 0755 exactly shows that folder_create sets the
// mode regardless of the umask. The old umask is restored so later tests run with it.
TEST_F(PathStatusTest, CreateGivesTheExactModeWhateverTheUmask) {
  const mode_t old = umask(077);
  EXPECT_TRUE(folder_create(T(Path("open")), 0755));
  umask(0);
  EXPECT_TRUE(folder_create(T(Path("private")), 0700));
  umask(old);
  EXPECT_EQ(path_status(T(Path("open"))).mode, 0755);
  EXPECT_EQ(path_status(T(Path("private"))).mode, 0700);
}

TEST_F(PathStatusTest, CreateLeavesAnExistingPathAlone) {
  ASSERT_EQ(mkdir(Path("there").c_str(), 0777), 0);
  // chmod is needed because mkdir's 0777 is masked by the umask. Finding 0777 afterwards shows
  // that folder_create neither changed nor recreated the folder.
  ASSERT_EQ(chmod(Path("there").c_str(), 0777), 0);
  ASSERT_EQ(symlink(Path("there").c_str(), Path("link").c_str()), 0);
  EXPECT_FALSE(folder_create(T(Path("there")), 0700));
  // The link is not followed to the folder it names, and it stays a link.
  EXPECT_FALSE(folder_create(T(Path("link")), 0700));
  EXPECT_FALSE(folder_create(T(Path("no/parent")), 0700));
  EXPECT_FALSE(folder_create(u"", 0700));
  EXPECT_EQ(path_status(T(Path("there"))).mode, 0777);
  EXPECT_EQ(path_status(T(Path("link"))).kind, PATH_LINK);
}

}  // namespace
}  // namespace plat
