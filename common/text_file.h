// Texts read whole from files, line by line, as the bundle programs show them.
#pragma once

#include "platform/text.h"

using plat::Text;

/// Replaces text with every line of the file at path (each read as file_append_line reads
/// it), each followed by separator, read through a buffer of buffer_size bytes without a
/// text per line. False, with text as it was, when the file cannot be opened. Stops early,
/// after a whole line, when the calling worker thread is asked to stop.
bool ReadFileLines(const Text& path, const Text& separator, long buffer_size, Text& text);
