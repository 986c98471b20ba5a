// Unit tests of starting programs: finding, argument vectors, exit codes, output lines,
// handles, signals and descriptors, and the working folder, as a path or a handle.
#include "platform/programs.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "scratch.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::string>;

// Restores an environment variable or the current folder at the end of a test.
class EnvGuard {
 public:
  // A null from getenv means the variable was unset, so the destructor then unsets it rather than
  // setting an empty value.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) {
      had_ = true;
      value_ = value;
    }
  }
  ~EnvGuard() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept. Every caller here passes a string literal, which outlives the guard.
  const char* name_;
  bool had_ = false;
  std::string value_;
};

// Declared before the test changes its folder, so the saved folder is restored even when an ASSERT
// leaves the test early.
class CwdGuard {
 public:
  CwdGuard() : saved_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// The mode is set after the content is written; a failing chmod goes unnoticed.
void write_file(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// pwd -P prints the path with symbolic links resolved, so expected paths are resolved the same
// way. When realpath fails, the path comes back unchanged.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Arguments go through from_utf8 even when they are not valid UTF-8, and the recorder checks that
// their bytes still arrive unchanged.
Args texts_of(const Bytes& values) {
  Args args;
  for (const std::string& value : values) args.push_back(from_utf8(value));
  return args;
}

// Output lines of a program, read until its end.
std::vector<Text> lines_of(ProgramHandle handle, std::size_t count) {
  // Reads exactly count lines and ignores whatever follows them.
  std::vector<Text> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(program_read_line(handle));
  return lines;
}

ProgramHandle run_shell(const std::string& script, int flags, const Text& folder = u"") {
  return program_run(u"/bin/sh", {u"-c", from_utf8(script)}, folder, flags);
}

constexpr int kOutput = RUN_HANDLE | RUN_STDOUT;

// Waits up to ten seconds for a condition, checking every 10 ms; its last value.
template <typename Condition>
bool wait_for(Condition condition) {
  // 1000 checks 10 ms apart make about ten seconds; one more check after the loop gives the final
  // answer.
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    thread_pause(10);
  }
  return condition();
}

// --- finding the program -------------------------------------------------------------

struct FindCase {
  // The name passed to program_run; "$1" and "$2" are expanded here too.
  std::string name;
  const char* path;      // nullptr: PATH unset; "$1", "$2" stand for the two folders
  std::string expected;  // the script that runs, by its place under the root; "": none
};

// Each case sets PATH and runs a name from the scratch root as the working folder. As the cases
// show, PATH unset or empty finds nothing for a bare name. Names starting with "/" or "./" are
// never looked up in PATH. "sub/inner" with PATH unset is found from the working folder, while
// "deeper/inner" is found under a PATH entry. A file that is empty, not executable or a folder is
// passed over in a search and refused when named by path.
TEST(ProgramRun, FollowsTheFindingRules) {
  scratch::Folder root;
  const std::string d1 = root / "d1", d2 = root / "d2";
  fs::create_directories(d1 + "/dir");
  fs::create_directories(d1 + "/deeper");
  fs::create_directories(d2);
  fs::create_directories(root / "sub");
  // Each script says where it lies, so that the run shows which one was found.
  const auto place = [&](const std::string& name, mode_t mode) {
    write_file(root / name, "#!/bin/sh\necho '" + name + "'\n", mode);
  };
  place("d1/tool", 0755);
  place("d2/tool", 0755);
  // An executable but empty file in d1, so that the search must move on to d2/empty.
  write_file(d1 + "/empty", "", 0755);
  place("d2/empty", 0755);
  // Mode 0644: present in the first folder but not executable.
  place("d1/noexec", 0644);
  place("d2/noexec", 0755);
  // d1/dir is a folder of the same name, which the search must pass over.
  place("d2/dir", 0755);
  place("d1/deeper/inner", 0755);
  place("sub/inner", 0755);
  // A name whose bytes are not UTF-8, so it must survive from_utf8 and the search unchanged.
  place("d1/t\xffool", 0755);

  // Replaces every occurrence; "$1::$2" becomes both folders around an empty entry.
  const auto expand = [&](std::string text) {
    for (std::size_t at; (at = text.find("$1")) != std::string::npos;) text.replace(at, 2, d1);
    for (std::size_t at; (at = text.find("$2")) != std::string::npos;) text.replace(at, 2, d2);
    return text;
  };
  const std::vector<FindCase> cases = {
      {"tool", "$1:$2", "d1/tool"},
      {"tool", "$2:$1", "d2/tool"},
      {"tool", "::$1::$2:", "d1/tool"},
      {"tool", "/nonexistent:$2", "d2/tool"},
      {"tool", "$1/", "d1/tool"},
      {"empty", "$1:$2", "d2/empty"},
      {"noexec", "$1:$2", "d2/noexec"},
      {"dir", "$1:$2", "d2/dir"},
      {"missing", "$1:$2", ""},
      {"tool", nullptr, ""},
      {"tool", "", ""},
      {"tool", ":::", ""},
      {"", "$1:$2", ""},
      {"t\xffool", "$1", "d1/t\xffool"},
      {"$1/tool", nullptr, "d1/tool"},
      {"$1/empty", "$2", ""},
      {"$1/noexec", "$2", ""},
      {"$1/dir", "$2", ""},
      {"$1/missing", "$1", ""},
      {"$1//tool", nullptr, "d1/tool"},
      {"./d1/tool", nullptr, "d1/tool"},
      {"./tool", "$1", ""},
      {"./inner", "$1/deeper:$1", ""},
      {"sub/inner", nullptr, "sub/inner"},
      {"deeper/inner", "$2:$1", "d1/deeper/inner"},
      {"deeper/inner", nullptr, ""},
      {"d1/noexec", "$2", ""},
  };
  // Both guards come before the first change of PATH and the folder, so whatever the last case set
  // is undone.
  EnvGuard path_guard("PATH");
  CwdGuard cwd_guard;
  fs::current_path(root.path().string());
  for (const auto& c : cases) {
    if (c.path)
      setenv("PATH", expand(c.path).c_str(), 1);
    else
      unsetenv("PATH");
    const std::string what = c.name + " with PATH " + (c.path ? c.path : "(unset)");
    const ProgramHandle handle = program_run(from_utf8(expand(c.name)), {}, u"", kOutput);
    if (c.expected.empty()) {
      // No handle was made, so nothing needs closing.
      EXPECT_EQ(handle, 0) << what;
      continue;
    }
    ASSERT_NE(handle, 0) << what;
    // Each script echoes its own place under the root, so this first line names the file that was
    // found.
    EXPECT_EQ(to_utf8(program_read_line(handle)), c.expected) << what;
    program_close(handle);
  }
}

// --- argument vectors ------------------------------------------------------------------

// A helper that writes its arguments, each followed by a zero byte, to a file.
class ArgumentRecorder {
 public:
  // dir_ is declared before script_ and output_, so the folder exists when they are built from it.
  // The script execs printf, which writes every argument followed by a zero byte into the quoted
  // output file.
  ArgumentRecorder() : script_(dir_ / "record.sh"), output_(dir_ / "args.out") {
    write_file(script_, "#!/bin/sh\nexec /usr/bin/printf '%s\\0' \"$@\" > '" + output_ + "'\n",
               0755);
  }
  Text program() const { return from_utf8(script_); }
  // False until the script has run at least once.
  bool recorded() const { return fs::exists(output_); }
  Bytes arguments() const {
    Bytes values;
    const std::string all = read_file(output_);
    std::size_t start = 0;
    // Cuts at each zero byte, so an empty argument becomes an empty entry; bytes after the last
    // zero byte are dropped.
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      values.push_back(all.substr(start, end - start));
    return values;
  }

