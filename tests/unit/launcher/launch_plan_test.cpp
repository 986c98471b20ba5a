// Unit tests of what bundlerun plans to start: the library folder, the start script and the
// argument vector, over a disk described by a table of folders and non-empty files.
#include "launcher/launch_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/collections.h"
#include "platform/programs.h"
#include "platform/text.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

const std::string kBundle = "/app/tool.apx";

// Names inside the bundle folder; everything else does not exist.
LaunchDisk TableDisk(const std::set<std::string>& folders, const std::set<std::string>& files) {
  LaunchDisk disk;
  disk.is_folder = [folders](const Text& path) {
    return folders.count(to_utf8(path).substr(kBundle.size() + 1)) > 0;
  };
  disk.is_nonempty_file = [files](const Text& path) {
    return files.count(to_utf8(path).substr(kBundle.size() + 1)) > 0;
  };
  return disk;
}

// The command line as start-up leaves it: the target, the parameters, one empty element.
plat::TextArray CommandLine(const std::vector<std::string>& after_target) {
  plat::TextArray params{from_utf8(kBundle)};
  for (const std::string& p : after_target) params.push_back(from_utf8(p));
  params.push_back(Text());
  return params;
}

std::vector<std::string> Utf8(const plat::Args& args) {
  std::vector<std::string> out;
  for (const Text& a : args) out.push_back(to_utf8(a));
  return out;
}

// A disk and what the plan should choose on it: a path in the bundle and whether it is
// there.
struct DiskCase {
  std::string arch;
  std::set<std::string> folders;
  std::set<std::string> files;  // the non-empty ones; an empty file is simply not listed
  std::string chosen;
  bool found;
};

// Plans on each case's disk and compares the choice that pick takes from the plan.
void ExpectChoices(const std::vector<DiskCase>& cases,
                   std::pair<Text, bool> (*pick)(const LaunchPlan& plan)) {
  for (const DiskCase& c : cases) {
    const LaunchPlan plan = PlanLaunch(from_utf8(kBundle), u"apx", from_utf8(c.arch),
                                       CommandLine({}), TableDisk(c.folders, c.files));
    const std::pair<Text, bool> choice = pick(plan);
    EXPECT_EQ(to_utf8(choice.first), kBundle + "/" + c.chosen) << c.arch << " " << c.chosen;
    EXPECT_EQ(choice.second, c.found) << c.arch << " " << c.chosen;
  }
}

TEST(PlanLaunch, LibraryFolderPrefersTheMachinesOwn) {
  ExpectChoices(
      {
          {"x86_64", {"lib-x86_64", "lib"}, {}, "lib-x86_64", true},
          {"x86_64", {"lib"}, {}, "lib", true},
          {"x86_64", {}, {}, "lib", false},
          // A file by the machine's name is no library folder; "lib" is tried next.
          {"x86_64", {"lib"}, {"lib-x86_64"}, "lib", true},
          {"x86_64", {}, {"lib-x86_64", "lib"}, "lib", false},
          // Another machine's folder is never taken.
          {"x86_64", {"lib-aarch64"}, {}, "lib", false},
          // An unknown machine tests "lib-" first, with no special case.
          {"", {"lib-", "lib"}, {}, "lib-", true},
          {"", {"lib"}, {}, "lib", true},
      },
      [](const LaunchPlan& plan) {
        return std::make_pair(plan.library_folder, plan.library_found);
      });
}

