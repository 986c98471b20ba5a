/*
 * The three process-wide values that the shortcut writer's steps fill in turn.
 */
#include "shortcut/shortcut_state.h"

Text DesktopEntryText;
Text LoginName;
Text ShortcutPath;
