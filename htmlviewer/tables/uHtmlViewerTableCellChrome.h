// Call-to-action cells of mail templates: which cells draw their label as one line in a chrome
// box, and where that box and the label's paddings lie. The viewer's tests and measuring come
// through IHtmlTableCellChromeContext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

class IHtmlTableCellChromeContext {
 public:
  virtual ~IHtmlTableCellChromeContext() = default;
  // The cell's text, else the texts of its runs.
  virtual std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
  // Characters remain once line breaks, tabs and space-like characters are removed.
  virtual bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& AText) = 0;
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
  virtual float MeasureTextWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                                 float ASize, float ALetterSpacing) = 0;
};
using THtmlTableCellChromeContextRef = std::shared_ptr<IHtmlTableCellChromeContext>;

constexpr float kTableCellDefaultFontSize = 16;
constexpr float kTableCellChromeMinWidth = 72;
constexpr float kTableChromeSpacerMaxWidth = 32;
constexpr float kTableChromeCandidateMaxFontSize = 28;

// Any of button, canvas, hr, iframe, img, input, svg, table or video opens in the HTML.
bool HtmlHasVisualElementTag(const std::u16string& AHtml);
bool IsTableCellChromeCandidate(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
// No image, background image, link or visual HTML, and no meaningful text.
bool IsVisuallyEmptyTableCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
// A visually empty neighbour in the same row, at most 32 px wide, in the cell's own background
// colour: the cell is part of a wider painted button and keeps its plain layout.
bool HasAdjacentChromeSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta,
                                 int32_t AIndex, const std::vector<TRectF>& ARects,
                                 const std::vector<THtmlPaintTableCellMeta>& AMetas,
                                 const std::vector<THtmlLayoutCell>& ACells);
bool ShouldDrawTableCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta,
                               int32_t AIndex, const std::vector<TRectF>& ARects,
                               const std::vector<THtmlPaintTableCellMeta>& AMetas,
                               const std::vector<THtmlLayoutCell>& ACells);
// The border width drawn on one edge of the cell (0 when the edge is not drawn).
float TableCellChromeEdgeWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge);
// The chrome box and the label's paddings (border widths included); a cell that is no candidate,
// or has no label, keeps its rectangle and its own paddings.
TRectF ResolveTableCellChromeBox(IHtmlTableCellChromeContext* AContext, const TRectF& ACellRect,
                                 const std::u16string& ACellText, const THtmlLayoutCell& ACell, float& APaddingLeft,
                                 float& APaddingTop, float& APaddingRight, float& APaddingBottom);
