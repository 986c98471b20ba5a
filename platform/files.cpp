// Numbered files over POSIX descriptors, each with its own read or write buffer.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace plat {

namespace {

constexpr long kInitialDefaultBufferSize = 4096;

struct OpenFile {
  explicit OpenFile(int fd, long buffer_size) : fd(fd), capacity(buffer_size) {}

  UniqueFd fd;
  long capacity;         // 0: unbuffered
  std::vector<char> in;  // read-ahead; the unread bytes are [in_pos, in_end)
  std::size_t in_pos = 0;
  std::size_t in_end = 0;
  std::uint64_t readable = UINT64_MAX;  // bytes that reads may still take from the descriptor
  std::string out;                      // bytes not yet written
  bool write_failed = false;
};

struct FileTable {
  std::mutex mutex;  // held for every whole operation, so threads may share the table
  std::map<int, std::unique_ptr<OpenFile>> files;
  long default_buffer_size = kInitialDefaultBufferSize;
};

FileTable& table() {
  // Never destroyed: a detached thread may still be in a file call while the process exits.
  static FileTable* const files = new FileTable;
  return *files;
}

OpenFile* find_file(FileTable& t, int number) {
  const auto found = t.files.find(number);
  return found == t.files.end() ? nullptr : found->second.get();
}

bool flush_output(OpenFile& f) {
  if (f.out.empty()) return true;
  const bool ok = write_all(f.fd.get(), f.out.data(), f.out.size()) == f.out.size();
  if (!ok) f.write_failed = true;
  f.out.clear();
  return ok;
}

std::size_t unread_count(const OpenFile& f) { return f.in_end - f.in_pos; }

// Moves the file position back over the read-ahead so that the next write, or a read
// through a new buffer, starts where the reader stopped. Where the descriptor cannot seek
// (a pipe), the bytes stay in the buffer instead of being lost.
void hand_back_input(OpenFile& f) {
  const std::size_t unread = unread_count(f);
  if (unread == 0) return;
  if (::lseek(f.fd.get(), -static_cast<off_t>(unread), SEEK_CUR) == -1) return;
  if (f.readable != UINT64_MAX) f.readable += unread;
  f.in_pos = f.in_end = 0;
}

// Refills the empty read buffer; false at the end of the file or on an error.
bool refill(OpenFile& f) {
  flush_output(f);
  const std::size_t size = f.capacity > 0 ? static_cast<std::size_t>(f.capacity) : 1;
  if (f.in.size() != size) f.in.resize(size);
  f.in_pos = f.in_end = 0;
  // A read never goes past the file's limit, so a line that runs on beyond it ends there.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, f.readable));
  if (wanted == 0) return false;
  ssize_t n;
  do {
    n = ::read(f.fd.get(), f.in.data(), wanted);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;  // a folder reads as EISDIR: no bytes, as for an empty file
  f.in_end = static_cast<std::size_t>(n);
  if (f.readable != UINT64_MAX) f.readable -= f.in_end;
  return true;
}

bool has_input(OpenFile& f) { return unread_count(f) > 0 || refill(f); }

// The first LF, CR or NUL in [begin, end), or end: each a separate memchr, which scans
// far faster than a loop testing every byte for all three.
const char* line_end(const char* begin, const char* end) {
  const char* stop = end;
  for (const char byte : {'\n', '\r', '\0'}) {
    const void* found = std::memchr(begin, byte, static_cast<std::size_t>(stop - begin));
    if (found) stop = static_cast<const char*>(found);
  }
  return stop;
}

bool close_file(OpenFile& f) {
  const bool flushed = flush_output(f);
  const bool closed = f.fd.close();
  return flushed && closed && !f.write_failed;
}

int lowest_free_number(const FileTable& t) {
  int number = 1;
  for (const auto& entry : t.files) {
    if (entry.first > number) break;
    if (entry.first == number) ++number;
  }
  return number;
}

int add_file(int number, int fd, std::uint64_t readable = UINT64_MAX) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (number == -1) number = lowest_free_number(t);
  auto& slot = t.files[number];
  if (slot) close_file(*slot);  // the number is taken over by the new file
  slot = std::make_unique<OpenFile>(fd, t.default_buffer_size);
  slot->readable = readable;
  return number;
}

int open_numbered(int number, const Text& path, int flags) {
  if (number < 1 && number != -1) return 0;
  // Close-on-exec keeps the program's files out of the programs that it starts.
  const int fd = ::open(to_utf8(path).c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  return add_file(number, fd);
}

}  // namespace

std::int64_t file_size(const Text& path) {
  if (path.empty()) return -1;
  struct stat status;
  if (::stat(to_utf8(path).c_str(), &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) return -2;
  return static_cast<std::int64_t>(status.st_size);
}

int file_open_read(int number, const Text& path) { return open_numbered(number, path, O_RDONLY); }

int file_open_regular(int number, const Text& path, std::int64_t limit) {
  if ((number < 1 && number != -1) || path.empty()) return 0;
  // O_NONBLOCK: a named pipe without a writer must not hold the open up; O_NOCTTY: a
  // terminal must not become ours. What it is, is asked of the descriptor itself, so that
  // nothing put in the path's place after the open is read instead.
  UniqueFd fd(::open(to_utf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return add_file(number, fd.release(), limit > 0 ? static_cast<std::uint64_t>(limit) : 0);
}

int file_create(int number, const Text& path) {
  return open_numbered(number, path, O_RDWR | O_CREAT | O_TRUNC);
}

bool file_is_valid(int number) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return find_file(t, number) != nullptr;
}

void file_buffer_size(int number, long bytes) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const long size = bytes > 0 ? bytes : 0;
  if (number == -1) {
    t.default_buffer_size = size;
    return;
  }
  OpenFile* f = find_file(t, number);
  if (f == nullptr) return;
  flush_output(*f);
  hand_back_input(*f);
  f->capacity = size;
}

bool file_eof(int number) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  OpenFile* f = find_file(t, number);
  return f == nullptr || !has_input(*f);
}

namespace {

// The next line of f onto the end of out.
void append_line(OpenFile& f, Text& out) {
  // A line that lies within the buffer is decoded from there; only a line that runs across
  // refills is gathered first.
  std::string gathered;
  while (has_input(f)) {
    const char* const begin = f.in.data() + f.in_pos;
    const char* const stop = line_end(begin, f.in.data() + f.in_end);
    f.in_pos += static_cast<std::size_t>(stop - begin);
    if (stop == f.in.data() + f.in_end) {
      gathered.append(begin, stop);
      continue;
    }
    const char end_byte = *stop;
    ++f.in_pos;
    // Decoded before anything refills the buffer under it.
    append_from_utf8(gathered.empty() ? std::string_view(begin, stop - begin)
                                      : std::string_view(gathered.append(begin, stop)),
                     out);
    // The LF of a CR LF may only arrive with the next refill; at the end of the file the
    // refill reads nothing, so a final CR simply ends the last line.
    if (end_byte == '\r' && has_input(f) && f.in[f.in_pos] == '\n') ++f.in_pos;
    return;
  }
  append_from_utf8(gathered, out);
}

}  // namespace

Text file_read_line(int number, int /*encoding: UTF-8 is the only one in use*/) {
  Text line;
  file_append_line(number, line);
  return line;
}

void file_append_line(int number, Text& text) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  OpenFile* f = find_file(t, number);
  if (f != nullptr) append_line(*f, text);
}

