#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/dialog_fit.h"
#include "platform/display_text.h"
#include "platform/ending_signals.h"
#include "platform/gobject_ref.h"
#include "platform/startup.h"

namespace plat {
namespace {

struct ButtonSet {
  int width;
  int height;
  struct Button {
    const char* stock;
    int result;
  } buttons[3];
  int count;
};

const ButtonSet& ButtonsFor(int buttons) {
  static const ButtonSet kOk{100, 50, {{GTK_STOCK_OK, RESULT_OK}}, 1};
  static const ButtonSet kYesNo{
      250, 50, {{GTK_STOCK_YES, RESULT_YES}, {GTK_STOCK_NO, RESULT_NO}}, 2};
  static const ButtonSet kYesNoCancel{
      300,
      50,
      {{GTK_STOCK_YES, RESULT_YES}, {GTK_STOCK_NO, RESULT_NO}, {GTK_STOCK_CANCEL, RESULT_CANCEL}},
      3};
  switch (buttons) {
    case BUTTONS_YES_NO:
      return kYesNo;
    case BUTTONS_YES_NO_CANCEL:
      return kYesNoCancel;
    default:
      return kOk;
  }
}

// A box that has returned leaves the screen before the caller goes on: the caller may block
// next (waiting for a program) without handling the toolkit's events, and a destroyed window
// whose requests still sit in the output buffer would stay on the screen, frozen.
void CloseNow(WidgetOwner& owner) {
  owner.reset();
  gdk_flush();
}

// The frame offers moving and minimising only: no close, resize or maximise entries.
void LimitFrame(GtkWidget* widget, gpointer) {
  gdk_window_set_functions(widget->window,
                           static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE));
}

// The box asks for what its text and buttons need, raised to its least size. A size request
// on the window would replace that need, and a window that cannot be resized takes exactly
// what it asks for: the text would be cut to the least size.
void RaiseToLeastSize(GtkWidget*, GtkRequisition* need, gpointer data) {
  const ButtonSet* set = static_cast<const ButtonSet*>(data);
  need->width = MAX(need->width, set->width);
  need->height = MAX(need->height, set->height);
}

// The dialogs whose gtk_dialog_run waits, innermost last; main thread only.
std::vector<GtkDialog*>& running_dialogs() {
  static std::vector<GtkDialog*>* dialogs = new std::vector<GtkDialog*>;
  return *dialogs;
}

// Waits for the answer while the dialog is listed for dialogs_close_running. An ending
// signal held back before the dialog shows keeps it from showing at all: the program is on
// its way to its end, which a box would only hold up.
int RunListed(GtkDialog* dialog) {
  if (ending_signal_held() != 0) return GTK_RESPONSE_NONE;
  running_dialogs().push_back(dialog);
  const int answer = gtk_dialog_run(dialog);
  running_dialogs().pop_back();
  return answer;
}

}  // namespace

void dialogs_close_running() {
  const ToolkitHold hold;
  // Each response ends the loop of its own gtk_dialog_run; the outer ones return as soon
  // as the inner ones have.
  for (GtkDialog* dialog : running_dialogs()) gtk_dialog_response(dialog, GTK_RESPONSE_NONE);
}

int dialog_message(const Text& title, const Text& text, int buttons) {
  const ButtonSet& set = ButtonsFor(buttons);
  WidgetOwner box(gtk_dialog_new());
  GtkDialog* dialog = GTK_DIALOG(box.get());
  GtkWindow* window = GTK_WINDOW(box.get());
  gtk_window_set_title(window, to_display_utf8(title).c_str());
  g_signal_connect_after(box.get(), "size-request", G_CALLBACK(RaiseToLeastSize),
                         const_cast<ButtonSet*>(&set));
  gtk_window_set_resizable(window, FALSE);
  gtk_dialog_set_has_separator(dialog, FALSE);
  g_signal_connect(box.get(), "realize", G_CALLBACK(LimitFrame), nullptr);

  // The margin lies around the label, not inside it: a width given to the label is then
  // the width its lines wrap at.
  GtkWidget* margin = gtk_alignment_new(0.5, 0.5, 1, 1);
  gtk_alignment_set_padding(GTK_ALIGNMENT(margin), 10, 10, 10, 10);
  GtkWidget* label = gtk_label_new(display_line_breaks(text).c_str());
  // Wrapped as the toolkit's own message boxes wrap: at blanks, and anywhere in a line that
  // has none.
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(margin), label);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), margin, TRUE, TRUE, 0);
  gtk_widget_show_all(margin);

  GtkWidget* first = nullptr;
  for (int i = 0; i < set.count; ++i) {
    GtkWidget* button = gtk_dialog_add_button(dialog, set.buttons[i].stock, set.buttons[i].result);
    if (!first) first = button;
  }
  gtk_widget_grab_focus(first);
  gtk_dialog_set_default_response(dialog, set.buttons[0].result);
  const GdkRectangle room = box_room(window);
  fit_box_to_room(box.get(), label, room);
  place_box_in_room(window, room);

  // gtk_dialog_run gives up the toolkit lock while it waits for the user.
  int answer = RunListed(dialog);
  CloseNow(box);
  switch (answer) {
    case RESULT_OK:
    case RESULT_YES:
    case RESULT_NO:
    case RESULT_CANCEL:
      return answer;
    default:
      return RESULT_CLOSED;  // Escape, or closed by the window manager
  }
}

Text dialog_open_file(const Text& title, const Text& start, const Text& filters, int first) {
  WidgetOwner owner(gtk_file_chooser_dialog_new(
      to_display_utf8(title).c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(owner.get());
  gtk_dialog_set_default_response(GTK_DIALOG(owner.get()), GTK_RESPONSE_ACCEPT);

  if (!start.empty() && start.back() == u'/') {
    gtk_file_chooser_set_current_folder(chooser, to_utf8(start).c_str());
  } else if (!start.empty()) {
    gtk_file_chooser_set_filename(chooser, to_utf8(start).c_str());
  }

  // "name|pattern;pattern|name|pattern...": names and pattern lists alternate.
  Text rest = filters;
  int index = 0;
  while (!rest.empty()) {
    std::size_t bar = rest.find(u'|');
    Text name = rest.substr(0, bar);
    rest = bar == Text::npos ? Text() : rest.substr(bar + 1);
    bar = rest.find(u'|');
    Text patterns = rest.substr(0, bar);
    rest = bar == Text::npos ? Text() : rest.substr(bar + 1);

    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, to_display_utf8(name).c_str());
    std::size_t from = 0;
    while (from <= patterns.size()) {
      std::size_t semi = patterns.find(u';', from);
      Text pattern = patterns.substr(from, semi == Text::npos ? Text::npos : semi - from);
      if (!pattern.empty()) gtk_file_filter_add_pattern(filter, to_utf8(pattern).c_str());
      if (semi == Text::npos) break;
      from = semi + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
    if (index == first) gtk_file_chooser_set_filter(chooser, filter);
    ++index;
  }

  Text chosen;
  if (RunListed(GTK_DIALOG(owner.get())) == GTK_RESPONSE_ACCEPT) {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    if (path) chosen = from_utf8(path);
    g_free(path);
  }
  CloseNow(owner);
  return chosen;
}

}  // namespace plat
