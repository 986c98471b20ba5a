// Unit tests of the XML service: the tree that expat's callbacks build, line-end styles,
// encodings, broken documents, limits.
#include "platform/xml.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "without_root.h"

namespace plat {
namespace {

// Expat's error codes that the tests name.
constexpr int kNoElements = 3;        // XML_ERROR_NO_ELEMENTS
constexpr int kUnknownEncoding = 18;  // XML_ERROR_UNKNOWN_ENCODING
constexpr int kTagMismatch = 7;       // XML_ERROR_TAG_MISMATCH

// The text as UTF-8 with its line ends made visible.
std::string show(const Text& text) {
  // Collects the visible form in UTF-16 first so each CR or LF becomes a two-character backslash
  // escape before the single conversion to UTF-8; every other unit is copied unchanged.
  Text visible;
  for (char16_t c : text) {
    if (c == u'\r')
      visible += u"\\r";
    else if (c == u'\n')
      visible += u"\\n";
    else
      visible += c;
  }
  return to_utf8(visible);
}

// One node and its subtree: kind letter, name, text, children in brackets.
std::string dump(XmlNode node) {
  // Index is the number xml_node_type returns, so the tests' trees read E, C, T and P for the
  // kinds they load; any number outside 0..5, such as the -1 a null node gives, prints as '?'.
  static const char kKinds[] = "0ECTDP";
  const int type = xml_node_type(node);
  std::string out(1, type >= 0 && type <= 5 ? kKinds[type] : '?');
  out += ":" + show(xml_node_name(node)) + "=\"" + show(xml_node_text(node)) + "\"";
  // Brackets appear only when the node has a child, so a leaf dumps as kind:name="text" alone; for
  // <a>x<b>y</b>z</a> this gives E:a="xz"[E:b="y"].
  if (XmlNode child = xml_first_child(node)) {
    out += "[";
    for (; child; child = xml_next_node(child)) {
      out += dump(child);
      // Asks for the next sibling again only to decide on the comma, so none follows the last
      // child.
      if (xml_next_node(child)) out += ",";
    }
    out += "]";
  }
  return out;
}

// The main node and the nodes after it on the top level (those before it are not reachable
// through the interface).
std::string dump_document(int document) {
  std::string out;
  // Walks the top level from the main node through its siblings, one blank between entries; a
  // document with no main node dumps as the empty string.
  for (XmlNode node = xml_main_node(document); node; node = xml_next_node(node)) {
    if (!out.empty()) out += " ";
    out += dump(node);
  }
  return out;
}

// Two bytes per UTF-16 unit, low byte first, after an optional FF FE mark; a character above
// U+FFFF is already a surrogate pair in the u16string and so comes out as four bytes.
std::string utf16le(const std::u16string& text, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Same as utf16le with the high byte first and FE FF as the mark.
std::string utf16be(const std::u16string& text, bool bom) {
  std::string out = bom ? "\xFE\xFF" : "";
  for (char16_t c : text) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

struct LoadCase {
  const char* name;
  std::string bytes;
  std::string tree;  // dump_document after the load
  // The table test compares this exactly when it is 0 or positive and only checks for non-zero
  // when it is -1.
  int status;        // -1: any non-zero status
};

// Built once as a static table. The line-end rows expect text, comments and CDATA to keep the
// style of the file's first line end: in "first line end decides" the first end is CR LF, so the
// later lone LF and lone CR both read back as CR LF, and in "lone CR as the last byte" the &#10;
// reference reads back as CR. With no line end at all, a referenced LF stays LF.
const std::vector<LoadCase>& load_cases() {
  static const std::vector<LoadCase> cases = {
      {"single element", "<a>x</a>", "E:a=\"x\"", 0},
      {"empty element", "<a/>", "E:a=\"\"", 0},
      {"kinds", "<r k='1'><!--c--><x>t</x><?pi some data?><![CDATA[<raw>&amp;]]></r>",
       "E:r=\"\"[C:=\"c\",E:x=\"t\",P:pi=\"some data\",T:=\"<raw>&amp;\"]", 0},
      {"nodes after the root", "<r/><!--after--><?t d?>", "E:r=\"\" C:=\"after\" P:t=\"d\"", 0},
      {"nodes before the root are not siblings", "<?xml version='1.0'?><!--c--><?p?><r/>",
       "E:r=\"\"", 0},
      {"text joined around a child", "<a>x<b>y</b>z</a>", "E:a=\"xz\"[E:b=\"y\"]", 0},
      {"text joined around a comment", "<a>x<!--c-->z</a>", "E:a=\"xz\"[C:=\"c\"]", 0},
      {"CDATA is its own node", "<a>p<![CDATA[q]]>r</a>", "E:a=\"pr\"[T:=\"q\"]", 0},
      {"CDATA alone", "<en><![CDATA[Name]]></en>", "E:en=\"\"[T:=\"Name\"]", 0},
      {"empty CDATA", "<a><![CDATA[]]></a>", "E:a=\"\"[T:=\"\"]", 0},
      {"untrimmed text", "<a>  x  </a>", "E:a=\"  x  \"", 0},
      {"predefined entities", "<a>&lt;&gt;&amp;&quot;&apos;</a>", "E:a=\"<>&\"'\"", 0},
      {"character references", "<a>&#65;&#x20AC;&#228;</a>", "E:a=\"A\u20AC\u00E4\"", 0},
      {"internal entity", "<!DOCTYPE a [<!ENTITY e 'ent'>]><a>&e;</a>", "E:a=\"ent\"", 0},
      {"external entity is not read", "<!DOCTYPE a [<!ENTITY e SYSTEM '/etc/passwd'>]><a>[&e;]</a>",
       "E:a=\"[]\"", 0},
      {"undefined entity", "<a>&nope;</a>", "E:a=\"\"", -1},
      {"names as written", "<Name><EN>x</EN><ns:a xmlns:ns='u'/></Name>",
       "E:Name=\"\"[E:EN=\"x\",E:ns:a=\"\"]", 0},
      {"non-ASCII names and text", "<\xC3\xA4>\xC3\xB6\xE2\x82\xAC</\xC3\xA4>",
       "E:\u00E4=\"\u00F6\u20AC\"", 0},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "E:a=\"\u00E9\"", 0},
      {"LF file", "<a>x\ny</a>", "E:a=\"x\\ny\"", 0},
      {"CR LF file", "<a>\r\n x\r\ny</a>", "E:a=\"\\r\\n x\\r\\ny\"", 0},
      {"CR file", "<a>\r x\ry</a>", "E:a=\"\\r x\\ry\"", 0},
      {"first line end decides", "<?xml version='1.0'?>\r\n<a>1\n2\r3</a>",
       "E:a=\"1\\r\\n2\\r\\n3\"", 0},
      {"lone CR as the last byte", "<a>1&#10;2</a>\r", "E:a=\"1\\r2\"", 0},
      {"no line end at all", "<a>1&#10;2</a>", "E:a=\"1\\n2\"", 0},
      {"line ends in comment and CDATA", "<a>\r\n<!--1\r\n2--><![CDATA[3\r4]]></a>",
       "E:a=\"\\r\\n\"[C:=\"1\\r\\n2\",T:=\"3\\r\\n4\"]", 0},
      {"UTF-16LE with BOM and CR LF", utf16le(u"<a>\u00E9\u4E2D\r\nx</a>", true),
       "E:a=\"\u00E9\u4E2D\\r\\nx\"", 0},
      {"UTF-16BE with BOM and CR", utf16be(u"<a>\U0001F600\rx</a>", true), "E:a=\"\U0001F600\\rx\"",
       0},
      {"UTF-16LE declared, no BOM",
       utf16le(u"<?xml version='1.0' encoding='UTF-16'?><a>\u00FC</a>", false), "E:a=\"\u00FC\"",
       0},
      {"ISO-8859-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9\xFF</a>",
       "E:a=\"\u00E9\u00FF\"", 0},
      {"US-ASCII declared", "<?xml version='1.0' encoding='US-ASCII'?><a>x</a>", "E:a=\"x\"", 0},
      {"unknown encoding", "<?xml version='1.0' encoding='Windows-1252'?><a>x</a>", "",
       kUnknownEncoding},
      {"invalid UTF-8", "<r><a>1</a><b>\xFF</b></r>", "E:r=\"\"[E:a=\"1\",E:b=\"\"]", -1},
      {"cut short keeps earlier nodes", "<r><author>A</author><b>x",
       "E:r=\"\"[E:author=\"A\",E:b=\"x\"]", -1},
      {"mismatched tag keeps earlier nodes", "<r><a>1</a><b></c></r>",
       "E:r=\"\"[E:a=\"1\",E:b=\"\"]", kTagMismatch},
      {"text only", "just text", "", -1},
      {"second root", "<a/><b/>", "E:a=\"\"", -1},
      {"doctype", "<!DOCTYPE r><r>x</r>", "E:r=\"x\"", 0},
  };
  return cases;
}

// Every case loads into document number 7, so each load replaces the one before and a single
// xml_free at the end releases the last; files are named case0.xml, case1.xml and so on, one per
// case.
TEST(XmlLoad, Table) {
  scratch::Folder dir;
  int n = 0;
  for (const auto& c : load_cases()) {
    const std::string file = dir.write("case" + std::to_string(n++) + ".xml", c.bytes);
    // A true return only means a document was made: broken input still gives true, and the failure
    // shows in xml_status and in the partial tree that the rows with -1, kUnknownEncoding or
    // kTagMismatch expect.
    ASSERT_TRUE(xml_load_file(7, from_utf8(file))) << c.name;
    if (c.status < 0)
      EXPECT_NE(xml_status(7), 0) << c.name;
    else
      EXPECT_EQ(xml_status(7), c.status) << c.name;
    EXPECT_EQ(dump_document(7), c.tree) << c.name;
  }
  xml_free(7);
}

TEST(XmlLoad, AttributesAreKeptButNotText) {
  scratch::Folder dir;
  const std::string file = dir.write("a.xml", "<name lang='de' x=\"&amp;\"><de>Name</de></name>");
  ASSERT_TRUE(xml_load_file(0, from_utf8(file)));
  // The attribute values do not reach the name element's text, which stays empty, and dump shows
  // no attributes.
  EXPECT_EQ(dump_document(0), "E:name=\"\"[E:de=\"Name\"]");
  xml_free(0);
}

TEST(XmlLoad, NoDocument) {
  scratch::Folder dir;
  const std::string empty = dir.write("empty.xml", "");
  const std::string fifo = dir / "fifo.xml";  // no writer: it must not hold us up
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    Text path;
  };
  // Each path must give false and leave document 3 with no main node; the empty file and /dev/null
  // open but give no bytes, and "path through a file" uses the empty file as if it were a folder.
  const Case cases[] = {
      {"empty path", u""},
      {"missing file", from_utf8(dir / "missing.xml")},
      {"missing folder", u"/nonexistent-folder/info.xml"},
      {"path through a file", from_utf8(empty + "/info.xml")},
      {"empty file", from_utf8(empty)},
      {"named pipe", from_utf8(fifo)},
      {"empty device", u"/dev/null"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(xml_load_file(3, c.path)) << c.name;
    EXPECT_EQ(xml_main_node(3), nullptr) << c.name;
  }
}

// 1 when xml_load_file loads the file for a user that is not root, 0 when it does not.
int LoadsWithoutRoot(const std::string& file) {
  return scratch::RunWithoutRoot([&] { return xml_load_file(3, from_utf8(file)) ? 1 : 0; });
}

// The same file, in a folder anyone may pass, loads while it may be read and not once it
// may not.
TEST(XmlLoad, UnreadableFile) {
  scratch::Folder dir;
  // Mode 0755 lets a user that is not root pass into the folder, so only the file's own mode
  // decides each load.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string file = dir.write("locked.xml", "<a/>");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(LoadsWithoutRoot(file), 1) << "readable";
  // Mode 0 takes away every read permission; since root reads such a file anyway, the load runs
  // without root.
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_EQ(LoadsWithoutRoot(file), 0) << "unreadable";
}

// A folder opens but yields no bytes: a document is made, and the empty input does not parse.
TEST(XmlLoad, FolderGivesADocumentThatDoesNotParse) {
  scratch::Folder dir;
  // The load returns true for a folder, unlike the empty file and /dev/null in NoDocument, and the
  // status is kNoElements with no main node.
  ASSERT_TRUE(xml_load_file(4, from_utf8(dir.path().string())));
  EXPECT_EQ(xml_status(4), kNoElements);
  EXPECT_EQ(xml_main_node(4), nullptr);
  xml_free(4);
}

TEST(XmlLoad, FileNameWithAStrayByte) {
  scratch::Folder dir;
  // A lone 0xE9 byte is not UTF-8, so from_utf8 turns it into U+DCE9, as the next check asserts;
  // the load must find the file from that path.
  const std::string file = dir.write("info\xE9.xml", "<a>ok</a>");
  const Text path = from_utf8(file);
  ASSERT_NE(path.find(u'\xDCE9'), Text::npos);
  ASSERT_TRUE(xml_load_file(0, path));
  EXPECT_EQ(dump_document(0), "E:a=\"ok\"");
  xml_free(0);
}

TEST(XmlLoad, LargerThanOnePiece) {
  scratch::Folder dir;
  // Text across several 16384-byte pieces, a two-byte character and the first line end
  // (CR LF) right at a piece boundary.
  std::string body(16384 - 3 - 1, 'x');  // "<a>" then this then "\r" ends piece one
  std::string bytes = "<a>" + body + "\r\n" + std::string(20000, 'y') + "\xC3\xA9\n</a>";
  const std::string file = dir.write("big.xml", bytes);
  ASSERT_TRUE(xml_load_file(1, from_utf8(file)));
  EXPECT_EQ(xml_status(1), 0);
  const Text text = xml_node_text(xml_main_node(1));
  // Worked example: "<a>" is 3 bytes and body 16380, so the CR is byte 16384, the last of piece
  // one, and its LF opens piece two; the first line end is thus CR LF, which is why the final lone
  // LF after é is expected back as CR LF.
  const Text expected = Text(body.size(), u'x') + u"\r\n" + Text(20000, u'y') + u"\u00E9\r\n";
  EXPECT_EQ(text, expected);
  xml_free(1);
}

TEST(XmlLoad, ManyNodes) {
  scratch::Folder dir;
  std::string bytes = "<r>";
  // 5000 children, each holding its own index as text, so order and content are checked together.
  for (int i = 0; i < 5000; ++i) bytes += "<e>" + std::to_string(i) + "</e>";
  bytes += "</r>";
  ASSERT_TRUE(xml_load_file(1, from_utf8(dir.write("many.xml", bytes))));
  EXPECT_EQ(xml_status(1), 0);
  int count = 0;
  // count rises only after the comparison, so child k is compared with the string of k; the ASSERT
  // stops at the first mismatch.
  for (XmlNode e = xml_first_child(xml_main_node(1)); e; e = xml_next_node(e), ++count)
    ASSERT_EQ(xml_node_text(e), from_utf8(std::to_string(count)));
  EXPECT_EQ(count, 5000);
  xml_free(1);
}

TEST(XmlLoad, DeepNestingIsBuiltAndFreedWithoutRecursion) {
  scratch::Folder dir;
  const int depth = 1000000;
  std::string bytes;
  // Each level takes 3 bytes to open and 4 to close, 7 in all, plus room for the text.
  bytes.reserve(depth * 7 + 8);
  for (int i = 0; i < depth; ++i) bytes += "<a>";
  bytes += "x";
  for (int i = 0; i < depth; ++i) bytes += "</a>";
  ASSERT_TRUE(xml_load_file(2, from_utf8(dir.write("deep.xml", bytes))));
  EXPECT_EQ(xml_status(2), 0);
  XmlNode node = xml_main_node(2);
  int levels = 1;
  while (XmlNode child = xml_first_child(node)) {
    node = child;
    ++levels;
  }
  // levels starts at 1 for the main node, so one million nested a elements give exactly depth.
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(xml_node_text(node), u"x");
  xml_free(2);
  // After xml_free the number no longer has a main node.
  EXPECT_EQ(xml_main_node(2), nullptr);
}

TEST(XmlLoad, EntityExpansionIsBounded) {
  scratch::Folder dir;
  // l0 is 20 bytes and each of l1..l12 names the one before ten times, so expanding l12 would give
  // 20 × 10^12 bytes.
  std::string bytes = "<!DOCTYPE r [<!ENTITY l0 'laughlaughlaughlaugh'>";
  for (int i = 1; i <= 12; ++i) {
    bytes += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) bytes += "&l" + std::to_string(i - 1) + ";";
    bytes += "'>";
  }
  bytes += "]><r>&l12;</r>";  // 20 * 10^12 bytes if expanded
  ASSERT_TRUE(xml_load_file(5, from_utf8(dir.write("laughs.xml", bytes))));
  // The load is expected to stop with a non-zero status while keeping the text it holds below 64
  // MiB.
  EXPECT_NE(xml_status(5), 0);
  EXPECT_LT(xml_node_text(xml_main_node(5)).size(), 64u * 1024 * 1024);
  xml_free(5);
}

TEST(XmlDocuments, NumbersAreIndependentAndReplaced) {
  scratch::Folder dir;
  const Text one = from_utf8(dir.write("one.xml", "<one/>"));
  const Text two = from_utf8(dir.write("two.xml", "<two/>"));
  ASSERT_TRUE(xml_load_file(10, one));
  ASSERT_TRUE(xml_load_file(11, two));
  EXPECT_EQ(xml_node_name(xml_main_node(10)), u"one");
  EXPECT_EQ(xml_node_name(xml_main_node(11)), u"two");
  // Loading into a number that already holds a document replaces it; number 11 is left untouched.
  ASSERT_TRUE(xml_load_file(10, two));
  EXPECT_EQ(xml_node_name(xml_main_node(10)), u"two");
  // A failed load leaves no document under the number.
  EXPECT_FALSE(xml_load_file(10, u""));
  EXPECT_EQ(xml_main_node(10), nullptr);
  xml_free(10);  // nothing there any more
  // After xml_shutdown the number 11 has no main node and its status reads -1.
  xml_shutdown();
  EXPECT_EQ(xml_main_node(11), nullptr);
  EXPECT_EQ(xml_status(11), -1);
}

TEST(XmlNodes, ZeroNode) {
  // An unused number and null nodes give nullptr, -1 or empty text.
  EXPECT_EQ(xml_main_node(12345), nullptr);
  EXPECT_EQ(xml_first_child(nullptr), nullptr);
  EXPECT_EQ(xml_next_node(nullptr), nullptr);
  EXPECT_EQ(xml_node_type(nullptr), -1);
  EXPECT_EQ(xml_node_name(nullptr), u"");
  EXPECT_EQ(xml_node_text(nullptr), u"");
}

}  // namespace
}  // namespace plat
