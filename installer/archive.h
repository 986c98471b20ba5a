// Which archive is installed, and whether the running user may install it.
#pragma once

#include "common/state.h"

/// The no-parameter path: the file dialog. Sets the archive values from the chosen file, or
/// prints the not-found line and ends (cancelled), or ends with the not-found box (a file
/// name that gives no usable bundle name).
void AskForArchive();
/// Sets the archive values from the first parameter; ends with the not-found box when it
/// names no non-empty file or gives no usable bundle name.
void UseArchiveArgument(const Text& argument);
/// True when the first output line of "id -u bundleadm" is the real user id.
bool IsAdminUser();
/// Root or the account "bundleadm" passes; anyone else gets the permission box and the end.
void CheckInstallPermission();
