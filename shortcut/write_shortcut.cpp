#include "shortcut/write_shortcut.h"

#include "common/state.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shortcut/desktop_entry.h"
#include "shortcut/shortcut_state.h"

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
  // A save that fails on the way (a full disc) leaves the user's earlier entry in place.
  if (EntryIsUtf8(DesktopEntryText) && plat::file_replace(ShortcutPath, DesktopEntryText)) {
    plat::console_print_line(u"Shortcut created.");
    return;
  }
  plat::console_print_line(u"Error: could not save desktop shortcut.");
  ExitStatus = 1;
}
