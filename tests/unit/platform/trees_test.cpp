// Unit tests of private folders, private copies, and trees removed and updated in place
// without following links.
#include "platform/trees.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "scratch.h"

// The path of what a descriptor is open on (empty when it is none), for the wrappers below.
std::string path_of_fd(int fd) {
  char target[4096];
  const ssize_t n =
      fd < 0 ? -1
             : readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The layer reaches open() through this one, which is the C library's unless a test arms
// it: while armed it notes every file really opened (an O_PATH open only locates; a reopen
// through /proc/self/fd is noted under the file's own path) and may rename another file
// over a path just before that path is first opened, so that a file swapped in between a
// look at the name and its use is met every time. Other tests' threads pass straight
// through.
// The mode argument of open() and openat(), passed only when they may create the file.
mode_t CreationMode(int flags, va_list args) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

namespace open_watch {
std::atomic<bool> armed{false};
std::vector<std::string> opened;
std::string swap_path;  // the next open of this path is preceded by the rename
std::string swap_from;
}  // namespace open_watch

extern "C" int open(const char* path, int flags, ...) {
  using OpenFunction = int (*)(const char*, int, ...);
  static const auto real_open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  va_list args;
  va_start(args, flags);
  const mode_t mode = CreationMode(flags, args);
  va_end(args);
  if (!open_watch::armed.load()) return real_open(path, flags, mode);
  if (!open_watch::swap_path.empty() && open_watch::swap_path == path) {
    open_watch::swap_path.clear();
    if (rename(open_watch::swap_from.c_str(), path) != 0) return -1;
  }
  const int fd = real_open(path, flags, mode);
  if ((flags & O_PATH) == 0) {
    // A failed try counts too: opening a device may act on it even when it then fails.
    const std::string reached = path_of_fd(fd);
    open_watch::opened.push_back(reached.empty() ? path : reached);
  }
  return fd;
}

// The layer reaches openat() through this one as well: while armed, the first open of a
// name that begins with prefix is preceded by a swap, as whoever may rename entries of its
// folder would make it: the entry under that name goes aside, and put_in takes the name.
namespace openat_swap {
std::atomic<bool> armed{false};
std::string prefix;
std::string put_in;
std::string aside;
}  // namespace openat_swap

// Besides, openat and renameat2: while a test sets a hook, it is called before the real
// call with the path of the folder the call works in and the entry's name, so that a test
// can change the tree at exactly that moment (a folder swapped between a look and an open)
// or make the call fail with the error number the hook returns (0: go on).
namespace call_hooks {
std::function<void(const std::string& folder, const std::string& name)> before_openat;
std::function<int(const std::string& to_folder, const std::string& to_name)> before_rename;
}  // namespace call_hooks

extern "C" int openat(int at, const char* path, int flags, ...) {
  using OpenatFunction = int (*)(int, const char*, int, ...);
  static const auto real_openat = reinterpret_cast<OpenatFunction>(dlsym(RTLD_NEXT, "openat"));
  va_list args;
  va_start(args, flags);
  const mode_t mode = CreationMode(flags, args);
  va_end(args);
  if (openat_swap::armed.load() &&
      std::string(path).compare(0, openat_swap::prefix.size(), openat_swap::prefix) == 0) {
    openat_swap::armed = false;
    if (renameat(at, path, at, openat_swap::aside.c_str()) != 0 ||
        renameat(at, openat_swap::put_in.c_str(), at, path) != 0) {
      return -1;
    }
  }
  if (call_hooks::before_openat) call_hooks::before_openat(path_of_fd(at), path);
  return real_openat(at, path, flags, mode);
}

// And statx: while without_birth_time is set, it answers as a file system that keeps no
// birth time does; the file whose inode number born_ahead holds is told to be born a day
// later than it was, as when it was made while the clock was a day ahead.
namespace call_hooks {
std::atomic<bool> without_birth_time{false};
std::atomic<ino_t> born_ahead{0};
}  // namespace call_hooks

extern "C" int statx(int at, const char* path, int flags, unsigned int mask, struct statx* result) {
  using StatxFunction = int (*)(int, const char*, int, unsigned int, struct statx*);
  static const auto real_statx = reinterpret_cast<StatxFunction>(dlsym(RTLD_NEXT, "statx"));
  const int status = real_statx(at, path, flags, mask, result);
  if (status == 0 && call_hooks::without_birth_time.load()) {
    result->stx_mask &= ~static_cast<unsigned int>(STATX_BTIME);
    result->stx_btime = {};
  }
  if (status == 0 && result->stx_ino == call_hooks::born_ahead.load()) {
    result->stx_btime.tv_sec += 24 * 60 * 60;
  }
  return status;
}

extern "C" int renameat2(int from, const char* from_name, int to, const char* to_name,
                         unsigned int flags) {
  using RenameFunction = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real_rename = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "renameat2"));
  if (call_hooks::before_rename) {
    const int error = call_hooks::before_rename(path_of_fd(to), to_name);
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return real_rename(from, from_name, to, to_name, flags);
}

