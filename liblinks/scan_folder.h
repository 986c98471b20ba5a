// The folder that bundlelibs scans, taken from its parameter, and the paths below it.
#pragma once

#include "platform/text.h"

/// The parameter without surrounding blanks and without its trailing run of "/", followed by
/// one "/": "/opt/x", "/opt/x///" and " /opt/x " all give "/opt/x/"; "/", "" and blanks
/// alone give "/". A relative parameter is taken under current_folder (absolute, ending in
/// "/"), so that the paths printed, and the links made from them, name the same files from
/// any folder, and no path handed to a command begins with "-".
plat::Text ScanFolderFor(const plat::Text& parameter, const plat::Text& current_folder);

/// The path that is opened for the parameter: without surrounding blanks, relative ones
/// left relative (they are walked from the current folder itself, not from its name); ""
/// and blanks alone give "/", as for ScanFolderFor.
plat::Text FolderToOpen(const plat::Text& parameter);

/// The path of a name that "find ." printed in scan_folder: "./lib/a" gives scan_folder +
/// "lib/a"; a name without the leading "./" is put after scan_folder as it is.
plat::Text FoundPathFor(const plat::Text& scan_folder, const plat::Text& name);

/// Splits a path that begins with scan_folder into the folder below scan_folder that holds
/// it (empty for scan_folder itself; no leading or trailing "/") and its last part. False,
/// with both left empty, when path does not begin with scan_folder.
bool SplitBelow(const plat::Text& scan_folder, const plat::Text& path, plat::Text& folder,
                plat::Text& leaf);
