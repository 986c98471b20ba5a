// Unit tests of saving the entry: what reaches the file and the result line and status for
// each way the file can turn out. Whole runs of the program are in the end-to-end tests.
#include "shortcut/write_shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/text.h"
#include "scratch.h"
#include "shortcut/shortcut_state.h"

namespace {

namespace fs = std::filesystem;

const char kEntry[] =
    "[Desktop Entry]\nType=Application\nVersion=1.0\nName=N\nComment=C \xC3\xA9\n"
    "Exec=bundlerun \"/app/n.apx\" %F\nIcon=/app/n.apx/icon.png\nTerminal=false\n"
    "Categories=Utility;\n";

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs SaveShortcut for path as the user login; returns what it printed.
std::string Save(const std::string& path, const char16_t* login = u"someone") {
  DesktopEntryText = plat::from_utf8(kEntry);
  LoginName = login;
  ShortcutPath = plat::from_utf8(path);
  ExitStatus = 0;
  testing::internal::CaptureStdout();
  SaveShortcut();
  return testing::internal::GetCapturedStdout();
}

TEST(SaveShortcut, WritesTheEntryIntoANewFile) {
  scratch::Folder desktop;
  const std::string path = desktop / "n.apx.desktop";
  EXPECT_EQ(Save(path), "Shortcut created.\n");
  EXPECT_EQ(ExitStatus, 0);
  EXPECT_EQ(ReadAll(path), kEntry);
  EXPECT_EQ(fs::status(path).permissions() &
                (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
}

TEST(SaveShortcut, ReplacesAnExistingEntryWholly) {
  scratch::Folder desktop;
  const std::string path = desktop / "n.apx.desktop";
  scratch::WriteFile(path, std::string(10000, 'x') + "\nExec=rm -rf ~\n");
  EXPECT_EQ(Save(path), "Shortcut created.\n");
  EXPECT_EQ(ExitStatus, 0);
  EXPECT_EQ(ReadAll(path), kEntry);
}

// The entry is put in place by a rename: a link planted at its name is replaced, and what it
// pointed at is not written.
TEST(SaveShortcut, ReplacesALinkInsteadOfWritingThroughIt) {
  scratch::Folder desktop;
  const std::string elsewhere = desktop.write("elsewhere", "not an entry");
  const std::string path = desktop / "n.apx.desktop";
  fs::create_symlink(elsewhere, path);
  EXPECT_EQ(Save(path), "Shortcut created.\n");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadAll(path), kEntry);
  EXPECT_EQ(ReadAll(elsewhere), "not an entry");
}

TEST(SaveShortcut, ReportsAFileThatCannotBeCreatedOrWritten) {
  scratch::Folder desktop;
  fs::create_directory(desktop.path() / "folder.apx.desktop");
  const std::vector<std::string> paths = {
      desktop / "Desktop/n.apx.desktop",  // no Desktop folder
      desktop / "folder.apx.desktop",     // a folder of that name
  };
  for (const std::string& path : paths) {
    EXPECT_EQ(Save(path), "Error: could not save desktop shortcut.\n") << path;
    EXPECT_EQ(ExitStatus, 1) << path;
  }
  EXPECT_FALSE(fs::exists(desktop.path() / "Desktop"));
  EXPECT_TRUE(fs::is_directory(desktop.path() / "folder.apx.desktop"));
  EXPECT_TRUE(fs::is_empty(desktop.path() / "folder.apx.desktop"));
  // Nothing half-written is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(desktop.path()), fs::directory_iterator()), 1);
}

// A user id without an account entry has no login name: its path would lead into a folder
// that every such user shares, even where that folder exists and takes the file.
TEST(SaveShortcut, ReportsAUserWithoutAnAccountEntry) {
  scratch::Folder desktop;
  const std::string path = desktop / "n.apx.desktop";
  EXPECT_EQ(Save(path, u""), "Error: could not save desktop shortcut.\n");
  EXPECT_EQ(ExitStatus, 1);
  EXPECT_TRUE(fs::is_empty(desktop.path()));
}

}  // namespace
