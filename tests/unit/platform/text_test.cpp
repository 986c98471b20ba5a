// Unit tests of the text service: UTF-8 conversion with byte escapes and the str_* operations.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace plat {
namespace {

// --- from_utf8 -----------------------------------------------------------------------------

struct DecodeCase {
  // One decode row: raw bytes and the Text that from_utf8 must make of them.
  const char* name;
  std::string bytes;
  Text expected;
};

// Each byte that doesn't start a complete, shortest, in-range UTF-8 sequence becomes the unit
// 0xDC00 plus the byte, one unit per byte, and decoding goes on at the next byte: a lone C3 gives
// 0xDCC3, and the truncated E2 82 gives 0xDCE2 0xDC82. Overlong forms, encoded surrogates, values
// above U+10FFFF and the bytes F5 to FF are all escaped this way, and a valid sequence after them
// still decodes, as the last row shows.
const std::vector<DecodeCase>& decode_cases() {
  static const std::vector<DecodeCase> cases = {
      {"empty", "", u""},
      {"ascii", "abc /x", u"abc /x"},
      {"nul inside", std::string("a\0b", 3), Text(u"a\0b", 3)},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"stray continuation", "a\x80z", u"a\xDC80z"},
      {"lone lead at end", "a\xC3", u"a\xDCC3"},
      {"lead then ascii", "\xC3z", u"\xDCC3z"},
      {"truncated three", "\xE2\x82", u"\xDCE2\xDC82"},
      {"truncated four", "\xF0\x9F\x98z", u"\xDCF0\xDC9F\xDC98z"},
      {"overlong two", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"overlong C1", "\xC1\xBF", u"\xDCC1\xDCBF"},
      {"overlong three", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
      {"overlong four", "\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"encoded low surrogate", "\xED\xBF\xBF", u"\xDCED\xDCBF\xDCBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"byte F5", "\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
      {"byte FF", "\xFF", u"\xDCFF"},
      {"byte FE", "x\xFEy", u"x\xDCFEy"},
      {"valid after invalid", "\xFF\xC3\xA9", u"\xDCFF\u00E9"},
  };
  return cases;
}

TEST(FromUtf8, Table) {
  for (const auto& c : decode_cases()) {
    EXPECT_EQ(from_utf8(c.bytes), c.expected) << c.name;
  }
}

// --- to_utf8 / to_display_utf8 -----------------------------------------------------------

struct EncodeCase {
  // One encode row with two outputs: os must give back the original bytes, display must be valid
  // UTF-8 for showing.
  const char* name;
  Text text;
  std::string os;       // to_utf8
  std::string display;  // to_display_utf8
};

// to_utf8 turns an escaped byte 0xDC80 to 0xDCFF back into that raw byte and any other lone
// surrogate into EF BF BD, the UTF-8 of U+FFFD; to_display_utf8 replaces escaped bytes with U+FFFD
// as well. 0xDC7F and 0xDD00 lie just outside the escape range, since bytes below 0x80 are never
// escaped, so both outputs give U+FFFD.
TEST(ToUtf8, Table) {
  const std::vector<EncodeCase> cases = {
      {"empty", u"", "", ""},
      {"ascii", u"abc", "abc", "abc"},
      {"two bytes", u"\u00E9", "\xC3\xA9", "\xC3\xA9"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"escaped byte", u"a\xDC80z", "a\x80z", "a\xEF\xBF\xBDz"},
      {"escaped FF", u"\xDCFF", "\xFF", "\xEF\xBF\xBD"},
      {"lone high surrogate", u"a\xD800z", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
      {"high at end", u"\xDBFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"lone low below escapes", u"\xDC7F", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"lone low above escapes", u"\xDD00", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"lone low DFFF", u"\xDFFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"two highs", u"\xD800\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"pair then escape", u"\U0001F600\xDC80", "\xF0\x9F\x98\x80\x80",
       "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(c.text), c.os) << c.name;
    EXPECT_EQ(to_display_utf8(c.text), c.display) << c.name;
  }
}

// Strict validity check, independent of the code under test.
bool is_valid_utf8(const std::string& s) {
  // Decodes one sequence at a time: the lead byte fixes the length and its payload bits, each
  // continuation byte must be 10xxxxxx and adds six bits, and the value must then lie in range.
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t c = 0;
    if (b < 0x80) {
      n = 1;
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      c = b & 0x07;
    } else {
      // A continuation byte or any of F8 to FF can't start a sequence.
      return false;
    }
    // A sequence cut off by the end of the string is invalid.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Smallest value each length may carry, indexed by length: C0 AF decodes to 0x2F, below 0x80,
    // so it is rejected as overlong; surrogate values and those above 0x10FFFF are rejected too.
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// For every decode row, encoding the decoded text gives back the very bytes, escapes included, and
// the display form is valid UTF-8 whatever the input.
TEST(Utf8, RoundTripOfNastyCases) {
  for (const auto& c : decode_cases()) {
    EXPECT_EQ(to_utf8(from_utf8(c.bytes)), c.bytes) << c.name;
    EXPECT_TRUE(is_valid_utf8(to_display_utf8(from_utf8(c.bytes)))) << c.name;
  }
}

TEST(Utf8, RoundTripOfRandomBytes) {
  // A fixed seed makes the 20000 rounds the same on each run, so a reported round number can be
  // reproduced.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  // Bias towards the bytes that make UTF-8 interesting.
  const unsigned char interesting[] = {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                       0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                       0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof interesting - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
      // byte(random) < 128 holds for half of 0..255, so about half the bytes come from the
      // interesting list and half are uniform.
      const bool biased = byte(random) < 128;
      bytes += static_cast<char>(biased ? interesting[pick(random)] : byte(random));
    }
    const Text text = from_utf8(bytes);
    ASSERT_EQ(to_utf8(text), bytes) << "round " << round;
    ASSERT_TRUE(is_valid_utf8(to_display_utf8(text))) << "round " << round;
    // Only for input that was already valid must the display form equal it, apart from zero bytes,
    // which it drops.
    if (is_valid_utf8(bytes)) {
      std::string without_zeros = bytes;  // the toolkit's texts hold no zero byte
      without_zeros.erase(std::remove(without_zeros.begin(), without_zeros.end(), '\0'),
                          without_zeros.end());
      ASSERT_EQ(to_display_utf8(text), without_zeros) << "round " << round;
    }
  }
}

TEST(Utf8, EveryCodePointRoundTrips) {
  // Every code point below 0x30000 is tried; above it the step is 0x101, which keeps the run short
  // while the low byte still changes on each step.
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x30000 ? 1 : 0x101)) {
    // Surrogate values are no characters and have no UTF-8 form; the lone-surrogate rows cover
    // them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    Text text;
    if (c < 0x10000) {
      text += static_cast<char16_t>(c);
    } else {
      // UTF-16 pair: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give the high unit
      // 0xD83D and its low ten bits 0x200 give the low unit 0xDE00.
      text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const std::string bytes = to_utf8(text);
    ASSERT_TRUE(is_valid_utf8(bytes)) << std::hex << c;
    ASSERT_EQ(from_utf8(bytes), text) << std::hex << c;
  }
}

// --- trimming ------------------------------------------------------------------------------

struct TrimCase {
  Text text;
  char16_t c;
  Text expected;
};

// str_trim removes the given unit from both ends and nothing else: tabs, carriage returns and line
// feeds stay, and blanks behind them aren't reached. Without a second argument it trims blanks.
TEST(StrTrim, Table) {
  const std::vector<TrimCase> cases = {
      {u"", u' ', u""},
      {u"   ", u' ', u""},
      {u"  a b  ", u' ', u"a b"},
      {u"\ta\t", u' ', u"\ta\t"},
      {u" \r\n x \n", u' ', u"\r\n x \n"},
      {u"//a//", u'/', u"a"},
      {u"abc", u' ', u"abc"},
      {u" x", u' ', u"x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_trim(c.text, c.c), c.expected) << to_utf8(c.text);
  }
  EXPECT_EQ(str_trim(u"  default  "), u"default");
}

struct TrimRightCase {
  Text text;
  Text c;
  Text expected;
};

// The rows show that only the first unit of c is trimmed from the right and that an empty c means
// a blank: axyx with xy loses its final x alone, and a lone slash trimmed of slashes leaves the
// empty text.
TEST(StrTrimRight, Table) {
  const std::vector<TrimRightCase> cases = {
      {u"/opt/x///", u"/", u"/opt/x"},
      {u"/", u"/", u""},
      {u"a  ", u"", u"a"},
      {u"  a  ", u" ", u"  a"},
      {u"a /", u"/", u"a "},
      {u"axyx", u"xy", u"axy"},
      {u"", u"/", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_trim_right(c.text, c.c), c.expected) << to_utf8(c.text);
  }
  EXPECT_EQ(str_trim_right(u"ab  "), u"ab");
}

// --- substrings -----------------------------------------------------------------------------

struct PartCase {
  const char* what;
  Text result;
  Text expected;
};

// str_left and str_right clamp the count to 0..length. str_mid counts from 1, so mid 3 of abcdef
// starts at c; a start below 1 acts as 1 before the length is applied, so mid -3,2 gives ab, and a
// start past the end gives the empty text. The huge length must still end at the text's end.
TEST(StrParts, Table) {
  const Text t = u"abcdef";
  const std::vector<PartCase> cases = {
      {"left 0", str_left(t, 0), u""},
      {"left -3", str_left(t, -3), u""},
      {"left 2", str_left(t, 2), u"ab"},
      {"left 6", str_left(t, 6), u"abcdef"},
      {"left 99", str_left(t, 99), u"abcdef"},
      {"left of empty", str_left(u"", 3), u""},
      {"right 0", str_right(t, 0), u""},
      {"right -1", str_right(t, -1), u""},
      {"right 3", str_right(t, 3), u"def"},
      {"right 99", str_right(t, 99), u"abcdef"},
      {"mid 1", str_mid(t, 1), u"abcdef"},
      {"mid 3", str_mid(t, 3), u"cdef"},
      {"mid 0", str_mid(t, 0), u"abcdef"},
      {"mid -5", str_mid(t, -5), u"abcdef"},
      {"mid 6", str_mid(t, 6), u"f"},
      {"mid 7", str_mid(t, 7), u""},
      {"mid 100", str_mid(t, 100), u""},
      {"mid 2,3", str_mid(t, 2, 3), u"bcd"},
      {"mid 5,10", str_mid(t, 5, 10), u"ef"},
      {"mid 2,0", str_mid(t, 2, 0), u""},
      {"mid 2,-1", str_mid(t, 2, -1), u""},
      {"mid 0,2", str_mid(t, 0, 2), u"ab"},
      {"mid -3,2", str_mid(t, -3, 2), u"ab"},
      {"mid 7,2", str_mid(t, 7, 2), u""},
      {"mid huge length", str_mid(t, 4, std::numeric_limits<long>::max()), u"def"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(StrLength, Table) {
  EXPECT_EQ(str_length(u""), 0);
  EXPECT_EQ(str_length(u"abc"), 3);
  EXPECT_EQ(str_length(u"\U0001F600"), 2);  // 16-bit characters
  EXPECT_EQ(str_length(Text()), 0);
}

struct FindCase {
  Text text;
  Text part;
  long expected;
};

// str_find gives the 1-based position of the first occurrence and 0 for none; an empty part also
// gives 0, and the search is case-sensitive.
TEST(StrFind, Table) {
  const std::vector<FindCase> cases = {
      {u"abcabc", u"bc", 2}, {u"abcabc", u"abc", 1},
      {u"abcabc", u"c", 3},  {u"abc", u"x", 0},
      {u"abc", u"", 0},      {u"", u"a", 0},
      {u"", u"", 0},         {u"abc", u"ABC", 0},
      {u"ab", u"abc", 0},    {u"x.tar.gz", u".tar.gz", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_find(c.text, c.part), c.expected) << to_utf8(c.text) << " / " << to_utf8(c.part);
  }
}

// --- case ------------------------------------------------------------------------------------

struct CaseCase {
  Text text;
  Text upper;
  Text lower;
};

// Case mapping changes one unit for one: the sharp s, whose upper form has two letters, stays, as
// do characters outside the BMP and escaped bytes. Lowering the upper form must give the same text
// as lowering the original.
TEST(StrCase, Table) {
  const std::vector<CaseCase> cases = {
      {u"", u"", u""},
      {u"de", u"DE", u"de"},
      {u"En", u"EN", u"en"},
      {u"YnC", u"YNC", u"ync"},
      {u"a1-_ /z", u"A1-_ /Z", u"a1-_ /z"},
      {u"\u00E4\u00F6\u00FC", u"\u00C4\u00D6\u00DC", u"\u00E4\u00F6\u00FC"},
      {u"\u043F\u0440\u0438\u0432\u0435\u0442", u"\u041F\u0420\u0418\u0412\u0415\u0422",
       u"\u043F\u0440\u0438\u0432\u0435\u0442"},
      {u"\u00DF", u"\u00DF", u"\u00DF"},  // no single-character upper form
      {u"\U0001F600", u"\U0001F600", u"\U0001F600"},
      {u"x\xDCC3y", u"X\xDCC3Y", u"x\xDCC3y"},  // escaped bytes stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_upper(c.text), c.upper) << to_utf8(c.text);
    EXPECT_EQ(str_lower(c.text), c.lower) << to_utf8(c.text);
    EXPECT_EQ(str_lower(c.upper), str_lower(c.text)) << to_utf8(c.text);
  }
}

// Exact unit-for-unit comparison: case and a trailing blank both make texts differ, and a default
// Text equals the empty literal.
TEST(StrEqual, Table) {
  EXPECT_TRUE(str_equal(u"", u""));
  EXPECT_TRUE(str_equal(Text(), u""));
  EXPECT_TRUE(str_equal(u"yn", u"yn"));
  EXPECT_FALSE(str_equal(u"yn", u"YN"));
  EXPECT_FALSE(str_equal(u"yn", u"yn "));
  EXPECT_FALSE(str_equal(u"", u" "));
}

// --- numbers and paths ------------------------------------------------------------------------

struct NumberCase {
  std::int64_t number;
  Text expected;
};

// The minimum is included because its magnitude doesn't fit in int64; its text must still carry
// the sign and all nineteen digits.
TEST(Int64ToText, Table) {
  const std::vector<NumberCase> cases = {
      {0, u"0"},
      {7, u"7"},
      {-7, u"-7"},
      {10, u"10"},
      {1234567890123LL, u"1234567890123"},
      {std::numeric_limits<std::int64_t>::max(), u"9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), u"-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(int64_to_text(c.number), c.expected) << c.number;
}

struct Utf16Case {
  const char* what;
  Text text;
  bool valid;
};

// A pair counts only as a high unit followed directly by a low unit. The byte E9 that from_utf8
// escapes to 0xDCE9 is a lone low unit, so that text is invalid, while U+0000 is an ordinary
// character.
TEST(TextIsValidUtf16, EverySurrogateHalfOfAPair) {
  const char16_t kHigh = 0xD83D, kLow = 0xDE00;
  const std::vector<Utf16Case> cases = {
      {"empty", u"", true},
      {"ascii and 16-bit", u"caf\u00e9 \u20ac", true},
      {"pair", u"a\U0001F600b", true},
      {"two pairs in a row", u"\U0001F600\U00010000", true},
      {"escaped stray byte", from_utf8("caf\xE9"), false},
      {"lone high at the end", Text(u"x") + kHigh, false},
      {"lone high before a letter", Text(1, kHigh) + u"x", false},
      {"lone low", Text(1, kLow), false},
      {"low before high", Text{kLow, kHigh}, false},
      {"high, high, low", Text{kHigh, kHigh, kLow}, false},
      {"U+0000 is a character", Text(u"a\0b", 3), true},
  };
  for (const auto& c : cases) EXPECT_EQ(text_is_valid_utf16(c.text), c.valid) << c.what;
}

TEST(TextCharAt, PairsAndSingleUnits) {
  // Units: 0 is a, 1 and 2 the pair D83D DE00, 3 a lone D83D, 4 the e with acute, 5 a lone DE00.
  // At 1 the pair is read as U+1F600 over two units; at 2 the low half alone is read as itself
  // over one unit, and at 3 the high half, followed by no low unit, is one unit too.
  const Text text = Text(u"a\U0001F600") + char16_t(0xD83D) + u"\u00e9" + char16_t(0xDE00);
  const struct {
    std::size_t at;
    char32_t c;
    std::size_t units;
  } cases[] = {
      {0, u'a', 1}, {1, 0x1F600, 2}, {2, 0xDE00, 1}, {3, 0xD83D, 1}, {4, 0xE9, 1}, {5, 0xDE00, 1},
  };
  for (const auto& c : cases) {
    std::size_t units = 0;
    EXPECT_EQ(text_char_at(text, c.at, units), c.c) << c.at;
    EXPECT_EQ(units, c.units) << c.at;
  }
}

struct PathCase {
  Text path;
  Text expected;
};

// path_file_part gives what follows the last slash, or the whole path if there is none, and the
// empty text when the path ends with a slash. Quotes, blanks and line feeds stay part of the name:
// the quoted /app/foo.apx yields foo.apx with its closing quote.
TEST(PathFilePart, Table) {
  const std::vector<PathCase> cases = {
      {u"/app/foo.apx", u"foo.apx"},
      {u"foo.apx", u"foo.apx"},
      {u"", u""},
      {u"/", u""},
      {u"/app/", u""},
      {u"a/b/c.tar.gz", u"c.tar.gz"},
      // A double quote is part of the name wherever it stands.
      {u"\"/app/foo.apx\"", u"foo.apx\""},
      {u"/app/\"foo\".apx", u"\"foo\".apx"},
      {u"\"foo.apx\"", u"\"foo.apx\""},
      {u"/a\"b/c", u"c"},
      {u"/a/b\"c", u"b\"c"},
      {u"\"", u"\""},
      {u"/app/ lead and trail ", u" lead and trail "},
      {u"/app/a\nb.apx", u"a\nb.apx"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_file_part(c.path), c.expected) << to_utf8(c.path);
}

}  // namespace
}  // namespace plat
