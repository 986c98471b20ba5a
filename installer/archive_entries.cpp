/*
 * Answers questions about the archive's listing by matching names: the bundle name from the
 * archive's file name, whether a launch script is listed, and which members the analysis stages.
 * ChooseStagingMembers picks each text through ChooseTextMember and adds info.xml and icon.png
 * when they are listed. It then uses MemberOccurrences to decide whether tar may stop early.
 */
#include "installer/archive_entries.h"

#include "common/state.h"
#include "installer/entry_checks.h"
#include "platform/collections.h"
#include "platform/text.h"

namespace {
constexpr long kArchiveEndingLength = 7;  // ".tar.gz"
}  // namespace

Text BundleNameOf(const Text& archive_file_name) {
  // For "demo.apx.tar.gz" (15 characters), the first 8 are kept, giving "demo.apx".
  return plat::str_left(archive_file_name,
                        plat::str_length(archive_file_name) - kArchiveEndingLength);
}

bool IsUsableBundleName(const Text& bundle_name) {
  return !bundle_name.empty() && bundle_name != u"." && bundle_name != u"..";
}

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
  // Set to the plain name first, so it holds name even when nothing is listed; only a variant
  // match overwrites it.
  file_name = name;
  bool plain_listed = false;
  for (const Text& entry : entries) {
    // The variant returns at its first match, so it wins over the plain file wherever it stands in
    // the listing; the plain file is only noted here.
    if (plat::str_equal(entry, variant)) {
      file_name = variant_name;
      return variant;
    }
    if (plat::str_equal(entry, plain)) plain_listed = true;
  }
  return plain_listed ? plain : Text();
}

StagingMembers ChooseStagingMembers(const std::vector<Text>& names_listed,
                                    const std::vector<ListedEntry>& entries,
                                    const Text& bundle_name, const Text names[kBundleTextCount],
                                    const Text& language_upper) {
  StagingMembers choice;
  for (int k = 0; k < kBundleTextCount; ++k) {
    const Text member =
        ChooseTextMember(names_listed, bundle_name, names[k], language_upper, choice.file_names[k]);
    choice.has_text[k] = !member.empty();
    if (choice.has_text[k]) choice.members.push_back(member);
  }
  // These two are looked up in the parsed entries, where a folder of that name also counts, unlike
  // the exact matching used for the texts.
  for (const char16_t* name : {u"/info.xml", u"/icon.png"}) {
    if (MemberOccurrences(entries, bundle_name + name) > 0) {
      choice.members.push_back(bundle_name + name);
    }
  }
  for (const Text& member : choice.members) {
    // A single member with 0 or 2 or more occurrences clears each_once for all of them; for
    // example, a README stored twice counts 2, so no --occurrence is passed.
    if (MemberOccurrences(entries, member) != 1) choice.each_once = false;
  }
  return choice;
}
