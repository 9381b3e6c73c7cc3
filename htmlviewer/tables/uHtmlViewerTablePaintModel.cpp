/*
 * Copies the look and position of row blocks into flat paint rows, shifts the rectangle of a
 * relatively positioned row, and sorts row and cell indexes into paint order. Both sort functions
 * run one template, which reads just ZIndex and PositionKind from a part, derives its layer with
 * PaintStackLayer and compares with PaintOrderIsAfter. The parts stay where they are; only the
 * index list is rearranged.
 */
#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"

std::vector<THtmlPaintTableRow> BuildTablePaintRows(const std::vector<THtmlLayoutBlock>& ARowBlocks) {
  std::vector<THtmlPaintTableRow> rows;
  rows.reserve(ARowBlocks.size());
  for (const THtmlLayoutBlock& b : ARowBlocks) {
    THtmlPaintTableRow r;
    r.BackgroundColor = b.BackgroundColor;
    r.BackgroundImageKey = b.BackgroundImageUrl;
    r.BorderColor = b.BorderColor;
    r.BorderWidth = b.BorderWidth;
    r.BorderEdges = b.BorderEdges;
    r.BorderSideWidths = b.Rare->BorderSideWidths;
    r.BorderSideColors = b.Rare->BorderSideColors;
    r.BorderRadius = b.Rare->BorderRadius;
    r.HasShadow = b.HasShadow;
    r.PositionKind = b.PositionKind;
    r.ZIndex = b.Position->ZIndex;
    r.SectionKind = b.SectionKind;
    r.TableIsPresentation = b.Table->TableIsPresentation;
    // The cast selects the base part of the row, so one assignment fills the whole placement group
    // and leaves the fields set above untouched.
    static_cast<THtmlPaintBackgroundPlacement&>(r) = BackgroundPlacementOf(b);
    r.BackgroundLayerSpansTable = b.BackgroundLayerSpansTable;
    rows.push_back(std::move(r));
  }
  return rows;
}

TRectF ApplyTableRowRelativeOffset(const TRectF& ARowRect, const THtmlLayoutBlock& ARowBlock) {
  if (ARowBlock.PositionKind != mpRelative) return ARowRect;
  float dx = 0, dy = 0;
  if (ARowBlock.Position->HasPositionLeft) dx = ARowBlock.Position->PositionLeftPx;
  else if (ARowBlock.Position->HasPositionRight) dx = -ARowBlock.Position->PositionRightPx;
  if (ARowBlock.Position->HasPositionTop) dy = ARowBlock.Position->PositionTopPx;
  else if (ARowBlock.Position->HasPositionBottom) dy = -ARowBlock.Position->PositionBottomPx;
  // Both edges of an axis move by the same amount, so the row keeps its size: 10 to 110 with only
  // a right offset of 5 becomes 5 to 105.
  return TRectF{ARowRect.Left + dx, ARowRect.Top + dy, ARowRect.Right + dx, ARowRect.Bottom + dy};
}

int32_t PaintStackLayer(THtmlPositionKind APositionKind, int32_t AZIndex) {
  // The sign is tested before the position, so a static part of z-index -1 also lands in layer 0.
  if (AZIndex < 0) return 0;
  if (APositionKind == mpStatic) return 1;
  return AZIndex == 0 ? 2 : 3;
}

bool PaintOrderIsAfter(int32_t ALayerA, int32_t AZA, int32_t AIndexA, int32_t ALayerB, int32_t AZB, int32_t AIndexB) {
  if (ALayerA != ALayerB) return ALayerA > ALayerB;
  if (AZA != AZB) return AZA > AZB;
  return AIndexA > AIndexB;
}

namespace html_table_paint_model {

template <class TPart>
void SortPartOrder(const std::vector<TPart>& AParts, std::vector<int32_t>& AOrder) {
  if (AOrder.size() < 2) return;
  const int32_t count = static_cast<int32_t>(AParts.size());
  const auto key = [&](int32_t index, int32_t& layer, int32_t& z) {
    // These defaults are set before the range test, so an index outside the parts still gets a
    // usable key and no element is read for it.
    z = 0;
    layer = 1;
    if (index < 0 || index >= count) return;
    const TPart& part = AParts[static_cast<size_t>(index)];
    z = part.ZIndex;
    layer = PaintStackLayer(part.PositionKind, z);
  };
  const auto after = [&](int32_t a, int32_t b) {
    int32_t la = 0, za = 0, lb = 0, zb = 0;
    key(a, la, za);
    key(b, lb, zb);
    return PaintOrderIsAfter(la, za, a, lb, zb, b);
  };
  // MergeSort writes to the buffer at the same positions it reads from the list, hence the equal
  // length; its upper bound is inclusive.
  std::vector<int32_t> temp(AOrder.size());
  html_table_paint_sort::MergeSort(AOrder, temp, 0, static_cast<int32_t>(AOrder.size()) - 1, after, nullptr);
}

}  // namespace html_table_paint_model

void SortTablePaintRowOrder(const std::vector<THtmlPaintTableRow>& ARows, std::vector<int32_t>& AOrder) {
  html_table_paint_model::SortPartOrder(ARows, AOrder);
}

void SortTablePaintCellOrder(const std::vector<THtmlLayoutCell>& ACells, std::vector<int32_t>& AOrder) {
  html_table_paint_model::SortPartOrder(ACells, AOrder);
}
