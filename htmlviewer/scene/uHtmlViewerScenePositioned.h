// Relatively and absolutely positioned paint items are moved into place, and items are put into
// paint order: negative z-index first, then the flow, then positioned items by z-index.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"

// Moves the box, cell and row rectangles and every text token by (ADx, ADy).
void OffsetPaintItem(THtmlPaintItem& AItem, float ADx, float ADy);
// Left else minus right (right first when the text runs right to left), top else minus bottom;
// takes the block's z-index and position. A side in per cent takes its share of AContainingWidth
// when that is given (not negative), else its pixels.
void ApplyRelativePositionOffset(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AContainingWidth = -1);
// The pixels of the left (else right) offset, a per cent one of AContainingWidth when given.
float HorizontalOffsetPx(const THtmlLayoutPositionFields& P, bool ALeft, float AContainingWidth);
// The same of the top (else bottom) offset and a height.
float VerticalOffsetPx(const THtmlLayoutPositionFields& P, bool ATop, float AContainingHeight);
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
