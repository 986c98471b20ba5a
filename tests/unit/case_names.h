// Names of the cases of a parameterised test, the same in every build: a case's
// description, where gtest would otherwise print its raw bytes (pointers among them).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace scratch {

/// The case's description (its member what) with every character that a test name may
/// not hold made "_"; for INSTANTIATE_TEST_SUITE_P's name generator.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

}  // namespace scratch
