// The EN 16931 rules judged on the XML of a CII invoice: every rule takes its own context
// elements and tests the elements, texts and attributes there, as the CII binding of the
// standard states them, so a fragment is judged as the document it is and not as the model a
// reader makes of it.
#pragma once

#include <memory>

#include "einvoice/validate/zefEInvoice.ValidateUbl.h"

// nullptr when the root is no CII CrossIndustryInvoice; never raises.
std::shared_ptr<const TeiDocumentFindings> EiJudgeCii(const TeiXmlDocument& ADoc);
