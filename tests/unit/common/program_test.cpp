// Unit tests of the start-up frame's parts that need no toolkit: the machine architecture
// and the parameters.
#include "common/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/catalogue.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "scratch.h"

namespace {

using plat::to_utf8;

struct ArchCase {
  const char* what;
  std::optional<std::string> output;  // what the fake uname prints; nullopt: no uname on PATH
  std::string expected;
};

TEST(ReadMachineArch, FirstLineOfUnameWithoutSurroundingBlanks) {
  const std::vector<ArchCase> cases = {
      {"plain", std::string("x86_64\n"), "x86_64"},
      {"blanks around", std::string("  armv7l  \n"), "armv7l"},
      {"only the first line", std::string("i686\nsecond line\n"), "i686"},
      {"no line feed at the end", std::string("aarch64"), "aarch64"},
      {"a carriage return is no blank", std::string("x86_64\r\n"), "x86_64\r"},
      {"tabs are no blanks", std::string("\tmips \t\n"), "\tmips \t"},
      {"prints nothing", std::string(""), ""},
      {"empty first line", std::string("\nx86_64\n"), ""},
      {"no uname on PATH", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    scratch::Folder bin;
    if (c.output) {
      // The fake answers only the one option that is asked for, and needs nothing from PATH.
      scratch::WriteFile(bin / "output", *c.output);
      scratch::WriteFile(bin / "uname",
                         "#!/bin/sh\n"
                         "[ \"$#\" = 1 ] && [ \"$1\" = -m ] || exit 1\n"
                         "exec /bin/cat '" +
                             (bin / "output") + "'\n");
      std::filesystem::permissions(bin / "uname", std::filesystem::perms::owner_all);
    }
    scratch::EnvVar path("PATH", bin.path().string());
    InitSharedState();
    ReadMachineArch();
    EXPECT_EQ(to_utf8(MachineArch), c.expected) << c.what;
  }
}

struct ParamCase {
  std::vector<std::string> parameters;
  std::vector<std::string> expected;  // CommandLineParams afterwards
};

TEST(InitMessagesAndParameters, ParametersThenOneEmptyElement) {
  scratch::Folder empty_path;  // no uname: the architecture does not matter here
  scratch::EnvVar path("PATH", empty_path.path().string());
  scratch::EnvVar lang("LANG", std::string("de_DE.UTF-8"));
  const std::vector<ParamCase> cases = {
      {{"a", "b", "c"}, {"a", "b", "c", ""}},
      {{"x"}, {"x", ""}},
      {{""}, {"", ""}},
      {{" spaced ", "--sync", "-", "ü"}, {" spaced ", "--sync", "-", "ü", ""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage = {"program"};
    storage.insert(storage.end(), c.parameters.begin(), c.parameters.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    plat::params_set(static_cast<int>(storage.size()), argv.data());

    InitSharedState();
    // Each thread reads the parameters from the first one on.
    std::thread([] { InitMessagesAndParameters(); }).join();

    std::vector<std::string> actual;
    for (const Text& p : CommandLineParams) actual.push_back(to_utf8(p));
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(to_utf8(Language), "de");
    EXPECT_EQ(to_utf8(MsgError), "Fehler");
  }
}

}  // namespace
