// Unit tests of the safe open of a folder path: links an owner made among its own folders
// are followed; a folder or link of one user that leads to another's things is refused, at
// the step that does it; files, missing parts and loops are no folder. Owners are plain
// numbers given with lchown in a scratch folder, so the tests need root.
#include "platform/safe_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 1001;
constexpr uid_t kOther = 1002;

// base/                  root
//   rootdir/             root, marker of 1 byte
//   rootlink -> u/lib64  root's link to the user's folder
//   u/                   kUser, marker of 2 bytes
//     lib64/             kUser, marker of 3 bytes
//     lib -> lib64       kUser
//     abslib -> <base>/u/lib64      kUser
//     sub/back -> ../lib64          kUser
//     evil -> <base>/rootdir        kUser
//     up -> ../rootdir              kUser
//     other -> <base>/v             kUser, to kOther's folder
//     rootowned/                    root
//     foreign -> lib64              kOther's link in kUser's folder
//     file, loop -> loop            kUser
//     chain1 -> lib64, chain2 -> chain1, ... chain41 -> chain40   kUser
//   v/                   kOther, marker of 4 bytes
//   tmp/                 root, 1777
//     planted -> <base>/rootdir     kUser's link in root's shared folder
//     own -> <base>/u/lib64         kUser
class Tree {
 public:
  Tree() {
    const std::string b = base();
    fs::create_directories(b + "/rootdir");
    fs::create_directories(b + "/u/lib64");
    fs::create_directories(b + "/u/sub");
    fs::create_directories(b + "/u/rootowned");
    fs::create_directories(b + "/v");
    fs::create_directories(b + "/tmp");
    fs::permissions(b + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    dir_.write("base/rootdir/marker", "1");
    dir_.write("base/u/marker", "22");
    dir_.write("base/u/lib64/marker", "333");
    dir_.write("base/v/marker", "4444");
    dir_.write("base/u/file", "f");
    link("u/lib64", "rootlink", 0);
    own("u", kUser);
    own("u/lib64", kUser);
    own("u/sub", kUser);
    own("u/file", kUser);
    own("v", kOther);
    link("lib64", "u/lib", kUser);
    link(b + "/u/lib64", "u/abslib", kUser);
    link("../lib64", "u/sub/back", kUser);
    link(b + "/rootdir", "u/evil", kUser);
    link("../rootdir", "u/up", kUser);
    link(b + "/v", "u/other", kUser);
    link("lib64", "u/foreign", kOther);
    link("loop", "u/loop", kUser);
    link(b + "/rootdir", "tmp/planted", kUser);
    link(b + "/u/lib64", "tmp/own", kUser);
    link("lib64", "u/chain1", kUser);
    for (int i = 2; i <= 41; ++i) {
      link("chain" + std::to_string(i - 1), "u/chain" + std::to_string(i), kUser);
    }
  }
  std::string base() const { return dir_ / "base"; }

 private:
  void own(const std::string& name, uid_t owner) {
    ASSERT_EQ(lchown((base() + "/" + name).c_str(), owner, owner), 0) << name;
  }
  void link(const std::string& text, const std::string& name, uid_t owner) {
    fs::create_symlink(text, base() + "/" + name);
    own(name, owner);
  }

  scratch::Folder dir_;
};

// The size of the marker in the folder reached tells which folder it is; 0: none there.
std::int64_t marker_of(const SafeOpen& opened) {
  if (!opened.folder.is_open()) return -1;
  const std::int64_t size = folder_entry_size(opened.folder, u"marker");
  return size < 0 ? 0 : size;
}

TEST(FolderOpenSafely, FollowsOnlyStepsWithinOneOwnersReach) {
  if (geteuid() != 0) GTEST_SKIP() << "owners of other users need root";
  Tree tree;
  const std::string b = tree.base();
  using R = SafeOpenResult;
  const struct {
    std::string path;
    R result;
    std::int64_t marker = 0;  // kOpened: the marker reached
    Text step = u"";          // kUnsafe: where, and between whom
    std::int64_t from = -1;
    std::int64_t to = -1;
  } cases[] = {
      {b + "/u", R::kOpened, 2},
      {b + "/u/lib64", R::kOpened, 3},
      {b + "/u/lib", R::kOpened, 3},
      {b + "/u/lib/", R::kOpened, 3},
      {b + "/u/abslib", R::kOpened, 3},
      {b + "/u/sub/back", R::kOpened, 3},
      {b + "/u/lib/../lib64", R::kOpened, 3},
      {b + "//u/./lib64/.", R::kOpened, 3},
      {b + "/rootlink", R::kOpened, 3},
      {b + "/tmp/own", R::kOpened, 3},
      {b + "/u/../rootdir", R::kUnsafe, 0, u"..", kUser, 0},
      {b + "/u/evil", R::kUnsafe, 0, u"evil", kUser, 0},
      {b + "/u/evil/", R::kUnsafe, 0, u"evil", kUser, 0},
      {b + "/u/up", R::kUnsafe, 0, u"..", kUser, 0},
      {b + "/u/other", R::kUnsafe, 0, u"other", kUser, kOther},
      {b + "/u/rootowned", R::kUnsafe, 0, u"rootowned", kUser, 0},
      {b + "/u/foreign", R::kUnsafe, 0, u"foreign", kUser, kOther},
      {b + "/tmp/planted", R::kUnsafe, 0, u"planted", kUser, 0},
      {b + "/u/file", R::kNotAFolder},
      {b + "/u/file/", R::kNotAFolder},
      {b + "/u/file/x", R::kNotAFolder},
      {b + "/u/loop", R::kNotAFolder},
      // At most 40 links are followed in one walk.
      {b + "/u/chain40", R::kOpened, 3},
      {b + "/u/chain41", R::kNotAFolder},
      {b + "/u/chain20/../chain20", R::kOpened, 3},
      {b + "/u/chain21/../chain20", R::kNotAFolder},
      {b + "/u/missing", R::kNotAFolder},
      {"", R::kNotAFolder},
  };
  for (const auto& c : cases) {
    const SafeOpen opened = folder_open_safely(from_utf8(c.path));
    SCOPED_TRACE(c.path);
    EXPECT_EQ(opened.result, c.result);
    EXPECT_EQ(marker_of(opened), c.result == R::kOpened ? c.marker : -1);
    if (c.result != R::kUnsafe) continue;
    EXPECT_EQ(opened.step, c.step);
    EXPECT_EQ(opened.from_owner, c.from);
    EXPECT_EQ(opened.to_owner, c.to);
  }
}

TEST(FolderOpenSafely, TheRootItself) {
  const SafeOpen opened = folder_open_safely(u"/");
  EXPECT_EQ(opened.result, SafeOpenResult::kOpened);
  EXPECT_TRUE(opened.folder.is_open());
}

}  // namespace
}  // namespace plat
