// The steps of the shortcut writer after the bundle is resolved and its info.xml read: the
// report on standard output and the entry file in the user's Desktop folder.
#pragma once

/// Prints "Creating Desktop shortcut for " + the bundle's name + ":" and an empty line.
void PrintShortcutHeading();
/// Sets DesktopEntryText from BundleInfo and BundlePath.
void BuildDesktopEntryText();
/// Prints DesktopEntryText followed by an empty line.
void PrintDesktopEntryText();
/// Sets ShortcutPath from the login name of the real user id and the bundle folder's name.
/// HOME is not consulted.
void ChooseShortcutPath();
/// Prints "Saving: " + ShortcutPath.
void PrintSavingLine();
/// Creates or empties ShortcutPath and writes DesktopEntryText into it; prints
/// "Shortcut created." when the whole text reached the file and it closed cleanly, otherwise
/// "Error: could not save desktop shortcut." and sets ExitStatus to 1. An entry that cannot
/// be UTF-8 (a folder name with bytes that are no UTF-8) is not written at all.
void SaveShortcut();
