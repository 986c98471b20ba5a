#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/programs.h"
#include "platform/threads.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace plat {
namespace {

constexpr std::size_t kRingBytes = 10240;
constexpr long kWaitCheckMs = 2;
constexpr long kReadPauseMs = 5;
constexpr long kFirstHandle = 0x10000;  // far from 1, the result of a plain run

// The layer's figure is 16000 bytes; the sanitizers' frames need more room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kWaiterStackBytes = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kWaiterStackBytes = 256 * 1024;
#else
constexpr std::size_t kWaiterStackBytes = 16384;
#endif
#else
constexpr std::size_t kWaiterStackBytes = 16384;
#endif

// Both ends close-on-exec (no other child inherits them) and above 2, so that the
// child's dup2 onto the standard descriptors never overwrites an end it still needs.
bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd < 3) {
      const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      close(fd);
      fd = moved;
    }
  }
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return read_end.get() >= 0 && write_end.get() >= 0;
}

// The exit status of one started program. Shared by its handle and its waiter thread, so
// that a waiter that outlives program_close writes into live memory. Fields other than
// pid are guarded by the table's lock.
struct Status {
  pid_t pid = 0;
  bool reaped = false;
  bool forgotten = false;
  int exit_code = -1;
};

// The standard-output side of a handle: the pipe read without blocking into a ring, and
// the bytes of a line longer than the ring. Guarded by its own mutex; the reader holds a
// share, so a concurrent program_close cannot close the descriptor under a read.
struct Output {
  std::mutex mutex;
  UniqueFd fd;
  char ring[kRingBytes];
  std::size_t head = 0;
  std::size_t count = 0;
  bool ended = false;
  std::string line;

  void fill() {
    while (count < kRingBytes && !ended) {
      const std::size_t tail = (head + count) % kRingBytes;
      const std::size_t room = std::min(kRingBytes - tail, kRingBytes - count);
      const ssize_t n = read(fd.get(), ring + tail, room);
      if (n > 0) {
        count += static_cast<std::size_t>(n);
      } else if (n == 0) {
        ended = true;
      } else if (errno != EINTR) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) ended = true;
        return;
      }
    }
  }
  // Offset of the first such byte from head, or count when there is none.
  std::size_t find_byte(char byte) const {
    const std::size_t first = std::min(count, kRingBytes - head);
    if (const void* p = std::memchr(ring + head, byte, first))
      return static_cast<const char*>(p) - (ring + head);
    if (const void* p = std::memchr(ring, byte, count - first))
      return first + (static_cast<const char*>(p) - ring);
    return count;
  }
  // Moves n bytes from the ring to the end of line.
  void take(std::size_t n) {
    const std::size_t first = std::min(n, kRingBytes - head);
    line.append(ring + head, first);
    line.append(ring, n - first);
    skip(n);
  }
  void skip(std::size_t n) {
    head = (head + n) % kRingBytes;
    count -= n;
  }
};

struct Entry {
  std::shared_ptr<Status> status;
  std::shared_ptr<Output> output;  // null without a standard-output pipe
  UniqueFd input;
  UniqueFd errors;
};

struct ProgramTable {
  std::recursive_mutex lock;
  std::unordered_map<long, Entry> entries;
  long next_handle = kFirstHandle;
  // Counts the ends that waiter threads have recorded, so that program_wait can take an end
  // at once instead of at its next check.
  std::mutex ends_lock;
  std::condition_variable ends_changed;
  unsigned long ends = 0;
};

// Never destroyed: waiter threads may take its lock while the process exits.
ProgramTable& table() {
  static ProgramTable* programs = new ProgramTable;
  return *programs;
}

using Lock = std::lock_guard<std::recursive_mutex>;

int exit_code_of(int raw_status) { return WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : 1; }

