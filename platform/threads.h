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
/// with the toolkit lock given up meanwhile when the caller is no such thread. True when none
/// is left. What the threads use may be freed only after true.
bool thread_stop_all(long bound_ms);
/// True when the calling thread has been asked to stop.
bool thread_stop_requested();
/// Sleeps up to ms milliseconds; returns false at once when a stop is requested.
bool thread_pause(long ms);

}  // namespace plat
