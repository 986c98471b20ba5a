#include "liblinks/chains.h"

#include "liblinks/classify.h"
#include "liblinks/scan_folder.h"
#include "platform/console.h"
#include "platform/programs.h"
#include "platform/regex.h"

namespace {

bool EndsInSo(const plat::Text& name) { return plat::str_right(name, 3) == u".so"; }

void LinkChain(const ScannedFolder& scanned, const plat::Text& target,
               const std::vector<plat::Text>& names) {
  // The names of a chain differ only in their last part, so they share one folder, opened
  // once; its owner may have swapped it for a link since find listed it, and then it is
  // not opened at all. Nor is a folder that lies out of the reach of the owner of the
  // folder above it (root's own folder renamed into a bundle's library folder): links made
  // there as root, holding paths through the bundle owner's folders, would serve that owner.
  plat::Text opened_below, below, leaf;
  plat::FolderHandle folder;
  bool opened = false;
  for (const plat::Text& name : names) {
    // The line comes first, so that it is printed whether or not a link is made.
    plat::console_print_line(name + u" (-> " + target + u")");
    if (!SplitBelow(scanned.path, name, below, leaf)) continue;
    if (!opened || below != opened_below) {
      folder = plat::folder_open_below(scanned.folder, below, plat::OwnerRule::kWithinReach);
      opened_below = below;
      opened = true;
    }
    MakeSymbolicLink(folder, target, leaf);
  }
}

}  // namespace

std::vector<plat::Text> VersionChainNames(const plat::Text& target) {
  std::vector<plat::Text> names;
  plat::Text current = target;
  while (!EndsInSo(current)) {
    plat::Text shorter = plat::regex_replace_all(kLastPartExpression, current, u"");
    if (shorter == current) break;
    names.push_back(shorter);
    current = std::move(shorter);
  }
  return names;
}

std::vector<plat::Text> DashVersionChainNames(const plat::Text& target) {
  std::vector<plat::Text> names;
  plat::Text current = target;
  for (;;) {
    plat::Text shorter = plat::regex_replace_all(kPartBeforeSoExpression, current, u".so");
    if (shorter == current) break;
    names.push_back(shorter);
    current = std::move(shorter);
  }
  // No change test here: when no "-" run is left, the name is the previous one again.
  names.push_back(plat::regex_replace_all(kDashPartExpression, current, u".so"));
  return names;
}

void LinkVersionChain(const ScannedFolder& scanned, const plat::Text& target) {
  LinkChain(scanned, target, VersionChainNames(target));
}

void LinkDashVersionChain(const ScannedFolder& scanned, const plat::Text& target) {
  LinkChain(scanned, target, DashVersionChainNames(target));
}

void MakeSymbolicLink(const plat::FolderHandle& folder, const plat::Text& target,
                      const plat::Text& leaf) {
  if (!plat::folder_is_plain_name(leaf)) return;
  // A link there is an existing path that ln would refuse anyway; following it to see
  // what it leads to would let its owner choose what we look at.
  const std::int64_t size = plat::folder_entry_size(folder, leaf);
  if (size > 0 || size == -3) return;
  // ln runs in the folder and gets a name without "/": nothing on the way can be swapped.
  // -T: a folder at the name is not entered. "--": no name is read as an option.
  plat::program_run_in(u"ln", {u"-s", u"-T", u"--", target, leaf}, folder, plat::RUN_WAIT);
}
