// Cell content placement: paddings that give way to one line of content, alignment and indent.
#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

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

// A positioned cell's page names the cell's padding box around it (its wrapper's attribute):
// where the page came to stand in the cell (its vertical alignment) and the row's height are
// known only now, so the box is written again from the cell's borders inward.
void PlacePaddingBoxOfPage(const THtmlLayoutCell& ACell, const TRectF& ACellRect, THtmlCellContentFragment& AFragment) {
  const std::u16string attribute = std::u16string(kNestedPaddingBoxAttribute) + u"=\"";
  std::u16string& html = AFragment.Text;
  const size_t open = html.find(u'>');
  if (open == std::u16string::npos) return;
  const size_t at = std::u16string_view(html).substr(0, open).find(attribute);
  if (at == std::u16string::npos) return;
  const size_t from = at + attribute.size();
  const size_t to = html.find(u'"', from);
  if (to == std::u16string::npos) return;
  const TRectF& r = AFragment.Rect;
  const float left = ACellRect.Left + ResolveCellBorderSideWidth(ACell, hbeLeft);
  const float top = ACellRect.Top + ResolveCellBorderSideWidth(ACell, hbeTop);
  const float right = ACellRect.Right - ResolveCellBorderSideWidth(ACell, hbeRight);
  const float bottom = ACellRect.Bottom - ResolveCellBorderSideWidth(ACell, hbeBottom);
  const auto px = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(v) ? std::clamp(v, 0.0f, 1e5f) : 0.0f);
    return std::u16string(text, text + std::strlen(text));
  };
  // The page's content height stands at 0: its box ends at the padding box's bottom.
  html.replace(from, to - from, px(r.Left - left) + u" " + px(r.Top - top) + u" " + px(right - r.Right) + u" " +
                                    px(bottom - r.Top) + u" 0 -1 0");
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
  if (ACell.PositionKind != mpStatic)
    for (THtmlCellContentFragment& f : APrepared.Fragments)
      if (f.Kind == mcfNestedHtml) PlacePaddingBoxOfPage(ACell, ACellRect, f);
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
