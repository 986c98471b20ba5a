/*
 * Builds the wait window shown during the analysis, and turns its close box or Abort button into
 * one posted EventInstallAborted.
 */
#include "installer/wait_window.h"

#include "common/catalogue.h"
#include "installer/installer_state.h"
#include "platform/events.h"
#include "platform/widgets.h"
#include "platform/windows.h"

void OpenWaitWindow(int x, int y, int width, int height) {
  plat::window_open(WaitWindow, x, y, width, height, MsgPleaseWait, plat::WINDOW_CENTRED);
  plat::widget_button(AbortButton, 190, 110, 100, 25, MsgAbort);
  plat::widget_label(WaitText, 10, 20, 280, 80, MsgAnalysingArchive);
}

int HandleAnalysisWindowEvent(int code) {
  const bool abort_clicked = code == plat::EVENT_WIDGET && plat::event_widget() == AbortButton;
  // Every other event is ignored; the handler returns 1 whatever the code.
  if (code == plat::EVENT_CLOSE || abort_clicked) plat::event_post(EventInstallAborted);
  return 1;
}
