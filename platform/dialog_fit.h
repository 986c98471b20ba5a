// Fitting a message box to the screen, for the layer's own dialogs.
#pragma once

#include <gtk/gtk.h>

namespace plat {

/// Where a box may lie on the screen: the work area that the window manager announces (the
/// screen less its panels and docks) of the current desktop, within the monitor under the
/// pointer, less the room a window manager's frame takes around the box. The monitor alone
/// when no work area is announced.
GdkRectangle box_room(GtkWindow* box);

/// Makes the unparented box no wider and no higher than room. label, packed into the box's
/// content area with wrapping on, keeps the width the toolkit chose for it while the box
/// fits; otherwise it is narrowed to the room, or widened up to its longest line where that
/// makes it low enough. A text still too high moves into a scrolled part of the box, as high
/// as the room leaves, and the buttons stay below it.
void fit_box_to_room(GtkWidget* box, GtkWidget* label, const GdkRectangle& room);

/// Asks for the unmapped box to be shown in the middle of room, at the size it asks for
/// (its top-left corner no higher or further left than room's), with the frame's room above
/// and beside it: the toolkit's own centring takes the middle of the whole monitor, which a
/// panel's part of the screen may cover.
void place_box_in_room(GtkWindow* box, const GdkRectangle& room);

}  // namespace plat
