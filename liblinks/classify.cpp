/*
 * Compiles the six expressions that sort found paths into library classes and shorten names into
 * link chains, and tests a path against the three class expressions in order.
 */
#include "liblinks/classify.h"

#include "platform/regex.h"

void CreateLinkExpressions(const plat::Text& scan_folder) {
  const plat::Text folder = plat::regex_escape(scan_folder);
  // A pattern that does not compile never matches; its class then stays empty.
  plat::regex_create(kClass1Expression, folder + u"lib[a-zA-Z_0-9-]+[.]so[.0-9a-zA-Z]+");
  plat::regex_create(kClass2Expression, folder + u"lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so$");
  plat::regex_create(kClass3Expression,
                     folder + u"lib[a-zA-Z_0-9]+-[-.0-9a-zA-Z]+[.]so[.0-9a-zA-Z]+");
  plat::regex_create(kLastPartExpression, u"[.][0-9a-zA-Z]+$");
  plat::regex_create(kPartBeforeSoExpression, u"[.][0-9a-zA-Z]+[.]so$");
  plat::regex_create(kDashPartExpression, u"[-][0-9a-zA-Z]+[.]so$");
}

LibraryClass ClassOfFoundPath(const plat::Text& path) {
  // Order matters: libbar-2.so.5 matches expression 1, whose run admits "-", so it lands in class
  // 1 although expression 3 matches it too.
  if (plat::regex_match(kClass1Expression, path)) return kVersionAfterSo;
  if (plat::regex_match(kClass2Expression, path)) return kVersionBeforeSo;
  if (plat::regex_match(kClass3Expression, path)) return kVersionAroundSo;
  return kNoClass;
}
