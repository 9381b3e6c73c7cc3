// A table from bytes through the width pipeline: row blocks with cells whose spans, columns,
// sizes and paddings are raw 32-bit values (NaN, infinities and huge spans included), column
// hints and flags; then the model, the metrics and the column solve in fixed, auto and
// presentation layout, measured by the fixed-width fake context. The rest of the input is
// searched for declared table widths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Reads bytes in order; past the end everything is 0.
struct TByteReader {
  const uint8_t* Data;
  size_t Size, Pos = 0;
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  float Float() {
    const uint8_t kind = Byte();
    if (kind < 128) return static_cast<float>(kind) * 5;  // mostly plain widths
    const int32_t bits = Int();
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  TByteReader in{data, size};
  const int rows = in.Byte() % 12, perRow = in.Byte() % 8;
  std::vector<THtmlLayoutBlock> blocks(static_cast<size_t>(rows));
  std::vector<float> hints;
  for (int i = in.Byte() % 10; i > 0; --i) hints.push_back(in.Float());
  for (THtmlLayoutBlock& b : blocks) {
    b.Kind = mlbTableRow;
    b.TableKey = u"t";
    b.Table.Mut().TableColumnCount = in.Byte() % 100;
    b.Table.Mut().TableSectionKind = static_cast<THtmlLayoutTableSectionKind>(in.Byte() % 3);
    b.Table.Mut().TableColumnHints = hints;
    b.Table.Mut().TableColumnPercentHints = {in.Float(), in.Float()};
    b.Rare.Mut().TableCellSpacing = in.Float();
    for (int c = 0; c < perRow; ++c) {
      THtmlLayoutCell cell;
      const uint8_t flags = in.Byte();
      cell.ColumnIndex = flags & 1 ? in.Int() : c;
      cell.ColSpan = flags & 2 ? in.Int() : 1 + in.Byte() % 3;
      cell.RowSpan = flags & 4 ? in.Int() : 1 + in.Byte() % 3;
      cell.IsSpanContinuation = flags & 8;
      cell.TableIsPresentation = flags & 16;
      cell.NoWrapText = flags & 32;
      cell.WidthPx = in.Float(), cell.WidthPercent = in.Float(), cell.MinWidthPx = in.Float();
      cell.MinWidthPercent = in.Float(), cell.PaddingLeft = in.Float(), cell.BorderWidth = in.Float();
      cell.Text = std::u16string(in.Byte() % 40, u'x') + u" y";
      if (flags & 64) cell.ImageUrl = u"i.png", cell.ImageWidth = in.Float(), cell.ImageHeight = in.Float();
      if (flags & 128) cell.NestedHtml = u"<table width=\"" + Utf8ToUtf16(std::to_string(in.Byte() * 4)) + u"\">";
      b.CellItems.push_back(cell);
    }
  }
  const THtmlTableModel model = BuildHtmlTableModel(blocks);
  Check(model.Slots.size() == model.Rows.size() * static_cast<size_t>(std::max(0, model.ColumnCount)));
  Check(model.ColumnCount <= 96);
  for (const THtmlTableModelCell& c : model.Cells)
    Check(c.LastRowIndex >= c.RowIndex && c.LastRowIndex < static_cast<int32_t>(model.Rows.size()));

  zef::test::html::TFakeTableIntrinsicContext ctx;
  const float width = in.Float(), spacing = in.Float();
  for (int mode = 0; mode < 4 && !blocks.empty(); ++mode) {
    THtmlLayoutBlock table = blocks.front();
    table.Table.Mut().TableLayoutFixed = mode & 1;
    table.Table.Mut().TableIsPresentation = mode & 2;
    table.WidthPercent = in.Float();
    const THtmlTableWidthMetrics m = ComputeTableWidthMetrics(ctx, model, table, width, 1200);
    Check(std::isfinite(m.UsedWidth) && std::isfinite(m.AssignableWidth) && m.AssignableWidth >= 80);
    const THtmlTableColumnWidths w =
        SolveHtmlTableColumnWidths(ctx, model, in.Byte() % 8, hints, mode & 1, mode & 2, width, spacing, 1200);
    Check(w.size() <= 96);
    for (float v : w) Check(std::isfinite(v) && v >= 0);
  }

  const std::u16string rest =
      Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + in.Pos, size - std::min(size, in.Pos)));
  Check(std::isfinite(ExtractMaxHtmlTableWidth(rest)));
  return 0;
}
