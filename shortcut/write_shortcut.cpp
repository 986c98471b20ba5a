#include "shortcut/write_shortcut.h"

#include "common/state.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shortcut/desktop_entry.h"
#include "shortcut/shortcut_state.h"

namespace {

// A file that cannot be created, a short write and a failed close (a full disc shows up only
// there, when the buffer goes out) all mean the entry is not on the desktop as printed.
bool WriteEntryFile() {
  const int file = plat::file_create(-1, ShortcutPath);
  if (file == 0) return false;
  const long expected = static_cast<long>(plat::to_utf8(DesktopEntryText).size());
  const long written = plat::file_write_text(file, DesktopEntryText);
  const bool closed = plat::file_close(file);
  return written == expected && closed;
}

}  // namespace

void PrintShortcutHeading() {
  plat::console_print_line(u"Creating Desktop shortcut for " + BundleInfo.name + u":\n");
}

void BuildDesktopEntryText() {
  DesktopEntryText =
      BuildDesktopEntry(BundleInfo.name, BundleInfo.description, BundlePath, BundleInfo.category);
}

void PrintDesktopEntryText() { plat::console_print_line(DesktopEntryText); }

void ChooseShortcutPath() {
  ShortcutPath = DesktopEntryPath(LoginNameFromBytes(plat::user_name()), BundlePath);
}

void PrintSavingLine() { plat::console_print_line(u"Saving: " + ShortcutPath); }

void SaveShortcut() {
  // An entry that is not UTF-8 would be refused by the desktop: reported, and not written.
  if (EntryIsUtf8(DesktopEntryText) && WriteEntryFile()) {
    plat::console_print_line(u"Shortcut created.");
    return;
  }
  plat::console_print_line(u"Error: could not save desktop shortcut.");
  ExitStatus = 1;
}
