// bundleview: shows an installed bundle's metadata, readme, EULA, licences and credits in
// one window, with buttons that open its website and a mail to its author.
#include "common/bundle_window.h"
#include "common/catalogue.h"
#include "common/icon.h"
#include "common/info.h"
#include "common/program.h"
#include "common/target.h"
#include "infowindow/bundle_text.h"
#include "infowindow/info_window.h"
#include "platform/events.h"
#include "platform/windows.h"

namespace {

// The program's own state: the four texts, each read once and kept to the end.
Text ReadmeText, EulaText, LicenseText, CreditsText;

constexpr long kTextBufferBytes = 4096;
constexpr char16_t kLineEnd[] = u"\r\n";
constexpr int kScreenMargin = 300;

void ReadBundleTexts() {
  ReadmeText = ReadBundleText(BundlePath, Language, u"README", kLineEnd, kTextBufferBytes);
  EulaText = ReadBundleText(BundlePath, Language, u"EULA", kLineEnd, kTextBufferBytes);
  LicenseText = ReadBundleText(BundlePath, Language, u"LICENSE", kLineEnd, kTextBufferBytes);
  CreditsText = ReadBundleText(BundlePath, Language, u"CREDITS", kLineEnd, kTextBufferBytes);
}

void ShowInfoWindow() {
  plat::desktop_examine();
  OpenInfoWindow(0, 0, 900, plat::desktop_height(0) - kScreenMargin);
  LayoutInfoWindow();
  ShowBundleTexts(ReadmeText, EulaText, LicenseText, CreditsText);
}

// Until the close request; only the window's own events are handled.
void RunEventLoop() {
  for (;;) {
    const int code = plat::event_wait();
    if (plat::event_window() == InfoWindow) HandleInfoWindowEvent(code);
    if (code == plat::EVENT_CLOSE) return;
  }
}

// The whole run: start-up, the bundle, its texts, the window, the events, the end.
[[noreturn]] void ShowBundleInfo(int argc, char** argv) {
  ProgramTraits traits;
  traits.threads = true;
  StartProgram(argc, argv, traits);
  ResolveBundleTarget(CommandLineParams[0]);
  ReadBundleInfo();
  SetBundleIcon();
  ReadBundleTexts();
  ShowInfoWindow();
  RunEventLoop();
  EndProgram();
}

}  // namespace

int main(int argc, char** argv) { ShowBundleInfo(argc, argv); }
