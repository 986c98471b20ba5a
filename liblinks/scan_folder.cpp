/*
 * Turns the folder parameter into an absolute scan path ending in one "/" and into the path to
 * open, then maps names found below that folder to full paths and back to a folder and a leaf.
 */
#include "liblinks/scan_folder.h"

plat::Text ScanFolderFor(const plat::Text& parameter, const plat::Text& current_folder) {
  plat::Text folder = plat::str_trim(parameter);
  // An empty parameter stands for the root, not for the current folder.
  if (!folder.empty() && folder.front() != u'/') folder = current_folder + folder;
  // Trailing slashes are trimmed before one is added, so "/" trims to "" and comes back as "/".
  return plat::str_trim_right(folder, u"/") + u"/";
}

plat::Text FolderToOpen(const plat::Text& parameter) {
  const plat::Text folder = plat::str_trim(parameter);
  return folder.empty() ? plat::Text(u"/") : folder;
}

plat::Text FoundPathFor(const plat::Text& scan_folder, const plat::Text& name) {
  if (name.compare(0, 2, u"./") == 0) return scan_folder + name.substr(2);
  return scan_folder + name;
}

bool SplitBelow(const plat::Text& scan_folder, const plat::Text& path, plat::Text& folder,
                plat::Text& leaf) {
  folder.clear();
  leaf.clear();
  if (path.compare(0, scan_folder.size(), scan_folder) != 0) return false;
  const plat::Text below = path.substr(scan_folder.size());
  // Below "lib/a.so" splits into "lib" and "a.so"; "a.so" alone leaves folder empty.
  const std::size_t slash = below.rfind(u'/');
  if (slash == plat::Text::npos) {
    leaf = below;
  } else {
    folder = below.substr(0, slash);
    leaf = below.substr(slash + 1);
  }
  return true;
}
