// Relatively and absolutely positioned paint items are moved into place, and items are put into
// paint order: negative z-index first, then the flow, then positioned items by z-index.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

// The ordering class of a table row, cell or item: 0 for a negative z-index, 1 static,
// 2 positioned with z-index 0, 3 positioned with a positive z-index.
int32_t PaintLayerOfPosition(THtmlPositionKind APositionKind, int32_t AZIndex);
// (LayerA, ZA, OrderA) sorts after (LayerB, ZB, OrderB), compared in that priority.
bool PaintOrderKeyGreater(int32_t ALayerA, int32_t AZA, int32_t AOrderA, int32_t ALayerB, int32_t AZB,
                          int32_t AOrderB);

// Moves the box, cell and row rectangles and every text token by (ADx, ADy).
void OffsetPaintItem(THtmlPaintItem& AItem, float ADx, float ADy);
// Left else minus right, top else minus bottom; takes the block's z-index and position.
void ApplyRelativePositionOffset(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
// Places the item in its containing area (centred, from the left or top, else from the right
// or bottom) and takes the block's z-index and position.
void ApplyAbsolutePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AAreaWidth,
                           float AAreaHeight);
// Centres an overlay on the only flow item when that is at least twice its size; False and
// unchanged otherwise.
bool CenterOverSingleFlowItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                              const std::vector<THtmlPaintItem>& AFlowItems);

// An item whose content escapes with a higher positive z-index counts as relatively positioned
// with that z-index.
void PaintItemOrderKey(const THtmlPaintItem& AItem, int32_t& ALayerClass, int32_t& AZIndex, int32_t& APaintOrder);
bool PaintItemOrderGreater(const THtmlPaintItem& A, const THtmlPaintItem& B);
// Stable top-down merge sort of AItems[ALow..AHigh] through ATemp (at least as long). Halves
// already in order are not merged, so an ordered list costs comparisons only; AMoved, when
// given, counts the items moved through the buffer.
void MergeSortPaintItems(std::vector<THtmlPaintItem>& AItems, std::vector<THtmlPaintItem>& ATemp, int32_t ALow,
                         int32_t AHigh, int64_t* AMoved = nullptr);

// False when A lies entirely above, below, left or right of B; touching rectangles intersect.
bool RectsIntersect(const TRectF& A, const TRectF& B);

namespace html_scene_sort {

// The merge sort shared by items and by the row and cell orders of tables.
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

}  // namespace html_scene_sort
