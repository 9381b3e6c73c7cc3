// Table spans read from cells, and the grid metadata of the finished block list: row positions
// and, per column, the cell that covers it.
#include "htmlviewer/layout/uHtmlViewerLayout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

using zef::html::layout::detail::TryReadAttributeInteger;

bool IsElement(const THtmlNode* ANode, std::u16string_view ATag) {
  return ANode && ANode->Kind == hnElement && AsciiSameText(ANode->TagName, ATag);
}

// The working record of one column while the rows of a table are walked.
struct TActiveSpanRef {
  bool Active = false;
  int32_t RemainingRows = 0;
  int32_t OriginRowIndex = 0;
  int32_t OriginColumnIndex = 0;
  int32_t OriginCellIndex = 0;
};

bool IsGridRow(const THtmlLayoutBlock& ABlock) {
  return ABlock.Kind == mlbTableRow && !zef::html::detail::TrimmedView(ABlock.TableKey).empty();
}

void BuildRun(std::vector<THtmlLayoutBlock>& ABlocks, size_t AFirst, size_t AEnd) {
  const int32_t rowCount = static_cast<int32_t>(std::min<size_t>(AEnd - AFirst, INT32_MAX));
  int32_t cols = 0;
  for (size_t i = AFirst; i < AEnd; ++i) {
    cols = ClampColumnSpan(std::max(cols, ABlocks[i].Table->TableColumnCount));
    for (const THtmlLayoutCell& cell : ABlocks[i].CellItems) {
      const int32_t end = std::min(kHtmlLayoutMaxColumns, std::max(0, cell.ColumnIndex) + ClampColumnSpan(cell.ColSpan));
      cols = ClampColumnSpan(std::max(cols, end));
    }
  }
  const size_t n = static_cast<size_t>(cols);
  std::vector<TActiveSpanRef> active(n), next(n);
  std::vector<THtmlLayoutTableGridSlot> slots(n);
  std::vector<bool> carried(n);
  for (size_t k = AFirst; k < AEnd; ++k) {
    THtmlLayoutBlock& row = ABlocks[k];
    const int32_t rowIndex = static_cast<int32_t>(k - AFirst);
    std::fill(slots.begin(), slots.end(), THtmlLayoutTableGridSlot());
    std::fill(carried.begin(), carried.end(), false);
    std::fill(next.begin(), next.end(), TActiveSpanRef());
    for (size_t c = 0; c < n; ++c) {
      if (!active[c].Active || active[c].RemainingRows <= 0) continue;
      slots[c] = {true, false, active[c].OriginRowIndex, active[c].OriginColumnIndex, active[c].OriginCellIndex};
      carried[c] = true;
    }
    for (size_t ci = 0; ci < row.CellItems.size(); ++ci) {
      const THtmlLayoutCell& cell = row.CellItems[ci];
      if (cell.IsSpanContinuation) continue;
      const int32_t col = std::clamp(cell.ColumnIndex, 0, cols - 1);
      const int32_t span = ClampColumnSpan(cell.ColSpan);
      const int32_t cellIndex = static_cast<int32_t>(std::min<size_t>(ci, INT32_MAX));
      for (int32_t l = 0; l < span && col + l <= cols - 1; ++l) {
        const size_t c = static_cast<size_t>(col + l);
        slots[c] = {true, l == 0, rowIndex, col, cellIndex};
        if (cell.RowSpan > 1) next[c] = {true, cell.RowSpan - 1, rowIndex, col, cellIndex};
      }
    }
    row.Table.Mut().TableRowIndex = rowIndex;
    row.Table.Mut().TableRowCount = rowCount;
    row.Table.Mut().TableColumnCount = ClampColumnSpan(std::max(cols, row.Table->TableColumnCount));
    row.Table.Mut().TableGridSlots = slots;
    for (size_t c = 0; c < n; ++c) {
      if (carried[c] && --active[c].RemainingRows <= 0) active[c].Active = false;
      if (next[c].Active) active[c] = next[c];
    }
  }
}

// A border width as browsers lay it out: whole pixels, a thin one at least 1.
float SnappedBorderWidth(float AWidth) {
  if (!std::isfinite(AWidth) || !(AWidth > 0)) return 0;
  return AWidth < 1 ? 1.0f : std::floor(std::min(AWidth, 1000.0f));
}

float OwnBorderSide(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
  if (!ACell.BorderEdges.Contains(AEdge)) return 0;
  const float side = ACell.BorderSideWidths[static_cast<size_t>(AEdge)];
  return SnappedBorderWidth(side > 0 ? side : ACell.BorderWidth);
}

