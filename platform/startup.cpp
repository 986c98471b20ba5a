#include "platform/startup.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <mutex>
#include <vector>

#include "platform/console.h"
#include "platform/ending_signals.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/images.h"
#include "platform/programs.h"
#include "platform/regex.h"
#include "platform/standard_streams.h"
#include "platform/threads.h"
#include "platform/windows.h"
#include "platform/xml.h"

namespace plat {
namespace {

// The toolkit lock: one recursive mutex that GDK uses as its thread lock, so that worker
// threads and the main thread share it through gdk_threads_enter/leave.
std::recursive_mutex& ToolkitMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;  // never destroyed
  return *mutex;
}
void EnterToolkit() { ToolkitMutex().lock(); }
void LeaveToolkit() { ToolkitMutex().unlock(); }

std::atomic<void (*)()> g_lost_display_end{nullptr};
std::atomic<bool> g_display_lost{false};

bool g_started = false;
bool g_threads = false;
bool g_main_holds_lock = false;
int g_failure_status = 1;

// Long enough for a worker to leave at its next wait and let go of what it holds.
constexpr long kWorkerEndMs = 3000;

struct Service {
  void (*end)();
  // Frees what a worker thread may be using without a lock of its own, so that it ends
  // only once every worker has.
  bool after_workers;
};

// The end functions of the services, in the order of their start-up.
std::vector<Service>& Services() {
  static std::vector<Service>* services = new std::vector<Service>;
  return *services;
}

const char* ProgramName() {
  const char* name = g_get_prgname();
  return name != nullptr ? name : "";
}

const char* DisplayName() {
  const char* name = gdk_get_display_arg_name();
  if (name == nullptr) name = g_getenv("DISPLAY");
  return name != nullptr ? name : "";
}

// Xlib calls this when the connection breaks (the server ended or went away) and ends the
// process itself should it return. The toolkit's own handler ends with status 1, which a
// program whose status is its answer would give as an answer.
int EndOnLostDisplay(Display*) {
  // Only one thread ends the program; another that meets the loss too waits for that end.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  g_display_lost = true;
  std::fprintf(stderr, "%s: lost the connection to the X display %s\n", ProgramName(),
               DisplayName());
  // The program's own end (what it must remove), then a change that a worker has begun
  // finished or undone; neither needs a window.
  void (*const end)() = g_lost_display_end.load();
  if (end != nullptr) end();
  thread_finish_marked();
  std::fflush(stdout);
  std::fflush(stderr);
  ending_signal_raise_held();
  std::exit(g_failure_status);
}

void ToolkitStart(int argc, char** argv, bool threads) {
  if (g_started) return;
  g_started = true;
  g_threads = threads;
  if (threads) {
    gdk_threads_set_lock_functions(EnterToolkit, LeaveToolkit);
    gdk_threads_init();
  }
  // gtk_init_check removes the toolkit's own options; unlike gtk_init it leaves the end
  // without a display to us.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s: cannot open display: %s\n", ProgramName(), DisplayName());
    std::exit(g_failure_status);
  }
  XSetIOErrorHandler(EndOnLostDisplay);
  params_set(argc, argv);
  if (threads) {
    gdk_threads_enter();
    g_main_holds_lock = true;
  }
}

void ToolkitStop() {
  if (g_main_holds_lock) {
    g_main_holds_lock = false;
    gdk_threads_leave();
  }
}

}  // namespace

void platform_startup(int argc, char** argv, const StartupOptions& options) {
  g_failure_status = options.failure_status;
  // Before anything is opened, so that nothing takes a standard descriptor's number.
  if (!standard_streams_open()) _exit(g_failure_status);
  ToolkitStart(argc, argv, options.threads);
  auto& services = Services();
  services.clear();
  services.push_back({images_shutdown, false});
  services.push_back({files_shutdown, false});
  console_startup();
  services.push_back({console_shutdown, false});
  services.push_back({programs_shutdown, false});
  services.push_back({windows_shutdown, false});
  // A document's nodes are read without a lock (see xml.h).
  services.push_back({xml_shutdown, true});
  if (options.regex) services.push_back({regex_shutdown, false});
}

void platform_shutdown() {
  const bool workers_ended = thread_stop_all(kWorkerEndMs);
  auto& services = Services();
  while (!services.empty()) {
    const Service service = services.back();
    services.pop_back();
    // The process is about to end and gives the memory back all the same.
    if (service.after_workers && !workers_ended) continue;
    service.end();
  }
  ToolkitStop();
}

void platform_exit(int status) {
  platform_shutdown();
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  // _exit passes the leak check that exit() would run; a sanitizer build runs it here.
  __lsan_do_leak_check();
#endif
  // A signal held back until the program had finished or undone what it changed ends the
  // process now, as it would have (the terminal is written back by now).
  ending_signal_raise_held();
  // Worker threads may still run; leave without static destructors pulling state from
  // under them.
  _exit(status);
}

void platform_hold_ends(void (*lost_display_end)()) {
  g_lost_display_end = lost_display_end;
  ending_signals_hold_all();
}

bool platform_display_lost() { return g_display_lost.load(); }

void toolkit_lock() {
  if (g_threads) gdk_threads_enter();
}

void toolkit_unlock() {
  if (g_threads) gdk_threads_leave();
}

}  // namespace plat
