// Private folders and whole trees for root-run code: folders that nobody else can enter,
// a private copy of a file taken through one descriptor, and trees removed, merged and put
// in place without ever following a link that someone else may have planted.
#pragma once

#include "platform/text.h"

namespace plat {

/// Makes a new folder with mode 0700 directly in parent, named prefix followed by six
/// random characters (mkdtemp), and returns its path; empty when it cannot be made.
Text folder_make_private(const Text& parent, const Text& prefix);

/// Copies source into the new file destination (created exclusively with mode 0600, never
/// through a link). source (a link to it followed) must be a regular file: it is examined
/// before it is opened, so that no device, fifo or folder named by it is ever opened, then
/// opened once without waiting on a pipe or taking a terminal, and must still be the same
/// regular file. False when source is no regular file, is replaced between the check and
/// the open, or cannot be read, when destination cannot be made, or when the calling thread
/// is asked to stop; a partial destination is removed again.
bool file_copy_private(const Text& source, const Text& destination);

/// True when the path itself (a link not followed) is a regular file.
bool file_is_regular(const Text& path);

/// Removes path and everything below it; a link is removed itself, never followed. True
/// when nothing is left (also when path was missing).
bool tree_remove(const Text& path);

/// Puts the folder fresh in place of target, whose folder must already exist:
/// - target missing: fresh is renamed to it (never replacing something that appears there
///   in the meantime);
/// - target a real folder: every entry of target that fresh does not hold is hard-linked
///   into fresh at the same place (a folder only target holds is made anew with its owner
///   and mode, then filled the same way; where both hold an entry and not both are folders,
///   fresh's wins), then fresh and target are exchanged in one step, so that target's old
///   tree ends up at fresh's path.
/// The old tree is walked only through folders opened without following links, and
/// nothing in it is changed. False, with target as it was, when target is a link or no
/// folder, when something fails, or when the calling thread is asked to stop before the
/// exchange.
bool tree_put_in_place(const Text& fresh, const Text& target);

}  // namespace plat
