/*
 * Works out how much horizontal room the left and right floats leave for a line or a box, and at
 * which heights that room changes. The queries only read the exclusions passed to them, while
 * sorting and pruning change the caller's lists in place. FloatInsetsForBox builds on the others:
 * it steps down the box with NextFloatEdgeBelow and asks FloatInsetsInBand for the room in each
 * step.
 */
#include "htmlviewer/scene/uHtmlViewerSceneFloats.h"

#include <algorithm>

void AppendFloatRect(std::vector<TRectF>& AList, const TRectF& ARect) { AList.push_back(ARect); }

void SortFloatRects(std::vector<TRectF>& AList) {
  if (AList.size() < 2) return;
  std::stable_sort(AList.begin(), AList.end(), [](const TRectF& a, const TRectF& b) {
    return a.Top < b.Top || (a.Top == b.Top && a.Bottom < b.Bottom);
  });
}

void PruneFloatRectsAbove(std::vector<TRectF>& AList, float AY) {
  std::erase_if(AList, [AY](const TRectF& r) { return !(AY < r.Bottom); });
}

void PruneDominatedFloatRects(std::vector<TRectF>& AList, bool AIsLeft) {
  if (AList.size() < 2) return;
  SortFloatRects(AList);
  // After the sort, a float that starts higher is already in AList when a lower one is tested. A
  // left float from 0 to 50 that reaches 100 drops one from 10 to 40 that reaches 80.
  const std::vector<TRectF> all = std::move(AList);
  AList.clear();
  for (const TRectF& b : all) {
    const bool dominated = std::any_of(AList.begin(), AList.end(), [&](const TRectF& c) {
      return c.Top <= b.Top && c.Bottom >= b.Bottom && (AIsLeft ? c.Right >= b.Right : c.Left <= b.Left);
    });
    if (!dominated) AList.push_back(b);
  }
  SortFloatRects(AList);
}

void PruneDominatedFloats(std::vector<TRectF>& ALeft, std::vector<TRectF>& ARight) {
  PruneDominatedFloatRects(ALeft, true);
  PruneDominatedFloatRects(ARight, false);
}

void FloatInsetsInBand(const THtmlTextFlowExclusions& AExclusions, float& ALeft, float& ARight, float AY,
                       float AHeight, float AWidth) {
  ALeft = 0;
  ARight = AWidth;
  for (const TRectF& r : AExclusions.LeftRects)
    if (RectOverlapsBand(r, AY, AHeight) && r.Right > ALeft) ALeft = r.Right;
  for (const TRectF& r : AExclusions.RightRects)
    if (RectOverlapsBand(r, AY, AHeight) && r.Left < ARight) ARight = r.Left;
  // Floats from both sides may overlap; the interval then closes to zero width instead of turning
  // negative.
  if (ARight < ALeft) ARight = ALeft;
}

namespace html_scene_floats {

template <class F>
void ForEachFloat(const THtmlTextFlowExclusions& AExclusions, F&& AVisit) {
  for (const TRectF& r : AExclusions.LeftRects) AVisit(r);
  for (const TRectF& r : AExclusions.RightRects) AVisit(r);
}

}  // namespace html_scene_floats

float NextFloatEdgeBelow(const THtmlTextFlowExclusions& AExclusions, float AY) {
  float best = kHtmlFloatNone;
  html_scene_floats::ForEachFloat(AExclusions, [&](const TRectF& r) {
    if (RectSpansY(r, AY)) best = std::min(best, r.Bottom);
    else if (AY < r.Top) best = std::min(best, r.Top);
  });
  return best == kHtmlFloatNone ? AY : best;
}

void FloatInsetsForBox(const THtmlTextFlowExclusions& AExclusions, float& ALeft, float& ARight, float& ANextY,
                       float AY, float AHeight, float AWidth) {
  ALeft = 0;
  ARight = AWidth;
  ANextY = NextFloatEdgeBelow(AExclusions, AY);
  if (AHeight <= 1) {
    FloatInsetsInBand(AExclusions, ALeft, ARight, AY, 1, AWidth);
    return;
  }
  const float end = AY + AHeight;
  float p = AY;
  // A box from 0 to 50 beside a left float 100 wide that ends at 20 is checked as 0 to 20 and 20
  // to 50; the larger inset, 100, holds for the whole box.
  while (p < end) {
    float e = end;
    const float edge = NextFloatEdgeBelow(AExclusions, p);
    if (edge > p) e = std::min(e, edge);
    float segLeft = 0, segRight = 0;
    FloatInsetsInBand(AExclusions, segLeft, segRight, p, std::max(1.0f, e - p), AWidth);
    ALeft = std::max(ALeft, segLeft);
    ARight = std::min(ARight, segRight);
    // Stops when no room is left, or when the step did not advance, which would otherwise loop
    // forever.
    if (ARight <= ALeft || e <= p) break;
    p = e;
  }
}

float NextFloatBottomInBand(const THtmlTextFlowExclusions& AExclusions, float AY, float AHeight) {
  float best = kHtmlFloatNone;
  html_scene_floats::ForEachFloat(AExclusions, [&](const TRectF& r) {
    if (RectOverlapsBand(r, AY, AHeight) || (r.Top > AY && r.Top < AY + AHeight)) best = std::min(best, r.Bottom);
  });
  return best == kHtmlFloatNone ? NextFloatEdgeBelow(AExclusions, AY) : best;
}
