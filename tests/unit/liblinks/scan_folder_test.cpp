// Unit tests of the scanned folder: blanks and trailing "/" runs, the root, relative folders.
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

}  // namespace
