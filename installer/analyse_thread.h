// The analysis of the archive in a worker thread: listing, staging, the texts, "info.xml"
// and "icon.png". It reports to the main loop only by posting events.
#pragma once

#include <cstdint>

#include "common/state.h"

/// The thread procedure (the argument is not used): copies the archive into the private
/// folder (AnalysisFailure names the folder and the reason when room lacks), lists the copy
/// (EventArchiveUnreadable and the end when the copy or the listing fails, and when the
/// listing refuses the archive, AnalysisFailure then holding ArchiveRefusal), extracts and
/// reads the bundle's texts and metadata, then posts EventAnalysisDone. Returns early,
/// posting nothing more, once the main thread has asked it to stop.
void AnalyseArchiveThread(std::int32_t unused);
/// Lists the archive with "tar" into ArchiveEntries (blanks trimmed) and ArchiveEntryCount;
/// prints the count line. False when the listing is empty (nothing printed).
bool ListArchiveEntries();
/// Extracts the four texts (the language variant first), "info.xml" and "icon.png" into the
/// staging root, reads the texts into BundleTexts 1..4 (every line followed by separator),
/// fills BundleInfo (posting EventArchiveUnreadable when "info.xml" does not parse) and
/// makes the icon the default window icon.
void ExtractBundleMetadata(const Text names[4], const Text& separator, long buffer_size);
