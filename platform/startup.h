// Start and end of the layer, and the toolkit lock.
#pragma once

namespace plat {

struct StartupOptions {
  bool threads = false;  // start the toolkit with thread support and take its lock
  bool regex = false;    // start the regular-expression service
  /// The exit status of the ends that the layer takes by itself: no usable X display, the
  /// X connection lost, a closed standard descriptor that cannot be opened on /dev/null.
  int failure_status = 1;
};

/// Starts the layer: first /dev/null on each closed standard descriptor (0, 1, 2), then the
/// toolkit with argc/argv (it removes its own options), then the services. Without an X
/// display, and whenever the X connection is lost later, it prints a line on standard error
/// and the process ends with options.failure_status (through exit(), so that what is
/// registered with atexit runs; or by a signal held back), once a change that a worker has
/// begun is finished or undone (thread_must_finish) and the program's own end for that case
/// has run (platform_hold_ends).
void platform_startup(int argc, char** argv, const StartupOptions& options);
/// Asks every worker thread to stop and waits for them (thread_stop_all: a few seconds at
/// most, unless one is finishing a change), then ends every service in the reverse order of
/// start-up (the terminal settings written back, files closed, objects freed) and gives up the
/// toolkit lock. XML documents are left in place when a worker has not ended by then: it may still
/// walk their nodes.
void platform_shutdown();
/// platform_shutdown, then the process exits with status, or ends by the signal that was
/// held back (thread_must_finish, platform_hold_ends).
[[noreturn]] void platform_exit(int status);
/// From now on every end that can be caught takes the program's own end path: a signal whose
/// default action ends the process, a crash's excepted, comes to the main loop as a close
/// request (event_wait, once; a message box open then returns as closed) and ends the
/// process by that signal at platform_exit; a lost X connection runs lost_display_end
/// (nullptr: nothing) before the process ends, in whichever thread met the loss, where it
/// may make no toolkit call (thread_stop_all then waits without the toolkit). For a program
/// that leaves something behind it must remove. Main thread, once.
void platform_hold_ends(void (*lost_display_end)());
/// True once the X connection has been lost: nothing may use the toolkit any more. Any
/// thread.
bool platform_display_lost();

/// The toolkit lock, for worker threads around toolkit calls (recursive; nothing without
/// thread support). Within the layer, ToolkitHold and ToolkitRelease pair them.
void toolkit_lock();
void toolkit_unlock();

/// Holds the toolkit lock for its scope: a worker's toolkit calls, a toolkit callback.
class ToolkitHold {
 public:
  ToolkitHold() { toolkit_lock(); }
  ~ToolkitHold() { toolkit_unlock(); }
  ToolkitHold(const ToolkitHold&) = delete;
  ToolkitHold& operator=(const ToolkitHold&) = delete;
};

/// Gives up the toolkit lock that the calling thread holds for its scope and takes it back
/// at the end: a wait of the main thread that must not hold up the workers' toolkit calls.
/// Nothing when release is false.
class ToolkitRelease {
 public:
  explicit ToolkitRelease(bool release = true) : released_(release) {
    if (released_) toolkit_unlock();
  }
  ~ToolkitRelease() {
    if (released_) toolkit_lock();
  }
  ToolkitRelease(const ToolkitRelease&) = delete;
  ToolkitRelease& operator=(const ToolkitRelease&) = delete;

 private:
  bool released_;
};

}  // namespace plat
