#include "platform/event_queue.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace plat {
namespace {

struct EventQueue {
  std::mutex mutex;
  std::deque<QueuedEvent> events;
};

// Never destroyed: a worker may still post while the process exits.
EventQueue& queue() {
  static EventQueue* q = new EventQueue;
  return *q;
}

bool same_event(const QueuedEvent& a, const QueuedEvent& b) {
  return a.code == b.code && a.window == b.window && a.widget == b.widget && a.data == b.data;
}

}  // namespace

void event_queue_window(int code, int window, int widget, std::int64_t data) {
  const QueuedEvent event{code, window, widget, data};
  EventQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.mutex);
  // Only window events merge: a burst of equal notices (sizes while dragging, repeated
  // clicks not yet taken) counts once, while posted events always count.
  if (code < kFirstCustomEvent && !q.events.empty() && same_event(q.events.back(), event)) return;
  q.events.push_back(event);
}

void event_queue_post(int code) {
  EventQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.mutex);
  q.events.push_back(QueuedEvent{code, 0, 0, 0});
}

bool event_queue_take(QueuedEvent* event) {
  EventQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.mutex);
  if (q.events.empty()) return false;
  *event = q.events.front();
  q.events.pop_front();
  return true;
}

void event_queue_drop_window(int window) {
  EventQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.mutex);
  q.events.erase(std::remove_if(q.events.begin(), q.events.end(),
                                [window](const QueuedEvent& e) {
                                  return e.code < kFirstCustomEvent && e.window == window;
                                }),
                 q.events.end());
}

void event_queue_clear() {
  EventQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.mutex);
  q.events.clear();
}

}  // namespace plat