namespace plat {
namespace {

Text T(const std::string& path) { return from_utf8(path); }

struct stat Lstat(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FolderHandle Open(const std::string& path) { return folder_open(T(path)); }

// The owner that the merges of these tests require: the trees are the calling user's own.
long Me() { return static_cast<long>(geteuid()); }

TEST(PrivateFolder, IsNewOwnerOnlyUniqueAndHeldOpen) {
  scratch::Folder dir;
  const FolderHandle parent = Open(dir.path().string());
  // Any umask: root's folder is made with mode 0000 here; a user other than root could not
  // open a folder of its own with that mode, so it keeps only the read and search bits.
  const mode_t old = umask(geteuid() == 0 ? 0777 : 0277);
  Text a_name, b_name;
  int error = -1;
  const FolderHandle a = folder_make_private(parent, u"run-", a_name, error);
  EXPECT_EQ(error, 0);
  const FolderHandle b = folder_make_private(parent, u"run-", b_name, error);
  umask(old);
  ASSERT_TRUE(a.is_open() && b.is_open());
  ASSERT_NE(a_name, b_name);
  EXPECT_EQ(to_utf8(a_name).rfind("run-", 0), 0u);
  EXPECT_EQ(a_name.size(), 10u);
  EXPECT_EQ(Lstat(dir / to_utf8(a_name)).st_mode & 07777, 0700u);
  // The handle is the folder, whatever is put under its name afterwards.
  ASSERT_EQ(rename((dir / to_utf8(a_name)).c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(symlink("/", (dir / to_utf8(a_name)).c_str()), 0);
  std::ofstream(to_utf8(folder_path(a)) + "/probe") << "through the handle";
  EXPECT_EQ(Read(dir / "moved/probe"), "through the handle");
}

// The file system's birth time of path.
struct statx_timestamp BirthTime(const std::string& path) {
  struct statx st = {};
  EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st), 0) << path;
  EXPECT_NE(st.stx_mask & STATX_BTIME, 0u) << path << " has no birth time";
  return st.stx_btime;
}

// Waits until what the file system makes in dir is born later than path was: path is then
// older than anything made from now on, whatever the granularity of the file system's clock.
void WaitUntilOlder(const scratch::Folder& dir, const std::string& path) {
  const struct statx_timestamp old = BirthTime(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int probe = 0; std::chrono::steady_clock::now() < deadline; ++probe) {
    const std::string file = dir / ("probe-" + std::to_string(probe));
    std::ofstream{file};
    const struct statx_timestamp now = BirthTime(file);
    unlink(file.c_str());
    if (now.tv_sec > old.tv_sec || (now.tv_sec == old.tv_sec && now.tv_nsec > old.tv_nsec)) return;
  }
  FAIL() << "the file system's clock stood still for 10 s after the birth of " << path;
}

// What a run of the calling user's may have left in the parent: a folder that is its own
// and of the mode of a fresh one, but holds something, or one of another mode or owner, or
// one that only is older (root's lost+found is an empty folder of root's with mode 0700).
// None of them is taken in place of the folder made, and none is changed in any way.
TEST(PrivateFolder, AnotherFolderPutUnderTheNameIsLeftAsItIs) {
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;          // 0: the calling user's
    const char* content;  // a file of this name inside, or none
    bool link;            // a link to such a folder instead of the folder
    bool ahead = false;   // its birth time a day ahead, made while the clock was wrong
  } cases[] = {
      {"holding a file", 0700, 0, "secret", false},
      {"holding a hidden file", 0700, 0, ".x", false},
      {"of another mode", 0750, 0, nullptr, false},
      {"of another user", 0700, 1001, nullptr, false},
      {"a link to an empty folder", 0700, 0, nullptr, true},
      {"an older empty folder of the user's own", 0700, 0, nullptr, false},
      {"an older empty folder born ahead of its time", 0700, 0, nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != 0 && geteuid() != 0) continue;  // another user's folder needs root
    scratch::Folder dir;
    const std::string folder = dir / (c.link ? "target" : "victim");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.content != nullptr) std::ofstream(folder + "/" + c.content) << "kept";
    if (c.owner != 0) {
      ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
    }
    if (c.link) {
      ASSERT_EQ(symlink(folder.c_str(), (dir / "victim").c_str()), 0);
    }
    WaitUntilOlder(dir, folder);
    const struct stat victim = Lstat(dir / "victim");
    const struct stat target = Lstat(folder);
    const FolderHandle parent = Open(dir.path().string());
    openat_swap::prefix = "run-";
    openat_swap::put_in = "victim";
    openat_swap::aside = "made";
    const mode_t old = umask(022);
    Text name;
    int error = 0;
    if (c.ahead) call_hooks::born_ahead = target.st_ino;
    openat_swap::armed = true;
    const FolderHandle made = folder_make_private(parent, u"run-", name, error);
    const bool swapped = !openat_swap::armed.exchange(false);
    call_hooks::born_ahead = 0;
    umask(old);
    ASSERT_TRUE(swapped) << "the name was never opened";
    EXPECT_FALSE(made.is_open());
    EXPECT_NE(error, 0);
    // The folder made lies aside, and the other one under its name, as it was, content
    // and all.
    EXPECT_EQ(Lstat(dir / "made").st_mode & 07777, 0700u);
    std::string taken;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string entry_name = entry.path().filename().string();
      if (entry_name.rfind("run-", 0) == 0) taken = entry_name;
    }
    ASSERT_FALSE(taken.empty()) << "the name was removed";
    const struct stat there = Lstat(dir / taken);
    EXPECT_EQ(there.st_ino, victim.st_ino);
    const std::string moved = c.link ? folder : dir / taken;
    const struct stat now = Lstat(moved);
    EXPECT_EQ(now.st_mode, target.st_mode);
    EXPECT_EQ(now.st_uid, target.st_uid);
    if (c.content != nullptr) {
      EXPECT_EQ(Read(moved + "/" + c.content), "kept");
    }
  }
}

// Where the file system keeps no birth time, an earlier folder swapped in would pass for
// the one made: a folder is made only where no one but the calling user and root may
// rename entries of the parent, and elsewhere nothing is made at all.
TEST(PrivateFolder, WithoutBirthTimesOnlyAParentNoOneElseMayChangeTakesOne) {
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;  // 0: the calling user's
    bool made;
  } cases[] = {
      {"the user's own, 0755", 0755, 0, true},
      {"the user's own, sticky and writable by all", 01777, 0, true},
      {"the user's own, writable by its group", 0775, 0, false},
      {"the user's own, writable by all", 0777, 0, false},
      {"another user's, 0755", 0755, 1001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != 0 && geteuid() != 0) continue;  // another user's folder needs root
    scratch::Folder dir;
    const std::string place = dir / "parent";
    ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
    ASSERT_EQ(chmod(place.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(chown(place.c_str(), c.owner, c.owner), 0);
    }
    const FolderHandle parent = Open(place);
    Text name;
    int error = -1;
    call_hooks::without_birth_time = true;
    const FolderHandle made = folder_make_private(parent, u"run-", name, error);
    call_hooks::without_birth_time = false;
    EXPECT_EQ(made.is_open(), c.made);
    EXPECT_EQ(error, c.made ? 0 : EOPNOTSUPP);
    const bool empty = std::filesystem::is_empty(place);
    EXPECT_EQ(empty, !c.made) << "a folder was made and left behind";
  }
}

TEST(PrivateFolder, AParentThatCannotTakeItGivesTheSystemsReason) {
  scratch::Folder dir;
  Text name;
  int error = 0;
  EXPECT_FALSE(folder_make_private(FolderHandle(), u"run-", name, error).is_open());
  EXPECT_NE(error, 0);
  const FolderHandle proc = Open("/proc");
  EXPECT_FALSE(folder_make_private(proc, u"run-", name, error).is_open());
  EXPECT_NE(error, 0);
  EXPECT_FALSE(system_error_text(error).empty());
  EXPECT_EQ(to_utf8(system_error_text(ENOSPC)), "No space left on device");
}

// A file system with no inode left says so, also where another user may rename entries of
// the parent: the reason is not hidden behind the want of a birth time.
TEST(PrivateFolder, AFullFileSystemGivesItsOwnReason) {
  scratch::Folder dir;
  const std::string place = dir / "full";
  ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
  // Only the root folder fits; the tests run in a mount namespace of their own.
  if (mount("tmpfs", place.c_str(), "tmpfs", 0, "nr_inodes=1,mode=0777") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  }
  const FolderHandle parent = Open(place);
  Text name;
  int error = 0;
  EXPECT_FALSE(folder_make_private(parent, u"run-", name, error).is_open());
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(error_is_no_room(error));
  EXPECT_EQ(umount2(place.c_str(), MNT_DETACH), 0);
}

TEST(PrivateFolder, FolderMadeInIsNewAndNeverALink) {
  scratch::Folder dir;
  const FolderHandle parent = Open(dir.path().string());
  EXPECT_TRUE(folder_make_in(parent, u"texts").is_open());
  EXPECT_EQ(Lstat(dir / "texts").st_mode & 07777, 0700u);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "planted").c_str()), 0);
  for (const char16_t* refused : {u"texts", u"planted", u"", u".", u"..", u"a/b"}) {
    EXPECT_FALSE(folder_make_in(parent, refused).is_open()) << to_utf8(refused);
  }
}

