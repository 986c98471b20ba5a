// Folders held open: a folder checked once is the folder used afterwards, whatever later
// happens to its path, and the folders below it are reached without following links.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace plat {

/// One open folder (a close-on-exec descriptor). The empty handle holds none. Move-only;
/// closes its folder when destroyed.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int descriptor) : fd_(descriptor) {}
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  bool is_open() const { return fd_ >= 0; }
  /// The descriptor, for the layer's own use; -1 for the empty handle.
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

/// A path that reaches the held folder itself as long as the handle stays open, whatever
/// happens to the folder's name meanwhile (through /proc/self/fd), for readers that take a
/// path; below it nothing is followed that the folder's owner did not put there. Empty for
/// the empty handle.
Text folder_path(const FolderHandle& folder);

/// The owner (user id) of the held folder itself; -1 for the empty handle or when it cannot
/// be examined.
long folder_owner(const FolderHandle& folder);

/// True for a text that names one entry of a folder: not empty, not "." or "..", no "/".
bool folder_is_plain_name(const Text& name);

/// Opens the folder at path; links along the path are followed, as for any path the caller
/// names. The empty handle when path names no folder or the folder cannot be opened; error
/// (when given) then receives the system's error number.
FolderHandle folder_open(const Text& path, int* error = nullptr);

/// Whose folders a walk below a held folder may enter.
enum class OwnerRule {
  kAnyOwner,
  // systemd's rule for a safe step: a folder of root's may lead to anyone's, a folder of
  // anyone else's only to one of the same owner.
  kWithinReach,
};

/// True when a step from a folder of from_owner to something of to_owner keeps within
/// reach (OwnerRule::kWithinReach).
bool owner_step_within_reach(std::int64_t from_owner, std::int64_t to_owner);

/// Opens the folder at relative below base one part at a time, never following a link: the
/// empty text gives base itself again; the empty handle when base is empty, when a part is
/// no plain name (relative begins or ends with "/", holds "//", ".", ".."), when a part
/// is missing, a symbolic link or no folder, or (with OwnerRule::kWithinReach) when a step
/// from a folder, base included, to the next leaves its owner's reach.
FolderHandle folder_open_below(const FolderHandle& base, const Text& relative,
                               OwnerRule rule = OwnerRule::kAnyOwner);

/// The entry name directly in folder, looked at itself (a symbolic link is not followed):
/// -1 when there is none, name is no plain name or folder is empty; -2 for a folder; -3 for
/// a symbolic link; otherwise its size in bytes.
std::int64_t folder_entry_size(const FolderHandle& folder, const Text& name);

}  // namespace plat
