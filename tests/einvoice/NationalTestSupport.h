// Helpers of the KSeF, ISDOC, Finvoice and catalogue tests: element names in written trees
// and well-formedness judged by xmllint.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/NationalTestInvoice.h"

namespace zef::test {

inline bool Has(const TeiXmlDocument& d, const std::string& path) { return NationalAt(d.Root(), path) != nullptr; }

// Local names of the children of the node at path, in order.
inline std::vector<std::string> ChildNames(const TeiXmlDocument& d, const std::string& path) {
  std::vector<std::string> r;
  const TeiXmlNode* n = path.empty() ? d.Root() : NationalAt(d.Root(), path);
  for (int32_t i = 0; n && i < n->Count(); ++i) r.push_back(n->GetChild(i)->LocalName());
  return r;
}

// Every text is written to a file and judged by one "xmllint --noout" run.
inline void ExpectWellFormed(const std::vector<std::string>& texts) {
  ZEF_REQUIRE(HaveProgram("xmllint"), "xmllint");
  TTempDir dir;
  std::vector<std::string> argv{"xmllint", "--noout"};
  for (size_t i = 0; i < texts.size(); ++i) {
    argv.push_back(dir.File("doc" + std::to_string(i) + ".xml"));
    WriteText(argv.back(), texts[i]);
  }
  const TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

}  // namespace zef::test