long file_write_text(int number, const Text& text, int /*format: always UTF-8*/) {
  if (text.empty()) return 0;
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  OpenFile* f = find_file(t, number);
  if (f == nullptr) return 0;
  const std::string bytes = to_utf8(text);
  // Writing after reading continues where the reader stopped, not after its read-ahead.
  hand_back_input(*f);
  f->in_pos = f->in_end = 0;
  const std::size_t capacity = static_cast<std::size_t>(f->capacity);
  if (f->out.size() + bytes.size() > capacity && !flush_output(*f)) return 0;
  if (bytes.size() >= capacity) {
    const std::size_t written = write_all(f->fd.get(), bytes.data(), bytes.size());
    if (written != bytes.size()) f->write_failed = true;
    return static_cast<long>(written);
  }
  f->out += bytes;
  return static_cast<long>(bytes.size());
}

bool file_close(int number) {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto found = t.files.find(number);
  if (found == t.files.end()) return true;
  const bool ok = close_file(*found->second);
  t.files.erase(found);
  return ok;
}

namespace {

// The new name lives in the folder's own entries: until they reach the disc, a power loss
// can bring back the earlier entry, or none. The rename has been made by then, so a folder
// that cannot be synced (a file system that refuses it) does not undo the replacement.
void sync_folder(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

bool file_replace(const Text& path, const Text& text) {
  const std::string target = to_utf8(path);
  const std::size_t slash = target.rfind('/');
  if (target.empty() || slash + 1 == target.size()) return false;
  // In the same folder, so that the rename stays on one file system; hidden, so that a
  // desktop watching the folder does not show it meanwhile; short, so that a name that is
  // already as long as a name may be still has room beside it.
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    temporary =
        folder + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // O_EXCL: never a file or link that someone else put there.
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno != EEXIST) return false;
  }
  if (fd.get() < 0) return false;
  // An entry the user had made executable (a desktop's mark of a trusted launcher) stays so.
  struct stat earlier;
  if (::lstat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
    ::fchmod(fd.get(), earlier.st_mode & 0777);
  }
  const std::string bytes = to_utf8(text);
  // fsync before the rename: after a crash the name holds the old text or the new, never
  // an empty file.
  const bool written =
      write_all(fd.get(), bytes.data(), bytes.size()) == bytes.size() && ::fsync(fd.get()) == 0;
  const bool closed = fd.close();
  if (written && closed && ::rename(temporary.c_str(), target.c_str()) == 0) {
    sync_folder(folder.empty() ? std::string(".") : folder);
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

long file_path_limit() { return PATH_MAX; }

void files_shutdown() {
  FileTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& entry : t.files) close_file(*entry.second);
  t.files.clear();
}

}  // namespace plat
