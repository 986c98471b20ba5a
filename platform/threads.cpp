#include "platform/threads.h"

#include <glib.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/startup.h"

namespace plat {
namespace {

constexpr std::size_t kThreadStackBytes = 1024 * 1024;

// The stop request of one thread. Shared between the list (thread_kill) and the thread
// itself, so that a kill that races with the thread's end touches live memory.
struct StopFlag {
  std::atomic<bool> requested{false};
  std::mutex mutex;
  std::condition_variable wake;
};

struct ThreadStart {
  ThreadProc proc;
  std::int32_t argument;
  ThreadId id;
  std::shared_ptr<StopFlag> flag;
};

struct ThreadList {
  std::mutex mutex;
  std::unordered_map<ThreadId, std::shared_ptr<StopFlag>> running;
  ThreadId next_id = 1;
  // Threads started and not yet ended, listed or not (a killed thread leaves the list at
  // once but may still run), and the signal of each end.
  long alive = 0;
  std::condition_variable ended;
};

// Threads marked by thread_must_finish that still run; changed under the list's mutex, read
// by signal handlers too.
std::atomic<int> g_finishing{0};
static_assert(std::atomic<int>::is_always_lock_free, "read by signal handlers");
thread_local bool t_must_finish = false;

// Never destroyed: detached threads may still leave the list while the process exits.
ThreadList& thread_list() {
  static ThreadList* list = new ThreadList;
  return *list;
}

thread_local StopFlag* t_stop_flag = nullptr;

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  t_stop_flag = start->flag.get();
  start->proc(start->argument);
  t_stop_flag = nullptr;
  ThreadList& list = thread_list();
  std::lock_guard<std::mutex> hold(list.mutex);
  if (t_must_finish) {
    t_must_finish = false;
    --g_finishing;
  }
  auto it = list.running.find(start->id);
  if (it != list.running.end() && it->second == start->flag) list.running.erase(it);
  --list.alive;
  list.ended.notify_all();
  g_main_context_wakeup(nullptr);
  return nullptr;
}

void forget_unstarted(ThreadList& list, ThreadId id) {
  std::lock_guard<std::mutex> hold(list.mutex);
  list.running.erase(id);
  --list.alive;
}

// Sets the stop request and wakes a thread_pause that waits on it.
void request_stop(StopFlag& flag) {
  {
    // Set under the flag's mutex so that a thread_pause between its check and its wait
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> hold(flag.mutex);
    flag.requested.store(true);
  }
  flag.wake.notify_all();
}

}  // namespace

ThreadId thread_create(ThreadProc proc, std::int32_t argument) {
  if (proc == nullptr) return 0;
  ThreadList& list = thread_list();
  auto start = std::make_unique<ThreadStart>();
  start->proc = proc;
  start->argument = argument;
  start->flag = std::make_shared<StopFlag>();
  {
    // Listed before it runs, so that a thread that ends at once finds itself to remove.
    std::lock_guard<std::mutex> hold(list.mutex);
    start->id = list.next_id++;
    list.running.emplace(start->id, start->flag);
    ++list.alive;
  }
  const ThreadId id = start->id;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    forget_unstarted(list, id);
    return 0;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kThreadStackBytes);
  pthread_t thread;
  ThreadStart* raw = start.release();
  const int rc = pthread_create(&thread, &attr, thread_main, raw);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete raw;
    forget_unstarted(list, id);
    return 0;
  }
  return id;
}

void thread_kill(ThreadId id) {
  ThreadList& list = thread_list();
  std::shared_ptr<StopFlag> flag;
  {
    std::lock_guard<std::mutex> hold(list.mutex);
    auto it = list.running.find(id);
    if (it == list.running.end()) return;
    flag = it->second;
    list.running.erase(it);
  }
  request_stop(*flag);
}

namespace {

// Asks every listed thread to stop and forgets them.
void stop_listed(ThreadList& list) {
  std::vector<std::shared_ptr<StopFlag>> flags;
  {
    std::lock_guard<std::mutex> hold(list.mutex);
    for (auto& [id, flag] : list.running) flags.push_back(flag);
    list.running.clear();
  }
  for (const auto& flag : flags) request_stop(*flag);
}

}  // namespace

bool thread_stop_all(long bound_ms) {
  ThreadList& list = thread_list();
  stop_listed(list);
  // A worker that ends the layer waits for the others, never for itself.
  const long self = t_stop_flag != nullptr ? 1 : 0;
  // A worker may be waiting for the toolkit lock that the main thread holds; it is given
  // up for the wait. After a lost X connection the toolkit is not touched at all.
  const bool toolkit = self == 0 && !platform_display_lost();
  const ToolkitRelease released(toolkit);
  std::unique_lock<std::mutex> hold(list.mutex);
  if (list.ended.wait_for(hold, std::chrono::milliseconds(bound_ms > 0 ? bound_ms : 0),
                          [&list, self] { return list.alive <= self; })) {
    return true;
  }
  // A worker in the middle of a change leaves it finished or undone, however long that
  // takes: ended here, it would leave the change half done.
  const int self_finishing = t_must_finish ? 1 : 0;
  while (list.alive > self && g_finishing.load() > self_finishing) {
    if (!toolkit) {
      list.ended.wait(hold);
      continue;
    }
    // The main thread keeps the windows answering meanwhile (drawing, the window manager's
    // pings), so that nobody takes the program for hung and kills it; each worker's end
    // wakes this pass.
    hold.unlock();
    g_main_context_iteration(nullptr, TRUE);
    hold.lock();
  }
  return list.alive <= self;
}

void thread_finish_marked() {
  ThreadList& list = thread_list();
  stop_listed(list);
  const int self_finishing = t_must_finish ? 1 : 0;
  std::unique_lock<std::mutex> hold(list.mutex);
  list.ended.wait(hold, [self_finishing] { return g_finishing.load() <= self_finishing; });
}

bool thread_must_finish() {
  if (t_stop_flag == nullptr) return true;
  // Before the mark, so that no signal in between finds it without its handler.
  ending_signals_catch_held();
  ThreadList& list = thread_list();
  // The stop request is read under the list's mutex, which thread_stop_all takes after it
  // has asked: either the request is seen here, or the mark is seen there.
  std::lock_guard<std::mutex> hold(list.mutex);
  if (t_stop_flag->requested.load()) return false;
  if (!t_must_finish) {
    t_must_finish = true;
    ++g_finishing;
  }
  return true;
}

bool threads_finishing() { return g_finishing.load() > 0; }

bool thread_stop_requested() { return t_stop_flag != nullptr && t_stop_flag->requested.load(); }

bool thread_pause(long ms) {
  StopFlag* flag = t_stop_flag;
  if (flag == nullptr) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  std::unique_lock<std::mutex> hold(flag->mutex);
  if (ms > 0) {
    flag->wake.wait_for(hold, std::chrono::milliseconds(ms),
                        [flag] { return flag->requested.load(); });
  }
  return !flag->requested.load();
}

}  // namespace plat
