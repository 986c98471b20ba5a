#include "platform/widgets.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/display_text.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/gui_table.h"

namespace plat {
namespace {

// Tab changes made by the program itself are no user events.
int g_quiet_tabs = 0;

int number_of(gpointer data) { return GPOINTER_TO_INT(data); }

// An editor takes its text in pieces, so that no UTF-8 copy of a whole file is held beside
// the text and the toolkit's own.
void set_editor_text(GtkWidget* view, const Text& text) {
  constexpr std::size_t kPiece = 64 * 1024;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(buffer, "", 0);
  std::string bytes;
  bytes.reserve(kPiece * 3);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t to = display_piece_end(text, from, kPiece);
    bytes.clear();
    append_utf8(text, from, to, true, bytes);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, bytes.data(), static_cast<gint>(bytes.size()));
    from = to;
  }
}

void on_destroyed(GtkWidget* widget, gpointer data) {
  auto& widgets = gui_table().widgets;
  auto it = widgets.find(number_of(data));
  // A newer widget may carry the number by now.
  if (it != widgets.end() && it->second.outer == widget) widgets.erase(it);
}

void queue_widget_event(int number) {
  const WidgetEntry* entry = find_widget(number);
  if (entry) event_queue_window(EVENT_WIDGET, entry->window, number);
}

void on_clicked(GtkButton*, gpointer data) { queue_widget_event(number_of(data)); }

void on_switch_page(GtkNotebook*, gpointer, guint, gpointer data) {
  if (g_quiet_tabs == 0) queue_widget_event(number_of(data));
}

// Puts a new widget into the current container under the number, replacing a widget that
// had the number before. Without a container (a panel without a page) it is dropped.
WidgetEntry* place(int number, WidgetKind kind, GtkWidget* outer, GtkWidget* inner, int x, int y,
                   int width, int height) {
  GuiTable& table = gui_table();
  if (table.containers.empty() || table.containers.back().fixed == nullptr) {
    g_object_ref_sink(outer);
    gtk_widget_destroy(outer);
    g_object_unref(outer);
    return nullptr;
  }
  const Container& into = table.containers.back();
  if (WidgetEntry* old = find_widget(number)) gtk_widget_destroy(old->outer);
  gtk_widget_set_size_request(outer, width, height);
  gtk_fixed_put(GTK_FIXED(into.fixed), outer, x, y);
  gtk_widget_show_all(outer);
  WidgetEntry& entry = table.widgets[number];
  entry = WidgetEntry();
  entry.kind = kind;
  entry.outer = outer;
  entry.inner = inner;
  entry.window = into.window;
  g_signal_connect(outer, "destroy", G_CALLBACK(on_destroyed), GINT_TO_POINTER(number));
  return &entry;
}

WidgetEntry* find_kind(int number, WidgetKind kind) {
  WidgetEntry* entry = find_widget(number);
  return entry && entry->kind == kind ? entry : nullptr;
}

void show_progress(const WidgetEntry& bar) {
  double fraction = 0;
  if (bar.maximum > bar.minimum) {
    fraction = static_cast<double>(bar.value - bar.minimum) /
               static_cast<double>(bar.maximum - bar.minimum);
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar.inner), std::clamp(fraction, 0.0, 1.0));
}

// Progress values set since the main loop's last pass, and whether it has been asked to
// show them. Never destroyed: a worker may set one while the process exits.
struct PostedStates {
  std::mutex mutex;
  std::map<int, long> values;
  bool scheduled = false;
};

PostedStates& posted_states() {
  static PostedStates* states = new PostedStates;
  return *states;
}

gboolean show_posted_states(gpointer) {
  std::map<int, long> values;
  {
    std::lock_guard<std::mutex> hold(posted_states().mutex);
    values.swap(posted_states().values);
    posted_states().scheduled = false;
  }
  ToolkitHold hold;
  for (const auto& [number, value] : values) {
    WidgetEntry* entry = find_kind(number, WidgetKind::ProgressBar);
    if (!entry) continue;
    entry->value = value;
    show_progress(*entry);
  }
  return G_SOURCE_REMOVE;
}

