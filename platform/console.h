// Standard output lines and the terminal on standard input.
#pragma once

#include "platform/text.h"

namespace plat {

/// Writes the text as UTF-8 and a line feed to standard output and flushes. Thread-safe:
/// lines of different threads never mix. When standard output is a terminal the text goes
/// through console_hide_controls first; to a pipe or a file it is written unchanged.
void console_print_line(const Text& text);

/// The same for standard error: the text and a line feed, through console_hide_controls
/// when standard error is a terminal.
void console_print_error_line(const Text& text);

/// The text with every control character but the line feed shown as "?", as ls shows file
/// names on a terminal: U+0000-U+0009, U+000B-U+001F, U+007F (DEL) and U+0080-U+009F (the
/// C1 controls); so is every byte that was no UTF-8 (kept as an escape) and every other
/// unpaired surrogate, and every invisible format character (Unicode's category Cf, as
/// GLib's tables have it: the bidirectional controls U+061C, U+200E, U+200F, U+202A-U+202E
/// and U+2066-U+2069, the zero-width U+200B-U+200D, U+2060-U+2064, U+FEFF, the soft hyphen
/// U+00AD, U+FFF9-U+FFFB, the tags U+E0001 and U+E0020-U+E007F...) and the line and paragraph
/// separators U+2028 and U+2029: one "?" each, a character beyond U+FFFF included. Every
/// other character stays as it is.
Text console_hide_controls(const Text& text);

/// Records the terminal settings of standard input (nothing without a terminal).
void console_startup();
/// Non-canonical input without echo, reads returning at once (VMIN 0, VTIME 0); the other
/// settings as recorded. Only while the process is in the terminal's foreground process
/// group (a background job changes nothing and is never stopped by SIGTTOU); nothing
/// without a terminal, and nothing when the recorded settings are already in that mode (the
/// terminal then belongs to the program that switched it, which restores it). From then on
/// every end writes the recorded settings back: exit(), the toolkit's end on a lost X
/// connection, and every signal whose default action ends the process (the real-time ones
/// included); the signal then ends the process as before. A signal ignored at that moment
/// stays ignored and gets no handler.
void console_open();
/// Writes the recorded settings back when console_open changed them and the process is
/// still in the terminal's foreground; otherwise touches nothing.
void console_shutdown();

}  // namespace plat
