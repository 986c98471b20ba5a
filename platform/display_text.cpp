#include "platform/display_text.h"

namespace plat {
namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

std::string display_line_breaks(const Text& text) {
  Text lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      lines += text[i];
      continue;
    }
    lines += u'\n';
    if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  return to_display_utf8(lines);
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