// The border a cell brings to the collapsed lines. A button cell's border is its link's box,
// inside the cell: it takes no part in the lines between cells (a bordered button beside a plain
// one made both rows' lines as wide as its border).
float CellBorderSide(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
  return ACell.HasInlineChrome ? 0.0f : OwnBorderSide(ACell, AEdge);
}

float RowBorderSide(const THtmlLayoutBlock& ARow, THtmlBorderEdge AEdge) {
  if (!ARow.BorderEdges.Contains(AEdge)) return 0;
  const float side = ARow.Rare->BorderSideWidths[static_cast<size_t>(AEdge)];
  return SnappedBorderWidth(side > 0 ? side : ARow.BorderWidth);
}

// Collapsed borders: between two rows lies one line, as wide as the widest border of the rows and
// cells meeting there. The rows keep its width once: each side takes half of an inner line and
// the whole of an outer one.
void ResolveCollapsedRowBorders(std::vector<THtmlLayoutBlock>& ABlocks, size_t AFirst, size_t AEnd) {
  const size_t n = AEnd - AFirst;
  std::vector<float> lines(n + 1, 0.0f);
  const THtmlLayoutBlock& first = ABlocks[AFirst];
  const auto& table = *first.Table;
  lines[0] = SnappedBorderWidth(table.TableCollapsedBorderTop);
  lines[n] = std::max(lines[n], SnappedBorderWidth(table.TableCollapsedBorderBottom));
  for (size_t r = 0; r < n; ++r) {
    const THtmlLayoutBlock& row = ABlocks[AFirst + r];
    lines[r] = std::max(lines[r], RowBorderSide(row, hbeTop));
    lines[r + 1] = std::max(lines[r + 1], RowBorderSide(row, hbeBottom));
    for (const THtmlLayoutCell& cell : row.CellItems) {
      if (cell.IsSpanContinuation) continue;
      const size_t last = std::min(n, r + static_cast<size_t>(ClampRowSpan(cell.RowSpan)));
      lines[r] = std::max(lines[r], CellBorderSide(cell, hbeTop));
      lines[last] = std::max(lines[last], CellBorderSide(cell, hbeBottom));
    }
  }
  // A box that paints the table's frame holds that much of each outer line.
  const auto held = [&table](float ASide) { return table.TableCollapsedFrameInBox ? SnappedBorderWidth(ASide) : 0.0f; };
  lines[0] -= held(table.TableCollapsedBorderTop);
  lines[n] -= held(table.TableCollapsedBorderBottom);
  // Across a row: the line between two neighbouring cells, and at the table's sides the row's
  // outer line, half of it and half of the widest of all rows' (the table's box has no border).
  float outerLeft = 0, outerRight = 0;
  std::vector<std::vector<THtmlLayoutCell*>> order(n);
  // The side borders a content-box cell's set widths were widened by, to swap for its shares below.
  std::vector<std::vector<float>> counted(n);
  for (size_t r = 0; r < n; ++r)
    for (const THtmlLayoutCell& cell : ABlocks[AFirst + r].CellItems) counted[r].push_back(CellHorizontalBorderWidth(cell));
  for (size_t r = 0; r < n; ++r) {
    THtmlLayoutBlock& row = ABlocks[AFirst + r];
    for (THtmlLayoutCell& cell : row.CellItems) order[r].push_back(&cell);
    std::stable_sort(order[r].begin(), order[r].end(), [](const THtmlLayoutCell* A, const THtmlLayoutCell* B) {
      return A->ColumnIndex < B->ColumnIndex;
    });
    if (order[r].empty()) continue;
    const float left = std::max({SnappedBorderWidth(table.TableCollapsedBorderLeft), RowBorderSide(row, hbeLeft),
                                 CellBorderSide(*order[r].front(), hbeLeft)}) -
                       held(table.TableCollapsedBorderLeft);
    const float right = std::max({SnappedBorderWidth(table.TableCollapsedBorderRight), RowBorderSide(row, hbeRight),
                                  CellBorderSide(*order[r].back(), hbeRight)}) -
                        held(table.TableCollapsedBorderRight);
    order[r].front()->CollapsedBorderLeft = left / 2;
    order[r].back()->CollapsedBorderRight = right / 2;
    outerLeft = std::max(outerLeft, left);
    outerRight = std::max(outerRight, right);
    for (size_t k = 1; k < order[r].size(); ++k) {
      THtmlLayoutCell& a = *order[r][k - 1];
      THtmlLayoutCell& b = *order[r][k];
      // Column widths count the borders a cell declares: a line only one side declares stays in
      // that cell whole, one both declare is shared.
      const float ownRight = CellBorderSide(a, hbeRight), ownLeft = CellBorderSide(b, hbeLeft);
      const float line = std::max(ownRight, ownLeft);
      a.CollapsedBorderRight = ownLeft > 0 ? (ownRight > 0 ? line / 2 : 0.0f) : line;
      b.CollapsedBorderLeft = line - a.CollapsedBorderRight;
    }
  }
  for (size_t r = 0; r < n; ++r) {
    if (order[r].empty()) continue;
    order[r].front()->CollapsedBorderLeft += outerLeft / 2;
    order[r].back()->CollapsedBorderRight += outerRight / 2;
  }
  const auto share = [&](size_t ALine) { return ALine == 0 || ALine == n ? lines[ALine] : lines[ALine] / 2; };
  for (size_t r = 0; r < n; ++r) {
    size_t ci = 0;
    for (THtmlLayoutCell& cell : ABlocks[AFirst + r].CellItems) {
      const float before = counted[r][ci++];
      if (cell.IsSpanContinuation) continue;
      cell.CollapsedBorderTop = share(r);
      cell.CollapsedBorderBottom = share(std::min(n, r + static_cast<size_t>(ClampRowSpan(cell.RowSpan))));
      if (cell.HasInlineChrome) {
        // The link's own box keeps its border inside the cell's share of the lines.
        cell.CollapsedBorderTop += OwnBorderSide(cell, hbeTop);
        cell.CollapsedBorderBottom += OwnBorderSide(cell, hbeBottom);
        cell.CollapsedBorderLeft += OwnBorderSide(cell, hbeLeft);
        cell.CollapsedBorderRight += OwnBorderSide(cell, hbeRight);
      }
      if (cell.BoxSizingKind == mbxContentBox) {
        // A set content width sits inside the cell's shares of the lines, not its own borders.
        const float delta = CellHorizontalBorderWidth(cell) - before;
        if (cell.MinWidthPx > 0) cell.MinWidthPx = std::max(0.0f, cell.MinWidthPx + delta);
        if (cell.WidthPx > 0) cell.WidthPx = std::max(0.0f, cell.WidthPx + delta);
        if (cell.MaxWidthPx > 0) cell.MaxWidthPx = std::max(0.0f, cell.MaxWidthPx + delta);
      }
    }
  }
}

}  // namespace

