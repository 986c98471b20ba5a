/*
 * Opens the information window, places its widgets and routes its events. OpenInfoWindow creates
 * the window and the bundle widgets. LayoutInfoWindow sizes every widget from InfoWindowPlaces,
 * using the window's current inner size and the width of the button column, and
 * HandleInfoWindowEvent runs that layout again on each size event. InfoWindowPlaces is pure
 * arithmetic on its arguments, so it needs no open window.
 */
#include "infowindow/info_window.h"

#include "common/bundle_window.h"
#include "common/catalogue.h"
#include "platform/events.h"
#include "platform/widgets.h"
#include "platform/windows.h"

namespace {

// The panel's top, shared by CreateBundleWidgets and the panel's place, so that creation and
// layout agree.
constexpr int kPanelY = 90;
constexpr int kWindowFlags = plat::WINDOW_RESIZABLE | plat::WINDOW_MENU | plat::WINDOW_MAXIMISE |
                             plat::WINDOW_MINIMISE | plat::WINDOW_CENTRED;

}  // namespace

int OpenInfoWindow(int x, int y, int width, int height) {
  plat::window_open(InfoWindow, x, y, width, height, MsgInfoWindowTitle, kWindowFlags);
  CreateBundleWidgets(kPanelY);
  return 0;
}

std::vector<WidgetPlace> InfoWindowPlaces(int w, int h, int button_width) {
  // Buttons sit right-aligned with a 10-pixel margin: for w=900 and button_width=120, bx is 770
  // and the header gets 730 wide.
  const int bx = w - 10 - button_width;
  // Editors whose tab is gone name nothing any more; the layer passes them over.
  // clang-format off
  return {
      {TextPanel, 10, kPanelY, w - 20, h - 100},
      {WebsiteButton, bx, 15, button_width, 30},
      {EmailButton, bx, 55, button_width, 30},
      {InfoLine, 10, 15, bx - 40, 70},
      {ReadmeEditor, 10, 10, w - 40, h - 145},
      {LicenseEditor, 10, 10, w - 40, h - 145},
      {EulaEditor, 10, 10, w - 40, h - 145},
      {CreditsEditor, 10, 10, w - 40, h - 145},
  };
  // clang-format on
}

int LayoutInfoWindow() {
  const std::vector<WidgetPlace> places =
      InfoWindowPlaces(plat::window_width(InfoWindow), plat::window_height(InfoWindow),
                       ButtonColumnWidth({WebsiteButton, EmailButton}));
  for (const WidgetPlace& p : places) plat::widget_resize(p.widget, p.x, p.y, p.width, p.height);
  return 0;
}

int HandleInfoWindowEvent(int code) {
  switch (code) {
    case plat::EVENT_SIZE:
      LayoutInfoWindow();
      return 1;
    case plat::EVENT_CLOSE:
      // The close request is the only code answered with 0.
      return 0;
    case plat::EVENT_WIDGET:
      RunBundleButtonAction(plat::event_widget());
      return 1;
    default:
      return 1;
  }
}
