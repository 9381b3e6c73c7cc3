/*
 * Moves finished paint items to where their block's position puts them, then ranks items for
 * painting. The relative, absolute and centring paths each work out a shift from the item's
 * current rectangle or the block's offsets, hand it to one routine that moves everything the item
 * holds, and copy the block's z-index and position kind onto the item. Those two fields feed the
 * sort key, so items must be positioned before they are sorted.
 */
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"

#include <cmath>

namespace html_scene_positioned {

void Move(TRectF& r, float dx, float dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

void TakePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) {
  AItem.ZIndex = ABlock.Position->ZIndex;
  AItem.PositionKind = ABlock.PositionKind;
}

}  // namespace html_scene_positioned

void OffsetPaintItem(THtmlPaintItem& AItem, float ADx, float ADy) {
  using html_scene_positioned::Move;
  // A zero shift leaves before EditTable is called, so an item that stays put never has its table
  // record opened for change.
  if (ADx == 0 && ADy == 0) return;
  Move(AItem.Rect, ADx, ADy);
  // Cell, row and text token rectangles are held in the same coordinates as Rect, not relative to
  // it; one left out would be parted from its box.
  if (AItem.TableRecord.Has()) {
    THtmlPaintTableFields& t = AItem.EditTable();
    for (TRectF& r : t.CellRects) Move(r, ADx, ADy);
    for (TRectF& r : t.TableRowRects) Move(r, ADx, ADy);
  }
  for (THtmlTextLayoutToken& t : AItem.TextTokens) Move(t.Rect, ADx, ADy);
}

float VerticalOffsetPx(const THtmlLayoutPositionFields& P, bool ATop, float AContainingHeight) {
  const bool percent = ATop ? P.PositionTopIsPercent : P.PositionBottomIsPercent;
  // A negative or non-finite height means the containing height is unknown, and the pixel field is
  // used instead. With a height of 400, a top of 25 per cent gives 100.
  if (percent && AContainingHeight >= 0 && std::isfinite(AContainingHeight))
    return (ATop ? P.PositionTopPercent : P.PositionBottomPercent) * AContainingHeight / 100;
  return ATop ? P.PositionTopPx : P.PositionBottomPx;
}

float HorizontalOffsetPx(const THtmlLayoutPositionFields& P, bool ALeft, float AContainingWidth) {
  const bool percent = ALeft ? P.PositionLeftIsPercent : P.PositionRightIsPercent;
  if (percent && AContainingWidth >= 0 && std::isfinite(AContainingWidth))
    return (ALeft ? P.PositionLeftPercent : P.PositionRightPercent) * AContainingWidth / 100;
  return ALeft ? P.PositionLeftPx : P.PositionRightPx;
}

void ApplyRelativePositionOffset(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AContainingWidth) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  // Left wins over right, unless the text runs right to left.
  const bool rightWins = p.HasPositionRight && (!p.HasPositionLeft || ABlock.TextDirection == mtdRtl);
  // A right offset pushes away from the right edge, hence the minus: right 10 moves the item 10 to
  // the left.
  const float dx = rightWins           ? -HorizontalOffsetPx(p, false, AContainingWidth)
                   : p.HasPositionLeft ? HorizontalOffsetPx(p, true, AContainingWidth)
                                       : 0;
  // Of a height not known here (an automatic one), a vertical offset in per cent is auto.
  const bool top = p.HasPositionTop && !p.PositionTopIsPercent;
  const bool bottom = p.HasPositionBottom && !p.PositionBottomIsPercent;
  // Top wins over bottom, but a top in per cent does not count, so top 50% with bottom 6px moves
  // the item up by 6.
  const float dy = top ? p.PositionTopPx : bottom ? -p.PositionBottomPx : 0;
  OffsetPaintItem(AItem, dx, dy);
  html_scene_positioned::TakePosition(AItem, ABlock);
}