int32_t ClampColumnSpan(int32_t AN) { return std::clamp(AN, 1, kHtmlLayoutMaxColumns); }

int32_t ClampRowSpan(int32_t AN) { return std::clamp(AN, 1, kHtmlLayoutMaxRowSpan); }

int32_t EffectiveColumnSpan(const THtmlNode* ACell) {
  int32_t n = 1;
  if (!ACell || !TryReadAttributeInteger(ACell->Attributes.Values(u"colspan"), n)) n = 1;
  return ClampColumnSpan(n);
}

int32_t RemainingRowsInGroup(const THtmlNode* ACell) {
  if (!ACell || !IsElement(ACell->Parent, u"tr") || !ACell->Parent->Parent) return 1;
  const THtmlNode* row = ACell->Parent;
  int32_t count = 0;
  bool counting = false;
  for (const auto& c : row->Parent->Children) {
    if (c.get() == row) counting = true;
    if (counting && IsElement(c.get(), u"tr") && ++count >= kHtmlLayoutMaxRowSpan) break;
  }
  return ClampRowSpan(count);
}

int32_t EffectiveRowSpan(const THtmlNode* ACell) {
  if (!ACell) return 1;
  int32_t n = 0;
  if (!TryReadAttributeInteger(ACell->Attributes.Values(u"rowspan"), n) || n < 0) return 1;
  const int32_t remaining = RemainingRowsInGroup(ACell);
  return n == 0 ? remaining : std::min(ClampRowSpan(n), remaining);
}

void BuildTableGridMetadata(std::vector<THtmlLayoutBlock>& ABlocks) {
  for (size_t i = 0; i < ABlocks.size();) {
    if (!IsGridRow(ABlocks[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < ABlocks.size() && ABlocks[end].Kind == mlbTableRow && ABlocks[end].TableKey == ABlocks[i].TableKey)
      ++end;
    BuildRun(ABlocks, i, end);
    if (ABlocks[i].Table->TableBorderCollapse) ResolveCollapsedRowBorders(ABlocks, i, end);
    i = end;
  }
}
