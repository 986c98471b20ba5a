// The installer's own process-wide values, its custom events, and the numbers of its
// windows and widgets. The archive values, entries and texts live in the shared state.
#pragma once

#include <atomic>
#include <vector>

#include "installer/listing.h"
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

/// Where bundles are installed.
extern const char16_t* const AppRoot;  // "/app"

// StagingFolder (shared state) is this run's private folder under /tmp: it holds
// ArchiveCopy and, below TextsFolder, the staged texts. Set by the main thread before the
// analysis starts; empty when none was made.

/// The private copy of the archive that every run of "tar" reads.
extern Text ArchiveCopy;
/// Where the analysis stages the bundle's texts, "info.xml" and "icon.png".
extern Text TextsFolder;
/// The installation's private folder under /app; set by the main thread before the install
/// thread starts, empty until then.
extern Text UnpackFolder;

/// The listing's entries as parsed (exact names, kinds, link targets), and why the archive
/// may not be installed (empty when it may). Written by the analysis thread before
/// EventAnalysisDone, read-only afterwards.
extern std::vector<ListedEntry> ListedEntries;
extern Text ArchiveRefusal;

/// The analysis thread; 0 when it could not be started.
extern plat::ThreadId AnalysisThread;
/// The install thread; 0 until it is started.
extern plat::ThreadId InstallThread;
/// The analysis thread's current "tar" run (the listing, then the staging): written by the
/// analysis thread, stopped by the main thread's end sequence at any time.
extern std::atomic<plat::ProgramHandle> ListingProgram;
/// The install thread's current run ("tar", "chown" or "chmod"), likewise.
extern std::atomic<plat::ProgramHandle> InstallProgram;
