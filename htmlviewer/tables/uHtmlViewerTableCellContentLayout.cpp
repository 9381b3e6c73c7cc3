// Cell content placement: paddings that give way to one line of content, alignment and indent.
#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"

#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"

namespace zef::html::detail_cell_content {

constexpr float kMinLineHeight = 18, kLineHeightFactor = 1.5f, kActionLineHeightFactor = 1.8f;
constexpr float kIndentRightReserve = 20;

bool CellHasContent(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, const std::u16string& AText) {
  return AContext.HasMeaningfulWhitespaceNormalizedText(AText) ||
         AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text) || AContext.HasMeaningfulCellRuns(ACell.Runs) ||
         !zef::html::detail::TrimmedView(AContext.GetCellStructuredHtml(ACell)).empty();
}

float ContentLineHeight(const THtmlLayoutCell& ACell) {
  float line = std::max(kMinLineHeight, kLineHeightFactor * ACell.FontSize);
  if (ACell.SectionKind == mlsCta) line = std::max(line, kActionLineHeightFactor * ACell.FontSize);
  if (ACell.LineHeight > 0) line = std::max(line, ACell.LineHeight);
  return line;
}

}  // namespace zef::html::detail_cell_content

using namespace zef::html::detail_cell_content;

bool PrepareTableCellContent(const THtmlTableCellFlowContextRef& AContext, const THtmlLayoutCell& ACell,
                             const std::u16string& AText, const TRectF& ACellRect, const TBitmap* ABitmap,
                             THtmlPreparedTableCellContent& APrepared) {
  APrepared = THtmlPreparedTableCellContent{};
  if (!AContext) return false;
  double top = ACell.PaddingTop, bottom = ACell.PaddingBottom;
  // The flow's width depends only on the left and right paddings.
  const float flowWidth =
      ResolveCellTextRect(ACell, TRectF{ACellRect.Left + ACell.PaddingLeft, ACellRect.Top,
                                        ACellRect.Right - ACell.PaddingRight, ACellRect.Bottom})
          .Width();
  THtmlCellFlow flow;
  if (flowWidth > 0) flow = BuildCellFlowFragments(AContext, ACell, AText, ABitmap, flowWidth);
  if (CellHasContent(*AContext, ACell, AText)) {
    // The line kept free is the content's own height when that is smaller: a row the table made
    // as tall as its paddings and content keeps its paddings.
    double line = ContentLineHeight(ACell);
    if (const double measured = MeasureCellFlowHeight(flow); measured > 0) line = std::min(line, measured);
    const double room = std::max(0.0, static_cast<double>(ACellRect.Height()) - line);
    if (top + bottom > room + 0.01) {
      // Both shrink in their ratio so that one line stays free.
      const double t = room * top / (top + bottom);
      bottom = room - t;
      top = t;
    }
  }
  APrepared.InnerRect = TRectF{ACellRect.Left + ACell.PaddingLeft, static_cast<float>(ACellRect.Top + top),
                               ACellRect.Right - ACell.PaddingRight, static_cast<float>(ACellRect.Bottom - bottom)};
  // A column of no width (or narrower than the cell's paddings) still shows its content from its
  // left padding on, a word to a line overflowing to the right.
  if (!(APrepared.InnerRect.Width() > 0) && CellHasContent(*AContext, ACell, AText))
    APrepared.InnerRect.Right = APrepared.InnerRect.Left + 1;
  if (!(APrepared.InnerRect.Width() > 0) || !(APrepared.InnerRect.Height() > 0)) return false;
  APrepared.TextRect = ResolveCellTextRect(ACell, APrepared.InnerRect);
  if (!(APrepared.TextRect.Width() > 0) || !(APrepared.TextRect.Height() > 0)) return false;
  APrepared.FlowFragments = APrepared.TextRect.Width() == flowWidth
                                ? std::move(flow)
                                : BuildCellFlowFragments(AContext, ACell, AText, ABitmap, APrepared.TextRect.Width());
  APrepared.Fragments = PlaceCellFlowFragments(AContext, ACell, APrepared.TextRect, APrepared.FlowFragments);
  return true;
}

TRectF ResolveCellTextRect(const THtmlLayoutCell& ACell, const TRectF& AInner) {
  const float width = ClampCellFlowWidth(ACell, AInner.Width());
  float left = AInner.Left;
  if (ACell.Align == mtaCenter)
    left += std::max(0.0f, (AInner.Width() - width) / 2);
  else if (ACell.Align == mtaRight)
    left = std::max(AInner.Left, AInner.Right - width);
  if (ACell.TextIndent > 0) left = std::min(left + ACell.TextIndent, std::max(left, AInner.Right - kIndentRightReserve));
  return TRectF{left, AInner.Top, std::min(AInner.Right, left + width), AInner.Bottom};
}

TRectF AlignTableCellBox(THtmlTextAlign AAlign, const TRectF& ARect, float AWidth, float AHeight) {
  float left = ARect.Left;
  if (AAlign == mtaCenter)
    left = ARect.Left + std::max(0.0f, (ARect.Width() - AWidth) / 2);
  else if (AAlign == mtaRight)
    left = ARect.Right - AWidth;
  return TRectF{left, ARect.Top, left + AWidth, ARect.Top + AHeight};
}
