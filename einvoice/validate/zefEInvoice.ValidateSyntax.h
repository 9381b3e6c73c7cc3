// The syntax rules of the two EN 16931 bindings (CII-DT, CII-SR, UBL-DT, UBL-SR, UBL-CR): which
// elements and attributes the syntax allows but the standard leaves out, and how often others
// may stand. Each rule takes its context as the artefact does: of the contexts that match an
// element, only the one listed first judges it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "einvoice/validate/zefEInvoice.Validate.h"

class TeiXmlNode;

enum TeiSyntaxBinding : uint8_t { sbCii, sbUbl };

// Appends the findings of every syntax rule of the binding on the document under ARoot.
void EiJudgeSyntax(TeiSyntaxBinding ABinding, const TeiXmlNode* ARoot, std::vector<TeiFinding>& AOut);

struct TeiSyntaxRuleInfo {
  std::string Id;
  bool Fatal = true;
  // The context as the table writes it, and the test's path; empty for rules written out.
  std::string Context, Path;
  char Kind = 'A';
};
std::vector<TeiSyntaxRuleInfo> EiSyntaxRules(TeiSyntaxBinding ABinding);
