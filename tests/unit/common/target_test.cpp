// Unit tests of bundle target resolution: the paths that find a bundle. The paths that end
// the program with a box are covered by the end-to-end tests.
#include "common/target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using plat::from_utf8;
using plat::to_utf8;

struct TargetCase {
  std::string target;     // "@" stands for the scratch folder
  std::string path;       // expected BundlePath, "@" as above
  std::string kind;       // expected BundleKind
  std::string real_name;  // the folder that must have become current
};

std::string Expand(const std::string& pattern, const std::string& root) {
  std::string out;
  for (char c : pattern) out += c == '@' ? root : std::string(1, c);
  return out;
}

TEST(ResolveBundleTarget, FindsBundleFoldersByAbsolutePath) {
  scratch::Folder root;
  scratch::CurrentFolder keep;
  for (const char* name : {"foo.apx", "foo.cap", "fooapx", "my app.cap", "x.cap.apx"}) {
    fs::create_directory(root.path() / name);
  }
  fs::create_directory_symlink(root.path() / "foo.apx", root.path() / "link.apx");
  fs::create_directory_symlink(root.path() / "foo.apx", root.path() / "link-to-apx.cap");

  const std::vector<TargetCase> cases = {
      {"@/foo.apx", "@/foo.apx", "apx", "foo.apx"},
      {"@/foo.cap", "@/foo.cap", "cap", "foo.cap"},
      // Blanks around the target, then trailing slashes, go.
      {"  @/foo.cap///  ", "@/foo.cap", "cap", "foo.cap"},
      {"@/foo.apx/", "@/foo.apx", "apx", "foo.apx"},
      // Only the last three characters count; no dot is needed.
      {"@/fooapx", "@/fooapx", "apx", "fooapx"},
      {"@/x.cap.apx", "@/x.cap.apx", "apx", "x.cap.apx"},
      {"@/my app.cap ", "@/my app.cap", "cap", "my app.cap"},
      // A link keeps its own path, and its own name decides the kind.
      {"@/link.apx", "@/link.apx", "apx", "foo.apx"},
      {"@/link-to-apx.cap//", "@/link-to-apx.cap", "cap", "foo.apx"},
  };
  const std::string base = root.path().string();
  for (const auto& c : cases) {
    InitSharedState();
    fs::current_path("/");
    const std::string target = Expand(c.target, base);
    ResolveBundleTarget(from_utf8(target));
    EXPECT_EQ(to_utf8(BundlePath), Expand(c.path, base)) << "'" << target << "'";
    EXPECT_EQ(to_utf8(BundleKind), c.kind) << "'" << target << "'";
    EXPECT_EQ(fs::current_path(), fs::canonical(root.path() / c.real_name)) << "'" << target << "'";
  }
}

}  // namespace
