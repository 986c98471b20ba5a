// bundlefault: the crash reporter that bundlerun starts after a failed run. For now it only
// tells the user so; it collects and sends nothing.
#include "common/catalogue.h"
#include "common/program.h"
#include "platform/dialogs.h"

namespace {

void ShowCrashReporterNotice() {
  plat::dialog_message(MsgCrashReporter, MsgDummyApp, plat::BUTTONS_OK);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramTraits traits;
  traits.console_input = true;
  StartProgram(argc, argv, traits);
  ShowCrashReporterNotice();
  EndProgram();
}
