// Standard output lines, and the terminal settings of standard input.
#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace plat {

namespace {

std::mutex output_mutex;

// Read by the signal handler, so plain data written before the handlers are installed.
struct termios recorded_settings;
volatile sig_atomic_t settings_recorded = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_settings() {
  if (settings_recorded) ::tcsetattr(STDIN_FILENO, TCSANOW, &recorded_settings);
}

// A user's Ctrl-C must not leave the terminal without echo. SA_RESETHAND has already put
// the default action back, and SA_NODEFER lets the raised signal end the process at once.
void restore_and_end(int signal_number) {
  const int saved_errno = errno;
  restore_settings();
  ::raise(signal_number);
  errno = saved_errno;  // only reached when the default action does not end the process
}

void install_restoring_handlers() {
  for (int signal_number : kEndingSignals) {
    struct sigaction previous;
    if (::sigaction(signal_number, nullptr, &previous) != 0) continue;
    // A signal that the process was told to ignore (nohup) stays ignored; one that already
    // has a handler keeps it.
    if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction action = {};
    action.sa_handler = restore_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

void console_print_line(const Text& text) {
  std::string line = to_utf8(text);
  line += '\n';
  std::lock_guard<std::mutex> lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void console_startup() {
  settings_recorded = 0;
  if (::tcgetattr(STDIN_FILENO, &recorded_settings) != 0) return;
  settings_recorded = 1;
  install_restoring_handlers();
}

void console_open() {
  if (!settings_recorded) return;
  struct termios raw = recorded_settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void console_shutdown() { restore_settings(); }

}  // namespace plat
