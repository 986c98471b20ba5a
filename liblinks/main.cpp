// bundlelibs: puts the symbolic links of the versioned shared objects of one folder in place,
// from each shorter name straight to the fully versioned file. A console tool for root.
#include <utility>

#include "common/catalogue.h"
#include "common/icon.h"
#include "common/program.h"
#include "liblinks/chains.h"
#include "liblinks/classify.h"
#include "liblinks/found_files.h"
#include "liblinks/scan_folder.h"
#include "platform/collections.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/folder_handle.h"
#include "platform/programs.h"
#include "platform/safe_folder.h"

namespace {

// The state of the run, written by the steps below and kept until the end.
ScannedFolder Scanned;           // the folder, absolute, ending in "/", and held open
plat::ProgramHandle FindHandle;  // the running "find"
Text FoundLine;                  // the name last read from "find"
plat::TextList Type1List;        // names of each class, in the order of reading
plat::TextList Type2List;
plat::TextList Type3List;

// Without a parameter there is nothing to do, and nothing is said.
void EndSilently() { EndProgram(); }

[[noreturn]] void EndWithLine(const Text& line, int status) {
  plat::console_print_line(line);
  ExitStatus = status;
  EndProgram();
}

void RequireRootUser() {
  if (!IsRootUser()) EndWithLine(MsgError + u": ROOT permission required", 0);
}

// The folder is opened once, here: find and every link work in what was checked, whatever
// its path or the folders below it lead to later. The path is walked part by part: a link
// or folder that one user placed in it may not lead root into another's folder, where the
// links would be made.
void RequireFolder(const Text& parameter) {
  plat::SafeOpen opened = plat::folder_open_safely(FolderToOpen(parameter));
  if (opened.result == plat::SafeOpenResult::kUnsafe) {
    // Named by owner ids: the accounts need not be known to say whose is whose.
    EndWithLine(Scanned.path + u": refused: at \"" + opened.step + u"\" a folder or link of user " +
                    plat::int64_to_text(opened.from_owner) + u" leads to something of user " +
                    plat::int64_to_text(opened.to_owner) +
                    u" (only links within one owner's folders are followed)",
                1);
  }
  Scanned.folder = std::move(opened.folder);
  if (!Scanned.folder.is_open()) EndWithLine(Scanned.path + u": not a folder", 1);
}

void ListFoundFiles() {
  FindHandle = StartFind(Scanned.folder);
  // Nothing was listed, so nothing is linked; an exit status of 0 would report success.
  if (FindHandle == 0) EndWithLine(u"find: not found", 1);
  SortFoundFiles(FindHandle, Scanned.path, FoundLine, Type1List, Type2List, Type3List);
}

void LinkClass(const Text& header, plat::TextList& names,
               void (*link_chain)(const ScannedFolder&, const Text&)) {
  plat::console_print_line(header);
  for (const Text& name : names.items) {
    plat::console_print_line(name);
    link_chain(Scanned, name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ProgramTraits traits;
  traits.threads = true;
  traits.console_input = true;
  traits.regex = true;
  traits.no_parameter = EndSilently;
  StartProgram(argc, argv, traits);
  RequireRootUser();
  Scanned.path = ScanFolderFor(CommandLineParams[0], plat::current_directory());
  CreateLinkExpressions(Scanned.path);
  plat::list_new(Type1List);
  plat::list_new(Type2List);
  plat::list_new(Type3List);
  RequireFolder(CommandLineParams[0]);
  ListFoundFiles();
  LinkClass(u"TYPE 1---------------------", Type1List, LinkVersionChain);
  LinkClass(u"TYPE 2---------------------", Type2List, LinkDashVersionChain);
  LinkClass(u"TYPE 3---------------------", Type3List, LinkVersionChain);
  EndProgram();
}