 private:
  scratch::Folder dir_;
  std::string script_;
  std::string output_;
};

// RUN_WAIT returns 1 only after the recorder has ended, so its file is complete when read. The
// cases cover empty arguments, bytes that are not UTF-8, and characters that a shell would expand;
// all must arrive byte for byte.
TEST(ProgramRun, EachArgumentArrivesUnchanged) {
  const std::vector<Bytes> cases = {
      {"plain"},
      {"with blank", "two  blanks", " leading", "trailing "},
      {"tab\there", "line\nfeed", "crlf\r\n", "\n"},
      {"\"quoted\"", "a\"b", "\"", "\"\""},
      {""},
      {"", "", "x", ""},
      {"-n", "--help", "-", "-e"},
      {"\xff\xfe", "caf\xc3\xa9", "cut \xe2\x82", "mixed \xc3\xa9\xff\x80"},
      {"\xf0\x9f\x98\x80 four bytes"},
      {"$HOME", "*", "`id`", "a;b|c&d", "'single'", "back\\slash", "~"},
  };
  ArgumentRecorder recorder;
  for (const auto& values : cases) {
    ASSERT_EQ(program_run(recorder.program(), texts_of(values), u"", RUN_WAIT), 1);
    EXPECT_EQ(recorder.arguments(), values) << values.front();
  }
}

// The symbolic link "cat" is reached only through the second PATH entry. /proc/self/cmdline holds
// the argument vector with each element ended by a zero byte. argv[0] must therefore be the full
// found path, not "cat". That file has no line feed, so one read returns all of it. The 20 bytes
// are a zero byte, the 18 of "/proc/self/cmdline" and a closing zero byte.
TEST(ProgramRun, ArgumentZeroIsTheFoundPath) {
  scratch::Folder dir;
  const std::string cat = dir / "cat";
  fs::create_symlink("/bin/cat", cat);
  EnvGuard path_guard("PATH");
  setenv("PATH", ("/nonexistent:" + dir.path().string()).c_str(), 1);
  const ProgramHandle handle = program_run(u"cat", {u"/proc/self/cmdline"}, u"", kOutput);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(to_utf8(program_read_line(handle)), cat + std::string("\0/proc/self/cmdline\0", 20));
  program_close(handle);
}

// One argument more than kMaxProgramArgs is refused by every way of starting, and the recorder
// never runs. Exactly kMaxProgramArgs arguments pass. Numbered from 0, the last is "518", so
// kMaxProgramArgs is 519.
TEST(ProgramRun, RefusesMoreThan519Arguments) {
  ArgumentRecorder recorder;
  const Args too_many(kMaxProgramArgs + 1, u"x");
  EXPECT_EQ(program_run(recorder.program(), too_many, u"", RUN_WAIT), 0);
  EXPECT_EQ(program_run(recorder.program(), too_many, u"", kOutput), 0);
  EXPECT_EQ(program_start(recorder.program(), too_many, u""), 0);
  EXPECT_FALSE(recorder.recorded());

  Args most;
  for (std::size_t i = 0; i < kMaxProgramArgs; ++i) most.push_back(int64_to_text(i));
  EXPECT_EQ(program_run(recorder.program(), most, u"", RUN_WAIT), 1);
  const Bytes got = recorder.arguments();
  ASSERT_EQ(got.size(), kMaxProgramArgs);
  EXPECT_EQ(got.front(), "0");
  EXPECT_EQ(got.back(), "518");
}

// An unfound program gives 0 for each flag combination, including none, whether it is searched in
// PATH or named by an absolute path.
TEST(ProgramRun, NotFoundGivesZero) {
  EnvGuard path_guard("PATH");
  setenv("PATH", "/nonexistent", 1);
  for (int flags : {0, int{RUN_WAIT}, int{RUN_HANDLE}, kOutput}) {
    EXPECT_EQ(program_run(u"sh", {}, u"", flags), 0) << flags;
    EXPECT_EQ(program_run(u"/nonexistent/sh", {}, u"", flags), 0) << flags;
  }
  EXPECT_EQ(program_start(u"", {}, u""), 0);
}

// --- exit codes ------------------------------------------------------------------------

struct ExitCase {
  std::string script;
  int expected;
};

// "exit 256" gives 0 because a shell exit status keeps only its low 8 bits. An end by signal,
// whether KILL, TERM or SEGV, reads as 1.
TEST(ProgramExitCode, NormalEndsAndSignals) {
  const std::vector<ExitCase> cases = {
      {"exit 0", 0},   {"exit 1", 1},        {"exit 2", 2},        {"exit 255", 255},
      {"exit 256", 0}, {"kill -KILL $$", 1}, {"kill -TERM $$", 1}, {"kill -SEGV $$", 1},
  };
  for (const auto& c : cases) {
    const ProgramHandle handle = run_shell(c.script, RUN_HANDLE);
    ASSERT_NE(handle, 0) << c.script;
    EXPECT_TRUE(program_wait(handle, 10000)) << c.script;
    EXPECT_EQ(program_exit_code(handle), c.expected) << c.script;
    program_close(handle);
  }
}

// The start itself succeeds and yields a handle; the failing exec shows up only as exit code 1.
TEST(ProgramExitCode, FoundButNotExecutableEndsWithOne) {
  scratch::Folder dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"garbage", "\x7f\x01 not a program"},
      {"no_interpreter", "#!/nonexistent/interpreter\n"},
  };
  for (const auto& [name, content] : cases) {
    write_file(dir / name, content, 0755);
    const ProgramHandle handle = program_run(from_utf8(dir / name), {}, u"", RUN_HANDLE);
    ASSERT_NE(handle, 0) << name;
    EXPECT_TRUE(program_wait(handle, 10000)) << name;
    EXPECT_EQ(program_exit_code(handle), 1) << name;
    program_close(handle);
  }
}

