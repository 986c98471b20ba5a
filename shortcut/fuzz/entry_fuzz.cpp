// The desktop entry of any name, comment, bundle folder and categories, read back by the
// rules of the desktop entry format (written here, apart from the writer): nine lines, each
// value comes back unchanged, and Exec hands bundlerun the folder as one argument.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shortcut/desktop_entry.h"

namespace {

[[noreturn]] void report(const char* what, const Text& line) {
  std::fprintf(stderr, "entry_fuzz: %s in line \"%s\"\n", what, plat::to_utf8(line).c_str());
  std::abort();
}

// A string value as a desktop reads it: blanks after "=" are ignored, then \s \n \t \r and
// \\ stand for their characters; any other backslash is no valid escape.
Text ReadValue(const Text& line, const Text& key) {
  if (line.compare(0, key.size() + 1, key + u"=") != 0) report("a missing key", line);
  std::size_t i = key.size() + 1;
  while (i < line.size() && line[i] == u' ') ++i;
  Text value;
  for (; i < line.size(); ++i) {
    if (line[i] != u'\\') {
      value += line[i];
      continue;
    }
    if (++i == line.size()) report("a backslash at the end", line);
    switch (line[i]) {
      case u's':
        value += u' ';
        break;
      case u'n':
        value += u'\n';
        break;
      case u't':
        value += u'\t';
        break;
      case u'r':
        value += u'\r';
        break;
      case u'\\':
        value += u'\\';
        break;
      default:
        report("an unknown escape", line);
    }
  }
  return value;
}

// The arguments of an Exec value whose string escapes are undone: blanks separate them,
// a double-quoted argument takes \" \` \$ \\ for those characters and %% for "%", and an
// unquoted one may hold no reserved character.
std::vector<Text> SplitExec(const Text& exec) {
  static const Text kReserved = u"\t\n\"'\\><~|&;$*?#()`";
  std::vector<Text> args;
  std::size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == u' ') {
      ++i;
      continue;
    }
    Text arg;
    if (exec[i] != u'"') {
      for (; i < exec.size() && exec[i] != u' '; ++i) {
        if (kReserved.find(exec[i]) != Text::npos) report("a reserved character unquoted", exec);
        arg += exec[i];
      }
      args.push_back(arg);
      continue;
    }
    for (++i;; ++i) {
      if (i == exec.size()) report("an unclosed quote", exec);
      const char16_t c = exec[i];
      if (c == u'"') break;
      if (c == u'\\' || c == u'%') {
        const Text allowed = c == u'\\' ? Text(u"\"`$\\") : Text(u"%");
        if (i + 1 == exec.size() || allowed.find(exec[i + 1]) == Text::npos)
          report("a lone escape or field code inside quotes", exec);
        ++i;
      }
      arg += exec[i];
    }
    ++i;
    if (i < exec.size() && exec[i] != u' ') report("text right after a closing quote", exec);
    args.push_back(arg);
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Text name = plat::from_utf8(input.ConsumeRandomLengthString());
  const Text comment = plat::from_utf8(input.ConsumeRandomLengthString());
  const Text folder = plat::from_utf8(input.ConsumeRandomLengthString());
  const Text categories = plat::from_utf8(input.ConsumeRemainingBytesAsString());

  const Text entry = BuildDesktopEntry(name, comment, folder, categories);
  if (entry.empty() || entry.back() != u'\n') report("no line feed at the end", entry);
  std::vector<Text> lines;
  for (std::size_t start = 0, end; start < entry.size(); start = end + 1) {
    end = entry.find(u'\n', start);
    lines.push_back(entry.substr(start, end - start));
  }
  if (lines.size() != 9) report("a value that added or took a line", entry);
  for (const Text& line : lines) {
    if (line.find(u'\r') != Text::npos) report("a carriage return", line);
  }
  if (lines[0] != u"[Desktop Entry]" || lines[1] != u"Type=Application" ||
      lines[2] != u"Version=1.0" || lines[7] != u"Terminal=false")
    report("a fixed line changed", entry);
  if (ReadValue(lines[3], u"Name") != name) report("another name", lines[3]);
  if (ReadValue(lines[4], u"Comment") != comment) report("another comment", lines[4]);
  if (ReadValue(lines[6], u"Icon") != folder + u"/icon.png") report("another icon", lines[6]);
  if (ReadValue(lines[8], u"Categories") != categories) report("other categories", lines[8]);
  const std::vector<Text> args = SplitExec(ReadValue(lines[5], u"Exec"));
  if (args != std::vector<Text>{u"bundlerun", folder, u"%F"}) report("other arguments", lines[5]);
  return 0;
}
