// Word-processing documents (DOCX) to PDF pages: the package's styles, numbering, page
// set-up and body become a flow document, which the typesetter sets into new pages.
#pragma once

#include <memory>

#include "pdf/office/zefPdf.Flow.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

// A ZIP package holding "word/document.xml"; damaged data counts as no DOCX.
bool PdfIsDocx(const TBytes& AData);
// The flow document of the package; the caller owns it. Raises for a damaged package,
// a package without document part or body, and XML syntax errors.
std::unique_ptr<TpdfFlowDocument> PdfReadDocx(const TBytes& AData);
// Appends the converted pages to ADoc.
void PdfImportDocx(TpdfDocument& ADoc, const TBytes& AData);
