#include "installer/archive_entries.h"

#include "common/state.h"
#include "platform/collections.h"
#include "platform/text.h"

bool ListsLaunchScript(const std::vector<Text>& entries, const Text& bundle_name,
                       const Text& arch) {
  const Text arch_script = bundle_name + u"/launch-" + arch + u".sh";
  const Text plain = bundle_name + u"/launch.sh";
  for (const Text& entry : entries) {
    if (plat::str_equal(entry, arch_script) || plat::str_equal(entry, plain)) return true;
  }
  return false;
}

bool HasLaunchScript() { return ListsLaunchScript(ArchiveEntries.items, BundleName, MachineArch); }

Text ChooseTextMember(const std::vector<Text>& entries, const Text& bundle_name, const Text& name,
                      const Text& language_upper, Text& file_name) {
  const Text variant_name = name + u"_" + language_upper;
  const Text variant = bundle_name + u"/" + variant_name;
  const Text plain = bundle_name + u"/" + name;
  file_name = name;
  bool plain_listed = false;
  for (const Text& entry : entries) {
    if (plat::str_equal(entry, variant)) {
      file_name = variant_name;
      return variant;
    }
    if (plat::str_equal(entry, plain)) plain_listed = true;
  }
  return plain_listed ? plain : Text();
}
