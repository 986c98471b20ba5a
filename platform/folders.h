// What a path is (by default the path itself, links not followed), and folders made with an
// exact mode: for callers that must not be steered through a link or a folder that another
// user planted.
#pragma once

#include "platform/text.h"

namespace plat {

enum PathKind : int { PATH_MISSING = 0, PATH_FOLDER = 1, PATH_LINK = 2, PATH_OTHER = 3 };

struct PathStatus {
  int kind = PATH_MISSING;  // PathKind; PATH_MISSING also when it cannot be examined
  long owner = -1;          // user id of the owner; -1 when missing
  int mode = 0;             // permission bits (07777); 0 when missing
};

enum LinkRule : int { LINKS_KEPT = 0, LINKS_FOLLOWED = 1 };

/// What the path names itself, a symbolic link not followed (lstat); with LINKS_FOLLOWED,
/// what it finally leads to (stat), never PATH_LINK. An empty path, one that cannot be
/// examined and a link that leads nowhere (followed) give PATH_MISSING. The one way to ask
/// whether a path is a folder.
PathStatus path_status(const Text& path, LinkRule links = LINKS_KEPT);
/// Creates one folder (not its parents) with exactly this mode, the umask not applied.
/// False when it exists already or cannot be made; an existing path is left as it is.
bool folder_create(const Text& path, int mode);

}  // namespace plat