TEST(PrivateCopy, CopiesARegularFileOnly) {
  scratch::Folder dir;
  const FolderHandle folder = Open(dir.path().string());
  std::string data(3 << 20, 'x');
  data[12345] = '\0';
  const std::string source = dir.write("archive", data);
  int error = -1;
  ASSERT_TRUE(file_copy_private(T(source), folder, u"copy", error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(dir / "copy"), data);
  EXPECT_EQ(Lstat(dir / "copy").st_mode & 07777, 0600u);

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not block the open
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  for (const char* refused : {"fifo", "folder", "missing", "/dev/null"}) {
    const std::string path = refused[0] == '/' ? refused : dir / refused;
    EXPECT_FALSE(file_copy_private(T(path), folder, u"out", error)) << refused;
    EXPECT_FALSE(Exists(dir / "out")) << refused;
  }
}

// Whether path, or the file a link there leads to, was opened.
bool Opened(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  const std::string real = resolved != nullptr ? resolved : path;
  std::free(resolved);
  for (const std::string& opened : open_watch::opened) {
    if (opened == path || opened == real) return true;
  }
  return false;
}

TEST(PrivateCopy, NeverOpensWhatIsNoRegularFile) {
  scratch::Folder dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: an open would wait
  ASSERT_EQ(symlink("/dev/null", (dir / "to-null").c_str()), 0);
  ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "to-fifo").c_str()), 0);
  const std::vector<std::string> refused_paths = {dir / "fifo", "/dev/null", "/dev/zero",
                                                  dir / "to-null", dir / "to-fifo"};
  const FolderHandle folder = Open(dir.path().string());
  int error = 0;
  for (const std::string& refused : refused_paths) {
    open_watch::opened.clear();
    open_watch::armed = true;
    EXPECT_FALSE(file_copy_private(T(refused), folder, u"out", error)) << refused;
    open_watch::armed = false;
    EXPECT_FALSE(Opened(refused)) << refused << " was opened";
    EXPECT_FALSE(Exists(dir / "out")) << refused;
  }
}

TEST(PrivateCopy, FollowsALinkToARegularFile) {
  scratch::Folder dir;
  const std::string source = dir.write("archive", "data");
  ASSERT_EQ(symlink(source.c_str(), (dir / "link").c_str()), 0);
  const FolderHandle folder = Open(dir.path().string());
  int error = 0;
  ASSERT_TRUE(file_copy_private(T(dir / "link"), folder, u"copy", error));
  EXPECT_EQ(Read(dir / "copy"), "data");
}

TEST(PrivateCopy, NeverOpensAFifoOrDeviceSwappedInUnderTheName) {
  // Swapped in at the first open of the name, after anything a plain look at it would
  // have seen: what is then opened for reading must still be no fifo and no device.
  for (const char* swapped : {"fifo", "to-zero"}) {
    scratch::Folder dir;
    const std::string source = dir.write("archive", "checked");
    if (std::string(swapped) == "fifo") {
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", (dir / "to-zero").c_str()), 0);
    }
    open_watch::opened.clear();
    open_watch::swap_path = source;
    open_watch::swap_from = dir / swapped;
    const FolderHandle folder = Open(dir.path().string());
    int error = 0;
    open_watch::armed = true;
    EXPECT_FALSE(file_copy_private(T(source), folder, u"copy", error)) << swapped;
    open_watch::armed = false;
    EXPECT_TRUE(open_watch::swap_path.empty()) << swapped << ": the swap never happened";
    EXPECT_FALSE(Opened(source)) << swapped << " was opened";
    EXPECT_FALSE(Exists(dir / "copy")) << swapped;
    open_watch::swap_path.clear();
  }
}

TEST(PrivateCopy, NeverWritesThroughOrOverAnExistingName) {
  scratch::Folder dir;
  const FolderHandle folder = Open(dir.path().string());
  const std::string source = dir.write("archive", "new");
  dir.write("victim", "keep");
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "planted").c_str()), 0);
  int error = 0;
  EXPECT_FALSE(file_copy_private(T(source), folder, u"planted", error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(file_copy_private(T(source), folder, u"victim", error));
  EXPECT_EQ(Read(dir / "victim"), "keep");
}

TEST(RegularFile, IsTheNameItselfNotWhatALinkNames) {
  scratch::Folder dir;
  const std::string file = dir.write("file", "x");
  ASSERT_EQ(symlink(file.c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(file_is_regular(T(file)));
  EXPECT_FALSE(file_is_regular(T(dir / "link")));
  EXPECT_FALSE(file_is_regular(T(dir / "fifo")));
  EXPECT_FALSE(file_is_regular(T(dir.path().string())));
  EXPECT_FALSE(file_is_regular(T(dir / "missing")));
  EXPECT_FALSE(file_is_regular(u""));
}

TEST(TreeRemove, RemovesLinksThemselvesAndNothingTheyName) {
  scratch::Folder dir;
  const FolderHandle top = Open(dir.path().string());
  ASSERT_EQ(mkdir((dir / "outside").c_str(), 0700), 0);
  const std::string kept = dir.write("outside/kept", "x");
  ASSERT_EQ(mkdir((dir / "tree").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "tree/sub").c_str(), 0500), 0);
  dir.write("tree/file", "x");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/to-folder").c_str()), 0);
  ASSERT_EQ(symlink(kept.c_str(), (dir / "tree/to-file").c_str()), 0);
  ASSERT_TRUE(tree_remove_in(top, u"tree"));
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(Read(kept), "x");
  EXPECT_TRUE(tree_remove_in(top, u"tree"));  // missing: nothing left to do
  // A link given as the tree itself goes, what it names stays.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(tree_remove_in(top, u"link"));
  EXPECT_EQ(Read(kept), "x");
  EXPECT_FALSE(tree_remove_in(top, u".."));
}

TEST(TreeRemove, AHeldFolderIsEmptiedButAnotherUnderItsNameStays) {
  // Their folder holding a file, and an empty one, which a removal by name alone would take.
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty folder of theirs" : "a folder of theirs holding a file");
    scratch::Folder dir;
    const FolderHandle top = Open(dir.path().string());
    ASSERT_EQ(mkdir((dir / "private").c_str(), 0700), 0);
    dir.write("private/copy", "x");
    const FolderHandle held = Open(dir / "private");
    // Someone renames the held folder away and puts a folder of their own in its place.
    ASSERT_EQ(rename((dir / "private").c_str(), (dir / "away").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "private").c_str(), 0700), 0);
    if (!empty) dir.write("private/theirs", "t");
    EXPECT_FALSE(tree_remove_held(top, u"private", held));
    EXPECT_FALSE(Exists(dir / "away/copy"));
    EXPECT_TRUE(S_ISDIR(Lstat(dir / "private").st_mode));
    if (!empty) {
      EXPECT_EQ(Read(dir / "private/theirs"), "t");
    }
    // Back under its own name, it goes.
    ASSERT_EQ(rename((dir / "private").c_str(), (dir / "theirs").c_str()), 0);
    ASSERT_EQ(rename((dir / "away").c_str(), (dir / "private").c_str()), 0);
    EXPECT_TRUE(tree_remove_held(top, u"private", held));
    EXPECT_FALSE(Exists(dir / "private"));
  }
}

TEST(EntryMove, NeverReplaces) {
  scratch::Folder dir;
  const FolderHandle top = Open(dir.path().string());
  dir.write("a", "a");
  dir.write("b", "b");
  EXPECT_FALSE(entry_move_new(top, u"a", top, u"b"));
  EXPECT_EQ(Read(dir / "b"), "b");
  EXPECT_TRUE(entry_move_new(top, u"a", top, u"c"));
  EXPECT_EQ(Read(dir / "c"), "a");
  EXPECT_FALSE(entry_move_new(top, u"c", top, u"../c"));
}

