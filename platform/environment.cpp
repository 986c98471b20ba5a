// Parameters, environment variables, the user's name and the current folder.
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

std::vector<std::string>& params() {
  // Never destroyed: a detached thread may still read a parameter while the process exits.
  static std::vector<std::string>* const list = new std::vector<std::string>;
  return *list;
}

// Each thread walks the parameters on its own.
thread_local std::size_t next_param = 0;

// getenv and setenv are not safe against each other; the layer's own callers at least
// take turns.
std::mutex environment_mutex;

}  // namespace

void params_set(int argc, char** argv) {
  std::vector<std::string>& list = params();
  list.clear();
  for (int i = 1; i < argc; ++i) list.emplace_back(argv[i] != nullptr ? argv[i] : "");
  next_param = 0;
}

long param_count() { return static_cast<long>(params().size()); }

Text param_next() {
  const std::vector<std::string>& list = params();
  if (next_param >= list.size()) return Text();
  return from_utf8(list[next_param++]);
}

Text env_get(const Text& name) {
  const std::string key = to_utf8(name);
  std::lock_guard<std::mutex> lock(environment_mutex);
  const char* value = std::getenv(key.c_str());
  return value != nullptr ? from_utf8(value) : Text();
}

void env_set(const Text& name, const Text& value) {
  const std::string key = to_utf8(name);
  const std::string bytes = to_utf8(value);
  std::lock_guard<std::mutex> lock(environment_mutex);
  ::setenv(key.c_str(), bytes.c_str(), 1);
}

Text user_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 1024;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  struct passwd entry;
  struct passwd* result = nullptr;
  int error;
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result)) ==
         ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || result == nullptr || result->pw_name == nullptr) return Text();
  Text name;
  for (const char* p = result->pw_name; *p != '\0'; ++p) {
    name += static_cast<char16_t>(static_cast<unsigned char>(*p));
  }
  return name;
}

Text home_directory() {
  Text home = env_get(u"HOME");
  if (home.size() > 1 && home.back() != u'/') home += u'/';
  return home;
}

Text current_directory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Text();
    buffer.resize(buffer.size() * 2);
  }
  Text folder = from_utf8(buffer.data());
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return folder;
}

bool change_directory(const Text& path) { return ::chdir(to_utf8(path).c_str()) == 0; }

}  // namespace plat
