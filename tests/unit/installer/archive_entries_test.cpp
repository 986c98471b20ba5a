// Unit tests of the questions asked of the listing: start script and member choice.
#include "installer/archive_entries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case lists entries and whether a start script counts: "launch.sh" or "launch-" plus the
// machine name and ".sh", lying directly in "N.apx/" and matched with case kept. A script one
// folder deeper, one behind a "./" prefix or another machine's script does not count; with an
// empty machine name, "launch-.sh" counts.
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
    // The last entry is the one each case varies, so it names the failing case.
    EXPECT_EQ(ListsLaunchScript(c.entries, u"N.apx", c.arch), c.found)
        << plat::to_utf8(c.entries.back());
  }
}

// The member comes back empty when neither the variant nor the plain text lies directly in the
// bundle folder. file_name gets the variant's name only when the variant is chosen, and the plain
// name otherwise, even when no member is found. "README_de" does not match the language "DE".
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

// The bundle name is the file name without its last seven characters, whatever they are:
// "foo.apx.tgz" (11) becomes "foo." (4), and a name of seven or fewer characters becomes empty. Of
// these cases, only the empty name, "." and ".." are refused as folder names; quotes, a leading
// blank and "..." pass.
TEST(BundleName, AllButTheArchiveEndingAndOnlyAUsableFolderName) {
  const struct {
    const char16_t* file_name;
    const char16_t* bundle_name;
    bool usable;
  } cases[] = {
      {u"foo.apx.tar.gz", u"foo.apx", true},
      {u"foo.apx.tgz", u"foo.", true},
      {u"foo.cap.tar.bz", u"foo.cap", true},  // seven characters, whatever they are
      {u"my \"app\".apx.tar.gz", u"my \"app\".apx", true},
      {u" lead.apx.tar.gz", u" lead.apx", true},
      {u".tar.gz", u"", false},
      {u"tar.gz", u"", false},
      {u"", u"", false},
      {u"..tar.gz", u".", false},
      {u"...tar.gz", u"..", false},
      {u"....tar.gz", u"...", true},
  };
  for (const auto& c : cases) {
    const Text name = BundleNameOf(c.file_name);
    EXPECT_EQ(name, c.bundle_name) << plat::to_utf8(c.file_name);
    EXPECT_EQ(IsUsableBundleName(name), c.usable) << plat::to_utf8(c.file_name);
  }
}

// Only kind and name are set; kind defaults to '-', a plain file.
ListedEntry File(const char16_t* name, char kind = '-') {
  ListedEntry entry;
  entry.kind = kind;
  entry.name = name;
  return entry;
}

// Members come out as the texts in the order of names, then info.xml, then icon.png. In these
// cases each_once is false exactly where a staged name covers more than one listed entry: a member
// stored twice, or info.xml as a folder with an entry below it. A folder named like a text is not
// staged at all.
TEST(StagingMembers, TextsThenInfoAndIconWhenListedAndWhetherTarMayStopEarly) {
  // Their order sets the order of members and of the expected file names.
  const Text names[kBundleTextCount] = {u"README", u"EULA", u"LICENSE", u"CREDITS"};
  struct Case {
    const char* what;
    std::vector<ListedEntry> entries;
    std::vector<Text> members;
    std::vector<Text> file_names;  // for the texts found, in the order of names
    bool each_once;
  };
  const Case cases[] = {
      {"nothing to stage", {File(u"N.apx/", 'd'), File(u"N.apx/launch.sh")}, {}, {}, true},
      {"every text, info and icon",
       {File(u"N.apx/README"), File(u"N.apx/EULA"), File(u"N.apx/LICENSE"), File(u"N.apx/CREDITS"),
        File(u"N.apx/icon.png"), File(u"N.apx/info.xml")},
       {u"N.apx/README", u"N.apx/EULA", u"N.apx/LICENSE", u"N.apx/CREDITS", u"N.apx/info.xml",
        u"N.apx/icon.png"},
       {u"README", u"EULA", u"LICENSE", u"CREDITS"},
       true},
      {"the language variant first",
       {File(u"N.apx/README"), File(u"N.apx/README_DE"), File(u"N.apx/EULA_FR")},
       {u"N.apx/README_DE"},
       {u"README_DE"},
       true},
      {"a text stored twice: read to the end",
       {File(u"N.apx/README"), File(u"N.apx/README")},
       {u"N.apx/README"},
       {u"README"},
       false},
      {"an icon stored twice: read to the end",
       {File(u"N.apx/icon.png"), File(u"N.apx/icon.png")},
       {u"N.apx/icon.png"},
       {},
       false},
      {"a folder named like a text stands for all below it",
       {File(u"N.apx/LICENSE/", 'd'), File(u"N.apx/LICENSE/gpl")},
       {},
       {},
       true},
      {"info.xml as a folder with content",
       {File(u"N.apx/info.xml/", 'd'), File(u"N.apx/info.xml/x")},
       {u"N.apx/info.xml"},
       {},
       false},
      {"deeper or outside: not staged",
       {File(u"N.apx/docs/README"), File(u"README"), File(u"other.apx/icon.png")},
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    // The texts are looked for among the names as the listing trimmed them.
    std::vector<Text> listed;
    // The chooser takes the bare names and the full entries separately.
    for (const ListedEntry& entry : c.entries) listed.push_back(entry.name);
    const StagingMembers choice = ChooseStagingMembers(listed, c.entries, u"N.apx", names, u"DE");
    EXPECT_EQ(choice.members, c.members) << c.what;
    std::vector<Text> file_names;
    // file_names[k] is only compared where has_text[k] is set.
    for (int k = 0; k < kBundleTextCount; ++k) {
      if (choice.has_text[k]) file_names.push_back(choice.file_names[k]);
    }
    EXPECT_EQ(file_names, c.file_names) << c.what;
    EXPECT_EQ(choice.each_once, c.each_once) << c.what;
  }
}

}  // namespace
