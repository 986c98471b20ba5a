#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_path_posix.h"
#include "platform/threads.h"
#include "platform/trees.h"

namespace plat {

namespace {

// An unpacking into an existing folder, step by step, each step kept so that all of them can
// be undone. The walk is a loop over a stack of folders, never a recursion, and holds only a
// few descriptors whatever the depth; every folder both trees have is recorded with its
// place and identity, so that the undo reaches it again, proves it the same, and puts each
// entry back where it was taken from.
class Merge {
 public:
  Merge(int fresh, int target, uid_t owner)
      : fresh_root_(fresh), target_root_(target), owner_(owner), path_(fresh, target) {}

  bool run() {
    nodes_.push_back({kNoNode, 0, {}, 0, 0, 0, 0});
    if (!begin_folder(0)) return false;
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == frame.names.size()) {
        const std::size_t done = frame.node;
        frames_.pop_back();
        if (!frames_.empty() && !path_.leave()) return fail(done, {});
        continue;
      }
      const std::size_t node = frame.node;
      const std::string entry = frame.names[frame.next++];
      if (!merge_entry(node, entry)) return false;
    }
    return true;
  }

  // Takes every step back, the last first, whatever stop the thread was asked for; true
  // when each went back. A folder that is no longer the one recorded is never worked in:
  // the steps inside it fail.
  bool undo() {
    path_.leave_all();
    FolderPair path(fresh_root_, target_root_);
    std::vector<std::size_t> at = {0};  // the node the walk is in at each depth
    bool ok = true;
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
      if (!reach(path, at, step->node) || !take_back(path, *step)) {
        if (ok) not_undone_ = {from_utf8(place(step->node, step->name)), errno};
        ok = false;
      }
    }
    steps_.clear();
    return ok;
  }

  const TreeStep& failed() const { return failed_; }
  const TreeStep& not_undone() const { return not_undone_; }

 private:
  static constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
  enum StepKind { kAdded, kExchanged, kAttributes };
  struct Step {
    StepKind kind;
    std::size_t node;  // the folder both trees have that it was taken in
    std::string name;  // the entry; empty for kAttributes, which concerns the folder itself
    uid_t uid;         // kAttributes: what the target folder had before
    gid_t gid;
    mode_t mode;
  };
  // A folder both trees have: its name in its parent node, and what each side is.
  struct Node {
    std::size_t parent;
    std::size_t depth;
    std::string name;
    dev_t fresh_device;
    ino_t fresh_inode;
    dev_t target_device;
    ino_t target_inode;
  };
  // A folder being merged: the fresh side's names, read once, and the next one to take.
  struct Frame {
    std::size_t node;
    std::vector<std::string> names;
    std::size_t next;
  };

  // The path of an entry of a node below the top of the target, for a failure report.
  std::string place(std::size_t node, const std::string& name) const {
    std::string path = name;
    for (; node != 0; node = nodes_[node].parent) {
      path = path.empty() ? nodes_[node].name : nodes_[node].name + "/" + path;
    }
    return path;
  }

  bool fail(std::size_t node, const std::string& name, int error) {
    failed_ = {from_utf8(place(node, name)), error};
    return false;
  }
  bool fail(std::size_t node, const std::string& name) { return fail(node, name, errno); }

  // The target folder takes the fresh one's owner, group and mode: it is the archive's
  // folder now, as if it had been unpacked anew. Only a folder of the installation's own is
  // taken or worked in, proved on the descriptor the walk holds: another user's (or root's)
  // folder that whoever may rename entries of the target put there keeps its owner, mode
  // and everything in it.
  bool take_attributes(std::size_t node) {
    struct stat f;
    struct stat t;
    if (fstat(path_.fresh(), &f) != 0 || fstat(path_.target(), &t) != 0) return false;
    if (t.st_uid != owner_) {
      errno = EPERM;
      return false;
    }
    const mode_t mode = f.st_mode & 07777;
    if (f.st_uid == t.st_uid && f.st_gid == t.st_gid && (t.st_mode & 07777) == mode) return true;
    // Recorded first, so that a change made only in part is undone too.
    steps_.push_back({kAttributes, node, {}, t.st_uid, t.st_gid, t.st_mode & 07777});
    return fchown(path_.target(), f.st_uid, f.st_gid) == 0 && fchmod(path_.target(), mode) == 0;
  }

  // Starts the merge of the folder the walk has just entered.
  bool begin_folder(std::size_t node) {
    std::vector<std::string> names;
    if (!take_attributes(node) || !folder_names(path_.fresh(), names)) return fail(node, {});
    std::sort(names.begin(), names.end());
    frames_.push_back({node, std::move(names), 0});
    return true;
  }

  bool merge_entry(std::size_t node, const std::string& entry) {
    if (thread_stop_requested()) return fail(node, entry, ECANCELED);
    const char* name = entry.c_str();
    struct stat f;
    struct stat t;
    if (fstatat(path_.fresh(), name, &f, AT_SYMLINK_NOFOLLOW) != 0) return fail(node, entry);
    if (fstatat(path_.target(), name, &t, AT_SYMLINK_NOFOLLOW) != 0) {
      // Never replaces: an entry that appears in the target meanwhile is a failure.
      if (errno != ENOENT ||
          renameat2(path_.fresh(), name, path_.target(), name, RENAME_NOREPLACE) != 0) {
        return fail(node, entry);
      }
      steps_.push_back({kAdded, node, entry, 0, 0, 0});
    } else if (S_ISDIR(f.st_mode) && S_ISDIR(t.st_mode)) {
      // The folders entered must be the ones looked at: a swap in between is a failure.
      if (!path_.enter(entry, f.st_dev, f.st_ino, t.st_dev, t.st_ino)) return fail(node, entry);
      nodes_.push_back(
          {node, nodes_[node].depth + 1, entry, f.st_dev, f.st_ino, t.st_dev, t.st_ino});
      return begin_folder(nodes_.size() - 1);
    } else {
      // Only the installation's own entry is replaced: another owner's stays where it is.
      if (t.st_uid != owner_) return fail(node, entry, EPERM);
      // One step: a reader sees the old entry or the new one. The old one, of whatever
      // kind, lands where the new one was and is never followed.
      if (renameat2(path_.fresh(), name, path_.target(), name, RENAME_EXCHANGE) != 0) {
        return fail(node, entry);
      }
      steps_.push_back({kExchanged, node, entry, 0, 0, 0});
      // What came over must be what was looked at: another entry swapped in under the name
      // in between ends the update, and the undo gives it back.
      struct stat taken;
      if (fstatat(path_.fresh(), name, &taken, AT_SYMLINK_NOFOLLOW) != 0) return fail(node, entry);
      if (taken.st_dev != t.st_dev || taken.st_ino != t.st_ino) return fail(node, entry, ESTALE);
    }
    return true;
  }

  // Moves the undo's walk to node: up to the folder it shares with node's place, then down
  // by name, each folder proved to be the one recorded. A walk that cannot go up starts
  // again from the roots.
  bool reach(FolderPair& path, std::vector<std::size_t>& at, std::size_t node) const {
    std::vector<std::size_t> down;
    std::size_t wanted = node;
    for (;;) {
      const std::size_t here = at.size() - 1;
      if (here == nodes_[wanted].depth && at.back() == wanted) break;
      if (here < nodes_[wanted].depth) {
        down.push_back(wanted);
        wanted = nodes_[wanted].parent;
        continue;
      }
      if (here == nodes_[wanted].depth) {
        down.push_back(wanted);
        wanted = nodes_[wanted].parent;
      }
      if (path.leave()) {
        at.pop_back();
      } else {
        at.assign(1, 0);
      }
    }
    for (auto next = down.rbegin(); next != down.rend(); ++next) {
      const Node& n = nodes_[*next];
      if (!path.enter(n.name, n.fresh_device, n.fresh_inode, n.target_device, n.target_inode)) {
        return false;
      }
      at.push_back(*next);
    }
    return true;
  }

  static bool take_back(const FolderPair& path, const Step& step) {
    const char* name = step.name.c_str();
    switch (step.kind) {
      case kAdded:
        return renameat2(path.target(), name, path.fresh(), name, RENAME_NOREPLACE) == 0;
      case kExchanged:
        return renameat2(path.fresh(), name, path.target(), name, RENAME_EXCHANGE) == 0;
      case kAttributes:
        // Owner before mode: a change of owner may clear set-id bits that the mode restores.
        return fchown(path.target(), step.uid, step.gid) == 0 &&
               fchmod(path.target(), step.mode) == 0;
    }
    return false;
  }

  int fresh_root_;
  int target_root_;
  uid_t owner_;
  FolderPair path_;
  std::vector<Node> nodes_;  // node 0: the two tops
  std::vector<Frame> frames_;
  std::vector<Step> steps_;
  TreeStep failed_;
  TreeStep not_undone_;
};

}  // namespace

bool tree_merge(const FolderHandle& fresh, const FolderHandle& target, long owner,
                MergeReport* report) {
  MergeReport unused;
  MergeReport& out = report != nullptr ? *report : unused;
  out = MergeReport();
  if (!fresh.is_open() || !target.is_open() || owner < 0) {
    out.failed.error = EBADF;
    return false;
  }
  Merge merge(fresh.descriptor(), target.descriptor(), static_cast<uid_t>(owner));
  if (merge.run()) return true;
  out.failed = merge.failed();
  merge.undo();
  out.not_undone = merge.not_undone();
  return false;
}

}  // namespace plat