// --- output lines ----------------------------------------------------------------------

struct ReadCase {
  std::string script;
  std::vector<std::string> lines;
};

// Only line feeds split lines, so carriage returns stay in the text. A last line without a line
// feed still comes back. Bytes that are not UTF-8 survive the round trip through Text. Output
// written in pieces joins into one line, and standard error, piped separately, never mixes in.
TEST(ProgramReadLine, SplitsAtLineFeeds) {
  const std::vector<ReadCase> cases = {
      {"printf 'a\\nb\\n'", {"a", "b"}},
      {"printf 'a\\r\\nb\\r\\n'", {"a\r", "b\r"}},
      {"printf 'a\\nno final line feed'", {"a", "no final line feed"}},
      {"printf ''", {}},
      {"printf '\\n\\n'", {"", ""}},
      {"printf 'cr\\ronly\\n'", {"cr\ronly"}},
      {"printf 'ok\\377\\376 \\303\\251 \\342\\202\\n'", {"ok\xff\xfe \xc3\xa9 \xe2\x82"}},
      {"printf '\\360\\237\\230\\200\\n'", {"\xf0\x9f\x98\x80"}},
      {"printf a; sleep 0.05; printf 'b\\n'; sleep 0.05; printf c", {"ab", "c"}},
      {"echo out; echo err >&2", {"out"}},
  };
  for (const auto& c : cases) {
    const ProgramHandle handle = run_shell(c.script, kOutput | RUN_STDERR);
    ASSERT_NE(handle, 0) << c.script;
    for (const std::string& expected : c.lines) {
      const Text line = program_read_line(handle);
      EXPECT_EQ(line, from_utf8(expected)) << c.script;
      EXPECT_EQ(to_utf8(line), expected) << c.script;
    }
    // The end of output also reads as empty text, the same as an empty line. This is why each case
    // reads exactly its own count of lines first.
    EXPECT_EQ(program_read_line(handle), u"") << c.script;
    EXPECT_FALSE(program_running(handle)) << c.script;
    EXPECT_EQ(program_exit_code(handle), 0) << c.script;
    program_close(handle);
  }
}

