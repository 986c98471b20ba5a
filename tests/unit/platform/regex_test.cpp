// Unit tests of the regular-expression service: matching, literal replace-all, escaping, and
// texts holding stray bytes.
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

// Turns a text into UTF-8 for failure messages; through to_utf8 an escaped stray byte comes out as
// that raw byte again.
std::string show(const Text& text) { return to_utf8(text); }

// One row of the match table: the pattern compiled into a slot, the subject tried against it, and
// whether a match is expected anywhere in the subject.
struct MatchCase {
  const char* name;
  Text pattern;
  Text subject;
  bool matches;
};

// Built once on the first call as a function-local static and shared by later calls. A stray byte
// is written as 0xDC00 plus the byte, the form from_utf8 gives it, so \xDCE9 is the lone byte E9
// and must differ both from the byte E8 and from the character U+00E9.
const std::vector<MatchCase>& match_cases() {
  static const std::vector<MatchCase> cases = {
      {"anywhere", u"b", u"abc", true},
      {"absent", u"d", u"abc", false},
      {"case-sensitive", u"B", u"abc", false},
      {"dollar at the end", u"so$", u"libfoo.so", true},
      {"dollar not before the end", u"so$", u"libfoo.so.1", false},
      {"empty subject", u"x*", u"", false},
      {"UTF mode: a point is one character", u"^.$", u"\u00E9", true},
      {"UTF mode: a pair is one character", u"^.$", u"\U0001F600", true},
      {"non-ASCII literal", u"\u00E4\u4E2D", u"x\u00E4\u4E2Dy", true},
      {"stray byte matches itself", u"a\xDCE9z", u"a\xDCE9z", true},
      {"stray byte is not another byte", u"a\xDCE9z", u"a\xDCE8z", false},
      {"stray byte is not the character", u"a\xDCE9z", u"a\u00E9z", false},
      {"stray byte is one character", u"^a.z$", u"a\xDCFFz", true},
      {"text after a stray byte still matches", u"lib[a-z]+[.]so", u"/\xDCFF/libz.so.1", true},
      {"other lone surrogate", u"^a.z$", u"a\xD800z", true},
      // The classes of bundlelibs for the folder /opt/x/.
      {"class 1 libz", u"/opt/x/lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+", u"/opt/x/libz.so.1.2.11",
       true},
      {"class 1 hyphen name", u"/opt/x/lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+",
       u"/opt/x/libfoo-bar.so.1", true},
      {"class 1 not libfoo-1.2.so", u"/opt/x/lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+",
       u"/opt/x/libfoo-1.2.so", false},
      {"class 1 not in a subfolder", u"/opt/x/lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+",
       u"/opt/x/sub/libfoo.so.1", false},
      {"class 1 not libstdc++", u"/opt/x/lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+",
       u"/opt/x/libstdc++.so.6", false},
      {"class 2", u"/opt/x/lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so$", u"/opt/x/libfoo-bar-1.2.so",
       true},
      {"class 2 not with a suffix", u"/opt/x/lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so$",
       u"/opt/x/libfoo-1.2.so.3", false},
      {"class 3", u"/opt/x/lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so[.0-9a-zA-Z]+",
       u"/opt/x/libfoo-1.2.so.3", true},
      // "$" is the end of the text: a final line feed is part of the name, not its end.
      {"dollar not before a final LF", u"so$", u"lib.so\n", false},
      {"dollar at the end after a LF", u"so\n$", u"lib.so\n", true},
      {"dollar not before an inner LF", u"so$", u"lib.so\nx", false},
      {"class 2 not with a final LF", u"/opt/x/lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so$",
       u"/opt/x/libfoo-1.2.so\n", false},
  };
  return cases;
}

