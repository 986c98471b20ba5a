// The installer's own process-wide values, its custom events, and the numbers of its
// windows and widgets. The archive values, entries and texts live in the shared state.
#pragma once

#include <atomic>
#include <vector>

#include "installer/listing.h"
#include "platform/folder_handle.h"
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

/// /app, opened once at the start: every later step reaches it through this handle.
extern plat::FolderHandle AppFolder;
/// This run's private folder in /app (mode 0700, made at the start; StagingFolder holds its
/// path for the record, never to reach it): it holds the archive's private copy, the staged
/// texts and the unpacked tree, each under its name below. PrivateName is its name in
/// AppFolder. Written by the main thread before the workers start.
extern plat::FolderHandle PrivateFolder;
extern Text PrivateName;
/// The folder in PrivateFolder where the analysis stages the bundle's texts, "info.xml"
/// and "icon.png".
extern plat::FolderHandle TextsFolder;
/// Names inside PrivateFolder: the private copy of the archive that every run of "tar"
/// reads, the texts folder, and the folder the installation unpacks into.
extern const char16_t* const ArchiveCopyName;  // "archive"
extern const char16_t* const TextsName;        // "texts"
extern const char16_t* const UnpackName;       // "unpack"

/// The listing's entries as parsed (exact names, kinds, link targets), and why the archive
/// may not be installed (empty when it may). Written by the analysis thread before
/// EventAnalysisDone, read-only afterwards.
extern std::vector<ListedEntry> ListedEntries;
extern Text ArchiveRefusal;

/// Why the analysis could not go on, for the box in place of the general one; empty when
/// that box says it. Written by the analysis thread before it posts EventArchiveUnreadable.
extern Text AnalysisFailure;
/// Why the installation was refused, for the box in place of the general one; empty when
/// it was not. Written by the install thread before it posts EventInstallFailed.
extern Text InstallRefusal;

/// The analysis thread; 0 when it could not be started.
extern plat::ThreadId AnalysisThread;
/// The install thread; 0 until it is started.
extern plat::ThreadId InstallThread;
/// The analysis thread's current "tar" run (the listing, then the staging): written by the
/// analysis thread, stopped by the main thread's end sequence at any time.
extern std::atomic<plat::ProgramHandle> ListingProgram;
/// The install thread's current run ("tar", "chown" or "chmod"), likewise.
extern std::atomic<plat::ProgramHandle> InstallProgram;
/// Set by the install thread when its unpack folder keeps what an update could not put back
/// (an undo that did not go back wholly) or what may not be removed (an entry not of the
/// installation's own among the replaced ones): the private folder then stays in /app, never
/// emptied or removed at the end.
extern std::atomic<bool> KeepPrivateFolder;
