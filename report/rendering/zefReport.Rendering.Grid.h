// Report engine: cell grids, the drawing form shared by tables and cross tables: column widths,
// row heights, one text style and column spans, turned into display-list items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/rendering/zefReport.Rendering.DisplayList.h"

struct TzrGridCell {
  std::string Text;
  TzrHAlign Align = haLeft;
  TzrVAlign VAlign = vaCenter;
  bool Bold = false;
  // Alpha 0 means no background.
  uint32_t FillColor = 0;
  // Values below 1 count as 1.
  int32_t ColSpan = 1;

  static TzrGridCell Create(std::string AText, TzrHAlign AAlign, bool ABold, uint32_t AFill);
};

struct TzrGridStyle {
  std::string FontFamily;
  double FontSize = 0;
  uint32_t TextColor = 0;
  uint32_t BorderColor = 0;
  // 0 or less draws no borders.
  int64_t BorderWidth = 0;
  int64_t Padding = 0;
};

// A row may hold fewer cells than there are columns; a spanning cell keeps the entries of the
// columns it covers, which drawing passes over.
struct TzrGrid {
  std::vector<int64_t> ColWidths;
  std::vector<int64_t> RowHeights;
  std::vector<std::vector<TzrGridCell>> Cells;
  TzrGridStyle Style;

  int64_t Width() const;
  int64_t Height() const;
  // Counting the columns the cell spans, clipped to the grid; 0 beyond the last column.
  int64_t CellWidth(int32_t ARow, int32_t ACol) const;
  void AddRow(std::vector<TzrGridCell> ACells, int64_t AHeight);
};

// The text item of one cell; Left and Top stay 0 for the caller.
TzrDrawItem ZrGridCellText(const TzrGrid& AGrid, int32_t ARow, int32_t ACol);
// Appends background, text and border items cell by cell, row by row, with the grid's top-left
// corner at (ALeft, ATop); every item carries ASource.
void ZrDrawGrid(const TzrGrid& AGrid, int64_t ALeft, int64_t ATop, const std::string& ASource,
                std::vector<TzrDrawItem>& AItems);
// Shares ATotal in proportion to ASizes (sizes below 1 count as 1); the last entry takes the rest.
std::vector<int64_t> ZrDistributeSizes(const std::vector<int64_t>& ASizes, int64_t ATotal);
