// Numbered widgets at fixed places in the current container (a window's content area or
// the current page of a tab panel). Positions and sizes are pixels inside the container.
//
// The calls marked "any thread" take the toolkit lock for their duration and post no
// event; the others run on the main thread only, which holds the lock. A number that names
// no widget (never created, or gone with its tab) makes every call do nothing.
#pragma once

#include "platform/text.h"

namespace plat {

/// A tab panel whose tab strip scrolls when the tabs do not fit; it becomes the current
/// container, its pages receiving the widgets created next until widget_list_close.
/// Switching its tab posts event 3 with the panel's number.
void widget_panel(int number, int x, int y, int width, int height);
/// Inserts a tab with that caption at the 0-based position (-1: after the last) and makes
/// its page the current container. Any thread.
void widget_add_item(int number, int position, const Text& caption);
/// Removes the tab at the position with its page and the widgets on it, whose numbers then
/// name nothing; later tabs move one position down. Nothing for a position without a tab.
/// Any thread.
void widget_remove_item(int number, int position);
/// Ends the current container; the next widgets go into the one enclosing it.
void widget_list_close();

enum EditorFlags : int { EDITOR_READ_ONLY = 1, EDITOR_WRAP = 2 };
/// A multi-line text area in a scrolled frame (bars when needed, etched border). Flag 1
/// read-only; flag 2 lines wrapped at the area's width between any two characters.
void widget_editor(int number, int x, int y, int width, int height, int flags);
/// A push button; a click posts event 3 of its window with the button's number.
void widget_button(int number, int x, int y, int width, int height, const Text& caption);
/// A label of that fixed size: plain text wrapped at its width, aligned top left, clipped
/// at its height; a carriage return (alone or before a line feed) breaks the line.
void widget_label(int number, int x, int y, int width, int height, const Text& text);
/// A horizontal progress bar with that range and the value 0.
void widget_progress_bar(int number, int x, int y, int width, int height, long minimum,
                         long maximum);

/// Replaces the whole text: an editor's content, a label's text, a button's caption.
/// Any thread.
void widget_set_text(int number, const Text& text);
/// state 1: insensitive (greyed, no clicks, no events); 0: sensitive again.
void widget_disable(int number, int state);
/// Moves the widget to x, y; gives it the size only when width and height are both > 0.
/// Any thread.
void widget_resize(int number, int x, int y, int width, int height);
/// The width the widget needs to show its whole content, whatever size it was given: for a
/// button, its whole caption inside the toolkit's borders. 0 for a number without a widget.
int widget_need_width(int number);

enum WidgetAttribute : int { ATTRIBUTE_WIDTH = 1, ATTRIBUTE_HEIGHT = 2 };
enum ProgressAttribute : int { ATTRIBUTE_MINIMUM = 1, ATTRIBUTE_MAXIMUM = 2 };
/// Tab panel: after the toolkit has put a size set just before into effect, 1 the width and
/// 2 the height of its first page (0 without a tab). Progress bar: 1 minimum, 2 maximum.
/// 0 otherwise.
long widget_get_attribute(int number, int attribute);
/// Progress bar: 1 sets the minimum, 2 the maximum. Any thread.
void widget_set_attribute(int number, int attribute, long value);
/// Progress bar: sets the value. Any thread, without waiting for the toolkit lock: the
/// main loop shows the latest value at its next pass, however many came meanwhile.
void widget_set_state(int number, long value);

}  // namespace plat
