#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"

#include <algorithm>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

namespace {

double NotBelowZero(float v) { return std::max(0.0, static_cast<double>(v)); }

template <typename TBox>
void ResolvePaddings(TBox& ABox, float AWidth) {
  ABox.PaddingLeft = ResolvePxPlusPercent(ABox.PaddingLeft, ABox.PaddingLeftPercent, AWidth);
  ABox.PaddingTop = ResolvePxPlusPercent(ABox.PaddingTop, ABox.PaddingTopPercent, AWidth);
  ABox.PaddingRight = ResolvePxPlusPercent(ABox.PaddingRight, ABox.PaddingRightPercent, AWidth);
  ABox.PaddingBottom = ResolvePxPlusPercent(ABox.PaddingBottom, ABox.PaddingBottomPercent, AWidth);
  ABox.PaddingLeftPercent = 0;
  ABox.PaddingTopPercent = 0;
  ABox.PaddingRightPercent = 0;
  ABox.PaddingBottomPercent = 0;
}

}  // namespace

float SumBoxEdges(float APaddingLeft, float APaddingRight, float ABorderWidth) {
  return static_cast<float>(NotBelowZero(APaddingLeft) + NotBelowZero(APaddingRight) + 2.0 * NotBelowZero(ABorderWidth));
}

void AddBoxEdgesToWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, THtmlBoxSizingKind ABoxSizing,
                         float APaddingLeft, float APaddingRight, float ABorderWidth) {
  if (ABoxSizing != mbxContentBox) return;
  const float edges = SumBoxEdges(APaddingLeft, APaddingRight, ABorderWidth);
  if (!(edges > 0)) return;
  for (float* w : {&AMinWidthPx, &AWidthPx, &AMaxWidthPx})
    if (*w > 0) *w = static_cast<float>(static_cast<double>(*w) + edges);
}

float ResolvePxPlusPercent(float APx, float APercent, float ABase) {
  return static_cast<float>(NotBelowZero(APx) + NotBelowZero(ABase) * NotBelowZero(APercent) * 0.01);
}

void ResolveCellPercentPaddings(THtmlLayoutCell& ACell, float AWidth) { ResolvePaddings(ACell, AWidth); }

void ResolveBlockPercentPaddings(THtmlLayoutBlock& ABlock, float AWidth) { ResolvePaddings(ABlock, AWidth); }
