// Start and end of the layer, and the toolkit lock.
#pragma once

namespace plat {

struct StartupOptions {
  bool threads = false;       // start the toolkit with thread support and take its lock
  bool thread_service = false;  // start the thread service before the toolkit
  bool regex = false;          // start the regular-expression service
};

/// Starts the layer: the toolkit with argc/argv (it removes its own options; without an X
/// display it prints its warning and ends the process with status 1), then the services.
void platform_startup(int argc, char** argv, const StartupOptions& options);
/// Ends every service in the reverse order of start-up (the terminal settings written back,
/// files closed, objects freed), then gives up the toolkit lock.
void platform_shutdown();
/// platform_shutdown, then the process exits with status.
[[noreturn]] void platform_exit(int status);

/// The toolkit lock, for worker threads around toolkit calls (recursive; nothing without
/// thread support).
void toolkit_lock();
void toolkit_unlock();

}  // namespace plat
