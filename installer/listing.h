// One line of the archive's verbose listing, as "tar -tv --numeric-owner
// --quoting-style=c" prints it: the entry's kind, its exact name and a link's target.
#pragma once

#include <string>

#include "platform/text.h"

using plat::Text;

struct ListedEntry {
  char kind = 0;  // the first character of the mode column: '-', 'd', 'l', 'h', 'c', 'b', 'p'...
  Text name;      // exactly as stored (quoting undone, stray bytes kept)
  Text target;    // what a symbolic link ('l') or hard link ('h') names; empty otherwise
};

/// Parses one listing line given as the bytes tar printed, without its line end. The name
/// is the first double-quoted string (nothing before it can hold a quote with numeric
/// owners); a symbolic link continues with ' -> "target"', a hard link with
/// ' link to "target"'. False when the line has any other form or a quoted string is not
/// closed or holds an unknown escape.
bool ParseListingLine(const std::string& line, ListedEntry& entry);
