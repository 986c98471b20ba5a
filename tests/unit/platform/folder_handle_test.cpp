// Unit tests of open folders: the walk below a folder that follows no link and takes no
// empty, "." or ".." part, and the look at one entry that does not follow a link.
#include "platform/folder_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// base/           marker "base"
//   a/            marker "in a"
//     b/          marker "in b"
//     up -> ..
//     root -> /
//   to_a -> a
//   file          marker of its own
//   -dash/        marker "in -dash"
class Tree {
 public:
  Tree() {
    fs::create_directories(dir_ / "base/a/b");
    fs::create_directories(dir_ / "base/-dash");
    dir_.write("base/marker", "base");
    dir_.write("base/a/marker", "in a");
    dir_.write("base/a/b/marker", "in b");
    dir_.write("base/-dash/marker", "in -dash");
    dir_.write("base/file", "a file");
    fs::create_directory_symlink("..", dir_ / "base/a/up");
    fs::create_directory_symlink("/", dir_ / "base/a/root");
    fs::create_directory_symlink("a", dir_ / "base/to_a");
  }
  std::string base() const { return dir_ / "base"; }

 private:
  scratch::Folder dir_;
};

// The size of the marker in a handle's folder tells which folder it holds; -1: none.
std::int64_t marker_of(const FolderHandle& folder) {
  return folder.is_open() ? folder_entry_size(folder, u"marker") : -1;
}

TEST(FolderOpenBelow, TakesPlainPartsAndNoLinks) {
  Tree tree;
  const FolderHandle base = folder_open(from_utf8(tree.base()));
  ASSERT_TRUE(base.is_open());
  const struct {
    Text relative;
    std::int64_t marker;  // the size of the marker reached; -1: refused
  } cases[] = {
      {u"", 4},      {u"a", 4},       {u"a/b", 4},     {u"-dash", 8},    {u"to_a", -1},
      {u"a/up", -1}, {u"a/root", -1}, {u"file", -1},   {u"missing", -1}, {u"a/missing", -1},
      {u"/a", -1},   {u"a/", -1},     {u"a//b", -1},   {u".", -1},       {u"..", -1},
      {u"./a", -1},  {u"a/../a", -1}, {u"a/b/..", -1}, {u"/", -1},       {u"to_a/b", -1},
  };
  for (const auto& c : cases) {
    const FolderHandle below = folder_open_below(base, c.relative);
    EXPECT_EQ(marker_of(below), c.marker) << to_utf8(c.relative);
  }
  EXPECT_FALSE(folder_open_below(FolderHandle(), u"a").is_open());
}

TEST(FolderOpenBelow, KeepsTheFolderItOpenedWhenThePathIsSwapped) {
  Tree tree;
  const FolderHandle base = folder_open(from_utf8(tree.base()));
  const FolderHandle a = folder_open_below(base, u"a");
  ASSERT_TRUE(a.is_open());
  fs::rename(tree.base() + "/a", tree.base() + "/a.old");
  fs::create_directory_symlink("/", tree.base() + "/a");
  EXPECT_EQ(folder_entry_size(a, u"marker"), 4);
  EXPECT_FALSE(folder_open_below(base, u"a").is_open());
  EXPECT_FALSE(folder_open_below(base, u"a/b").is_open());
}

TEST(FolderOpen, FollowsTheCallersOwnPath) {
  Tree tree;
  EXPECT_EQ(marker_of(folder_open(from_utf8(tree.base() + "/to_a/b"))), 4);
  EXPECT_EQ(marker_of(folder_open(from_utf8(tree.base() + "/a/b/"))), 4);
  EXPECT_FALSE(folder_open(from_utf8(tree.base() + "/file")).is_open());
  EXPECT_FALSE(folder_open(from_utf8(tree.base() + "/missing")).is_open());
  EXPECT_FALSE(folder_open(u"").is_open());
}

TEST(FolderEntrySize, LooksAtTheEntryItself) {
  Tree tree;
  const FolderHandle a = folder_open(from_utf8(tree.base() + "/a"));
  ASSERT_TRUE(a.is_open());
  fs::create_symlink("marker", tree.base() + "/a/to_marker");
  fs::create_symlink("/nonexistent", tree.base() + "/a/dangling");
  const struct {
    Text name;
    std::int64_t size;
  } cases[] = {
      {u"marker", 4},     {u"b", -2},        {u"up", -3},       {u"root", -3},
      {u"to_marker", -3}, {u"dangling", -3}, {u"missing", -1},  {u"", -1},
      {u".", -1},         {u"..", -1},       {u"b/marker", -1}, {u"/", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_entry_size(a, c.name), c.size) << to_utf8(c.name);
  EXPECT_EQ(folder_entry_size(FolderHandle(), u"marker"), -1);
}

TEST(FolderIsPlainName, OnePartOnly) {
  const struct {
    Text name;
    bool plain;
  } cases[] = {
      {u"a", true},  {u"-rf", true}, {u"...", true}, {u".a", true},  {u"a b\n", true}, {u"", false},
      {u".", false}, {u"..", false}, {u"a/", false}, {u"/a", false}, {u"a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_is_plain_name(c.name), c.plain) << to_utf8(c.name);
}

}  // namespace
}  // namespace plat
