// Unit tests of reading "info.xml" into the bundle metadata.
#include "common/info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/collections.h"
#include "platform/text.h"
#include "scratch.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;
using Fields = std::map<std::string, std::string>;  // field name -> UTF-8 value; absent: empty

// One row of the table: the file's bytes, the Language in force and the fields ReadBundleInfo must
// leave. The member what labels the case in failure output.
struct InfoCase {
  const char* what;
  Text language;
  std::optional<std::string> file;  // nullopt: no info.xml at all
  Fields expected;
};

// A complete file with names and descriptions in en and de, shared by the all-fields and
// language-choice cases.
const char kFull[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<info>\n"
    "  <name><en>Demo</en><de>Vorführung</de></name>\n"
    "  <description><en>A demo.</en><de>Eine Vorführung.</de></description>\n"
    "  <author>Jane Doe</author>\n"
    "  <email>jane@example.org</email>\n"
    "  <website>https://example.org/demo</website>\n"
    "  <build>42</build>\n"
    "  <version>1.2</version>\n"
    "  <date>2012-05-01</date>\n"
    "  <category>Game</category>\n"
    "</info>\n";

// UTF-16 little endian after the FF FE byte-order mark: each unit is written low byte first, so
// U+00E9 becomes E9 00. Surrogate pairs pass through as two units.
std::string Utf16LeWithMark(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

const std::vector<InfoCase>& Cases() {
  // The cases cover the language fallback (Language's own child, else en, decided per field) and
  // exact element names. They also cover how text, repeated elements, comments, CDATA and
  // processing instructions are read, and the encodings. Malformed, empty or missing files, which
  // leave every field empty, are covered as well.
  static const std::vector<InfoCase> cases = {
      {"all fields",
       u"en",
       std::string(kFull),
       {{"name", "Demo"},
        {"description", "A demo."},
        {"author", "Jane Doe"},
        {"email", "jane@example.org"},
        {"website", "https://example.org/demo"},
        {"build", "42"},
        {"version", "1.2"},
        {"date", "2012-05-01"},
        {"category", "Game"}}},
      {"user's language first",
       u"de",
       std::string(kFull),
       {{"name", "Vorführung"},
        {"description", "Eine Vorführung."},
        {"author", "Jane Doe"},
        {"email", "jane@example.org"},
        {"website", "https://example.org/demo"},
        {"build", "42"},
        {"version", "1.2"},
        {"date", "2012-05-01"},
        {"category", "Game"}}},
      {"name falls back by itself",
       u"de",
       "<info><name><en>Demo</en><de>Vorführung</de></name>"
       "<description><en>A demo.</en></description></info>",
       {{"name", "Vorführung"}, {"description", "A demo."}}},
      {"description falls back by itself",
       u"de",
       "<info><name><en>Demo</en></name>"
       "<description><en>A demo.</en><de>Eine Vorführung.</de></description></info>",
       {{"name", "Demo"}, {"description", "Eine Vorführung."}}},
      {"neither the language nor en",
       u"de",
       "<info><name><fr>Démo</fr></name><description><fr>Une démo.</fr></description></info>",
       {}},
      {"an empty text in the language falls back",
       u"de",
       "<info><name><de></de><en>Demo</en></name></info>",
       {{"name", "Demo"}}},
      {"keys are exact: EN is not en", u"en", "<info><name><EN>Demo</EN></name></info>", {}},
      {"Language is used as it stands",
       u"uk",
       "<info><name><ru>Демо-ру</ru><uk>Демо-ук</uk><en>Demo</en></name></info>",
       {{"name", "Демо-ук"}}},
      {"capitalised element is no name",
       u"en",
       "<info><Name><en>Demo</en></Name><NAME><en>Demo</en></NAME></info>",
       {}},
      {"line breaks and indentation stay",
       u"en",
       "<info>\n  <author>\n    Jane Doe\n  </author>\n</info>\n",
       {{"author", "\n    Jane Doe\n  "}}},
      {"line breaks in the file's own style",
       u"en",
       "<info>\r\n  <author>\r\n    Jane Doe\r\n  </author>\r\n</info>\r\n",
       {{"author", "\r\n    Jane Doe\r\n  "}}},
      {"text joined around a child element",
       u"en",
       "<info><author>Jane <b>and friends</b>Doe</author></info>",
       {{"author", "Jane Doe"}}},
      {"entities and character references",
       u"en",
       "<info><author>Tom &amp; Jerry &lt;&#233;&#x263A;&gt;</author></info>",
       {{"author", "Tom & Jerry <é☺>"}}},
      {"the last of two authors",
       u"en",
       "<info><author>First</author><author>Second</author></info>",
       {{"author", "Second"}}},
      {"two name elements both count",
       u"de",
       "<info><name><en>Demo</en><de>Alt</de></name><name><de>Neu</de></name></info>",
       {{"name", "Neu"}}},
      {"comment inside name",
       u"en",
       "<info><name><!-- the English name --><en>Demo</en><!-- more --></name></info>",
       {{"name", "Demo"}}},
      {"CDATA-only child counts as missing",
       u"de",
       "<info><name><de><![CDATA[Vorführung]]></de><en>Demo</en></name></info>",
       {{"name", "Demo"}}},
      {"CDATA-only child, no fallback",
       u"en",
       "<info><name><en><![CDATA[Demo]]></en></name></info>",
       {}},
      {"comments, CDATA and PIs under the root are passed over",
       u"en",
       "<info><!-- c --><![CDATA[x]]><?author Mallory?><author>Jane</author></info>",
       {{"author", "Jane"}}},
      {"root name does not matter",
       u"en",
       "<bundle-description><author>Jane</author><name><en>Demo</en></name>"
       "</bundle-description>",
       {{"author", "Jane"}, {"name", "Demo"}}},
      {"attributes are ignored",
       u"de",
       "<info lang=\"de\"><name lang=\"de\"><en xml:lang=\"de\">Demo</en></name>"
       "<author email=\"x@y\">Jane</author></info>",
       {{"name", "Demo"}, {"author", "Jane"}}},
      {"ISO-8859-1 document",
       u"en",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><info><author>J\xE9r\xF4me</author></info>",
       {{"author", "Jérôme"}}},
      {"UTF-16 document with byte-order mark",
       u"en",
       Utf16LeWithMark(u"<a><author>J\u00E9</author></a>"),
       {{"author", "Jé"}}},
      // A document that does not parse gives nothing, not even what stood before the error.
      {"truncated", u"en", "<info><author>Jane</author><name><en>Demo</en>", {}},
      {"cut in the middle of a tag", u"en", "<info><author>Jane</author><ema", {}},
      {"mismatched tags", u"en", "<info><author>Jane</author><email>x</info>", {}},
      {"two root elements", u"en", "<info><author>Jane</author></info><info/>", {}},
      {"unknown encoding",
       u"en",
       "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><info><author>Jane</author></info>",
       {}},
      {"not XML at all", u"en", "author=Jane\n", {}},
      {"empty file", u"en", std::string(), {}},
      {"missing file", u"en", std::nullopt, {}},
  };
  return cases;
}

// Every field of BundleInfo as UTF-8, keyed like the expected maps, so that a failure prints both
// maps side by side.
Fields Actual() {
  return {
      {"author", to_utf8(BundleInfo.author)},           {"email", to_utf8(BundleInfo.email)},
      {"website", to_utf8(BundleInfo.website)},         {"name", to_utf8(BundleInfo.name)},
      {"description", to_utf8(BundleInfo.description)}, {"build", to_utf8(BundleInfo.build)},
      {"version", to_utf8(BundleInfo.version)},         {"date", to_utf8(BundleInfo.date)},
      {"category", to_utf8(BundleInfo.category)},
  };
}

// Adds an empty value for each field a case leaves out, so a case lists only its non-empty fields;
// the given values override.
Fields Complete(const Fields& given) {
  Fields all = {{"author", ""},  {"email", ""},       {"website", ""},
                {"name", ""},    {"description", ""}, {"build", ""},
                {"version", ""}, {"date", ""},        {"category", ""}};
  for (const auto& [field, value] : given) all[field] = value;
  return all;
}

TEST(ReadBundleInfo, Table) {
  for (const auto& c : Cases()) {
    // A fresh folder per case, holding the case's info.xml or nothing.
    scratch::Folder bundle;
    if (c.file) scratch::WriteFile(bundle / "info.xml", *c.file);
    // Called before every case so that a case expecting empty fields cannot see the values of the
    // case before it.
    InitSharedState();
    Language = c.language;
    // ReadBundleInfo reads the info.xml inside BundlePath, here the folder just written.
    BundlePath = from_utf8(bundle.path().string());
    ReadBundleInfo();
    EXPECT_EQ(Actual(), Complete(c.expected)) << c.what;
  }
}

// An info.xml that exists but is a folder counts like a missing file: every field empty.
TEST(ReadBundleInfo, FolderNamedInfoXmlGivesEmptyFields) {
  scratch::Folder bundle;
  std::filesystem::create_directory(bundle.path() / "info.xml");
  InitSharedState();
  BundlePath = from_utf8(bundle.path().string());
  ReadBundleInfo();
  EXPECT_EQ(Actual(), Complete({}));
}

TEST(CollectInfoElements, AddsToTheMapsWithoutClearingThem) {
  // The installer collects into maps that may already hold entries; later ones overwrite.
  scratch::Folder bundle;
  scratch::WriteFile(bundle / "info.xml",
                     "<info><email>new@example.org</email><name><de>Neu</de></name>"
                     "<homepage>kept but unread</homepage></info>");
  InitSharedState();
  // Entries placed before collecting: author is absent from the file and must survive, while email
  // is in the file and must be replaced.
  plat::map_access(InfoFields, u"author") = u"Earlier";
  plat::map_access(InfoFields, u"email") = u"old@example.org";
  plat::map_access(NameByLanguage, u"en") = u"Earlier name";
  ASSERT_TRUE(plat::xml_load_file(1, from_utf8(bundle / "info.xml")));
  CollectInfoElements(plat::xml_main_node(1));
  plat::xml_free(1);

  // fr has neither a name of its own nor a new en entry, so the name falls back to the en value
  // stored before collecting.
  Language = u"fr";
  FillBundleInfoFromMaps();
  EXPECT_EQ(to_utf8(BundleInfo.author), "Earlier");
  EXPECT_EQ(to_utf8(BundleInfo.email), "new@example.org");
  EXPECT_EQ(to_utf8(BundleInfo.name), "Earlier name");
  EXPECT_EQ(to_utf8(plat::map_read(NameByLanguage, u"de")), "Neu");
  // An element that no field reads is still stored under its own name.
  EXPECT_EQ(to_utf8(plat::map_read(InfoFields, u"homepage")), "kept but unread");
}

TEST(CollectInfoElements, EveryChildOfNameIsFiledUnderItsOwnName) {
  // No kind test under name: a processing instruction lands under its target, comments and
  // CDATA under the empty key, which nobody asks for.
  scratch::Folder bundle;
  scratch::WriteFile(bundle / "info.xml",
                     "<info><name><?en Demo?><!-- note --><de>Vorführung</de></name></info>");
  InitSharedState();
  ASSERT_TRUE(plat::xml_load_file(1, from_utf8(bundle / "info.xml")));
  CollectInfoElements(plat::xml_main_node(1));
  plat::xml_free(1);
  // The processing instruction's data becomes the value, without the blank after its target: <?en
  // Demo?> gives "Demo".
  EXPECT_EQ(to_utf8(plat::map_read(NameByLanguage, u"en")), "Demo");
  EXPECT_EQ(to_utf8(plat::map_read(NameByLanguage, u"de")), "Vorführung");
  // The comment's text keeps its surrounding blanks.
  EXPECT_EQ(to_utf8(plat::map_read(NameByLanguage, u"")), " note ");
}

}  // namespace
