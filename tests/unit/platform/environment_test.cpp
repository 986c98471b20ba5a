// Unit tests of parameters, environment variables, the user's name and folders.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

// Sets params from a list of arguments (the first one is the program name).
void set_params(std::vector<std::string> args) {
  // These pointers point into args, which lives only until set_params returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The null entry ends argv as in main's argv. The count passed to params_set leaves it out.
  argv.push_back(nullptr);
  params_set(static_cast<int>(args.size()), argv.data());
}

// After param_count() values, each of the extra_calls shows what param_next gives once the
// parameters run out.
std::vector<Text> drain(long extra_calls) {
  std::vector<Text> seen;
  for (long i = 0; i < param_count() + extra_calls; ++i) seen.push_back(param_next());
  return seen;
}

TEST(Params, CountAndOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<Text> expected;  // param_count() values and then two empty texts
  };
  // The empty argument is kept and counted. In the last argument, the valid bytes C3 A9 become é,
  // and the stray 0xFF becomes the unit 0xDCFF.
  const std::vector<Case> cases = {
      {{"prog"}, {u"", u""}},
      {{"prog", "one"}, {u"one", u"", u""}},
      {{"prog", "a b", "", "-x", "\"q\"", "\xC3\xA9\xFF"},
       {u"a b", u"", u"-x", u"\"q\"", u"\u00E9\xDCFF", u"", u""}},
  };
  for (const auto& c : cases) {
    set_params(c.args);
    // The count leaves out the program name, which is args[0].
    EXPECT_EQ(param_count(), static_cast<long>(c.args.size()) - 1);
    EXPECT_EQ(drain(2), c.expected);
  }
}

// The main thread has taken "first", yet the new thread starts again at "first" and runs past the
// end. Afterwards the main thread goes on at "second", so each thread keeps its own position.
TEST(Params, EachThreadHasItsOwnPosition) {
  set_params({"prog", "first", "second"});
  EXPECT_EQ(param_next(), u"first");
  std::vector<Text> other;
  std::thread([&other] {
    other.push_back(param_next());
    other.push_back(param_next());
    other.push_back(param_next());
  }).join();
  EXPECT_EQ(other, (std::vector<Text>{u"first", u"second", u""}));
  EXPECT_EQ(param_next(), u"second");
}

// Restores one environment variable when the test ends.
class SavedVariable {
 public:
  // The value is read at construction and stays unset (nullopt) when the variable is missing. The
  // destructor then either restores the value or unsets the variable, so a test's change does not
  // leak into later tests. name_ keeps only the pointer, so the string passed in must outlive the
  // object.
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(Environment, GetAndSet) {
  SavedVariable saved("PLAT_ENV_TEST");
  unsetenv("PLAT_ENV_TEST");
  EXPECT_EQ(env_get(u"PLAT_ENV_TEST"), u"");
  env_set(u"PLAT_ENV_TEST", u"first value");
  EXPECT_EQ(env_get(u"PLAT_ENV_TEST"), u"first value");
  env_set(u"PLAT_ENV_TEST", u"\u00E9 \xDCFF");  // replaces, stray byte kept as the byte
  // getenv sees the raw bytes: é as two bytes, and the escape turned back into the single byte
  // 0xFF.
  EXPECT_STREQ(std::getenv("PLAT_ENV_TEST"), "\xC3\xA9 \xFF");
  EXPECT_EQ(env_get(u"PLAT_ENV_TEST"), u"\u00E9 \xDCFF");
  // An empty value leaves the variable defined with "" rather than removing it. EXPECT_STREQ would
  // fail on a null pointer.
  env_set(u"PLAT_ENV_TEST", u"");
  EXPECT_STREQ(std::getenv("PLAT_ENV_TEST"), "");
  EXPECT_EQ(env_get(u""), u"");
}

// Each byte of pw_name is widened to one unit rather than decoded as UTF-8.
TEST(Environment, UserNameIsTheLoginNameByteForByte) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  Text expected;
  for (const char* p = entry->pw_name; *p != '\0'; ++p) {
    expected += static_cast<char16_t>(static_cast<unsigned char>(*p));
  }
  EXPECT_EQ(user_name(), expected);
  EXPECT_FALSE(user_name().empty());
}

// Each of these names has no account and gives -1. "root\n" shows that the name is not trimmed
// before the lookup.
TEST(Environment, UserIdOfAnAccount) {
  EXPECT_EQ(user_id_of(u"root"), 0);
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(user_id_of(from_utf8(entry->pw_name)), static_cast<long>(getuid()));
  for (const char16_t* missing : {u"", u"no such account here", u"root\n"}) {
    EXPECT_EQ(user_id_of(missing), -1) << to_utf8(missing);
  }
}

// A trailing slash is added once, and "/" stays as it is. The single-character value "a" is
// expected back without a slash, while "ab" gets one. Both an unset and an empty HOME give an
// empty text.
TEST(Environment, HomeDirectory) {
  SavedVariable saved("HOME");
  struct Case {
    const char* home;  // nullptr: unset
    Text expected;
  };
  const std::vector<Case> cases = {
      {"/home/user", u"/home/user/"},
      {"/home/user/", u"/home/user/"},
      {"/", u"/"},
      {"ab", u"ab/"},
      {"a", u"a"},
      {"", u""},
      {nullptr, u""},
  };
  for (const auto& c : cases) {
    if (c.home) {
      setenv("HOME", c.home, 1);
    } else {
      unsetenv("HOME");
    }
    EXPECT_EQ(home_directory(), c.expected) << (c.home ? c.home : "(unset)");
  }
}

// mkdtemp fills in the XXXXXX in place, hence pattern.data(). canonical resolves links and dots,
// so dir_ is the path the expectations are built from.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "folders_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern);
  }
  // The working directory is restored before the folder is removed, because the test leaves it
  // inside dir_.
  void TearDown() override {
    fs::current_path(start_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path start_;
  fs::path dir_;
};

TEST_F(FoldersTest, ChangeAndCurrent) {
  const Text dir = from_utf8(dir_.string());
  // The name holds a blank and the byte 0xFF, which is not valid UTF-8, so the path must go
  // through the escape and back.
  const fs::path odd = dir_ / "with blank \xFF";
  fs::create_directory(odd);
  std::ofstream(dir_ / "file").close();

  struct Case {
    Text path;
    bool ok;
    Text current_after;
  };
  // The cases run in order, and each relative path is taken from where the one before left off, so
  // ".." after the odd folder returns to dir_. Every failed change leaves the directory as it was,
  // and current_directory always ends with "/".
  const std::vector<Case> cases = {
      {dir, true, dir + u"/"},
      {u"/", true, u"/"},
      {dir + u"/", true, dir + u"/"},
      {from_utf8(odd.string()), true, from_utf8(odd.string()) + u"/"},
      {u"..", true, dir + u"/"},
      {u"missing", false, dir + u"/"},
      {dir + u"/file", false, dir + u"/"},
      {u"", false, dir + u"/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(change_directory(c.path), c.ok) << to_utf8(c.path);
    EXPECT_EQ(current_directory(), c.current_after) << to_utf8(c.path);
  }
}

}  // namespace
}  // namespace plat
