#include "common/text_file.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/threads.h"

bool ReadFileLines(const Text& path, const Text& separator, long buffer_size, Text& text) {
  const int file = plat::file_open_regular(-1, path, kTextFileByteBound);
  if (!plat::file_is_valid(file)) return false;
  plat::file_buffer_size(file, buffer_size);
  text.clear();
  // Room for the usual case up front: one character per byte, and a separator per line of
  // 32 bytes or more. Only for what will be read: a sparse giant claims no more.
  const std::int64_t size = std::min(plat::file_size(path), kTextFileByteBound);
  if (size > 0) text.reserve(static_cast<std::size_t>(size + size / 32 + 2));
  for (long lines = 0;
       lines < kTextFileLineBound && !plat::file_eof(file) && !plat::thread_stop_requested();
       ++lines) {
    plat::file_append_line(file, text);  // grows the text by an eighth when it must grow
    // The separator likewise: doubling would hold a large file in up to twice its room.
    const std::size_t needed = text.size() + separator.size();
    if (needed > text.capacity()) text.reserve(needed + needed / 8);
    text += separator;
  }
  plat::file_close(file);
  return true;
}