// fresh/                 0751, the unpacked new version
//   new, both            files "new", "fresh"
//   lib/ 0751            libnew.so
//   was-folder           a file where the old version has a folder
//   was-link/            a folder (with inside) where the old version has a link
// app/                   0755, the installed version
//   both, old (0600)     files "old"
//   lib/ 0755            libold.so
//   data/ 0710           keep
//   planted -> outside
//   was-folder/          inner
//   was-link -> outside
// Lowers the limit of open files so that exactly count more descriptors can be opened.
void LeaveFreeDescriptors(int count) {
  long open_now = 0;
  for (int fd = 0; fd < 4096; ++fd) open_now = fcntl(fd, F_GETFD) != -1 ? fd + 1 : open_now;
  const struct rlimit low = {static_cast<rlim_t>(open_now + count),
                             static_cast<rlim_t>(open_now + count)};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
  std::vector<int> filler;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
  for (int k = 0; k < count && !filler.empty(); ++k) {
    close(filler.back());
    filler.pop_back();
  }
}

class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolder("fresh", 0751);
    dir_.write("fresh/new", "new");
    dir_.write("fresh/both", "fresh");
    MakeFolder("fresh/lib", 0751);
    dir_.write("fresh/lib/libnew.so", "n");
    dir_.write("fresh/was-folder", "now a file");
    MakeFolder("fresh/was-link", 0751);
    dir_.write("fresh/was-link/inside", "i");
    MakeFolder("outside", 0700);
    dir_.write("outside/secret", "secret");

    MakeFolder("app", 0755);
    dir_.write("app/both", "old");
    dir_.write("app/old", "old");
    ASSERT_EQ(chmod((dir_ / "app/old").c_str(), 0600), 0);
    MakeFolder("app/lib", 0755);
    dir_.write("app/lib/libold.so", "o");
    MakeFolder("app/data", 0710);
    dir_.write("app/data/keep", "k");
    ASSERT_EQ(symlink((dir_ / "outside").c_str(), (dir_ / "app/planted").c_str()), 0);
    MakeFolder("app/was-folder", 0755);
    dir_.write("app/was-folder/inner", "in");
    ASSERT_EQ(symlink((dir_ / "outside").c_str(), (dir_ / "app/was-link").c_str()), 0);
  }
  void MakeFolder(const std::string& name, mode_t mode) {
    ASSERT_EQ(mkdir((dir_ / name).c_str(), mode), 0);
    ASSERT_EQ(chmod((dir_ / name).c_str(), mode), 0);
  }
  FolderHandle At(const std::string& name) { return folder_open(T(dir_ / name)); }
  scratch::Folder dir_;
};

TEST_F(Merge, UpdatesEntryByEntryAndKeepsTheFoldersBothHave) {
  const ino_t app = Lstat(dir_ / "app").st_ino;
  const ino_t lib = Lstat(dir_ / "app/lib").st_ino;
  const ino_t old = Lstat(dir_ / "app/old").st_ino;
  const ino_t fresh_both = Lstat(dir_ / "fresh/both").st_ino;
  ASSERT_TRUE(tree_merge(At("fresh"), At("app"), Me()));

  EXPECT_EQ(Lstat(dir_ / "app").st_ino, app);
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_ino, lib);
  EXPECT_EQ(Lstat(dir_ / "app").st_mode & 07777, 0751u);  // the fresh folders' modes
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_mode & 07777, 0751u);
  EXPECT_EQ(Read(dir_ / "app/new"), "new");
  EXPECT_EQ(Lstat(dir_ / "app/both").st_ino, fresh_both);  // renamed in, not copied
  EXPECT_EQ(Read(dir_ / "app/lib/libnew.so"), "n");
  // What the new version lacks stays as it was.
  EXPECT_EQ(Read(dir_ / "app/lib/libold.so"), "o");
  EXPECT_EQ(Lstat(dir_ / "app/old").st_ino, old);
  EXPECT_EQ(Lstat(dir_ / "app/old").st_mode & 07777, 0600u);
  EXPECT_EQ(Lstat(dir_ / "app/data").st_mode & 07777, 0710u);
  EXPECT_EQ(Read(dir_ / "app/data/keep"), "k");
  EXPECT_TRUE(S_ISLNK(Lstat(dir_ / "app/planted").st_mode));
  // Where the kinds differ, the old entry went aside whole and was not followed.
  EXPECT_EQ(Read(dir_ / "app/was-folder"), "now a file");
  EXPECT_TRUE(S_ISDIR(Lstat(dir_ / "app/was-link").st_mode));
  EXPECT_EQ(Read(dir_ / "app/was-link/inside"), "i");
  EXPECT_FALSE(Exists(dir_ / "outside/inside"));
  // fresh now holds exactly what was replaced.
  EXPECT_EQ(Read(dir_ / "fresh/both"), "old");
  EXPECT_EQ(Read(dir_ / "fresh/was-folder/inner"), "in");
  EXPECT_TRUE(S_ISLNK(Lstat(dir_ / "fresh/was-link").st_mode));
  EXPECT_FALSE(Exists(dir_ / "fresh/new"));
  EXPECT_FALSE(Exists(dir_ / "fresh/lib/libnew.so"));
  EXPECT_EQ(Read(dir_ / "outside/secret"), "secret");
}

TEST_F(Merge, AFailureHalfWayPutsEverythingBack) {
  // A deep folder that both have: the merge runs out of descriptors inside it, after the
  // entries before it in byte order were already replaced.
  std::string deep_fresh = "fresh/z", deep_app = "app/z";
  for (int level = 0; level < 12; ++level) {
    MakeFolder(deep_fresh, 0751);
    MakeFolder(deep_app, 0755);
    deep_fresh += "/z";
    deep_app += "/z";
  }
  const ino_t both = Lstat(dir_ / "app/both").st_ino;
  const ino_t was_folder = Lstat(dir_ / "app/was-folder").st_ino;
  const ino_t fresh_both = Lstat(dir_ / "fresh/both").st_ino;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const FolderHandle fresh = At("fresh");
    const FolderHandle app = At("app");
    // Every descriptor taken but three: z on both sides and z/z on the fresh one, and then
    // none for the installed z/z, with no level above to give up.
    LeaveFreeDescriptors(3);
    _exit(tree_merge(fresh, app, Me()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1) << "the merge was to fail";

  EXPECT_EQ(Lstat(dir_ / "app").st_mode & 07777, 0755u);
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_mode & 07777, 0755u);
  EXPECT_EQ(Lstat(dir_ / "app/both").st_ino, both);
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
  EXPECT_FALSE(Exists(dir_ / "app/new"));
  EXPECT_FALSE(Exists(dir_ / "app/lib/libnew.so"));
  EXPECT_EQ(Lstat(dir_ / "app/was-folder").st_ino, was_folder);
  EXPECT_TRUE(S_ISLNK(Lstat(dir_ / "app/was-link").st_mode));
  EXPECT_EQ(Lstat(dir_ / "fresh/both").st_ino, fresh_both);
  EXPECT_EQ(Read(dir_ / "fresh/new"), "new");
  EXPECT_EQ(Read(dir_ / "fresh/lib/libnew.so"), "n");
  EXPECT_EQ(Lstat(dir_ / "app/z/z").st_mode & 07777, 0755u);
}

