// Message boxes and the file dialog. Main thread only; they give up the toolkit lock
// while they wait for the user.
#pragma once

#include "platform/text.h"

namespace plat {

enum DialogButtons : int { BUTTONS_OK = 0, BUTTONS_YES_NO = 1, BUTTONS_YES_NO_CANCEL = 2 };
enum DialogResult : int {
  RESULT_CLOSED = 0,
  RESULT_OK = 1,
  RESULT_CANCEL = 2,
  RESULT_YES = 6,
  RESULT_NO = 7
};

/// Shows a box centred on the screen, without parent, and waits for the answer: 1 OK,
/// 6 Yes, 7 No, 2 Cancel, 0 when it went without a button (Escape, or an ending signal held
/// back for the program's close path: the box then goes at once, or never shows when the
/// signal came before it). CR or LF breaks lines;
/// the text wraps at blanks (a line without any anywhere), and the box, at least as large
/// as its buttons' set asks, stays within the screen's work area: a text too high for it
/// scrolls above the buttons.
int dialog_message(const Text& title, const Text& text, int buttons = BUTTONS_OK);
/// Modal dialog for opening one file. start ending in "/" is the folder shown, another
/// non-empty text the file selected. filters: "name|pat;pat|name|pat..."; first is the
/// index of the filter shown first. Returns the path, empty when cancelled or closed (an
/// ending signal held back closes it, as it closes a box).
Text dialog_open_file(const Text& title, const Text& start, const Text& filters, int first);

/// Closes every box and file dialog that waits for an answer, as if closed without a
/// button. Layer-internal: for an ending signal held back (ending_signals.h). Main thread.
void dialogs_close_running();

}  // namespace plat
