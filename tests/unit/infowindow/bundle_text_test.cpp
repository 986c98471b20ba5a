// Unit tests of the bundle's texts: which file is read for a language and how its lines
// become the text the window shows.
#include "infowindow/bundle_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "scratch.h"
#include "without_root.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

TEST(BundleTextPath, TheLanguageVariantOnlyWhenItHasBytes) {
  struct Case {
    std::string language;
    std::set<std::string> nonempty;  // names in the bundle that are non-empty files
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {"de", {"README_DE", "README"}, "README_DE"},
      {"de", {"README"}, "README"},
      {"de", {}, "README"},
      {"en", {"README_EN"}, "README_EN"},
      // The language as LANG gave it, upper-cased: "uk" is not mapped to "ru" here.
      {"uk", {"README_RU", "README_UK"}, "README_UK"},
      {"uk", {"README_RU"}, "README"},
      {"C", {"README_C"}, "README_C"},
      {"de", {"README_de"}, "README"},
  };
  const std::string bundle = "/app/tool.apx";
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const Text path =
        BundleTextPath(from_utf8(bundle), from_utf8(c.language), u"README", [&](const Text& p) {
          asked.push_back(to_utf8(p));
          return c.nonempty.count(to_utf8(p).substr(bundle.size() + 1)) > 0;
        });
    EXPECT_EQ(to_utf8(path), bundle + "/" + c.chosen) << c.language;
    // Only the variant is asked about; the plain name is taken as it is.
    EXPECT_EQ(asked.size(), 1u) << c.language;
  }
}

class ReadBundleTextTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::files_shutdown(); }

  std::string Read(const char* name, const char* separator = "\r\n") const {
    return to_utf8(ReadBundleText(from_utf8(bundle_.path().string()), u"de", from_utf8(name),
                                  from_utf8(separator), 4096));
  }

  scratch::Folder bundle_;
};

TEST_F(ReadBundleTextTest, EveryLineEndsInTheSeparator) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\n", "\r\n"},
      {"one\ntwo", "one\r\ntwo\r\n"},
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\rtwo\r", "one\r\ntwo\r\n"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
      {"Grüße\n", "Grüße\r\n"},
  };
  for (const Case& c : cases) {
    bundle_.write("README", c.bytes);
    EXPECT_EQ(Read("README"), c.text) << c.bytes;
  }
  bundle_.write("README", "x\ny");
  EXPECT_EQ(Read("README", "|"), "x|y|");
}

TEST_F(ReadBundleTextTest, AnEmptyVariantGivesWayButAnUnreadableOneDoesNot) {
  bundle_.write("EULA", "plain\n");
  EXPECT_EQ(Read("EULA"), "plain\r\n");
  bundle_.write("EULA_DE", "");
  EXPECT_EQ(Read("EULA"), "plain\r\n");
  bundle_.write("EULA_DE", "deutsch\n");
  EXPECT_EQ(Read("EULA"), "deutsch\r\n");
  // A variant with bytes that the user may not read is still the one chosen: the text is
  // empty, although the plain one could be read.
  ASSERT_EQ(chmod(bundle_.path().c_str(), 0755), 0);
  const auto read_as_user = [&] {
    const std::string text = Read("EULA");
    return text.empty() ? 0 : text == "plain\r\n" ? 1 : text == "deutsch\r\n" ? 2 : 3;
  };
  EXPECT_EQ(scratch::RunWithoutRoot(read_as_user), 2) << "readable variant";
  ASSERT_EQ(chmod((bundle_.path() / "EULA_DE").c_str(), 0), 0);
  EXPECT_EQ(scratch::RunWithoutRoot(read_as_user), 0) << "unreadable variant";
  EXPECT_EQ(Read("LICENSE"), "");
  // A folder by the plain name opens but yields no line.
  std::filesystem::create_directory(bundle_.path() / "CREDITS");
  EXPECT_EQ(Read("CREDITS"), "");
}

}  // namespace
