// Unit tests of the program's event queue: the merging rule for window events, posted
// events in posting order from any thread, and event_wait woken by a post. No X display is
// needed: event_wait runs plain GLib passes when no toolkit is started.
#include "platform/events.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_names.h"
#include "platform/event_queue.h"
#include "platform/startup.h"
#include "platform/widgets.h"
#include "platform/windows.h"

namespace plat {
namespace {

std::vector<QueuedEvent> take_all() {
  std::vector<QueuedEvent> taken;
  QueuedEvent event;
  while (event_queue_take(&event)) taken.push_back(event);
  return taken;
}

struct MergeCase {
  const char* what;
  QueuedEvent first, second;
  std::size_t queued;
};

// Printed as its description, as it is named: its bytes would change with every build.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.what; }

class WindowEventMerging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(WindowEventMerging, EqualToTheLastIsNotQueuedAgain) {
  event_queue_clear();
  const MergeCase& c = GetParam();
  event_queue_window(c.first.code, c.first.window, c.first.widget, c.first.data);
  event_queue_window(c.second.code, c.second.window, c.second.widget, c.second.data);
  EXPECT_EQ(take_all().size(), c.queued) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowEventMerging,
    ::testing::Values(MergeCase{"same click twice", {3, 0, 5, 0}, {3, 0, 5, 0}, 1},
                      MergeCase{"same size notice twice", {6, 1, 0, 0}, {6, 1, 0, 0}, 1},
                      MergeCase{"other code", {3, 0, 5, 0}, {2, 0, 5, 0}, 2},
                      MergeCase{"other window", {2, 0, 0, 0}, {2, 1, 0, 0}, 2},
                      MergeCase{"other widget", {3, 0, 5, 0}, {3, 0, 6, 0}, 2},
                      MergeCase{"other data", {16, 0, 0, 1}, {16, 0, 0, 2}, 2}),
    scratch::CaseName<MergeCase>);

TEST(WindowEvents, OnlyTheLastQueuedEventCounts) {
  event_queue_clear();
  event_queue_window(3, 0, 5);
  event_queue_window(3, 0, 6);
  event_queue_window(3, 0, 5);
  const auto taken = take_all();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[2].widget, 5);
}

TEST(WindowEvents, TakingTheLastMakesAnEqualOneNewAgain) {
  event_queue_clear();
  event_queue_window(6, 0, 0);
  EXPECT_EQ(take_all().size(), 1u);
  event_queue_window(6, 0, 0);
  EXPECT_EQ(take_all().size(), 1u);
}

TEST(PostedEvents, NeverMergedAndInPostingOrder) {
  event_queue_clear();
  const std::vector<int> codes = {65539, 65539, 65540, 65539, 65536, 65536};
  for (int code : codes) event_queue_post(code);
  const auto taken = take_all();
  ASSERT_EQ(taken.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(taken[i].code, codes[i]);
    EXPECT_EQ(taken[i].window, 0);
    EXPECT_EQ(taken[i].widget, 0);
  }
}

TEST(PostedEvents, NotMergedWithAnEqualWindowEventBefore) {
  event_queue_clear();
  event_queue_window(65536, 0, 0);
  event_post(65536);
  EXPECT_EQ(take_all().size(), 2u);
}

TEST(PostedEvents, FromManyThreadsNoneLostEachThreadInOrder) {
  event_queue_clear();
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) event_post(kFirstCustomEvent + t * kEach + i);
    });
  }
  for (auto& p : posters) p.join();
  const auto taken = take_all();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const QueuedEvent& e : taken) {
    const int value = e.code - kFirstCustomEvent;
    const int thread = value / kEach;
    EXPECT_EQ(value % kEach, next[thread]) << "thread " << thread << " out of order";
    next[thread] = value % kEach + 1;
  }
}

