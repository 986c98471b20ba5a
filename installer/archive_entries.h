// Questions asked of the archive's listing (ArchiveEntries, each name trimmed of blanks as
// the listing's lines were) once the analysis is done.
#pragma once

#include <vector>

#include "platform/text.h"

using plat::Text;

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
