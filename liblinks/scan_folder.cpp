#include "liblinks/scan_folder.h"

plat::Text ScanFolderFor(const plat::Text& parameter, const plat::Text& current_folder) {
  plat::Text folder = plat::str_trim(parameter);
  // An empty parameter stands for the root, not for the current folder.
  if (!folder.empty() && folder.front() != u'/') folder = current_folder + folder;
  return plat::str_trim_right(folder, u"/") + u"/";
}
