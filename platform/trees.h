// Private folders and whole trees for root-run code: folders that nobody else can enter,
// made and used through descriptors held open since, a private copy of a file taken through
// one descriptor, and trees removed and put in place without ever following a link that
// someone else may have planted. Nothing here walks a path again once it has been opened.
#pragma once

#include "platform/folder_handle.h"
#include "platform/text.h"

namespace plat {

/// Makes a new folder directly in parent, named prefix followed by six random characters,
/// and opens it at once without following a link. It is taken only when proved on that
/// descriptor to be the folder just made: a folder of the calling user's with the mode it
/// was made with (0700 less the umask), no entry at all, and born (the file system's birth
/// time) between a nameless file made in parent just before and one made just after; its
/// mode is then set to 0700. Where parent's file system keeps no birth time, the folder is
/// made only when no one but the calling user and root may rename entries of parent
/// (theirs, and writable by no one else or sticky). name receives its name. The empty
/// handle on failure, error then holding the system's error number (EPERM when another
/// folder stood under the name, EOPNOTSUPP when nothing was made for want of a birth
/// time): whatever stands there is left as it is, neither changed nor removed. error is 0
/// on success.
FolderHandle folder_make_private(const FolderHandle& parent, const Text& prefix, Text& name,
                                 int& error);
/// Makes the folder name in parent with mode 0700 and opens it without following a link;
/// the empty handle when name is no plain name, exists already or cannot be made.
FolderHandle folder_make_in(const FolderHandle& parent, const Text& name);

/// Copies source into the new file name of folder (created exclusively with mode 0600,
/// never through a link). source (a link to it followed) must be a regular file: it is
/// located without being opened (O_PATH) and examined, and only that same file is then
/// opened for reading, through /proc/self/fd, without waiting on a pipe or taking a
/// terminal: no device, fifo or folder named by it is ever opened, nor anything put under
/// its name meanwhile. False when source is no regular file or cannot be read, when the
/// copy cannot be made or written, or when the calling thread is asked to stop; a partial
/// copy is removed again. error receives the system's error number of a failed write or
/// creation of the copy (ENOSPC, EDQUOT: the room lacks), else 0.
bool file_copy_private(const Text& source, const FolderHandle& folder, const Text& name,
                       int& error);

/// The system's description of an error number (strerror).
Text system_error_text(int error);
/// True for the error numbers of a file system that has no room left for the caller
/// (ENOSPC, EDQUOT).
bool error_is_no_room(int error);

/// True when the path itself (a link not followed) is a regular file.
bool file_is_regular(const Text& path);

/// Removes the entry name of folder and everything below it, at any depth, without
/// recursion and with a few descriptors; a link is removed itself, never followed. True
/// when nothing is left (also when it was missing).
bool tree_remove_in(const FolderHandle& folder, const Text& name);
/// Removes the entry name of folder and everything below it as tree_remove_in does, but only
/// what belongs to owner (a user id): an entry of anyone else's stays where it is, neither
/// entered nor removed, and so do the folders that hold it. True when nothing is left; false
/// when something stays or cannot be removed.
bool tree_remove_owned(const FolderHandle& folder, const Text& name, long owner);
/// Empties the held folder as tree_remove_in does, then removes the entry name of parent
/// when it is still that folder (someone who may rename entries of parent may have put
/// something else there; that is left alone). True when the held folder is gone.
bool tree_remove_held(const FolderHandle& parent, const Text& name, const FolderHandle& held);

/// Moves the entry name of from to to_name in to in one step that never replaces: false,
/// nothing changed, when to_name exists there (also when it appears meanwhile) or the move
/// fails.
bool entry_move_new(const FolderHandle& from, const Text& name, const FolderHandle& to,
                    const Text& to_name);

/// Where a step on a tree failed: the entry, as its path below the top of the tree ("/"
/// between the names; empty for the top itself), and the system's error number (ECANCELED
/// when the calling thread was asked to stop, ESTALE when a folder was no longer the one
/// looked at). error is 0 when nothing failed.
struct TreeStep {
  Text entry;
  int error = 0;
};
/// What went wrong in a merge: the step at which it stopped, and the first step that its
/// undo could not take back (error 0 when everything went back).
struct MergeReport {
  TreeStep failed;
  TreeStep not_undone;
};

/// Unpacks the folder fresh into the existing folder target, as a package manager does:
/// target and every folder below it that fresh has too stay the same folders, taking the
/// owner, group and mode of fresh's; each other entry of fresh goes into target by one
/// rename: where target has nothing of that name it is moved in (a folder whole), otherwise
/// it is exchanged in one step with target's entry, which is then kept in fresh at the
/// same place (where the kinds differ the old entry goes aside whole, never followed).
/// Entries of target that fresh lacks are not touched. Names are taken in byte order. Any
/// depth and any number of folders are merged with a few descriptors, without recursion.
/// Only owner's (a user id) entries of target are changed: target and each folder of it that
/// the merge enters and each entry it replaces must be owner's, as the walk finds it when it
/// acts (the folder's descriptor, the entry as it is just before it is exchanged, and the
/// one that came over, which must be that same entry); anything else fails the merge (EPERM,
/// ESTALE for an entry swapped in meanwhile) and stays as it is.
/// True when all went in: fresh then holds the replaced entries. False when a step fails or
/// the calling thread is asked to stop: every step done so far is then undone before this
/// returns (the undo runs to its end whatever the thread is asked), so that target holds
/// again what it held (and fresh the new entries); a folder that is no longer the one the
/// merge went through is not entered by the undo, and the steps inside it stay undone.
/// report (when given) says where and why it failed.
bool tree_merge(const FolderHandle& fresh, const FolderHandle& target, long owner,
                MergeReport* report = nullptr);

}  // namespace plat
