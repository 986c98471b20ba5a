#include "platform/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

// Why not plat::to_utf8: a text decoded from a file name may hold stray bytes, kept as the
// lone surrogates U+DC80..U+DCFF, which to_utf8 writes back as raw bytes. Such invalid UTF-8
// is undefined behaviour for PCRE2 under PCRE2_NO_UTF_CHECK, and with the check on it fails
// the whole match (no path with one stray byte would match at all). So patterns and subjects
// are encoded here into always valid UTF-8: a stray byte b becomes the code point
// U+10FF00 + b (private use, plane 16), so that it matches exactly itself, and any other lone
// surrogate U+FFFD. Matches are then mapped back to positions of the original text, and
// results are cut from the original text, so that stray bytes come out unchanged.
constexpr char32_t kStrayByteBase = 0x10FF00;

struct Encoded {
  std::string bytes;
  std::vector<std::size_t> offsets;  // byte offset of each 16-bit character, then the end

  // The first character that starts at or after the byte offset.
  std::size_t index_of(std::size_t byte) const {
    return static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), byte) -
                                    offsets.begin());
  }
};

void append_code_point(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

Encoded encode(const Text& text) {
  Encoded e;
  e.bytes.reserve(text.size() + 8);
  e.offsets.reserve(text.size() + 1);
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    const char32_t c = text_char_at(text, i, units);
    e.offsets.push_back(e.bytes.size());
    // The low half of a pair starts no character of its own.
    if (units == 2) e.offsets.push_back(e.bytes.size());
    if (c >= 0xDC80 && c <= 0xDCFF) {
      append_code_point(e.bytes, kStrayByteBase + (c - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      append_code_point(e.bytes, 0xFFFD);  // an unpaired surrogate of another origin
    } else {
      append_code_point(e.bytes, c);
    }
  }
  e.offsets.push_back(e.bytes.size());
  return e;
}

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

std::mutex& table_lock() {
  static std::mutex lock;
  return lock;
}

// Shared, so that a match in progress keeps its expression when the number is reused.
std::map<int, std::shared_ptr<const Code>>& expressions() {
  static std::map<int, std::shared_ptr<const Code>> table;
  return table;
}

std::shared_ptr<const Code> find_expression(int number) {
  std::lock_guard<std::mutex> guard(table_lock());
  auto it = expressions().find(number);
  return it == expressions().end() ? nullptr : it->second;
}

// The subjects are valid UTF-8 by construction (see encode), so the check may be skipped.
constexpr uint32_t kMatchOptions = PCRE2_NO_UTF_CHECK;

}  // namespace

bool regex_create(int number, const Text& pattern) {
  const Encoded p = encode(pattern);
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  // \C could leave a match inside a character; no caller writes it, and an escaped text
  // never holds it. "$" is the end of the text alone, not also the place before a final
  // line feed: a name read NUL-separated may end in one, and it is part of the name.
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.bytes.data()), p.bytes.size(),
                          PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_DOLLAR_ENDONLY, &error,
                          &error_offset, nullptr));
  std::lock_guard<std::mutex> guard(table_lock());
  if (!code) {
    expressions().erase(number);
    return false;
  }
  expressions()[number] = std::make_shared<const Code>(std::move(code));
  return true;
}

bool regex_match(int number, const Text& text) {
  if (text.empty()) return false;
  const std::shared_ptr<const Code> code = find_expression(number);
  if (!code) return false;
  MatchData data(pcre2_match_data_create_from_pattern(code->get(), nullptr));
  if (!data) return false;
  const Encoded s = encode(text);
  // Any negative result, a resource limit included, counts as no match.
  return pcre2_match(code->get(), reinterpret_cast<PCRE2_SPTR>(s.bytes.data()), s.bytes.size(), 0,
                     kMatchOptions, data.get(), nullptr) >= 0;
}

Text regex_replace_all(int number, const Text& text, const Text& replacement) {
  if (text.empty()) return Text();
  const std::shared_ptr<const Code> code = find_expression(number);
  if (!code) return Text();
  MatchData data(pcre2_match_data_create_from_pattern(code->get(), nullptr));
  if (!data) return Text();
  const Encoded s = encode(text);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(s.bytes.data());
  const std::size_t length = s.bytes.size();
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());

  Text out;
  std::size_t copied = 0;  // index into text of the first character not yet copied
  std::size_t start = 0;
  uint32_t retry = 0;  // after an empty match: a non-empty match at the same place only
  while (start <= length) {
    const int rc = pcre2_match(code->get(), subject, length, start, kMatchOptions | retry,
                               data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH && retry != 0 && start < length) {
      // As Perl does: step over one character after an empty match and search on.
      ++start;
      while (start < length && (s.bytes[start] & 0xC0) == 0x80) ++start;
      retry = 0;
      continue;
    }
    if (rc < 0) break;  // no further match; a match error ends the replacing there too
    const std::size_t from = s.index_of(ovector[0]);
    const std::size_t to = s.index_of(ovector[1]);
    if (ovector[1] < ovector[0] || from < copied || ovector[1] < start) break;
    out.append(text, copied, from - copied);
    out += replacement;
    copied = to;
    retry = ovector[0] == ovector[1] ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    start = ovector[1];
  }
  out.append(text, copied, Text::npos);
  return out;
}

Text regex_escape(const Text& text) {
  static const char16_t kHex[] = u"0123456789abcdef";
  Text out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    const bool alnum =
        (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (alnum || c >= 0x80) {
      // Letters, digits and every non-ASCII character are literal in a pattern.
      out += c;
    } else if (c < 0x20 || c == 0x7F) {
      out += u"\\x{";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += u'}';
    } else {
      // A backslash before any other ASCII character makes it literal (unlike \Q...\E,
      // which a "\E" in the text would end).
      out += u'\\';
      out += c;
    }
  }
  return out;
}

void regex_shutdown() {
  std::map<int, std::shared_ptr<const Code>> all;
  {
    std::lock_guard<std::mutex> guard(table_lock());
    all.swap(expressions());
  }
}

}  // namespace plat
