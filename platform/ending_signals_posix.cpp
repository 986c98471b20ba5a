#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/dialogs.h"
#include "platform/ending_signals.h"
#include "platform/threads.h"

namespace plat {
namespace {

// Signals whose default action ends the process: those a user, a script or a limit sends
// (Ctrl-C, kill, a hang-up, timers, `ulimit -t` and `ulimit -f`, a closed pipe) and those of
// a fault or abort(). The real-time signals, whose range the C library sets at run time,
// are added when the handlers are installed.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals of a crash: the process cannot go on from them (returning from the handler
// repeats the fault), so they end it at once, whatever it is doing.
constexpr int kCrashSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Read by the handler, so written before it is installed. The handler may run in any
// thread: what it shares with the main thread is atomic (and lock-free).
struct sigaction previous_actions[NSIG];
bool caught[NSIG];  // under install_mutex
std::atomic<void (*)()> restore_hook{nullptr};
std::atomic<int> held_signal{0};
std::atomic<bool> hold_all{false};
// The pipe that wakes the main loop: read end, write end (written by the handler).
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used by the signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "used by the signal handler");

std::mutex& install_mutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed
  return *mutex;
}

// Whatever a user, a logout, a script or a limit sends (Ctrl-C, Ctrl-\, kill, a hang-up,
// timers, `ulimit -t` and `ulimit -f`, a closed pipe, the real-time signals) may wait until
// the program has put /app back in order; a crash may not.
bool may_be_held(int signal_number) {
  for (int crash : kCrashSignals) {
    if (crash == signal_number) return false;
  }
  return true;
}

// A held signal is only noted and the main loop woken; the handler stays for the next one.
// Otherwise no end may leave the terminal without echo: the earlier action is put back and
// the signal raised again, so the process ends as it would have (or an earlier handler,
// such as a sanitizer's, still sees the signal). SA_NODEFER lets the raised signal through
// at once. Async-signal-safe.
void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  const int wake = wake_write.load();
  if (may_be_held(signal_number) && wake >= 0 && (hold_all.load() || threads_finishing())) {
    // The first one decides how the program ends: a later one only repeats the request.
    int none = 0;
    held_signal.compare_exchange_strong(none, signal_number);
    const char byte = 1;
    if (::write(wake, &byte, 1) < 0) {
      // A full pipe has woken the loop already.
    }
    errno = saved_errno;
    return;
  }
  void (*const restore)() = restore_hook.load();
  if (restore != nullptr) restore();
  if (signal_number > 0 && signal_number < NSIG) {
    ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
  }
  ::raise(signal_number);
  errno = saved_errno;  // only reached when the signal does not end the process
}

void catch_signal(int signal_number) {
  if (signal_number <= 0 || signal_number >= NSIG || caught[signal_number]) return;
  struct sigaction previous;
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  // A signal that the process was told to ignore (nohup, a script's background job) stays
  // ignored.
  if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0) return;
  previous_actions[signal_number] = previous;
  caught[signal_number] = true;
  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  // A held signal returns into the interrupted call, which goes on as if nothing came; any
  // other goes back to its earlier action before its handler runs, so that a fault inside
  // the handler cannot call it again.
  action.sa_flags = SA_NODEFER | (may_be_held(signal_number) ? SA_RESTART : SA_RESETHAND);
  ::sigaction(signal_number, &action, nullptr);
}

// Runs in the main thread in whatever loop it runs, a message box's own among them: a box
// that waits for an answer would keep the program from its end.
gboolean drain_wake_pipe(gint fd, GIOCondition, gpointer) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
  if (held_signal.load() != 0) dialogs_close_running();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void ending_signals_catch_all(void (*restore)()) {
  const std::lock_guard<std::mutex> hold(install_mutex());
  restore_hook = restore;
  for (int signal_number : kEndingSignals) catch_signal(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    catch_signal(signal_number);
  }
}

void ending_signals_catch_held() {
  const std::lock_guard<std::mutex> hold(install_mutex());
  if (wake_read.load() >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wake_read = ends[0];
  wake_write = ends[1];
  // High priority, so that it is not held up behind the text views' background layout.
  g_unix_fd_add_full(G_PRIORITY_HIGH, ends[0], G_IO_IN, drain_wake_pipe, nullptr, nullptr);
  for (int signal_number : kEndingSignals) {
    if (may_be_held(signal_number)) catch_signal(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    catch_signal(signal_number);
  }
}

void ending_signals_hold_all() {
  ending_signals_catch_held();
  hold_all = true;
}

int ending_signal_held() { return held_signal.load(); }

void ending_signal_raise_held() {
  const int signal_number = held_signal.load();
  if (signal_number == 0) return;
  ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
  sigset_t just_that;
  sigemptyset(&just_that);
  sigaddset(&just_that, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_that, nullptr);
  ::raise(signal_number);
}

}  // namespace plat
