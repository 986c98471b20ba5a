// Monitors and numbered top-level windows. Main thread only.
#pragma once

#include "platform/text.h"

namespace plat {

enum WindowFlags : int {
  WINDOW_RESIZABLE = 0x02,  // the user may resize it, down to 30 x 30
  WINDOW_MENU = 0x04,       // a title bar with the window menu
  WINDOW_MAXIMISE = 0x10,   // a maximise button (the window is then resizable)
  WINDOW_MINIMISE = 0x20,   // a minimise button
  WINDOW_CENTRED = 0x40,    // centred on the screen; x and y are ignored
};

/// Queries the monitors of the default screen into a table (the one holding the point
/// (0, 0) first); returns their number, 0 without a screen. Replaces the earlier table.
int desktop_examine();
/// Height of that monitor of the table; 0 outside the table or before desktop_examine.
int desktop_height(int index);

/// Opens a top-level window with that inner size (without the frame), title and flags,
/// makes it the container of the widgets created next, and shows it. Every window has a
/// border and a title and can be moved and closed; its close button posts event 2 and
/// does not destroy it. Without 0x02 and 0x10 the size is fixed. Returns once the window
/// system has sent the first size-and-position notice, or after 500 ms without one; the
/// window's own events queued meanwhile are dropped. An earlier window of that number is
/// closed first.
void window_open(int number, int x, int y, int width, int height, const Text& title, int flags);
/// Destroys the window with its widgets, drops its queued events and lets the toolkit
/// handle its pending events. Nothing for a number without a window.
void window_close(int number);
/// Inner width and height as the last size notice left them (the opening size before any);
/// 0 for a number without a window.
int window_width(int number);
int window_height(int number);

/// Destroys every window; part of the layer's shut-down.
void windows_shutdown();

}  // namespace plat
