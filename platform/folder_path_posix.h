// Walking down and up a tree below a held folder without recursion and without a descriptor
// per level: the layer's own piece under the removals and the merge of trees_posix.cpp and
// tree_merge_posix.cpp.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace plat {

/// How the walks open a folder below a held one: for reading, only a folder, never through a
/// link.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// The names in an opened folder, without "." and "..", all read before the caller changes
/// anything in it (removing or adding entries while a read walks a folder may skip or
/// repeat names), from the first whatever position the descriptor was left at. Opens no
/// descriptor. False when the folder cannot be read.
bool folder_names(int folder, std::vector<std::string>& names);

/// A path of open folders from a root descriptor (borrowed, never closed) down to the
/// folder the walk is in. Only the deepest few levels keep their descriptors; a level above
/// them is opened again through ".." when the walk comes back to it and must then prove to
/// be the folder it was (device and inode), so that any depth costs a bounded number of
/// descriptors and nothing is ever reached by following a link.
class FolderPath {
 public:
  explicit FolderPath(int root) : root_(root) {}
  FolderPath(const FolderPath&) = delete;
  FolderPath& operator=(const FolderPath&) = delete;

  /// The number of levels below the root; 0 at the root.
  std::size_t depth() const { return levels_.size(); }
  /// The descriptor of the folder the walk is in.
  int folder() const { return levels_.empty() ? root_ : levels_.back().fd.get(); }
  /// Goes down into the entry name of the current folder when it is a folder, reached
  /// without following a link, and exactly the one with that device and inode (the one the
  /// caller looked at). False otherwise, errno telling why (ESTALE: another folder), and the
  /// walk stays where it was. At the limit of open files it first gives up the descriptors
  /// of the levels above, so that a walk needs only two descriptors of its own.
  bool enter(const std::string& name, dev_t device, ino_t inode);
  /// Goes back up one level. False when the folder above cannot be opened again or is no
  /// longer the folder it was (ESTALE), errno telling why: the walk is then back at the root.
  bool leave();
  /// Back at the root.
  void leave_all() { levels_.clear(); }

 private:
  // Gives up the descriptors of every level above the current one; false when none was
  // held.
  bool release_upper_levels();

  struct Level {
    dev_t device;
    ino_t inode;
    UniqueFd fd;  // empty once given up for a deeper level
  };
  int root_;
  std::vector<Level> levels_;
};

/// Two walks in step: an unpacked tree and the tree it goes into, level for level.
class FolderPair {
 public:
  FolderPair(int fresh, int target) : fresh_(fresh), target_(target) {}

  std::size_t depth() const { return fresh_.depth(); }
  int fresh() const { return fresh_.folder(); }
  int target() const { return target_.folder(); }
  /// Goes down into the entry name on both sides, as FolderPath::enter; on failure neither
  /// side moves and errno tells why.
  bool enter(const std::string& name, dev_t fresh_device, ino_t fresh_inode, dev_t target_device,
             ino_t target_inode);
  /// Goes back up one level on both sides; on failure both are back at their roots.
  bool leave();
  void leave_all() {
    fresh_.leave_all();
    target_.leave_all();
  }

 private:
  FolderPath fresh_;
  FolderPath target_;
};

}  // namespace plat
