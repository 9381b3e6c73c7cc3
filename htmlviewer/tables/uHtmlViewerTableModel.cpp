// The table model: rows, cells and the slot grid of one run of table-row blocks.
#include "htmlviewer/tables/uHtmlViewerTableModel.h"

#include <algorithm>
#include <climits>

#include "htmlviewer/layout/uHtmlViewerLayout.h"

namespace zef::html::detail_table_model {

// A row whose only cell starts at column 0 and spans the row's declared columns says nothing
// about the grid's width.
bool IsFullWidthRow(const THtmlLayoutBlock& ABlock, int32_t ACount, const THtmlLayoutCell* ALast) {
  // ALast is the last cell counted in the row, so with ACount at 1 it is the only one. In a row
  // declaring 3 columns, a lone cell at column 0 with a span of 3 or 10 matches, and one with a
  // span of 2 does not.
  return ACount == 1 && ALast && ALast->ColumnIndex == 0 &&
         ClampColumnSpan(ALast->ColSpan) >= ABlock.Table->TableColumnCount;
}

// Saturates at INT32_MAX instead of wrapping to a negative index.
int32_t ClampedIndex(size_t AIndex) { return static_cast<int32_t>(std::min<size_t>(AIndex, INT32_MAX)); }

// Appends one cell to the model and writes its index into each slot it covers. ColumnCount, Rows,
// RowOffsets and Slots must already be final, since the spans are clipped against them.
// ARowsInGrid is 0 for a row that has no slots: lastRow then becomes -1 and the cell is listed
// without covering anything.
void PlaceCell(THtmlTableModel& AModel, int32_t ARowsInGrid, int32_t ARow, int32_t AColumn, int32_t ACellIndex,
               const THtmlLayoutBlock& ABlock) {
  const THtmlLayoutCell& item = ABlock.CellItems[static_cast<size_t>(ACellIndex)];
  const int32_t rowCount = static_cast<int32_t>(AModel.Rows.size());
  THtmlTableModelCell cell;
  cell.RowIndex = ARow;
  // Row spans stop at 128, so the sum stays far from overflow.
  cell.LastRowIndex = std::min(rowCount - 1, ARow + ClampRowSpan(item.RowSpan) - 1);
  cell.ColumnIndex = AColumn;
  cell.CellIndex = ACellIndex;
  cell.Cell = item;
  if (static_cast<size_t>(ACellIndex) < ABlock.Cells.size())
    cell.CellText = ABlock.Cells[static_cast<size_t>(ACellIndex)];
  // Taken before the push, so it is the position the new cell is about to get.
  const int32_t modelIndex = ClampedIndex(AModel.Cells.size());
  AModel.Cells.push_back(std::move(cell));
  // LastRowIndex is clipped to the table's rows, this bound to the rows that have slots, so the
  // loop stays inside Slots. It is read back from the model because the local cell has been moved
  // from.
  const int32_t lastRow = std::min(AModel.Cells.back().LastRowIndex, ARowsInGrid - 1);
  const int32_t lastCol = std::min(AModel.ColumnCount - 1, AColumn + ClampColumnSpan(item.ColSpan) - 1);
  for (int32_t l = ARow; l <= lastRow; ++l) {
    for (int32_t c = AColumn; c <= lastCol; ++c) {
      THtmlTableModelSlot& slot = AModel.Slots[static_cast<size_t>(AModel.RowOffsets[static_cast<size_t>(l)]) + c];
      // The slot records its own position; only the top left slot of the span is marked as origin.
      slot = {true, l == ARow && c == AColumn, l, c, ACellIndex, ACellIndex, modelIndex};
    }
  }
}

}  // namespace zef::html::detail_table_model

using namespace zef::html::detail_table_model;

