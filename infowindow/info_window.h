// The information window: the bundle's header, texts and link buttons in one resizable
// window, number 0.
#pragma once

#include <vector>

constexpr int InfoWindow = 0;

/// One widget's place: x, y, width, height, relative to the window's content area (the
/// editors to the page of their tab).
struct WidgetPlace {
  int widget, x, y, width, height;
};

/// The places of the widgets for an inner size of width x height and buttons button_width
/// wide (ButtonColumnWidth), in the order they are given: the panel, the two buttons, the
/// header, then the editors 1, 3, 2, 4. A size of 0 or less is handed on as computed (the
/// layer then keeps the widget's last size).
std::vector<WidgetPlace> InfoWindowPlaces(int width, int height, int button_width);

/// Opens the window centred with that inner size and creates its widgets. Returns 0.
int OpenInfoWindow(int x, int y, int width, int height);
/// Fits the widgets to the window's current inner size. Returns 0.
int LayoutInfoWindow();
/// Handles one event of the window: a new layout on a size change, the link buttons'
/// actions. Returns 0 for the close request, 1 for every other code.
int HandleInfoWindowEvent(int code);
