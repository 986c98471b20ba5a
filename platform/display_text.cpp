#include "platform/display_text.h"

namespace plat {
namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Written out here rather than taken from to_display_utf8: editors receive whole files,
// and this runs several times faster on them.
void append_display_utf8(const Text& text, std::size_t from, std::size_t to, std::string& out) {
  // At most three bytes per 16-bit unit (a pair gives four for two): written through a
  // pointer into room made once, then cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + (to - from) * 3);
  char* p = &out[start];
  const char16_t* units = text.data();
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = units[i];
    if (c < 0x80) {
      *p = static_cast<char>(c);
      p += c != 0;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      const bool paired = is_high_surrogate(c) && i + 1 < to && is_low_surrogate(units[i + 1]);
      c = paired ? 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00) : 0xFFFD;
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

std::string display_text(const Text& text) {
  std::string bytes;
  bytes.reserve(text.size());
  append_display_utf8(text, 0, text.size(), bytes);
  return bytes;
}

// A text buffer that gets "\r" and then "\n" in two inserts sees two line ends, and a pair
// cut in two gives two U+FFFD.
std::size_t display_piece_end(const Text& text, std::size_t from, std::size_t piece) {
  std::size_t to = from + piece < text.size() ? from + piece : text.size();
  if (to < text.size() && to - from > 1 &&
      ((text[to - 1] == u'\r' && text[to] == u'\n') || is_high_surrogate(text[to - 1]))) {
    --to;
  }
  return to;
}

}  // namespace plat
