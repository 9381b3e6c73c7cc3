// An oracle tool that a test needs: missing, the test is skipped locally but fails when the
// environment variable CI is set, so that a build machine cannot pass by not checking.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"

#define ZEF_REQUIRE_TOOL(name)                                                      \
  do {                                                                              \
    if (!zef::test::HaveProgram(name)) {                                            \
      if (std::getenv("CI")) FAIL() << (name) << " fehlt (scripts/install-deps)";   \
      GTEST_SKIP() << (name) << " missing";                                        \
    }                                                                               \
  } while (0)
