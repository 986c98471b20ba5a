// The classes of shared-object names that bundlelibs links, told apart by regular expressions.
#pragma once

#include "platform/text.h"

enum LibraryClass : int {
  kNoClass = 0,
  kVersionAfterSo = 1,   // libz.so.1.2.11: a version after ".so"
  kVersionBeforeSo = 2,  // libfoo-1.2.so: a version between "-" and a final ".so"
  kVersionAroundSo = 3,  // libbar-2.0.so.5: a version on both sides of ".so"
};

// Numbers of the expressions in the layer's table.
constexpr int kClass1Expression = 1;
constexpr int kClass2Expression = 2;
constexpr int kClass3Expression = 3;
constexpr int kLastPartExpression = 4;      // "[.][0-9a-zA-Z]+$"
constexpr int kPartBeforeSoExpression = 5;  // "[.][0-9a-zA-Z]+[.]so$"
constexpr int kDashPartExpression = 6;      // "[-][0-9a-zA-Z]+[.]so$"

/// Compiles expressions 1 to 6 in number order; 1 to 3 begin with scan_folder as literal
/// text (it matches only itself, whatever characters it holds).
void CreateLinkExpressions(const plat::Text& scan_folder);

/// The class of a path that "find" printed: the first of expressions 1, 2, 3 that matches
/// anywhere in it, kNoClass when none does.
LibraryClass ClassOfFoundPath(const plat::Text& path);
