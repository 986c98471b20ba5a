// Values on their way to a started program as one argument each: whatever a value holds
// (blanks, quotes, line ends, a leading "-", "%", stray bytes), the program receives it
// unchanged and as exactly one argument. The recorder is printf writing each argument it
// gets followed by a NUL; NUL itself is the one byte that no argument can carry.
//
// Input: values separated by NUL bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/programs.h"
#include "platform/text.h"

namespace {

[[noreturn]] void report(const char* what, std::size_t index) {
  std::fprintf(stderr, "args_fuzz: %s at argument %zu\n", what, index);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The format comes first; a last fixed value shows that nothing was cut after the values.
  plat::Args args = {u"%s\\0"};
  for (std::size_t end; args.size() < plat::kMaxProgramArgs - 1; input.remove_prefix(end + 1)) {
    end = input.find('\0');
    args.push_back(plat::from_utf8(input.substr(0, end)));
    if (end == std::string_view::npos) break;
  }
  args.push_back(u"end");

  const plat::ProgramHandle printf =
      plat::program_run(u"/usr/bin/printf", args, u"", plat::RUN_HANDLE | plat::RUN_STDOUT);
  if (printf == 0) std::abort();
  plat::Text record;
  std::size_t index = 1;
  while (plat::program_read_record(printf, '\0', record)) {
    if (index >= args.size()) report("an argument beyond the values", index);
    if (record != args[index]) report("a value changed or split", index);
    ++index;
  }
  if (index != args.size()) report("fewer arguments than values", index);
  if (!record.empty()) report("output after the last argument", index);
  if (!plat::program_wait(printf) || plat::program_exit_code(printf) != 0)
    report("printf did not end well", index);
  plat::program_close(printf);
  return 0;
}
