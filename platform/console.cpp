// Standard output lines, and the terminal settings of standard input.
#include "platform/console.h"

#include <glib.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/ending_signals.h"

namespace plat {

namespace {

std::mutex output_mutex;

// Read by the signal handlers, so plain data written before the terminal is changed.
struct termios recorded_settings;
volatile sig_atomic_t settings_recorded = 0;
volatile sig_atomic_t settings_changed = 0;

// Only the terminal's foreground process group may change its settings: a background job
// that tries gets SIGTTOU and stops until someone continues it, which nobody waiting for
// it would do. Async-signal-safe.
bool in_foreground() {
  const pid_t group = ::tcgetpgrp(STDIN_FILENO);
  return group != -1 && group == ::getpgrp();
}

// Sets the settings only while this process is in the terminal's foreground. SIGTTOU is
// blocked around the check and the write, so that a move to the background in between
// makes the write go through instead of stopping the process. Async-signal-safe.
bool set_in_foreground(const struct termios& settings) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  const bool done = in_foreground() && ::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done;
}

// Writes back only what console_open changed; a terminal left alone stays untouched.
// Async-signal-safe.
void restore_settings() {
  if (!settings_recorded || !settings_changed) return;
  settings_changed = 0;
  set_in_foreground(recorded_settings);
}

void install_restoring_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ending_signals_catch_all(restore_settings);
  // exit() from anywhere, the toolkit's own end on a lost X connection among them.
  std::atexit(restore_settings);
}

// The mode that console_open sets. A terminal found in it was switched by whoever started
// this process (bundlerun starting the crash reporter) and is theirs to restore: written
// back from here, the switched state would outlive them when they end first.
bool in_raw_input(const struct termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO)) == 0 && settings.c_cc[VMIN] == 0 &&
         settings.c_cc[VTIME] == 0;
}

// The line feed stays: the programs print texts of several lines on purpose. A byte kept as
// an escape (a lone surrogate) would reach the terminal as itself: 0x9B is the CSI of a
// terminal in 8-bit mode, and any such byte may complete a sequence with what follows. The
// format characters draw nothing and yet change what the reader sees: a right-to-left
// override turns the rest of the line around (a name "\u202Egpj.so" reads "os.jpg"), a
// zero-width character or a tag makes two different names look the same. The line and
// paragraph separators end a bidirectional paragraph just as a line feed does.
bool hidden_on_terminal(char32_t c) {
  if ((c < 0x20 && c != u'\n') || (c >= 0x7f && c <= 0x9f) || (c >= 0xD800 && c <= 0xDFFF))
    return true;
  if (c < 0xA0) return false;
  const GUnicodeType type = g_unichar_type(static_cast<gunichar>(c));
  return type == G_UNICODE_FORMAT || type == G_UNICODE_LINE_SEPARATOR ||
         type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

void print_line(const Text& text, int fd, FILE* stream) {
  // A name that someone else chose (a file below a scanned folder, an archive member) must
  // not drive root's terminal with escape sequences; a pipe or a file gets the bytes as
  // they are, for the program reading them.
  std::string line = to_utf8(::isatty(fd) ? console_hide_controls(text) : text);
  line += '\n';
  std::lock_guard<std::mutex> lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

Text console_hide_controls(const Text& text) {
  Text shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t units = 1;
    const char32_t c = text_char_at(text, at, units);
    if (hidden_on_terminal(c)) {
      shown += u'?';
    } else {
      shown.append(text, at, units);
    }
    at += units;
  }
  return shown;
}

void console_print_line(const Text& text) { print_line(text, STDOUT_FILENO, stdout); }

void console_print_error_line(const Text& text) { print_line(text, STDERR_FILENO, stderr); }

void console_startup() {
  settings_recorded = 0;
  settings_changed = 0;
  if (::tcgetattr(STDIN_FILENO, &recorded_settings) != 0) return;
  settings_recorded = 1;
}

void console_open() {
  if (!settings_recorded || settings_changed || in_raw_input(recorded_settings)) return;
  struct termios raw = recorded_settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // The handlers come first, so that no end after the change leaves it in place.
  install_restoring_handlers();
  settings_changed = 1;
  if (!set_in_foreground(raw)) settings_changed = 0;
}

void console_shutdown() { restore_settings(); }

}  // namespace plat
