#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/unique_fd.h"

namespace plat {

PathStatus path_status(const Text& path, LinkRule links) {
  PathStatus status;
  struct stat st;
  if (path.empty()) return status;
  const std::string bytes = to_utf8(path);
  const int rc = links == LINKS_FOLLOWED ? stat(bytes.c_str(), &st) : lstat(bytes.c_str(), &st);
  if (rc != 0) return status;
  if (S_ISLNK(st.st_mode)) {
    status.kind = PATH_LINK;
  } else if (S_ISDIR(st.st_mode)) {
    status.kind = PATH_FOLDER;
  } else {
    status.kind = PATH_OTHER;
  }
  status.owner = static_cast<long>(st.st_uid);
  status.mode = static_cast<int>(st.st_mode & 07777);
  return status;
}

bool folder_create(const Text& path, int mode) {
  const std::string bytes = to_utf8(path);
  if (path.empty() || mkdir(bytes.c_str(), 0700) != 0) return false;
  // mkdir applies the umask; the mode is set on the folder just made, opened without
  // following a link, so that nothing swapped in under the name is changed.
  UniqueFd folder(open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder.get() >= 0 && fchmod(folder.get(), static_cast<mode_t>(mode)) == 0;
}

}  // namespace plat
