// The unit tests' scratch folder fails at once, saying why, where no folder can be made;
// it never retries forever nor goes on without a folder.
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScratchFolderDeathTest, FailsClearlyWhereNoFolderCanBeMade) {
  // /proc takes no new folders, not even from root; the others do not exist.
  const std::vector<std::string> places = {"/proc", "/nonexistent-scratch-parent", "/dev/null"};
  for (const std::string& place : places) {
    EXPECT_DEATH(
        {
          scratch::EnvVar tmpdir("TMPDIR", place);
          scratch::Folder folder;
        },
        "cannot make a scratch folder in .*: ")
        << place;
  }
}

TEST(ScratchFolder, MakesADistinctEmptyFolderAndRemovesIt) {
  std::filesystem::path kept;
  {
    scratch::Folder a;
    scratch::Folder b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_directory(a.path()));
    EXPECT_TRUE(std::filesystem::is_empty(a.path()));
    a.write("x", "y");
    kept = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
