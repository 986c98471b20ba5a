#include "common/target.h"

#include "common/catalogue.h"
#include "common/program.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/text.h"

void ResolveBundleTarget(const Text& target) {
  // Blanks go before slashes, so a blank in front of a trailing "/" stays.
  BundlePath = plat::str_trim_right(plat::str_trim(target), u"/");
  // A relative target always means a folder under /app/, never one in the current folder.
  if (!plat::str_equal(plat::str_left(BundlePath, 1), u"/")) BundlePath = u"/app/" + BundlePath;

  // A link to a folder counts as the folder.
  if (plat::path_status(BundlePath, plat::LINKS_FOLLOWED).kind != plat::PATH_FOLDER) {
    // The target as the user wrote it, so that they recognise what was not found.
    plat::dialog_message(MsgError, target + MsgBundleNotFound, plat::BUTTONS_OK);
    EndProgram();
  }
  plat::change_directory(BundlePath);

  const Text kind = plat::str_right(BundlePath, 3);
  if (plat::str_equal(kind, u"apx") || plat::str_equal(kind, u"cap")) {
    BundleKind = kind;
    return;
  }
  plat::dialog_message(MsgError, MsgBadExtension, plat::BUTTONS_OK);
  EndProgram();
}