TEST(DropWindow, DropsThatWindowsEventsAndKeepsTheRest) {
  event_queue_clear();
  event_queue_window(6, 1, 0);
  event_post(65539);
  event_queue_window(2, 0, 0);
  event_queue_window(3, 1, 10);
  event_queue_drop_window(1);
  const auto taken = take_all();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].code, 65539);
  EXPECT_EQ(taken[1].code, 2);
  event_post(65541);
  event_queue_drop_window(0);  // a custom event is no window event of window 0
  EXPECT_EQ(take_all().size(), 1u);
}

// A pass may end on a wake-up left from a post whose event was already taken.
int wait_for_event() {
  int code = EVENT_NONE;
  for (int pass = 0; pass < 3 && code == EVENT_NONE; ++pass) code = event_wait();
  return code;
}

TEST(EventWait, TakesQueuedEventsFirstInOrder) {
  event_queue_clear();
  event_queue_window(6, 2, 0);
  event_post(65537);
  EXPECT_EQ(event_wait(), 6);
  EXPECT_EQ(event_window(), 2);
  EXPECT_EQ(event_wait(), 65537);
  EXPECT_EQ(event_window(), 0);
  EXPECT_EQ(event_widget(), 0);
}

TEST(EventWait, ABlockedWaitIsWokenByAPostFromAnotherThread) {
  event_queue_clear();
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event_post(65540);
  });
  const int code = wait_for_event();
  poster.join();
  EXPECT_EQ(code, 65540);
}

TEST(EventWait, APassThatQueuedNothingGivesMinusOneAndKeepsTheCurrentEvent) {
  event_queue_clear();
  event_queue_window(3, 4, 7);
  event_post(65536);  // its wake-up stays pending while the events are taken directly
  EXPECT_EQ(event_wait(), 3);
  EXPECT_EQ(event_wait(), 65536);
  event_queue_window(3, 4, 7);
  EXPECT_EQ(event_wait(), 3);
  EXPECT_EQ(event_wait(), EVENT_NONE);
  EXPECT_EQ(event_window(), 4);
  EXPECT_EQ(event_widget(), 7);
}

// --- events of a real window ---------------------------------------------------------------

// An Xvfb of the test's own, ended with the object; display() is empty when it did not start.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_fds[0]);
      const std::string fd = std::to_string(pipe_fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string number;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A tab panel filled by the program posts a tab event only when the user switches tabs: not
// while the program adds its tabs, and not later, when the toolkit first lays the panel out
// and looks for the page to show. Runs in a child process, which starts the toolkit on a
// private display; its exit status carries the failed checks.
TEST(WindowEvents, TabsAddedByTheProgramPostNoTabEvent) {
  PrivateDisplay x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", x.display().c_str(), 1);
    char name[] = "events_test";
    char* argv[] = {name, nullptr};
    platform_startup(1, argv, StartupOptions());
    event_queue_clear();
    window_open(1, 0, 0, 400, 300, u"Tabs", WINDOW_CENTRED);
    widget_panel(5, 10, 10, 380, 280);
    widget_add_item(5, -1, u"first");
    widget_editor(6, 10, 10, 300, 200, EDITOR_READ_ONLY);
    widget_add_item(5, -1, u"second");
    widget_editor(7, 10, 10, 300, 200, EDITOR_READ_ONLY);
    widget_list_close();
    int failures = 0;
    // The layout, done now instead of at the toolkit's next idle turn.
    if (widget_get_attribute(5, ATTRIBUTE_WIDTH) <= 0) failures |= 2;
    event_post(EVENT_CUSTOM);
    // Every event queued up to the one posted after the layout, in order.
    for (int pass = 0; pass < 100000; ++pass) {
      const int code = event_wait();
      if (code == EVENT_WIDGET) failures |= 1;
      if (code == EVENT_CUSTOM) break;
    }
    _exit(failures);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a tab event came; 2: the panel was not laid out";
}

}  // namespace
}  // namespace plat
