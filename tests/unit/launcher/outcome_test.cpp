// Unit tests of what follows a run: the result line and whether the question is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launch.h"
#include "launcher/termination_question.h"
#include "platform/text.h"

namespace {

using plat::from_utf8;
using plat::to_utf8;

// ResultLine joins the name, a colon, a blank and the code. The name is used as it stands: an
// empty name leaves ": 2", and a name holding its own ": " keeps it.
TEST(ResultLine, NameColonCode) {
  struct Case {
    std::string name;
    int code;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"Hello", 0, "Hello: 0"},
      {"Hello", 255, "Hello: 255"},
      {"", 2, ": 2"},
      {"a: b", 1, "a: b: 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf8(ResultLine(from_utf8(c.name), c.code)), c.line);
}

// The question is asked only when the code is nonzero and the address is non-empty. Nothing is
// trimmed, so a lone blank counts as an address: 255 with " " asks.
TEST(ShouldAskAboutTermination, OnlyAFailedRunWithAnAddress) {
  struct Case {
    int code;
    std::string email;
    bool ask;
  };
  const std::vector<Case> cases = {
      {0, "dev@example.org", false}, {0, "", false}, {2, "", false},
      {2, "dev@example.org", true},  {1, "x", true}, {255, " ", true},
  };
  for (const Case& c : cases) {
    // The streamed code and address name the failing row.
    EXPECT_EQ(ShouldAskAboutTermination(c.code, from_utf8(c.email)), c.ask)
        << c.code << " " << c.email;
  }
}

}  // namespace
