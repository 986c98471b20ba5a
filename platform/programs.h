// Starting programs without a shell, watching them and reading their output.
//
// Arguments travel as an argument vector: each element reaches the program as exactly one
// argument, unchanged, whatever it holds. A started program begins with every signal at its
// default action and none blocked, and inherits no descriptor of the layer.
#pragma once

#include <vector>

#include "platform/folder_handle.h"
#include "platform/text.h"

namespace plat {

using Args = std::vector<Text>;
using ProgramHandle = long;  // 0 stands for none

enum RunFlags : int {
  RUN_WAIT = 1,     // wait until the program has ended
  RUN_HANDLE = 4,   // keep a handle, watched by a detached waiter thread
  RUN_STDOUT = 8,   // with RUN_HANDLE: a pipe from the program's standard output
  RUN_STDIN = 16,   // with RUN_HANDLE: a pipe to its standard input
  RUN_STDERR = 32,  // with RUN_HANDLE: a pipe from its standard error
};

/// Most arguments (beyond argument zero) that a started program receives; program_run
/// refuses (returns 0) a longer vector rather than cutting it.
constexpr std::size_t kMaxProgramArgs = 519;

/// Starts the program found for name with args, in folder (when not empty; a failure to
/// change there is ignored). A name holding "/" must name an existing, non-empty,
/// executable non-folder; any other name is looked up along PATH. A program found but not
/// executable counts as ended at once with status 1. Returns: with RUN_HANDLE the handle;
/// with RUN_WAIT alone 1 after the end; with neither 1, the program then being fully
/// detached; 0 when the program is not found, args are too many, or no pipe or process
/// could be made. With RUN_WAIT alone the wait (2 ms checks) ends early at a stop request
/// of the calling thread: the result is then 0, and a waiter thread reaps the program later.
ProgramHandle program_run(const Text& name, const Args& args, const Text& folder, int flags);
/// program_run in an open folder: the program does not start when the folder handle is empty
/// or the folder cannot be entered (the result is then 0), and never starts elsewhere.
ProgramHandle program_run_in(const Text& name, const Args& args, const FolderHandle& folder,
                             int flags);
/// program_run with flags 0; 1 when started, 0 otherwise.
ProgramHandle program_start(const Text& name, const Args& args, const Text& folder);

/// With a standard-output pipe: true while output is left; at its end waits for the
/// program's end and returns false. Without: true while the program runs.
bool program_running(ProgramHandle handle);
/// Next line of standard output up to a line feed (dropped; a CR stays), decoded from
/// UTF-8. Waits in 5 ms pauses for a whole line; at the end returns what is left (empty
/// when nothing). A stop request of the calling thread ends the wait with the empty text.
Text program_read_line(ProgramHandle handle);
/// Next record of standard output up to the byte terminator (dropped), decoded from UTF-8
/// into record; for output such as "find -print0", whose names may hold line feeds. Waits
/// like program_read_line. True for a whole record; false at the end of the output (record
/// then holds the unterminated rest, empty when none), at a stop request of the calling
/// thread, and for a handle without a standard-output pipe.
bool program_read_record(ProgramHandle handle, char terminator, Text& record);
/// Waits (2 ms checks) until the exit status is recorded: true; false when timeout_ms
/// (>= 0) passes first or the calling thread is asked to stop.
bool program_wait(ProgramHandle handle, long timeout_ms = -1);
/// -1 before the end, 0..255 after a normal end, 1 after a signal.
int program_exit_code(ProgramHandle handle);
/// True for the handle of a started program that has not been closed.
bool program_is_valid(long value);
/// SIGKILL while the program runs; an ended and reaped program is not signalled.
void program_kill(ProgramHandle handle);
/// Closes the handle's pipes and forgets it; neither kills nor waits.
void program_close(ProgramHandle handle);

/// Forgets every handle (closing their pipes); part of the layer's shut-down.
void programs_shutdown();

}  // namespace plat
