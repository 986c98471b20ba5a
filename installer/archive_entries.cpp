#include "installer/archive_entries.h"

#include "common/state.h"
#include "platform/collections.h"
#include "platform/text.h"

namespace {

// True when a "/"-separated part of the name is "..".
bool HasParentPart(const Text& name) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find(u'/', start);
    const std::size_t end = slash == Text::npos ? name.size() : slash;
    if (name.compare(start, end - start, u"..") == 0) return true;
    if (slash == Text::npos) return false;
    start = slash + 1;
  }
}

bool InsideBundle(const Text& entry, const Text& folder) {
  if (entry == BundleName || entry == folder) return true;
  return entry.compare(0, folder.size(), folder) == 0 && !HasParentPart(entry);
}

}  // namespace

bool HasLaunchScript() {
  const Text arch = BundleName + u"/launch-" + MachineArch + u".sh";
  const Text plain = BundleName + u"/launch.sh";
  plat::list_reset(ArchiveEntries);
  while (const Text* entry = plat::list_next(ArchiveEntries)) {
    if (plat::str_equal(*entry, arch) || plat::str_equal(*entry, plain)) return true;
  }
  return false;
}

bool EntriesStayInBundle() {
  const Text folder = BundleName + u"/";
  for (const Text& entry : ArchiveEntries.items) {
    if (!InsideBundle(entry, folder)) return false;
  }
  return true;
}

long TopFolderEntryCount() {
  const Text folder = BundleName + u"/";
  long count = 0;
  for (const Text& entry : ArchiveEntries.items) {
    if (entry == BundleName || entry == folder) ++count;
  }
  return count;
}
