// The signals whose default action ends the process, caught by one handler: it writes the
// terminal back before the process ends by the signal as it would have. Every one of them
// but a crash's (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) is held back
// while a worker runs a change that must be finished (thread_must_finish) and, once the
// program has asked for it (ending_signals_hold_all), from then on: the first such signal is
// noted, the main loop is woken, message boxes return as closed, and the program takes its
// close path and ends by that signal at its end (platform_exit). Layer-internal.
#pragma once

namespace plat {

/// Catches every ending signal that is not ignored (the real-time ones included); restore,
/// which must be async-signal-safe, runs before the process ends by one of them. A signal
/// ignored at that moment stays ignored. Main thread.
void ending_signals_catch_all(void (*restore)());
/// Catches every ending signal that may be held unless it is ignored or caught already,
/// and readies the wake-up of the main loop. Any thread; a second call does nothing.
void ending_signals_catch_held();
/// From now on every ending signal that may be held is held, whatever the workers do
/// (ending_signals_catch_held first). Main thread.
void ending_signals_hold_all();
/// The first signal held back, 0 when none. Async-signal-safe.
int ending_signal_held();
/// Ends the process by the held signal, with the action it had before it was caught;
/// returns only when none is held or that action does not end the process.
void ending_signal_raise_held();

}  // namespace plat
