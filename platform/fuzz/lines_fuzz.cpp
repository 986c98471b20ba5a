// file_read_line over any bytes, through read buffers of any size and a change of buffer
// in the middle of the file, against a plain reading of the same bytes.
//
// Input: one byte choosing the first buffer size, one choosing the second size and after
// how many lines it takes over, then the file's content.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/fuzz/reference_utf8.h"
#include "platform/fuzz/scratch_file.h"
#include "platform/text.h"

namespace {

constexpr long kSizes[] = {0, 1, 2, 3, 5, 16, 4096};
constexpr std::size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

// LF, CR, CR LF and NUL each end a line; the rest after the last end is a line of its own.
std::vector<plat::Text> reference_lines(std::string_view bytes) {
  std::vector<plat::Text> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r' && c != '\0') {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(fuzz::decode(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(fuzz::decode(line));
  return lines;
}

[[noreturn]] void report(const char* what, std::size_t index) {
  std::fprintf(stderr, "lines_fuzz: %s at line %zu\n", what, index);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const long first_size = kSizes[data[0] % kSizeCount];
  const long second_size = kSizes[data[1] % kSizeCount];
  const std::size_t switch_after = data[1] / kSizeCount;
  const std::string_view content(reinterpret_cast<const char*>(data + 2), size - 2);
  fuzz::write_file(fuzz::scratch_file("lines_fuzz"), content);
  // Decoding and encoding give back every byte, stray ones included.
  if (plat::to_utf8(plat::from_utf8(content)) != content) report("bytes lost in decoding", 0);

  const std::vector<plat::Text> expected = reference_lines(content);
  plat::file_buffer_size(-1, first_size);
  const int file = plat::file_open_read(-1, plat::from_utf8(fuzz::scratch_file("lines_fuzz")));
  if (file == 0) std::abort();
  std::vector<plat::Text> lines;
  while (!plat::file_eof(file)) {
    if (lines.size() == switch_after) plat::file_buffer_size(file, second_size);
    lines.push_back(plat::file_read_line(file));
    if (lines.size() > expected.size()) report("a line beyond the reference's", lines.size());
    if (lines.back() != expected[lines.size() - 1]) report("a different line", lines.size());
  }
  if (lines.size() != expected.size()) report("fewer lines than the reference", lines.size());
  if (!plat::file_read_line(file).empty()) report("text after the end", lines.size());
  plat::file_close(file);
  return 0;
}
