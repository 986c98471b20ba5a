#include "common/program.h"

#include "common/catalogue.h"
#include "platform/collections.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/images.h"
#include "platform/programs.h"
#include "platform/startup.h"
#include "platform/text.h"

namespace {
// The running program's own no-parameter path, kept from StartProgram for
// InitMessagesAndParameters.
void (*NoParameterPath)() = nullptr;
}  // namespace

void StartProgram(int argc, char** argv, const ProgramTraits& traits) {
  ClearSharedState();
  plat::StartupOptions options;
  options.threads = traits.threads;
  options.regex = traits.regex;
  plat::platform_startup(argc, argv, options);
  if (traits.console_input) plat::console_open();
  plat::decoder_register_png();
  InitSharedState();
  NoParameterPath = traits.no_parameter;
  InitMessagesAndParameters();
}

void InitMessagesAndParameters() {
  ReadLanguage();
  ChooseMessages();
  ReadMachineArch();
  const long count = plat::param_count();
  if (count >= 1) {
    // One empty element after the parameters, so that the highest index is their number.
    plat::array_redim(count + 1, CommandLineParams);
    for (long i = 0; i < count; ++i) CommandLineParams[i] = plat::param_next();
    return;
  }
  if (NoParameterPath != nullptr) {
    NoParameterPath();
    return;
  }
  ShowUsageAndEnd();
}

void ReadMachineArch() {
  // uname is neither waited for nor closed: the layer's waiter thread reaps it, and only
  // its first line matters.
  const plat::ProgramHandle uname = plat::program_run(u"uname", {u"-m"}, plat::current_directory(),
                                                      plat::RUN_HANDLE | plat::RUN_STDOUT);
  if (uname == 0) return;
  MachineArch = plat::str_trim(plat::program_read_line(uname));
}

void ShowUsageAndEnd() {
  plat::console_print_line(MsgUsage);
  plat::console_print_line(MsgTargetHint);
  plat::dialog_message(MsgError, MsgNotEnoughParameters, plat::BUTTONS_OK);
  EndProgram();
}

void EndProgram() { plat::platform_exit(ExitStatus); }
