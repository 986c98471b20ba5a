// Texts of the layer: sequences of 16-bit characters, positions counted from 1.
//
// Text crosses to the OS, files, pipes and the console as UTF-8. Decoding never fails:
// a character beyond the 16-bit range becomes a surrogate pair, and every byte that is
// not part of a valid UTF-8 sequence becomes the lone surrogate U+DC00 + byte, which
// to_utf8 turns back into that very byte. A file name or parameter holding stray bytes
// therefore survives the round trip unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

using Text = std::u16string;

/// Decodes UTF-8 bytes; see above for invalid bytes.
Text from_utf8(std::string_view bytes);
/// Decodes the bytes onto the end of out (growing it by an eighth when it must grow).
void append_from_utf8(std::string_view bytes, Text& out);
/// Encodes for the OS: escaped bytes come back as themselves, any other unpaired
/// surrogate as U+FFFD.
std::string to_utf8(const Text& text);
/// Encodes for the toolkit, which takes valid UTF-8 without zero bytes: escaped bytes and
/// other unpaired surrogates become U+FFFD, U+0000 is left out.
std::string to_display_utf8(const Text& text);
/// Appends text[from, to) to out, as to_display_utf8 (for_display) or to_utf8 encode it.
void append_utf8(const Text& text, std::size_t from, std::size_t to, bool for_display,
                 std::string& out);

/// The character that starts at text[at] (at < size): the code point of a surrogate pair,
/// with units set to 2, or else the 16-bit unit itself, an unpaired surrogate included,
/// with units set to 1.
char32_t text_char_at(const Text& text, std::size_t at, std::size_t& units);
/// True when every surrogate in the text is half of a pair: it then holds no byte kept as an
/// escape, and to_utf8 writes it as valid UTF-8, every character as itself.
bool text_is_valid_utf16(const Text& text);

/// The text without leading and trailing runs of c (the blank by default).
Text str_trim(const Text& text, char16_t c = u' ');
/// The text without its trailing run of the first character of c (a blank when c is empty).
Text str_trim_right(const Text& text, const Text& c = u" ");
/// The first n characters (n < 0 counts as 0; n beyond the length gives the whole text).
Text str_left(const Text& text, long n);
/// The last n characters, with the same limits.
Text str_right(const Text& text, long n);
/// From position start (below 1 counts as 1) to the end.
Text str_mid(const Text& text, long start);
/// At most length characters from position start; length <= 0 gives the empty text.
Text str_mid(const Text& text, long start, long length);
long str_length(const Text& text);
/// Position of the first occurrence of part, 0 when absent or when either text is empty.
long str_find(const Text& text, const Text& part);
/// Each 16-bit character through the C library's towupper / towlower.
Text str_upper(const Text& text);
Text str_lower(const Text& text);
bool str_equal(const Text& a, const Text& b);
/// Decimal text of a signed 64-bit integer.
Text int64_to_text(std::int64_t number);
/// The text after the last "/" (all of it without one). Every other character, a double
/// quote included, is part of the name.
Text path_file_part(const Text& path);

}  // namespace plat
