// Geometry over the scene build's two lists of float rectangles: which floats cover a band, how
// far they push a line or box in from either side, where float coverage next changes, and the
// pruning that keeps the lists small.
#pragma once

#include <vector>

#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

// Nothing found in the searches below.
inline constexpr float kHtmlFloatNone = 3.4028235e38f;

inline bool RectOverlapsBand(const TRectF& ARect, float AY, float AHeight) {
  return AY < ARect.Bottom && AY + AHeight > ARect.Top;
}
inline bool RectSpansY(const TRectF& ARect, float AY) { return ARect.Top <= AY && AY < ARect.Bottom; }

void AppendFloatRect(std::vector<TRectF>& AList, const TRectF& ARect);
// Ascending by Top, equal Tops ascending by Bottom.
void SortFloatRects(std::vector<TRectF>& AList);
// Keeps, in order, the rectangles that reach below AY.
void PruneFloatRectsAbove(std::vector<TRectF>& AList, float AY);
// Drops every rectangle that a kept one covers vertically and reaches at least as far into the
// line (further right for left floats, further left for right floats); the list ends sorted.
void PruneDominatedFloatRects(std::vector<TRectF>& AList, bool AIsLeft);
void PruneDominatedFloats(std::vector<TRectF>& ALeft, std::vector<TRectF>& ARight);

// The free interval [ALeft, ARight] of the band [AY, AY + AHeight) in a line of AWidth.
void FloatInsetsInBand(const THtmlTextFlowExclusions& AExclusions, float& ALeft, float& ARight, float AY,
                       float AHeight, float AWidth);
// The nearest position below AY where float coverage changes; AY itself when none does.
float NextFloatEdgeBelow(const THtmlTextFlowExclusions& AExclusions, float AY);
// The free interval over a box's whole height (the narrowest segment wins), and the next edge.
void FloatInsetsForBox(const THtmlTextFlowExclusions& AExclusions, float& ALeft, float& ARight, float& ANextY,
                       float AY, float AHeight, float AWidth);
// The nearest bottom of a float in the band, else NextFloatEdgeBelow(AY).
float NextFloatBottomInBand(const THtmlTextFlowExclusions& AExclusions, float AY, float AHeight);
