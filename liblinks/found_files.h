// The regular files below the scanned folder, as "find" lists them, sorted into the classes.
#pragma once

#include "platform/collections.h"
#include "platform/folder_handle.h"
#include "platform/programs.h"
#include "platform/text.h"

/// Starts "find" in the open folder for its regular files at any depth, names ended by NUL
/// bytes so that a name holding a line end stays one name. 0 when "find" cannot be started.
plat::ProgramHandle StartFind(const plat::FolderHandle& folder);

/// Reads every name that find prints until its end, and waits for that end. Each name is
/// taken as its path under scan_folder (FoundPathFor): a path of class 1, 2 or 3
/// (ClassOfFoundPath) is added to the end of that list, any other is printed after "DERP ".
/// A name cut off by an early end of find is dropped. last holds the path last read.
void SortFoundFiles(plat::ProgramHandle find, const plat::Text& scan_folder, plat::Text& last,
                    plat::TextList& type1, plat::TextList& type2, plat::TextList& type3);
