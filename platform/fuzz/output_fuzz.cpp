// A started program's output read as lines (program_read_line) or as records ended by any
// byte (program_read_record), against a plain reading of the same bytes. The bytes come
// through a real pipe from "dd" of a scratch file, written in blocks of a chosen size, so that
// lines and characters arrive cut anywhere.
//
// Input: one byte choosing lines (even) or records (odd) and the block size, one byte the
// records' terminator, then the output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fuzz/reference_utf8.h"
#include "platform/fuzz/scratch_file.h"
#include "platform/programs.h"
#include "platform/text.h"

namespace {

// The pieces between terminators, and the rest after the last one.
struct Split {
  std::vector<plat::Text> whole;
  plat::Text rest;
};

Split reference_split(std::string_view bytes, char terminator) {
  Split split;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find(terminator, start)) != std::string_view::npos;
       start = end + 1) {
    split.whole.push_back(fuzz::decode(bytes.substr(start, end - start)));
  }
  split.rest = fuzz::decode(bytes.substr(start));
  return split;
}

[[noreturn]] void report(const char* what, std::size_t index) {
  std::fprintf(stderr, "output_fuzz: %s at piece %zu\n", what, index);
  std::abort();
}

constexpr const char16_t* kBlockSizes[] = {u"bs=1",  u"bs=2",    u"bs=3",    u"bs=7",
                                           u"bs=64", u"bs=4096", u"bs=65536"};
constexpr std::size_t kBlockSizeCount = sizeof kBlockSizes / sizeof kBlockSizes[0];

plat::ProgramHandle start_writer(std::uint8_t choice) {
  const plat::ProgramHandle handle =
      plat::program_run(u"/bin/dd",
                        {u"if=" + plat::from_utf8(fuzz::scratch_file("output_fuzz")),
                         kBlockSizes[choice % kBlockSizeCount], u"status=none"},
                        u"", plat::RUN_HANDLE | plat::RUN_STDOUT);
  if (handle == 0) std::abort();
  return handle;
}

// The way the programs read lines: while the program runs. The read that meets the end of
// the output may give one empty text more, which callers know to drop.
void check_lines(std::string_view output, std::uint8_t block) {
  const Split expected = reference_split(output, '\n');
  std::vector<plat::Text> lines = expected.whole;
  if (!expected.rest.empty()) lines.push_back(expected.rest);
  const plat::ProgramHandle writer = start_writer(block);
  std::size_t count = 0;
  while (plat::program_running(writer)) {
    const plat::Text line = plat::program_read_line(writer);
    if (count == lines.size() && line.empty() && !plat::program_running(writer)) break;
    if (count >= lines.size()) report("a line beyond the reference's", count);
    if (line != lines[count]) report("a different line", count);
    ++count;
  }
  if (count != lines.size()) report("fewer lines than the reference", count);
  if (plat::program_exit_code(writer) != 0) report("the writer did not end well", count);
  plat::program_close(writer);
}

void check_records(std::string_view output, char terminator, std::uint8_t block) {
  const Split expected = reference_split(output, terminator);
  const plat::ProgramHandle writer = start_writer(block);
  std::size_t count = 0;
  plat::Text record;
  while (plat::program_read_record(writer, terminator, record)) {
    if (count >= expected.whole.size()) report("a record beyond the reference's", count);
    if (record != expected.whole[count]) report("a different record", count);
    ++count;
  }
  if (count != expected.whole.size()) report("fewer records than the reference", count);
  if (record != expected.rest) report("a different rest", count);
  if (plat::program_read_record(writer, terminator, record) || !record.empty())
    report("a record after the end", count);
  if (!plat::program_wait(writer) || plat::program_exit_code(writer) != 0)
    report("the writer did not end well", count);
  plat::program_close(writer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view output(reinterpret_cast<const char*>(data + 2), size - 2);
  fuzz::write_file(fuzz::scratch_file("output_fuzz"), output);
  const std::uint8_t block = data[0] / 2;
  if (data[0] % 2 == 0)
    check_lines(output, block);
  else
    check_records(output, static_cast<char>(data[1]), block);
  return 0;
}
