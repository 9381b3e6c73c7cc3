// A run of table-row layout blocks as one table: its rows, its cells with the rows they cover,
// a row-major grid of slots naming the cell that covers each position, and its section runs.
// Built once and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

struct THtmlTableModelRow {
  int32_t SourceRowIndex = 0;
  int32_t RowIndex = 0;
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  int32_t ColumnCount = 0;  // the row block's own column count
};

// An unoccupied slot is all zero.
struct THtmlTableModelSlot {
  bool Occupied = false;
  bool IsOrigin = false;
  int32_t RowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;        // in the origin row block's CellItems
  int32_t OriginCellIndex = 0;  // the same index
  int32_t ModelCellIndex = 0;   // in the model's Cells
};

// The digest of a model cell's fields that its content signature writes after the text, kept once
// a signature has needed it (0: not yet): the cell never changes, and copies of the model take it.
class THtmlCellFieldsDigest {
 public:
  THtmlCellFieldsDigest() = default;
  // noexcept, so that vectors of model cells still move them when they grow
  THtmlCellFieldsDigest(const THtmlCellFieldsDigest& A) noexcept : FValue(A.Get()) {}
  THtmlCellFieldsDigest& operator=(const THtmlCellFieldsDigest& A) noexcept {
    Set(A.Get());
    return *this;
  }
  uint64_t Get() const { return FValue.load(std::memory_order_relaxed); }
  void Set(uint64_t AValue) const { FValue.store(AValue, std::memory_order_relaxed); }

 private:
  mutable std::atomic<uint64_t> FValue{0};
};

struct THtmlTableModelCell {
  int32_t RowIndex = 0;
  int32_t LastRowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;
  THtmlLayoutCell Cell;
  std::u16string CellText;
  THtmlCellFieldsDigest FieldsDigest;
};
static_assert(std::is_nothrow_move_constructible_v<THtmlTableModelCell>);

struct THtmlTableModelSectionRange {
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  int32_t StartRowIndex = 0;
  int32_t EndRowIndex = 0;  // inclusive
};

struct THtmlTableModel {
  std::u16string TableKey;
  int32_t ColumnCount = 0;  // 1 to 96 once rows exist
  std::vector<float> ColumnMinHints;
  std::vector<float> ColumnMinPercentHints;
  std::vector<float> ColumnHints;
  std::vector<float> ColumnPercentHints;
  float CellSpacing = 0;
  bool BorderCollapse = false;
  bool LayoutFixed = false;
  std::vector<THtmlTableModelRow> Rows;
  std::vector<THtmlTableModelCell> Cells;
  std::vector<int32_t> RowOffsets;  // row × ColumnCount
  std::vector<THtmlTableModelSlot> Slots;
  std::vector<THtmlTableModelSectionRange> SectionRanges;
};

// Spans are clamped as the layout engine clamps them (columns 1 to 96, rows 1 to 128) and the
// grid is at most 96 columns wide; cells with a negative column or cell index are skipped, and
// a cell starting beyond the grid is listed but covers no slot. A later cell claiming an
// occupied position takes it over.
THtmlTableModel BuildHtmlTableModel(const std::vector<THtmlLayoutBlock>& ARowBlocks);
// False with an all-zero slot outside the grid or on an unoccupied position.
bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARow, int32_t AColumn, THtmlTableModelSlot& ASlot);
// The model cells whose origin lies in the row, in column order; empty outside the model.
std::vector<int32_t> GetTableRowOriginCells(const THtmlTableModel& AModel, int32_t ARow);
