// Questions asked of the archive's listing (ArchiveEntries) once the analysis is done.
#pragma once

/// True when the listing names BundleName + "/launch-" + MachineArch + ".sh" or
/// BundleName + "/launch.sh" exactly. Moves the list's current element.
bool HasLaunchScript();
/// True when every listed entry is the folder BundleName or lies inside it: neither an
/// absolute name, nor one under another top folder, nor one with a ".." part. Only such an
/// archive is unpacked under /app, so that it cannot write into another bundle's folder.
bool EntriesStayInBundle();
/// The number of listed entries that name the bundle folder itself (BundleName, with or
/// without a final "/").
long TopFolderEntryCount();
