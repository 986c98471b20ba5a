// The main of the unit tests that walk, merge and remove trees: confined before any test
// runs (confine.h). Listing the tests, as CTest's discovery does, needs no confinement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "confine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!testing::GTEST_FLAG(list_tests)) {
    std::string why;
    if (!confined::Confine(why)) {
      std::fprintf(stderr,
                   "%s: cannot confine the tests (%s).\n"
                   "They walk, merge and remove trees and run only where a walk that escapes "
                   "finds nothing of the machine's: in a mount namespace of their own whose "
                   "root is a tmpfs. Run them as root, or as a user where unprivileged user "
                   "namespaces are allowed (user.max_user_namespaces above 0, and where "
                   "the kernel has them kernel.unprivileged_userns_clone=1 and "
                   "kernel.apparmor_restrict_unprivileged_userns=0).\n",
                   argv[0], why.c_str());
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
