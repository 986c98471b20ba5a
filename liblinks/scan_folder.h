// The folder that bundlelibs scans, taken from its parameter.
#pragma once

#include "platform/text.h"

/// The parameter without surrounding blanks and without its trailing run of "/", followed by
/// one "/": "/opt/x", "/opt/x///" and " /opt/x " all give "/opt/x/"; "/", "" and blanks
/// alone give "/". A relative parameter is taken under current_folder (absolute, ending in
/// "/"), so that the paths that "find" prints, and the links made from them, name the same
/// files from any folder, and no path handed to a command begins with "-".
plat::Text ScanFolderFor(const plat::Text& parameter, const plat::Text& current_folder);
