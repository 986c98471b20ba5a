// Unit tests of the desktop entry text: the value escapes, the quoting of the bundle folder in
// the Exec line (checked by undoing both the way a desktop reads them) and the file's place.
#include "shortcut/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

// Runs EscapeEntryValue on the UTF-8 value converted to Text and turns the result back into UTF-8,
// so the cases can be written as byte strings.
std::string Escaped(const std::string& value) {
  return to_utf8(EscapeEntryValue(from_utf8(value)));
}

struct EscapeCase {
  std::string value;
  std::string escaped;
};

TEST(EscapeEntryValue, KeepsEveryValueOnItsLine) {
  // Only backslashes, LF, CR, tabs and a leading blank are expected to change: a backslash is
  // doubled, the controls become \n, \r or \t, and only the first of two leading blanks becomes
  // \s.
  const std::vector<EscapeCase> cases = {
      {"", ""},
      {"My App 1.0", "My App 1.0"},
      {"a\\b", "a\\\\b"},
      {"\\\\", "\\\\\\\\"},
      {"line one\nline two", "line one\\nline two"},
      {"dos\r\nend", "dos\\r\\nend"},
      {"\ttabbed\t", "\\ttabbed\\t"},
      {"\\n is not a line feed", "\\\\n is not a line feed"},
      // A desktop drops the blanks right after "=", so a leading blank needs its escape.
      {" leading blank", "\\sleading blank"},
      {"  two blanks", "\\s two blanks"},
      {"inner and trailing blanks  ", "inner and trailing blanks  "},
      // Characters that matter only to the Exec quoting stay as they are.
      {"say \"hi\" $HOME `id` 100% ; x=y", "say \"hi\" $HOME `id` 100% ; x=y"},
      {"Ünïcødé Привет", "Ünïcødé Привет"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(Escaped(c.value), c.escaped) << c.value;
}

TEST(QuoteExecArgument, EscapesWhatTheQuotesDoNotProtect) {
  // Expected: the whole path inside double quotes, a backslash before each of " ` $ and \, and %
  // doubled to %%; ' ; | & < > ~ * ? # stay bare because the quotes cover them. An empty path
  // still gives "" so it remains one argument.
  const std::vector<EscapeCase> cases = {
      {"/app/foo.apx", "\"/app/foo.apx\""},
      {"/app/my app.apx", "\"/app/my app.apx\""},
      {"/app/a\"b.apx", "\"/app/a\\\"b.apx\""},
      {"/app/a`id`.apx", "\"/app/a\\`id\\`.apx\""},
      {"/app/$HOME.apx", "\"/app/\\$HOME.apx\""},
      {"/app/a\\b.apx", "\"/app/a\\\\b.apx\""},
      {"/app/100%F.apx", "\"/app/100%%F.apx\""},
      {"/app/it's;a|b&c<d>~*?#.apx", "\"/app/it's;a|b&c<d>~*?#.apx\""},
      {"", "\"\""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(to_utf8(QuoteExecArgument(from_utf8(c.value))), c.escaped) << c.value;
  }
}

// Reads a value the way a desktop does: the string escapes \s \n \t \r \\ undone.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that is the last character is kept as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    if (next == 's')
      out += ' ';
    else if (next == 'n')
      out += '\n';
    else if (next == 't')
      out += '\t';
    else if (next == 'r')
      out += '\r';
    else if (next == '\\')
      out += '\\';
    else
      out += std::string("\\") + next;
  }
  return out;
}

// Splits an unescaped Exec value into its arguments: blanks separate, double quotes group,
// and inside them a backslash makes the next " ` $ or \ literal; "%%" is a percent sign.
// Returns false for a value that a desktop would refuse (an open quote, a lone backslash).
bool SplitExec(const std::string& exec, std::vector<std::string>& args) {
  args.clear();
  std::size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (exec[i] == '"') {
      for (++i;; ++i) {
        if (i == exec.size()) return false;
        const char c = exec[i];
        if (c == '"') break;
        if (c == '\\') {
          if (i + 1 == exec.size()) return false;
          const char next = exec[i + 1];
          if (next != '"' && next != '`' && next != '$' && next != '\\') return false;
          arg += next;
          ++i;
        } else if (c == '%') {
          // A lone percent sign inside quotes is refused, so a path with "100%" passes only if it
          // was doubled.
          if (i + 1 == exec.size() || exec[i + 1] != '%') return false;
          arg += '%';
          ++i;
        } else {
          arg += c;
        }
      }
      ++i;
      // A closing quote must be followed by a blank or the end of the value, otherwise the quoted
      // part would run into more text.
      if (i < exec.size() && exec[i] != ' ') return false;
    } else {
      while (i < exec.size() && exec[i] != ' ') arg += exec[i++];
    }
    args.push_back(arg);
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Every line must end in LF; text left after the last LF fails the test, so an entry without a
  // final line end is caught.
  EXPECT_EQ(start, text.size()) << "text after the last line feed";
  return lines;
}

std::string Entry(const std::string& name, const std::string& comment, const std::string& path,
                  const std::string& categories) {
  return to_utf8(BuildDesktopEntry(from_utf8(name), from_utf8(comment), from_utf8(path),
                                   from_utf8(categories)));
}

TEST(BuildDesktopEntry, PlainBundleGivesTheNineLinesAsTheyStand) {
  EXPECT_EQ(Entry("Editor", "Edits texts", "/app/editor.apx", "Utility;TextEditor;"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Editor\n"
            "Comment=Edits texts\n"
            "Exec=bundlerun \"/app/editor.apx\" %F\n"
            "Icon=/app/editor.apx/icon.png\n"
            "Terminal=false\n"
            "Categories=Utility;TextEditor;\n");
}

TEST(BuildDesktopEntry, EmptyValuesKeepEveryKey) {
  // An empty name, comment and categories still give their keys, with nothing after the equals
  // sign.
  EXPECT_EQ(
      Lines(Entry("", "", "/app/x.cap", "")),
      (std::vector<std::string>{"[Desktop Entry]", "Type=Application", "Version=1.0",
                                "Name=", "Comment=", "Exec=bundlerun \"/app/x.cap\" %F",
                                "Icon=/app/x.cap/icon.png", "Terminal=false", "Categories="}));
}

// Paths with blanks, quotes, backslashes, dollar signs, backticks, percent codes, tabs, line ends
// and shell characters.
const char* const kHostilePaths[] = {
    "/app/plain.apx",
    "/app/my app.apx",
    "/app/\"quoted\".apx",
    "/app/back\\slash.apx",
    "/app/two\\\\ and \\\" and \\n.apx",
    "/app/$HOME and ${PATH}.apx",
    "/app/`reboot`.cap",
    "/app/100%F %u %%.apx",
    "/app/tab\there.apx",
    "/app/line\nbreak.apx",
    "/app/cr\r\nlf.cap",
    "/app/ends in backslash\\",
    "/tmp/'single' ;|&<>~*?#=[].apx",
    "/app/Ünïcødé Привет.apx",
    "/app/ leading and trailing .apx",
};

TEST(BuildDesktopEntry, ExecGivesBackTheBundleFolderAsOneArgument) {
  for (const std::string path : kHostilePaths) {
    const std::vector<std::string> lines = Lines(Entry("n", "c", path, ""));
    // Nine lines mean no value broke its line, so each LF and CR in the path was escaped.
    ASSERT_EQ(lines.size(), 9u) << path;
    const std::string prefix = "Exec=";
    ASSERT_EQ(lines[5].compare(0, prefix.size(), prefix), 0) << lines[5];
    std::vector<std::string> args;
    // Undoes the value escapes first and then splits the Exec quoting, in the order a desktop
    // reads them; lines[5] is Exec in the key order shown above.
    ASSERT_TRUE(SplitExec(UnescapeValue(lines[5].substr(prefix.size())), args)) << lines[5];
    EXPECT_EQ(args, (std::vector<std::string>{"bundlerun", path, "%F"})) << lines[5];
    // substr(5) skips "Icon=". The icon path is not quoted, so undoing the value escapes alone
    // must give the path back.
    EXPECT_EQ(UnescapeValue(lines[6].substr(5)), path + "/icon.png") << lines[6];
  }
}

TEST(BuildDesktopEntry, TextsComeBackFromTheirLines) {
  const std::string name = "A \"b\" \\c $d `e` 100% \tf";
  const std::string comment = "first line\nsecond\r\nthird \\n not a break";
  const std::string categories = "Utility;X-My\\Tools;";
  const std::vector<std::string> lines = Lines(Entry(name, comment, "/app/a.apx", categories));
  ASSERT_EQ(lines.size(), 9u);
  // The offsets 5 and 8 skip "Name=" and "Comment=".
  EXPECT_EQ(UnescapeValue(lines[3].substr(5)), name);
  EXPECT_EQ(UnescapeValue(lines[4].substr(8)), comment);
  // The typed backslash before "n" is doubled, so it reads back as a backslash and an n rather
  // than as a line feed.
  EXPECT_EQ(lines[4], "Comment=first line\\nsecond\\r\\nthird \\\\n not a break");
  EXPECT_EQ(lines[8], "Categories=Utility;X-My\\\\Tools;");
}

TEST(EntryIsUtf8, RefusesBytesThatAreNoUtf8) {
  const struct {
    const char* what;
    Text entry;
    bool utf8;
  } cases[] = {
      {"plain", u"Exec=bundlerun \"/app/a.apx\" %F\n", true},
      {"beyond 16 bits", u"Name=\U0001F600\n", true},
      {"a stray byte", plat::from_utf8("Exec=bundlerun \"/app/caf\xE9.apx\" %F\n"), false},
      {"a lone high surrogate at the end", Text(u"Name=x") + char16_t(0xD83D), false},
      {"empty", u"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryIsUtf8(c.entry), c.utf8) << c.what;
}

TEST(DesktopEntryPath, NamesTheWholeFolderNameInTheUsersDesktopFolder) {
  // The entry file is named after the whole last folder name plus ".desktop", in
  // /home/<user>/Desktop, with quotes kept as part of the name.
  const std::vector<EscapeCase> cases = {
      {"/app/foo.apx", "/home/ann/Desktop/foo.apx.desktop"},
      {"/app/fooapx", "/home/ann/Desktop/fooapx.desktop"},
      {"/srv/bundles/my app.cap", "/home/ann/Desktop/my app.cap.desktop"},
      // A double quote is part of the name, not the end of it.
      {"/app/say \"hi\".apx", "/home/ann/Desktop/say \"hi\".apx.desktop"},
      {"/app/\"q.apx", "/home/ann/Desktop/\"q.apx.desktop"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(to_utf8(DesktopEntryPath(u"ann", from_utf8(c.value))), c.escaped);
  }
  // An empty login name is not replaced, so the path holds two slashes in a row.
  EXPECT_EQ(to_utf8(DesktopEntryPath(u"", u"/app/x.apx")), "/home//Desktop/x.apx.desktop");
}

Text ByteCharacters(const std::string& bytes) {
  Text out;
  // Each byte becomes one UTF-16 unit of the same value, 0..255.
  for (const unsigned char b : bytes) out += static_cast<char16_t>(b);
  return out;
}

TEST(LoginNameFromBytes, GivesBackTheBytesOfThePasswordEntry) {
  for (const std::string name :
       {"ann", "", "j\xC3\xBCrgen", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "latin\xE9", "\xFF\xFE"}) {
    // Converting back to UTF-8 must give the original bytes, including "latin\xE9" and "\xFF\xFE",
    // which are not UTF-8.
    EXPECT_EQ(to_utf8(LoginNameFromBytes(ByteCharacters(name))), name);
  }
  // Bytes that form UTF-8 are read as characters, so the two bytes C3 BC give ü.
  EXPECT_EQ(LoginNameFromBytes(ByteCharacters("j\xC3\xBCrgen")), u"jürgen");
}

}  // namespace