// accents is "x" plus 12000 two-byte sequences, 24001 bytes in all. The lines are compared by size
// and then with EXPECT_TRUE, so a failure does not print them. The final empty line and the end
// that follows both read as empty text.
TEST(ProgramReadLine, LinesLongerThanTheRingComeBackWhole) {
  std::string accents = "x";
  for (int i = 0; i < 12000; ++i) accents += "\xc3\xa9";
  const std::vector<std::string> lines = {
      std::string(30000, 'y'), "short", accents, std::string(10240, 'z'),
      std::string(10239, 'w'), ""};
  Args args = {u"-c", u"printf '%s\\n' \"$@\"", u"sh"};
  for (const std::string& line : lines) args.push_back(from_utf8(line));
  const ProgramHandle handle = program_run(u"/bin/sh", args, u"", kOutput);
  ASSERT_NE(handle, 0);
  for (const std::string& expected : lines) {
    const std::string got = to_utf8(program_read_line(handle));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
  EXPECT_EQ(program_read_line(handle), u"");
  EXPECT_FALSE(program_running(handle));
  program_close(handle);
}

TEST(ProgramReadLine, ManyLinesThroughTheRing) {
  const ProgramHandle handle = run_shell("seq 1 20000", kOutput);
  ASSERT_NE(handle, 0);
  // The loop ends at the first empty text. Reading all 20000 lines leaves expected at 20001.
  int expected = 1;
  while (program_running(handle)) {
    const Text line = program_read_line(handle);
    if (line.empty()) break;
    ASSERT_EQ(line, int64_to_text(expected));
    ++expected;
  }
  EXPECT_EQ(expected, 20001);
  program_close(handle);
}

// Without RUN_STDOUT there is no pipe to read, so empty text comes back both before and after the
// handle is closed.
TEST(ProgramReadLine, WithoutOutputPipeGivesEmptyText) {
  const ProgramHandle handle = run_shell("exit 0", RUN_HANDLE);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(program_read_line(handle), u"");
  program_close(handle);
  EXPECT_EQ(program_read_line(handle), u"");
}

// test -p succeeds only on a pipe. The three lines show that standard input and standard error
// were both replaced by pipes.
TEST(ProgramRun, PipesReplaceTheStandardStreams) {
  const ProgramHandle handle =
      run_shell("test -p /dev/stdin && echo in; test -p /dev/stderr && echo err; echo end",
                RUN_HANDLE | RUN_STDIN | RUN_STDOUT | RUN_STDERR);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(lines_of(handle, 3), (std::vector<Text>{u"in", u"err", u"end"}));
  program_close(handle);
}

// --- handles ---------------------------------------------------------------------------

TEST(ProgramRunning, WithoutPipeTrueWhileTheProgramRuns) {
  scratch::Folder dir;
  const std::string go = dir / "go";
  // The program runs until the test lets it end, however slow the machine.
  const ProgramHandle handle =
      run_shell("while ! test -e '" + go + "'; do sleep 0.01; done", RUN_HANDLE);
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(program_running(handle));
  EXPECT_EQ(program_exit_code(handle), -1);
  write_file(go, "", 0644);
  EXPECT_TRUE(program_wait(handle, 10000)) << "the end after " << go << " appeared";
  EXPECT_FALSE(program_running(handle));
  EXPECT_EQ(program_exit_code(handle), 0);
  program_close(handle);
}

// Both the 30 ms wait and the zero wait return false while sleep runs, and the exit code stays -1
// until the program ends.
TEST(ProgramWait, TimeOutComesFirst) {
  const ProgramHandle handle = program_run(u"sleep", {u"30"}, u"", RUN_HANDLE);
  ASSERT_NE(handle, 0);
  EXPECT_FALSE(program_wait(handle, 30));
  EXPECT_FALSE(program_wait(handle, 0));
  EXPECT_EQ(program_exit_code(handle), -1);
  program_kill(handle);
  EXPECT_TRUE(program_wait(handle, 10000));
  program_close(handle);
}

TEST(ProgramKill, EndsARunningProgram) {
  const ProgramHandle handle = program_run(u"sleep", {u"30"}, u"", kOutput);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(program_exit_code(handle), -1);
  program_kill(handle);
  EXPECT_TRUE(program_wait(handle, 10000));
  // Killed, the program ends by a signal, which reads as exit code 1. Its output pipe is closed,
  // so the read gives empty text.
  EXPECT_EQ(program_exit_code(handle), 1);
  EXPECT_EQ(program_read_line(handle), u"");
  program_kill(handle);  // ended and reaped: not signalled again
  EXPECT_EQ(program_exit_code(handle), 1);
  program_close(handle);
}

// The script writes its pid to a temporary name and moves it into place, so the file is never seen
// half written. It then blocks in read until its standard input closes.
TEST(ProgramClose, ForgetsTheHandleBeforeTheEnd) {
  scratch::Folder dir;
  const std::string pid_file = dir / "pid";
  // The program ends when its standard input closes, which program_close does.
  const ProgramHandle handle = run_shell("echo $$ > '" + pid_file + ".tmp'; mv '" + pid_file +
                                             ".tmp' '" + pid_file + "'; read line; echo late",
                                         kOutput | RUN_STDIN);
  ASSERT_NE(handle, 0);
  ASSERT_TRUE(wait_for([&] { return fs::exists(pid_file); })) << "the program's " << pid_file;
  // stol stops at the line feed that echo wrote after the pid.
  const std::string proc = "/proc/" + std::to_string(std::stol(read_file(pid_file)));
  EXPECT_TRUE(program_is_valid(handle));
  program_close(handle);
  // A closed handle is forgotten at once: validity, exit code, wait and running all answer as for
  // an unknown handle.
  EXPECT_FALSE(program_is_valid(handle));
  EXPECT_EQ(program_exit_code(handle), -1);
  EXPECT_FALSE(program_wait(handle, 10));
  EXPECT_FALSE(program_running(handle));
  // Until its waiter reaps it, an ended program stays in /proc.
  EXPECT_TRUE(wait_for([&] { return !fs::exists(proc); })) << "the waiter's reaping of " << proc;
  EXPECT_FALSE(program_is_valid(handle));
  EXPECT_EQ(program_exit_code(handle), -1);
  program_close(handle);
}

// 0, 1 and -1 are never valid. waited is the 1 that RUN_WAIT returns without a handle, which is no
// handle either. A handle stays valid after its program has ended and been waited for, until it is
// closed.
TEST(ProgramIsValid, OnlyOpenHandles) {
  const ProgramHandle open = run_shell("exit 3", RUN_HANDLE);
  const ProgramHandle closed = run_shell("exit 0", RUN_HANDLE);
  ASSERT_NE(open, 0);
  ASSERT_NE(closed, 0);
  program_close(closed);
  const ProgramHandle waited = run_shell("exit 0", RUN_WAIT);
  EXPECT_EQ(waited, 1);
  const std::vector<std::pair<long, bool>> cases = {
      {0, false},   {1, false},      {-1, false},          {waited, false},
      {open, true}, {closed, false}, {open + 1000, false}, {LONG_MAX, false},
  };
  for (const auto& [value, valid] : cases) EXPECT_EQ(program_is_valid(value), valid) << value;
  EXPECT_TRUE(program_wait(open, 10000));
  EXPECT_TRUE(program_is_valid(open));
  EXPECT_EQ(program_exit_code(open), 3);
  program_close(open);
  EXPECT_FALSE(program_is_valid(open));
}

// programs_shutdown invalidates handles both with and without pipes, and new programs can still be
// started afterwards.
TEST(ProgramsShutdown, ForgetsEveryHandle) {
  const ProgramHandle a = run_shell("exit 0", kOutput);
  const ProgramHandle b = run_shell("exit 0", RUN_HANDLE | RUN_STDIN);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  programs_shutdown();
  EXPECT_FALSE(program_is_valid(a));
  EXPECT_FALSE(program_is_valid(b));
  const ProgramHandle c = run_shell("exit 0", RUN_HANDLE);
  EXPECT_TRUE(program_is_valid(c));
  program_close(c);
}

// --- flags -----------------------------------------------------------------------------

TEST(ProgramRun, WaitReturnsOneAfterTheEnd) {
  // The file is written only after a 50 ms sleep, so finding it right away shows that RUN_WAIT
  // returned after the end. A nonzero exit still gives 1.
  scratch::Folder dir;
  const std::string done = dir / "done";
  EXPECT_EQ(run_shell("sleep 0.05; echo done > '" + done + "'", RUN_WAIT), 1);
  EXPECT_EQ(read_file(done), "done\n");
  EXPECT_EQ(run_shell("exit 7", RUN_WAIT), 1);
}

TEST(ProgramRun, WaitWithHandleReturnsTheEndedHandle) {
  // With RUN_HANDLE as well, the returned handle already holds the ended program's exit code.
  const ProgramHandle handle = run_shell("exit 4", RUN_WAIT | RUN_HANDLE);
  ASSERT_TRUE(program_is_valid(handle));
  EXPECT_EQ(program_exit_code(handle), 4);
  program_close(handle);
}

// program_start returns 1 and finds "sh" through PATH. The detached shell's parent is some other
// process than this test.
TEST(ProgramStart, DetachedProgramIsNoChildOfOurs) {
  scratch::Folder dir;
  const std::string out = dir / "parent";
  const Text script =
      from_utf8("echo $PPID > '" + out + ".tmp'; mv '" + out + ".tmp' '" + out + "'");
  EXPECT_EQ(program_start(u"sh", {u"-c", script}, u""), 1);
  ASSERT_TRUE(wait_for([&] { return fs::exists(out); })) << "the detached program's " << out;
  EXPECT_NE(std::stol(read_file(out)), static_cast<long>(getpid()));
  EXPECT_EQ(program_start(u"/nonexistent/program", {}, u""), 0);
}

// --- working folder and environment ----------------------------------------------------

TEST(ProgramRun, RunsInTheWorkingFolder) {
  // A relative folder is taken from our own working folder. An empty folder means our own folder,
  // and so does a missing one, as the cases show. "./bin/where.sh" is found from our folder, not
  // from "work", which holds no bin.
  scratch::Folder dir;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "bin");
  write_file(dir / "bin/where.sh", "#!/bin/sh\npwd -P\n", 0755);
  CwdGuard cwd_guard;
  fs::current_path(dir.path().string());
  const std::string here = real_path(dir.path().string());
  struct FolderCase {
    std::string program;
    std::string folder;
    std::string expected;
  };
  const std::vector<FolderCase> cases = {
      {"pwd", dir / "work", here + "/work"},
      {"pwd", "work", here + "/work"},
      {"pwd", "", here},
      {"pwd", dir / "missing", here},
      {"./bin/where.sh", dir / "work", here + "/work"},
      {"bin/where.sh", "/", "/"},
  };
  for (const auto& c : cases) {
    const Args args = c.program == "pwd" ? Args{u"-P"} : Args{};
    const ProgramHandle handle =
        program_run(from_utf8(c.program), args, from_utf8(c.folder), kOutput);
    ASSERT_NE(handle, 0) << c.program << " in " << c.folder;
    EXPECT_EQ(to_utf8(program_read_line(handle)), c.expected) << c.program << " in " << c.folder;
    program_close(handle);
  }
}

