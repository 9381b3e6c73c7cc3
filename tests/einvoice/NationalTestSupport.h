// Helpers of the national syntax tests: element paths in written trees and well-formedness
// judged by xmllint.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/zefEInvoice.Xml.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

// "A/B/C": the first child of each name by local name; nullptr when one is missing.
inline const TeiXmlNode* NodeAt(const TeiXmlNode* n, const std::string& path) {
  size_t start = 0;
  while (n && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const TeiXmlNode* next = nullptr;
    for (int32_t i = 0; i < n->Count() && !next; ++i)
      if (n->GetChild(i)->LocalName() == name) next = n->GetChild(i);
    n = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return n;
}

inline std::string TextAt(const TeiXmlDocument& d, const std::string& path) {
  const TeiXmlNode* n = NodeAt(d.Root(), path);
  return n ? n->Text() : "<missing>";
}

inline bool Has(const TeiXmlDocument& d, const std::string& path) { return NodeAt(d.Root(), path) != nullptr; }

// Local names of the children of the node at path, in order.
inline std::vector<std::string> ChildNames(const TeiXmlDocument& d, const std::string& path) {
  std::vector<std::string> r;
  const TeiXmlNode* n = path.empty() ? d.Root() : NodeAt(d.Root(), path);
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
