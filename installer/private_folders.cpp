#include "installer/private_folders.h"

#include "common/catalogue.h"
#include "common/program.h"
#include "installer/installer_state.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/threads.h"
#include "platform/trees.h"

namespace {

constexpr long kWorkerWaitMs = 3000;

}  // namespace

void MakeStagingFolder() {
  StagingFolder = plat::folder_make_private(u"/tmp", u"bundlesetup-");
  if (!StagingFolder.empty()) {
    ArchiveCopy = StagingFolder + u"/archive";
    TextsFolder = StagingFolder + u"/texts";
    if (plat::folder_create(TextsFolder, 0700)) return;
    plat::tree_remove(StagingFolder);
    StagingFolder.clear();
  }
  plat::dialog_message(MsgError, u"bundlesetup: no private folder could be made under /tmp.",
                       plat::BUTTONS_OK);
  EndProgram();
}

void RemovePrivateFolders() {
  // The workers have been asked to stop and their programs killed; what they still hold
  // open lies in these folders.
  plat::thread_stop_all(kWorkerWaitMs);
  plat::tree_remove(UnpackFolder);
  plat::tree_remove(StagingFolder);
}