TEST(ProgramRun, InheritsTheEnvironment) {
  EnvGuard guard("PROGRAMS_TEST_VALUE");
  setenv("PROGRAMS_TEST_VALUE", "set in the test", 1);
  const ProgramHandle handle = run_shell("printf '%s\\n' \"$PROGRAMS_TEST_VALUE\"", kOutput);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(program_read_line(handle), u"set in the test");
  program_close(handle);
}

// --- signals and descriptors -----------------------------------------------------------

// Ignores SIGPIPE, catches SIGTERM and blocks SIGUSR1 in this thread, as a program of ours
// may; all undone at the end of the test.
class SignalsChanged {
 public:
  // SIGPIPE is ignored, SIGTERM is caught, and SIGUSR1 is blocked in this thread. The old settings
  // are saved so the destructor can restore them in reverse order.
  SignalsChanged() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    struct sigaction catcher {};
    catcher.sa_handler = [](int) {};
    sigaction(SIGTERM, &catcher, &old_term_);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask_);
  }
  ~SignalsChanged() {
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
  }

 private:
  struct sigaction old_pipe_, old_term_;
  sigset_t old_mask_;
};

// The shell reads its own /proc status with builtins only, so the masks are its own and not those
// of a child. Both masks must be all zero for every flag combination. The result goes to a
// temporary name and is moved into place, so it is never read half written.
TEST(ProgramRun, StartsWithEverySignalAtItsDefaultAndNoneBlocked) {
  SignalsChanged changed;
  scratch::Folder dir;
  // The kernel's view of the started shell itself, read by the shell without a child: the
  // shell blocks every signal around each fork of its own.
  const std::string expected = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  for (int flags : {kOutput, int{RUN_WAIT}, 0}) {
    const std::string out = dir / ("status" + std::to_string(flags));
    const ProgramHandle handle = run_shell(
        "while read -r name value; do case $name in SigBlk:|SigIgn:) printf '%s\\t%s\\n' "
        "\"$name\" \"$value\";; esac; done < /proc/$$/status > '" +
            out + ".tmp'; mv '" + out + ".tmp' '" + out + "'",
        flags);
    ASSERT_NE(handle, 0) << flags;
    ASSERT_TRUE(wait_for([&] { return fs::exists(out); })) << "the status in " << out;
    EXPECT_EQ(read_file(out), expected) << "flags " << flags;
    // Only RUN_HANDLE yields a handle to close: RUN_WAIT returns 1, and 0 returns no handle.
    if (flags & RUN_HANDLE) program_close(handle);
  }
}

