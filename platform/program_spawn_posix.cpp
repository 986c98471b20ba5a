#include "platform/program_spawn_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plat {
namespace {

bool runnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_size > 0 &&
         access(path.c_str(), X_OK) == 0;
}

bool no_process(int error) { return error == EAGAIN || error == ENOMEM; }

bool can_enter(int folder_fd) { return faccessat(folder_fd, ".", X_OK, AT_EACCESS) == 0; }

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    if (runnable(name)) return name;
    if (name[0] == '/' || name.compare(0, 2, "./") == 0) return {};
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string folders(path);
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start) {
      std::string candidate = folders.substr(start, end - start);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (runnable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

void prepare_launch(Launch& launch, const std::string& found, const Args& args) {
  launch.exec_path = found;
  if (found[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) launch.exec_path = std::string(cwd) + "/" + found;
  }
  launch.arg_bytes.reserve(args.size() + 1);
  launch.arg_bytes.push_back(found);
  for (const Text& arg : args) launch.arg_bytes.push_back(to_utf8(arg));
  for (std::string& arg : launch.arg_bytes) launch.argv.push_back(arg.data());
  launch.argv.push_back(nullptr);
}

SpawnPlan::SpawnPlan(const Launch& launch) : launch_(launch) {
  attributes_made_ = posix_spawnattr_init(&attributes_) == 0;
  if (posix_spawn_file_actions_init(&in_folder_) == 0) {
    if (posix_spawn_file_actions_init(&here_) == 0)
      actions_made_ = true;
    else
      posix_spawn_file_actions_destroy(&in_folder_);
  }
  ready_ = attributes_made_ && actions_made_ && set_clean_signals() && add_standard(in_folder_) &&
           add_standard(here_) && add_folder(in_folder_);
}

SpawnPlan::~SpawnPlan() {
  if (attributes_made_) posix_spawnattr_destroy(&attributes_);
  if (actions_made_) {
    posix_spawn_file_actions_destroy(&in_folder_);
    posix_spawn_file_actions_destroy(&here_);
  }
}

int SpawnPlan::spawn(bool enter_folder, pid_t& pid) const {
  return posix_spawn(&pid, launch_.exec_path.c_str(), enter_folder ? &in_folder_ : &here_,
                     &attributes_, launch_.argv.data(), environ);
}

// Every signal back to its default action and none blocked: a program must not inherit an
// ignored SIGPIPE or a blocked signal of ours, and our handlers stay ours. The set is filled
// by hand: sigfillset leaves out the C library's own two real-time signals, which
// posix_spawn then hands on ignored.
bool SpawnPlan::set_clean_signals() {
  sigset_t all, none;
  std::memset(&all, 0xff, sizeof all);
  sigemptyset(&none);
  return posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
         posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
         posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
             0;
}

bool SpawnPlan::add_standard(posix_spawn_file_actions_t& actions) const {
  const int fds[] = {launch_.stdin_fd, launch_.stdout_fd, launch_.stderr_fd};
  for (int standard = 0; standard < 3; ++standard) {
    if (fds[standard] >= 0 &&
        posix_spawn_file_actions_adddup2(&actions, fds[standard], standard) != 0)
      return false;
  }
  return true;
}

bool SpawnPlan::add_folder(posix_spawn_file_actions_t& actions) const {
  if (launch_.folder_fd >= 0)
    return posix_spawn_file_actions_addfchdir_np(&actions, launch_.folder_fd) == 0;
  if (!launch_.folder.empty())
    return posix_spawn_file_actions_addchdir_np(&actions, launch_.folder.c_str()) == 0;
  return true;
}

// posix_spawn starts the child at the speed of vfork (glibc clones with CLONE_VFORK) and
// reports a failed exec as its result, that child already reaped.
Start spawn_child(const SpawnPlan& plan, pid_t& pid) {
  if (!plan.ready()) return Start::kFailed;
  const Launch& launch = plan.launch();
  const bool has_folder = launch.folder_fd >= 0 || !launch.folder.empty();
  int error = plan.spawn(has_folder, pid);
  if (error == 0) return Start::kStarted;
  if (no_process(error)) return Start::kFailed;
  // A program given a folder descriptor never starts anywhere else. posix_spawn gives the
  // same errors for the folder as for exec; the folder's own check tells them apart.
  if (launch.folder_fd >= 0)
    return can_enter(launch.folder_fd) ? Start::kNotExecuted : Start::kFailed;
  if (has_folder) {
    error = plan.spawn(false, pid);
    if (error == 0) return Start::kStarted;
    if (no_process(error)) return Start::kFailed;
  }
  return Start::kNotExecuted;
}

// An intermediate child starts the program and ends at once. Between fork and its end it
// only calls posix_spawn with settings made before the fork, which in glibc allocates
// nothing and takes no lock that another thread of ours could have held at the fork.
ProgramHandle start_detached(const SpawnPlan& plan) {
  const pid_t middle = fork();
  if (middle < 0) return 0;
  if (middle == 0) {
    pid_t program = 0;
    _exit(spawn_child(plan, program) == Start::kFailed ? 1 : 0);
  }
  int raw_status = 0;
  reap(middle, &raw_status);
  return WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0 ? 1 : 0;
}

void reap(pid_t pid, int* raw_status) {
  while (waitpid(pid, raw_status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace plat