TEST(PlanLaunch, StartScriptFallsBackToThePlainOne) {
  ExpectChoices(
      {
          {"x86_64", {}, {"launch-x86_64.sh", "launch.sh"}, "launch-x86_64.sh", true},
          {"x86_64", {}, {"launch-x86_64.sh"}, "launch-x86_64.sh", true},
          // Empty or missing machine script: the plain one, whatever it is.
          {"x86_64", {}, {"launch.sh"}, "launch.sh", true},
          {"x86_64", {}, {}, "launch.sh", false},
          {"x86_64", {"launch-x86_64.sh"}, {"launch.sh"}, "launch.sh", true},
          {"x86_64", {"launch.sh"}, {}, "launch.sh", false},
          {"x86_64", {}, {"launch-aarch64.sh"}, "launch.sh", false},
          // An unknown machine always takes the plain script, even beside a "launch-.sh".
          {"", {}, {"launch-.sh", "launch.sh"}, "launch.sh", true},
          {"", {}, {"launch-.sh"}, "launch.sh", false},
      },
      [](const LaunchPlan& plan) { return std::make_pair(plan.script, plan.has_script); });
}

struct CommandCase {
  std::string kind;
  std::vector<std::string> after_target;
  std::string program;
  std::vector<std::string> program_args;
};

TEST(PlanLaunch, EveryParameterIsOneArgumentInItsPlace) {
  const std::string script = kBundle + "/launch.sh";
  const std::vector<CommandCase> cases = {
      {"apx", {}, script, {}},
      {"cap", {}, "st", {"-e", script}},
      {"apx",
       {"a b", "say \"hi\"", "-v", "--", "", "line\nend", "\t"},
       script,
       {"a b", "say \"hi\"", "-v", "--", "", "line\nend", "\t"}},
      {"cap", {"-e", "two words", "it's"}, "st", {"-e", script, "-e", "two words", "it's"}},
      // Only "apx" exactly starts the script itself.
      {"APX", {"x"}, "st", {"-e", script, "x"}},
  };
  for (const CommandCase& c : cases) {
    const LaunchPlan plan = PlanLaunch(from_utf8(kBundle), from_utf8(c.kind), u"x86_64",
                                       CommandLine(c.after_target), TableDisk({}, {"launch.sh"}));
    EXPECT_EQ(Utf8(plan.arguments), c.after_target) << c.kind;
    EXPECT_EQ(to_utf8(plan.program), c.program) << c.kind;
    EXPECT_EQ(Utf8(plan.program_args), c.program_args) << c.kind;
  }
}

// The layer passes on at most kMaxProgramArgs; the plan neither cuts nor pads at the edge, so
// one parameter too many leaves a vector that the layer refuses whole.
TEST(PlanLaunch, KeepsEveryParameterAtTheLayersLimit) {
  const long limit = static_cast<long>(plat::kMaxProgramArgs);
  struct EdgeCase {
    std::string kind;
    long parameters;
    bool fits;
  };
  const std::vector<EdgeCase> cases = {
      {"apx", limit, true},
      {"apx", limit + 1, false},
      {"cap", limit - 2, true},
      {"cap", limit - 1, false},
  };
  for (const EdgeCase& c : cases) {
    std::vector<std::string> after_target;
    for (long i = 0; i < c.parameters; ++i) after_target.push_back("p" + std::to_string(i));
    const LaunchPlan plan = PlanLaunch(from_utf8(kBundle), from_utf8(c.kind), u"x86_64",
                                       CommandLine(after_target), TableDisk({}, {"launch.sh"}));
    const std::vector<std::string> args = Utf8(plan.program_args);
    ASSERT_EQ(plan.arguments.size(), static_cast<std::size_t>(c.parameters)) << c.kind;
    EXPECT_EQ(args.size() <= plat::kMaxProgramArgs, c.fits) << c.kind << " " << c.parameters;
    EXPECT_EQ(args.back(), "p" + std::to_string(c.parameters - 1)) << c.kind;
  }
}

TEST(ArgumentsAfterTarget, TheTargetAloneGivesNone) {
  EXPECT_TRUE(ArgumentsAfterTarget(CommandLine({})).empty());
  EXPECT_EQ(Utf8(ArgumentsAfterTarget(CommandLine({"", "x"}))),
            (std::vector<std::string>{"", "x"}));
}

}  // namespace
