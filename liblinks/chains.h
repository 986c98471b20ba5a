// The chains of symbolic links from the shorter names of a versioned shared object to the
// file itself. Every link of a chain holds the full path of the versioned file.
#pragma once

#include <vector>

#include "platform/text.h"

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
/// ")", then MakeSymbolicLink(target, name).
void LinkVersionChain(const plat::Text& target);
/// The same over DashVersionChainNames(target).
void LinkDashVersionChain(const plat::Text& target);

/// Makes link a symbolic link holding target, with "ln" started through PATH and waited
/// for, unless link already resolves to a non-empty file. Never replaces or enters an
/// existing path: "ln" refuses when link exists in any form (its message reaches standard
/// error; nothing is reported here).
void MakeSymbolicLink(const plat::Text& target, const plat::Text& link);
