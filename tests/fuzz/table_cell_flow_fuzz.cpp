// A table cell from bytes through the cell flow: flags, font size, paddings and spans from the
// first bytes, then the rest as markup (split at the first NUL into content HTML and image URL).
// The flow, its placement, the cell's content layout and height and the row heights of a small
// table of such cells must stay finite, bounded and inside their rectangles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableCellContentLayout.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The finiteness test is what rejects positive infinity, which would pass the comparison with zero
// alone.
bool Sane(float v) { return std::isfinite(v) && v >= 0; }

// Hands the row solve the same cell measure that the target also checks directly, bound to the
// same context, so both work under the same structured-content setting.
class TFlowMeasure : public IHtmlTableCellHeightMeasure {
 public:
  explicit TFlowMeasure(THtmlTableCellFlowContextRef AContext) : FContext(std::move(AContext)) {}
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    return MeasureTableCellHeight(FContext, ACell, AWidth);
  }

 private:
  THtmlTableCellFlowContextRef FContext;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first eight bytes are the header read below; an input of exactly eight bytes gives a cell
  // with empty markup.
  if (size < 8 || size > (1 << 16)) return 0;
  // The fields share bits, because the shifts keep all higher bits before the remainder is taken.
  // Flags 40 give vertical alignment 20 % 3 = 2 and text alignment 5 % 5 = 0, and also set the
  // structured preference through bit 32.
  const uint8_t flags = data[0];
  THtmlLayoutCell cell;
  cell.TableIsPresentation = flags & 1;
  cell.VerticalAlign = static_cast<THtmlVerticalAlign>((flags >> 1) % 3);
  cell.Align = static_cast<THtmlTextAlign>((flags >> 3) % 5);
  cell.FontSize = data[1] / 8.0f;
  cell.PaddingTop = data[2];
  cell.PaddingBottom = data[3];
  // The signed cast brings in zero and negative spans: byte 255 becomes -1 and byte 128 becomes
  // -128.
  cell.RowSpan = static_cast<int8_t>(data[4]);
  cell.ColSpan = static_cast<int8_t>(data[5]);
  // A height is set only for bytes divisible by four: 40 gives 40, while 41 gives 0.
  cell.HeightPx = data[6] % 4 == 0 ? data[6] : 0;
  cell.LineHeight = data[7] % 3 == 0 ? data[7] : 0;
  cell.SectionKind = flags & 128 ? mlsCta : mlsNone;
  const std::string rest(reinterpret_cast<const char*>(data) + 8, size - 8);
  // Without a NUL the position is npos, so the substring below takes the whole rest as content and
  // the image URL stays unset.
  const size_t nul = rest.find('\0');
  cell.ContentHtml = Utf8ToUtf16(rest.substr(0, nul));
  if (nul != std::string::npos) cell.ImageUrl = Utf8ToUtf16(rest.substr(nul + 1));
  cell.Text = flags & 64 ? cell.ContentHtml : u"";

  auto ctx = std::make_shared<zef::test::html::TFakeCellFlowContext>();
  ctx->PreferStructured = flags & 32;
  const THtmlCellFlow flow = BuildCellFlowFragments(ctx, cell, cell.Text, nullptr, data[2] * 3.0f);
  Check(flow.size() <= 3);
  Check(Sane(MeasureCellFlowHeight(flow)));
  // Width runs from 0 to 510 and height from 0 to 255, so empty rectangles and ones smaller than
  // the paddings occur.
  const TRectF rect{10, 20, 10 + data[3] * 2.0f, 20 + data[6] * 1.0f};
  for (const THtmlCellContentFragment& f : PlaceCellFlowFragments(ctx, cell, rect, flow))
    Check(f.Rect.Left == rect.Left && f.Rect.Right == rect.Right && f.Rect.Bottom >= f.Rect.Top);

  THtmlPreparedTableCellContent prepared;
  // The text must stay within the inner rectangle's sides exactly, while the inner rectangle may
  // pass the cell's top and bottom by 0.01 for float rounding.
  if (PrepareTableCellContent(ctx, cell, cell.Text, rect, nullptr, prepared)) {
    Check(prepared.TextRect.Left >= prepared.InnerRect.Left && prepared.TextRect.Right <= prepared.InnerRect.Right);
    Check(prepared.InnerRect.Top >= rect.Top - 0.01f && prepared.InnerRect.Bottom <= rect.Bottom + 0.01f);
  }
  Check(Sane(MeasureTableCellHeight(ctx, cell, data[5] * 2.0f)));

  // Three rows of two cells each: the first cell moves to column 0, 1, 2 with its row, the second
  // keeps its default column. Both carry the raw spans, so spans may overlap or reach past the
  // last row.
  std::vector<THtmlLayoutBlock> rows(3);
  for (size_t r = 0; r < rows.size(); ++r) {
    THtmlLayoutCell c = cell;
    c.ColumnIndex = static_cast<int32_t>(r);
    rows[r].CellItems = {c, cell};
  }
  std::vector<float> heights;
  std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
  SolveTableRowHeights(std::make_shared<TFlowMeasure>(ctx), rows, {40, 60, 80}, data[7] / 16.0f, heights, adjustments);
  Check(heights.size() == rows.size());
  for (float h : heights) Check(Sane(h));
  // An adjustment may exist only where a cell spans at least two rows and really adds height.
  for (const THtmlPaintTableRowSpanAdjustment& a : adjustments) Check(a.AddedHeight > 0 && a.SpanRows >= 2);
  // Checked last, so the cache limits are tested after the calls above have had their chance to
  // fill it.
  Check(CellFlowCache().Count() <= kCellFlowCacheMaxEntries && CellFlowCache().TotalCost() <= kCellFlowCacheMaxCost);
  return 0;
}
