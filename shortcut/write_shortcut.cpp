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
  LoginName = LoginNameFromBytes(plat::user_name());
  ShortcutPath = DesktopEntryPath(LoginName, BundlePath);
}

void PrintSavingLine() { plat::console_print_line(u"Saving: " + ShortcutPath); }

void SaveShortcut() {
  // A user without an account entry has no folder of its own: the path would lead into
  // "/home//Desktop/", shared by every such user. An entry that is not UTF-8 would be refused
  // by the desktop. Both are reported, and nothing is written. A save that fails on the way
  // (a full disc) leaves the user's earlier entry in place.
  if (!LoginName.empty() && EntryIsUtf8(DesktopEntryText) &&
      plat::file_replace(ShortcutPath, DesktopEntryText)) {
    plat::console_print_line(u"Shortcut created.");
    return;
  }
  plat::console_print_line(u"Error: could not save desktop shortcut.");
  ExitStatus = 1;
}
