// Unit tests of the parsing of the archive's verbose, C-quoted listing lines.
#include "installer/listing.h"

#include <gtest/gtest.h>

namespace {

// kind, name and target are what parsing line must give; target is empty for anything but a link.
struct LineCase {
  const char* line;
  char kind;
  const char16_t* name;
  const char16_t* target;
};

// Columns for owner, size and spacing vary. The escapes \n, \", \\, \t, \r and \? are decoded, and
// octal bytes join into UTF-8, so \303\251 gives "é". Blanks inside the quotes are kept. " link to
// " marks a hard link and " -> " a symbolic one, but such text inside a quoted name does not split
// it. Device nodes carry "1,3" in the size column.
const LineCase kGood[] = {
    {R"(drwxr-xr-x 0/0               0 2023-11-14 22:13 "N.apx/")", 'd', u"N.apx/", u""},
    {R"(-rw-r--r-- 1234/99           1 2023-11-14 22:13 "N.apx/info.xml")", '-', u"N.apx/info.xml",
     u""},
    {R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/a\nb\"c\\d\te\r\?")", '-',
     u"N.apx/a\nb\"c\\d\te\r?", u""},
    {R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/caf\303\251")", '-', u"N.apx/caf\u00e9", u""},
    {R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/ lead  ")", '-', u"N.apx/ lead  ", u""},
    {R"(hrw-r--r-- 0/0 0 2023-11-14 22:13 "N.apx/stolen" link to "N.apx//app/o/secret")", 'h',
     u"N.apx/stolen", u"N.apx//app/o/secret"},
    {R"(lrwxrwxrwx 0/0 0 2023-11-14 22:13 "N.apx/lib" -> "/home/victim")", 'l', u"N.apx/lib",
     u"/home/victim"},
    {R"(lrwxrwxrwx 0/0 0 2023-11-14 22:13 "N.apx/x -> y" -> "z\" link to \"w")", 'l',
     u"N.apx/x -> y", u"z\" link to \"w"},
    {R"(crw-rw-rw- 0/0 1,3 2023-11-14 22:13 "N.apx/null")", 'c', u"N.apx/null", u""},
    {R"(brw-rw---- 0/6 8,0 2023-11-14 22:13 "N.apx/disk")", 'b', u"N.apx/disk", u""},
    {R"(prw-r--r-- 0/0 0 2023-11-14 22:13 "N.apx/fifo")", 'p', u"N.apx/fifo", u""},
};

TEST(ListingLine, ParsesKindNameAndTarget) {
  for (const LineCase& c : kGood) {
    ListedEntry entry;
    ASSERT_TRUE(ParseListingLine(c.line, entry)) << c.line;
    EXPECT_EQ(entry.kind, c.kind) << c.line;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.target, c.target) << c.line;
  }
}

// An octal byte that is no valid UTF-8 is kept, so converting back gives the same single byte.
TEST(ListingLine, KeepsBytesThatAreNoUtf8) {
  ListedEntry entry;
  ASSERT_TRUE(ParseListingLine(R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/caf\351")", entry));
  EXPECT_EQ(plat::to_utf8(entry.name), "N.apx/caf\xe9");
}

// Every line that is not a whole verbose, quoted entry is refused, including a link without its
// target or a hard link written in the symbolic form.
TEST(ListingLine, RefusesOtherForms) {
  const char* bad[] = {
      "",
      "N.apx/plain",                                                  // not verbose
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 N.apx/unquoted)",          // no quotes
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/open)",             // not closed
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/x" trailing)",      // text after the name
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/\q")",              // unknown escape
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13 "N.apx/\777")",            // no byte
      R"(lrwxrwxrwx 0/0 0 2023-11-14 22:13 "N.apx/lib")",             // link without target
      R"(hrw-r--r-- 0/0 0 2023-11-14 22:13 "N.apx/h" -> "N.apx/x")",  // wrong link form
      R"(-rw-r--r-- 0/0 1 2023-11-14 22:13x"N.apx/x")",               // no blank before it
  };
  for (const char* line : bad) {
    ListedEntry entry;
    // Only the false result is checked, not what entry holds afterwards.
    EXPECT_FALSE(ParseListingLine(line, entry)) << line;
  }
}

}  // namespace
