/*
 * Defines the installer's process-wide values: the fixed names used under /app, the folder
 * handles, the analysis results and refusals, and the workers' thread ids and current program
 * handles.
 */
#include "installer/installer_state.h"

const char16_t* const AppRoot = u"/app";

const char16_t* const ArchiveCopyName = u"archive";
const char16_t* const TextsName = u"texts";
const char16_t* const UnpackName = u"unpack";

plat::FolderHandle AppFolder;
plat::FolderHandle PrivateFolder;
Text PrivateName;
plat::FolderHandle TextsFolder;
std::vector<ListedEntry> ListedEntries;
Text ArchiveRefusal;
Text InstallRefusal;
Text AnalysisFailure;

plat::ThreadId AnalysisThread = 0;
plat::ThreadId InstallThread = 0;
// Zero stands for no run; the end sequence's StopProgram skips any value that is no handle.
std::atomic<plat::ProgramHandle> ListingProgram{0};
std::atomic<plat::ProgramHandle> InstallProgram{0};
std::atomic<bool> KeepPrivateFolder{false};
