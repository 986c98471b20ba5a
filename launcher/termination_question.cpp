#include "launcher/termination_question.h"

#include "common/catalogue.h"
#include "launcher/launch_state.h"
#include "platform/dialogs.h"
#include "platform/programs.h"

bool ShouldAskAboutTermination(int exit_code, const Text& email) {
  return exit_code != 0 && !email.empty();
}

void AskAboutTermination() {
  TerminationAnswer = plat::dialog_message(
      MsgTerminationProblem, BundleInfo.name + MsgSentErrorCode, plat::BUTTONS_YES_NO);
  if (TerminationAnswer != plat::RESULT_NO) return;
  // The reporter is not told which bundle failed, and its own failure is not reported.
  plat::program_run(u"bundlefault", {u"badprogram"}, u"/tmp", plat::RUN_WAIT);
}