// Every row compiles into slot 1, replacing whatever the row before left there, so rows don't
// depend on each other; ASSERT_TRUE stops at the first pattern that fails to compile, since a
// failed slot would only ever report false.
TEST(RegexMatch, Table) {
  for (const auto& c : match_cases()) {
    ASSERT_TRUE(regex_create(1, c.pattern)) << c.name;
    EXPECT_EQ(regex_match(1, c.subject), c.matches) << c.name;
  }
  // Drops the compiled expressions, after which a slot no longer matches, as the Shutdown test
  // shows, so the next test doesn't inherit slot 1.
  regex_shutdown();
}

TEST(RegexMatch, FailedCompilation) {
  ASSERT_TRUE(regex_create(2, u"a"));
  EXPECT_TRUE(regex_match(2, u"a"));
  // A failed compilation replaces the earlier expression and never matches.
  const Text broken[] = {u"(", u"[a-", u"a{2,1}", u"\\", u"(?<", u"\\C"};
  for (const Text& pattern : broken) {
    EXPECT_FALSE(regex_create(2, pattern)) << show(pattern);
    // After a failed create the slot holds no expression; the earlier pattern a is gone, so even
    // the subject it matched now fails.
    EXPECT_FALSE(regex_match(2, u"a")) << show(pattern);
    // Nor is the broken pattern taken as a literal: its own text doesn't match it.
    EXPECT_FALSE(regex_match(2, pattern)) << show(pattern);
    // Replacing through a failed slot yields the empty text, not the subject unchanged, which is
    // what the no-match row of the replace table gets.
    EXPECT_EQ(regex_replace_all(2, u"a", u"b"), u"") << show(pattern);
  }
  // A slot number never created behaves like a failed one: no match and an empty replacement
  // result.
  EXPECT_FALSE(regex_match(777, u"a"));
  EXPECT_EQ(regex_replace_all(777, u"a", u"b"), u"");
  regex_shutdown();
}

TEST(RegexMatch, ResourceLimitIsNoMatch) {
  // Nested repetition: on 40 letters a and a final b a backtracking matcher tries exponentially
  // many splits before failing; the test expects plain false rather than an error or a hang.
  ASSERT_TRUE(regex_create(3, u"^(a+)+$"));
  EXPECT_FALSE(regex_match(3, Text(40, u'a') + u"b"));
  // Without the b the same pattern matches, so the false above comes from the failing subject and
  // not from a broken pattern.
  EXPECT_TRUE(regex_match(3, Text(40, u'a')));
  regex_shutdown();
}

TEST(RegexMatch, Shutdown) {
  ASSERT_TRUE(regex_create(4, u"a"));
  regex_shutdown();
  // After regex_shutdown the slot made before it is gone and matches nothing.
  EXPECT_FALSE(regex_match(4, u"a"));
}

// One row of the replace table: pattern, subject, replacement and the whole text expected back.
struct ReplaceCase {
  const char* name;
  Text pattern;
  Text subject;
  Text replacement;
  Text expected;
};

