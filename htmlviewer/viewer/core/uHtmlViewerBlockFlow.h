// The bookkeeping of the scene block builder while it walks the layout blocks: the vertical flow
// position, CSS margin collapsing, the left and right floats and the boxes placed beside them,
// and the item list the built paint items go to (with the form controls they carry).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

struct THtmlBlockFlowContext {
  float TopPos = 0;            // top of the next box
  float FloatBandTop = -1;     // lowest top of the active floats; -1 without floats
  float FloatBandBottom = -1;  // highest bottom of the active floats; -1 without floats
  std::vector<TRectF> LeftFloatRects;
  std::vector<TRectF> RightFloatRects;
  float PendingBottomMargin = 0;
  float PendingBottomInset = 0;  // the part of the pending margin inside a dropped box's padding
  float PendingBottomNegative = 0;  // the most negative margin folded into the pending one
  bool PreviousCollapsible = false;
};

// The pending margin's collapsible part ACollapsible as its set of positive and negative margins.
inline THtmlMarginSet PendingMarginSet(const THtmlBlockFlowContext& F, float ACollapsible) {
  return MarginSetOf(ACollapsible, F.PendingBottomNegative);
}
inline void SetPendingMargin(THtmlBlockFlowContext& F, float AMargin, float AInset, float ANegative = 0) {
  F.PendingBottomMargin = AMargin;
  F.PendingBottomInset = AInset;
  F.PendingBottomNegative = ANegative;
}

// The builder's output list and the absolutely positioned items held back until placed.
struct THtmlSceneItemList {
  std::vector<THtmlPaintItem>* Items = nullptr;
  int32_t Count = 0;
  IHtmlViewerSceneHost* Viewport = nullptr;
  std::vector<THtmlPaintItem> AbsoluteItems;
  std::vector<THtmlLayoutBlock> AbsoluteBlocks;
  int32_t AbsoluteCount = 0;
};

// The step past a float boundary when a box does not fit beside floats.
inline constexpr float kFloatPlacementStep = 2;
// Lengths the estimates give are kept within this bound.
inline constexpr float kFlowMaxLength = 1.0e6f;
// Boundaries tried by one float placement before it gives up and takes the full width below.
inline constexpr int32_t kFloatPlacementMaxSteps = 4096;

// Both non-negative: the larger; both non-positive: the smaller; else the sum.
float CollapseMargins(float A, float B);
// Any number of adjoining margins: the largest positive plus the most negative.
float CollapseMargins(std::initializer_list<float> AMargins);
bool IsMarginCollapsibleBlock(const THtmlLayoutBlock& ABlock);
// A block that makes no item and only feeds the pending margin.
bool IsEmptyCollapsibleBlock(const THtmlLayoutBlock& ABlock);
// Collapses a plain container's top margin with its nested content's leading margin; the nested
// content is then drawn that much higher.
void HoistContainerLeadingMargin(THtmlLayoutBlock& ABlock, IHtmlViewerSceneHost* AViewport, float AAvailableWidth);
void FindLeadingCollapsibleMargin(const std::vector<THtmlLayoutBlock>& ABlocks, THtmlSceneCacheEntry& AEntry);
void FindTrailingCollapsibleMargin(const std::vector<THtmlLayoutBlock>& ABlocks, THtmlSceneCacheEntry& AEntry);

void ResetBlockFlowContext(THtmlBlockFlowContext& AFlow);
void ApplyBlockClear(THtmlClearKind AClear, float& ATopPos, float& AFloatBandTop, float& AFloatBandBottom,
                     std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects);
void PruneBlockFlowFloats(THtmlBlockFlowContext& AFlow);
void BuildTextFlowExclusions(const std::vector<TRectF>& ALeftFloatRects, const std::vector<TRectF>& ARightFloatRects,
                             THtmlTextFlowExclusions& AExclusions, float AFloatBandTop);
void RegisterFloatRect(THtmlFloatKind AFloat, const TRectF& ARect, float& AFloatBandTop, float& AFloatBandBottom,
                       std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects);
// As above, keeping the floats that reach below AKeepFrom (where the flow still stands), though
// they end above the new float's top.
void RegisterFloatRect(THtmlFloatKind AFloat, const TRectF& ARect, float AKeepFrom, float& AFloatBandTop,
                       float& AFloatBandBottom, std::vector<TRectF>& ALeftFloatRects,
                       std::vector<TRectF>& ARightFloatRects);
void RecomputeFloatBand(float& AFloatBandTop, float& AFloatBandBottom, const std::vector<TRectF>& ALeftFloatRects,
                        const std::vector<TRectF>& ARightFloatRects);
// The block is placed beside floats as one box instead of letting its text flow around them.
bool BlockAvoidsFloats(const THtmlLayoutBlock& ABlock);
// A clipped text box of automatic width and no side margins: it starts a formatting context of its
// own and stands beside the floats, narrowed to the room they leave.
bool ClippedTextBoxNarrowsBesideFloats(const THtmlLayoutBlock& ABlock);
// A text box whose width alone keeps it off floats: it starts no formatting context, so it stays
// where the flow puts it and its lines are shortened beside the floats.
bool SizedTextBoxFlowsBesideFloats(const THtmlLayoutBlock& ABlock);
// A float of no set width whose text is set from its start: laid out in its room, it narrows to
// its widest line afterwards (shrink-to-fit).
bool FloatShrinksToItsText(const THtmlLayoutBlock& ABlock);
// Where a box of AWidth x AHeight fits beside the exclusions from ATop on: AY, AX and the free width AW.
void FindFloatPlacement(const THtmlTextFlowExclusions& AExclusions, float& AY, float& AX, float& AW, float ATop,
                        float AAvailableWidth, float AHeight, float AWidth);

float MinimumBlockBoxWidth(const THtmlLayoutBlock& ABlock, float AAvailableWidth);
float ApplyBlockMaxHeight(const THtmlLayoutBlock& ABlock, float AHeight);
float EstimateFloatBlockWidth(const THtmlLayoutBlock& ABlock, const THtmlTableGroupMetricsIndex* ATableMetrics,
                              const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, float AAvailableWidth);
// The least border-box width an in-flow table needs in a band beside floats: its set width, its
// share of the line, or (of automatic width) the least width of its columns; 0 when unknown.
float TableLeastWidthBesideFloats(const THtmlLayoutBlock& ABlock, const THtmlTableGroupMetricsIndex* ATableMetrics,
                                  float AAvailableWidth);
float EstimateFloatBlockHeight(const THtmlLayoutBlock& ABlock, IHtmlViewerSceneHost* AViewport,
                               const THtmlTableGroupMetricsIndex* ATableMetrics, const THtmlLayoutKernel* AKernel,
                               int32_t ABlockIndex, float AAvailableWidth);

void AppendPaintItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem);
// Appends the item (a container with an escaping z-index as two), then the form controls of its
// tokens and of its table cells as items of their own.
void AppendSceneItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem);
void AppendSceneItem(THtmlSceneItemList& AList, THtmlPaintItem&& AItem);
void EmitFormControlPaintItem(const THtmlTextLayoutToken& AToken, const THtmlPaintItem& AOwner, bool AVisibilityHidden,
                              THtmlPositionKind APositionKind, int32_t AZIndex, float AOpacity,
                              THtmlSceneItemList& AList);
bool CellHasVisibleFormControl(const THtmlLayoutCell& ACell);
bool HtmlHasFormControlMarkup(const std::u16string& AHtml);
void AppendAbsoluteSceneItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