void* waiter_main(void* raw) {
  std::unique_ptr<std::shared_ptr<Status>> held(static_cast<std::shared_ptr<Status>*>(raw));
  Status& status = **held;
  // Waits without reaping: until the lock below is taken the pid stays a zombie and can
  // belong to no other process, so that program_kill never signals a stranger.
  siginfo_t info;
  while (waitid(P_PID, status.pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  Lock hold(table().lock);
  int raw_status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(status.pid, &raw_status, 0);
  } while (reaped < 0 && errno == EINTR);
  // Reaped by someone else (SIGCHLD ignored, say): the status is unknown; 1 as after a signal.
  if (!status.forgotten) status.exit_code = reaped == status.pid ? exit_code_of(raw_status) : 1;
  status.reaped = true;
  {
    std::lock_guard<std::mutex> count(table().ends_lock);
    ++table().ends;
  }
  table().ends_changed.notify_all();
  return nullptr;
}

bool start_waiter(const std::shared_ptr<Status>& status) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, std::max<std::size_t>(kWaiterStackBytes, PTHREAD_STACK_MIN));
  auto* share = new std::shared_ptr<Status>(status);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, waiter_main, share);
  pthread_attr_destroy(&attr);
  if (rc != 0) delete share;
  return rc == 0;
}

bool runnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_size > 0 &&
         access(path.c_str(), X_OK) == 0;
}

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

// Everything the child needs, made before fork: between fork and exec the child makes
// only async-signal-safe calls.
struct Launch {
  std::string exec_path;
  std::string folder;
  std::vector<std::string> arg_bytes;
  std::vector<char*> argv;
  std::vector<std::string> env_bytes;
  std::vector<char*> envp;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int status_fd = -1;
};

void prepare(Launch& launch, const std::string& found, const Args& args, const Text& folder) {
  launch.exec_path = found;
  // The child changes folder first: a relative path must not be taken from there.
  if (found[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) launch.exec_path = std::string(cwd) + "/" + found;
  }
  launch.folder = to_utf8(folder);
  launch.arg_bytes.reserve(args.size() + 1);
  launch.arg_bytes.push_back(found);
  for (const Text& arg : args) launch.arg_bytes.push_back(to_utf8(arg));
  for (std::string& arg : launch.arg_bytes) launch.argv.push_back(arg.data());
  launch.argv.push_back(nullptr);
  for (char** var = environ; var != nullptr && *var != nullptr; ++var)
    launch.env_bytes.emplace_back(*var);
  for (std::string& var : launch.env_bytes) launch.envp.push_back(var.data());
  launch.envp.push_back(nullptr);
}

void put_on(int fd, int standard) {
  if (fd < 0) return;
  if (fd == standard)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, standard);
}

[[noreturn]] void exec_child(const Launch& launch) {
  // Our own handlers (the terminal's restoration) belong to this process, not to the
  // program; under vfork they would even run in our memory.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
        action.sa_handler != SIG_IGN) {
      signal(sig, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  put_on(launch.stdin_fd, STDIN_FILENO);
  put_on(launch.stdout_fd, STDOUT_FILENO);
  put_on(launch.stderr_fd, STDERR_FILENO);
  if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) {
    // A folder that cannot be entered is ignored.
  }
  execve(launch.exec_path.c_str(), launch.argv.data(), launch.envp.data());
  const int error = errno;
  if (write(launch.status_fd, &error, sizeof error) < 0) {
    // Nothing to do: the parent then sees the end of the pipe.
  }
  _exit(1);
}

// Starts the child with vfork: copying the page tables of a toolkit process for fork costs
// more than the start of a small command itself. The child only changes descriptors,
// signal settings and its folder before execve; all signals stay blocked in this thread
// meanwhile, so that no handler of ours runs in the child on our stack.
pid_t spawn_child(const Launch& launch) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = vfork();
  if (pid == 0) exec_child(launch);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return pid;
}

pid_t fork_in_child() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();  // async-signal-safe, unlike fork
#else
  return fork();
#endif
}