TEST_F(Merge, NeedsTwoOpenFolders) {
  EXPECT_FALSE(tree_merge(FolderHandle(), At("app"), Me()));
  EXPECT_FALSE(tree_merge(At("fresh"), FolderHandle(), Me()));
  EXPECT_EQ(Read(dir_ / "fresh/new"), "new");
}

// Every hook set by a test is taken away at its end, whatever it asserted.
struct HooksCleared {
  ~HooksCleared() {
    call_hooks::before_openat = nullptr;
    call_hooks::before_rename = nullptr;
  }
};

TEST_F(Merge, AnEntryThatAppearsBeforeItIsAddedIsNeverReplaced) {
  const HooksCleared cleared;
  const std::string app = dir_ / "app";
  bool planted = false;
  call_hooks::before_rename = [&](const std::string& folder, const std::string& name) {
    if (folder == app && name == "new" && !planted) {
      planted = true;
      std::ofstream(app + "/new") << "planted";
    }
    return 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  ASSERT_TRUE(planted) << "nothing was planted before the rename that adds \"new\"";
  EXPECT_EQ(Read(dir_ / "app/new"), "planted");
  EXPECT_EQ(Read(dir_ / "fresh/new"), "new");
  EXPECT_EQ(to_utf8(report.failed.entry), "new");
  EXPECT_EQ(report.failed.error, EEXIST);
  EXPECT_EQ(report.not_undone.error, 0);
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
}

TEST_F(Merge, AFolderSwappedInBeforeItIsOpenedIsNeverWorkedIn) {
  const HooksCleared cleared;
  const std::string app = dir_ / "app";
  bool swapped = false;
  // Between the merge's look at app/lib and its open, lib goes away and the folder outside
  // takes its name.
  call_hooks::before_openat = [&](const std::string& folder, const std::string& name) {
    if (folder == app && name == "lib" && !swapped) {
      swapped = rename((app + "/lib").c_str(), (dir_ / "lib-away").c_str()) == 0 &&
                rename((dir_ / "outside").c_str(), (app + "/lib").c_str()) == 0;
    }
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_openat = nullptr;
  ASSERT_TRUE(swapped) << "app/lib was not swapped before it was opened";
  EXPECT_EQ(to_utf8(report.failed.entry), "lib");
  EXPECT_EQ(report.failed.error, ESTALE);
  EXPECT_EQ(report.not_undone.error, 0);
  EXPECT_EQ(Lstat(app + "/lib").st_mode & 07777, 0700u);
  EXPECT_EQ(Read(app + "/lib/secret"), "secret");
  EXPECT_FALSE(Exists(app + "/lib/libnew.so"));
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
  EXPECT_EQ(Lstat(app).st_mode & 07777, 0755u);
}

TEST_F(Merge, AnUndoStepThatFailsIsNamedAndEveryOtherStillGoesBack) {
  const HooksCleared cleared;
  dir_.write("fresh/zzz", "z");
  dir_.write("app/zzz", "z");
  // The merge fails at zzz, the last entry; the undo then fails to put "both" back, the
  // first entry (and so one of the last steps it takes back).
  int renames_of_both = 0;
  call_hooks::before_rename = [&](const std::string&, const std::string& name) {
    if (name == "zzz") return EIO;
    return name == "both" && ++renames_of_both == 2 ? EROFS : 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  EXPECT_EQ(to_utf8(report.failed.entry), "zzz");
  EXPECT_EQ(report.failed.error, EIO);
  EXPECT_EQ(to_utf8(report.not_undone.entry), "both");
  EXPECT_EQ(report.not_undone.error, EROFS);
  EXPECT_EQ(Read(dir_ / "app/both"), "fresh");
  // Every other step went back, the ones taken back after the failed one too.
  EXPECT_EQ(Lstat(dir_ / "app").st_mode & 07777, 0755u);
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_mode & 07777, 0755u);
  EXPECT_FALSE(Exists(dir_ / "app/new"));
  EXPECT_FALSE(Exists(dir_ / "app/lib/libnew.so"));
  EXPECT_TRUE(S_ISDIR(Lstat(dir_ / "app/was-folder").st_mode));
  EXPECT_TRUE(S_ISLNK(Lstat(dir_ / "app/was-link").st_mode));
}

// A chain of depth folders named "d" made below base (mode given), walked by descriptor as
// any deep tree must be: its paths pass PATH_MAX. files go into the deepest folder.
void MakeChain(const std::string& base, int depth, mode_t mode,
               const std::vector<std::pair<std::string, std::string>>& files) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0) << base;
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", mode), 0) << "level " << level;
    ASSERT_EQ(fchmodat(fd, "d", mode, 0), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0) << "level " << level;
    fd = next;
  }
  for (const auto& [name, data] : files) {
    const int out = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0) << name;
    ASSERT_EQ(write(out, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(out);
  }
  close(fd);
}

// The modes of the folders of a chain below base (index 0: the first "d"), and what the
// file name in its deepest folder holds ("-" when it is missing).
struct Chain {
  std::vector<mode_t> modes;
  std::string leaf;
};
Chain ReadChain(const std::string& base, const std::string& name) {
  Chain chain;
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0;
       fd = next) {
    close(fd);
    struct stat st;
    fstat(next, &st);
    chain.modes.push_back(st.st_mode & 07777);
  }
  const int in = fd < 0 ? -1 : openat(fd, name.c_str(), O_RDONLY);
  chain.leaf = "-";
  if (in >= 0) {
    char buffer[64];
    const ssize_t n = read(in, buffer, sizeof buffer);
    chain.leaf.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    close(in);
  }
  if (fd >= 0) close(fd);
  return chain;
}

// Runs work in a thread of the layer, whose stack (1 MiB) is the installer's, and waits for
// its result; a bound that only a hang reaches.
// started (when given) receives the thread's id as soon as it is known.
bool InWorker(std::function<bool()> work, std::atomic<ThreadId>* started = nullptr) {
  static std::function<bool()> job;
  static std::promise<bool>* outcome;
  std::promise<bool> result;
  job = std::move(work);
  outcome = &result;
  std::future<bool> done = result.get_future();
  const ThreadId id = thread_create([](std::int32_t) { outcome->set_value(job()); }, 0);
  if (id == 0) return false;
  if (started != nullptr) started->store(id);
  if (done.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    std::fprintf(stderr, "the work in a worker thread did not end within five minutes\n");
    std::abort();
  }
  return done.get();
}

constexpr int kDeep = 10000;

TEST_F(Merge, AStopRequestEndsTheMergeAndTheUndoStillRunsToItsEnd) {
  const HooksCleared cleared;
  std::atomic<ThreadId> worker{0};
  // The worker is asked to stop once "new" went in; every later step of the merge and the
  // whole undo come after the request.
  call_hooks::before_rename = [&](const std::string&, const std::string& name) {
    if (name == "new" && !thread_stop_requested()) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (worker.load() == 0 && std::chrono::steady_clock::now() < end) thread_pause(1);
      thread_kill(worker.load());
    }
    return 0;
  };
  const FolderHandle fresh = At("fresh");
  const FolderHandle app = At("app");
  MergeReport report;
  EXPECT_FALSE(InWorker([&] { return tree_merge(fresh, app, Me(), &report); }, &worker));
  call_hooks::before_rename = nullptr;
  EXPECT_EQ(report.failed.error, ECANCELED) << "the stop request was not seen";
  EXPECT_EQ(to_utf8(report.failed.entry), "was-folder");
  EXPECT_EQ(report.not_undone.error, 0);
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
  EXPECT_FALSE(Exists(dir_ / "app/new"));
  EXPECT_FALSE(Exists(dir_ / "app/lib/libnew.so"));
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_mode & 07777, 0755u);
  EXPECT_EQ(Lstat(dir_ / "app").st_mode & 07777, 0755u);
}

