// Unit tests of numbered files and file status.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

// The default buffer size in bytes. TearDown restores it with file_buffer_size(-1, ...), so a test
// that changes the default for new files, as BufferSizeWritesOutAndDefaultApplies does, cannot
// affect the next test.
constexpr long kDefaultBuffer = 4096;

class FilesTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX in place, which is why a mutable std::string's data() is
  // passed. A failing ASSERT here ends SetUp, and the test body does not run.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // The order matters. files_shutdown first writes out and closes every numbered file still open,
  // so no open file is left in dir_ when remove_all runs. The default buffer is then reset.
  // remove_all's error is ignored so that cleanup cannot fail a test.
  void TearDown() override {
    files_shutdown();
    file_buffer_size(-1, kDefaultBuffer);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path path(const char* name) const { return dir_ / name; }
  // Every file_ call takes Text, so paths pass through from_utf8. NamesWithStrayBytes relies on a
  // stray byte in a name surviving this conversion.
  static Text text(const fs::path& p) { return from_utf8(p.string()); }

  // The temporary ofstream truncates, writes, and is closed at the end of its full expression, so
  // the bytes are on disk before the path is returned.
  fs::path write_file(const char* name, const std::string& bytes) const {
    const fs::path p = path(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

// --- reading lines ---------------------------------------------------------------------------

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<Text> lines;
};

// Each case pairs raw file bytes with the lines expected. LF, CR LF and a lone CR each end a line,
// while LF then CR counts as two ends. NUL also ends a line. A final line end adds no empty line.
// The stray byte 0xFF comes back as the code unit 0xDCFF.
std::vector<LineCase> line_cases() {
  return {
      {"empty file", "", {}},
      {"one line without end", "a", {u"a"}},
      {"LF", "a\n", {u"a"}},
      {"LF between", "a\nb", {u"a", u"b"}},
      {"CR LF", "ab\r\ncd\r\n", {u"ab", u"cd"}},
      {"CR", "a\rb\r", {u"a", u"b"}},
      {"final lone CR", "abc\r", {u"abc"}},
      {"empty lines", "\n\n", {u"", u""}},
      {"CR, CR LF, LF", "\r\r\n\n", {u"", u"", u""}},
      {"LF CR is two ends", "a\n\rb", {u"a", u"", u"b"}},
      {"LF then final CR", "a\n\r", {u"a", u""}},
      {"NUL ends the line", std::string("a\0b\n", 4), {u"a", u"b"}},
      {"NUL at end", std::string("a\0", 2), {u"a"}},
      {"UTF-8 and a stray byte", "\xC3\xA9t\xC3\xA9\xFF\r\n", {u"\u00E9t\u00E9\xDCFF"}},
      {"blanks and tabs kept", " \ta \t\n", {u" \ta \t"}},
      {"long line", std::string(100000, 'x') + "\r\n" + "y", {Text(100000, u'x'), u"y"}},
  };
}

// Buffers of 0 to 3 and 7 bytes make CR LF pairs, NULs and multi-byte UTF-8 straddle refills. The
// bound lines.size() <= c.lines.size() allows at most one extra line, so a reader that never
// reaches eof fails the comparison instead of looping forever.
TEST_F(FilesTest, ReadLinesWithEveryBufferSize) {
  for (long buffer : {0L, 1L, 2L, 3L, 7L, kDefaultBuffer}) {
    for (const auto& c : line_cases()) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
      const fs::path p = write_file("lines", c.bytes);
      // -1 asks for any free number. Numbers start at 1, and 0 means failure, as the open failures
      // below show.
      const int file = file_open_read(-1, text(p));
      ASSERT_GE(file, 1);
      file_buffer_size(file, buffer);
      std::vector<Text> lines;
      while (!file_eof(file) && lines.size() <= c.lines.size()) {
        lines.push_back(file_read_line(file));
      }
      EXPECT_EQ(lines, c.lines);
      // Past the last line, eof stays true and a further read gives empty Text rather than
      // failing.
      EXPECT_TRUE(file_eof(file));
      EXPECT_EQ(file_read_line(file), u"");
      EXPECT_TRUE(file_close(file));
    }
  }
}

// Eof is known right after opening. The empty file is already at its end, but "\n" holds one empty
// line, so an empty line and the end of the file can be told apart.
TEST_F(FilesTest, EofBeforeFirstRead) {
  const int empty = file_open_read(-1, text(write_file("empty", "")));
  const int one = file_open_read(-1, text(write_file("one", "\n")));
  EXPECT_TRUE(file_eof(empty));
  EXPECT_FALSE(file_eof(one));
  EXPECT_EQ(file_read_line(one), u"");
  EXPECT_TRUE(file_eof(one));
}

// --- opening, numbers, closing ----------------------------------------------------------------

TEST_F(FilesTest, OpenFailuresAndFolders) {
  EXPECT_EQ(file_open_read(-1, text(path("missing"))), 0);
  EXPECT_EQ(file_open_read(-1, u""), 0);
  EXPECT_EQ(file_create(-1, text(path("no/such/folder/file"))), 0);

  // A folder does open for reading, but it reads like an empty file.
  const int folder = file_open_read(-1, text(dir_));
  ASSERT_GE(folder, 1);
  EXPECT_TRUE(file_eof(folder));
  EXPECT_EQ(file_read_line(folder), u"");
  EXPECT_TRUE(file_close(folder));
}

// Only a regular file opens; the others would hold the reader up (a named pipe without a
// writer, a terminal) or never end (/dev/zero). Each is refused at once, not waited on.
TEST_F(FilesTest, OpenRegularRefusesEverythingButARegularFile) {
  // Opening a FIFO that has no writer would normally block, so this case checks that
  // file_open_regular refuses it at once.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // The link to /dev/zero checks that the type test applies to what a link leads to, since the
  // link to a regular file does open.
  fs::create_symlink("/dev/zero", path("zero"));
  fs::create_symlink(write_file("target", "x\n"), path("link"));
  const struct {
    const char* what;
    fs::path path;
    bool opens;
  } cases[] = {
      {"regular file", write_file("plain", "x\n"), true},
      {"link to a regular file", path("link"), true},
      {"empty file", write_file("empty", ""), true},
      {"named pipe without a writer", path("fifo"), false},
      {"link to /dev/zero", path("zero"), false},
      {"character device", "/dev/null", false},
      {"folder", dir_, false},
      {"missing", path("missing"), false},
      {"empty path", "", false},
  };
  for (const auto& c : cases) {
    // The limit of 1 << 20 = 1048576 bytes is far above any content here, so it never cuts these
    // files.
    const int file = file_open_regular(-1, text(c.path), 1 << 20);
    EXPECT_EQ(file >= 1, c.opens) << c.what;
    EXPECT_EQ(file_is_valid(file), c.opens) << c.what;
    file_close(file);
  }
  // An explicit number 0 is refused even for a regular file, unlike 7 in Numbers, since 0 is the
  // failure result.
  EXPECT_EQ(file_open_regular(0, text(path("plain")), 1 << 20), 0);
}

// The limit ends the file where it falls, also inside a line, and a new buffer (which hands
// unread bytes back to the file) does not move it.
TEST_F(FilesTest, OpenRegularReadsUpToItsLimit) {
  // The file has 14 bytes: "one\n" (4), "two\n" (4) and "three\n" (6). A limit of 6 ends after
  // "one\ntw", so the last line is "tw". A limit of 4 ends right after the first LF.
  const Text p = text(write_file("lines", "one\ntwo\nthree\n"));
  const struct {
    const char* what;
    std::int64_t limit;
    std::vector<Text> lines;
  } cases[] = {
      {"no limit reached", 100, {u"one", u"two", u"three"}},
      {"exactly the file", 14, {u"one", u"two", u"three"}},
      {"inside a line", 6, {u"one", u"tw"}},
      {"on a line end", 4, {u"one"}},
      {"nothing", 0, {}},
      {"below nothing", -5, {}},
  };
  for (const auto& c : cases) {
    const int file = file_open_regular(-1, p, c.limit);
    ASSERT_GE(file, 1) << c.what;
    std::vector<Text> lines;
    while (!file_eof(file)) {
      lines.push_back(file_read_line(file));
      // Shrinking the buffer after each line hands unread bytes back to the file. The expected
      // lines show that the limit still counts from the start of the file.
      file_buffer_size(file, 3);
    }
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(file_read_line(file), u"") << c.what;
    file_close(file);
  }
}

TEST_F(FilesTest, Numbers) {
  const Text p = text(write_file("f", "x\n"));
  const int a = file_open_read(-1, p);
  const int b = file_open_read(-1, p);
  EXPECT_GE(a, 1);
  EXPECT_GE(b, 1);
  EXPECT_NE(a, b);
  // An explicit number is used as given, even though lower numbers are free.
  EXPECT_EQ(file_open_read(7, p), 7);
  EXPECT_TRUE(file_is_valid(a));
  EXPECT_TRUE(file_is_valid(7));
  EXPECT_FALSE(file_is_valid(8));
  EXPECT_FALSE(file_is_valid(0));

  // A freed number is handed out again.
  EXPECT_TRUE(file_close(a));
  EXPECT_FALSE(file_is_valid(a));
  EXPECT_EQ(file_open_read(-1, p), a);

  // Closing what is not open is ignored; operations on it do nothing.
  EXPECT_TRUE(file_close(42));
  EXPECT_TRUE(file_eof(42));
  EXPECT_EQ(file_read_line(42), u"");
  // Writing to a number that is not open reports 0 bytes written.
  EXPECT_EQ(file_write_text(42, u"x"), 0);
}

// "kept" is still in the 4096-byte buffer when number 3 is reused. Finding it on disk shows the
// old file was written out before closing.
TEST_F(FilesTest, ReopeningATakenNumberClosesTheOldFile) {
  const fs::path out = path("out");
  ASSERT_EQ(file_create(3, text(out)), 3);
  EXPECT_EQ(file_write_text(3, u"kept"), 4);
  ASSERT_EQ(file_open_read(3, text(write_file("in", "second\n"))), 3);
  EXPECT_EQ(read_file(out), "kept");
  EXPECT_EQ(file_read_line(3), u"second");
}

// --- writing ---------------------------------------------------------------------------------

TEST_F(FilesTest, WriteTextWithEveryBufferSize) {
  // The pieces hold an empty piece, 2- and 3-byte UTF-8, a surrogate pair for U+1F600 (4 bytes),
  // the 0xDCFF unit that stands for a raw byte, and 10000 units that exceed the default buffer.
  const std::vector<Text> pieces = {
      u"abc", u"", u"\u00E9\u20AC\n", u"\U0001F600", u"raw \xDCFF byte", Text(10000, u'z'), u"end"};
  std::string expected;
  for (const Text& piece : pieces) expected += to_utf8(piece);

  for (long buffer : {0L, 1L, 5L, kDefaultBuffer}) {
    SCOPED_TRACE("buffer " + std::to_string(buffer));
    // Old content is written first so that file_create must truncate it.
    const fs::path p = write_file("out", "old content that must go away");
    const int file = file_create(-1, text(p));
    ASSERT_GE(file, 1);
    file_buffer_size(file, buffer);
    for (const Text& piece : pieces) {
      EXPECT_EQ(file_write_text(file, piece), static_cast<long>(to_utf8(piece).size()));
    }
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(read_file(p), expected);
  }
}

TEST_F(FilesTest, CreatedFileIsNotExecutable) {
  const fs::path p = path("new");
  ASSERT_GE(file_create(-1, text(p)), 1);
  const fs::perms perms = fs::status(p).permissions();
  EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

// file_size reads the size on disk, so it sees only bytes written out. Setting buffer 0 writes out
// the 3 held bytes, and later writes reach disk at once. With -1 the new default applies to files
// opened afterwards, so the second file shows 2 bytes immediately.
TEST_F(FilesTest, BufferSizeWritesOutAndDefaultApplies) {
  const fs::path p = path("out");
  int file = file_create(-1, text(p));
  file_write_text(file, u"abc");
  EXPECT_EQ(file_size(text(p)), 0);  // still in the buffer
  file_buffer_size(file, 0);
  EXPECT_EQ(file_size(text(p)), 3);
  file_write_text(file, u"d");  // unbuffered now
  EXPECT_EQ(file_size(text(p)), 4);
  file_close(file);

  file_buffer_size(-1, 0);
  file = file_create(-1, text(p));
  file_write_text(file, u"xy");
  EXPECT_EQ(file_size(text(p)), 2);
  file_close(file);
}

// All 15 bytes fit in the default buffer, so the first read takes everything. Shrinking the buffer
// to 1 must return the 9 unread bytes, "two\nthree", to the file position, or "two" would be lost.
TEST_F(FilesTest, BufferSizeHandsBackUnreadBytes) {
  const int file = file_open_read(-1, text(write_file("in", "one\r\ntwo\nthree")));
  EXPECT_EQ(file_read_line(file), u"one");  // the default buffer read everything
  file_buffer_size(file, 1);
  EXPECT_EQ(file_read_line(file), u"two");
  file_buffer_size(file, 0);
  EXPECT_EQ(file_read_line(file), u"three");
  EXPECT_TRUE(file_eof(file));
}

// Both writes are smaller than the default buffer, so only a write-out at shutdown can put them on
// disk. The read-only file is closed too.
TEST_F(FilesTest, ShutdownWritesOutAndClosesEverything) {
  const fs::path a = path("a");
  const fs::path b = path("b");
  const int fa = file_create(-1, text(a));
  const int fb = file_create(-1, text(b));
  const int fr = file_open_read(-1, text(write_file("r", "x")));
  file_write_text(fa, u"first");
  file_write_text(fb, u"second");
  files_shutdown();
  EXPECT_FALSE(file_is_valid(fa));
  EXPECT_FALSE(file_is_valid(fb));
  EXPECT_FALSE(file_is_valid(fr));
  EXPECT_EQ(read_file(a), "first");
  EXPECT_EQ(read_file(b), "second");
}

// /dev/full opens, but its writes fail. "lost" stays buffered until close, so close reports the
// failure with false, yet the number is still freed.
TEST_F(FilesTest, CloseReportsAFullDisc) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const int file = file_create(-1, u"/dev/full");
  ASSERT_GE(file, 1);
  file_write_text(file, u"lost");
  EXPECT_FALSE(file_close(file));
  EXPECT_FALSE(file_is_valid(file));
}

// --- file_replace -----------------------------------------------------------------------------

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // The names are sorted so the comparisons do not depend on directory order.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The cases are a new name, an earlier longer file, a symlink and a 255-byte name. The final
// listing shows that nothing else, such as a temporary, is left in the folder, and the link's
// target is unchanged.
TEST_F(FilesTest, ReplacePutsTheWholeTextInPlace) {
  const fs::path target = write_file("target", "the link's own file");
  fs::create_symlink(target, path("link"));
  write_file("earlier", std::string(20000, 'x') + "\nExec=rm -rf ~\n");
  const std::string bytes(100000, 'n');
  const std::string longest(255, 'L');  // as long as a name may be
  const struct { const char* name; } cases[] = {{"new"}, {"earlier"}, {"link"}, {longest.c_str()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(file_replace(text(path(c.name)), from_utf8(bytes)));
    // EXPECT_TRUE with == avoids printing two 100000-byte strings when the check fails.
    EXPECT_TRUE(read_file(path(c.name)) == bytes);
    EXPECT_FALSE(fs::is_symlink(path(c.name)));  // a link is replaced, not written through
    EXPECT_EQ(fs::status(path(c.name)).permissions() &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
  }
  EXPECT_EQ(read_file(target), "the link's own file");
  // 'L' sorts before lowercase letters, so the long name comes first.
  EXPECT_EQ(names_in(dir_),
            (std::vector<std::string>{longest, "earlier", "link", "new", "target"}));
}

TEST_F(FilesTest, ReplaceKeepsTheEarlierFilesPermissions) {
  const fs::path earlier = write_file("earlier", "old");
  // The mode is 0750. The exec bits set here survive the replacement, unlike the exec bits of a
  // newly created file.
  fs::permissions(earlier, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(file_replace(text(earlier), u"new"));
  EXPECT_EQ(read_file(earlier), "new");
  EXPECT_EQ(fs::status(earlier).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(FilesTest, ReplaceThatFailsLeavesWhatWasThere) {
  fs::create_directories(path("folder") / "inside");
  const struct {
    const char* what;
    Text path;
  } cases[] = {
      {"no such folder", text(path("missing") / "entry")},
      {"a folder at the path", text(path("folder"))},
      {"a path ending in a slash", text(path("entry")) + u"/"},
      {"the empty path", u""},
  };
  for (const auto& c : cases) EXPECT_FALSE(file_replace(c.path, u"text")) << c.what;
  EXPECT_TRUE(fs::is_directory(path("folder") / "inside"));
  // Only the folder remains, so none of the failed calls left a file or temporary behind.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"folder"}));
}

// A real full file system: a small tmpfs over the test's folder, in a mount namespace of
// the child's own, so that the machine's mounts are never touched. The child's exit status
// carries one bit per failed check.
TEST_F(FilesTest, ReplaceOnAFullDiscKeepsTheEarlierFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string folder = dir_.string();
  // stdio buffers are flushed before fork so that no pending output is written by both processes.
  // The child leaves with _exit, which skips flushing.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit code 100 marks setup failure, and the parent turns it into a skip. The bits set below
    // are at most 31, so they never collide with 100.
    if (unshare(CLONE_NEWNS) != 0) _exit(100);
    // Making every mount private and recursive keeps the tmpfs mounted next from propagating out
    // of the child's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(100);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(100);
    const std::string earlier = folder + "/earlier";
    std::ofstream(earlier, std::ios::binary) << "earlier entry";
    // Fill every block that is left.
    const int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    // After whole 4096-byte blocks fail, single bytes fill whatever partial space is left.
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
    // Each check sets its own bit: 1, the replace of the existing file reported success; 2, that
    // file changed; 4, creating "new" reported success; 8, "new" exists; 16, the folder holds
    // stray names.
    int failures = 0;
    const Text entry(5000, u'e');
    if (file_replace(from_utf8(earlier), entry)) failures |= 1;
    if (read_file(earlier) != "earlier entry") failures |= 2;
    if (file_replace(from_utf8(folder + "/new"), entry)) failures |= 4;
    if (fs::exists(folder + "/new")) failures |= 8;
    if (names_in(folder) != std::vector<std::string>{"earlier", "filler"}) failures |= 16;
    _exit(failures);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- file_size ---------------------------------------------------------------------------------

TEST_F(FilesTest, FileSize) {
  const fs::path file = write_file("five", "12345");
  const fs::path empty = write_file("empty", "");
  fs::create_directory(path("sub"));
  fs::create_symlink(file, path("link"));
  fs::create_symlink(path("sub"), path("dirlink"));
  fs::create_symlink(path("missing"), path("dangling"));
  const fs::path big = path("big");
  std::ofstream(big).close();
  // 5000000000 exceeds 2^32 = 4294967296, so a 32-bit size would wrap. resize_file makes the file
  // sparse, so it uses no real space.
  fs::resize_file(big, 5000000000ULL);  // sparse; needs a 64-bit size

  struct Case {
    Text path;
    std::int64_t expected;
  };
  // The codes here are: -2 for a folder (also through a link, with a trailing slash, or "/"), -1
  // for missing, dangling or empty paths, and a link to a file gives that file's size.
  const std::vector<Case> cases = {
      {text(file), 5},
      {text(empty), 0},
      {text(path("sub")), -2},
      {text(path("sub")) + u"/", -2},
      {text(path("link")), 5},
      {text(path("dirlink")), -2},
      {text(path("dangling")), -1},
      {text(path("missing")), -1},
      {u"", -1},
      {text(big), 5000000000LL},
      {u"/", -2},
  };
  for (const auto& c : cases) EXPECT_EQ(file_size(c.path), c.expected) << to_utf8(c.path);
}

TEST_F(FilesTest, NamesWithStrayBytes) {
  // The name holds the byte 0xFF, a quote and a line end. 8 is the size of "content\n".
  const fs::path odd = dir_ / std::string("odd \xFF\" name\n");
  std::ofstream(odd, std::ios::binary) << "content\n";
  const Text name = from_utf8(odd.string());
  EXPECT_EQ(file_size(name), 8);
  const int file = file_open_read(-1, name);
  ASSERT_GE(file, 1);
  EXPECT_EQ(file_read_line(file), u"content");
}

}  // namespace
}  // namespace plat
