#include "platform/events.h"

#include <glib.h>

#include <atomic>

#include "platform/ending_signals.h"
#include "platform/event_queue.h"
#include "platform/startup.h"

namespace plat {
namespace {

// The current event belongs to the main thread, the only caller of event_wait.
QueuedEvent g_current;

// One wake-up source at a time is enough: it only has to end the blocking pass.
std::atomic<bool> g_wake_pending{false};

gboolean end_pass(gpointer) {
  g_wake_pending = false;
  return G_SOURCE_REMOVE;
}

// Attaching a ready source from another thread wakes the context even when its owner is
// already blocked in poll, with no window between the check and the wait. High priority,
// so that it is not held up behind the text views' background layout.
void wake_main_loop() {
  if (g_wake_pending.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_HIGH, end_pass, nullptr, nullptr);
}

// A signal held back (ending_signals.h) is the program's close request, given once: the
// loops that go on after it (a box, the wait for an undo) get their own events.
bool take_held_signal() {
  static bool given = false;
  if (given || ending_signal_held() == 0) return false;
  given = true;
  g_current = QueuedEvent{EVENT_CLOSE, 0, 0, 0};
  return true;
}

bool take_current() {
  QueuedEvent event;
  if (!event_queue_take(&event)) return false;
  g_current = event;
  return true;
}

}  // namespace

int event_wait() {
  if (!take_held_signal() && !take_current()) {
    {
      const ToolkitRelease released;
      g_main_context_iteration(nullptr, TRUE);
    }
    if (!take_held_signal() && !take_current()) return EVENT_NONE;
  }
  return g_current.code;
}

int event_window() { return g_current.window; }

int event_widget() { return g_current.widget; }

void event_post(int code) {
  event_queue_post(code);
  wake_main_loop();
}

}  // namespace plat
