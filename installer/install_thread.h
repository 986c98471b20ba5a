// The installation in a worker thread: the archive unpacked into the private folder in /app,
// given to bundleadm:apps with mode 751 there, then put in place as /app/BundleName: a new
// bundle in one step, an update entry by entry into the installed folder.
#pragma once

#include <cstdint>

#include "common/state.h"

/// The sentence, led by a blank, that says where the private folder keeps what an update
/// could not put back or remove (KeepPrivateFolder); empty when nothing is kept. For the
/// box that ends the installation, once the thread has posted its end.
Text KeptEntriesNote();
/// Starts InstallBundleThread with the progress bar's number (a failed start is not
/// reported). Main thread, at the click on InstallButton.
void StartInstallation(int progress_widget);
/// The thread procedure; progress_widget is the progress bar to advance, one step per line
/// of "tar" up to ArchiveEntryCount. Prints tar's lines, then posts exactly one of
/// EventInstallDone and EventInstallFailed. Fails, with /app/BundleName exactly as it was
/// (an update half done is undone) and the unpacked tree removed, when the archive is
/// refused (ArchiveRefusal), a line holds "tar: ", tar, chown or chmod fails, a step of the
/// update fails, or /app/BundleName is neither missing nor a folder owned by
/// AdminUser (InstallRefusal then says so, before anything is unpacked). The update
/// changes, replaces and removes only AdminUser's entries: a folder below /app/BundleName
/// or an entry to replace of another owner's fails it (EPERM), untouched. A failed step of
/// the update is named in InstallRefusal too: the entry, the system's reason, whether
/// everything went back, and where what did not is kept (KeepPrivateFolder then set: the
/// private folder stays in /app). When the thread is asked to stop, it kills its running program,
/// undoes a half update (to its end, whatever else is asked meanwhile), removes the unpacked
/// tree and posts nothing. Once the update has begun to change the installed folder, the
/// thread runs to its end (thread_must_finish).
void InstallBundleThread(std::int32_t progress_widget);
