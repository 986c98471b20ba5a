/*
 * Reports a launch failure in an OK box titled with the bundle's name, then ends.
 */
#include "launcher/launch_error.h"

#include "common/catalogue.h"
#include "common/program.h"
#include "platform/dialogs.h"

void ShowLaunchErrorAndEnd(const Text& message) {
  plat::dialog_message(MsgError + u" " + BundleInfo.name, message, plat::BUTTONS_OK);
  EndProgram();
}
