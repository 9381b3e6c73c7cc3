// The heights of a table's rows once its columns are solved: each row's own minimum, its cells
// measured at the widths they span, then the missing height of cells over several rows spread
// over the rows they cover and recorded; and the stretch of rows to a table's own height.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"

// The height a cell's content, its padding included, needs at a width; implemented by the viewer.
class IHtmlTableCellHeightMeasure {
 public:
  virtual ~IHtmlTableCellHeightMeasure() = default;
  virtual float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth) = 0;
};

using THtmlTableCellHeightMeasureRef = std::shared_ptr<IHtmlTableCellHeightMeasure>;

// No cell is measured narrower than this.
inline constexpr float kTableRowCellMinMeasureWidth = 24;

// Both outputs are cleared first; one height per row block. ARowSpacing lies between the rows a
// cell spans (negative: the cell spacing).
void SolveTableRowHeights(const THtmlTableCellHeightMeasureRef& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
                          const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
                          std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments, float ARowSpacing = -1);
// Grows the sizes so that they and the spacing between them reach the target; never shrinks.
void DistributeTableExtraSize(std::vector<float>& ASizes, float ATarget, float ASpacing);
// The extent of count tracks from the start, with the spacing between them; cut at the end.
float SumTableSpanSize(const std::vector<float>& ASizes, int32_t AStart, int32_t ACount, float ASpacing);
float ResolveTableRowBaseHeight(const THtmlLayoutBlock& ARow);
