/*
 * Builds and lays out InstallerWindow and takes its events. ShowBundleDetails replaces WaitWindow
 * with it once the analysis is done, sets the progress range and shows the texts;
 * LayoutInstallerWindow places every widget again at each size event, and the Install button hands
 * over to the install thread.
 */
#include "installer/installer_window.h"

#include "common/bundle_window.h"
#include "common/catalogue.h"
#include "common/state.h"
#include "installer/archive_entries.h"
#include "installer/install_thread.h"
#include "installer/installer_state.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/widgets.h"
#include "platform/windows.h"

namespace {

// Top of the tab panel; the layout gives it height h - 170, so its bottom stays 10 px above the
// window's: 160 + (h - 170) = h - 10.
constexpr int kPanelY = 160;

}  // namespace

void OpenInstallerWindow(int x, int y, int width, int height) {
  plat::window_open(InstallerWindow, x, y, width, height, MsgInstallerTitle,
                    plat::WINDOW_RESIZABLE | plat::WINDOW_MENU | plat::WINDOW_MAXIMISE |
                        plat::WINDOW_MINIMISE | plat::WINDOW_CENTRED);
  CreateBundleWidgets(kPanelY);
  plat::widget_button(InstallButton, 760, 105, 130, 30, MsgInstallButton);
  // Range 0..0 until ShowBundleDetails sets the maximum to the archive's entry count.
  plat::widget_progress_bar(InstallProgress, 10, 110, 720, 25, 0, 0);
}

void LayoutInstallerWindow() {
  const int w = plat::window_width(InstallerWindow);
  const int h = plat::window_height(InstallerWindow);
  plat::widget_resize(TextPanel, 10, kPanelY, w - 20, h - 170);
  // Walks the widget numbers from ReadmeEditor to CreditsEditor, so every editor must have a
  // number in that span.
  for (int editor = ReadmeEditor; editor <= CreditsEditor; ++editor) {
    // Read anew for each editor: reading lets the panel take the size just set.
    const long page_height = plat::widget_get_attribute(TextPanel, plat::ATTRIBUTE_HEIGHT);
    const long page_width = plat::widget_get_attribute(TextPanel, plat::ATTRIBUTE_WIDTH);
    // Each editor sits 10 px inside the panel; a panel 800 wide and 500 high gives editors 780 by
    // 479.
    plat::widget_resize(editor, 10, 10, static_cast<int>(page_width - 20),
                        static_cast<int>(page_height - 21));
  }
  // One width for all three buttons, so the column lines up; bx puts its right edge 10 px from the
  // window's.
  const int bw = ButtonColumnWidth({WebsiteButton, EmailButton, InstallButton});
  const int bx = w - 10 - bw;
  plat::widget_resize(WebsiteButton, bx, 15, bw, 30);
  plat::widget_resize(EmailButton, bx, 55, bw, 30);
  // The info line and the progress bar end 40 px left of the button column, keeping a gap between
  // them and the buttons.
  plat::widget_resize(InfoLine, 10, 15, bx - 40, 70);
  plat::widget_resize(InstallButton, bx, 105, bw, 30);
  plat::widget_resize(InstallProgress, 10, 110, bx - 40, 25);
}

int HandleInstallerWindowEvent(int code) {
  if (code == plat::EVENT_SIZE) {
    LayoutInstallerWindow();
  } else if (code == plat::EVENT_CLOSE) {
    return 0;
  } else if (code == plat::EVENT_WIDGET) {
    const int widget = plat::event_widget();
    if (widget == InstallButton) {
      // Disabled before the thread starts, so a second click cannot start a second installation.
      plat::widget_disable(InstallButton, 1);
      StartInstallation(InstallProgress);
    } else {
      RunBundleButtonAction(widget);
    }
  }
  return 1;
}

void ShowBundleDetails() {
  // Entries 1 to 4 are taken in the order ShowBundleTexts expects them: readme, EULA, licence,
  // credits.
  const Text readme = BundleTexts[1];
  const Text eula = BundleTexts[2];
  const Text license = BundleTexts[3];
  const Text credits = BundleTexts[4];
  plat::window_close(WaitWindow);
  plat::desktop_examine();
  // The height follows the desktop just examined: on a desktop 1080 high the window is 780 high.
  OpenInstallerWindow(0, 0, 900, plat::desktop_height(0) - 300);
  LayoutInstallerWindow();
  plat::widget_set_attribute(InstallProgress, plat::ATTRIBUTE_MINIMUM, 0);
  // FollowUnpacking stops counting at ArchiveEntryCount, so the bar never passes this maximum.
  plat::widget_set_attribute(InstallProgress, plat::ATTRIBUTE_MAXIMUM, ArchiveEntryCount);
  ShowBundleTexts(readme, eula, license, credits);
  // Installing is refused up front, yet the window stays open with the texts readable.
  if (!HasLaunchScript()) {
    plat::widget_disable(InstallButton, 1);
    plat::dialog_message(MsgError, MsgArchUnsupported, plat::BUTTONS_OK);
  }
}
