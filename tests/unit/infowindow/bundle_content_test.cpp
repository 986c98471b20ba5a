// Unit tests of what the bundle widget set shows: the header, the tabs that stay and the
// buttons that can be clicked.
#include "common/bundle_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/catalogue.h"
#include "platform/text.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

// Each test starts from the English messages, and TearDown clears them, so a language chosen by
// one test (as HeaderLabelsSpeakTheUsersLanguage does) does not carry over into the next.
class BundleContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Language = u"en";
    ChooseMessages();
  }
  void TearDown() override { ClearMessages(); }
};

// Builds a record from UTF-8 fields in the order of the parameters; every field it does not take,
// such as website and email, keeps its default value.
BundleInfoRecord Info(const std::string& name, const std::string& author,
                      const std::string& version, const std::string& build, const std::string& date,
                      const std::string& description) {
  BundleInfoRecord info;
  info.name = from_utf8(name);
  info.author = from_utf8(author);
  info.version = from_utf8(version);
  info.build = from_utf8(build);
  info.date = from_utf8(date);
  info.description = from_utf8(description);
  return info;
}

TEST_F(BundleContentTest, HeaderJoinsThePresentFieldsWithTheLabels) {
  struct Case {
    BundleInfoRecord info;
    std::string header;
  };
  // An empty field goes together with its label: with no author, "by Ann" is left out and "Tool
  // Version 1.2 (2024-01-02)" remains. Nothing trims the blank before a label, so an author alone
  // gives " by Ann". The description always follows "\r\r".
  const std::vector<Case> cases = {
      {Info("Tool", "Ann", "1.2", "7", "2024-01-02", "Does things."),
       "Tool by Ann Version 1.2 Build 7 (2024-01-02)\r\rDoes things."},
      {Info("Tool", "", "1.2", "", "2024-01-02", ""), "Tool Version 1.2 (2024-01-02)"},
      {Info("", "Ann", "", "", "", ""), " by Ann"},
      {Info("", "", "", "", "", ""), ""},
      // The paragraph break stands before the description even when nothing precedes it.
      {Info("", "", "", "", "", "line one\nline two"), "\r\rline one\nline two"},
      {Info("Tool", "", "", "b", "", ""), "Tool Build b"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf8(ComposeInfoHeader(c.info)), c.header);
}

TEST_F(BundleContentTest, HeaderLabelsSpeakTheUsersLanguage) {
  const struct {
    const char16_t* language;
    std::string header;
  } cases[] = {
      {u"de", "Tool von Ann Version 1 Build 7 (2024-01-02)"},
      {u"es", "Tool por Ann Versión 1 Compilación 7 (2024-01-02)"},
      // Ukrainian users read the Russian messages.
      {u"uk", "Tool от Ann Версия 1 Сборка 7 (2024-01-02)"},
  };
  for (const auto& c : cases) {
    // ChooseMessages is called again after each change of Language, so that the labels follow the
    // new language; the fixture's TearDown clears them afterwards.
    Language = c.language;
    ChooseMessages();
    EXPECT_EQ(to_utf8(ComposeInfoHeader(Info("Tool", "Ann", "1", "7", "2024-01-02", ""))), c.header)
        << to_utf8(c.language);
  }
}

// The captions that stay after the removals are made in the order given, each at the
// position it names at that moment, as the tab panel does.
std::vector<std::string> TabsLeft(const std::vector<int>& removed) {
  std::vector<std::string> tabs = {"Readme", "EULA", "Licenses", "Credits"};
  // Each position counts in the list as it stands after the earlier removals. Removals {0, 0, 0}
  // therefore leave only "Credits", while {0, 1} take "Readme" and then "Licenses".
  for (int position : removed) {
    // A position outside the list gives the single entry "bad position". No expected list matches
    // it, so the test fails instead of erasing out of range.
    if (position < 0 || position >= static_cast<int>(tabs.size())) return {"bad position"};
    tabs.erase(tabs.begin() + position);
  }
  return tabs;
}

TEST_F(BundleContentTest, TheTabOfEachEmptyTextGoes) {
  struct Case {
    std::string readme, eula, license, credits;
    std::vector<std::string> left;
  };
  // A tab goes only when its text is empty, whatever the other texts hold; a text of one line end
  // still counts as present.
  const std::vector<Case> cases = {
      {"r", "e", "l", "c", {"Readme", "EULA", "Licenses", "Credits"}},
      {"", "", "", "c", {"Credits"}},
      {"r", "", "l", "", {"Readme", "Licenses"}},
      {"", "e", "", "c", {"EULA", "Credits"}},
      {"", "", "", "", {}},
      // A text of one empty line is a text: its tab stays.
      {"\r\n", "", "", "", {"Readme"}},
  };
  for (const Case& c : cases) {
    const BundleContent content =
        ChooseBundleContent(from_utf8(c.readme), from_utf8(c.eula), from_utf8(c.license),
                            from_utf8(c.credits), BundleInfoRecord());
    EXPECT_EQ(TabsLeft(content.removed_tabs), c.left)
        << c.readme << "|" << c.eula << "|" << c.license << "|" << c.credits;
  }
}

// What is handed on is an http or https scheme in any case of letters, followed by "//" and at
// least one character. Spaces, quotes and shell characters after the host do not matter. Other
// schemes, bare paths, a leading blank and a missing slash are refused.
TEST(BundleLinks, OnlyAWebAddressGoesToXdgOpen) {
  const struct {
    const char* website;
    bool handed_on;
  } cases[] = {
      {"https://example.org", true},
      {"http://example.org/a b \"c\"", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"hTtP://x", true},
      {"https://example.org/?q=1&r=2; touch pwned", true},
      {"", false},
      {" ", false},
      {"http://", false},
      {"https://", false},
      {"launch.sh", false},
      {"./launch.sh", false},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"FILE:launch.sh", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"smb://host/share", false},
      {"mailto:a@b.c", false},
      {" https://example.org", false},
      {"-x\nsecond line", false},
      {"httpx://example.org", false},
      {"https:/example.org", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsWebAddress(from_utf8(c.website)), c.handed_on) << c.website;
}

// The address is refused when it is empty or holds a '?', which would start header fields such as
// attach. A lone quote still passes.
TEST(BundleLinks, AMailAddressWithHeaderFieldsIsNotHandedOn) {
  const struct {
    const char* email;
    bool handed_on;
  } cases[] = {
      {"dev@example.org", true},
      {"Ann \"the dev\" <ann@example.org>", true},
      {"\"", true},
      {"", false},
      {"dev@example.org?attach=/etc/shadow", false},
      {"?subject=x", false},
      {"a@b.c?", false},
      {"a@b.c?body=hi&attach=%2Fetc%2Fshadow", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMailAddress(from_utf8(c.email)), c.handed_on) << c.email;
}

TEST_F(BundleContentTest, AButtonStaysClickableOnlyForAnAddressItMayHandOn) {
  struct Case {
    std::string website, email;
    bool website_enabled, email_enabled;
  };
  const std::vector<Case> cases = {
      {"", "", false, false},
      {"https://example.org", "", true, false},
      {"", "dev@example.org", false, true},
      {"launch.sh", "dev@example.org?attach=/etc/shadow", false, false},
      {" ", "\"", false, true},
  };
  // Each button's state follows the same checks as IsWebAddress and IsMailAddress: a blank website
  // leaves its button off, and the address "\"" turns the mail button on. The readme "r" keeps one
  // tab, so only the links vary.
  for (const Case& c : cases) {
    BundleInfoRecord info;
    info.website = from_utf8(c.website);
    info.email = from_utf8(c.email);
    const BundleContent content = ChooseBundleContent(u"r", u"", u"", u"", info);
    EXPECT_EQ(content.website_enabled, c.website_enabled) << c.website;
    EXPECT_EQ(content.email_enabled, c.email_enabled) << c.email;
  }
}

}  // namespace
