// The program's events: window events queued by the toolkit's notices, and custom events
// posted from any thread.
#pragma once

namespace plat {

enum EventCode : int {
  EVENT_NONE = -1,  // a pass of the toolkit brought no event
  EVENT_MENU = 1,
  EVENT_CLOSE = 2,   // the window's close button or the window manager's close command
  EVENT_WIDGET = 3,  // a button clicked or a tab switched; event_widget tells which
  EVENT_REPAINT = 4,
  EVENT_MOVED = 5,
  EVENT_SIZE = 6,  // the inner size differs from the last one reported
  EVENT_ACTIVATED = 7,
  EVENT_DEACTIVATED = 8,
  EVENT_MINIMISED = 12,
  EVENT_MAXIMISED = 13,
  EVENT_RESTORED = 14,
  EVENT_CUSTOM = 65536,  // event_post codes start here
};

/// Takes the next queued event and returns its code. With an empty queue it gives up the
/// toolkit lock, runs one blocking pass of the toolkit's event processing (woken by the
/// window system, a timer or event_post), takes the lock again and returns the event that
/// the pass queued, or -1 when it queued none. A signal held back (thread_must_finish,
/// platform_hold_ends) comes first, once, as a close request of window 0. Main thread only.
int event_wait();
/// The window number of the current event (0 for a custom event and before any event).
int event_window();
/// The widget number of the current event (0 for a custom event and for window events).
int event_widget();
/// Appends a custom event (window 0, widget 0) and wakes a blocked event_wait at once.
/// Any thread; takes only the queue's own lock. Never merged; taken in posting order.
void event_post(int code);

}  // namespace plat