// Puts a size set just before into effect: the window system's pending notices first,
// then the window's pending resize, done at once instead of waiting for its idle turn,
// which a large text view's background layout can hold up for seconds.
void settle_layout(GtkWidget* widget) {
  while (gdk_events_pending()) gtk_main_iteration_do(FALSE);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_WIDGET_TOPLEVEL(top)) gtk_container_check_resize(GTK_CONTAINER(top));
}

}  // namespace

void widget_panel(int number, int x, int y, int width, int height) {
  GtkWidget* panel = gtk_notebook_new();
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(panel), TRUE);
  WidgetEntry* entry = place(number, WidgetKind::Panel, panel, panel, x, y, width, height);
  if (!entry) return;
  g_signal_connect(panel, "switch-page", G_CALLBACK(on_switch_page), GINT_TO_POINTER(number));
  gui_table().containers.push_back(Container{nullptr, panel, entry->window});
}

void widget_add_item(int number, int position, const Text& caption) {
  ToolkitHold hold;
  WidgetEntry* entry = find_kind(number, WidgetKind::Panel);
  if (!entry) return;
  GtkWidget* page = gtk_fixed_new();
  GtkWidget* tab = gtk_label_new(to_display_utf8(caption).c_str());
  // Shown before it goes in: the panel makes its first visible page the current one at
  // once, quietly. An invisible page would leave it without one until the toolkit's first
  // layout picked one, outside this call, as if the user had switched tabs.
  gtk_widget_show(page);
  gtk_widget_show(tab);
  ++g_quiet_tabs;
  gtk_notebook_insert_page(GTK_NOTEBOOK(entry->inner), page, tab, position);
  --g_quiet_tabs;
  auto& containers = gui_table().containers;
  if (!containers.empty() && containers.back().panel == entry->inner) {
    containers.back().fixed = page;
  } else {
    containers.push_back(Container{page, entry->inner, entry->window});
  }
}

void widget_remove_item(int number, int position) {
  ToolkitHold hold;
  WidgetEntry* entry = find_kind(number, WidgetKind::Panel);
  if (!entry || position < 0) return;
  GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(entry->inner), position);
  if (!page) return;
  for (Container& c : gui_table().containers) {
    if (c.fixed == page) c.fixed = nullptr;
  }
  // Destroying the page takes it out of the panel and destroys its widgets, whose destroy
  // notices free their numbers.
  ++g_quiet_tabs;
  gtk_widget_destroy(page);
  --g_quiet_tabs;
}

void widget_list_close() {
  auto& containers = gui_table().containers;
  if (containers.size() > 1) containers.pop_back();
}

void widget_editor(int number, int x, int y, int width, int height, int flags) {
  GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), (flags & EDITOR_READ_ONLY) == 0);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view),
                              (flags & EDITOR_WRAP) ? GTK_WRAP_CHAR : GTK_WRAP_NONE);
  gtk_container_add(GTK_CONTAINER(frame), view);
  place(number, WidgetKind::Editor, frame, view, x, y, width, height);
}

void widget_button(int number, int x, int y, int width, int height, const Text& caption) {
  GtkWidget* button = gtk_button_new_with_label(to_display_utf8(caption).c_str());
  if (!place(number, WidgetKind::Button, button, button, x, y, width, height)) return;
  g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), GINT_TO_POINTER(number));
}

