#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

#include "platform/program_spawn_posix.h"
#include "platform/programs.h"
#include "platform/threads.h"
#include "platform/unique_fd.h"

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

namespace {

// Lists a handle for a started program, or for one that could not be executed (ended with
// status 1 at once, with nothing to wait for). 0 when no waiter thread could be made.
ProgramHandle list_program(Start start, pid_t pid, UniqueFd& out_ours, UniqueFd& in_ours,
                           UniqueFd& err_ours) {
  auto status = std::make_shared<Status>();
  if (start == Start::kStarted) {
    status->pid = pid;
    if (!start_waiter(status)) {
      kill(pid, SIGKILL);
      int raw_status = 0;
      reap(pid, &raw_status);
      return 0;
    }
  } else {
    status->reaped = true;
    status->exit_code = 1;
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
  Lock hold(table().lock);
  const ProgramHandle handle = table().next_handle++;
  table().entries.emplace(handle, std::move(entry));
  return handle;
}

// program_run with the folder already in launch.
ProgramHandle run_program(const Text& name, const Args& args, Launch& launch, int flags) {
  if (args.size() > kMaxProgramArgs) return 0;
  const std::string found = find_program(to_utf8(name));
  if (found.empty()) return 0;
  const bool keep = (flags & RUN_HANDLE) != 0;
  prepare_launch(launch, found, args);
  UniqueFd in_child, in_ours, out_ours, out_child, err_ours, err_child;
  if (keep && (flags & RUN_STDIN) && !make_pipe(in_child, in_ours)) return 0;
  if (keep && (flags & RUN_STDOUT) && !make_pipe(out_ours, out_child)) return 0;
  if (keep && (flags & RUN_STDERR) && !make_pipe(err_ours, err_child)) return 0;
  launch.stdin_fd = in_child.get();
  launch.stdout_fd = out_child.get();
  launch.stderr_fd = err_child.get();
  const SpawnPlan plan(launch);

  if (!keep && !(flags & RUN_WAIT)) return start_detached(plan);

  pid_t pid = 0;
  const Start start = spawn_child(plan, pid);
  if (start == Start::kFailed) return 0;
  in_child.reset();
  out_child.reset();
  err_child.reset();
  if (!keep) return start == Start::kStarted ? wait_unlisted(pid) : 1;

  const ProgramHandle handle = list_program(start, pid, out_ours, in_ours, err_ours);
  if (handle != 0 && (flags & RUN_WAIT)) program_wait(handle);
  return handle;
}

}  // namespace

ProgramHandle program_run(const Text& name, const Args& args, const Text& folder, int flags) {
  Launch launch;
  launch.folder = to_utf8(folder);
  return run_program(name, args, launch, flags);
}

ProgramHandle program_run_in(const Text& name, const Args& args, const FolderHandle& folder,
                             int flags) {
  if (!folder.is_open()) return 0;
  Launch launch;
  launch.folder_fd = folder.descriptor();
  return run_program(name, args, launch, flags);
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
