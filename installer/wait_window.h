// WaitWindow: stands while the archive is analysed; its Abort button and close box abort.
#pragma once

/// Opens WaitWindow (centred, fixed size width x height) with AbortButton and WaitText.
void OpenWaitWindow(int x, int y, int width, int height);
/// A close request or a click on AbortButton posts EventInstallAborted; nothing else does
/// anything. Returns 1.
int HandleAnalysisWindowEvent(int code);
