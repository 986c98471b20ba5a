// InstallerWindow: the bundle shown with the information window's widget set, plus the
// Install button and the progress bar.
#pragma once

/// Opens InstallerWindow (centred, resizable) with widgets 0..7 of the shared set (the tab
/// panel at y 160), InstallButton and InstallProgress (range 0..0).
void OpenInstallerWindow(int x, int y, int width, int height);
/// Places every widget for the window's current inner size.
void LayoutInstallerWindow();
/// Size event: layout; website and e-mail buttons: their actions; InstallButton: disabled,
/// then the install thread starts. Returns 0 for a close request, 1 otherwise.
int HandleInstallerWindowEvent(int code);
/// Closes WaitWindow and opens InstallerWindow with the analysed bundle: progress range,
/// tabs, buttons, header; disables InstallButton with a box when the archive has no start
/// script for this machine.
void ShowBundleDetails();