THtmlTableModel BuildHtmlTableModel(const std::vector<THtmlLayoutBlock>& ARowBlocks) {
  THtmlTableModel model;
  if (ARowBlocks.empty()) return model;
  const THtmlLayoutBlock& first = ARowBlocks.front();
  // Table-wide settings are read from the first row block alone.
  model.TableKey = first.TableKey;
  model.ColumnMinHints = first.Table->TableColumnMinHints;
  model.ColumnMinPercentHints = first.Table->TableColumnMinPercentHints;
  model.ColumnHints = first.Table->TableColumnHints;
  model.ColumnPercentHints = first.Table->TableColumnPercentHints;
  model.CellSpacing = first.Rare->TableCellSpacing;
  model.BorderCollapse = first.Table->TableBorderCollapse;
  model.LayoutFixed = first.Table->TableLayoutFixed;

  // Row indexes are 32-bit: a run longer than that keeps its first INT32_MAX rows.
  const int32_t rowCount = ClampedIndex(ARowBlocks.size());
  model.Rows.resize(static_cast<size_t>(rowCount));
  int32_t columns = 0, largestDeclared = 0;
  for (int32_t i = 0; i < rowCount; ++i) {
    const THtmlLayoutBlock& block = ARowBlocks[static_cast<size_t>(i)];
    model.Rows[static_cast<size_t>(i)] = {i, i, block.Table->TableSectionKind, block.Table->TableColumnCount};
    largestDeclared = std::max(largestDeclared, block.Table->TableColumnCount);
    // The end is one past the last column a row reaches: a cell at column 2 spanning 3 gives 5.
    int32_t count = 0, end = 0;
    const THtmlLayoutCell* last = nullptr;
    for (const THtmlLayoutCell& cell : block.CellItems) {
      if (cell.IsSpanContinuation || cell.ColumnIndex < 0) continue;
      ++count;
      last = &cell;
      // The grid is never wider than 96 columns, so neither is a row's end.
      end = std::max(end, std::min(kHtmlLayoutMaxColumns, cell.ColumnIndex) + ClampColumnSpan(cell.ColSpan));
    }
    // With other rows reaching 3 columns, a lone cell spanning 10 in a row that declares 3 leaves
    // the grid at 3, and PlaceCell clips it to columns 0 to 2.
    if (!IsFullWidthRow(block, count, last)) columns = std::max(columns, end);
  }
  // Reached when no row counted, as in a one-column table where each row is a single full-width
  // cell. The lower bound of 1 below also keeps the division by ColumnCount valid.
  if (columns <= 0) columns = largestDeclared;
  model.ColumnCount = std::clamp(columns, 1, kHtmlLayoutMaxColumns);

  // Checked size of the grid: rows whose first slot would not fit a 32-bit offset get none.
  const int64_t rowsInGrid64 = std::min<int64_t>(rowCount, INT32_MAX / model.ColumnCount);
  const int32_t rowsInGrid = static_cast<int32_t>(rowsInGrid64);
  // Each row gets an offset, but rows past the grid share the one just after the last slot, which
  // TryGetTableModelSlot rejects as out of range. At 96 columns the grid holds at most 22369621
  // rows.
  model.RowOffsets.resize(static_cast<size_t>(rowCount));
  for (int32_t i = 0; i < rowCount; ++i)
    model.RowOffsets[static_cast<size_t>(i)] =
        i < rowsInGrid ? i * model.ColumnCount : static_cast<int32_t>(rowsInGrid64 * model.ColumnCount);
  model.Slots.resize(static_cast<size_t>(rowsInGrid64 * model.ColumnCount));
  // Every cell of the rows at most: models are kept for a whole document, so no growth slack.
  size_t cellBound = 0;
  for (int32_t i = 0; i < rowCount; ++i) cellBound += ARowBlocks[static_cast<size_t>(i)].CellItems.size();
  model.Cells.reserve(cellBound);

  for (int32_t i = 0; i < rowCount; ++i) {
    const THtmlLayoutBlock& block = ARowBlocks[static_cast<size_t>(i)];
    const bool inGrid = i < rowsInGrid;
    // Without grid slots the cells' own column indexes decide the placement; otherwise the slots
    // do.
    if (block.Table->TableGridSlots.empty()) {
      for (size_t p = 0; p < block.CellItems.size() && p <= INT32_MAX; ++p) {
        const THtmlLayoutCell& item = block.CellItems[p];
        if (item.IsSpanContinuation || item.ColumnIndex < 0) continue;
        PlaceCell(model, inGrid ? rowsInGrid : 0, i, item.ColumnIndex, static_cast<int32_t>(p), block);
      }
      continue;
    }
    for (const THtmlLayoutTableGridSlot& g : block.Table->TableGridSlots) {
      // A spanning cell appears in several slots, also in later rows. Accepting just the origin
      // slot of this very row adds it to the model once.
      if (!g.Occupied || !g.IsOrigin || g.OriginRowIndex != i || g.OriginColumnIndex < 0 || g.OriginCellIndex < 0 ||
          static_cast<size_t>(g.OriginCellIndex) >= block.CellItems.size())
        continue;
      PlaceCell(model, inGrid ? rowsInGrid : 0, i, g.OriginColumnIndex, g.OriginCellIndex, block);
    }
  }

  for (int32_t i = 0; i < rowCount; ++i) {
    // Ranges are runs, not totals per kind: body, body, foot, body gives 0 to 1, 2 to 2 and 3 to
    // 3.
    const THtmlLayoutTableSectionKind kind = model.Rows[static_cast<size_t>(i)].SectionKind;
    if (model.SectionRanges.empty() || model.SectionRanges.back().SectionKind != kind)
      model.SectionRanges.push_back({kind, i, i});
    else
      model.SectionRanges.back().EndRowIndex = i;
  }
  return model;
}

bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARow, int32_t AColumn, THtmlTableModelSlot& ASlot) {
  ASlot = THtmlTableModelSlot();
  if (ARow < 0 || static_cast<size_t>(ARow) >= AModel.RowOffsets.size() || AColumn < 0 || AColumn >= AModel.ColumnCount)
    return false;
  // Added in 64 bits, as an offset near INT32_MAX plus a column could overflow.
  const int64_t index = static_cast<int64_t>(AModel.RowOffsets[static_cast<size_t>(ARow)]) + AColumn;
  if (index < 0 || static_cast<size_t>(index) >= AModel.Slots.size()) return false;
  ASlot = AModel.Slots[static_cast<size_t>(index)];
  return ASlot.Occupied;
}

std::vector<int32_t> GetTableRowOriginCells(const THtmlTableModel& AModel, int32_t ARow) {
  std::vector<int32_t> result;
  THtmlTableModelSlot slot;
  // Slots covered from an earlier row or column are not origins, so a spanning cell is listed
  // once, in its first row.
  for (int32_t c = 0; c < AModel.ColumnCount; ++c)
    if (TryGetTableModelSlot(AModel, ARow, c, slot) && slot.IsOrigin) result.push_back(slot.ModelCellIndex);
  return result;
}
