/*
 * Keeps numbered top-level windows in the shared GUI table and turns the window system's notices
 * into queued window events. window_open builds a GTK toplevel holding a fixed layout, makes that
 * layout the only current container, and connects the signal handlers with the window's number as
 * their data. It then runs the toolkit until the first configure notice and drops whatever those
 * handlers queued. destroy_window takes the entry out of the table before releasing the window.
 * desktop_examine fills the monitor table that desktop_height reads.
 */
#include "platform/windows.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/gui_table.h"
#include "platform/startup.h"

namespace plat {
namespace {

// Smallest width and height, in pixels, that a resizable window may be given by the user.
constexpr int kMinimumSize = 30;
constexpr guint kFirstNoticeWaitMs = 500;

// Heap-allocated on first use and not destroyed at exit; desktop_examine refills it and
// desktop_height reads it.
std::vector<int>& monitor_heights() {
  static std::vector<int>* heights = new std::vector<int>;
  return *heights;
}

// Signal data is an int packed with GINT_TO_POINTER: the window's number, or the flags for
// apply_frame.
int number_of(gpointer data) { return GPOINTER_TO_INT(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  event_queue_window(EVENT_CLOSE, number_of(data), 0);
  return TRUE;  // the program decides; the window stays
}

// Stores the size on every notice. EVENT_MOVED is posted only when the position differs from the
// stored one, and EVENT_SIZE only when the size differs from reported_width and reported_height.
// window_open seeds those with the size asked for, so a first notice of 400x300 for a 400x300
// window posts no size event. The configured flag is what await_first_notice waits on.
gboolean on_configure(GtkWidget*, GdkEventConfigure* notice, gpointer data) {
  const int number = number_of(data);
  WindowEntry* entry = find_window(number);
  if (!entry) return FALSE;
  entry->configured = true;
  entry->width = notice->width;
  entry->height = notice->height;
  if (notice->x != entry->x || notice->y != entry->y) {
    entry->x = notice->x;
    entry->y = notice->y;
    event_queue_window(EVENT_MOVED, number, 0);
  }
  if (notice->width != entry->reported_width || notice->height != entry->reported_height) {
    entry->reported_width = notice->width;
    entry->reported_height = notice->height;
    event_queue_window(EVENT_SIZE, number, 0);
  }
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  // Focus-in and focus-out share this handler; focus->in picks the event.
  event_queue_window(focus->in ? EVENT_ACTIVATED : EVENT_DEACTIVATED, number_of(data), 0);
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
  const GdkWindowState changed = state->changed_mask;
  const GdkWindowState now = state->new_window_state;
  int code = 0;
  // When both states change in one notice, minimising wins over maximising. Leaving either state
  // gives EVENT_RESTORED, for example un-maximising, where changed has MAXIMIZED and now lacks it.
  // Other state changes post nothing.
  if ((changed & GDK_WINDOW_STATE_ICONIFIED) && (now & GDK_WINDOW_STATE_ICONIFIED)) {
    code = EVENT_MINIMISED;
  } else if ((changed & GDK_WINDOW_STATE_MAXIMIZED) && (now & GDK_WINDOW_STATE_MAXIMIZED)) {
    code = EVENT_MAXIMISED;
  } else if (changed & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) {
    code = EVENT_RESTORED;
  }
  if (code) event_queue_window(code, number_of(data), 0);
  return FALSE;
}

// The frame follows the flags; closing and moving are always offered.
void apply_frame(GtkWidget* window, gpointer data) {
  // Connected to "realize" because window->window, the GdkWindow these calls act on, exists only
  // once the widget is realised.
  const int flags = number_of(data);
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE;
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (flags & WINDOW_MENU) decorations |= GDK_DECOR_MENU;
  if (flags & WINDOW_MINIMISE) {
    decorations |= GDK_DECOR_MINIMIZE;
    functions |= GDK_FUNC_MINIMIZE;
  }
  if (flags & WINDOW_MAXIMISE) {
    decorations |= GDK_DECOR_MAXIMIZE;
    functions |= GDK_FUNC_MAXIMIZE;
  }
  // A maximise button implies resizing, matching window_open's choice of geometry hints over a
  // fixed size.
  if (flags & (WINDOW_RESIZABLE | WINDOW_MAXIMISE)) {
    decorations |= GDK_DECOR_RESIZEH;
    functions |= GDK_FUNC_RESIZE;
  }
  gdk_window_set_decorations(window->window, static_cast<GdkWMDecoration>(decorations));
  gdk_window_set_functions(window->window, static_cast<GdkWMFunction>(functions));
}

gboolean wait_is_over(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  // Firing once, the timer is removed by GLib itself, which is why await_first_notice removes it
  // only when it has not fired.
  return G_SOURCE_REMOVE;
}

// Runs the toolkit until the window's first notice, or 500 ms, with the lock given up as
// in event_wait so that workers are not held up meanwhile.
void await_first_notice(int number) {
  bool timed_out = false;
  const guint timer = g_timeout_add(kFirstNoticeWaitMs, wait_is_over, &timed_out);
  for (;;) {
    // Looked up on each pass, so a window that is no longer in the table also ends the wait.
    WindowEntry* entry = find_window(number);
    if (!entry || entry->configured || timed_out) break;
    const ToolkitRelease released;
    // Blocks until some source is ready; the 500 ms timer guarantees a wake-up even if no notice
    // comes.
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!timed_out) g_source_remove(timer);
}

void destroy_window(int number) {
  auto& windows = gui_table().windows;
  auto it = windows.find(number);
  if (it == windows.end()) return;
  // Taken out of the table first: the widgets' destroy notices look the table up.
  std::unique_ptr<WindowEntry> entry = std::move(it->second);
  windows.erase(it);
  auto& containers = gui_table().containers;
  // Drops every container that belongs to this window, so no later widget is created inside it.
  containers.erase(std::remove_if(containers.begin(), containers.end(),
                                  [number](const Container& c) { return c.window == number; }),
                   containers.end());
  // Released last, when nothing in the table refers to the window any more.
  entry->window.reset();
}

}  // namespace

int desktop_examine() {
  std::vector<int>& heights = monitor_heights();
  heights.clear();
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return 0;
  const int count = gdk_screen_get_n_monitors(screen);
  // The monitor holding (0, 0) goes first, then the others in screen order. With three monitors
  // where monitor 1 holds (0, 0), the table reads the heights of 1, 0, 2.
  const int first = gdk_screen_get_monitor_at_point(screen, 0, 0);
  GdkRectangle area;
  gdk_screen_get_monitor_geometry(screen, first, &area);
  heights.push_back(area.height);
  for (int i = 0; i < count; ++i) {
    if (i == first) continue;
    gdk_screen_get_monitor_geometry(screen, i, &area);
    heights.push_back(area.height);
  }
  return static_cast<int>(heights.size());
}

int desktop_height(int index) {
  const std::vector<int>& heights = monitor_heights();
  if (index < 0 || index >= static_cast<int>(heights.size())) return 0;
  return heights[static_cast<std::size_t>(index)];
}

void window_open(int number, int x, int y, int width, int height, const Text& title, int flags) {
  destroy_window(number);
  auto entry = std::make_unique<WindowEntry>();
  // The reported size starts at the size asked for, so on_configure posts EVENT_SIZE only for a
  // real change.
  entry->width = entry->reported_width = width;
  entry->height = entry->reported_height = height;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  entry->window.reset(window);
  GtkWindow* top = GTK_WINDOW(window);
  gtk_window_set_title(top, to_display_utf8(title).c_str());

  entry->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), entry->fixed);
  if (flags & (WINDOW_RESIZABLE | WINDOW_MAXIMISE)) {
    // An explicit minimum keeps the widgets' own requests from limiting how small the
    // user may make the window, and the default size is the inner size asked for.
    GdkGeometry hints;
    hints.min_width = kMinimumSize;
    hints.min_height = kMinimumSize;
    gtk_window_set_geometry_hints(top, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(top, width, height);
  } else {
    // A non-resizable window takes its inner size from the fixed layout's size request.
    gtk_widget_set_size_request(entry->fixed, width, height);
    gtk_window_set_resizable(top, FALSE);
  }
  if (flags & WINDOW_CENTRED) {
    gtk_window_set_position(top, GTK_WIN_POS_CENTER);
  } else {
    gtk_window_move(top, x, y);
  }

  const gpointer data = GINT_TO_POINTER(number);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), data);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), data);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), data);
  g_signal_connect(window, "realize", G_CALLBACK(apply_frame), GINT_TO_POINTER(flags));

  GuiTable& table = gui_table();
  // assign(1, ...) replaces the whole container stack, so a tab panel left open elsewhere stops
  // receiving widgets.
  table.containers.assign(1, Container{entry->fixed, nullptr, number});
  table.windows[number] = std::move(entry);
  gtk_widget_show_all(window);

  await_first_notice(number);
  // The caller lays the new window out itself.
  event_queue_drop_window(number);
}

void window_close(int number) {
  if (!find_window(number)) return;
  destroy_window(number);
  event_queue_drop_window(number);
  // Only the window system's notices: a text view's background layout would keep an idle
  // loop busy for seconds.
  while (gdk_events_pending()) gtk_main_iteration_do(FALSE);
}

int window_width(int number) {
  const WindowEntry* entry = find_window(number);
  return entry ? entry->width : 0;
}

int window_height(int number) {
  const WindowEntry* entry = find_window(number);
  return entry ? entry->height : 0;
}

void windows_shutdown() {
  auto& windows = gui_table().windows;
  while (!windows.empty()) destroy_window(windows.rbegin()->first);
  gui_table().containers.clear();
}

}  // namespace plat
