// Files addressed by numbers that the program chooses (or -1: the layer picks one),
// and file status.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace plat {

/// Size in bytes of what the path names (links followed); -2 for a folder; -1 when it
/// does not exist or cannot be examined (the empty path included).
std::int64_t file_size(const Text& path);

/// Opens the file for reading with a buffer of the current default size. number -1 lets
/// the layer choose. Returns the number used (>= 1), 0 when the file cannot be opened.
/// A folder opens but yields no bytes.
int file_open_read(int number, const Text& path);
/// Opens a regular file for reading as file_open_read does, without ever waiting in the
/// open and without taking a terminal: 0 when path names anything but a regular file
/// (links followed: a folder, a named pipe, a device, a socket) or cannot be opened. The
/// file yields at most limit bytes (none for 0 or less) and is at its end after them.
int file_open_regular(int number, const Text& path, std::int64_t limit);
/// Creates the file or empties it, for reading and writing, mode 0666 less the umask.
/// Returns the number used (>= 1), 0 on failure.
int file_create(int number, const Text& path);
bool file_is_valid(int number);
/// New buffer size for the open file (none for 0 or less), after writing out a write
/// buffer and handing unread bytes back to the file position. number -1 sets the default
/// for files opened later.
void file_buffer_size(int number, long bytes);
/// True when no byte is left, the buffer included (an empty file before the first read).
bool file_eof(int number);
/// The next line: bytes up to LF, CR or CR LF (consumed, not returned), decoded from UTF-8
/// (encoding 2); a NUL byte also ends the line and is dropped. Empty text at the end.
/// No length limit.
Text file_read_line(int number, int encoding = 2);
/// Appends the next line, as file_read_line reads it, to the end of text: a long file read
/// line by line then needs no text per line.
void file_append_line(int number, Text& text);
/// Writes the text as UTF-8 (format 2). Returns the bytes written; 0 for an empty text or
/// a number that is no open file.
long file_write_text(int number, const Text& text, int format = 2);
/// Writes out the buffer, closes the file and frees the number. False when the final
/// write or close failed (a full disc); an unknown number is ignored (true).
bool file_close(int number);

/// Puts a file holding exactly the text as UTF-8 at path: written into a new file in the
/// same folder, flushed to the disc and renamed over path (a link there is replaced, not
/// followed), then the folder flushed too; an earlier regular file's permission bits are
/// kept. True when the file is in place. On any failure (no folder, no room, a folder at
/// path) false, and whatever was at path before is still there, unchanged.
bool file_replace(const Text& path, const Text& text);

/// The longest path the system takes, in bytes of its UTF-8 (PATH_MAX: 4096 on Linux).
long file_path_limit();

/// Closes every open file; part of the layer's shut-down.
void files_shutdown();

}  // namespace plat
