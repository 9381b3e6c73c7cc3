// First-version ZUGFeRD invoices (root "CrossIndustryDocument"): renamed into a CII D16B
// tree and read by the CII reader. Read only.
#pragma once

#include <memory>

class TeiInvoice;
class TeiXmlDocument;

// Root local name "CrossIndustryDocument" in any namespace; false for nullptr or no root.
bool EiIsZugferd1(const TeiXmlDocument* ADoc);
// A converted copy (no prefixes declared); raises EeiXmlError "Keine ZUGFeRD-1.0-Datei
// (CrossIndustryDocument)" for another root. ADoc is not changed.
std::unique_ptr<TeiXmlDocument> EiZugferd1ToCii(const TeiXmlDocument& ADoc);
std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument& ADoc);
