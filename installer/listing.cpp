/*
 * Parses one line of tar's C-quoted verbose listing into an entry's kind, name and link target.
 * ParseListingLine finds the first quote, ReadQuoted undoes the quoting of the name, and
 * ReadTarget checks a link's fixed lead and its quoted target, which must end the line.
 */
#include "installer/listing.h"

namespace {

// Reads the C-quoted string that begins at line[pos] (a double quote) into bytes; pos ends
// after the closing quote. Octal escapes carry the bytes that are not printable as they are.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string& bytes) {
  // Precondition: pos stands on the opening quote; anything else fails without moving pos.
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      bytes += c;
      continue;
    }
    // A backslash that ends the line leaves the string unclosed.
    if (pos >= line.size()) return false;
    const char e = line[pos++];
    switch (e) {
      case '\\':
        bytes += '\\';
        break;
      case '"':
        bytes += '"';
        break;
      case '?':
        bytes += '?';
        break;
      case 'a':
        bytes += '\a';
        break;
      case 'b':
        bytes += '\b';
        break;
      case 'f':
        bytes += '\f';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'v':
        bytes += '\v';
        break;
      default: {
        // Octal escapes take one to three digits: \303 gives byte 195, and \1a stops after one
        // digit, giving byte 1.
        if (e < '0' || e > '7') return false;
        int value = e - '0';
        for (int digits = 1;
             digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits) {
          value = value * 8 + (line[pos++] - '0');
        }
        // Three octal digits can reach 511 (\777); anything above one byte is refused.
        if (value > 0xff) return false;
        bytes += static_cast<char>(value);
      }
    }
  }
  // The line ended before any closing quote.
  return false;
}

bool ReadTarget(const std::string& line, std::size_t pos, const std::string& lead, Text& target) {
  // The lead must stand exactly at pos, right after the name's closing quote.
  if (line.compare(pos, lead.size(), lead) != 0) return false;
  pos += lead.size();
  std::string bytes;
  if (!ReadQuoted(line, pos, bytes) || pos != line.size()) return false;
  target = plat::from_utf8(bytes);
  return true;
}

}  // namespace

bool ParseListingLine(const std::string& line, ListedEntry& entry) {
  entry = ListedEntry();
  const std::size_t quote = line.find('"');
  // Requiring a blank just before the quote, at index 2 or later, keeps line[0] the kind and
  // rejects a line that opens with its name.
  if (line.empty() || quote == std::string::npos || quote < 2 || line[quote - 1] != ' ') {
    return false;
  }
  entry.kind = line[0];
  std::size_t pos = quote;
  std::string name;
  if (!ReadQuoted(line, pos, name)) return false;
  entry.name = plat::from_utf8(name);
  if (entry.kind == 'l') return ReadTarget(line, pos, " -> ", entry.target);
  if (entry.kind == 'h') return ReadTarget(line, pos, " link to ", entry.target);
  // For every other kind nothing may follow the name.
  return pos == line.size();
}
