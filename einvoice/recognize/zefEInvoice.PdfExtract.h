// Page layout of invoice capture from a PDF: text runs, ruling lines and the mapping between
// PDF user space and layout coordinates; the layout of scanned pages through text recognition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "pdf/core/zefPdf.Types.h"
#include "platform/os/ocr/zefOs.TextRecognition.h"

class TpdfDocument;
class TpdfPage;

// User space of the page to layout coordinates: crop box to the origin, then the rotation.
TpdfMatrix EiPageMatrix(TpdfPage* APage);
// Maps two corners; exact for the axis-aligned page matrices.
TeiRect EiMapRect(const TpdfMatrix& M, const TpdfRect& R);
TeiRect EiPdfToLayoutRect(TpdfDocument* ADoc, int32_t APageIndex, const TpdfRect& R);
TpdfRect EiLayoutToPdfRect(TpdfDocument* ADoc, int32_t APageIndex, const TeiRect& R);
// One empty page per document page, no lines or rules.
std::unique_ptr<TeiDocumentLayout> EiEmptyLayout(TpdfDocument* ADoc);
// "bold", "black", "heavy" or "semibold" in the name, or a name ending in ",b" or "-bd".
bool EiIsBoldFontName(const std::string& AFontName);

// Limits of the rule walk of one page.
struct TeiRuleLimits {
  // Nesting of page content and form XObjects.
  static constexpr int32_t kMaxNesting = 9;
  // The walk stops once more rules than this were found.
  static constexpr size_t kMaxRules = 4000;
  // Forms calling forms many times on every level multiply the walk: the page stops after
  // this many form walks or operators and keeps the rules found so far.
  static constexpr int64_t kMaxFormWalks = 10000;
  static constexpr int64_t kMaxOperators = 2000000;
};

// The ruling lines of one page in layout coordinates; errors of the walk end it quietly.
std::vector<TeiRule> PageRules(TpdfDocument* ADoc, TpdfPage* APage, const TpdfMatrix& APageMatrix);
// The layout of all pages from the PDF text. ANoText receives the ascending indexes of pages
// whose text could not be read or that have 4 characters or fewer.
std::unique_ptr<TeiDocumentLayout> EiExtractLayout(TpdfDocument* ADoc, std::vector<int32_t>& ANoText);
std::unique_ptr<TeiDocumentLayout> EiPdfLayout(TpdfDocument* ADoc);
// The invoice compared with the visible text of the document; the recogniser reads the layout.
TeiConsistencyReport EiPdfConsistency(TpdfDocument* ADoc, const TeiInvoice& AInvoice);

// The layout with recognised text on the pages without usable text (or on every page when
// AOnlyMissing is false); the other pages keep the words of their PDF text. Errors of the
// callbacks reach the caller. AProgress may be empty.
std::unique_ptr<TeiDocumentLayout> EiOcrLayout(TpdfDocument* ADoc, const TpdfOcrEngine& AEngine,
                                               const TpdfPageRgbaRaster& ARaster, const std::string& ALanguage,
                                               bool AOnlyMissing, const TpdfOcrProgress& AProgress, double ADpi);
