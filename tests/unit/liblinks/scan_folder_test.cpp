// Unit tests of the scanned folder: blanks and trailing "/" runs, the root, relative folders;
// the paths of the names that find prints in it, and the folder and last part of a link.
#include "liblinks/scan_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FolderCase {
  plat::Text parameter;
  plat::Text folder;
};

TEST(ScanFolderFor, Table) {
  const std::vector<FolderCase> cases = {
      {u"/opt/x", u"/opt/x/"},
      {u"/opt/x/", u"/opt/x/"},
      {u"/opt/x///", u"/opt/x/"},
      {u"  /opt/x  ", u"/opt/x/"},
      {u" /opt/x/// ", u"/opt/x/"},
      {u"/", u"/"},
      {u"///", u"/"},
      {u"", u"/"},
      {u"   ", u"/"},
      {u"/opt/a b(c)[d]+.e", u"/opt/a b(c)[d]+.e/"},
      // Only blanks are trimmed; a tab belongs to the name.
      {u"\t/opt/x", u"/cwd/\t/opt/x/"},
      // Relative folders are taken under the current folder.
      {u"lib", u"/cwd/lib/"},
      {u"  lib/  ", u"/cwd/lib/"},
      {u"./lib", u"/cwd/./lib/"},
      {u"-rf", u"/cwd/-rf/"},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(ScanFolderFor(c.parameter, u"/cwd/"), c.folder) << plat::to_utf8(c.parameter);
  }
}

TEST(ScanFolderFor, RelativeUnderTheRoot) { EXPECT_EQ(ScanFolderFor(u"lib", u"/"), u"/lib/"); }

TEST(FolderToOpen, Table) {
  const std::vector<FolderCase> cases = {
      {u"/opt/x///", u"/opt/x///"},
      {u"  /opt/x ", u"/opt/x"},
      {u"lib", u"lib"},
      {u" ../lib/ ", u"../lib/"},
      {u"", u"/"},
      {u"   ", u"/"},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(FolderToOpen(c.parameter), c.folder) << plat::to_utf8(c.parameter);
  }
}

struct FoundCase {
  plat::Text scan_folder;
  plat::Text name;
  plat::Text path;
};

TEST(FoundPathFor, Table) {
  const std::vector<FoundCase> cases = {
      {u"/opt/x/", u"./libz.so.1", u"/opt/x/libz.so.1"},
      {u"/opt/x/", u"./sub/libz.so.1", u"/opt/x/sub/libz.so.1"},
      {u"/opt/x/", u"./a\n/opt/x/libz.so.1", u"/opt/x/a\n/opt/x/libz.so.1"},
      {u"/opt/x/", u"./-rf", u"/opt/x/-rf"},
      {u"/opt/x/", u"././a", u"/opt/x/./a"},
      {u"/", u"./usr/lib/libz.so.1", u"/usr/lib/libz.so.1"},
      {u"/opt/x/", u"libz.so.1", u"/opt/x/libz.so.1"},
  };
  for (const FoundCase& c : cases)
    EXPECT_EQ(FoundPathFor(c.scan_folder, c.name), c.path) << plat::to_utf8(c.name);
}

struct SplitCase {
  plat::Text scan_folder;
  plat::Text path;
  bool below;
  plat::Text folder;
  plat::Text leaf;
};

TEST(SplitBelow, Table) {
  const std::vector<SplitCase> cases = {
      {u"/opt/x/", u"/opt/x/libz.so", true, u"", u"libz.so"},
      {u"/opt/x/", u"/opt/x/sub/libz.so", true, u"sub", u"libz.so"},
      {u"/opt/x/", u"/opt/x/a/b/libz.so", true, u"a/b", u"libz.so"},
      {u"/opt/x/", u"/opt/x/libfoo.so.1/notes", true, u"libfoo.so.1", u"notes"},
      // What a chain step can leave of a last part; the caller refuses such a leaf.
      {u"/opt/x/", u"/opt/x/libfoo.so.1/", true, u"libfoo.so.1", u""},
      {u"/opt/x/", u"/opt/x/libfoo.so.1/.", true, u"libfoo.so.1", u"."},
      {u"/opt/x/", u"/opt/x/a\n/opt/x/libz.so", true, u"a\n/opt/x", u"libz.so"},
      {u"/", u"/usr/lib/libz.so", true, u"usr/lib", u"libz.so"},
      {u"/opt/x/", u"/opt/y/libz.so", false, u"", u""},
      {u"/opt/x/", u"/opt/x", false, u"", u""},
  };
  for (const SplitCase& c : cases) {
    plat::Text folder = u"stale", leaf = u"stale";
    EXPECT_EQ(SplitBelow(c.scan_folder, c.path, folder, leaf), c.below) << plat::to_utf8(c.path);
    EXPECT_EQ(folder, c.folder) << plat::to_utf8(c.path);
    EXPECT_EQ(leaf, c.leaf) << plat::to_utf8(c.path);
  }
}

}  // namespace
