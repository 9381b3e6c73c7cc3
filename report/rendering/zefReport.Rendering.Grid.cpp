/*
 * Turns rows of cells into display-list items. Callers fill ColWidths and Style, append rows
 * through AddRow and pass the grid to ZrDrawGrid, which walks it from the top down and left to
 * right, measures cells with CellWidth and takes their text items from ZrGridCellText.
 * ZrDistributeSizes stands apart: it fits column or row sizes to a given total.
 */
#include "report/rendering/zefReport.Rendering.Grid.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/rtl/zefRtl.Math.h"

TzrGridCell TzrGridCell::Create(std::string AText, TzrHAlign AAlign, bool ABold, uint32_t AFill) {
  TzrGridCell c;
  c.Text = std::move(AText);
  c.Align = AAlign;
  c.Bold = ABold;
  c.FillColor = AFill;
  return c;
}

int64_t TzrGrid::Width() const { return std::accumulate(ColWidths.begin(), ColWidths.end(), int64_t{0}); }

int64_t TzrGrid::Height() const { return std::accumulate(RowHeights.begin(), RowHeights.end(), int64_t{0}); }

// Returns 0 for a negative or missing row; a column without a cell entry counts as span 1. With
// ColWidths {10, 20, 30}, a cell in column 1 with ColSpan 5 ends at last = min(5, 2) = 2 and gets
// 20 + 30 = 50.
int64_t TzrGrid::CellWidth(int32_t ARow, int32_t ACol) const {
  const int64_t n = static_cast<int64_t>(ColWidths.size());
  if (ARow < 0 || ACol < 0 || static_cast<size_t>(ARow) >= Cells.size()) return 0;
  const auto& row = Cells[static_cast<size_t>(ARow)];
  const int64_t span = static_cast<size_t>(ACol) < row.size() ? std::max(1, row[static_cast<size_t>(ACol)].ColSpan) : 1;
  const int64_t last = std::min<int64_t>(ACol + span - 1, n - 1);
  int64_t w = 0;
  for (int64_t c = ACol; c <= last; ++c) w += ColWidths[static_cast<size_t>(c)];
  return w;
}

// Pushes to both lists to keep them equally long; ZrDrawGrid stops at the shorter one.
void TzrGrid::AddRow(std::vector<TzrGridCell> ACells, int64_t AHeight) {
  Cells.push_back(std::move(ACells));
  RowHeights.push_back(AHeight);
}

// ARow and ACol must name an existing cell, as Cells is indexed unchecked. Padding comes off both
// sides, and a cell narrower than twice the padding gets width 0 instead of a negative one.
TzrDrawItem ZrGridCellText(const TzrGrid& AGrid, int32_t ARow, int32_t ACol) {
  const TzrGridCell& cell = AGrid.Cells[static_cast<size_t>(ARow)][static_cast<size_t>(ACol)];
  TzrDrawItem it;
  it.Kind = zdkText;
  it.Text = cell.Text;
  it.Bold = cell.Bold;
  it.Align = cell.Align;
  it.VAlign = cell.VAlign;
  it.FontFamily = AGrid.Style.FontFamily;
  it.FontSize = AGrid.Style.FontSize;
  it.TextColor = AGrid.Style.TextColor;
  it.WordWrap = true;
  it.Width = std::max<int64_t>(0, AGrid.CellWidth(ARow, ACol) - 2 * AGrid.Style.Padding);
  const int64_t rowHeight = static_cast<size_t>(ARow) < AGrid.RowHeights.size() ? AGrid.RowHeights[static_cast<size_t>(ARow)] : 0;
  it.Height = std::max<int64_t>(0, rowHeight - 2 * AGrid.Style.Padding);
  return it;
}

void ZrDrawGrid(const TzrGrid& AGrid, int64_t ALeft, int64_t ATop, const std::string& ASource,
                std::vector<TzrDrawItem>& AItems) {
  const size_t n = AGrid.ColWidths.size();
  const size_t rows = std::min(AGrid.Cells.size(), AGrid.RowHeights.size());
  int64_t y = ATop;
  for (size_t r = 0; r < rows; ++r) {
    const auto& row = AGrid.Cells[r];
    const int64_t h = AGrid.RowHeights[r];
    int64_t x = ALeft;
    // Columns the last span still covers; x has already moved past them, so they must not advance
    // it again.
    int32_t skip = 0;
    for (size_t c = 0; c < n; ++c) {
      if (skip > 0) {
        --skip;
        continue;
      }
      if (c >= row.size()) break;
      const TzrGridCell& cell = row[c];
      const int64_t w = AGrid.CellWidth(static_cast<int32_t>(r), static_cast<int32_t>(c));
      skip = std::max(1, cell.ColSpan) - 1;
      auto box = [&] {
        TzrDrawItem it;
        it.Kind = zdkRect;
        it.Left = x;
        it.Top = y;
        it.Width = w;
        it.Height = h;
        it.Source = ASource;
        return it;
      };
      if ((cell.FillColor >> 24) != 0) {
        TzrDrawItem bg = box();
        bg.FillColor = cell.FillColor;
        AItems.push_back(std::move(bg));
      }
      if (!cell.Text.empty()) {
        TzrDrawItem text = ZrGridCellText(AGrid, static_cast<int32_t>(r), static_cast<int32_t>(c));
        text.Left = x + AGrid.Style.Padding;
        text.Top = y + AGrid.Style.Padding;
        text.Source = ASource;
        AItems.push_back(std::move(text));
      }
      if (AGrid.Style.BorderWidth >= 1) {
        TzrDrawItem border = box();
        border.StrokeColor = AGrid.Style.BorderColor;
        border.StrokeWidth = AGrid.Style.BorderWidth;
        AItems.push_back(std::move(border));
      }
      x += w;
    }
    y += h;
  }
}

// {1, 1, 1} over 100 gives 33, 33 and 100 - 66 = 34. If rounding up has already used more than
// ATotal, the last entry is 0.
std::vector<int64_t> ZrDistributeSizes(const std::vector<int64_t>& ASizes, int64_t ATotal) {
  std::vector<int64_t> r;
  if (ASizes.empty()) return r;
  double sum = 0;
  for (int64_t s : ASizes) sum += static_cast<double>(std::max<int64_t>(1, s));
  r.reserve(ASizes.size());
  int64_t used = 0;
  for (size_t i = 0; i + 1 < ASizes.size(); ++i) {
    const int64_t v = Round(static_cast<double>(std::max<int64_t>(1, ASizes[i])) / sum * static_cast<double>(ATotal));
    r.push_back(v);
    used += v;
  }
  r.push_back(std::max<int64_t>(0, ATotal - used));
  return r;
}
