// bundleshortcut: writes a desktop entry into the Desktop folder of the user who runs it, so
// that the desktop shows an installed bundle with its name, description and icon and starts
// it through bundlerun. A console tool: it reports on standard output, status 1 when the
// entry could not be saved.
#include "common/info.h"
#include "common/program.h"
#include "common/target.h"
#include "shortcut/write_shortcut.h"

int main(int argc, char** argv) {
  StartProgram(argc, argv, ProgramTraits{});

  ResolveBundleTarget(CommandLineParams[0]);
  ReadBundleInfo();
  PrintShortcutHeading();
  BuildDesktopEntryText();
  PrintDesktopEntryText();
  ChooseShortcutPath();
  PrintSavingLine();
  SaveShortcut();
  EndProgram();
}
