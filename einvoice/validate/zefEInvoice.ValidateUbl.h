// The EN 16931 rules judged on the XML of a UBL invoice or credit note: every rule takes its
// own context elements and tests the elements, texts and attributes there, as the UBL binding
// of the standard states them, so a fragment is judged as the document it is and not as the
// model a reader makes of it.
#pragma once

#include <memory>
#include <vector>

#include "einvoice/validate/zefEInvoice.Validate.h"

class TeiXmlDocument;

class TeiDocumentFindings {
 public:
  std::vector<TeiFinding> Findings;
  // Set when a sum overflowed: reading goes on, the validation raises EeiDecimalError with it.
  std::string Overflow;
};

// nullptr when the root is no UBL Invoice or CreditNote; never raises.
std::shared_ptr<const TeiDocumentFindings> EiJudgeUbl(const TeiXmlDocument& ADoc);
