// The PDF/UA-2 validator (ISO 14289-2): findings under the clause-test ids of the standard and
// the "Table 5." ids of the containment rules, German messages, one finding per rule id.
#pragma once

#include <string_view>
#include <vector>

#include "pdf/pdfa/zefPdf.PdfA.h"

class TpdfDocument;

// Every check once, then the checks taken over from the PDF/A-4, PDF/A-2a and PDF/UA-1
// validators. The document is only read; object-layer errors pass to the caller. Empty
// means no findings.
std::vector<TpdfAIssue> PdfValidateUA2(TpdfDocument* ADocument);
// True when a code point of the UTF-16 text lies in E000-F8FF or at F0000 and above; a high
// surrogate followed by any unit is joined with it, one at the very end stands alone.
bool HasPrivateUse(std::u16string_view AText);
