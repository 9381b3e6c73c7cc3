// Turns a table's row blocks into paint rows, shifts relatively positioned rows, and orders rows,
// cells and scene items for painting: negative z-index first, then the flow, then positioned
// parts by z-index, document order on ties.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"

// The background sizing, tiling and placement of a layout block or cell.
template <class TSource>
THtmlPaintBackgroundPlacement BackgroundPlacementOf(const TSource& A) {
  THtmlPaintBackgroundPlacement p;
  // A block holds these in its rare group, a cell in itself.
  const auto& F = [&]() -> const auto& {
    if constexpr (std::is_same_v<TSource, THtmlLayoutBlock>)
      return *A.Rare;
    else
      return A;
  }
  ();
  p.BackgroundSize = F.BackgroundSize;
  p.BackgroundRepeat = F.BackgroundRepeat;
  p.HasBackgroundWidthPercent = F.HasBackgroundWidthPercent;
  p.HasBackgroundHeightPercent = F.HasBackgroundHeightPercent;
  p.BackgroundWidthPercent = F.BackgroundWidthPercent;
  p.BackgroundHeightPercent = F.BackgroundHeightPercent;
  p.BackgroundWidthPx = F.BackgroundWidthPx;
  p.BackgroundHeightPx = F.BackgroundHeightPx;
  p.BackgroundPositionX = F.BackgroundPositionX;
  p.BackgroundPositionY = F.BackgroundPositionY;
  p.HasBackgroundPositionXPercent = F.HasBackgroundPositionXPercent;
  p.HasBackgroundPositionYPercent = F.HasBackgroundPositionYPercent;
  p.HasBackgroundPositionXPx = F.HasBackgroundPositionXPx;
  p.HasBackgroundPositionYPx = F.HasBackgroundPositionYPx;
  p.BackgroundPositionXPercent = F.BackgroundPositionXPercent;
  p.BackgroundPositionYPercent = F.BackgroundPositionYPercent;
  p.BackgroundPositionXPx = F.BackgroundPositionXPx;
  p.BackgroundPositionYPx = F.BackgroundPositionYPx;
  return p;
}

// Same length and order as the blocks; each row takes its block's chrome, position and background.
std::vector<THtmlPaintTableRow> BuildTablePaintRows(const std::vector<THtmlLayoutBlock>& ARowBlocks);
// Relative rows move by left (else minus right) and top (else minus bottom); others stay.
TRectF ApplyTableRowRelativeOffset(const TRectF& ARowRect, const THtmlLayoutBlock& ARowBlock);

// 0 for a negative z-index, 1 static, 2 positioned with z-index 0, 3 positioned with a positive one.
int32_t PaintStackLayer(THtmlPositionKind APositionKind, int32_t AZIndex);
// (layer, z, index) of A sorts after that of B, compared in that priority.
bool PaintOrderIsAfter(int32_t ALayerA, int32_t AZA, int32_t AIndexA, int32_t ALayerB, int32_t AZB, int32_t AIndexB);

// AOrder holds indexes into the first argument (the caller fills it); sorted in place by paint
// order. Fewer than two entries are left alone; an index outside the parts counts as static, z 0.
void SortTablePaintRowOrder(const std::vector<THtmlPaintTableRow>& ARows, std::vector<int32_t>& AOrder);
void SortTablePaintCellOrder(const std::vector<THtmlLayoutCell>& ACells, std::vector<int32_t>& AOrder);

namespace html_table_paint_sort {

// Stable top-down merge sort of AItems[ALow..AHigh] through ATemp (at least as long), shared by
// row and cell orders and the scene's items. Halves already in order are not merged, so an
// ordered list costs comparisons only; AMoved, when given, counts the entries moved.
template <class T, class TGreater>
void MergeSort(std::vector<T>& AItems, std::vector<T>& ATemp, int32_t ALow, int32_t AHigh, const TGreater& AGreater,
               int64_t* AMoved) {
  if (ALow >= AHigh) return;
  const int32_t mid = ALow + (AHigh - ALow) / 2;
  MergeSort(AItems, ATemp, ALow, mid, AGreater, AMoved);
  MergeSort(AItems, ATemp, mid + 1, AHigh, AGreater, AMoved);
  if (!AGreater(AItems[mid], AItems[mid + 1])) return;
  int32_t i = ALow, j = mid + 1, k = ALow;
  while (i <= mid && j <= AHigh) {
    if (AGreater(AItems[i], AItems[j])) ATemp[k++] = std::move(AItems[j++]);
    else ATemp[k++] = std::move(AItems[i++]);
  }
  while (i <= mid) ATemp[k++] = std::move(AItems[i++]);
  while (j <= AHigh) ATemp[k++] = std::move(AItems[j++]);
  for (int32_t n = ALow; n <= AHigh; ++n) AItems[n] = std::move(ATemp[n]);
  if (AMoved) *AMoved += AHigh - ALow + 1;
}

}  // namespace html_table_paint_sort
