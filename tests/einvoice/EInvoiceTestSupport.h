// Shared helpers of the e-invoice tests: oracle tools and Python scripts beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/TestSupport.h"

namespace zef::test {

inline std::string EinvoiceTestDir() { return std::string(ZEF_SOURCE_DIR) + "/tests/einvoice"; }

inline bool HavePython() { return FileExists("/usr/bin/python3"); }

}  // namespace zef::test
