// The installer's main loop: window events to their handlers, the workers' events to
// lines, captions, boxes, the installer window or the end.
#pragma once

#include "platform/programs.h"

/// Starts AnalyseArchiveThread (a failed start is not reported: WaitWindow stays until the
/// user aborts).
void StartAnalysis();
/// Runs until a close request of either window (quiet end), EventArchiveUnreadable or
/// EventInstallAborted (end with a box). Returns only after the end sequence.
void RunInstallerLoop();
/// The end of a lost X connection, in whichever thread met it and without the toolkit: the
/// workers are asked to stop, their programs killed, and the private folder removed as at
/// every other end (RemovePrivateFolders).
void EndWithoutDisplay();
/// Kills the program while it runs and forgets its handle; nothing for a value that is no
/// handle.
void StopProgram(plat::ProgramHandle handle);