TEST_F(Merge, TreesOfAnyDepthAreMergedAndRemovedInAWorkersStack) {
  MakeChain(dir_ / "fresh", kDeep, 0751, {{"leaf", "new"}});
  MakeChain(dir_ / "app", kDeep, 0755, {{"leaf", "old"}, {"kept", "k"}});
  const FolderHandle fresh = At("fresh");
  const FolderHandle app = At("app");
  ASSERT_TRUE(InWorker([&] { return tree_merge(fresh, app, Me()); }));
  const Chain merged = ReadChain(dir_ / "app", "leaf");
  ASSERT_EQ(merged.modes.size(), std::size_t(kDeep));
  EXPECT_EQ(std::count(merged.modes.begin(), merged.modes.end(), 0751), kDeep);
  EXPECT_EQ(merged.leaf, "new");
  EXPECT_EQ(ReadChain(dir_ / "app", "kept").leaf, "k");
  EXPECT_EQ(ReadChain(dir_ / "fresh", "leaf").leaf, "old");

  const FolderHandle top = Open(dir_.path().string());
  EXPECT_TRUE(InWorker([&] { return tree_remove_in(top, u"app"); }));
  EXPECT_FALSE(Exists(dir_ / "app"));
  // Emptying a held folder walks the same way.
  EXPECT_TRUE(InWorker([&] { return tree_remove_held(top, u"fresh", fresh); }));
  EXPECT_FALSE(Exists(dir_ / "fresh"));
}

TEST_F(Merge, AFailureAtTheBottomOfADeepTreePutsEveryLevelBack) {
  const HooksCleared cleared;
  MakeChain(dir_ / "fresh", kDeep, 0751, {{"leaf", "new"}, {"zzz", "z"}});
  MakeChain(dir_ / "app", kDeep, 0755, {{"leaf", "old"}, {"zzz", "z"}});
  call_hooks::before_rename = [](const std::string&, const std::string& name) {
    return name == "zzz" ? EIO : 0;
  };
  const FolderHandle fresh = At("fresh");
  const FolderHandle app = At("app");
  MergeReport report;
  EXPECT_FALSE(InWorker([&] { return tree_merge(fresh, app, Me(), &report); }));
  call_hooks::before_rename = nullptr;
  std::string bottom;
  for (int level = 0; level < kDeep; ++level) bottom += "d/";
  EXPECT_EQ(to_utf8(report.failed.entry), bottom + "zzz");
  EXPECT_EQ(report.failed.error, EIO);
  EXPECT_EQ(report.not_undone.error, 0);
  const Chain undone = ReadChain(dir_ / "app", "leaf");
  ASSERT_EQ(undone.modes.size(), std::size_t(kDeep));
  EXPECT_EQ(std::count(undone.modes.begin(), undone.modes.end(), 0755), kDeep);
  EXPECT_EQ(undone.leaf, "old");
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
  EXPECT_EQ(ReadChain(dir_ / "fresh", "leaf").leaf, "new");
  const FolderHandle top = Open(dir_.path().string());
  EXPECT_TRUE(
      InWorker([&] { return tree_remove_in(top, u"app") && tree_remove_in(top, u"fresh"); }));
}

TEST_F(Merge, AFolderMovedAwayAboveTheWalkIsNeverWorkedInOnTheWayBack) {
  const HooksCleared cleared;
  // A file "z" at every level of the new version, taken after "d" in byte order: once the
  // walk comes back up from below, each goes into the folder the walk believes it is in.
  // A file "a" at every level of both, taken before "d": replaced on the way down, each must
  // go back where it came from, though the undo cannot enter the moved folder on its way.
  constexpr int kDepth = 60;
  MakeChain(dir_ / "app", kDepth, 0755, {});
  MakeFolder("elsewhere", 0700);
  MakeChain(dir_ / "fresh", kDepth, 0751, {});
  std::string level;
  for (int k = 0; k < kDepth; ++k) {
    level += "/d";
    dir_.write("fresh" + level + "/z", "z");
    dir_.write("fresh" + level + "/a", "new");
    dir_.write("app" + level + "/a", "old");
  }
  const std::string app = dir_ / "app";
  std::string moved;
  // At the first time the walk goes up by "..", the folder it goes up from is moved out
  // of the tree (with what is below it).
  call_hooks::before_openat = [&](const std::string& folder, const std::string& name) {
    if (name == ".." && moved.empty() && folder.rfind(app + "/", 0) == 0) {
      moved = folder;
      rename(folder.c_str(), (dir_ / "elsewhere/moved").c_str());
    }
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_openat = nullptr;
  ASSERT_FALSE(moved.empty()) << "the walk never went up by \"..\"";
  EXPECT_EQ(report.failed.error, ESTALE);
  EXPECT_FALSE(Exists(dir_ / "elsewhere/z"));
  EXPECT_EQ(Lstat(dir_ / "elsewhere").st_mode & 07777, 0700u);
  // The steps inside the moved folder could not go back; every one above it did.
  EXPECT_NE(report.not_undone.error, 0);
  const std::size_t above = (moved.size() - app.size()) / 2 - 1;
  ASSERT_GT(above, 16u);
  EXPECT_EQ(Lstat(app).st_mode & 07777, 0755u);
  std::string app_level = app, fresh_level = dir_ / "fresh";
  for (std::size_t k = 1; k <= above; ++k) {
    SCOPED_TRACE("level " + std::to_string(k));
    app_level += "/d";
    fresh_level += "/d";
    EXPECT_EQ(Lstat(app_level).st_mode & 07777, 0755u);
    EXPECT_EQ(Read(app_level + "/a"), "old");
    EXPECT_FALSE(Exists(app_level + "/z"));
    EXPECT_EQ(Lstat(fresh_level).st_mode & 07777, 0751u);
    EXPECT_EQ(Read(fresh_level + "/a"), "new");
  }
}

// A limit of open files for a merge and a removal: descriptors in all, or (in_all 0) so many
// to spare beyond those open.
struct DescriptorLimit {
  const char* name;
  rlim_t in_all;
  int to_spare;
};

void PrintTo(const DescriptorLimit& limit, std::ostream* out) { *out << limit.name; }

class MergeUnderALimit : public Merge, public ::testing::WithParamInterface<DescriptorLimit> {};

TEST_P(MergeUnderALimit, ManyFoldersAreMergedAndRemoved) {
  // Far more folders than descriptors: 40 by 100 side by side, and a chain 300 deep.
  for (const char* side : {"fresh", "app"}) {
    const mode_t mode = std::string(side) == "fresh" ? 0751 : 0755;
    for (int a = 0; a < 40; ++a) {
      const std::string outer = std::string(side) + "/w" + std::to_string(a);
      MakeFolder(outer, mode);
      for (int b = 0; b < 100; ++b) MakeFolder(outer + "/" + std::to_string(b), mode);
    }
    MakeChain(dir_ / side, 300, mode, {{"leaf", side}});
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const FolderHandle top = Open(dir_.path().string());
    const FolderHandle fresh = At("fresh");
    const FolderHandle app = At("app");
    const DescriptorLimit& limit = GetParam();
    if (limit.in_all == 0) {
      LeaveFreeDescriptors(limit.to_spare);
    } else {
      const struct rlimit low = {limit.in_all, limit.in_all};
      if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
    }
    if (!tree_merge(fresh, app, Me())) _exit(3);
    if (!tree_remove_in(top, u"fresh")) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the merge failed, 4: the removal failed";
  EXPECT_EQ(Lstat(dir_ / "app/w39/99").st_mode & 07777, 0751u);
  EXPECT_EQ(ReadChain(dir_ / "app", "leaf").leaf, "fresh");
  EXPECT_FALSE(Exists(dir_ / "fresh"));
}

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeUnderALimit,
    ::testing::Values(
        // More than the walks' held levels need, far fewer than the folders.
        DescriptorLimit{"SixtyFourInAll", 64, 0},
        // Two walks side by side, each in its current folder and one below it: the levels
        // above are given up and reached again through "..".
        DescriptorLimit{"FourToSpare", 0, 4}),
    [](const ::testing::TestParamInfo<DescriptorLimit>& info) { return info.param.name; });

// ---- the owner rule ---------------------------------------------------------------------------

// Another user's id, for the entries that are not the installation's own.
constexpr uid_t kTheirs = 4321;

// An entry of the installed tree given to another user, and where the merge then stops.
struct TheirEntry {
  const char* entry;  // "" for the top
  const char* failed;
};
class MergeTheirs : public Merge, public ::testing::WithParamInterface<TheirEntry> {};

TEST_P(MergeTheirs, IsNeitherEnteredNorReplacedAndTheMergeIsUndone) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's entries need root";
  const TheirEntry c = GetParam();
  const std::string theirs = dir_ / (std::string("app/") + c.entry);
  ASSERT_EQ(lchown(theirs.c_str(), kTheirs, kTheirs), 0);
  const struct stat before = Lstat(theirs);
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  EXPECT_EQ(to_utf8(report.failed.entry), c.failed);
  EXPECT_EQ(report.failed.error, EPERM);
  EXPECT_EQ(report.not_undone.error, 0);
  // Theirs as it was, and the whole tree old again.
  const struct stat after = Lstat(theirs);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kTheirs);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
  EXPECT_FALSE(Exists(dir_ / "app/new"));
  EXPECT_FALSE(Exists(dir_ / "app/lib/libnew.so"));
  EXPECT_EQ(Read(dir_ / "app/lib/libold.so"), "o");
  EXPECT_EQ(Read(dir_ / "app/was-folder/inner"), "in");
  EXPECT_TRUE(S_ISLNK(Lstat(dir_ / "app/was-link").st_mode));
  EXPECT_EQ(Lstat(dir_ / "app").st_mode & 07777, 0755u);
  EXPECT_EQ(Lstat(dir_ / "app/lib").st_mode & 07777, 0755u);
  EXPECT_EQ(Read(dir_ / "fresh/new"), "new");
}

