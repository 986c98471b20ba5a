// The run's private folders: the staging folder under /tmp (the archive's private copy and
// the staged texts) and the installation's unpack folder under /app. Made fresh for every
// run with mode 0700, so that no other user can take their names first or look inside.
#pragma once

/// Makes StagingFolder, ArchiveCopy and TextsFolder; on failure shows a box and ends. Main
/// thread, before the analysis.
void MakeStagingFolder();
/// Waits (at most a few seconds) for the worker threads to leave, then removes the unpack
/// folder and the staging folder with everything in them. Main thread, at the end.
void RemovePrivateFolders();
