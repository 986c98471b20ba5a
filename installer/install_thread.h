// The installation in a worker thread: the archive's bundle folder unpacked under /app,
// then given to bundleadm:apps with mode 751.
#pragma once

#include <cstdint>

/// The thread procedure; progress_widget is the progress bar to advance, one step per line
/// of "tar" up to ArchiveEntryCount (the top folder's own entries count as done at once).
/// Makes /app/BundleName as a real folder when missing and unpacks what the archive holds
/// under its top folder into it; prints tar's lines, then posts exactly one of
/// EventInstallDone and EventInstallFailed. Fails without unpacking anything when the
/// listing holds an entry outside the bundle folder, the archive holds a device node, or
/// /app/BundleName is something other than a folder; fails without chown and chmod when a line
/// holds "tar: ", tar ends with an error, or /app/BundleName is no real folder afterwards. Posts
/// nothing when the program ends while tar runs.
void InstallBundleThread(std::int32_t progress_widget);
