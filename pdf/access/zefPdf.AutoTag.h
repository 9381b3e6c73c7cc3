// Page layout analysis: the content of a page as typed blocks in reading order (paragraphs,
// headings, list items, figures, table cells, artifacts and loose paths, images and forms),
// each with the content operators that draw it; the base of tagging, block editing and export.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/image/zefPdf.Color.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

struct TpdfAutoTagOptions {
  std::string Lang;   // language tag for the catalog; empty keeps an existing one, else "de-DE"
  std::string Title;  // empty: from the document information, else derived
  bool PdfA = true;   // also convert to a PDF/A flavour of level A
  static TpdfAutoTagOptions Default() { return {}; }
};

struct TpdfAutoTagResult {
  bool Tagged = false;
  int32_t Paragraphs = 0;
  int32_t Headings = 0;
  int32_t Lists = 0;
  int32_t Figures = 0;
  int32_t Tables = 0;
  int32_t Links = 0;
  int32_t Annotations = 0;
  int32_t Artifacts = 0;
  std::vector<std::string> Notes;    // German report lines
  std::vector<std::string> Outline;  // one diagnostic line per block
};

// Makes an untagged document accessible in place (the caller saves it): optionally PDF/A
// level A first, then the structure tree with the rewritten page contents, and the document
// properties PDF/UA-1 asks for. Returns the German report lines. A document whose pages
// carry MCID marks without a structure tree is refused and left unchanged. Errors of the
// object model, the parser and the structure tree propagate.
std::vector<std::string> PdfAutoTag(TpdfDocument* Doc, const TpdfAutoTagOptions& Options);
// The tagging job alone: structure tree and page contents, no document properties.
TpdfAutoTagResult RunTagger(TpdfDocument* Doc, const TpdfAutoTagOptions& Options);
// The PDF/UA identification and, when missing, the title in the XMP packet.
void UpdateUAMetadata(TpdfDocument* Doc, const std::string& Title);

// One content operator of a page with the state in force when it was read. Boxes are in
// page space (default user space after every transformation of the content, y upwards).
struct TpdfPageOp {
  std::string Name;  // the operator keyword ("Tj", "re", "BDC", ...)
  int32_t OpStart = 0;   // offset in the content bytes where reading of the operation began
  int32_t OpEnd = 0;     // offset just after the keyword (after the image data for BI)
  int32_t PathStart = -1;  // path painting: index of the first operator of its path
  bool InBT = false;
  int32_t QDepth = 0;
  TpdfMatrix CTM;
  TpdfRGB Fill;
  std::string FontRes;  // resource name of the font in force, without slash
  double FontSize = 0;
  TpdfRect Box;
  bool HasBox = false;
  std::u16string Text;  // text-showing operators: the text they show
};

enum TpdfLayoutKind : uint8_t {
  lkParagraph = 0,
  lkHeading,
  lkListItem,
  lkFigure,
  lkTable,
  lkCell,
  lkArtifact,
  lkImage,
  lkPath,
  lkForm
};

struct TpdfLayoutBlock {
  TpdfLayoutKind Kind = lkParagraph;
  int32_t Level = 0;  // 1 to 6 for headings
  TpdfRect Box;
  std::u16string Text;  // the trimmed line texts joined by single spaces
  double FontSize = 0;
  bool Bold = false;
  std::string FontName;  // BaseFont of the first text operator, without subset tag
  std::vector<int32_t> Ops;  // indices into TpdfPageLayout::Ops, ascending, never empty
  int32_t Table = 0;  // cells: table index on the page, grid position and spans
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t RowSpan = 0;
  int32_t ColSpan = 0;
  bool IsHeader = false;
};

// A snapshot of one analysed page; it refers to no object of the document and is stale
// once the page content changes.
class TpdfPageLayout {
 public:
  int32_t PageIndex = 0;
  TBytes Data;  // the page's content bytes; every OpStart and OpEnd is an offset into it
  std::vector<TpdfPageOp> Ops;
  // Flow blocks in reading order, then table cells table by table, then the image, form and
  // path operators that belong to no other block, in content order.
  std::vector<TpdfLayoutBlock> Blocks;
  // The block under a page-space point (boxes widened by 2; text blocks win over others,
  // then the smaller box); table and artifact blocks are never hit; -1 for none.
  int32_t BlockAt(const TpdfPoint& P) const;
};

// Analyses page APageIndex (zero-based) without changing the document. A page index outside
// the document raises the EpdfError of TpdfDocument::GetPage; errors of the content parser and
// the text extractor propagate.
std::unique_ptr<TpdfPageLayout> PdfAnalyzePage(TpdfDocument* ADoc, int32_t APageIndex);
