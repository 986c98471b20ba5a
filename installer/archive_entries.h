// Questions asked of the archive's listing (ArchiveEntries, each name trimmed of blanks as
// the listing's lines were) once the analysis is done.
#pragma once

#include <vector>

#include "installer/listing.h"
#include "platform/text.h"

using plat::Text;

/// The bundle's name from the archive's file name: all of it but the last seven characters,
/// the ending ".tar.gz" dropped whatever those characters are.
Text BundleNameOf(const Text& archive_file_name);
/// True when the name may become a folder under /app: neither empty, nor "." or "..".
bool IsUsableBundleName(const Text& bundle_name);

/// True when entries hold bundle_name + "/launch-" + arch + ".sh" or
/// bundle_name + "/launch.sh" exactly.
bool ListsLaunchScript(const std::vector<Text>& entries, const Text& bundle_name, const Text& arch);
/// ListsLaunchScript on ArchiveEntries, BundleName and MachineArch.
bool HasLaunchScript();
/// The member that holds the text name: bundle_name + "/" + name + "_" + language_upper
/// when listed, else bundle_name + "/" + name when listed, else empty. file_name receives
/// the name of the file that the member gives (the variant's or name).
Text ChooseTextMember(const std::vector<Text>& entries, const Text& bundle_name, const Text& name,
                      const Text& language_upper, Text& file_name);

constexpr int kBundleTextCount = 4;  // README, EULA, LICENSE, CREDITS

/// What the analysis extracts into its staging folder, and which file each text is read from.
struct StagingMembers {
  /// The members tar is given, in this order: the texts found (ChooseTextMember on names,
  /// the language variant first), then bundle_name + "/info.xml" and "/icon.png" when the
  /// listing holds them (tar would read to the archive's end looking for a missing one).
  std::vector<Text> members;
  bool has_text[kBundleTextCount] = {};  // a member was found for names[k]
  Text file_names[kBundleTextCount];     // the file it gives (ChooseTextMember's file_name)
  /// Every member stands for exactly one listed entry, so that tar may stop reading once it
  /// has them all; otherwise it reads to the end, where the last stored copy wins.
  bool each_once = true;
};

/// The staging choice from the trimmed listed names (for the texts), the parsed entries (for
/// how often tar would find a member) and the upper-case language.
StagingMembers ChooseStagingMembers(const std::vector<Text>& names_listed,
                                    const std::vector<ListedEntry>& entries,
                                    const Text& bundle_name, const Text names[kBundleTextCount],
                                    const Text& language_upper);
