// The PDF/UA-1 validator (ISO 14289-1): findings under the clause-test ids of the standard
// with German messages, one finding per rule id.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/pdfa/zefPdf.PdfA.h"

class TpdfDocument;

// Every check once, then the checks shared with PDF/A merged by rule id. The document is
// only read; object-layer errors pass to the caller. Empty means no findings.
std::vector<TpdfAIssue> PdfValidateUA1(TpdfDocument* ADocument);
// APart := the integer value of pdfuaid:part in the XMP packet, 0 when absent or not an
// integer; true when APart > 0.
bool PdfClaimedUA(TpdfDocument* ADocument, int32_t& APart);
// Language-tag syntax only: pieces split at "-", each 1 to 8 characters; the first of
// ASCII letters, the later ones of ASCII letters and digits.
bool IsValidLangTag(std::string_view S);
