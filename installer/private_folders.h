// The run's private folder in /app: the archive's private copy, the staged texts and the
// unpacked tree. Made fresh for every run with mode 0700 and used only through descriptors
// held open since, so that nobody can take its name first, look inside, or swap it.
#pragma once

/// Opens AppFolder and makes PrivateFolder (and TextsFolder in it); on failure shows a box
/// naming the folder and the system's reason, and ends. Main thread, before the analysis.
void MakePrivateFolder();
/// Waits for the worker threads to leave, then removes the private folder with everything
/// in it, never following a link. The wait lasts a few seconds at most, except for an
/// update that has begun: it is finished or undone first, however long that takes. A
/// worker that has not left by then may still be using the folder: it is left as it is.
/// Nothing once it has run. Main thread at the end, or the thread that met a lost X
/// connection.
void RemovePrivateFolders();
