// Texts of the layer: UTF-8 conversion with byte escapes, and the str_* operations.
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

#include <cstddef>
#include <cstring>

namespace plat {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // a stray byte b becomes U+DC00 + b
constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool is_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool is_escaped_byte(char32_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

bool in_range(unsigned char b, unsigned char low, unsigned char high) {
  return b >= low && b <= high;
}

// Length of the valid UTF-8 sequence at the start of bytes (1 to 4), 0 when the first
// byte does not begin one. Overlong forms, encoded surrogates, values beyond U+10FFFF and
// truncated sequences are not valid.
std::size_t valid_sequence_length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  if (!in_range(at(1), second_low, second_high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in_range(at(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

char32_t decode_sequence(std::string_view bytes, std::size_t length) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (length) {
    case 1:
      return at(0);
    case 2:
      return (char32_t(at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3:
      return (char32_t(at(0) & 0x0F) << 12) | (char32_t(at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    default:
      return (char32_t(at(0) & 0x07) << 18) | (char32_t(at(1) & 0x3F) << 12) |
             (char32_t(at(2) & 0x3F) << 6) | (at(3) & 0x3F);
  }
}

// The "C.UTF-8" locale for the case mappings, created once; (locale_t)0 when unavailable.
locale_t case_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return locale;
}

template <typename Map>
Text map_case(const Text& text, Map map) {
  Text out = text;
  for (char16_t& c : out) {
    if (is_surrogate(c)) continue;
    const wint_t mapped = map(static_cast<wint_t>(c));
    if (mapped <= 0xFFFF && !is_surrogate(mapped)) c = static_cast<char16_t>(mapped);
  }
  return out;
}

std::size_t clamp_count(long n, std::size_t size) {
  if (n <= 0) return 0;
  return static_cast<unsigned long>(n) > size ? size : static_cast<std::size_t>(n);
}

}  // namespace

void append_from_utf8(std::string_view bytes, Text& out) {
  // No byte yields more than one 16-bit unit (a 4-byte sequence yields two), so the bytes'
  // count bounds the result and the loop can write without growing. A text that grows
  // line by line grows by an eighth, not by doubling, so that a large file is held in
  // little more room than it needs.
  const std::size_t start = out.size();
  const std::size_t bound = start + bytes.size();
  if (bound > out.capacity()) out.reserve(bound + bound / 8);
  out.resize(bound);
  char16_t* next = out.data() + start;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Runs of ASCII, most of any text, eight bytes at a time.
    while (at + 8 <= bytes.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes.data() + at, sizeof eight);
      if ((eight & 0x8080808080808080ULL) != 0) break;
      for (int i = 0; i < 8; ++i) next[i] = static_cast<unsigned char>(bytes[at + i]);
      next += 8;
      at += 8;
    }
    if (at == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {  // the common case: plain ASCII
      *next++ = byte;
      ++at;
      continue;
    }
    const std::string_view rest = bytes.substr(at);
    const std::size_t length = valid_sequence_length(rest);
    if (length == 0) {
      *next++ = static_cast<char16_t>(kEscapeBase + byte);
      ++at;
      continue;
    }
    const char32_t c = decode_sequence(rest, length);
    if (c < 0x10000) {
      *next++ = static_cast<char16_t>(c);
    } else {
      *next++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *next++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    at += length;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

Text from_utf8(std::string_view bytes) {
  Text out;
  append_from_utf8(bytes, out);
  return out;
}

void append_utf8(const Text& text, std::size_t from, std::size_t to, bool for_display,
                 std::string& out) {
  // At most three bytes per 16-bit unit (a pair gives four for two): written through a
  // pointer into room made once, then cut to what was written. Editors receive whole
  // files through here.
  const std::size_t start = out.size();
  out.resize(start + (to - from) * 3);
  char* p = &out[start];
  const char16_t* units = text.data();
  for (std::size_t i = from; i < to; ++i) {
    // Runs of ASCII without U+0000, most of any text, four units at a time.
    while (i + 4 <= to) {
      std::uint64_t four;
      std::memcpy(&four, units + i, sizeof four);
      const std::uint64_t zero_unit =
          (four - 0x0001000100010001ULL) & ~four & 0x8000800080008000ULL;
      if ((four & 0xFF80FF80FF80FF80ULL) != 0 || zero_unit != 0) break;
      p[0] = static_cast<char>(units[i]);
      p[1] = static_cast<char>(units[i + 1]);
      p[2] = static_cast<char>(units[i + 2]);
      p[3] = static_cast<char>(units[i + 3]);
      p += 4;
      i += 4;
    }
    if (i == to) break;
    char32_t c = units[i];
    if (c < 0x80) {
      *p = static_cast<char>(c);
      p += !(for_display && c == 0);  // the toolkit takes texts without zero bytes
      continue;
    }
    if (is_surrogate(c)) {
      if (is_high_surrogate(c) && i + 1 < to && is_low_surrogate(units[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (!for_display && is_escaped_byte(c)) {
        *p++ = static_cast<char>(c - kEscapeBase);
        continue;
      } else {
        c = kReplacement;
      }
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string to_utf8(const Text& text) {
  std::string out;
  append_utf8(text, 0, text.size(), false, out);
  return out;
}

std::string to_display_utf8(const Text& text) {
  std::string out;
  append_utf8(text, 0, text.size(), true, out);
  return out;
}

char32_t text_char_at(const Text& text, std::size_t at, std::size_t& units) {
  const char32_t c = text[at];
  if (is_high_surrogate(c) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
    units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

bool text_is_valid_utf16(const Text& text) {
  std::size_t units = 1;
  for (std::size_t at = 0; at < text.size(); at += units) {
    if (is_surrogate(text_char_at(text, at, units))) return false;
  }
  return true;
}

Text str_trim(const Text& text, char16_t c) {
  const std::size_t first = text.find_first_not_of(c);
  if (first == Text::npos) return Text();
  const std::size_t last = text.find_last_not_of(c);
  return text.substr(first, last - first + 1);
}

Text str_trim_right(const Text& text, const Text& c) {
  const char16_t trimmed = c.empty() ? u' ' : c[0];
  const std::size_t last = text.find_last_not_of(trimmed);
  if (last == Text::npos) return Text();
  return text.substr(0, last + 1);
}

Text str_left(const Text& text, long n) { return text.substr(0, clamp_count(n, text.size())); }

Text str_right(const Text& text, long n) {
  const std::size_t count = clamp_count(n, text.size());
  return text.substr(text.size() - count);
}

Text str_mid(const Text& text, long start) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return Text();
  return text.substr(from);
}

Text str_mid(const Text& text, long start, long length) {
  if (length <= 0) return Text();
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return Text();
  return text.substr(from, static_cast<std::size_t>(length));
}

long str_length(const Text& text) { return static_cast<long>(text.size()); }

long str_find(const Text& text, const Text& part) {
  if (text.empty() || part.empty()) return 0;
  const std::size_t at = text.find(part);
  return at == Text::npos ? 0 : static_cast<long>(at) + 1;
}

Text str_upper(const Text& text) {
  const locale_t locale = case_locale();
  if (locale == locale_t(0)) return map_case(text, [](wint_t c) { return towupper(c); });
  return map_case(text, [locale](wint_t c) { return towupper_l(c, locale); });
}

Text str_lower(const Text& text) {
  const locale_t locale = case_locale();
  if (locale == locale_t(0)) return map_case(text, [](wint_t c) { return towlower(c); });
  return map_case(text, [locale](wint_t c) { return towlower_l(c, locale); });
}

bool str_equal(const Text& a, const Text& b) { return a == b; }

Text int64_to_text(std::int64_t number) {
  // Built from the unsigned magnitude so that the smallest value needs no special case.
  std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  char16_t digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text out;
  if (number < 0) out += u'-';
  while (count > 0) out += digits[--count];
  return out;
}

Text path_file_part(const Text& path) {
  // A file name may hold double quotes; none of them is taken as quoting.
  const std::size_t slash = path.rfind(u'/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

}  // namespace plat
