// Unit tests of the questions asked of the listing: start script and member choice.
#include "installer/archive_entries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LaunchScript, PlainOrThisMachinesScriptDirectlyInTheFolder) {
  struct Case {
    std::vector<Text> entries;
    const char16_t* arch;
    bool found;
  };
  const Case cases[] = {
      {{u"N.apx/", u"N.apx/launch.sh"}, u"x86_64", true},
      {{u"N.apx/launch-x86_64.sh"}, u"x86_64", true},
      {{u"N.apx/launch-sparc64.sh"}, u"x86_64", false},
      {{u"N.apx/bin/launch.sh"}, u"x86_64", false},
      {{u"./N.apx/launch.sh"}, u"x86_64", false},
      {{u"N.apx/launch-.sh"}, u"", true},
      {{u"N.apx/Launch.sh"}, u"x86_64", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListsLaunchScript(c.entries, u"N.apx", c.arch), c.found)
        << plat::to_utf8(c.entries.back());
  }
}

TEST(TextMember, VariantThenPlainThenNone) {
  struct Case {
    std::vector<Text> entries;
    const char16_t* member;
    const char16_t* file_name;
  };
  const Case cases[] = {
      {{u"N.apx/README", u"N.apx/README_DE"}, u"N.apx/README_DE", u"README_DE"},
      {{u"N.apx/README"}, u"N.apx/README", u"README"},
      {{u"N.apx/docs/README", u"README"}, u"", u"README"},
      {{u"N.apx/README_de"}, u"", u"README"},
  };
  for (const Case& c : cases) {
    Text file_name;
    EXPECT_EQ(ChooseTextMember(c.entries, u"N.apx", u"README", u"DE", file_name), c.member);
    EXPECT_EQ(file_name, c.file_name);
  }
}

}  // namespace