INSTANTIATE_TEST_SUITE_P(Entries, MergeTheirs,
                         ::testing::Values(TheirEntry{"", ""},          // the top, taken first
                                           TheirEntry{"lib", "lib"},    // a folder both have
                                           TheirEntry{"both", "both"},  // a file replaced
                                           TheirEntry{"was-link", "was-link"},  // a link replaced
                                           TheirEntry{"was-folder",
                                                      "was-folder"}),  // a folder replaced
                         [](const ::testing::TestParamInfo<TheirEntry>& info) {
                           std::string name =
                               info.param.entry[0] != '\0' ? info.param.entry : "top";
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(Merge, AnEntrySwappedInJustBeforeItIsReplacedEndsTheMerge) {
  const HooksCleared cleared;
  const std::string app = dir_ / "app";
  bool swapped = false;
  // Between the merge's look at app/both and the exchange, another file takes the name.
  call_hooks::before_rename = [&](const std::string& folder, const std::string& name) {
    if (folder == app && name == "both" && !swapped) {
      swapped = rename((app + "/both").c_str(), (dir_ / "both-aside").c_str()) == 0;
      std::ofstream(app + "/both") << "swapped";
    }
    return 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(to_utf8(report.failed.entry), "both");
  EXPECT_EQ(report.failed.error, ESTALE);
  EXPECT_EQ(report.not_undone.error, 0);
  // What was exchanged went back: the swapped-in file to its name, the new one to fresh.
  EXPECT_EQ(Read(app + "/both"), "swapped");
  EXPECT_EQ(Read(dir_ / "fresh/both"), "fresh");
  EXPECT_EQ(Read(dir_ / "both-aside"), "old");
  EXPECT_EQ(Lstat(app).st_mode & 07777, 0755u);
}

TEST(TreeRemove, AnOwnedRemovalLeavesAnotherOwnersEntriesAndWhatHoldsThem) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's entries need root";
  scratch::Folder dir;
  const FolderHandle top = Open(dir.path().string());
  for (const char* folder : {"tree", "tree/mine", "tree/holder", "tree/holder/theirs"}) {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  }
  dir.write("tree/mine/file", "x");
  dir.write("tree/holder/theirs/secret", "their secret");
  dir.write("tree/their-file", "their notes");
  for (const char* path : {"tree/holder/theirs", "tree/holder/theirs/secret", "tree/their-file"}) {
    ASSERT_EQ(lchown((dir / path).c_str(), kTheirs, kTheirs), 0);
  }
  ASSERT_EQ(chmod((dir / "tree/holder/theirs").c_str(), 0700), 0);
  EXPECT_FALSE(tree_remove_owned(top, u"tree", Me()));
  EXPECT_FALSE(Exists(dir / "tree/mine"));
  EXPECT_EQ(Read(dir / "tree/holder/theirs/secret"), "their secret");
  EXPECT_EQ(Read(dir / "tree/their-file"), "their notes");
  EXPECT_EQ(Lstat(dir / "tree/holder/theirs").st_mode & 07777, 0700u);
  EXPECT_EQ(Lstat(dir / "tree/holder/theirs").st_uid, kTheirs);
  // Nothing of another owner's below: all goes.
  EXPECT_EQ(unlink((dir / "tree/their-file").c_str()), 0);
  EXPECT_EQ(unlink((dir / "tree/holder/theirs/secret").c_str()), 0);
  EXPECT_EQ(rmdir((dir / "tree/holder/theirs").c_str()), 0);
  EXPECT_TRUE(tree_remove_owned(top, u"tree", Me()));
  EXPECT_FALSE(Exists(dir / "tree"));
}

// ---- a removal that cannot prove its way up ----------------------------------------------------

TEST(TreeRemove, AFolderMovedAwayDuringTheRemovalEndsItWhereItIs) {
  const HooksCleared cleared;
  scratch::Folder dir;
  // A chain 60 deep with files "f1" and "f2" at every level besides its "d", and beside the
  // tree the same files and an empty folder "d", which a walk that went on where it believed
  // itself would take for the tree's own: the folder at once, as the one just emptied below.
  constexpr int kDepth = 60;
  std::string level = "tree";
  ASSERT_EQ(mkdir((dir / level).c_str(), 0755), 0);
  for (int k = 0; k < kDepth; ++k) {
    dir.write(level + "/f1", "tree's");
    ASSERT_EQ(mkdir((dir / (level + "/d")).c_str(), 0755), 0);
    dir.write(level + "/f2", "tree's");
    level += "/d";
  }
  dir.write("f1", "precious");
  dir.write("f2", "precious");
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "outside").c_str(), 0700), 0);
  const std::string tree = dir / "tree";
  std::string moved;
  // At the first time the removal goes up by "..", the folder it goes up from is moved out
  // of the tree.
  call_hooks::before_openat = [&](const std::string& folder, const std::string& name) {
    if (name == ".." && moved.empty() && folder.rfind(tree + "/", 0) == 0) {
      moved = folder;
      rename(folder.c_str(), (dir / "outside/moved").c_str());
    }
  };
  const FolderHandle top = Open(dir.path().string());
  EXPECT_FALSE(tree_remove_in(top, u"tree"));
  call_hooks::before_openat = nullptr;
  ASSERT_FALSE(moved.empty()) << "the removal never went up by \"..\"";
  EXPECT_EQ(Read(dir / "f1"), "precious");
  EXPECT_EQ(Read(dir / "f2"), "precious");
  EXPECT_TRUE(Exists(dir / "d"));
  EXPECT_TRUE(S_ISDIR(Lstat(dir / "outside").st_mode));
}

