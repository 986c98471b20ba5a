// Unit tests of the names of the link chains, one row per kind of name.
#include "liblinks/chains.h"

#include <gtest/gtest.h>

#include <vector>

#include "liblinks/classify.h"

namespace {

struct ChainCase {
  plat::Text target;  // under /opt/x/
  std::vector<plat::Text> names;
};

std::vector<plat::Text> InFolder(const std::vector<plat::Text>& names) {
  std::vector<plat::Text> paths;
  for (const plat::Text& name : names) paths.push_back(u"/opt/x/" + name);
  return paths;
}

TEST(VersionChainNames, Table) {
  CreateLinkExpressions(u"/opt/x/");
  const std::vector<ChainCase> cases = {
      {u"libz.so.1.2.11", {u"libz.so.1.2", u"libz.so.1", u"libz.so"}},
      {u"libfoo-bar.so.1", {u"libfoo-bar.so"}},
      {u"libfoo.so.1.debug", {u"libfoo.so.1", u"libfoo.so"}},
      {u"libfoo.so.1~", {}},
      {u"libfoo.socket", {u"libfoo"}},
      {u"libfoo.so.so", {}},
      {u"libbar-2.0.so.5", {u"libbar-2.0.so"}},
      {u"libfoo-1.2.3.so.4.5", {u"libfoo-1.2.3.so.4", u"libfoo-1.2.3.so"}},
      // A point in the folder's name is never reached: the chain stops at ".so".
      {u"libGL.so.1", {u"libGL.so"}},
  };
  for (const ChainCase& c : cases) {
    EXPECT_EQ(VersionChainNames(u"/opt/x/" + c.target), InFolder(c.names))
        << plat::to_utf8(c.target);
  }
}

TEST(DashVersionChainNames, Table) {
  CreateLinkExpressions(u"/opt/x/");
  const std::vector<ChainCase> cases = {
      {u"libfoo-1.2.3.so", {u"libfoo-1.2.so", u"libfoo-1.so", u"libfoo.so"}},
      {u"libfoo-bar-1.2.so", {u"libfoo-bar-1.so", u"libfoo-bar.so"}},
      {u"libx-1.so", {u"libx.so"}},
      {u"libfoo-1.2.so", {u"libfoo-1.so", u"libfoo.so"}},
      // Neither expression changes the name: the last name is the target itself.
      {u"libfoo-1-.so", {u"libfoo-1-.so"}},
      // The last step finds nothing and names the previous link again.
      {u"libfoo-1.2-.3.so", {u"libfoo-1.2-.so", u"libfoo-1.2-.so"}},
  };
  for (const ChainCase& c : cases) {
    EXPECT_EQ(DashVersionChainNames(u"/opt/x/" + c.target), InFolder(c.names))
        << plat::to_utf8(c.target);
  }
}

}  // namespace
