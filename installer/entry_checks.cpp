#include "installer/entry_checks.h"

#include <unordered_map>

#include "platform/collections.h"

namespace {

// The name without a folder's one trailing "/".
Text WithoutFolderSlash(const Text& name, char kind) {
  if (kind == 'd' && name.size() > 1 && name.back() == u'/') return name.substr(0, name.size() - 1);
  return name;
}

Text Quoted(const Text& name) { return u"\"" + name + u"\""; }

// Why the path (its folder slash already dropped) cannot be unpacked, or empty.
Text PathProblem(const Text& path, const Text& bundle_name,
                 const std::unordered_map<Text, int, plat::TextHash>& kinds) {
  if (path.empty()) return u"has an empty name";
  if (path[0] == u'/') return u"has an absolute name";
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t slash = path.find(u'/', start);
    const std::size_t end = slash == Text::npos ? path.size() : slash;
    const Text part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") {
      return u"has an empty, \".\" or \"..\" part in its name";
    }
    if (first && part != bundle_name) return u"lies outside the folder " + Quoted(bundle_name);
    first = false;
    if (slash == Text::npos) return {};
    // A folder above the entry that the archive also stores as a link would be followed.
    const auto above = kinds.find(path.substr(0, slash));
    if (above != kinds.end() && above->second == 'l') {
      return u"lies below the symbolic link " + Quoted(path.substr(0, slash));
    }
    start = slash + 1;
  }
}

Text Refusal(const ListedEntry& entry, const Text& why) {
  return u"The archive cannot be installed: the entry " + Quoted(entry.name) + u" " + why + u".";
}

}  // namespace

Text CheckArchiveEntries(const std::vector<ListedEntry>& entries, const Text& bundle_name) {
  // Every path with the kind it is stored as; 'l' wins, so that a name stored as a link
  // and as something else is found.
  std::unordered_map<Text, int, plat::TextHash> kinds;
  for (const ListedEntry& entry : entries) {
    int& kind = kinds[WithoutFolderSlash(entry.name, entry.kind)];
    if (kind == 0 || entry.kind == 'l') kind = entry.kind;
  }
  for (const ListedEntry& entry : entries) {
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
        return Refusal(entry, u"is a device node");
      default:
        return Refusal(entry, u"is of a kind that is not installed");
    }
    const Text path = WithoutFolderSlash(entry.name, entry.kind);
    const Text problem = PathProblem(path, bundle_name, kinds);
    if (!problem.empty()) return Refusal(entry, problem);
    if (path == bundle_name && entry.kind != 'd') {
      return Refusal(entry, u"is the bundle folder but no folder");
    }
    if (entry.kind != 'l' && kinds.at(path) == 'l') {
      return Refusal(entry, u"is stored as a symbolic link as well");
    }
    if (entry.kind == 'h') {
      const Text target_problem = PathProblem(entry.target, bundle_name, kinds);
      if (!target_problem.empty()) {
        return Refusal(entry,
                       u"is a hard link to " + Quoted(entry.target) + u", which " + target_problem);
      }
    }
  }
  return {};
}

Text ListingRefusal(const std::vector<ListedEntry>& entries, const Text& unreadable_line,
                    const Text& bundle_name) {
  if (!unreadable_line.empty()) {
    return u"The archive cannot be installed: its listing holds a line that is not understood: " +
           unreadable_line;
  }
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
