// A folder named by a path that someone else may have laid out, opened so that every step
// of the way stays within the reach of whoever controls the folder it starts from.
#pragma once

#include <cstdint>

#include "platform/folder_handle.h"
#include "platform/text.h"

namespace plat {

/// How a safe open ended.
enum class SafeOpenResult {
  kOpened,      // folder holds the folder reached
  kNotAFolder,  // a part is missing, no folder, or the path is empty or loops
  kUnsafe,      // a step leads out of its owner's reach: see step, from_owner, to_owner
};

struct SafeOpen {
  SafeOpenResult result = SafeOpenResult::kNotAFolder;
  FolderHandle folder;
  Text step;  // the part of the path (or of a link's text) at the unsafe step
  std::int64_t from_owner = -1;
  std::int64_t to_owner = -1;
};

/// Opens the folder at path, an absolute path from "/" and a relative one from the current
/// folder, one part at a time without letting the system follow any link. Empty and "."
/// parts are skipped; ".." goes up. A symbolic link is read and its text walked the same way
/// (from "/" when absolute, else from the folder holding the link), at most 40 links in all.
///
/// Every step from a folder to what it leads to is safe only when that folder is owned by
/// root or the thing reached has the same owner: a step into an entry (a folder or the link
/// itself), a ".." step up to the folder above, and the step from a link to what its text
/// finally reaches. So a link that a folder's owner made between two of its own folders is
/// followed, but nobody's folder or link leads to another's things. The first unsafe step
/// ends the walk with kUnsafe, naming it; nothing is opened.
SafeOpen folder_open_safely(const Text& path);

}  // namespace plat
