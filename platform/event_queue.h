// The program's event queue, shared by the windows, the widgets and event_post. It has a
// lock of its own, so any thread may queue without the toolkit lock. Layer-internal.
#pragma once

#include <cstdint>

namespace plat {

/// One event as the program sees it: its code and where it happened. A custom event
/// (code 65536 and above) is an event of window 0 and widget 0.
struct QueuedEvent {
  int code = 0;
  int window = 0;
  int widget = 0;
  std::int64_t data = 0;
};

constexpr int kFirstCustomEvent = 65536;

/// Queues a window event, unless the event waiting last in the queue is equal in code,
/// window, widget and data. Any thread.
void event_queue_window(int code, int window, int widget, std::int64_t data = 0);
/// Queues a custom event of window 0, widget 0 at the end, never merged. Any thread.
void event_queue_post(int code);
/// Takes the oldest event into *event; false when the queue is empty.
bool event_queue_take(QueuedEvent* event);
/// Drops the queued window events (codes below 65536) of that window.
void event_queue_drop_window(int window);
/// Drops every queued event.
void event_queue_clear();

}  // namespace plat
