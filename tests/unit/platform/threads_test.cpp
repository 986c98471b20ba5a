// Unit tests of worker threads and their cooperative stop, also inside the waits for
// program output and a program's end.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/programs.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// What a worker reports back; reset by each test.
std::atomic<int> g_done{0};
std::atomic<std::int32_t> g_argument{0};
std::atomic<bool> g_result{false};
std::atomic<bool> g_stop_seen{false};
std::atomic<long> g_handle{0};
std::atomic<long> g_elapsed_ms{-1};

void reset_reports() {
  g_done = 0;
  g_argument = 0;
  g_result = false;
  g_stop_seen = false;
  g_handle = 0;
  g_elapsed_ms = -1;
}

// Waits up to five seconds for count workers to report that they are done.
bool await_done(int count = 1) {
  for (int i = 0; i < 500 && g_done.load() < count; ++i) thread_pause(10);
  return g_done.load() >= count;
}

bool await_handle() {
  for (int i = 0; i < 500 && g_handle.load() == 0; ++i) thread_pause(10);
  return g_handle.load() != 0;
}

long ms_since(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void record_argument(std::int32_t argument) {
  g_argument = argument;
  g_stop_seen = thread_stop_requested();
  ++g_done;
}

TEST(ThreadCreate, PassesTheArgumentUnchanged) {
  const std::vector<std::int32_t> cases = {0, 1, -1, 65536, INT32_MAX, INT32_MIN};
  for (std::int32_t argument : cases) {
    reset_reports();
    g_argument = argument == 0 ? 1 : 0;
    const ThreadId id = thread_create(record_argument, argument);
    EXPECT_NE(id, 0u) << argument;
    ASSERT_TRUE(await_done()) << argument;
    EXPECT_EQ(g_argument.load(), argument);
    EXPECT_FALSE(g_stop_seen.load());
    thread_kill(id);  // ended and gone from the list: left alone
  }
}

TEST(ThreadCreate, IdsAreDistinct) {
  reset_reports();
  const ThreadId a = thread_create(record_argument, 1);
  const ThreadId b = thread_create(record_argument, 2);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(await_done(2));
  EXPECT_EQ(thread_create(nullptr, 0), 0u);
}

TEST(ThreadStopRequested, FalseOutsideWorkers) {
  EXPECT_FALSE(thread_stop_requested());
  EXPECT_TRUE(thread_pause(0));
  EXPECT_TRUE(thread_pause(5));
  thread_kill(0);
  thread_kill(123456789);
  EXPECT_FALSE(thread_stop_requested());
}

void pause_long(std::int32_t ms) {
  const auto start = Clock::now();
  g_result = thread_pause(ms);
  g_elapsed_ms = ms_since(start);
  g_stop_seen = thread_stop_requested();
  ++g_done;
}

TEST(ThreadPause, SleepsWhenNotStopped) {
  reset_reports();
  thread_create(pause_long, 30);
  ASSERT_TRUE(await_done());
  EXPECT_TRUE(g_result.load());
  EXPECT_GE(g_elapsed_ms.load(), 25);
  EXPECT_FALSE(g_stop_seen.load());
}

TEST(ThreadKill, EndsAPausePromptly) {
  reset_reports();
  const ThreadId id = thread_create(pause_long, 30000);
  ASSERT_NE(id, 0u);
  thread_pause(20);
  thread_kill(id);
  thread_kill(id);  // no longer listed
  ASSERT_TRUE(await_done());
  EXPECT_FALSE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
  EXPECT_LT(g_elapsed_ms.load(), 5000);
}

TEST(ThreadKill, StopsOnlyThatThread) {
  reset_reports();
  const ThreadId stopped = thread_create(pause_long, 30000);
  const ThreadId other = thread_create(record_argument, 7);
  ASSERT_TRUE(await_done());  // the other one
  thread_kill(stopped);
  ASSERT_TRUE(await_done(2));
  EXPECT_EQ(g_argument.load(), 7);
  thread_kill(other);
}

// Waits for the output of a program that writes nothing for half a minute.
void read_from_sleeper(std::int32_t) {
  const ProgramHandle handle = program_run(u"sleep", {u"30"}, u"", RUN_HANDLE | RUN_STDOUT);
  const auto start = Clock::now();
  g_handle = handle;
  const Text line = program_read_line(handle);
  g_elapsed_ms = ms_since(start);
  g_result = line.empty();
  g_stop_seen = thread_stop_requested();
  program_kill(handle);
  program_close(handle);
  ++g_done;
}

TEST(ThreadKill, EndsAWaitForProgramOutput) {
  reset_reports();
  const ThreadId id = thread_create(read_from_sleeper, 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(await_handle());
  thread_pause(50);
  thread_kill(id);
  ASSERT_TRUE(await_done());
  EXPECT_TRUE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
  EXPECT_LT(g_elapsed_ms.load(), 5000);
  EXPECT_FALSE(program_is_valid(g_handle.load()));
}

void wait_for_sleeper(std::int32_t) {
  const ProgramHandle handle = program_run(u"sleep", {u"30"}, u"", RUN_HANDLE);
  const auto start = Clock::now();
  g_handle = handle;
  g_result = program_wait(handle);
  g_elapsed_ms = ms_since(start);
  g_stop_seen = thread_stop_requested();
  program_kill(handle);
  program_close(handle);
  ++g_done;
}

TEST(ThreadKill, EndsAWaitForAProgramsEnd) {
  reset_reports();
  const ThreadId id = thread_create(wait_for_sleeper, 0);
  ASSERT_TRUE(await_handle());
  thread_pause(50);
  thread_kill(id);
  ASSERT_TRUE(await_done());
  EXPECT_FALSE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
  EXPECT_LT(g_elapsed_ms.load(), 5000);
}

// The program keeps running after the stop; it lets go of the test's output at once.
void run_and_wait(std::int32_t) {
  const auto start = Clock::now();
  g_handle = 1;
  g_result = program_run(u"/bin/sh", {u"-c", u"exec >/dev/null 2>&1; sleep 2"}, u"", RUN_WAIT) == 1;
  g_elapsed_ms = ms_since(start);
  g_stop_seen = thread_stop_requested();
  ++g_done;
}

TEST(ThreadKill, EndsARunThatWaits) {
  reset_reports();
  const ThreadId id = thread_create(run_and_wait, 0);
  ASSERT_TRUE(await_handle());
  thread_pause(50);
  thread_kill(id);
  ASSERT_TRUE(await_done());
  EXPECT_FALSE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
  EXPECT_LT(g_elapsed_ms.load(), 1500);
}

void read_lines(std::int32_t) {
  const ProgramHandle handle = program_run(u"/bin/sh", {u"-c", u"echo one; sleep 0.05; echo two"},
                                           u"", RUN_HANDLE | RUN_STDOUT);
  g_result = program_read_line(handle) == u"one" && program_read_line(handle) == u"two" &&
             program_read_line(handle).empty() && !program_running(handle) &&
             program_exit_code(handle) == 0;
  program_close(handle);
  ++g_done;
}

TEST(ThreadCreate, WorkersReadProgramOutput) {
  reset_reports();
  ASSERT_NE(thread_create(read_lines, 0), 0u);
  ASSERT_TRUE(await_done());
  EXPECT_TRUE(g_result.load());
}

}  // namespace
}  // namespace plat