// Replacement runs left to right and resumes after each match: ana in banana is replaced at index
// 1 and the search goes on at index 4, so the overlapping second ana is never seen and the result
// is bXna. The dollar rows remove only the last dotted part of the whole text, and nothing when a
// line feed follows it.
const std::vector<ReplaceCase>& replace_cases() {
  // Empty matches are replaced too: x* over axxb gives a dash before a, one for xx, one for the
  // empty match left at index 3 before b, and one at the end, so -a--b-. With the empty pattern
  // over two surrogate pairs the three dashes fall only between whole pairs, never between the
  // halves of one.
  static const std::vector<ReplaceCase> cases = {
      {"every match", u"a", u"banana", u"X", u"bXnXnX"},
      {"no overlap", u"ana", u"banana", u"X", u"bXna"},
      {"no match", u"z", u"banana", u"X", u"banana"},
      {"removal", u"[.][0-9a-zA-Z]+$", u"/opt/x/libz.so.1.2.11", u"", u"/opt/x/libz.so.1.2"},
      {"dollar is the end of the whole text", u"[.][0-9]+$", u"a.1.2.3", u"", u"a.1.2"},
      {"nothing before a final LF", u"[.][0-9a-zA-Z]+$", u"/opt/x/libn.so.1\n", u"",
       u"/opt/x/libn.so.1\n"},
      {"nothing before .so and a final LF", u"[.][0-9a-zA-Z]+[.]so$", u"/opt/x/libn-1.2.so\n",
       u".so", u"/opt/x/libn-1.2.so\n"},
      {"point before .so", u"[.][0-9a-zA-Z]+[.]so$", u"/opt/x/libfoo-1.2.so", u".so",
       u"/opt/x/libfoo-1.so"},
      {"hyphen before .so", u"[-][0-9a-zA-Z]+[.]so$", u"/opt/x/libfoo-1.so", u".so",
       u"/opt/x/libfoo.so"},
      {"not at the end", u"[.][0-9a-zA-Z]+[.]so$", u"/opt/x/libfoo-1.2.so.3", u".so",
       u"/opt/x/libfoo-1.2.so.3"},
      {"replacement taken literally", u"(o+)", u"foo", u"$1\\0${1}&", u"f$1\\0${1}&"},
      {"replacement with non-ASCII", u"x", u"axb", u"\u00E9\U0001F600", u"a\u00E9\U0001F600b"},
      {"non-ASCII around matches", u"\u00E4", u"\u4E2D\u00E4\U0001F600\u00E4", u"-",
       u"\u4E2D-\U0001F600-"},
      {"stray bytes kept", u"[.][0-9]+$", u"/opt/\xDCE9/libz.so.1", u"", u"/opt/\xDCE9/libz.so"},
      {"stray byte replaced", u"\xDCFF",
       u"a\xDCFF"
       u"b\xDCFE",
       u"_", u"a_b\xDCFE"},
      {"empty subject", u"a", u"", u"X", u""},
      // The callers' expressions cannot match the empty text; such a one must not hang.
      {"empty matches", u"x*", u"abc", u"-", u"-a-b-c-"},
      {"empty and non-empty", u"x*", u"axxb", u"-", u"-a--b-"},
      {"empty matches between pairs", u"", u"\U0001F600\U0001F600", u"-",
       u"-\U0001F600-\U0001F600-"},
  };
  return cases;
}

// Each row reuses slot 5; on a mismatch the message runs the replacement again to print the actual
// result in UTF-8.
TEST(RegexReplaceAll, Table) {
  for (const auto& c : replace_cases()) {
    ASSERT_TRUE(regex_create(5, c.pattern)) << c.name;
    EXPECT_EQ(regex_replace_all(5, c.subject, c.replacement), c.expected)
        << c.name << ": " << show(regex_replace_all(5, c.subject, c.replacement));
  }
  regex_shutdown();
}

// One row of the escape table; for the metacharacter rows the near miss is a text the unescaped
// pattern would match, such as a for the point or aa for a+.
struct EscapeCase {
  const char* name;
  Text text;
  Text near_miss;  // a similar text that the escaped pattern must not match
};

