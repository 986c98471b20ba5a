// The layer's reading of UTF-8, written a second time and differently for the fuzz targets:
// at each place the longest well-formed sequence of up to four bytes is taken by its value,
// and a byte that begins none stands for itself as U+DC00 + byte.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace fuzz {

// The value of the sequence of length n at the front of bytes, or -1 when those n bytes
// are no well-formed sequence (a bad continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF).
inline long sequence_value(std::string_view bytes, std::size_t n) {
  if (bytes.size() < n) return -1;
  static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static const unsigned char kLeadTag[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if ((byte(0) & ~kLeadMask[n] & 0xFF) != kLeadTag[n]) return -1;
  long value = byte(0) & kLeadMask[n];
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < kSmallest[n] || value > 0x10FFFF) return -1;
  if (value >= 0xD800 && value <= 0xDFFF) return -1;
  return value;
}

inline plat::Text decode(std::string_view bytes) {
  plat::Text out;
  while (!bytes.empty()) {
    long value = -1;
    std::size_t n = 1;
    for (; n <= 4 && value < 0; ++n) value = sequence_value(bytes, n);
    --n;
    if (value < 0) {
      out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[0]));
      bytes.remove_prefix(1);
    } else if (value < 0x10000) {
      out += static_cast<char16_t>(value);
      bytes.remove_prefix(n);
    } else {
      out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace fuzz
