// The paint item builders: one layout block, or one run of table-row blocks of one table, becomes
// one paint item with its box in document coordinates, the style fields its drawer needs and the
// position at which the next block continues. The caller places blocks vertically.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/text/uHtmlViewerTextModel.h"
#include "htmlviewer/viewer/uHtmlViewerHost.h"

inline constexpr TAlphaColor kRuleStrokeColor = 0xFFD7DDE4;
// Content rectangles of text leave the height open this far.
inline constexpr float kTextBlockOpenHeight = 10000;

// Placement and table solving belong to the scene build; these hooks are where it plugs in. Without
// them a block spans the band (minus its margins and auto centring) and a table group gets the band
// and stacked row heights.
struct THtmlBlockPlacement {
  float Left = 0, Width = 0, ContentWidth = 0;
};
using TResolveBlockHorizontalPlacementProc = void (*)(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel* AKernel,
                                                      int32_t ABlockIndex, float AAvailLeft, float AAvailWidth,
                                                      THtmlBlockPlacement& APlacement);
// The solved table written into the item (Rect, rows, cells and their rectangles, trace).
using TSolveTableGroupProc = void (*)(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex,
                                      int32_t ALastIndex, const THtmlTableGroupMetricsIndex* ATableMetrics,
                                      THtmlViewerHost* AViewport, const THtmlLayoutKernel* AKernel, float ALeft,
                                      float ATop, float AWidth, float AReserved, float ALayoutWidth,
                                      THtmlPaintItem& AItem);
struct THtmlItemBuilderServices {
  TResolveBlockHorizontalPlacementProc ResolveBlockHorizontalPlacement = nullptr;
  TSolveTableGroupProc SolveTableGroup = nullptr;
};
void SetItemBuilderServices(const THtmlItemBuilderServices& AServices);
void ResolveBlockHorizontalPlacement(const THtmlLayoutBlock& ABlock, const THtmlLayoutKernel* AKernel,
                                     int32_t ABlockIndex, float AAvailLeft, float AAvailWidth,
                                     THtmlBlockPlacement& APlacement);
// The block's border and content box in the kernel; false when the kernel has no fragment for it.
bool TryGetKernelBlockBoxes(const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, TRectF& ABorderBox,
                            TRectF& AContentBox);

float ResolveClipInsetLength(bool AIsPercent, float AValue, float ABase);
bool TryResolveClipPathInsetRect(const TRectF& ABox, bool AHasInset, bool ATopIsPercent, bool ARightIsPercent,
                                 bool ABottomIsPercent, bool ALeftIsPercent, TRectF& AClipRect, float ATop,
                                 float ARight, float ABottom, float ALeft);
// The rendered image size from the cached bitmap, else the URL's known natural size.
void ResolveImageItemDimensions(const std::u16string& AUrl, const TBitmap* ABitmap, bool AHasWidthConstraint,
                                float& AWidth, float& AHeight, float AWidthHint, float AHeightHint, float AMaxWidth);

// Image, rule, button and container blocks; false (and an empty item) for other kinds.
bool TryBuildBlockPaintItem(const THtmlLayoutBlock& ABlock, bool ATopLevel, THtmlViewerHost* AViewport,
                            const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, THtmlPaintItem& AItem,
                            float& ABottom, float ATop, float ALeft, float AWidth);
// The run of table-row blocks of one table key from AStartIndex; false when it is not a table row.
bool TryBuildTableGroupPaintItem(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AStartIndex,
                                 const THtmlTableGroupMetricsIndex* ATableMetrics, THtmlViewerHost* AViewport,
                                 const THtmlLayoutKernel* AKernel, THtmlPaintItem& AItem, float& ABottom,
                                 int32_t& ALastIndex, float ATop, float ALeft, float AWidth, float AReserved,
                                 float ALayoutWidth);
// Every other text-bearing block; the item's Rect.Bottom is the next position.
THtmlPaintItem BuildTextBlockPaintItem(const THtmlLayoutBlock& ABlock, const THtmlTextFlowExclusions& AExclusions,
                                       float ALeft, float ATop, float AWidth);
