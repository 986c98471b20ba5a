// The signals whose default action ends the process, caught by one handler: it writes the
// terminal back before the process ends by the signal as it would have, and it holds
// SIGTERM, SIGINT and SIGHUP back while a worker runs a change that must be finished
// (thread_must_finish): such a signal is then noted, the main loop is woken, and the
// program takes its close path and ends by the signal at its end (platform_exit).
// Layer-internal.
#pragma once

namespace plat {

/// Catches every ending signal that is not ignored (the real-time ones included); restore,
/// which must be async-signal-safe, runs before the process ends by one of them. A signal
/// ignored at that moment stays ignored. Main thread.
void ending_signals_catch_all(void (*restore)());
/// Catches SIGTERM, SIGINT and SIGHUP unless they are ignored or caught already, and
/// readies the wake-up of the main loop. Any thread; a second call does nothing.
void ending_signals_catch_held();
/// The signal held back (SIGTERM, SIGINT or SIGHUP), 0 when none. Async-signal-safe.
int ending_signal_held();
/// Ends the process by the held signal, with the action it had before it was caught;
/// returns only when none is held or that action does not end the process.
void ending_signal_raise_held();

}  // namespace plat
