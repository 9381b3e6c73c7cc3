/*
 * Decides which table cells are drawn as a button-like chrome box and works out that box with the
 * label's paddings. ShouldDrawTableCellChrome accepts a cell that passes the candidate test and
 * has no spacer cell beside it. ResolveTableCellChromeBox repeats the candidate test itself but
 * not the spacer test, so a caller that cares about spacers has to ask ShouldDrawTableCellChrome
 * as well. Nothing is kept between calls; text and action-cell questions go to the context passed
 * in.
 */
#include "htmlviewer/tables/uHtmlViewerTableCellChrome.h"

#include <algorithm>
#include <array>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

using zef::html::detail::TrimmedView;

namespace html_table_cell_chrome {

bool IsTrimmedEmpty(const std::u16string& AText) { return TrimmedView(AText).empty(); }

float RectWidth(const TRectF& R) { return R.Right - R.Left; }
float RectHeight(const TRectF& R) { return R.Bottom - R.Top; }

}  // namespace html_table_cell_chrome

using namespace html_table_cell_chrome;

// Lowers only A to Z in a copy, then looks for each tag opening as a plain substring, so
// attributes after the tag name do not matter.
bool HtmlHasVisualElementTag(const std::u16string& AHtml) {
  static const std::array<std::u16string_view, 9> kTags = {u"<button", u"<canvas", u"<hr",  u"<iframe", u"<img",
                                                           u"<input",  u"<svg",    u"<table", u"<video"};
  std::u16string lower(AHtml);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (std::u16string_view tag : kTags)
    if (lower.find(tag) != std::u16string::npos) return true;
  return false;
}

// Inline chrome settles the answer at once, but only with a context: a null one yields false even
// then. Other cells must first look like an action by their own fields, and only then is the
// context asked to confirm it.
bool IsTableCellChromeCandidate(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell) {
  if (!AContext) return false;
  if (ACell.HasInlineChrome) return true;
  const bool fullBorder = ACell.BorderWidth > 0 && ACell.BorderEdges.Contains(hbeTop) &&
                          ACell.BorderEdges.Contains(hbeRight) && ACell.BorderEdges.Contains(hbeBottom) &&
                          ACell.BorderEdges.Contains(hbeLeft);
  // Centring alone counts only up to font size 28, so a centred 32 px heading needs another sign,
  // such as a radius or shadow.
  const bool looksLikeAction = ACell.SectionKind == mlsCta || fullBorder || ACell.BorderRadius > 0 ||
                               ACell.HasShadow ||
                               (ACell.Align == mtaCenter && ACell.FontSize <= kTableChromeCandidateMaxFontSize);
  if (!looksLikeAction) return false;
  return AContext->IsCompactActionCell(ACell) || AContext->HasCompactActionLinkChrome(ACell);
}

// The cell's own fields are checked before its text is built. Without a context the text cannot be
// judged, and the cell counts as not empty.
bool IsVisuallyEmptyTableCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell) {
  if (!IsTrimmedEmpty(ACell.ImageUrl) || !IsTrimmedEmpty(ACell.BackgroundImageUrl) || !IsTrimmedEmpty(ACell.LinkHref))
    return false;
  if (HtmlHasVisualElementTag(ACell.NestedHtml) || HtmlHasVisualElementTag(ACell.ContentHtml)) return false;
  if (!AContext) return false;
  return !AContext->HasMeaningfulWhitespaceNormalizedText(AContext->BuildCellPlainText(ACell));
}

bool HasAdjacentChromeSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta,
                                 int32_t AIndex, const std::vector<TRectF>& ARects,
                                 const std::vector<THtmlPaintTableCellMeta>& AMetas,
                                 const std::vector<THtmlLayoutCell>& ACells) {
  // False here means that no spacer was found, so an index outside the metas does not stop a
  // candidate from being drawn.
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= ACells.size() || static_cast<size_t>(AIndex) >= AMetas.size())
    return false;
  const THtmlLayoutCell& cell = ACells[static_cast<size_t>(AIndex)];
  // The first column after the cell: a cell at column 2 with span 2 ends at 4, so its neighbours
  // are those that end at 2 or start at 4. A span of 0 counts as 1.
  const int32_t columnEnd = AMeta.ColumnIndex + std::max(AMeta.ColSpan, 1);
  // The three lists run in parallel, and the shortest one bounds the scan.
  const size_t count = std::min({AMetas.size(), ARects.size(), ACells.size()});
  for (size_t j = 0; j < count; ++j) {
    if (j == static_cast<size_t>(AIndex)) continue;
    const THtmlPaintTableCellMeta& other = AMetas[j];
    if (other.IsSpanContinuation || other.RowIndex != AMeta.RowIndex) continue;
    const int32_t otherEnd = other.ColumnIndex + std::max(other.ColSpan, 1);
    if (otherEnd != AMeta.ColumnIndex && other.ColumnIndex != columnEnd) continue;
    const THtmlLayoutCell& neighbour = ACells[j];
    // Colour 0 never matches, so two cells without a colour set are not taken for one painted
    // button.
    if (neighbour.BackgroundColor == 0 || neighbour.BackgroundColor != cell.BackgroundColor) continue;
    if (RectWidth(ARects[j]) > kTableChromeSpacerMaxWidth) continue;
    if (IsVisuallyEmptyTableCell(AContext, neighbour)) return true;
  }
  return false;
}

