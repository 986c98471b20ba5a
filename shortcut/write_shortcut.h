// The steps of the shortcut writer after the bundle is resolved and its info.xml read: the
// report on standard output and the entry file in the user's Desktop folder.
#pragma once

/// Prints "Creating Desktop shortcut for " + the bundle's name + ":" and an empty line.
void PrintShortcutHeading();
/// Sets DesktopEntryText from BundleInfo and BundlePath.
void BuildDesktopEntryText();
/// Prints DesktopEntryText followed by an empty line.
void PrintDesktopEntryText();
/// Sets LoginName from the account entry of the real user id, and ShortcutPath from it and
/// the bundle folder's name.
/// HOME is not consulted.
void ChooseShortcutPath();
/// Prints "Saving: " + ShortcutPath.
void PrintSavingLine();
/// Puts a file holding DesktopEntryText at ShortcutPath (written beside it, then renamed into
/// place); prints "Shortcut created." when it is in place, otherwise "Error: could not save
/// desktop shortcut." and sets ExitStatus to 1, the earlier entry (or none) left as it was. An
/// entry that cannot be UTF-8 (a folder name with bytes that are no UTF-8), or a user without
/// an account entry (an empty LoginName), gets nothing written at all.
void SaveShortcut();
