// Unit tests of reading a program's output as records ended by a chosen byte, as "find
// -print0" writes its names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/programs.h"

namespace plat {
namespace {

// Keeps a handle and pipes the program's standard output back, so that program_read_record has
// something to read from.
constexpr int kOutput = RUN_HANDLE | RUN_STDOUT;

// The empty folder argument leaves the working folder unchosen; each script runs through "/bin/sh
// -c".
ProgramHandle run_shell(const std::string& script) {
  return program_run(u"/bin/sh", {u"-c", from_utf8(script)}, u"", kOutput);
}

struct RecordCase {
  const char* name;
  std::string script;
  std::vector<std::string> records;  // the whole records, in order
  // The text that the first failing read leaves in record. For example, "printf 'a\0cut'" gives
  // "a" and then false with "cut".
  std::string rest;                  // what the end leaves unterminated
};

// Reads exactly as many records as each case lists. It then expects two failing reads: the first
// hands out the unterminated tail, and the second gives empty text. The tail is therefore handed
// out only once.
TEST(ProgramReadRecord, SplitsAtTheTerminatorOnly) {
  const std::vector<RecordCase> cases = {
      {"two records", "printf 'a\\0b\\0'", {"a", "b"}, ""},
      {"line feeds belong to the record", "printf 'a\\nb\\0\\nc\\0'", {"a\nb", "\nc"}, ""},
      {"a line feed at the end of a name", "printf 'x\\n\\0'", {"x\n"}, ""},
      {"empty records", "printf '\\0\\0'", {"", ""}, ""},
      {"no output", "true", {}, ""},
      {"cut last record", "printf 'a\\0cut'", {"a"}, "cut"},
      {"stray bytes kept", "printf 'ok\\377 \\303\\251\\0'", {"ok\xff \xc3\xa9"}, ""},
      {"written in pieces",
       "printf a; sleep 0.05; printf 'b\\0c'; sleep 0.05; printf 'd\\0'",
       {"ab", "cd"},
       ""},
  };
  for (const RecordCase& c : cases) {
    const ProgramHandle handle = run_shell(c.script);
    ASSERT_NE(handle, 0) << c.name;
    Text record;
    for (const std::string& expected : c.records) {
      ASSERT_TRUE(program_read_record(handle, '\0', record)) << c.name;
      EXPECT_EQ(to_utf8(record), expected) << c.name;
    }
    EXPECT_FALSE(program_read_record(handle, '\0', record)) << c.name;
    EXPECT_EQ(to_utf8(record), c.rest) << c.name;
    EXPECT_FALSE(program_read_record(handle, '\0', record)) << c.name;
    EXPECT_EQ(record, u"") << c.name;
    // Once the end of the output has been read, the program counts as ended.
    EXPECT_FALSE(program_running(handle)) << c.name;
    program_close(handle);
  }
}

// The lengths lie on both sides of 10240 bytes and well above it, and each must come back in one
// piece.
TEST(ProgramReadRecord, RecordsLongerThanTheRingComeBackWhole) {
  const std::vector<std::string> records = {std::string(30000, 'y'), "short",
                                            std::string(10240, 'z'), std::string(10239, 'w')};
  // "sh" becomes $0, so "$@" holds exactly the records. printf repeats its format for each
  // argument, so each record is followed by a zero byte.
  Args args = {u"-c", u"printf '%s\\0' \"$@\"", u"sh"};
  for (const std::string& r : records) args.push_back(from_utf8(r));
  const ProgramHandle handle = program_run(u"/bin/sh", args, u"", kOutput);
  ASSERT_NE(handle, 0);
  Text record;
  for (const std::string& expected : records) {
    ASSERT_TRUE(program_read_record(handle, '\0', record));
    EXPECT_TRUE(to_utf8(record) == expected) << expected.size();
  }
  EXPECT_FALSE(program_read_record(handle, '\0', record));
  program_close(handle);
}

TEST(ProgramReadRecord, ManyRecordsThroughTheRing) {
  // tr turns each line feed of seq into a zero byte, so 20000 records flow through.
  const ProgramHandle handle = run_shell("seq 1 20000 | tr '\\n' '\\0'");
  ASSERT_NE(handle, 0);
  Text record;
  long expected = 1;
  while (program_read_record(handle, '\0', record)) {
    ASSERT_EQ(record, int64_to_text(expected));
    ++expected;
  }
  EXPECT_EQ(expected, 20001);
  program_close(handle);
}

// Without RUN_STDOUT there is no pipe. The read fails and empties record, as the check of "old"
// shows, and it fails again after the handle is closed.
TEST(ProgramReadRecord, WithoutOutputPipeGivesNothing) {
  const ProgramHandle handle = program_run(u"/bin/sh", {u"-c", u"exit 0"}, u"", RUN_HANDLE);
  ASSERT_NE(handle, 0);
  Text record = u"old";
  EXPECT_FALSE(program_read_record(handle, '\0', record));
  EXPECT_EQ(record, u"");
  program_close(handle);
  EXPECT_FALSE(program_read_record(handle, '\0', record));
}

}  // namespace
}  // namespace plat
