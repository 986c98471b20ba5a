// The folder text at the front of bundlelibs' expressions: escaped, it matches itself and
// nothing else, whatever characters of the pattern syntax, line ends or stray bytes it holds.
// Checked against a plain search for the folder's characters in the subject, for the
// fuzzer's own subject and for the folder changed in one place.
//
// Input: a folder text and a subject, both as bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "liblinks/classify.h"
#include "platform/regex.h"

namespace {

using plat::Text;

constexpr int kAnywhere = 10;                 // the escaped folder, as bundlelibs puts it in front
constexpr int kWhole = 11;                    // the escaped folder as the whole subject
constexpr std::size_t kLongestFolder = 4096;  // a path longer than this names nothing

// The characters of a text as the expressions see them: a surrogate pair is one character,
// a stray byte (U+DC80..U+DCFF) itself, any other lone surrogate U+FFFD.
std::vector<char32_t> Characters(const Text& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF && !(c >= 0xDC80 && c <= 0xDCFF)) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool Contains(const Text& subject, const Text& part) {
  const std::vector<char32_t> s = Characters(subject), p = Characters(part);
  return std::search(s.begin(), s.end(), p.begin(), p.end()) != s.end();
}

bool Same(const Text& a, const Text& b) { return Characters(a) == Characters(b); }

[[noreturn]] void report(const char* what, const Text& subject) {
  std::fprintf(stderr, "escape_fuzz: %s for the subject \"%s\"\n", what,
               plat::to_utf8(subject).c_str());
  std::abort();
}

void CheckSubject(const Text& folder, const Text& subject) {
  // An empty subject never matches (regex_match's rule for a missing text).
  const bool anywhere = !subject.empty() && Contains(subject, folder);
  if (plat::regex_match(kAnywhere, subject) != anywhere) report("a wrong match", subject);
  const bool whole = !subject.empty() && Same(subject, folder);
  if (plat::regex_match(kWhole, subject) != whole) report("a wrong whole match", subject);
  const Text path = subject + u"libz.so.1";
  if (!Contains(path, folder) && ClassOfFoundPath(path) != kNoClass)
    report("a class without the folder", path);
}

// The folder with one character replaced, removed, or with one put in front of it.
std::vector<Text> ChangedOnce(const Text& folder, std::size_t at) {
  std::vector<Text> changed;
  for (const char16_t by : {char16_t(folder[at] ^ 1), char16_t(u'x'), char16_t(u'\n')}) {
    Text t = folder;
    t[at] = by;
    changed.push_back(t);
  }
  changed.push_back(Text(folder).erase(at, 1));
  changed.push_back(Text(folder).insert(at, 1, u'.'));
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Text folder = plat::from_utf8(input.ConsumeRandomLengthString(kLongestFolder));
  const Text subject = plat::from_utf8(input.ConsumeRemainingBytesAsString());
  if (folder.empty()) return 0;

  const Text escaped = plat::regex_escape(folder);
  if (!plat::regex_create(kAnywhere, escaped))
    report("an escaped text that does not compile", folder);
  if (!plat::regex_create(kWhole, u"\\A" + escaped + u"\\z")) report("no whole form", folder);
  CreateLinkExpressions(folder);
  if (ClassOfFoundPath(folder + u"libz.so.1") != kVersionAfterSo)
    report("the folder's own library outside class 1", folder);

  CheckSubject(folder, folder);
  CheckSubject(folder, subject);
  const std::size_t step = folder.size() / 8 + 1;
  for (std::size_t at = 0; at < folder.size(); at += step) {
    for (const Text& changed : ChangedOnce(folder, at)) CheckSubject(folder, changed);
  }
  return 0;
}
