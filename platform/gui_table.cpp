/*
 * Gives the windows and widgets services their one shared table, created on first use, and looks
 * up its entries by number.
 */
#include "platform/gui_table.h"

namespace plat {

GuiTable& gui_table() {
  static GuiTable* table = new GuiTable;  // outlives late toolkit callbacks at exit
  return *table;
}

WidgetEntry* find_widget(int number) {
  auto& widgets = gui_table().widgets;
  auto it = widgets.find(number);
  // The pointer stays valid until this number's entry is erased, because map elements never move
  // when other entries are added or removed.
  return it == widgets.end() ? nullptr : &it->second;
}

WindowEntry* find_window(int number) {
  auto& windows = gui_table().windows;
  auto it = windows.find(number);
  return it == windows.end() ? nullptr : it->second.get();
}

}  // namespace plat
