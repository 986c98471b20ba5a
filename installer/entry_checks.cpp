#include "installer/entry_checks.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/catalogue.h"
#include "platform/collections.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace {

// The name without a folder's one trailing "/".
Text WithoutFolderSlash(const Text& name, char kind) {
  if (kind == 'd' && name.size() > 1 && name.back() == u'/') return name.substr(0, name.size() - 1);
  return name;
}

using PathSet = std::unordered_set<Text, plat::TextHash>;

// Every path that may be a symbolic link once the archive is unpacked: each stored as a
// link, and each hard link to one of those, however long the chain. A hard link to a
// symbolic link is that link again (link() does not follow it), so tar would follow it when
// it unpacks a name below it just as it follows the link itself.
PathSet LinkPaths(const std::vector<ListedEntry>& entries) {
  std::unordered_map<Text, std::vector<Text>, plat::TextHash> hard_links_to;
  std::vector<Text> pending;
  for (const ListedEntry& entry : entries) {
    if (entry.kind == 'l') pending.push_back(entry.name);
    if (entry.kind == 'h') hard_links_to[entry.target].push_back(entry.name);
  }
  // Walked from the links outwards, each path once, so that a long chain costs no more
  // than its length.
  PathSet links;
  while (!pending.empty()) {
    Text path = std::move(pending.back());
    pending.pop_back();
    if (!links.insert(path).second) continue;
    const auto found = hard_links_to.find(path);
    if (found == hard_links_to.end()) continue;
    for (const Text& name : found->second) pending.push_back(name);
  }
  return links;
}

// True when the name, as UTF-8, is longer than any path the system takes: no such name can
// be unpacked, whatever its parts.
bool LongerThanPaths(const Text& name) {
  const std::size_t limit = static_cast<std::size_t>(plat::file_path_limit());
  // A 16-bit unit gives one to three bytes of UTF-8 (a surrogate pair four for its two), so
  // the length alone decides most names without an encoding.
  if (name.size() * 3 <= limit) return false;
  if (name.size() > limit) return true;
  return plat::to_utf8(name).size() > limit;
}

// The name as a box shows it: one too long for a path only by its beginning, so that no box
// lays out a name of megabytes. Every other name is shown whole.
Text Shown(const Text& name) {
  constexpr std::size_t kShownUnits = 100;
  if (!LongerThanPaths(name)) return name;
  std::size_t end = kShownUnits;
  if (name[end - 1] >= 0xD800 && name[end - 1] <= 0xDBFF) --end;  // no pair cut in two
  return name.substr(0, end) + u"…";
}

// The paths that may be links, part by part, so that the folders above a name are looked up
// as the name is read, each part once: looking up each folder's whole path would cost the
// square of the name's length. A path too long for the system is left out, as no name that
// passes the length check lies below it.
class LinkFolders {
 public:
  static constexpr std::size_t kTop = 0;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit LinkFolders(const PathSet& links) {
    for (const Text& link : links) {
      if (!LongerThanPaths(link)) Add(link);
    }
  }

  // The folder that part leads to from folder (kNone included): kNone when no link lies
  // there or below.
  std::size_t Step(std::size_t folder, const Text& part) const {
    if (folder == kNone) return kNone;
    const auto found = steps_.find(Key{folder, part});
    return found == steps_.end() ? kNone : found->second;
  }
  bool IsLink(std::size_t folder) const { return folder != kNone && is_link_[folder]; }

 private:
  struct Key {
    std::size_t folder;
    Text part;
    bool operator==(const Key& other) const { return folder == other.folder && part == other.part; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return plat::TextHash()(key.part) * 31 + key.folder;
    }
  };

  void Add(const Text& path) {
    std::size_t folder = kTop;
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = path.find(u'/', start);
      const std::size_t end = slash == Text::npos ? path.size() : slash;
      const auto made = steps_.emplace(Key{folder, path.substr(start, end - start)}, 0);
      if (made.second) {
        made.first->second = is_link_.size();
        is_link_.push_back(false);
      }
      folder = made.first->second;
      if (slash == Text::npos) break;
      start = slash + 1;
    }
    is_link_[folder] = true;
  }

  std::unordered_map<Key, std::size_t, KeyHash> steps_;
  std::vector<bool> is_link_ = {false};  // by folder; kTop, the empty path, is none
};

