// Shared helpers of the e-invoice tests: oracle tools and Python scripts beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/TestSupport.h"

// Skips a test without the tool locally; on CI a missing oracle is a failure.
#define ZEF_EI_REQUIRE(cond, what)                        \
  do {                                                    \
    if (!(cond)) {                                        \
      if (std::getenv("CI")) FAIL() << what << " missing on CI"; \
      GTEST_SKIP() << what << " missing";                 \
    }                                                     \
  } while (0)

namespace zef::test {

inline std::string EinvoiceTestDir() { return std::string(ZEF_SOURCE_DIR) + "/tests/einvoice"; }

inline bool HavePython() { return FileExists("/usr/bin/python3"); }

inline bool HavePythonModule(const std::string& AModule) {
  return HavePython() && RunProgram({"/usr/bin/python3", "-c", "import " + AModule}).ExitCode == 0;
}

}  // namespace zef::test
