// Starting one program for the layer's program service: finding it, and posix_spawn with
// clean signals, the standard descriptors and the working folder.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/programs.h"

namespace plat {

/// Where a name is found: a name holding "/" must name an existing, non-empty, executable
/// non-folder (one beginning with "/" or "./" is taken as it is or not at all); any other
/// name is looked up along PATH, empty elements skipped. Empty when not found.
std::string find_program(const std::string& name);

/// Everything a start needs.
struct Launch {
  std::string exec_path;
  std::vector<std::string> arg_bytes;
  std::vector<char*> argv;
  std::string folder;  // a folder given as a path; empty for none
  int folder_fd = -1;  // a folder given as a descriptor; -1 for none
  int stdin_fd = -1;   // descriptors (above 2) that become the standard ones; -1 for none
  int stdout_fd = -1;
  int stderr_fd = -1;
};

/// Sets the program (found, made absolute when relative, since the child enters its folder
/// before exec) and the argument vector (found, then args) of launch.
void prepare_launch(Launch& launch, const std::string& found, const Args& args);

/// The settings of one start, made before it: every signal at its default action and none
/// blocked, the standard descriptors, and the folder. Holds launch by reference.
class SpawnPlan {
 public:
  explicit SpawnPlan(const Launch& launch);
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
  ~SpawnPlan();

  /// False when a setting could not be made; nothing can be started then.
  bool ready() const { return ready_; }
  const Launch& launch() const { return launch_; }
  /// One posix_spawn, in the folder or where we are; 0 or its error.
  int spawn(bool enter_folder, pid_t& pid) const;

 private:
  bool set_clean_signals();
  bool add_standard(posix_spawn_file_actions_t& actions) const;
  bool add_folder(posix_spawn_file_actions_t& actions) const;

  const Launch& launch_;
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t in_folder_;
  posix_spawn_file_actions_t here_;
  bool attributes_made_ = false;
  bool actions_made_ = false;
  bool ready_ = false;
};

enum class Start {
  kStarted,      // pid runs the program
  kNotExecuted,  // found, but exec failed: the program counts as ended with status 1
  kFailed,       // no process, or a folder descriptor that cannot be entered
};

/// Starts the plan's program. A folder given as a path that cannot be entered is ignored
/// (the program starts in our folder); one given as a descriptor is not: kFailed.
Start spawn_child(const SpawnPlan& plan, pid_t& pid);

/// Starts the plan's program fully detached (no child of ours; init reaps it): 1 when it
/// started or ended at once as kNotExecuted, 0 for kFailed.
ProgramHandle start_detached(const SpawnPlan& plan);

/// waitpid for pid, again after EINTR.
void reap(pid_t pid, int* raw_status);

}  // namespace plat