// Blocks until the child has called exec or given up; true when exec succeeded.
bool exec_succeeded(UniqueFd& status_read) {
  int error = 0;
  ssize_t n;
  do {
    n = read(status_read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

void reap(pid_t pid, int* raw_status) {
  while (waitpid(pid, raw_status, 0) < 0 && errno == EINTR) {
  }
}

// Fully detached: an intermediate child starts the program and ends at once, so that the
// program is no child of ours and init reaps it.
ProgramHandle start_detached(Launch& launch, UniqueFd& status_read, UniqueFd& status_write) {
  const pid_t middle = fork();
  if (middle < 0) return 0;
  if (middle == 0) {
    const pid_t program = fork_in_child();
    if (program == 0) exec_child(launch);
    _exit(program < 0 ? 1 : 0);
  }
  status_write.reset();
  exec_succeeded(status_read);
  int raw_status = 0;
  reap(middle, &raw_status);
  return WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 0 ? 1 : 0;
}

// Waits for a child that has no handle, checking every 2 ms at the latest (a descriptor of
// the process wakes the wait at its end); a stop request hands it to a waiter thread
// instead and gives 0.
ProgramHandle wait_unlisted(pid_t pid) {
  UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    int raw_status = 0;
    const pid_t done = waitpid(pid, &raw_status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return 1;
    bool go_on;
    if (ended.get() >= 0) {
      pollfd end{ended.get(), POLLIN, 0};
      poll(&end, 1, static_cast<int>(kWaitCheckMs));
      go_on = !thread_stop_requested();
    } else {
      go_on = thread_pause(kWaitCheckMs);
    }
    if (!go_on) {
      auto status = std::make_shared<Status>();
      status->pid = pid;
      start_waiter(status);
      return 0;
    }
  }
}

std::shared_ptr<Output> output_of(ProgramHandle handle) {
  Lock hold(table().lock);
  auto it = table().entries.find(handle);
  return it == table().entries.end() ? nullptr : it->second.output;
}

// Waits up to the read pause for output on the pipe, so that a line is taken as soon as it
// comes rather than after a fixed sleep. False when the calling thread is asked to stop.
bool await_output(const Output& output) {
  pollfd ready{output.fd.get(), POLLIN, 0};
  poll(&ready, 1, static_cast<int>(kReadPauseMs));
  return !thread_stop_requested();
}

enum class Read { kRecord, kEnd, kStopped };

// Takes the next record up to terminator (dropped) into record; at the end of the output the
// unterminated rest. Waits while neither is there.
Read read_until(ProgramHandle handle, char terminator, Text& record) {
  record.clear();
  std::shared_ptr<Output> output = output_of(handle);
  if (!output) return Read::kEnd;
  for (;;) {
    if (thread_stop_requested()) return Read::kStopped;
    {
      std::lock_guard<std::mutex> hold(output->mutex);
      output->fill();
      const std::size_t end = output->find_byte(terminator);
      if (end < output->count) {
        output->take(end);
        output->skip(1);
        record = from_utf8(std::exchange(output->line, std::string()));
        return Read::kRecord;
      }
      // A full ring without a terminator: keep its bytes aside and read on.
      if (output->count == kRingBytes) {
        output->take(output->count);
        continue;
      }
      if (output->ended) {
        output->take(output->count);
        record = from_utf8(std::exchange(output->line, std::string()));
        return Read::kEnd;
      }
    }
    if (!await_output(*output)) return Read::kStopped;
    if (!program_is_valid(handle)) return Read::kEnd;
  }
}

}  // namespace

Args split_argument_line(const Text& line) {
  Args args;
  const auto separator = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (separator(line[i])) {
      ++i;
    } else if (line[i] == u'"') {
      const std::size_t close = line.find(u'"', i + 1);
      const std::size_t end = close == Text::npos ? n : close;
      args.push_back(line.substr(i + 1, end - i - 1));
      i = close == Text::npos ? n : close + 1;
    } else {
      const std::size_t start = i;
      while (i < n && !separator(line[i])) ++i;
      args.push_back(line.substr(start, i - start));
    }
  }
  return args;
}

Text program_find(const Text& name) {
  const std::string found = find_program(to_utf8(name));
  return found.empty() ? Text() : from_utf8(found);
}

ProgramHandle program_run(const Text& name, const Args& args, const Text& folder, int flags) {
  if (args.size() > kMaxProgramArgs) return 0;
  const std::string found = find_program(to_utf8(name));
  if (found.empty()) return 0;
  const bool keep = (flags & RUN_HANDLE) != 0;

  Launch launch;
  prepare(launch, found, args, folder);
  UniqueFd status_read, status_write;
  UniqueFd in_child, in_ours, out_ours, out_child, err_ours, err_child;
  if (!make_pipe(status_read, status_write)) return 0;
  if (keep && (flags & RUN_STDIN) && !make_pipe(in_child, in_ours)) return 0;
  if (keep && (flags & RUN_STDOUT) && !make_pipe(out_ours, out_child)) return 0;
  if (keep && (flags & RUN_STDERR) && !make_pipe(err_ours, err_child)) return 0;
  launch.stdin_fd = in_child.get();
  launch.stdout_fd = out_child.get();
  launch.stderr_fd = err_child.get();
  launch.status_fd = status_write.get();

  if (!keep && !(flags & RUN_WAIT)) return start_detached(launch, status_read, status_write);

  const pid_t pid = spawn_child(launch);
  if (pid < 0) return 0;
  status_write.reset();
  in_child.reset();
  out_child.reset();
  err_child.reset();
  // A failed exec needs no action here: the child has ended with status 1, which its
  // waiter records like any other end.
  exec_succeeded(status_read);

  if (!keep) return wait_unlisted(pid);

  auto status = std::make_shared<Status>();
  status->pid = pid;
  if (!start_waiter(status)) {
    kill(pid, SIGKILL);
    int raw_status = 0;
    reap(pid, &raw_status);
    return 0;
  }
  Entry entry;
  entry.status = status;
  if (out_ours.get() >= 0) {
    fcntl(out_ours.get(), F_SETFL, fcntl(out_ours.get(), F_GETFL) | O_NONBLOCK);
    entry.output = std::make_shared<Output>();
    entry.output->fd = std::move(out_ours);
  }
  entry.input = std::move(in_ours);
  entry.errors = std::move(err_ours);
  ProgramHandle handle;
  {
    Lock hold(table().lock);
    handle = table().next_handle++;
    table().entries.emplace(handle, std::move(entry));
  }
  if (flags & RUN_WAIT) program_wait(handle);
  return handle;
}

ProgramHandle program_start(const Text& name, const Args& args, const Text& folder) {
  return program_run(name, args, folder, 0);
}

bool program_running(ProgramHandle handle) {
  std::shared_ptr<Output> output = output_of(handle);
  if (output) {
    {
      std::lock_guard<std::mutex> hold(output->mutex);
      output->fill();
      if (output->count > 0 || !output->line.empty() || !output->ended) return true;
    }
    program_wait(handle);
    return false;
  }
  Lock hold(table().lock);
  auto it = table().entries.find(handle);
  return it != table().entries.end() && !it->second.status->reaped;
}

Text program_read_line(ProgramHandle handle) {
  Text line;
  if (read_until(handle, '\n', line) == Read::kStopped) return {};
  return line;
}

bool program_read_record(ProgramHandle handle, char terminator, Text& record) {
  const Read result = read_until(handle, terminator, record);
  if (result == Read::kStopped) record.clear();
  return result == Read::kRecord;
}

bool program_wait(ProgramHandle handle, long timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  ProgramTable& programs = table();
  for (;;) {
    unsigned long ends_seen;
    {
      std::lock_guard<std::mutex> count(programs.ends_lock);
      ends_seen = programs.ends;
    }
    {
      Lock hold(programs.lock);
      auto it = programs.entries.find(handle);
      if (it == programs.entries.end()) return false;
      if (it->second.status->reaped) return true;
    }
    if (thread_stop_requested()) return false;
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    // A check every 2 ms at the latest; an end recorded meanwhile wakes the wait at once.
    std::unique_lock<std::mutex> count(programs.ends_lock);
    programs.ends_changed.wait_for(count, std::chrono::milliseconds(kWaitCheckMs),
                                   [&] { return programs.ends != ends_seen; });
  }
}

int program_exit_code(ProgramHandle handle) {
  Lock hold(table().lock);
  auto it = table().entries.find(handle);
  return it == table().entries.end() ? -1 : it->second.status->exit_code;
}

bool program_is_valid(long value) {
  Lock hold(table().lock);
  return table().entries.count(value) != 0;
}

void program_kill(ProgramHandle handle) {
  Lock hold(table().lock);
  auto it = table().entries.find(handle);
  if (it != table().entries.end() && !it->second.status->reaped)
    kill(it->second.status->pid, SIGKILL);
}

void program_close(ProgramHandle handle) {
  Entry closing;  // released after the lock: closing descriptors needs no lock
  {
    Lock hold(table().lock);
    auto it = table().entries.find(handle);
    if (it == table().entries.end()) return;
    it->second.status->forgotten = true;
    closing = std::move(it->second);
    table().entries.erase(it);
  }
}

void programs_shutdown() {
  std::unordered_map<long, Entry> closing;
  {
    Lock hold(table().lock);
    for (auto& item : table().entries) item.second.status->forgotten = true;
    closing.swap(table().entries);
  }
}

}  // namespace plat
