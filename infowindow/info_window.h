// The information window: the bundle's header, texts and link buttons in one resizable
// window, number 0.
#pragma once

constexpr int InfoWindow = 0;

/// Opens the window centred with that inner size and creates its widgets. Returns 0.
int OpenInfoWindow(int x, int y, int width, int height);
/// Fits the widgets to the window's current inner size. Returns 0.
int LayoutInfoWindow();
/// Handles one event of the window: a new layout on a size change, the link buttons'
/// actions. Returns 0 for the close request, 1 for every other code.
int HandleInfoWindowEvent(int code);