const std::vector<EscapeCase>& escape_cases() {
  static const std::vector<EscapeCase> cases = {
      {"point", u".", u"a"},
      {"plus", u"a+", u"aa"},
      {"parenthesis", u"(", u"x"},
      {"group", u"a(b)", u"ab"},
      {"bracket", u"[ab]", u"a"},
      {"backslash", u"\\", u"\\\\"},
      {"dollar", u"$", u""},
      {"caret", u"^", u""},
      {"blank", u" ", u"  "},
      {"blanks", u"a b  c", u"a b c"},
      {"quote end", u"\\E", u"E"},
      {"quote pair", u"\\Qa.b\\E.", u"a.b."},
      {"backslash letters", u"\\d\\w\\s", u"1a "},
      {"star and question", u"a*b?", u"b"},
      {"braces", u"a{2}", u"aa"},
      {"alternation", u"a|b", u"a"},
      {"hash and hyphen", u"#-_", u"#-"},
      {"all ASCII punctuation", u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", u"!"},
      {"tab and line feed", u"a\tb\nc", u"a b c"},
      {"carriage return", u"\r", u"\n"},
      {"nul", Text(u"a\0b", 3), u"ab"},
      {"delete", u"\x7F", u"x"},
      {"non-ASCII", u"\u00E9t\u00E9", u"ete"},
      {"CJK", u"\u65E5\u672C", u"\u65E5"},
      {"pair", u"\U0001F600", u"\U0001F601"},
      {"stray byte", u"/opt/\xDCE9/", u"/opt/\xDCE8/"},
      {"folder with plus", u"/opt/gtk+2/", u"/opt/gtkk2/"},
      {"folder with parentheses", u"/opt/a(b)/", u"/opt/ab/"},
      {"letters and digits", u"abcXYZ019", u"abcXYZ01"},
  };
  return cases;
}

// Two checks per row: anchored in slot 6 the escaped text matches exactly itself, not its near
// miss and not itself with an x after it; unanchored in slot 7 it is found between angle brackets.
TEST(RegexEscape, MatchesItselfAndNothingElse) {
  for (const auto& c : escape_cases()) {
    const Text escaped = regex_escape(c.text);
    // The anchored form must compile, which would fail if the escape left the text open at its
    // end, as a lone trailing backslash would.
    ASSERT_TRUE(regex_create(6, u"^" + escaped + u"$")) << c.name << ": " << show(escaped);
    EXPECT_TRUE(regex_match(6, c.text)) << c.name;
    EXPECT_FALSE(regex_match(6, c.near_miss)) << c.name;
    EXPECT_FALSE(regex_match(6, c.text + u"x")) << c.name;
    // Unanchored, it finds the text inside a longer one, and replacing it leaves the rest.
    ASSERT_TRUE(regex_create(7, escaped)) << c.name;
    EXPECT_TRUE(regex_match(7, u"<" + c.text + u">")) << c.name;
    // Replacing the found text with # leaves exactly the brackets, so the escaped pattern covers
    // the whole text and nothing beside it.
    EXPECT_EQ(regex_replace_all(7, u"<" + c.text + u">", u"#"), u"<#>") << c.name;
  }
  regex_shutdown();
}

// Letters and digits stay as they are, an ASCII metacharacter gains one backslash, a control
// character becomes \x{..} with two hex digits, and non-ASCII passes through unchanged.
TEST(RegexEscape, Form) {
  EXPECT_EQ(regex_escape(u""), u"");
  EXPECT_EQ(regex_escape(u"abc019"), u"abc019");
  EXPECT_EQ(regex_escape(u"a.b"), u"a\\.b");
  // Only the backslash is doubled; the E after it stays a plain letter, so no quote end comes out.
  EXPECT_EQ(regex_escape(u"\\E"), u"\\\\E");
  EXPECT_EQ(regex_escape(u"\t"), u"\\x{09}");
  EXPECT_EQ(regex_escape(u"\u00E9"), u"\u00E9");
}

// The folder of bundlelibs stands escaped at the front of its class patterns.
TEST(RegexEscape, FolderAtTheFrontOfAClassPattern) {
  // A folder holding a plus, a blank and parentheses, each of which means something in a pattern.
  const Text folder = u"/opt/gtk+2 (x)/";
  ASSERT_TRUE(regex_create(8, regex_escape(folder) + u"lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+"));
  EXPECT_TRUE(regex_match(8, folder + u"libz.so.1"));
  // Unescaped, k+ would take kk and (x) would match x, so this path would match; escaped, it must
  // not.
  EXPECT_FALSE(regex_match(8, u"/opt/gtkk2 x/libz.so.1"));
  // The class [a-zA-Z_0-9-]+ holds no slash, so a library one folder deeper doesn't match.
  EXPECT_FALSE(regex_match(8, folder + u"sub/libz.so.1"));
  regex_shutdown();
}

}  // namespace
}  // namespace plat
