// Texts as the toolkit takes them. Layer-internal; no toolkit needed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text.h"

namespace plat {

/// Appends text[from, to) as valid UTF-8 without zero bytes: surrogate pairs become their
/// character, every unpaired surrogate (the escapes of stray bytes among them) U+FFFD,
/// U+0000 is left out.
void append_display_utf8(const Text& text, std::size_t from, std::size_t to, std::string& out);
/// The whole text so.
std::string display_text(const Text& text);
/// Where a piece of at most piece units that starts at from ends, so that it never parts a
/// CR from the LF after it nor a surrogate pair (unless the piece is a single unit).
std::size_t display_piece_end(const Text& text, std::size_t from, std::size_t piece);

}  // namespace plat
