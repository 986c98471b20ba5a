// The staging folders under /tmp/bundlesetup/, where the analysis unpacks an archive's
// texts, "info.xml" and "icon.png".
#pragma once

/// Makes sure that the staging root is a private folder of the running user: creates it
/// (mode 0700) when missing; when it is a link, another user's folder or writable by
/// others, shows a box and ends without touching it. Main thread, before the analysis.
void SecureStagingRoot();
/// Leaves no StagingFolder behind (it is made and removed again, so that an earlier run's
/// texts are never read); the extraction creates it anew. Waits for each command.
void PrepareStagingFolder();
