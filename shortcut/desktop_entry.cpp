/*
 * Builds the text of a bundle's desktop entry and the path it is saved under. BuildDesktopEntry
 * quotes the bundle folder for the Exec line with QuoteExecArgument, then passes every value
 * through EscapeEntryValue. EntryIsUtf8 checks the finished text, and LoginNameFromBytes gives the
 * name that DesktopEntryPath puts after "/home/".
 */
#include "shortcut/desktop_entry.h"

#include <string>

namespace {

void AppendLine(Text& entry, const Text& line) {
  entry += line;
  entry += u'\n';
}

}  // namespace

Text EscapeEntryValue(const Text& value) {
  Text escaped;
  // The input size fits the case where nothing needs escaping; each escape adds one character.
  escaped.reserve(value.size());
  for (const char16_t c : value) {
    // A desktop drops the blanks that follow "="; only the escaped form of a leading blank
    // survives that.
    if (c == u' ' && escaped.empty()) {
      escaped += u"\\s";
      continue;
    }
    switch (c) {
      case u'\\':
        escaped += u"\\\\";
        break;
      case u'\n':
        escaped += u"\\n";
        break;
      case u'\r':
        escaped += u"\\r";
        break;
      case u'\t':
        escaped += u"\\t";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

Text QuoteExecArgument(const Text& argument) {
  Text quoted = u"\"";
  for (const char16_t c : argument) {
    // Example: the argument a"b becomes "a\"b", and 50% becomes "50%%".
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    // A lone percent sign would start a field code that the desktop replaces.
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

Text BuildDesktopEntry(const Text& name, const Text& comment, const Text& bundle_path,
                       const Text& categories) {
  Text entry;
  AppendLine(entry, u"[Desktop Entry]");
  AppendLine(entry, u"Type=Application");
  AppendLine(entry, u"Version=1.0");
  AppendLine(entry, u"Name=" + EscapeEntryValue(name));
  AppendLine(entry, u"Comment=" + EscapeEntryValue(comment));
  // The value escapes come after the quoting: the desktop undoes them first.
  AppendLine(entry,
             u"Exec=" + EscapeEntryValue(u"bundlerun " + QuoteExecArgument(bundle_path) + u" %F"));
  // Icon is no command line, so the path is only value-escaped, not quoted.
  AppendLine(entry, u"Icon=" + EscapeEntryValue(bundle_path + u"/icon.png"));
  AppendLine(entry, u"Terminal=false");
  AppendLine(entry, u"Categories=" + EscapeEntryValue(categories));
  return entry;
}

bool EntryIsUtf8(const Text& entry) { return plat::text_is_valid_utf16(entry); }

Text DesktopEntryPath(const Text& login_name, const Text& bundle_path) {
  // A bundle_path of /app/Demo.cap with the login name user gives
  // /home/user/Desktop/Demo.cap.desktop.
  return u"/home/" + login_name + u"/Desktop/" + plat::path_file_part(bundle_path) + u".desktop";
}

Text LoginNameFromBytes(const Text& byte_characters) {
  std::string bytes;
  bytes.reserve(byte_characters.size());
  // Only the low eight bits of each character count, so the string holds the account name's raw
  // bytes before decoding.
  for (const char16_t c : byte_characters) bytes += static_cast<char>(c & 0xFF);
  return plat::from_utf8(bytes);
}