bool ShouldDrawTableCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta,
                               int32_t AIndex, const std::vector<TRectF>& ARects,
                               const std::vector<THtmlPaintTableCellMeta>& AMetas,
                               const std::vector<THtmlLayoutCell>& ACells) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= ACells.size()) return false;
  // The neighbours are scanned only for a candidate.
  return IsTableCellChromeCandidate(AContext, ACells[static_cast<size_t>(AIndex)]) &&
         !HasAdjacentChromeSpacerCell(AContext, AMeta, AIndex, ARects, AMetas, ACells);
}

float TableCellChromeEdgeWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
  if (!ACell.BorderEdges.Contains(AEdge)) return 0;
  // The enum value is the index into the side widths, so the order of the two must agree. A side
  // of 0 falls back to the common border width.
  const float side = ACell.BorderSideWidths[static_cast<size_t>(AEdge)];
  return side > 0 ? side : std::max(0.0f, ACell.BorderWidth);
}

TRectF ResolveTableCellChromeBox(IHtmlTableCellChromeContext* AContext, const TRectF& ACellRect,
                                 const std::u16string& ACellText, const THtmlLayoutCell& ACell, float& APaddingLeft,
                                 float& APaddingTop, float& APaddingRight, float& APaddingBottom) {
  // The early returns below hand back these paddings unchanged, so they must be set first.
  APaddingLeft = ACell.PaddingLeft;
  APaddingTop = ACell.PaddingTop;
  APaddingRight = ACell.PaddingRight;
  APaddingBottom = ACell.PaddingBottom;
  // Passing this test also proves AContext is not null, which the text measuring below relies on.
  if (!IsTableCellChromeCandidate(AContext, ACell)) return ACellRect;
  std::u16string label(TrimmedView(ACellText));
  if (label.empty() && AContext) label = AContext->BuildCellPlainText(ACell);
  if (label.empty()) return ACellRect;

  TRectF work = ACellRect;
  if (ACell.HasInlineChrome) {
    // Each edge is limited by the opposite one, so insets cannot turn the rectangle inside out. In
    // a cell 100 wide, insets of 80 and 40 give left 80 and right 80, a width of 0.
    work.Left = std::min(work.Right, work.Left + std::max(0.0f, ACell.InlineChromeOuterInsetLeft));
    work.Top = std::min(work.Bottom, work.Top + std::max(0.0f, ACell.InlineChromeOuterInsetTop));
    work.Right = std::max(work.Left, work.Right - std::max(0.0f, ACell.InlineChromeOuterInsetRight));
    work.Bottom = std::max(work.Top, work.Bottom - std::max(0.0f, ACell.InlineChromeOuterInsetBottom));
  }
  const float size = ACell.FontSize > 0 ? ACell.FontSize : kTableCellDefaultFontSize;
  const std::u16string family = ResolveTextFontFamily(ACell.FontFamily, label);
  const float labelWidth = AContext->MeasureTextWidth(label, CellFontStylesOf(ACell), family, size,
                                                      ACell.LetterSpacing);
  const float lineHeight =
      ACell.LineHeight > 0 ? ACell.LineHeight : NormalFaceLine(ACell.FontFamily, std::min(size, 1000.0f)).Height();

  float padLeft, padTop, padRight, padBottom;
  if (ACell.HasInlineChrome) {
    padLeft = std::max(0.0f, ACell.InlineChromePaddingLeft);
    padTop = std::max(0.0f, ACell.InlineChromePaddingTop);
    padRight = std::max(0.0f, ACell.InlineChromePaddingRight);
    padBottom = std::max(0.0f, ACell.InlineChromePaddingBottom);
  } else {
    // A missing padding becomes 12 before the limits apply: 0 gives 12, 5 gives 8 and 30 gives 18.
    const auto vertical = [](float p) { return std::clamp(p > 0 ? p : 12.0f, 8.0f, 18.0f); };
    padLeft = std::clamp(ACell.PaddingLeft, 12.0f, 40.0f);
    padRight = std::clamp(ACell.PaddingRight, 12.0f, 40.0f);
    padTop = vertical(ACell.PaddingTop);
    padBottom = vertical(ACell.PaddingBottom);
  }
  const float edgeLeft = TableCellChromeEdgeWidth(ACell, hbeLeft);
  const float edgeTop = TableCellChromeEdgeWidth(ACell, hbeTop);
  const float edgeRight = TableCellChromeEdgeWidth(ACell, hbeRight);
  const float edgeBottom = TableCellChromeEdgeWidth(ACell, hbeBottom);

  TRectF box = ACellRect;
  // When the chrome uses the cell's surface, the box stays the whole cell and only the paddings
  // change.
  if (!ACell.InlineChromeUsesCellSurface) {
    // Without inline chrome the cell keeps its rectangle and its own paddings, with negatives
    // raised to 0 and no border widths added.
    if (!ACell.HasInlineChrome) {
      APaddingLeft = std::max(0.0f, ACell.PaddingLeft);
      APaddingTop = std::max(0.0f, ACell.PaddingTop);
      APaddingRight = std::max(0.0f, ACell.PaddingRight);
      APaddingBottom = std::max(0.0f, ACell.PaddingBottom);
      return ACellRect;
    }
    const float workWidth = RectWidth(work);
    const float workHeight = RectHeight(work);
    // A label of 40 with paddings of 10 and borders of 1 needs 62, which the minimum raises to 72.
    float width = std::max(kTableCellChromeMinWidth, labelWidth + padLeft + padRight + edgeLeft + edgeRight);
    if (ACell.InlineChromeWidthPx > 0) {
      // A set width is the button's, however short its label: a browser keeps it.
      width = ACell.InlineChromeWidthPx;
    } else if (ACell.InlineChromeWidthPercent > 0) {
      // The percentage refers to the width left after the outer insets and can only widen the box.
      width = std::max(width, workWidth * ACell.InlineChromeWidthPercent / 100);
    } else if (!ACell.InlineChromeWidthAuto) {
      if (ACell.WidthPx > 0) width = std::max(width, ACell.WidthPx);
      if (ACell.WidthPercent > 0) width = std::max(width, workWidth * ACell.WidthPercent / 100);
    }
    // An explicit chrome width wider than the cell is kept: the template asked for it.
    if (!(ACell.InlineChromeWidthPx > workWidth + 0.5f)) width = std::min(workWidth, width);
    float height = std::max(1.0f, lineHeight + padTop + padBottom + edgeTop + edgeBottom);
    if (ACell.HeightPx > 0) height = std::max(height, std::min(workHeight, ACell.HeightPx));
    height = std::min(workHeight, height);
    THtmlTextAlign align = ACell.InlineChromeAlign;
    // Auto takes over the cell's own right or centre alignment; anything else becomes left.
    if (align == mtaAuto) align = ACell.Align == mtaRight || ACell.Align == mtaCenter ? ACell.Align : mtaLeft;
    float left = work.Left;
    if (align == mtaRight) left = work.Right - width;
    else if (align == mtaCenter) left = work.Left + (workWidth - width) / 2;
    // In a row taller than the button, the cell's vertical alignment places it, as its content.
    float top = work.Top;
    if (ACell.VerticalAlign == mvaMiddle) top += (workHeight - height) / 2;
    else if (ACell.VerticalAlign == mvaBottom) top = work.Bottom - height;
    box = TRectF{left, top, left + width, std::min(work.Bottom, top + height)};
    // A chrome of a set height taller than its label holds the label as its button cell aligns it.
    const float extra = RectHeight(box) - (lineHeight + padTop + padBottom + edgeTop + edgeBottom);
    // With a box 60 high and 42 needed, 18 is spare: middle adds 9 above and 9 below, bottom adds
    // all 18 above. A box cut shorter than its content gives a negative spare and leaves the
    // paddings alone.
    if (ACell.HasInlineChrome && extra > 0.5f && ACell.InlineChromeVerticalAlign != mvaTop) {
      const float shift = ACell.InlineChromeVerticalAlign == mvaBottom ? extra : extra / 2;
      padTop += shift;
      padBottom += extra - shift;
    }
  }
  // Border widths are added last, so the caller can place the label from the box's outer edge.
  APaddingLeft = padLeft + edgeLeft;
  APaddingTop = padTop + edgeTop;
  APaddingRight = padRight + edgeRight;
  APaddingBottom = padBottom + edgeBottom;
  return box;
}
