// Scratch folders and environment variables for the unit tests, each undone when the test
// ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace scratch {

/// A new, empty folder under the system's temporary folder, removed with its content on
/// destruction. When no folder can be made there (a temporary folder that is missing or not
/// writable, a full disc), the test fails at once saying why, rather than retrying forever or
/// going on with no folder at all.
class Folder {
 public:
  Folder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) Fail("the temporary folder", error);
    std::random_device random;
    // A taken name is tried again under another; any other error would only repeat.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      path_ = base / ("unit-test-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(path_, error)) return;
      if (error && error != std::errc::file_exists) break;
    }
    Fail(base.string(), error);
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The absolute path of name inside the folder, as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  /// Writes bytes exactly as given into the file name inside the folder; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

 private:
  static constexpr int kAttempts = 100;

  // Ends the test program: a test that went on would write into the current folder.
  [[noreturn]] static void Fail(const std::string& where, const std::error_code& error) {
    std::fprintf(stderr, "cannot make a scratch folder in %s: %s\n", where.c_str(),
                 error ? error.message().c_str() : "every name tried is taken");
    std::abort();
  }

  std::filesystem::path path_;
};

/// Writes bytes to the file exactly as given (no line-end translation).
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

/// Sets (or, with nullopt, unsets) an environment variable and restores its earlier state
/// on destruction.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    Set(value);
  }
  ~EnvVar() { Set(old_); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

/// Remembers the current folder and goes back to it on destruction.
class CurrentFolder {
 public:
  CurrentFolder() : old_(std::filesystem::current_path()) {}
  ~CurrentFolder() {
    std::error_code error;
    std::filesystem::current_path(old_, error);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace scratch