// The sentence saying why the path (its folder slash already dropped) cannot be unpacked,
// naming it as shown; empty when it can. A path too long for the system is refused before
// its parts are looked at; every other check costs no more than the path's length.
Text PathProblem(const Text& path, const Text& shown, const Text& bundle_name,
                 const LinkFolders& links) {
  if (LongerThanPaths(path)) {
    return FillMessage(MsgNameTooLong,
                       {Shown(shown), plat::int64_to_text(plat::file_path_limit())});
  }
  if (path.empty()) return FillMessage(MsgNameEmpty, {shown});
  if (path[0] == u'/') return FillMessage(MsgNameAbsolute, {shown});
  std::size_t start = 0;
  std::size_t folder = LinkFolders::kTop;
  for (;;) {
    const std::size_t slash = path.find(u'/', start);
    const std::size_t end = slash == Text::npos ? path.size() : slash;
    const Text part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return FillMessage(MsgNameBadPart, {shown});
    if (start == 0 && part != bundle_name) {
      return FillMessage(MsgNameOutside, {shown, bundle_name});
    }
    if (slash == Text::npos) return {};
    // A folder above the entry that may be unpacked as a link would be followed.
    folder = links.Step(folder, part);
    if (links.IsLink(folder)) return FillMessage(MsgNameBelowLink, {shown, path.substr(0, slash)});
    start = slash + 1;
  }
}

// The box text: the catalogue's lead, then each reason on a line of its own.
Text Refusal(const Text& why) { return MsgArchiveRefused + u"\r" + why; }

Text EntryRefusal(const Text& message, const ListedEntry& entry) {
  return Refusal(FillMessage(message, {entry.name}));
}

}  // namespace

Text CheckArchiveEntries(const std::vector<ListedEntry>& entries, const Text& bundle_name) {
  const PathSet links = LinkPaths(entries);
  const LinkFolders link_folders(links);
  for (const ListedEntry& entry : entries) {
    // A listing of millions of entries takes a while: a worker asked to stop leaves it
    // without a decision, refused.
    if (plat::thread_stop_requested()) return Refusal(Text());
    const Text path = WithoutFolderSlash(entry.name, entry.kind);
    // Before anything else, so that no other check reads such a name or shows it whole.
    if (LongerThanPaths(path)) {
      return Refusal(PathProblem(path, entry.name, bundle_name, link_folders));
    }
    switch (entry.kind) {
      case '-':
      case 'd':
      case 'l':
      case 'h':
      case 'p':
      case 'C':
        break;
      case 'b':
      case 'c':
        return EntryRefusal(MsgEntryDevice, entry);
      default:
        return EntryRefusal(MsgEntryOtherKind, entry);
    }
    const Text problem = PathProblem(path, entry.name, bundle_name, link_folders);
    if (!problem.empty()) return Refusal(problem);
    if (path == bundle_name && entry.kind != 'd') return EntryRefusal(MsgEntryNotFolder, entry);
    const bool is_link = entry.kind == 'l' || (entry.kind == 'h' && links.count(entry.target) != 0);
    if (!is_link && links.count(path) != 0) return EntryRefusal(MsgEntryAlsoLink, entry);
    if (entry.kind == 'h') {
      const Text target_problem =
          PathProblem(entry.target, entry.target, bundle_name, link_folders);
      if (!target_problem.empty()) {
        return Refusal(FillMessage(MsgEntryHardLink, {entry.name, Shown(entry.target)}) + u"\r" +
                       target_problem);
      }
    }
  }
  return {};
}

Text ListingRefusal(const std::vector<ListedEntry>& entries, const Text& unreadable_line,
                    const Text& bundle_name) {
  if (!unreadable_line.empty())
    return Refusal(FillMessage(MsgListingLineUnread, {Shown(unreadable_line)}));
  return CheckArchiveEntries(entries, bundle_name);
}

long MemberOccurrences(const std::vector<ListedEntry>& entries, const Text& name) {
  const Text folder = name + u"/";
  long count = 0;
  for (const ListedEntry& entry : entries) {
    if (entry.name == name || entry.name.compare(0, folder.size(), folder) == 0) ++count;
  }
  return count;
}