void widget_label(int number, int x, int y, int width, int height, const Text& text) {
  GtkWidget* label = gtk_label_new(display_line_breaks(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Also a word longer than the width breaks instead of running past the edge.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
  place(number, WidgetKind::Label, label, label, x, y, width, height);
}

void widget_progress_bar(int number, int x, int y, int width, int height, long minimum,
                         long maximum) {
  GtkWidget* bar = gtk_progress_bar_new();
  WidgetEntry* entry = place(number, WidgetKind::ProgressBar, bar, bar, x, y, width, height);
  if (!entry) return;
  entry->minimum = minimum;
  entry->maximum = maximum;
  show_progress(*entry);
}

void widget_set_text(int number, const Text& text) {
  ToolkitHold hold;
  WidgetEntry* entry = find_widget(number);
  if (!entry) return;
  switch (entry->kind) {
    case WidgetKind::Editor:
      set_editor_text(entry->inner, text);
      break;
    case WidgetKind::Label:
      gtk_label_set_text(GTK_LABEL(entry->inner), display_line_breaks(text).c_str());
      break;
    case WidgetKind::Button:
      gtk_button_set_label(GTK_BUTTON(entry->inner), to_display_utf8(text).c_str());
      break;
    default:
      break;
  }
}

void widget_disable(int number, int state) {
  WidgetEntry* entry = find_widget(number);
  if (entry) gtk_widget_set_sensitive(entry->outer, state == 0);
}

void widget_resize(int number, int x, int y, int width, int height) {
  ToolkitHold hold;
  WidgetEntry* entry = find_widget(number);
  if (!entry) return;
  GtkWidget* parent = gtk_widget_get_parent(entry->outer);
  if (parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), entry->outer, x, y);
  if (width > 0 && height > 0) gtk_widget_set_size_request(entry->outer, width, height);
}

int widget_need_width(int number) {
  WidgetEntry* entry = find_widget(number);
  if (!entry) return 0;
  GtkRequisition given;
  gtk_widget_size_request(entry->outer, &given);
  // The size set on the widget takes the place of its need in what the call gives back; the
  // need itself stays in the widget's own requisition.
  return entry->outer->requisition.width;
}

long widget_get_attribute(int number, int attribute) {
  WidgetEntry* entry = find_widget(number);
  if (!entry) return 0;
  if (entry->kind == WidgetKind::ProgressBar) {
    if (attribute == ATTRIBUTE_MINIMUM) return entry->minimum;
    if (attribute == ATTRIBUTE_MAXIMUM) return entry->maximum;
    return 0;
  }
  if (entry->kind != WidgetKind::Panel) return 0;
  GtkWidget* panel = entry->inner;
  settle_layout(panel);
  // The settling may have run callbacks; the panel is looked up afresh.
  if (!find_kind(number, WidgetKind::Panel)) return 0;
  GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(panel), 0);
  if (!page) return 0;
  if (attribute == ATTRIBUTE_WIDTH) return page->allocation.width;
  if (attribute == ATTRIBUTE_HEIGHT) return page->allocation.height;
  return 0;
}

void widget_set_attribute(int number, int attribute, long value) {
  ToolkitHold hold;
  WidgetEntry* entry = find_kind(number, WidgetKind::ProgressBar);
  if (!entry) return;
  if (attribute == ATTRIBUTE_MINIMUM) entry->minimum = value;
  if (attribute == ATTRIBUTE_MAXIMUM) entry->maximum = value;
  show_progress(*entry);
}

void widget_set_state(int number, long value) {
  // A toolkit progress bar paints itself on every change, and a worker that took the
  // toolkit lock for each of 20,000 lines would spend its time waiting and drawing. The
  // value is kept instead, and the main loop shows the latest one once per pass.
  bool schedule;
  {
    std::lock_guard<std::mutex> hold(posted_states().mutex);
    posted_states().values[number] = value;
    schedule = !posted_states().scheduled;
    posted_states().scheduled = true;
  }
  // Above the redraw and the text views' background layout, so that the bar keeps moving.
  if (schedule) g_idle_add_full(G_PRIORITY_HIGH_IDLE, show_posted_states, nullptr, nullptr);
}

}  // namespace plat