// What the open descriptors of this process refer to ("pipe:[n]", a path, ...).
std::set<std::string> open_in_this_process() {
  // The directory iterator's own descriptor points to the same place on every call, so it falls in
  // "before" and drops out of the difference. Errors are held in error, leaving the set incomplete
  // rather than throwing.
  std::set<std::string> targets;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error))
    targets.insert(fs::read_symlink(fd.path(), error).string());
  return targets;
}

// Opening the folder and starting a program with two pipes adds exactly three new targets to this
// process. A shell started afterwards lists its own descriptors, and none of those three may be
// among them.
TEST(ProgramRun, LeavesNoDescriptorOfTheLayerOpen) {
  scratch::Folder dir;
  const std::set<std::string> before = open_in_this_process();
  const FolderHandle folder = folder_open(from_utf8(dir.path().string()));
  ASSERT_TRUE(folder.is_open());
  const ProgramHandle other = run_shell("read line", RUN_HANDLE | RUN_STDIN | RUN_STDOUT);
  ASSERT_NE(other, 0);
  std::set<std::string> layers;
  for (const std::string& target : open_in_this_process())
    if (!before.count(target)) layers.insert(target);
  ASSERT_EQ(layers.size(), 3u) << "the folder and two pipes";
  const ProgramHandle handle =
      run_shell("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done", kOutput);
  ASSERT_NE(handle, 0);
  std::vector<std::string> inherited;
  // Stops at the first empty text, which here is the end of the output.
  for (Text line; !(line = program_read_line(handle)).empty();)
    if (layers.count(to_utf8(line))) inherited.push_back(to_utf8(line));
  EXPECT_EQ(inherited, std::vector<std::string>{});
  program_close(handle);
  program_close(other);
}

