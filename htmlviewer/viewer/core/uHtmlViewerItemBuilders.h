// The paint item builders: one layout block, or one run of table-row blocks of one table, becomes
// one paint item with its box in document coordinates, the style fields its drawer needs and the
// position at which the next block continues. The caller places blocks vertically.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

inline constexpr TAlphaColor kRuleStrokeColor = 0xFFD7DDE4;
// Content rectangles of text leave the height open this far.
inline constexpr float kTextBlockOpenHeight = 10000;

// The width of one side of a block's border: 0 when the block has no border or draws only other
// sides, the side's own width where it has one.
inline float BlockBorderSide(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) {
  if (!(B.BorderWidth > 0) || (!B.BorderEdges.Empty() && !B.BorderEdges.Contains(AEdge))) return 0.0f;
  const float w = B.Rare->BorderSideWidths[static_cast<size_t>(AEdge)] > 0
                      ? B.Rare->BorderSideWidths[static_cast<size_t>(AEdge)]
                      : B.BorderWidth;
  return std::isfinite(w) ? std::clamp(w, 0.0f, 1000.0f) : 0.0f;
}

// Where a block sits in its band: the scene's placement (kernel boxes when the kernel has the
// block, the block's own width rules otherwise); a null kernel counts as an empty one.
struct THtmlBlockPlacement {
  float Left = 0, Width = 0, ContentWidth = 0;
};
THtmlBlockPlacement PlaceBlockInBand(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel* AKernel,
                                     int32_t ABlockIndex, float AAvailLeft, float AAvailWidth);
bool TryGetBlockKernelBoxes(const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, TRectF& ABorderBox,
                            TRectF& AContentBox);

// Solving a table group belongs to the scene's table solver, which installs itself here; without
// it the rows are stacked over the band at estimated heights. The solved table goes into the item
// (Rect, rows, cells and their rectangles, trace).
using TSolveTableGroupProc = void (*)(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex,
                                      int32_t ALastIndex, const THtmlTableGroupMetricsIndex* ATableMetrics,
                                      IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel* AKernel, float ALeft,
                                      float ATop, float AWidth, float AReserved, float ALayoutWidth,
                                      THtmlPaintItem& AItem);
void SetTableGroupSolver(TSolveTableGroupProc AProc);

float ResolveClipInsetLength(bool AIsPercent, float AValue, float ABase);
bool TryResolveClipPathInsetRect(const TRectF& ABox, bool AHasInset, bool ATopIsPercent, bool ARightIsPercent,
                                 bool ABottomIsPercent, bool ALeftIsPercent, TRectF& AClipRect, float ATop,
                                 float ARight, float ABottom, float ALeft);
// The rendered image size from the cached bitmap, else the URL's known natural size.
void ResolveImageItemDimensions(const std::u16string& AUrl, const TBitmap* ABitmap, bool AHasWidthConstraint,
                                float& AWidth, float& AHeight, float AWidthHint, float AHeightHint, float AMaxWidth);

// Image, rule, button and container blocks; false (and an empty item) for other kinds.
bool TryBuildBlockPaintItem(const THtmlLayoutBlock& ABlock, bool ATopLevel, IHtmlViewerSceneHost* AViewport,
                            const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, THtmlPaintItem& AItem,
                            float& ABottom, float ATop, float ALeft, float AWidth);
// The run of table-row blocks of one table key from AStartIndex; false when it is not a table row.
bool TryBuildTableGroupPaintItem(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex,
                                 const THtmlTableGroupMetricsIndex* ATableMetrics, IHtmlViewerSceneHost* AViewport,
                                 const THtmlLayoutKernel* AKernel, THtmlPaintItem& AItem, float& ABottom,
                                 int32_t& ALastIndex, float ATop, float ALeft, float AWidth, float AReserved,
                                 float ALayoutWidth);
// Every other text-bearing block; the item's Rect.Bottom is the next position.
THtmlPaintItem BuildTextBlockPaintItem(const THtmlLayoutBlock& ABlock, const THtmlTextFlowExclusions& AExclusions,
                                       float ALeft, float ATop, float AWidth);

// A text block laid out at a left and width without floats, before its top is known: its item
// (at top 0) and how its lines stack. Valid only when the layout does not depend on the top.
struct THtmlTextBlockPlan {
  THtmlPaintItem Item;
  THtmlTextVerticalTrace Trace;
  float Left = 0, Width = 0;
  bool Valid = false;
};
THtmlTextBlockPlan PlanTextBlockPaintItem(const THtmlLayoutBlock& ABlock, float ALeft, float AWidth);
// The plan's item at ATop: the same as BuildTextBlockPaintItem without exclusions gives there.
THtmlPaintItem PlaceTextBlockPlan(THtmlTextBlockPlan&& APlan, const THtmlLayoutBlock& ABlock, float ATop);
