#include "installer/entry_checks.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/catalogue.h"
#include "platform/collections.h"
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

// The sentence saying why the path (its folder slash already dropped) cannot be unpacked,
// naming it as shown; empty when it can.
Text PathProblem(const Text& path, const Text& shown, const Text& bundle_name,
                 const PathSet& links) {
  if (path.empty()) return FillMessage(MsgNameEmpty, {shown});
  if (path[0] == u'/') return FillMessage(MsgNameAbsolute, {shown});
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t slash = path.find(u'/', start);
    const std::size_t end = slash == Text::npos ? path.size() : slash;
    const Text part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return FillMessage(MsgNameBadPart, {shown});
    if (first && part != bundle_name) return FillMessage(MsgNameOutside, {shown, bundle_name});
    first = false;
    if (slash == Text::npos) return {};
    // A folder above the entry that may be unpacked as a link would be followed.
    if (links.count(path.substr(0, slash)) != 0) {
      return FillMessage(MsgNameBelowLink, {shown, path.substr(0, slash)});
    }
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
  for (const ListedEntry& entry : entries) {
    // A listing of millions of entries takes a while: a worker asked to stop leaves it
    // without a decision, refused.
    if (plat::thread_stop_requested()) return Refusal(Text());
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
    const Text path = WithoutFolderSlash(entry.name, entry.kind);
    const Text problem = PathProblem(path, entry.name, bundle_name, links);
    if (!problem.empty()) return Refusal(problem);
    if (path == bundle_name && entry.kind != 'd') return EntryRefusal(MsgEntryNotFolder, entry);
    const bool is_link = entry.kind == 'l' || (entry.kind == 'h' && links.count(entry.target) != 0);
    if (!is_link && links.count(path) != 0) return EntryRefusal(MsgEntryAlsoLink, entry);
    if (entry.kind == 'h') {
      const Text target_problem = PathProblem(entry.target, entry.target, bundle_name, links);
      if (!target_problem.empty()) {
        return Refusal(FillMessage(MsgEntryHardLink, {entry.name, entry.target}) + u"\r" +
                       target_problem);
      }
    }
  }
  return {};
}

Text ListingRefusal(const std::vector<ListedEntry>& entries, const Text& unreadable_line,
                    const Text& bundle_name) {
  if (!unreadable_line.empty())
    return Refusal(FillMessage(MsgListingLineUnread, {unreadable_line}));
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
