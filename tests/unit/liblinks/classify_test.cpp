// Unit tests of the classes of found paths, for plain folders and for folders whose names hold
// characters of the pattern syntax.
#include "liblinks/classify.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ClassCase {
  plat::Text path;
  LibraryClass expected;
};

TEST(ClassOfFoundPath, Table) {
  CreateLinkExpressions(u"/opt/x/");
  const std::vector<ClassCase> cases = {
      {u"/opt/x/libz.so.1.2.11", kVersionAfterSo},
      {u"/opt/x/libGL.so.1", kVersionAfterSo},
      {u"/opt/x/libfoo-bar.so.1", kVersionAfterSo},
      {u"/opt/x/libfoo.so.1.debug", kVersionAfterSo},
      {u"/opt/x/libfoo-1.2.so", kVersionBeforeSo},
      {u"/opt/x/libfoo-bar-1.2.so", kVersionBeforeSo},
      {u"/opt/x/libfoo-1.2.so.3", kVersionAroundSo},
      {u"/opt/x/libfoo.so", kNoClass},
      {u"/opt/x/libfoo_1.so", kNoClass},
      {u"/opt/x/libstdc++.so.6", kNoClass},
      {u"/opt/x/sub/libfoo.so.1", kNoClass},
      {u"/opt/x/README", kNoClass},
      // Not anchored at the front: the folder followed by a name of a class counts anywhere.
      {u"/opt/x/libfoo.so.1/notes.txt", kVersionAfterSo},
      {u"/elsewhere/opt/x/libz.so.1", kVersionAfterSo},
      // The folder's own text, not a pattern: "." is no wildcard.
      {u"/optAx/libz.so.1", kNoClass},
      {u"/opt/y/libz.so.1", kNoClass},
      {u"", kNoClass},
      // A line feed at the end belongs to the name: ".so" is then not its end.
      {u"/opt/x/libfoo-1.2.so\n", kNoClass},
      {u"/opt/x/libfoo-bar-1.2.so\n", kNoClass},
      {u"/opt/x/libz.so.1\n", kVersionAfterSo},
  };
  for (const ClassCase& c : cases)
    EXPECT_EQ(ClassOfFoundPath(c.path), c.expected) << plat::to_utf8(c.path);
}

struct FolderCase {
  plat::Text folder;
  plat::Text inside;     // a class 1 path in the folder
  plat::Text lookalike;  // what the folder would match as a pattern, not as text
};

TEST(ClassOfFoundPath, FolderIsLiteralText) {
  const std::vector<FolderCase> cases = {
      {u"/opt/gtk+2/", u"/opt/gtk+2/libz.so.1", u"/opt/gtkk2/libz.so.1"},
      {u"/opt/a(b)/", u"/opt/a(b)/libz.so.1", u"/opt/ab/libz.so.1"},
      {u"/opt/a[bc]/", u"/opt/a[bc]/libz.so.1", u"/opt/ab/libz.so.1"},
      {u"/opt/v1.2/", u"/opt/v1.2/libz.so.1", u"/opt/v1x2/libz.so.1"},
      {u"/opt/a b/", u"/opt/a b/libz.so.1", u"/opt/ab/libz.so.1"},
      {u"/opt/$x^/", u"/opt/$x^/libz.so.1", u"/opt/x/libz.so.1"},
      {u"/opt/a\\E.*/", u"/opt/a\\E.*/libz.so.1", u"/opt/a\\Eanything/libz.so.1"},
      {u"/opt/x|/", u"/opt/x|/libz.so.1", u"/libz.so.1"},
      {u"/", u"/libz.so.1", u"libz.so.1"},
  };
  for (const FolderCase& c : cases) {
    CreateLinkExpressions(c.folder);
    EXPECT_EQ(ClassOfFoundPath(c.inside), kVersionAfterSo) << plat::to_utf8(c.folder);
    EXPECT_EQ(ClassOfFoundPath(c.lookalike), kNoClass) << plat::to_utf8(c.folder);
  }
}

}  // namespace
