#include "liblinks/found_files.h"

#include "liblinks/classify.h"
#include "liblinks/scan_folder.h"
#include "platform/console.h"

plat::ProgramHandle StartFind(const plat::FolderHandle& folder) {
  // find lists the folder that was checked, wherever its path leads by now.
  return plat::program_run_in(u"find", {u".", u"-type", u"f", u"-print0"}, folder,
                              plat::RUN_HANDLE | plat::RUN_STDOUT);
}

void SortFoundFiles(plat::ProgramHandle find, const plat::Text& scan_folder, plat::Text& last,
                    plat::TextList& type1, plat::TextList& type2, plat::TextList& type3) {
  // The call of program_running that meets the end of the output waits for find's end.
  while (plat::program_running(find)) {
    if (!plat::program_read_record(find, '\0', last)) continue;
    last = FoundPathFor(scan_folder, last);
    switch (ClassOfFoundPath(last)) {
      case kVersionAfterSo:
        plat::list_add(type1) = last;
        break;
      case kVersionBeforeSo:
        plat::list_add(type2) = last;
        break;
      case kVersionAroundSo:
        plat::list_add(type3) = last;
        break;
      case kNoClass:
        plat::console_print_line(u"DERP " + last);
        break;
    }
  }
}
