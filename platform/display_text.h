// Texts as the toolkit's widgets take them: line breaks, and the pieces in which editors
// take long texts. Layer-internal; no toolkit needed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text.h"

namespace plat {

/// The text as a label or a message box takes it (to_display_utf8), where a carriage
/// return, alone or before a line feed, breaks the line as a line feed does.
std::string display_line_breaks(const Text& text);

/// Where a piece of at most piece units that starts at from ends, so that it never parts a
/// CR from the LF after it nor a surrogate pair (unless the piece is a single unit).
std::size_t display_piece_end(const Text& text, std::size_t from, std::size_t piece);

}  // namespace plat
