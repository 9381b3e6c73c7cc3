// Comparison of two versions of a document: page matching, word-level text changes with
// their positions, areas that render differently, and the summary and comparison report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

enum TpdfChangeKind : uint8_t { ckInserted = 0, ckDeleted, ckChanged };

struct TpdfTextChange {
  TpdfChangeKind Kind = ckChanged;
  std::string OldText, NewText;  // the words joined by one space; empty for the side without words
  int32_t OldPage = -1, NewPage = -1;
  std::vector<TpdfQuad> OldQuads, NewQuads;  // user space of OldPage and NewPage
};

struct TpdfPageMatch {
  int32_t OldPage = -1, NewPage = -1;  // -1 for a page present in one version only
};

struct TpdfVisualChange {
  int32_t OldPage = -1, NewPage = -1;
  std::vector<TpdfRect> Rects;  // user space of the new page
};

struct TpdfCompareResult {
  std::vector<TpdfPageMatch> Pages;
  std::vector<TpdfTextChange> Text;
  std::vector<TpdfVisualChange> Visual;
  int32_t Inserted() const;
  int32_t Deleted() const;
  int32_t Changed() const;
  int32_t PagesInserted() const;
  int32_t PagesDeleted() const;
  bool Identical() const;
};

// Renders the page's crop box at ADpi into RGBA bytes, rows from the top without gaps;
// empty for no raster. Two renderings of the same page must be byte-identical.
using TpdfPageRaster =
    std::function<TBytes(TpdfDocument* ADocument, int32_t APageIndex, int32_t ADpi, int32_t& AWidth, int32_t& AHeight)>;

// Reads both documents and changes neither; ARaster may be empty (no graphic comparison).
// Errors of text extraction and of the raster callable pass through.
TpdfCompareResult PdfCompare(TpdfDocument* AOldDocument, TpdfDocument* ANewDocument, const TpdfPageRaster& ARaster);

// The German summary; "Keine Unterschiede gefunden." exactly when AResult is identical.
std::string PdfCompareSummary(const TpdfCompareResult& AResult);
// A new document: a cover page with the summary, then the pages of ANewDocument with an
// annotation on every difference. AResult must come from comparing these two documents.
std::unique_ptr<TpdfDocument> PdfCompareReport(TpdfDocument* AOldDocument, TpdfDocument* ANewDocument,
                                               const TpdfCompareResult& AResult, const std::string& AOldLabel,
                                               const std::string& ANewLabel);
// At most AMax code points: the first AMax - 1 followed by "…" when longer.
std::string PdfShortenText(const std::string& S, int32_t AMax);

// The building blocks of the comparison, used by its tests and benchmark.
namespace zef::pdf::compare {

struct TWord {
  std::string Text;
  int32_t Page = 0;
  int32_t Start = 0;  // UTF-16 position in the page text
  int32_t Len = 0;    // UTF-16 units
  int32_t Line = 0;   // line index in the whole document
};

enum TOp : uint8_t { opEqual = 0, opInsert, opDelete };

// The word and line model of one version.
class TDocWords {
 public:
  std::vector<TWord> Words;
  std::vector<std::unique_ptr<TpdfPageText>> Texts;  // index = page index
  std::vector<std::string> LineTexts;
  std::vector<int32_t> LineFirst;  // index in Words of each line's first word
};

// The trace of the forward pass is kept only up to this many bytes; an alignment that needs
// more is finished by the linear-space pass, which finds a script of the same length.
inline constexpr int64_t kPdfDiffTraceBudget = int64_t(64) << 20;

}  // namespace zef::pdf::compare

std::unique_ptr<zef::pdf::compare::TDocWords> PdfCollectWords(TpdfDocument* ADocument);
std::vector<int32_t> PdfInternTexts(const std::vector<std::string>& ATexts,
                                    std::unordered_map<std::string, int32_t>& AIds);
// A shortest edit script from A (old) to B (new) with at most AMaxEdits edits; false (and
// AOps empty) when there is none. On equal paths the deletion is preferred. ATraceBudget
// bounds the bytes of the backtrack trace; past it the linear-space pass takes over.
bool PdfDiffSequences(const std::vector<int32_t>& A, const std::vector<int32_t>& B, int32_t AMaxEdits,
                      std::vector<zef::pdf::compare::TOp>& AOps,
                      int64_t ATraceBudget = zef::pdf::compare::kPdfDiffTraceBudget);
std::vector<TpdfPageMatch> PdfMatchPages(const zef::pdf::compare::TDocWords& AOld,
                                         const zef::pdf::compare::TDocWords& ANew, int32_t AOldCount,
                                         int32_t ANewCount);
std::vector<TpdfTextChange> PdfCompareText(const zef::pdf::compare::TDocWords& AOld,
                                           const zef::pdf::compare::TDocWords& ANew);
void PdfDiffWordRange(const zef::pdf::compare::TDocWords& AOld, const zef::pdf::compare::TDocWords& ANew,
                      int32_t AOldFirst, int32_t AOldLast, int32_t ANewFirst, int32_t ANewLast,
                      std::vector<TpdfTextChange>& AChanges);
void PdfAddTextChange(std::vector<TpdfTextChange>& AChanges, const zef::pdf::compare::TDocWords& AOld,
                      const zef::pdf::compare::TDocWords& ANew, int32_t AOldFirst, int32_t AOldLast,
                      int32_t ANewFirst, int32_t ANewLast);
std::vector<TpdfQuad> PdfWordQuads(const zef::pdf::compare::TDocWords& AWords, int32_t AFirst, int32_t ALast,
                                   int32_t& APage);
std::string PdfWordRangeText(const zef::pdf::compare::TDocWords& AWords, int32_t AFirst, int32_t ALast);
std::vector<TpdfVisualChange> PdfCompareRasters(TpdfDocument* AOldDocument, TpdfDocument* ANewDocument,
                                                const std::vector<TpdfPageMatch>& APages,
                                                const TpdfPageRaster& ARaster);
