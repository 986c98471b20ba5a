// The chains of symbolic links from the shorter names of a versioned shared object to the
// file itself. Every link of a chain holds the full path of the versioned file.
#pragma once

#include <vector>

#include "platform/folder_handle.h"
#include "platform/text.h"

/// The scanned folder: its path (ending in "/") and the folder itself, held open.
struct ScannedFolder {
  plat::Text path;
  plat::FolderHandle folder;
};

/// The link names of a chain for a version after ".so" (libz.so.1.2.11: libz.so.1.2,
/// libz.so.1, libz.so), in order: the final "." and run of letters and digits dropped
/// again and again, until a name ends in ".so" or nothing is left to drop. Needs the
/// expressions of CreateLinkExpressions.
std::vector<plat::Text> VersionChainNames(const plat::Text& target);
/// The link names of a chain for a version before ".so" (libfoo-1.2.so: libfoo-1.so,
/// libfoo.so), in order: a "." and run before the final ".so" dropped again and again,
/// then once a "-" and run before it; that last name is the one before it when there is
/// no such run. Needs the expressions of CreateLinkExpressions.
std::vector<plat::Text> DashVersionChainNames(const plat::Text& target);

/// For each name of VersionChainNames(target), in order: prints name + " (-> " + target +
/// ")", then makes the link (MakeSymbolicLink) in the name's folder below scanned, reached
/// without following links and without a step out of a folder owner's reach (OwnerRule::
/// kWithinReach): a name whose folder is no longer a folder there, or is reached only by
/// such a step, gets no link.
void LinkVersionChain(const ScannedFolder& scanned, const plat::Text& target);
/// The same over DashVersionChainNames(target).
void LinkDashVersionChain(const ScannedFolder& scanned, const plat::Text& target);

/// Makes the entry leaf of the open folder a symbolic link holding target, with "ln"
/// started through PATH in that folder and waited for. Nothing is started when leaf is no
/// plain name, is a non-empty file, or is a symbolic link (neither is followed). Never
/// replaces or enters an existing entry: "ln" refuses when leaf exists in any form (its
/// message reaches standard error; nothing is reported here).
void MakeSymbolicLink(const plat::FolderHandle& folder, const plat::Text& target,
                      const plat::Text& leaf);
