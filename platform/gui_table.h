// The numbered windows and widgets and the container that receives new widgets, shared by
// the windows and widgets services. Guarded by the toolkit lock. Layer-internal.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/gobject_ref.h"
#include "platform/startup.h"

namespace plat {

struct WindowEntry {
  WidgetOwner window;          // the top-level window
  GtkWidget* fixed = nullptr;  // its content area, where widgets sit at fixed places
  int width = 0, height = 0;   // inner size as the last notice left it
  int reported_width = 0, reported_height = 0;  // the size that the last size event told
  int x = -1, y = -1;                           // position as the last notice left it
  bool configured = false;                      // the first size-and-position notice has come
};

enum class WidgetKind { Panel, Editor, Button, Label, ProgressBar };

struct WidgetEntry {
  WidgetKind kind = WidgetKind::Label;
  GtkWidget* outer = nullptr;  // what sits in the container (the scrolled frame of an editor)
  GtkWidget* inner = nullptr;  // what holds the content (the editor's text view)
  int window = 0;
  long minimum = 0, maximum = 0, value = 0;  // progress bars
};

// Where new widgets go: a window's content area, or a tab panel and its current page.
struct Container {
  GtkWidget* fixed = nullptr;  // nullptr: a panel that has no page yet
  GtkWidget* panel = nullptr;  // the tab panel whose page fixed is, nullptr for a window
  int window = 0;
};

struct GuiTable {
  std::map<int, std::unique_ptr<WindowEntry>> windows;
  std::map<int, WidgetEntry> widgets;
  std::vector<Container> containers;  // innermost last
};

GuiTable& gui_table();

/// The widget entry under the number, nullptr when the number names no widget.
WidgetEntry* find_widget(int number);
/// The window entry under the number, nullptr when there is none.
WindowEntry* find_window(int number);

}  // namespace plat
