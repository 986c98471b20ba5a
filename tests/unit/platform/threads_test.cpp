// Unit tests of worker threads and their cooperative stop, also inside the waits for
// program output and a program's end. They show that a wait was cut short by what it
// returns and by the program it waited for still running, never by the time it took.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/programs.h"
#include "platform/text.h"
#include "scratch.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// A bound on waiting for a worker: reached only when a stop did not cut its wait short (the
// programs it waits for run far longer), so it may be generous for a loaded machine.
constexpr auto kBound = std::chrono::seconds(60);

// What a worker reports back; reset by each test.
std::atomic<int> g_done{0};
std::atomic<std::int32_t> g_argument{0};
std::atomic<bool> g_result{false};
std::atomic<bool> g_stop_seen{false};
std::atomic<long> g_handle{0};

void reset_reports() {
  g_done = 0;
  g_argument = 0;
  g_result = false;
  g_stop_seen = false;
  g_handle = 0;
}

// Waits, within kBound, for count workers to report that they are done.
bool await_done(int count = 1) {
  const auto end = Clock::now() + kBound;
  while (g_done.load() < count && Clock::now() < end) thread_pause(10);
  return g_done.load() >= count;
}

bool await_handle() {
  const auto end = Clock::now() + kBound;
  while (g_handle.load() == 0 && Clock::now() < end) thread_pause(10);
  return g_handle.load() != 0;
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

void pause_for(std::int32_t ms) {
  g_result = thread_pause(ms);
  g_stop_seen = thread_stop_requested();
  ++g_done;
}

TEST(ThreadPause, SleepsWhenNotStopped) {
  reset_reports();
  thread_create(pause_for, 30);
  ASSERT_TRUE(await_done());
  EXPECT_TRUE(g_result.load());
  EXPECT_FALSE(g_stop_seen.load());
}

// A pause of ten minutes that ends within the bound, saying it was stopped, was cut short.
TEST(ThreadKill, EndsAPause) {
  reset_reports();
  const ThreadId id = thread_create(pause_for, 600000);
  ASSERT_NE(id, 0u);
  thread_kill(id);
  thread_kill(id);  // no longer listed
  ASSERT_TRUE(await_done());
  EXPECT_FALSE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
}

TEST(ThreadKill, StopsOnlyThatThread) {
  reset_reports();
  const ThreadId stopped = thread_create(pause_for, 600000);
  const ThreadId other = thread_create(record_argument, 7);
  ASSERT_TRUE(await_done());  // the other one
  thread_kill(stopped);
  ASSERT_TRUE(await_done(2));
  EXPECT_EQ(g_argument.load(), 7);
  thread_kill(other);
}

// A program that runs far longer than any bound here, unless it is ended.
const Args kLongSleep = {u"600"};

// Waits for the output of a program that writes nothing; whether that program was still
// running once the wait returned tells a cut-short wait from one that ran to the end.
void read_from_sleeper(std::int32_t) {
  const ProgramHandle handle = program_run(u"sleep", kLongSleep, u"", RUN_HANDLE | RUN_STDOUT);
  g_handle = handle;
  const Text line = program_read_line(handle);
  g_result = line.empty() && program_exit_code(handle) == -1;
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
  thread_pause(50);  // most likely inside the read by now; at its start the stop counts too
  thread_kill(id);
  ASSERT_TRUE(await_done());
  EXPECT_TRUE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
  EXPECT_FALSE(program_is_valid(g_handle.load()));
}

void wait_for_sleeper(std::int32_t) {
  const ProgramHandle handle = program_run(u"sleep", kLongSleep, u"", RUN_HANDLE);
  g_handle = handle;
  g_result = program_wait(handle) || program_exit_code(handle) != -1;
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
}

// A folder whose removal ends the program of run_and_wait (set before the worker starts).
std::string g_gate;

// The program keeps running after the stop, until the test removes its folder; the run lets
// go of it (and of the test's output) at once.
void run_and_wait(std::int32_t) {
  g_handle = 1;
  const std::string script = "exec >/dev/null 2>&1; while [ -d \"$0\" ]; do sleep 0.05; done";
  g_result =
      program_run(u"/bin/sh", {u"-c", from_utf8(script), from_utf8(g_gate)}, u"", RUN_WAIT) == 1;
  g_stop_seen = thread_stop_requested();
  ++g_done;
}

TEST(ThreadKill, EndsARunThatWaits) {
  reset_reports();
  // The program cannot end while the folder is there, so a run that waited for its end
  // would not be done within the bound.
  const scratch::Folder folder;
  g_gate = folder.path().string();
  const ThreadId id = thread_create(run_and_wait, 0);
  ASSERT_TRUE(await_handle());
  thread_pause(50);
  thread_kill(id);
  ASSERT_TRUE(await_done());
  EXPECT_FALSE(g_result.load());
  EXPECT_TRUE(g_stop_seen.load());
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

// Pauses until asked to stop, then takes a while to let go of what it holds: the end that a
// join has to wait for.
void pause_then_clean_up(std::int32_t) {
  while (thread_pause(1000)) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ++g_done;
}

std::atomic<bool> g_release{false};

// Ignores every stop request until the test releases it.
void deaf_until_released(std::int32_t) {
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_done;
}

TEST(ThreadStopAll, StopsEveryWorkerAndWaitsUntilEachHasEnded) {
  reset_reports();
  ASSERT_NE(thread_create(pause_then_clean_up, 0), 0u);
  ASSERT_NE(thread_create(pause_then_clean_up, 0), 0u);
  // One already asked to stop and gone from the list, still cleaning up: waited for too.
  const ThreadId killed = thread_create(pause_then_clean_up, 0);
  ASSERT_NE(killed, 0u);
  thread_kill(killed);
  EXPECT_TRUE(thread_stop_all(10000));
  EXPECT_EQ(g_done.load(), 3);
  EXPECT_TRUE(thread_stop_all(0));  // nothing left
}

TEST(ThreadStopAll, SaysSoWhenAWorkerOutlivesTheBound) {
  reset_reports();
  g_release = false;
  ASSERT_NE(thread_create(deaf_until_released, 0), 0u);
  EXPECT_FALSE(thread_stop_all(20));
  EXPECT_EQ(g_done.load(), 0);
  g_release = true;
  EXPECT_TRUE(thread_stop_all(10000));
  EXPECT_EQ(g_done.load(), 1);
}

void stop_all_from_a_worker(std::int32_t) {
  g_result = thread_stop_all(10000);
  ++g_done;
}

TEST(ThreadStopAll, AWorkerWaitsForTheOthersNotForItself) {
  reset_reports();
  ASSERT_NE(thread_create(pause_then_clean_up, 0), 0u);
  ASSERT_NE(thread_create(stop_all_from_a_worker, 0), 0u);
  ASSERT_TRUE(await_done(2));
  EXPECT_TRUE(g_result.load());
  EXPECT_TRUE(thread_stop_all(10000));
}

// Marks itself as in the middle of a change, as an update does before its first step, then
// works on far past the test's bound without looking at its stop request, as an undo does.
void mark_then_finish_a_change(std::int32_t) {
  g_result = thread_must_finish();
  g_argument = 1;  // marked
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ++g_done;
}

TEST(ThreadMustFinish, IsWaitedForBeyondTheBound) {
  reset_reports();
  ASSERT_NE(thread_create(mark_then_finish_a_change, 0), 0u);
  const auto end = Clock::now() + kBound;
  while (g_argument.load() == 0 && Clock::now() < end) thread_pause(1);
  ASSERT_EQ(g_argument.load(), 1) << "the worker marked itself";
  EXPECT_TRUE(g_result.load());
  EXPECT_TRUE(threads_finishing());
  EXPECT_TRUE(thread_stop_all(20)) << "the bound cut the change short";
  EXPECT_EQ(g_done.load(), 1);
  EXPECT_FALSE(threads_finishing());
}

// Waits until it is asked to stop, then tries to begin a change, then ignores every stop
// request until the test releases it.
void begin_a_change_once_stopped(std::int32_t) {
  while (thread_pause(1000)) {
  }
  g_result = thread_must_finish();
  g_argument = 1;  // tried
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_done;
}

TEST(ThreadMustFinish, RefusedOnceAskedToStopAndTheBoundStays) {
  reset_reports();
  g_release = false;
  g_result = true;
  const ThreadId id = thread_create(begin_a_change_once_stopped, 0);
  ASSERT_NE(id, 0u);
  thread_kill(id);
  const auto end = Clock::now() + kBound;
  while (g_argument.load() == 0 && Clock::now() < end) thread_pause(1);
  ASSERT_EQ(g_argument.load(), 1);
  const bool refused = !g_result.load();
  const bool finishing = threads_finishing();
  // A marked worker would be waited for without end, and it waits for the release.
  if (!refused || finishing) g_release = true;
  EXPECT_TRUE(refused) << "a change begun after the stop request";
  EXPECT_FALSE(finishing);
  if (refused && !finishing) {
    EXPECT_FALSE(thread_stop_all(20));
  }
  g_release = true;
  EXPECT_TRUE(thread_stop_all(10000));
}

}  // namespace
}  // namespace plat
