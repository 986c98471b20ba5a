// Worker threads with cooperative stopping.
//
// thread_kill does not cancel asynchronously: it sets the thread's stop request, which the
// layer's waits (program output, a program's end, files) honour by returning at once.
// The worker then checks thread_stop_requested() and returns, releasing what it holds.
#pragma once

#include <cstdint>

namespace plat {

using ThreadId = unsigned long;  // 0 stands for none
using ThreadProc = void (*)(std::int32_t argument);

/// Starts proc(argument) in a detached thread with a 1 MiB stack. 0 on failure.
ThreadId thread_create(ThreadProc proc, std::int32_t argument);
/// Asks a listed thread to stop at its next wait and removes it from the list; an ended
/// or unknown id is left alone.
void thread_kill(ThreadId id);
/// Asks every listed thread to stop, then waits up to bound_ms for every thread that
/// thread_create started to end (a killed one too; the calling thread itself not counted),
/// and beyond that for as long as one marked by thread_must_finish runs, with the toolkit
/// lock given up meanwhile when the caller is no such thread (neither the toolkit nor its
/// lock used once the X connection is lost). True when none is left. What the threads use
/// may be freed only after true.
bool thread_stop_all(long bound_ms);
/// Marks the calling worker, to its end, as one that has begun a change that must be
/// finished or undone (files replaced one by one): thread_stop_all then waits for it beyond
/// its bound, and the signals that end the process, a crash's excepted, no longer end it at
/// once but come to the main loop as a close request, and end the process at platform_exit
/// (the first of them). False, marking
/// nothing, when the thread has been asked to stop already: it must then begin nothing.
/// Nothing is marked for a thread that thread_create did not start (true).
bool thread_must_finish();
/// Asks every listed thread to stop and waits, for as long as it takes, for those marked by
/// thread_must_finish, using neither the toolkit nor its lock: for an end that cannot use
/// the toolkit any more (the X connection lost).
void thread_finish_marked();
/// True while a thread marked by thread_must_finish runs. Async-signal-safe.
bool threads_finishing();
/// True when the calling thread has been asked to stop.
bool thread_stop_requested();
/// Sleeps up to ms milliseconds; returns false at once when a stop is requested.
bool thread_pause(long ms);

}  // namespace plat
