#include "platform/dialog_fit.h"

#include <algorithm>
#include <vector>

namespace plat {
namespace {

// What a window manager's frame takes around a box: a title bar above it and thin borders
// elsewhere. The frame is only known once the box is on the screen, too late for its size.
constexpr int kFrameSide = 8;
constexpr int kFrameTop = 32;
constexpr int kFrameBottom = 8;

GtkRequisition need_of(GtkWidget* widget) {
  GtkRequisition need;
  gtk_widget_size_request(widget, &need);
  return need;
}

// The numbers of a 32-bit property of the root window (the toolkit hands them over as
// longs); empty when the window manager has not set it.
std::vector<long> root_numbers(GdkScreen* screen, const char* name) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::vector<long> numbers;
  if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern(name, FALSE),
                       gdk_atom_intern_static_string("CARDINAL"), 0, G_MAXLONG, FALSE, &type,
                       &format, &length, &data) &&
      format == 32) {
    const long* values = reinterpret_cast<const long*>(data);
    numbers.assign(values, values + length / static_cast<gint>(sizeof(long)));
  }
  g_free(data);
  return numbers;
}

// The work area of the current desktop as the window manager announces it (_NET_WORKAREA:
// x, y, width and height for each desktop in turn).
bool announced_work_area(GdkScreen* screen, GdkRectangle& area) {
  const std::vector<long> desktop = root_numbers(screen, "_NET_CURRENT_DESKTOP");
  const std::vector<long> areas = root_numbers(screen, "_NET_WORKAREA");
  const std::size_t first = desktop.empty() ? 0 : 4 * static_cast<std::size_t>(desktop[0]);
  if (areas.size() < first + 4) return false;
  area.x = static_cast<int>(areas[first]);
  area.y = static_cast<int>(areas[first + 1]);
  area.width = static_cast<int>(areas[first + 2]);
  area.height = static_cast<int>(areas[first + 3]);
  return area.width > 0 && area.height > 0;
}

// The width of the text's longest line, laid out without wrapping.
int longest_line(GtkWidget* label) {
  PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// Puts the label into a scrolled part of the place it had, with the height given and a
// vertical bar; the label is narrowed where the bar would push the box past widest.
void scroll_label(GtkWidget* label, int width, int widest, int height) {
  GtkWidget* holder = gtk_widget_get_parent(label);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_ALWAYS);
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(holder), label);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), label);
  g_object_unref(label);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scrolled))), GTK_SHADOW_NONE);
  gtk_widget_set_size_request(scrolled, -1, std::max(1, height));
  const int bar = need_of(scrolled).width - width;
  if (width + bar > widest) gtk_widget_set_size_request(label, std::max(1, widest - bar), -1);
  gtk_container_add(GTK_CONTAINER(holder), scrolled);
  gtk_widget_show_all(scrolled);
}

}  // namespace

GdkRectangle box_room(GtkWindow* box) {
  GdkScreen* screen = gtk_window_get_screen(box);
  gint x = 0;
  gint y = 0;
  gdk_window_get_pointer(gdk_screen_get_root_window(screen), &x, &y, nullptr);
  GdkRectangle room;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, x, y), &room);
  GdkRectangle work;
  if (announced_work_area(screen, work)) {
    GdkRectangle both;
    if (gdk_rectangle_intersect(&room, &work, &both)) room = both;
  }
  room.x += kFrameSide;
  room.y += kFrameTop;
  room.width -= 2 * kFrameSide;
  room.height -= kFrameTop + kFrameBottom;
  return room;
}

void fit_box_to_room(GtkWidget* box, GtkWidget* label, const GdkRectangle& room) {
  const GtkRequisition need = need_of(box);
  if (need.width <= room.width && need.height <= room.height) return;
  // What the box needs around its text, measured with a text as wide as the room, which is
  // wider than the buttons.
  gtk_widget_set_size_request(label, room.width, -1);
  const int around_width = need_of(box).width - room.width;
  const int widest = std::max(1, room.width - around_width);
  const int width = std::min(widest, longest_line(label));
  gtk_widget_set_size_request(label, width, -1);
  const int around_height = need_of(box).height - need_of(label).height;
  if (need_of(label).height + around_height <= room.height) return;
  scroll_label(label, width, widest, room.height - around_height);
}

void place_box_in_room(GtkWindow* box, const GdkRectangle& room) {
  const GtkRequisition need = need_of(GTK_WIDGET(box));
  const int x = room.x + std::max(0, (room.width - need.width) / 2);
  const int y = room.y + std::max(0, (room.height - need.height) / 2);
  // The position a window manager takes is its frame's corner (north-west gravity).
  gtk_window_move(box, x - kFrameSide, y - kFrameTop);
}

}  // namespace plat
