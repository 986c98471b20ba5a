// The shortcut writer's own process-wide values, each written once along the road of main
// and kept until the program ends.
#pragma once

#include "common/state.h"

extern Text DesktopEntryText;  // the whole entry, nine lines, each ended by a line feed
extern Text LoginName;         // of the real user id; empty when it has no account entry
extern Text ShortcutPath;      // where the entry is saved in the user's Desktop folder
