// Unit tests of the signals held back while a worker finishes a change: each runs in a child
// process of its own, whose signal actions it may change, and reports through a pipe what
// the child saw before the signal ended it.
#include "platform/ending_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/threads.h"

namespace plat {
namespace {

std::atomic<bool> g_raised{false};
std::atomic<bool> g_release{false};

// Marks itself as in the middle of a change, sends itself the signal, and works on until
// released, as an update's undo does.
void mark_raise_and_finish(std::int32_t signal_number) {
  if (!thread_must_finish()) return;
  raise(signal_number);
  g_raised = true;
  while (!g_release.load()) thread_pause(1);
}

// Runs body in a child; returns its raw wait status and what it wrote to report.
int run_in_child(const std::function<int(int report)>& body, std::string& reported) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    // SIGQUIT and the others whose default action dumps core leave no core file behind.
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    _exit(body(pipe_ends[1]));
  }
  close(pipe_ends[1]);
  // A child whose wait never ends is killed instead of holding up the test: not by a
  // signal of its own, as SIGALRM is one of those held back.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[64];
  for (;;) {
    struct pollfd ready = {pipe_ends[0], POLLIN, 0};
    if (poll(&ready, 1, 100) == 0) {
      if (std::chrono::steady_clock::now() < end) continue;
      reported += "(killed: it never ended)";
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    reported.append(buffer, got);
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void report(int fd, const char* what) {
  if (write(fd, what, strlen(what)) < 0) _exit(90);
}

// Every signal whose default action ends the process and that may be caught, but a crash's:
// what a user, a logout, a script or a limit sends.
std::vector<int> held_signals() {
  std::vector<int> held = {SIGTERM, SIGINT,   SIGHUP,       SIGQUIT,   SIGUSR1, SIGUSR2,
                           SIGALRM, SIGPIPE,  SIGXFSZ,      SIGVTALRM, SIGPROF, SIGIO,
                           SIGPWR,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  return held;
}

// Asks for a close request and the end by the first held signal, as the program's main loop
// and end path do: "held," when it came as a close request of window 0.
int take_close_and_end(int fd, int signal_number) {
  int code;
  do {
    code = event_wait();
  } while (code != EVENT_CLOSE);
  if (event_window() != 0) report(fd, "not window 0,");
  if (ending_signal_held() == signal_number) report(fd, "held,");
  g_release = true;
  if (!thread_stop_all(0)) report(fd, "the change was cut short,");
  ending_signal_raise_held();
  return 11;
}

TEST(EndingSignals, HeldUntilTheChangeIsFinishedAndTheEndComesAsACloseRequest) {
  for (int signal_number : held_signals()) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string reported;
    const int status = run_in_child(
        [signal_number](int fd) {
          if (thread_create(mark_raise_and_finish, signal_number) == 0) return 10;
          return take_close_and_end(fd, signal_number);
        },
        reported);
    EXPECT_EQ(reported, "held,");
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
}

TEST(EndingSignals, IgnoredAtStartStaysIgnored) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string reported;
    const int status = run_in_child(
        [signal_number](int) {
          signal(signal_number, SIG_IGN);
          g_release = true;
          if (thread_create(mark_raise_and_finish, signal_number) == 0) return 10;
          for (int waited = 0; !g_raised.load(); ++waited) {
            if (waited == 60000) return 14;  // the worker never sent the signal
            thread_pause(1);
          }
          if (!thread_stop_all(10000)) return 12;
          if (ending_signal_held() != 0) return 13;
          ending_signal_raise_held();
          return 7;
        },
        reported);
    ASSERT_TRUE(WIFEXITED(status)) << "the ignored signal ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 7) << "13: the ignored signal was held; 14: it was never sent";
  }
}

// A crash cannot wait: the process ends by it at once, even in the middle of a change.
TEST(EndingSignals, ACrashIsNeverHeld) {
  std::vector<int> crashes = {SIGILL, SIGABRT, SIGSYS, SIGTRAP};
#if !defined(__SANITIZE_ADDRESS__)
  // A sanitizer takes these over and reports them as faults of the test.
  crashes.insert(crashes.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
  for (int signal_number : crashes) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string reported;
    const int status = run_in_child(
        [signal_number](int fd) {
          ending_signals_catch_all(nullptr);
          ending_signals_hold_all();
          if (thread_create(mark_raise_and_finish, signal_number) == 0) return 10;
          for (int waited = 0; !g_raised.load(); ++waited) {
            if (waited == 60000) return 14;
            thread_pause(1);
          }
          report(fd, "lived on");
          g_release = true;
          thread_stop_all(10000);
          return 7;
        },
        reported);
    EXPECT_EQ(reported, "");
    // A sanitizer's own handler of a fault may end the process with a status of its own.
    EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 7 || WEXITSTATUS(status) == 14))
        << "exit status " << WEXITSTATUS(status);
  }
}

// The first signal decides the end; a later one of another kind changes nothing.
TEST(EndingSignals, TheFirstOfTwoHeldSignalsEndsTheProgram) {
  for (const auto& [first, second] : {std::pair<int, int>{SIGHUP, SIGTERM}, {SIGQUIT, SIGINT}}) {
    SCOPED_TRACE(strsignal(first));
    std::string reported;
    const int status = run_in_child(
        [first = first, second = second](int fd) {
          ending_signals_hold_all();
          raise(first);
          raise(second);
          return take_close_and_end(fd, first);
        },
        reported);
    EXPECT_EQ(reported, "held,");
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), first);
  }
}

// Once the program holds every end, a signal outside any change comes as a close request
// too, and ends the program once it has taken its close path.
TEST(EndingSignals, HeldOutsideAChangeOnceTheProgramHoldsEveryEnd) {
  for (int signal_number : held_signals()) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string reported;
    const int status = run_in_child(
        [signal_number](int fd) {
          ending_signals_hold_all();
          raise(signal_number);
          report(fd, "went on,");
          return take_close_and_end(fd, signal_number);
        },
        reported);
    EXPECT_EQ(reported, "went on,held,");
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
}

// The close request is given once: a loop that goes on after it (a box, a wait for the
// undo) gets its own events, not the same request again and again.
TEST(EndingSignals, TheCloseRequestIsGivenOnce) {
  std::string reported;
  const int status = run_in_child(
      [](int fd) {
        ending_signals_hold_all();
        raise(SIGTERM);
        raise(SIGHUP);
        if (event_wait() == EVENT_CLOSE) report(fd, "close,");
        event_post(EVENT_CUSTOM + 5);
        const int next = event_wait();
        report(fd, next == EVENT_CUSTOM + 5 ? "posted" : next == EVENT_CLOSE ? "close" : "other");
        return 7;
      },
      reported);
  EXPECT_EQ(reported, "close,posted");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Without a worker in the middle of a change, the signal ends the process at once.
TEST(EndingSignals, EndAtOnceOutsideAChange) {
  std::string reported;
  const int status = run_in_child(
      [](int fd) {
        ending_signals_catch_held();
        raise(SIGTERM);
        report(fd, "lived on");
        return 7;
      },
      reported);
  EXPECT_EQ(reported, "");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace plat
