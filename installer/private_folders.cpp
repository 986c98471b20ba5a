#include "installer/private_folders.h"

#include "common/catalogue.h"
#include "common/program.h"
#include "installer/installer_state.h"
#include "platform/dialogs.h"
#include "platform/folder_handle.h"
#include "platform/threads.h"
#include "platform/trees.h"

namespace {

constexpr long kWorkerWaitMs = 3000;

}  // namespace

void MakePrivateFolder() {
  int error = 0;
  AppFolder = plat::folder_open(AppRoot, &error);
  if (AppFolder.is_open()) {
    PrivateFolder = plat::folder_make_private(AppFolder, u".bundlesetup-", PrivateName, error);
  }
  if (PrivateFolder.is_open()) {
    StagingFolder = Text(AppRoot) + u"/" + PrivateName;
    TextsFolder = plat::folder_make_in(PrivateFolder, TextsName);
    if (TextsFolder.is_open()) return;
    error = 0;
    plat::tree_remove_held(AppFolder, PrivateName, PrivateFolder);
  }
  Text text = u"bundlesetup: " + FillMessage(MsgNoPrivateFolder, {AppRoot});
  if (error != 0) text += u": " + plat::system_error_text(error);
  plat::dialog_message(MsgError, text, plat::BUTTONS_OK);
  EndProgram();
}

void RemovePrivateFolders() {
  // The workers have been asked to stop and their programs killed; what they still hold
  // open lies in this folder. One that is undoing a half update with the old entries kept
  // here is waited for to its end. One that outlives the bound may still write into the
  // folder: it is left as it is, rather than emptied under that worker's hands. What an
  // update could not put back stays, and the folder with it.
  if (!plat::thread_stop_all(kWorkerWaitMs) || KeepPrivateFolder.load()) return;
  TextsFolder = plat::FolderHandle();
  plat::tree_remove_held(AppFolder, PrivateName, PrivateFolder);
  // Gone, or left for good: an end that comes later (a lost X connection during the
  // shutdown) has nothing more to remove.
  PrivateFolder = plat::FolderHandle();
}
