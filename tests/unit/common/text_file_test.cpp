// Unit tests of reading a whole file into one text, each line followed by a separator.
#include "common/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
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
      {"long line across buffers", std::string(10000, 'x') + "\ny",
       std::string(10000, 'x') + "\r\ny\r\n"},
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

// Anything but a regular file counts as missing: a named pipe would hold the reader up,
// a device would never end.
TEST(ReadFileLines, OnlyARegularFileIsRead) {
  scratch::Folder dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::filesystem::create_symlink("/dev/urandom", dir / "urandom");
  for (const char* name : {"fifo", "zero", "urandom"}) {
    Text text = u"kept";
    EXPECT_FALSE(ReadFileLines(from_utf8(dir / name), u"\r\n", 4096, text)) << name;
    EXPECT_EQ(text, u"kept") << name;
  }
}

// A sparse giant reads as zero bytes, each of which ends an empty line: only the first
// lines up to the bound are kept.
TEST(ReadFileLines, ASparseGiantGivesItsFirstLinesUpToTheBound) {
  scratch::Folder dir;
  const std::string path = dir.write("giant", "first\n");
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{100} << 30), 0);
  Text text;
  ASSERT_TRUE(ReadFileLines(from_utf8(path), u"\r\n", 4096, text));
  Text expected = u"first\r\n";
  for (long i = 1; i < kTextFileLineBound; ++i) expected += u"\r\n";
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected);
}

// A file larger than the byte bound shows up to the bound, its last line cut there. The
// bound is written out here: sizes taken from the reader's own constant would follow any
// change of it.
TEST(ReadFileLines, AFileBeyondTheByteBoundGivesItsFirstBytes) {
  constexpr long kSixtyFourMiB = 67108864;
  scratch::Folder dir;
  const std::string line = std::string(4095, 'x') + "\n";
  const long lines = static_cast<long>(kSixtyFourMiB / line.size());
  std::string bytes = "head\n";
  bytes.reserve(line.size() * lines + 32);
  for (long i = 0; i < lines; ++i) bytes += line;
  bytes += "beyond\n";
  const std::string path = dir.write("large", bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  Text text;
  ASSERT_TRUE(ReadFileLines(from_utf8(path), u"\n", 4096, text));
  // "head\n" and the full lines but the last, whose final 5 bytes (four "x" and its line
  // end) lie beyond the bound.
  const Text last = Text(4091, u'x') + u"\n";
  ASSERT_EQ(text.size(), 5 + (lines - 1) * line.size() + last.size());
  EXPECT_EQ(text.substr(0, 5 + line.size()), u"head\n" + Text(4095, u'x') + u"\n");
  EXPECT_EQ(text.substr(text.size() - last.size() - line.size()), Text(4095, u'x') + u"\n" + last);
}

}  // namespace
