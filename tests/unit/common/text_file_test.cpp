// Unit tests of reading a whole file into one text, each line followed by a separator.
#include "common/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

TEST(ReadFileLines, EachLineEndBecomesTheSeparator) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;  // UTF-8 of the expected text, separator "\r\n"
  } cases[] = {
      {"empty file", "", ""},
      {"one line without end", "one", "one\r\n"},
      {"LF", "a\nb\n", "a\r\nb\r\n"},
      {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"lone CR", "a\rb", "a\r\nb\r\n"},
      {"empty lines kept", "\n\nx", "\r\n\r\nx\r\n"},
      {"NUL ends the line too", std::string("a\0b", 3), "a\r\nb\r\n"},
      {"stray byte kept", "caf\xE9\n", "caf\xE9\r\n"},
      {"long line across buffers", std::string(10000, 'x') + "\ny", std::string(10000, 'x') + "\r\ny\r\n"},
  };
  scratch::Folder dir;
  for (const auto& c : cases) {
    const Text path = from_utf8(dir.write("text", c.bytes));
    Text text = u"left over";
    ASSERT_TRUE(ReadFileLines(path, u"\r\n", 64, text)) << c.what;
    EXPECT_EQ(to_utf8(text), c.text) << c.what;
  }
}

TEST(ReadFileLines, AnUnreadableFileLeavesTheTextAsItWas) {
  scratch::Folder dir;
  Text text = u"kept";
  EXPECT_FALSE(ReadFileLines(from_utf8(dir / "missing"), u"\n", 4096, text));
  EXPECT_FALSE(ReadFileLines(u"", u"\n", 4096, text));
  EXPECT_EQ(text, u"kept");
}

}  // namespace
