// The process-wide state that the six bundle programs share, declared in one place.
// Every variable is cleared before start-up and takes its initial value in InitSharedState.
#pragma once

#include "platform/collections.h"
#include "platform/text.h"

using plat::Text;

struct BundleInfoRecord {
  Text author, email, website, name, description, build, version, date, category;
};

extern Text AdminUser;                     // "bundleadm"
extern Text BundleGroupName;               // "apps"
extern Text BundleKind;                    // "apx" or "cap" once resolved
extern Text BundlePath;                    // absolute bundle folder, no trailing "/"
extern plat::TextArray CommandLineParams;  // parameters, then one empty element
extern Text Language;                      // first two characters of LANG, "en" by default
extern Text MachineArch;                   // first line of "uname -m", trimmed
extern plat::TextList ArchiveEntries;
extern long ArchiveEntryCount;
extern Text ArchivePath;
extern Text StagingFolder;
extern Text ArchiveFileName;
extern Text BundleName;
extern plat::TextArray BundleTexts;  // five elements, 1..4 the archive's texts
extern BundleInfoRecord BundleInfo;
extern plat::TextMap DescriptionByLanguage;
extern plat::TextMap NameByLanguage;
extern plat::TextMap InfoFields;
extern int ExitStatus;  // the one exit status of the process

/// Clears every variable above and the catalogue texts: empty texts, arrays, list and maps;
/// ExitStatus 0.
void ClearSharedState();
/// Gives the shared state its initial values, in the order of its declaration.
void InitSharedState();
