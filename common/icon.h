// The bundle icon and the root test.
#pragma once

/// Makes BundlePath + "/icon.png" the default window icon when it is a non-empty file that
/// a decoder reads; otherwise nothing, silently.
void SetBundleIcon();
/// True when the real user id is 0.
bool IsRootUser();
