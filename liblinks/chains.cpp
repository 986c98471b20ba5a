#include "liblinks/chains.h"

#include "liblinks/classify.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/regex.h"

namespace {

bool EndsInSo(const plat::Text& name) { return plat::str_right(name, 3) == u".so"; }

void LinkChain(const plat::Text& target, const std::vector<plat::Text>& names) {
  for (const plat::Text& name : names) {
    // The line comes first, so that it is printed whether or not a link is made.
    plat::console_print_line(name + u" (-> " + target + u")");
    MakeSymbolicLink(target, name);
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

void LinkVersionChain(const plat::Text& target) { LinkChain(target, VersionChainNames(target)); }

void LinkDashVersionChain(const plat::Text& target) {
  LinkChain(target, DashVersionChainNames(target));
}

void MakeSymbolicLink(const plat::Text& target, const plat::Text& link) {
  if (plat::file_size(link) > 0) return;
  // -T: a folder, or a link to one, at the link path is not entered, so that no link lands
  // at a path that the chain does not name. "--": no name is read as an option.
  plat::program_run(u"ln", {u"-s", u"-T", u"--", target, link}, plat::Text(), plat::RUN_WAIT);
}
