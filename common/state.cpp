/*
 * Defines the process-wide variables declared in state.h and the two resets that StartProgram
 * calls in turn. ClearSharedState empties every variable and the catalogue texts before the
 * platform layer starts. InitSharedState then sets the initial values, leaving BundlePath and the
 * archive fields empty until a program fills them.
 */
#include "common/state.h"

#include "common/catalogue.h"

Text AdminUser;
Text BundleGroupName;
Text BundleKind;
Text BundlePath;
plat::TextArray CommandLineParams;
Text Language;
Text MachineArch;
plat::TextList ArchiveEntries;
long ArchiveEntryCount = 0;
Text ArchivePath;
Text StagingFolder;
Text ArchiveFileName;
Text BundleName;
plat::TextArray BundleTexts;
BundleInfoRecord BundleInfo;
plat::TextMap DescriptionByLanguage;
plat::TextMap NameByLanguage;
plat::TextMap InfoFields;
int ExitStatus = 0;

namespace {
constexpr std::size_t kMapBuckets = 512;
}

void ClearSharedState() {
  AdminUser.clear();
  BundleGroupName.clear();
  BundleKind.clear();
  BundlePath.clear();
  CommandLineParams.clear();
  Language.clear();
  MachineArch.clear();
  ArchiveEntries = plat::TextList();
  ArchiveEntryCount = 0;
  ArchivePath.clear();
  StagingFolder.clear();
  ArchiveFileName.clear();
  BundleName.clear();
  BundleTexts.clear();
  BundleInfo = BundleInfoRecord();
  DescriptionByLanguage.clear();
  NameByLanguage.clear();
  InfoFields.clear();
  ExitStatus = 0;
  // The catalogue texts stay empty from here until ChooseMessages, which InitSharedState does not
  // call.
  ClearMessages();
}

void InitSharedState() {
  AdminUser = u"bundleadm";
  BundleGroupName = u"apps";
  BundleKind.clear();
  BundlePath.clear();
  // This only gives CommandLineParams a starting shape; InitMessagesAndParameters redimensions it
  // to the parameter count plus one.
  plat::array_dim(2, CommandLineParams);
  Language = u"en";
  MachineArch.clear();
  plat::list_new(ArchiveEntries);
  ArchiveEntryCount = 0;
  ArchivePath.clear();
  StagingFolder.clear();
  ArchiveFileName.clear();
  BundleName.clear();
  plat::array_dim(5, BundleTexts);
  BundleInfo = BundleInfoRecord();
  plat::map_new(DescriptionByLanguage, kMapBuckets);
  plat::map_new(NameByLanguage, kMapBuckets);
  plat::map_new(InfoFields, kMapBuckets);
}
