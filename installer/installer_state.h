// The installer's own process-wide values, its custom events, and the numbers of its
// windows and widgets. The archive values, entries and texts live in the shared state.
#pragma once

#include <atomic>

#include "platform/programs.h"
#include "platform/threads.h"

/// Events that the worker threads and the Abort button post to the main loop.
enum InstallerEvent : int {
  EventInstallDone = 65536,
  EventInstallFailed = 65537,
  EventAnalysisDone = 65539,
  EventArchiveUnreadable = 65540,
  EventInstallAborted = 65541,
};

enum InstallerWindowNumber : int { InstallerWindow = 0, WaitWindow = 1 };
enum InstallerWidget : int {
  InstallButton = 8,
  InstallProgress = 9,
  AbortButton = 10,
  WaitText = 11,
};

/// The staging root; every StagingFolder lies directly inside it.
extern const char16_t* const StagingRoot;  // "/tmp/bundlesetup/"
/// Where bundles are installed.
extern const char16_t* const AppRoot;  // "/app"

/// The analysis thread; 0 when it could not be started.
extern plat::ThreadId AnalysisThread;
/// The "tar" run that lists the archive: written by the analysis thread, read by the main
/// thread's end sequence at any time.
extern std::atomic<plat::ProgramHandle> ListingProgram;
