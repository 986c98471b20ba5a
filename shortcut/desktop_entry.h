// The desktop entry of a bundle as the desktop reads it: the freedesktop.org desktop entry
// format, version 1.0, with the value escapes that keep every value on its own line.
#pragma once

#include "platform/text.h"

using plat::Text;

/// The value with the string escapes of the format: a backslash as two backslashes, a line
/// feed, carriage return and tab as backslash + n, r and t, a blank that opens the value as
/// backslash + s. Other characters stay.
Text EscapeEntryValue(const Text& value);

/// The argument between double quotes, with a backslash before every double quote, backtick,
/// dollar sign and backslash and every percent sign doubled: the quoted form in which an Exec
/// command line hands over one argument unchanged, whatever it holds. The value escapes of
/// EscapeEntryValue still have to be applied to the line that holds it.
Text QuoteExecArgument(const Text& argument);

/// The nine lines of the entry that starts the bundle folder bundle_path through "bundlerun",
/// each ended by a line feed: header, Type, Version, Name, Comment, Exec, Icon, Terminal and
/// Categories. Empty texts give keys with empty values; no line is left out.
Text BuildDesktopEntry(const Text& name, const Text& comment, const Text& bundle_path,
                       const Text& categories);

/// True when the entry can be written in the format's one encoding, UTF-8: false when it
/// holds a byte that is no UTF-8 (kept by the text layer as an unpaired surrogate), which no
/// escape of the format can carry.
bool EntryIsUtf8(const Text& entry);

/// "/home/" + login_name + "/Desktop/" + the text after the last "/" of bundle_path +
/// ".desktop".
Text DesktopEntryPath(const Text& login_name, const Text& bundle_path);

/// The login name as text from the form in which the password entry gives it (one character
/// per byte): the bytes decoded from UTF-8, so that the path built from it names the same
/// bytes again.
Text LoginNameFromBytes(const Text& byte_characters);