// --- a folder given as a handle --------------------------------------------------------

TEST(ProgramRunIn, RunsInTheHandlesFolderWhateverItsPathBecomes) {
  // The folder is opened, moved away, and replaced at its old path by a new empty folder. Each
  // program must still print the moved folder. The relative program names are found from our
  // working folder, since "moved" has no bin.
  scratch::Folder dir;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "bin");
  write_file(dir / "bin/where.sh", "#!/bin/sh\npwd -P\n", 0755);
  const FolderHandle work = folder_open(from_utf8(dir / "work"));
  ASSERT_TRUE(work.is_open());
  // The folder moves away and another takes its path: the handle keeps the first.
  fs::rename(dir / "work", dir / "moved");
  fs::create_directories(dir / "work");
  CwdGuard cwd_guard;
  fs::current_path(dir.path().string());
  const std::string moved = real_path(dir / "moved");
  for (const Text program : {u"pwd", u"./bin/where.sh", u"bin/where.sh"}) {
    const ProgramHandle handle = program_run_in(program, {}, work, kOutput);
    ASSERT_NE(handle, 0) << to_utf8(program);
    EXPECT_EQ(to_utf8(program_read_line(handle)), moved) << to_utf8(program);
    program_close(handle);
  }
}

// A default FolderHandle and one opened on a missing path both make every run fail with 0, and the
// marker proves that no shell ran.
TEST(ProgramRunIn, NoFolderNoStart) {
  scratch::Folder dir;
  const std::string marker = dir / "ran";
  const FolderHandle none;
  const Args touch = {u"-c", from_utf8("touch '" + marker + "'")};
  for (int flags : {int{RUN_WAIT}, int{RUN_HANDLE | RUN_WAIT}, 0})
    EXPECT_EQ(program_run_in(u"/bin/sh", touch, none, flags), 0) << flags;
  const FolderHandle missing = folder_open(from_utf8(dir / "missing"));
  EXPECT_EQ(program_run_in(u"/bin/sh", touch, missing, RUN_WAIT), 0);
  EXPECT_FALSE(fs::exists(marker));
}

