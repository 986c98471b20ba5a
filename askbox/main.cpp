// askbox: a message box or a yes/no(/cancel) question for scripts, answered by exit status.
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/startup.h"
#include "platform/text.h"

namespace {

int ButtonSetFor(const plat::Text& mode) {
  const plat::Text lower = plat::str_lower(mode);
  if (plat::str_equal(lower, u"ync")) return plat::BUTTONS_YES_NO_CANCEL;
  if (plat::str_equal(lower, u"yn")) return plat::BUTTONS_YES_NO;
  return plat::BUTTONS_OK;
}

int ExitStatusFor(int answer) {
  switch (answer) {
    case plat::RESULT_YES: return 1;
    case plat::RESULT_NO: return 2;
    default: return 0;
  }
}

int RunAskBox() {
  const long count = plat::param_count();
  if (count == 2) {
    const plat::Text title = plat::param_next();
    const plat::Text text = plat::param_next();
    plat::dialog_message(title, text, plat::BUTTONS_OK);
    return 0;
  }
  if (count == 3) {
    const plat::Text title = plat::param_next();
    const plat::Text text = plat::param_next();
    const plat::Text mode = plat::param_next();
    return ExitStatusFor(plat::dialog_message(title, text, ButtonSetFor(mode)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plat::StartupOptions options;
  // A status that no answer gives: a script that tests for Yes (1) must not take a box that
  // was never seen, or one whose display went away, for a Yes.
  options.failure_status = 3;
  plat::platform_startup(argc, argv, options);
  plat::platform_exit(RunAskBox());
}