// ---- the undo's walk ---------------------------------------------------------------------------

// fresh/ and app/ (both 0755) with the folders a/ and b/ side by side: a/x, b/y and b/z on
// both sides, "new" in fresh, "old" in app.
class MergeSiblings : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* side : {"fresh", "app"}) {
      const std::string text = std::string(side) == "fresh" ? "new" : "old";
      for (const char* folder : {"", "/a", "/b"}) {
        const std::string path = dir_ / (std::string(side) + folder);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
      }
      for (const char* file : {"/a/x", "/b/y", "/b/z"}) dir_.write(side + std::string(file), text);
    }
  }
  FolderHandle At(const std::string& name) { return folder_open(T(dir_ / name)); }
  scratch::Folder dir_;
};

TEST_F(MergeSiblings, AnUndoThatHopsToASiblingFolderTakesItsStepThere) {
  const HooksCleared cleared;
  // The merge fails at b/z: the undo takes b/y back, then hops from b to a, with no step
  // in the folder above between them, and takes a/x back there.
  call_hooks::before_rename = [](const std::string&, const std::string& name) {
    return name == "z" ? EIO : 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  EXPECT_EQ(to_utf8(report.failed.entry), "b/z");
  EXPECT_EQ(report.failed.error, EIO);
  EXPECT_EQ(report.not_undone.error, 0) << to_utf8(report.not_undone.entry);
  EXPECT_EQ(Read(dir_ / "app/a/x"), "old");
  EXPECT_EQ(Read(dir_ / "app/b/y"), "old");
  EXPECT_EQ(Read(dir_ / "fresh/a/x"), "new");
  EXPECT_EQ(Read(dir_ / "fresh/b/y"), "new");
}

TEST_F(Merge, AnUndoThatCannotGoUpStartsAgainFromTheTops) {
  const HooksCleared cleared;
  // A chain deeper than the levels the walk holds open: the undo goes up by "..", and the
  // first time it does so on the installed side, the folder it goes up from is moved away.
  constexpr int kDepth = 24;
  MakeChain(dir_ / "fresh", kDepth, 0751, {});
  MakeChain(dir_ / "app", kDepth, 0755, {});
  dir_.write("fresh/zz", "z");
  dir_.write("app/zz", "z");
  MakeFolder("elsewhere", 0700);
  const std::string app = dir_ / "app";
  bool undoing = false;
  std::string moved;
  call_hooks::before_rename = [&](const std::string&, const std::string& name) {
    if (name != "zz") return 0;
    undoing = true;
    return EIO;
  };
  call_hooks::before_openat = [&](const std::string& folder, const std::string& name) {
    if (undoing && name == ".." && moved.empty() && folder.rfind(app + "/d/", 0) == 0) {
      moved = folder;
      rename(folder.c_str(), (dir_ / "elsewhere/moved").c_str());
    }
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  call_hooks::before_openat = nullptr;
  ASSERT_FALSE(moved.empty()) << "the undo never went up by \"..\"";
  EXPECT_EQ(to_utf8(report.failed.entry), "zz");
  // Every level went back: those above the moved folder reached again from the tops, the
  // moved ones before they went.
  EXPECT_EQ(report.not_undone.error, 0) << to_utf8(report.not_undone.entry);
  const Chain above = ReadChain(app, "-");
  ASSERT_LT(above.modes.size(), std::size_t(kDepth));
  EXPECT_EQ(std::count(above.modes.begin(), above.modes.end(), 0755),
            static_cast<long>(above.modes.size()));
  const Chain below = ReadChain(dir_ / "elsewhere/moved", "-");
  EXPECT_EQ(std::count(below.modes.begin(), below.modes.end(), 0755),
            static_cast<long>(below.modes.size()));
  EXPECT_EQ(Lstat(dir_ / "elsewhere/moved").st_mode & 07777, 0755u);
  EXPECT_EQ(above.modes.size() + 1 + below.modes.size(), std::size_t(kDepth));
  EXPECT_EQ(Lstat(app).st_mode & 07777, 0755u);
}

TEST_F(Merge, TheFirstUndoStepThatFailsIsTheOneNamed) {
  const HooksCleared cleared;
  dir_.write("fresh/zzz", "z");
  dir_.write("app/zzz", "z");
  // The undo takes was-folder back before both (the later step first): both fail, and the
  // report names was-folder.
  std::map<std::string, int> renames;
  call_hooks::before_rename = [&](const std::string&, const std::string& name) {
    if (name == "zzz") return EIO;
    const int count = ++renames[name];
    if (name == "was-folder" && count == 2) return EROFS;
    if (name == "both" && count == 2) return EXDEV;
    return 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  EXPECT_EQ(to_utf8(report.not_undone.entry), "was-folder");
  EXPECT_EQ(report.not_undone.error, EROFS);
  EXPECT_EQ(Read(dir_ / "app/both"), "fresh");
  EXPECT_EQ(Read(dir_ / "app/was-folder"), "now a file");
  EXPECT_FALSE(Exists(dir_ / "app/new"));
}

TEST_F(Merge, TheUndoOfAnAddedEntryNeverReplacesWhatTookItsName) {
  const HooksCleared cleared;
  dir_.write("fresh/zzz", "z");
  dir_.write("app/zzz", "z");
  const std::string fresh = dir_ / "fresh";
  bool planted = false;
  // Before the undo moves "new" back into fresh, something takes its name there.
  call_hooks::before_rename = [&](const std::string& folder, const std::string& name) {
    if (name == "zzz") return EIO;
    if (folder == fresh && name == "new" && !planted) {
      planted = true;
      std::ofstream(fresh + "/new") << "planted";
    }
    return 0;
  };
  MergeReport report;
  EXPECT_FALSE(tree_merge(At("fresh"), At("app"), Me(), &report));
  call_hooks::before_rename = nullptr;
  ASSERT_TRUE(planted) << "the undo never moved \"new\" back";
  EXPECT_EQ(to_utf8(report.not_undone.entry), "new");
  EXPECT_EQ(report.not_undone.error, EEXIST);
  EXPECT_EQ(Read(fresh + "/new"), "planted");
  EXPECT_EQ(Read(dir_ / "app/new"), "new");
  EXPECT_EQ(Read(dir_ / "app/both"), "old");
}

}  // namespace
}  // namespace plat