// Each shift is the target minus the present edge, so where the item stood does not matter on an
// axis that is set, and a second call with the same area moves nothing. Targets are measured from
// an area starting at 0,0. An axis with neither centring nor an offset keeps its place.
void ApplyAbsolutePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AAreaWidth,
                           float AAreaHeight) {
  const float l = AItem.Rect.Left, t = AItem.Rect.Top, w = AItem.Rect.Width(), h = AItem.Rect.Height();
  float dx = 0, dy = 0;
  // Centring comes before left, and left before right. In an area 600 wide, an item 100 wide with
  // right 20 gets its left edge at 600 - 20 - 100 = 480.
  if (ABlock.Position->PositionCenterX) dx = (AAreaWidth - w) / 2 - l;
  else if (ABlock.Position->HasPositionLeft) dx = ABlock.Position->PositionLeftPx - l;
  else if (ABlock.Position->HasPositionRight) dx = AAreaWidth - ABlock.Position->PositionRightPx - w - l;
  if (ABlock.Position->PositionCenterY) dy = (AAreaHeight - h) / 2 - t;
  else if (ABlock.Position->HasPositionTop) dy = ABlock.Position->PositionTopPx - t;
  else if (ABlock.Position->HasPositionBottom) dy = AAreaHeight - ABlock.Position->PositionBottomPx - h - t;
  OffsetPaintItem(AItem, dx, dy);
  html_scene_positioned::TakePosition(AItem, ABlock);
}

// On false the item is untouched, so the caller can still place it another way. On true the
// position is fully taken, and an axis that is not centred stays as it was.
bool CenterOverSingleFlowItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                              const std::vector<THtmlPaintItem>& AFlowItems) {
  if (AFlowItems.size() != 1 || !(ABlock.Position->PositionCenterX || ABlock.Position->PositionCenterY)) return false;
  const TRectF& r = AFlowItems[0].Rect;
  const float l = AItem.Rect.Left, t = AItem.Rect.Top, w = AItem.Rect.Width(), h = AItem.Rect.Height();
  // The flow item must be at least twice as large both ways. An item of 40 by 20 over one of 200
  // by 100 whose left is 10 passes, and is centred at left 10 + (200 - 40) / 2 = 90.
  if (!(r.Width() >= 2 * w && r.Height() >= 2 * h)) return false;
  const float dx = ABlock.Position->PositionCenterX ? r.Left + (r.Width() - w) / 2 - l : 0;
  const float dy = ABlock.Position->PositionCenterY ? r.Top + (r.Height() - h) / 2 - t : 0;
  OffsetPaintItem(AItem, dx, dy);
  html_scene_positioned::TakePosition(AItem, ABlock);
  return true;
}

void PaintItemOrderKey(const THtmlPaintItem& AItem, int32_t& ALayerClass, int32_t& AZIndex, int32_t& APaintOrder) {
  AZIndex = AItem.ZIndex;
  THtmlPositionKind position = AItem.PositionKind;
  // The escaping z-index can only raise the key, never lower it: an item of z-index 0 with an
  // escaping 5 sorts as 5, while one of 7 keeps 7. The item's own fields are not changed.
  if (AItem.HasEscapingPositiveZIndex && AZIndex < AItem.EscapingPositiveZIndex) {
    AZIndex = AItem.EscapingPositiveZIndex;
    // The layer is then chosen as for a relatively positioned item, whatever the item's own
    // position kind.
    position = mpRelative;
  }
  ALayerClass = PaintStackLayer(position, AZIndex);
  APaintOrder = AItem.PaintOrder;
}

bool PaintItemOrderGreater(const THtmlPaintItem& A, const THtmlPaintItem& B) {
  int32_t la = 0, za = 0, oa = 0, lb = 0, zb = 0, ob = 0;
  PaintItemOrderKey(A, la, za, oa);
  PaintItemOrderKey(B, lb, zb, ob);
  return PaintOrderIsAfter(la, za, oa, lb, zb, ob);
}

void MergeSortPaintItems(std::vector<THtmlPaintItem>& AItems, std::vector<THtmlPaintItem>& ATemp, int32_t ALow,
                         int32_t AHigh, int64_t* AMoved) {
  // AHigh is the last index sorted, not one past it, and ATemp must reach that far too. A range
  // that does not fit leaves the items in their order and AMoved unwritten.
  if (ALow < 0 || AHigh >= static_cast<int32_t>(AItems.size()) || AHigh >= static_cast<int32_t>(ATemp.size())) return;
  html_table_paint_sort::MergeSort(AItems, ATemp, ALow, AHigh, PaintItemOrderGreater, AMoved);
}

bool RectsIntersect(const TRectF& A, const TRectF& B) {
  // Edges that only touch count as meeting: a rectangle ending at 100 intersects one starting at
  // 100.
  return !(A.Bottom < B.Top || A.Top > B.Bottom || A.Right < B.Left || A.Left > B.Right);
}
