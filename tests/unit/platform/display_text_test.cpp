// Unit tests of texts as the toolkit takes them: valid UTF-8 without zero bytes, and the
// pieces in which editors take long texts.
#include "platform/display_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.h"
#include "platform/text.h"

namespace plat {
namespace {

// One row of the display cases: a description that names and prints the case, the UTF-16 text, and
// the exact bytes that to_display_utf8 must give for it.
struct DisplayCase {
  const char* what;
  Text text;
  std::string bytes;
};

// Printed as its description, as it is named: its bytes would change with every build.
void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.what; }

// Each value in the INSTANTIATE_TEST_SUITE_P list below runs IsValidUtf8WithoutZeroBytes once.
class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayText, IsValidUtf8WithoutZeroBytes) {
  const DisplayCase& c = GetParam();
  EXPECT_EQ(to_display_utf8(c.text), c.bytes) << c.what;
}

// The escaped byte does not come out as a raw 0xFF. It gives the same three bytes as the bad
// surrogates below, so the output stays valid UTF-8. The trailing 0 ends each array, so it is not
// part of the case's text.
const char16_t kEscapedFF[] = {u'a', 0xDCFF, u'b', 0};  // the stray byte 0xFF, kept as escape
// A high surrogate followed by 'x' rather than by a low one: only the surrogate is replaced, and
// the 'x' after it is kept.
const char16_t kLoneHigh[] = {0xD83D, u'x', 0};
// A low surrogate before a high one forms no pair, so each is replaced on its own, which gives two
// replacement sequences.
const char16_t kLoneLowFirst[] = {0xDE00, 0xD83D, 0};

// The "zero dropped" case builds its Text with an explicit length of 3, because the pointer form
// used by the other cases would end at the zero unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    ::testing::Values(DisplayCase{"ascii", u"plain text\r\n", "plain text\r\n"},
                      DisplayCase{"two and three bytes", u"grüße – €",
                                  "gr\xC3\xBC\xC3\x9F"
                                  "e \xE2\x80\x93 \xE2\x82\xAC"},
                      DisplayCase{"pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
                      DisplayCase{"zero dropped", Text(u"a\0b", 3), "ab"},
                      DisplayCase{"escaped byte", kEscapedFF,
                                  "a\xEF\xBF\xBD"
                                  "b"},
                      DisplayCase{"lone high surrogate", kLoneHigh, "\xEF\xBF\xBDx"},
                      DisplayCase{"low before high", kLoneLowFirst, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      DisplayCase{"empty", u"", ""}),
    scratch::CaseName<DisplayCase>);

// A lone CR, or CR followed by LF, becomes one LF. "\n\r" counts as two breaks, because the CR
// after an LF starts a break of its own. The escaped byte 0x0D is no carriage return, so it is
// replaced rather than turned into a line feed.
TEST(DisplayLineBreaks, EachCarriageReturnOrPairIsOneLineFeed) {
  const char16_t kEscapedCr[] = {u'a', 0xDC0D, u'b', 0};  // a byte 0x0D that was kept escaped
  const struct {
    Text text;
    std::string shown;
  } cases[] = {
      {u"", ""},
      {u"one", "one"},
      {u"a\nb", "a\nb"},
      {u"a\rb", "a\nb"},
      {u"a\r\nb", "a\nb"},
      {u"a\n\rb", "a\n\nb"},
      {u"a\r\rb", "a\n\nb"},
      {u"a\r\n\r\nb", "a\n\nb"},
      {u"\r", "\n"},
      {u"end\r\n", "end\n"},
      {u"end\r", "end\n"},
      {Text(u"a\0\rb", 4), "a\nb"},
      {u"gr\u00fc\u00dfe\r\n\u20ac",
       "gr\xC3\xBC\xC3\x9F"
       "e\n\xE2\x82\xAC"},
      {kEscapedCr,
       "a\xEF\xBF\xBD"
       "b"},
  };
  // The failure message shows the input through to_utf8, since the expected bytes alone do not
  // identify the case.
  for (const auto& c : cases) EXPECT_EQ(display_line_breaks(c.text), c.shown) << to_utf8(c.text);
}

// append_utf8 adds the units [from, to) to the end of out without clearing it. Units 1 to 3 of
// "0123" give "12", which shows that the end is exclusive.
TEST(DisplayText, AppendsToWhatIsThere) {
  std::string out = "head:";
  append_utf8(u"xé", 0, 2, true, out);
  append_utf8(u"0123", 1, 3, true, out);
  EXPECT_EQ(out,
            "head:x\xC3\xA9"
            "12");
}

// The text, the index where the piece starts, the largest piece length asked for, and the end that
// display_piece_end must return.
struct PieceCase {
  const char* what;
  Text text;
  std::size_t from, piece, end;
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.what; }

class DisplayPieceEnd : public ::testing::TestWithParam<PieceCase> {};

// The end is from + piece, capped at the text size, and moved back one unit when it would fall
// between CR and LF or inside a pair. In "from the middle", 4 + 3 = 7 would split the "\r\n" at 6
// and 7, so the end is 6. With a piece of 1 and a text of "\r\n", moving back would leave an empty
// piece, so the end stays at 1.
TEST_P(DisplayPieceEnd, NeverPartsCrLfNorAPair) {
  const PieceCase& c = GetParam();
  EXPECT_EQ(display_piece_end(c.text, c.from, c.piece), c.end) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayPieceEnd,
                         ::testing::Values(PieceCase{"inside a line", u"abcdef", 0, 3, 3},
                                           PieceCase{"rest shorter than a piece", u"abc", 1, 10, 3},
                                           PieceCase{"between cr and lf", u"ab\r\ncd", 0, 3, 2},
                                           PieceCase{"after cr lf", u"ab\r\ncd", 0, 4, 4},
                                           PieceCase{"between two crs", u"a\r\rb", 0, 2, 2},
                                           PieceCase{"cr at the very end", u"ab\r", 0, 3, 3},
                                           PieceCase{"inside a pair", u"ab\U0001F600c", 0, 3, 2},
                                           PieceCase{"after a pair", u"ab\U0001F600c", 0, 4, 4},
                                           PieceCase{"from the middle", u"xx\r\nyy\r\nzz", 4, 3, 6},
                                           PieceCase{"single unit piece", u"\r\n", 0, 1, 1}),
                         scratch::CaseName<PieceCase>);

// The piece ends are walked over a long mixed text for several sizes. The joined pieces must equal
// the whole conversion, so a split pair would show up as changed bytes.
TEST(DisplayPieceEnd, PiecesCoverTheTextAndJoinToTheWhole) {
  Text text;
  // When i % 3 == 0 this adds "line\r\n" (6 units); otherwise it adds a pair followed by a lone CR
  // (3 units).
  for (int i = 0; i < 500; ++i) text += (i % 3 == 0) ? u"line\r\n" : u"\U0001F600\r";
  for (std::size_t piece : {2u, 3u, 5u, 7u, 64u}) {
    std::string joined;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t to = display_piece_end(text, from, piece);
      // An end that does not advance would loop forever, so the test stops at once instead.
      ASSERT_GT(to, from);
      ASSERT_FALSE(text[to - 1] == u'\r' && to < text.size() && text[to] == u'\n');
      append_utf8(text, from, to, true, joined);
      from = to;
    }
    EXPECT_EQ(joined, to_display_utf8(text)) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace plat
