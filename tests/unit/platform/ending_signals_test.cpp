// Unit tests of the signals held back while a worker finishes a change: each runs in a child
// process of its own, whose signal actions it may change, and reports through a pipe what
// the child saw before the signal ended it.
#include "platform/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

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
    alarm(60);  // a wait that never ends ends the child instead of the test
    _exit(body(pipe_ends[1]));
  }
  close(pipe_ends[1]);
  char buffer[64];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) reported.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void report(int fd, const char* what) {
  if (write(fd, what, strlen(what)) < 0) _exit(90);
}

TEST(EndingSignals, HeldUntilTheChangeIsFinishedAndTheEndComesAsACloseRequest) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string reported;
    const int status = run_in_child(
        [signal_number](int fd) {
          if (thread_create(mark_raise_and_finish, signal_number) == 0) return 10;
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
