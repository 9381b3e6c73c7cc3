// Shared helpers of the e-invoice tests: oracle tools and Python scripts beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

inline std::string EinvoiceTestDir() { return std::string(ZEF_SOURCE_DIR) + "/tests/einvoice"; }

inline bool HavePython() { return FileExists("/usr/bin/python3"); }

// A UBL invoice or credit note of the given content, with the document's and the component
// libraries' namespaces declared.
inline std::string UblDocument(bool ACredit, const std::string& ABody) {
  const std::string root = ACredit ? "CreditNote" : "Invoice";
  return "<" + root + " xmlns=\"" + std::string(ACredit ? kEiUblCreditNote : kEiUblInvoice) + "\" xmlns:cac=\"" +
         std::string(kEiUblCac) + "\" xmlns:cbc=\"" + std::string(kEiUblCbc) + "\">" + ABody + "</" + root + ">";
}

}  // namespace zef::test
