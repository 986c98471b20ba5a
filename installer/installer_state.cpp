#include "installer/installer_state.h"

const char16_t* const AppRoot = u"/app";

Text ArchiveCopy;
Text TextsFolder;
Text UnpackFolder;
std::vector<ListedEntry> ListedEntries;
Text ArchiveRefusal;

plat::ThreadId AnalysisThread = 0;
plat::ThreadId InstallThread = 0;
std::atomic<plat::ProgramHandle> ListingProgram{0};
std::atomic<plat::ProgramHandle> InstallProgram{0};
