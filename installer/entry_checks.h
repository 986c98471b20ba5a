// Whether an archive's entries may be unpacked as root: the decision on the parsed listing
// alone, before anything is unpacked.
#pragma once

#include <vector>

#include "installer/listing.h"
#include "platform/text.h"

using plat::Text;

/// Empty when every entry may be unpacked into a fresh folder and stays inside the folder
/// bundle_name there; otherwise the box text naming the first entry at fault and why, from
/// the catalogue in the chosen language (MsgArchiveRefused, then the reason's sentence, and
/// for a hard link the target's, each on a line of its own). Refused: a name (or a hard
/// link's target) longer than the system's path limit (plat::file_path_limit bytes of
/// UTF-8), before any other check, the box showing only its first 100 characters and "…";
/// an absolute name; a name with an empty, "." or ".." part (a folder's one trailing "/"
/// aside); a name outside bundle_name + "/"; the entry bundle_name itself when it is no
/// folder; a name below a symbolic link of the same archive or below a hard link to one
/// (however long the chain of hard links), or one that is also stored as a symbolic link
/// besides something else; a hard link whose target fails these rules; a
/// block or character device; an entry of a kind other than file, folder, link or fifo.
/// Takes time and memory in proportion to the listing's length, however long its names.
/// In a worker asked to stop, a refusal without a reason, at the next entry.
Text CheckArchiveEntries(const std::vector<ListedEntry>& entries, const Text& bundle_name);

/// Why the listed archive may not be installed: a listing line that was not understood
/// (unreadable_line, the first such, empty when none) refuses it as a whole, with that line
/// in the box text (cut as a name too long for a path is); otherwise CheckArchiveEntries
/// decides.
Text ListingRefusal(const std::vector<ListedEntry>& entries, const Text& unreadable_line,
                    const Text& bundle_name);

/// How many entries the member name stands for when tar is given it: entries named exactly
/// name, and everything below the folder name.
long MemberOccurrences(const std::vector<ListedEntry>& entries, const Text& name);
