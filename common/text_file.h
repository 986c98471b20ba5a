// Texts read whole from files, line by line, as the bundle programs show them.
#pragma once

#include <cstdint>

#include "platform/text.h"

using plat::Text;

/// The most of a file that ReadFileLines reads: its first 64 MiB, and of those its first
/// 2^20 lines (a text view spends about 140 bytes on every line, however short).
constexpr std::int64_t kTextFileByteBound = std::int64_t{64} << 20;
constexpr long kTextFileLineBound = 1L << 20;

/// Replaces text with every line of the regular file at path (each read as
/// file_append_line reads it), each followed by separator, read through a buffer of
/// buffer_size bytes without a text per line. A larger file gives the lines of its first
/// kTextFileByteBound bytes (the last one cut where they end), at most kTextFileLineBound
/// of them. False, with text as it was, when the file cannot be opened or is no regular
/// file (a named pipe or a device is never waited on nor read). Stops early, after a whole
/// line, when the calling worker thread is asked to stop.
bool ReadFileLines(const Text& path, const Text& separator, long buffer_size, Text& text);