// The folder handle stays open, but the child can no longer enter the folder. The run must return
// 0 without starting the program anywhere else. "marks" has mode 0777, so a program started by
// mistake could still leave its marker.
TEST(ProgramRunIn, AFolderThatCannotBeEnteredStartsNothingAnywhere) {
  scratch::Folder dir;
  fs::create_directories(dir / "shut");
  fs::create_directories(dir / "marks");
  chmod((dir / "marks").c_str(), 0777);
  const std::string marker = dir / "marks/ran";
  const FolderHandle shut = folder_open(from_utf8(dir / "shut"));
  ASSERT_TRUE(shut.is_open());
  // Open before, no way in after: root loses it by becoming nobody, others by the mode.
  chmod((dir / "shut").c_str(), 0600);
  // Lets the unprivileged child reach "marks" below the scratch folder.
  chmod(dir.path().c_str(), 0755);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root passes permission checks, so a root child first becomes user and group 65534; exit code
    // 2 marks that this step failed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(2);
    const ProgramHandle result =
        program_run_in(u"/bin/sh", {u"-c", from_utf8("touch '" + marker + "'")}, shut, RUN_WAIT);
    // Exit code 0 means the run was refused with 0.
    _exit(result == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: program_run_in did not give 0; 2: no user nobody";
  // It ended after the run returned: a program started anywhere has made its mark by now.
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ProgramRunIn, FoundButNotExecutableEndsWithOne) {
  scratch::Folder dir;
  write_file(dir / "garbage", "\x7f\x01 not a program", 0755);
  const FolderHandle folder = folder_open(from_utf8(dir.path().string()));
  // With a folder handle too, a file that is found but fails to execute gives a handle whose exit
  // code is 1.
  const ProgramHandle handle = program_run_in(from_utf8(dir / "garbage"), {}, folder, RUN_HANDLE);
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(program_wait(handle, 10000));
  EXPECT_EQ(program_exit_code(handle), 1);
  program_close(handle);
}

}  // namespace
}  // namespace plat
