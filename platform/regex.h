// Regular expressions over PCRE2 (8-bit, UTF mode), addressed by numbers.
#pragma once

#include "platform/text.h"

namespace plat {

/// Compiles pattern in UTF mode, no subject validity check; "$" matches only at the very
/// end of the text (not before a final line feed). False when it does not compile; such an
/// expression never matches.
bool regex_create(int number, const Text& pattern);
/// True when the expression matches anywhere in text.
bool regex_match(int number, const Text& text);
/// Every match, left to right without overlap, replaced by replacement taken literally;
/// "$" still means the end of the whole text. Empty for an expression that did not compile.
Text regex_replace_all(int number, const Text& text, const Text& replacement);
/// The pattern that matches exactly text (every metacharacter quoted).
Text regex_escape(const Text& text);

/// Frees every expression; part of the layer's shut-down.
void regex_shutdown();

}  // namespace plat
