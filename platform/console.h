// Standard output lines and the terminal on standard input.
#pragma once

#include "platform/text.h"

namespace plat {

/// Writes the text as UTF-8 and a line feed to standard output and flushes. Thread-safe:
/// lines of different threads never mix.
void console_print_line(const Text& text);

/// Records the terminal settings of standard input (nothing without a terminal) and
/// arranges for them to be written back when the process is ended by SIGINT, SIGTERM,
/// SIGHUP or SIGQUIT.
void console_startup();
/// Non-canonical input without echo, reads returning at once (VMIN 0, VTIME 0); the other
/// settings as recorded. Nothing without a terminal.
void console_open();
/// Writes the recorded settings back (whether or not console_open changed them).
void console_shutdown();

}  // namespace plat
