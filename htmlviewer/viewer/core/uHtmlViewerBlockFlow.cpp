/*
 * Collapses vertical margins, keeps the floats beside the flow, estimates how large a block will
 * be before it is placed, and appends finished items to the scene's paint lists. Floats live in
 * two rectangle lists plus the band that spans them; after a list changes here the band is
 * computed again, and -1 for both edges means there are none. Size estimates draw on the kernel's
 * fragment, table metrics, measured text and nested pages, and the public entries bound the
 * result. Paint items pass through AppendSceneItem, which may split a container in two and adds an
 * item of its own for each form control found in the text or table cells.
 */
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/scene/uHtmlViewerSceneBlockContent.h"
#include "htmlviewer/scene/uHtmlViewerSceneFloats.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedWrapper.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"

namespace zef::html::detail_blockflow {
namespace {

// Relies on the order of the enum: each kind up to and including mlbListItem counts as text, so a
// kind inserted before it becomes text for every test below.
bool IsTextKind(THtmlLayoutBlockKind AKind) { return AKind <= mlbListItem; }

// a for presentation tables, else b.
float Lo(const THtmlLayoutBlock& B, float A, float C) { return B.Table->TableIsPresentation ? A : C; }

// The minimum is applied first and the cap last, so a max-height below the minimum wins: a value
// of 10 with minimum 24 and max-height 18 gives 18.
float Finish(const THtmlLayoutBlock& B, float AValue, float AMinimum) {
  return ApplyBlockMaxHeight(B, std::max(AMinimum, AValue));
}

// The block's fragment bounds in the kernel; false without kernel or fragment.
bool TryGetKernelBounds(const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, TRectF& ABounds) {
  THtmlNgFragment fragment;
  // ABounds is left as it was on failure, so callers read it only after a true result.
  if (!AKernel || !TryGetKernelBlockFragment(*AKernel, ABlockIndex, fragment)) return false;
  ABounds = fragment.Bounds;
  return true;
}

// Null means no index, a blank key or an unknown table, and callers then fall back to other
// measurements. The result points into the index and must not outlive it.
const THtmlTableGroupMetrics* FindTableMetrics(const THtmlLayoutBlock& B, const THtmlTableGroupMetricsIndex* AMetrics) {
  if (!AMetrics || IsBlankViewerText(B.TableKey)) return nullptr;
  const auto it = AMetrics->find(B.TableKey);
  return it == AMetrics->end() ? nullptr : &it->second;
}

// Packs the block's flags into the one style byte that text measurement takes; bold and italic
// together give 3, and a numeric weight is merged in beside them.
THtmlFontStyles BlockFontStyles(const THtmlLayoutBlock& B) {
  return static_cast<THtmlFontStyles>((B.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(B) |
                                      (B.Italic ? kHtmlFontItalic : 0) |
                                      (B.Underline ? kHtmlFontUnderline : 0));
}

// The lists are pruned before the band is computed, so that the band spans just the floats that
// are left; the other way round it would still reach over those already passed.
void PruneAndRecompute(float ATopPos, float& ABandTop, float& ABandBottom, std::vector<TRectF>& ALeft,
                       std::vector<TRectF>& ARight) {
  PruneFloatRectsAbove(ALeft, ATopPos);
  PruneFloatRectsAbove(ARight, ATopPos);
  PruneDominatedFloats(ALeft, ARight);
  RecomputeFloatBand(ABandTop, ABandBottom, ALeft, ARight);
}

// With a viewport the nested scene is measured on its behalf, else in the thread's context.
float MeasureNestedHtmlHeight(const std::u16string& AHtml, IHtmlViewerSceneHost* AViewport, float AWidth) {
  // The scope has to stay alive until the measurement has returned, so it is a local of this
  // function and not of the if below.
  THtmlNestedLayoutScope scope;
  if (AViewport) scope.SetHostViewport(AViewport);
  return MeasureNestedHtmlLayoutHeight(AHtml, AWidth);
}


}  // namespace
}  // namespace zef::html::detail_blockflow

using namespace zef::html::detail_blockflow;

// The last step of a node path names a table element ("html[0]/body[0]/table[3]").
static bool IsNodePathOf(const THtmlSharedPath& APath, std::u16string_view ATagStep) {
  // A leading slash is dropped so that the step compares from its tag name. The tag is passed with
  // its bracket, so "a[" matches "a[0]" but not "abbr[0]".
  std::u16string_view step = APath.LastStep();
  if (!step.empty() && step.front() == u'/') step.remove_prefix(1);
  return step.starts_with(ATagStep);
}

static bool IsTableNodePath(const THtmlSharedPath& APath) { return IsNodePathOf(APath, u"table["); }

// Two positive margins give the larger, two negative ones the more negative, and a mixed pair
// their sum: 20 and 12 give 20, -5 and -8 give -8, 20 and -8 give 12.
float CollapseMargins(float A, float B) {
  if (A >= 0 && B >= 0) return std::max(A, B);
  if (A <= 0 && B <= 0) return std::min(A, B);
  return A + B;
}

// For {20, -10, 30} the result is 30 - 10 = 20, where folding from the left would give 10 and then
// 30. An empty set gives 0.
float CollapseMargins(std::initializer_list<float> AMargins) {
  // The largest positive and the most negative of the set, each taken once: folding pairwise
  // would let a negative margin cancel part of a positive one that a larger one then hides.
  float positive = 0, negative = 0;
  for (const float m : AMargins) {
    positive = std::max(positive, m);
    negative = std::min(negative, m);
  }
  return positive + negative;
}

bool IsMarginCollapsibleBlock(const THtmlLayoutBlock& B) {
  // A button that stands for a whole table carries the table's margins, which collapse with its
  // neighbours' as block margins do; its paddings and border are inside the button. An inline-block
  // link on its own line carries the margins of the boxes around it, outside its own (an inset).
  if (B.Kind == mlbButton)
    return B.AllowAdjacentParagraphMarginCollapse && B.FloatKind == mfNone && B.ClearKind == mcNone &&
           B.PositionKind == mpStatic &&
           (IsTableNodePath(B.SourceNodePath) || (B.IsInlineBlock && IsNodePathOf(B.SourceNodePath, u"a[")));
  // A container qualifies when it paints nothing of its own and has no set height or minimum
  // height. Text blocks are not held to this, so one with a background still passes.
  const bool byKind = IsTextKind(B.Kind) ||
                      (B.Kind == mlbContainer && B.BackgroundColor == 0 && IsBlankViewerText(B.BackgroundImageUrl) &&
                       !B.Rare->HasLinearGradient && !B.HasShadow && B.HeightPx <= 0 && B.Rare->MinHeightPx <= 0);
  // Border, padding and clipping each keep a block's margins apart from those next to it, and a
  // floated or cleared block does not collapse at all. A negative padding or border counts as
  // none.
  return byKind && B.FloatKind == mfNone && B.ClearKind == mcNone && B.BorderWidth <= 0 && B.PaddingTop <= 0 &&
         B.PaddingBottom <= 0 && !B.Effects->OverflowHidden;
}

// True for a block with nothing to show and no extent, so that its top and bottom margins can meet
// each other as well as its neighbours'.
bool IsEmptyCollapsibleBlock(const THtmlLayoutBlock& B) {
  // The kind is tested again because the collapsing test also lets some buttons through, and a
  // button is never empty here.
  if (!(IsTextKind(B.Kind) || B.Kind == mlbContainer) || !IsMarginCollapsibleBlock(B) || B.PositionKind != mpStatic)
    return false;
  if (!IsBlankViewerText(B.Rare->MetaText) || !IsBlankViewerText(B.NestedHtml) || !B.Cells.empty()) return false;
  // Heights and backgrounds are tested here because the collapsing test checks them for containers
  // but not for text blocks.
  if (B.HeightPx > 0 || B.Rare->MinHeightPx > 0 || B.PaddingLeft > 0 || B.PaddingRight > 0 || B.BackgroundColor != 0 ||
      !IsBlankViewerText(B.BackgroundImageUrl) || B.Rare->HasLinearGradient || B.HasShadow)
    return false;
  // A block without runs counts as empty too, since all_of is true for an empty range.
  return std::all_of(B.Runs.begin(), B.Runs.end(), [](const THtmlLayoutRun& r) {
    if (r.Kind != mlrText || r.IsStructuralBreak || r.IsTabStop || r.IsEditorPlaceholder) return false;
    if (!IsBlankViewerText(r.Text)) return false;
    // Preserved whitespace that comes from the source is content, so a kept space makes the block
    // non-empty; blank text with no source length does not.
    return !(r.PreserveWhitespace && r.SourceTextLength > 0 && !r.Text.empty());
  });
}

// Moves the first margin of the nested content out to the container, so that it collapses with the
// margins above the container. The nested scene is built at the width estimated for the content,
// because its blocks depend on that width. The block is left unchanged when it passes no margin,
// has no nested content, or the content begins with something that does not collapse.
void HoistContainerLeadingMargin(THtmlLayoutBlock& B, IHtmlViewerSceneHost* AViewport, float AAvailableWidth) {
  if (!ContainerPassesLeadingMargin(B)) return;
  const std::u16string nested = BuildBlockInheritedNestedHtml(B);
  if (IsBlankViewerText(nested)) return;
  const float chrome = B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth;
  // With 600 available, side margins of 20, paddings of 10 and a border of 1, the chrome is 22 and
  // the width 600 - 40 - 22 = 538. A floor of 24 keeps a crowded box from reaching zero or less.
  float width = std::max(24.0f, AAvailableWidth - B.MarginLeft - B.MarginRight - chrome);
  // The max-width is taken as an outer width, so the chrome comes off it as well: a maximum of 400
  // with chrome 22 limits the content to 378.
  if (B.MaxWidthPx > 0) width = std::min(width, std::max(24.0f, B.MaxWidthPx - chrome));
  const THtmlSceneCacheEntry scene = BuildNestedHtmlScene(nested, AViewport, width);
  if (!scene.HasLeadingCollapsibleMargin) return;
  // The nested margin joins the container's set of margins instead of being added to it, and the
  // set keeps positive and negative parts apart so that later collapsing still has both.
  SetTopMarginSet(B,
                  TopMarginSetOf(B, B.MarginTop)
                      .With(MarginSetOf(scene.LeadingCollapsibleMargin, scene.LeadingCollapsibleNegative)),
                  0);
  // Records the hoisted margin with its sign turned, to offset the one the nested content still
  // begins with; otherwise the same gap would count both outside and inside.
  B.Rare.Mut().NestedLeadingMarginAdjustment = -scene.LeadingCollapsibleMargin;
}

// The first block that is visible, not absolute and not floated decides alone. The entry is reset
// first, so a list with no such block, or an empty one, reports no margin.
void FindLeadingCollapsibleMargin(const std::vector<THtmlLayoutBlock>& ABlocks, THtmlSceneCacheEntry& AEntry) {
  AEntry.HasLeadingCollapsibleMargin = false;
  AEntry.LeadingCollapsibleMargin = 0;
  AEntry.LeadingCollapsibleNegative = 0;
  for (const THtmlLayoutBlock& b : ABlocks) {
    if (b.Effects->VisibilityHidden || b.PositionKind == mpAbsolute || b.FloatKind != mfNone) continue;
    // A table row or a cleared block has no margin that can pass through the top edge, so the flag
    // stays false; that differs from a collapsible margin of 0, which sets it.
    if (b.Kind != mlbTableRow && b.ClearKind == mcNone) {
      AEntry.HasLeadingCollapsibleMargin = true;
      AEntry.LeadingCollapsibleMargin = b.MarginTop;
      AEntry.LeadingCollapsibleNegative = TopMarginSetOf(b, b.MarginTop).Negative;
    }
    // The search ends at this block whether or not it had a margin to give, because it stands
    // between the top edge and the margins of later blocks.
    return;
  }
}

// Mirrors the leading search from the end of the list, with the bottom margins: the last block
// that takes part decides, and a table row or cleared block there yields none.
void FindTrailingCollapsibleMargin(const std::vector<THtmlLayoutBlock>& ABlocks, THtmlSceneCacheEntry& AEntry) {
  AEntry.HasTrailingCollapsibleMargin = false;
  AEntry.TrailingCollapsibleMargin = 0;
  AEntry.TrailingCollapsibleNegative = 0;
  for (auto it = ABlocks.rbegin(); it != ABlocks.rend(); ++it) {
    const THtmlLayoutBlock& b = *it;
    if (b.Effects->VisibilityHidden || b.PositionKind == mpAbsolute || b.FloatKind != mfNone) continue;
    if (b.Kind != mlbTableRow && b.ClearKind == mcNone) {
      AEntry.HasTrailingCollapsibleMargin = true;
      AEntry.TrailingCollapsibleMargin = b.MarginBottom;
      AEntry.TrailingCollapsibleNegative = BottomMarginSetOf(b, b.MarginBottom).Negative;
    }
    return;
  }
}

void ResetBlockFlowContext(THtmlBlockFlowContext& AFlow) { AFlow = THtmlBlockFlowContext{}; }

// Moves the top down past the floats on the cleared side and never up. With the top at 100 and
// left floats ending at 120 and 150, clearing left gives 150.
void ApplyBlockClear(THtmlClearKind AClear, float& ATopPos, float& AFloatBandTop, float& AFloatBandBottom,
                     std::vector<TRectF>& ALeft, std::vector<TRectF>& ARight) {
  if (AClear == mcNone) return;
  // The cleared border edge meets the float's bottom margin edge, with no gap.
  const auto clearList = [&ATopPos](std::vector<TRectF>& AList) {
    // The list can be emptied afterwards because the top now lies at or below the bottom of each
    // of its floats.
    for (const TRectF& r : AList) ATopPos = std::max(ATopPos, r.Bottom);
    AList.clear();
  };
  if (AClear == mcLeft || AClear == mcBoth) clearList(ALeft);
  if (AClear == mcRight || AClear == mcBoth) clearList(ARight);
  // The other side is pruned as well, since the top may have moved past floats there that were not
  // cleared.
  PruneAndRecompute(ATopPos, AFloatBandTop, AFloatBandBottom, ALeft, ARight);
}

// Call after TopPos has moved: the lists are pruned against its current value, and the band
// follows from what is left.
void PruneBlockFlowFloats(THtmlBlockFlowContext& F) {
  PruneAndRecompute(F.TopPos, F.FloatBandTop, F.FloatBandBottom, F.LeftFloatRects, F.RightFloatRects);
}

// The source lists must not be those of AExclusions, which is emptied before they are copied.
void BuildTextFlowExclusions(const std::vector<TRectF>& ALeft, const std::vector<TRectF>& ARight,
                             THtmlTextFlowExclusions& AExclusions, float AFloatBandTop) {
  AExclusions = {};
  // A negative band top is the mark RecomputeFloatBand leaves when there are no floats, and the
  // exclusions then stay empty.
  if (AFloatBandTop >= 0) {
    AExclusions.LeftRects = ALeft;
    AExclusions.RightRects = ARight;
  }
}

// Prunes against the new float's own top, for callers with no content above it that still has to
// flow around earlier floats.
void RegisterFloatRect(THtmlFloatKind AFloat, const TRectF& ARect, float& AFloatBandTop, float& AFloatBandBottom,
                       std::vector<TRectF>& ALeft, std::vector<TRectF>& ARight) {
  RegisterFloatRect(AFloat, ARect, ARect.Top, AFloatBandTop, AFloatBandBottom, ALeft, ARight);
}

// AKeepFrom lets a caller hold on to floats that end above the new one. With AKeepFrom at 100 and
// the new float's top at 140, the lists are pruned against 100, so a float ending at 120 can still
// shape lines that start higher up.
void RegisterFloatRect(THtmlFloatKind AFloat, const TRectF& ARect, float AKeepFrom, float& AFloatBandTop,
                       float& AFloatBandBottom, std::vector<TRectF>& ALeft, std::vector<TRectF>& ARight) {
  // The limit is never below the new float's top, and a NaN or infinite AKeepFrom falls back to
  // that top.
  const float keepFrom = std::isfinite(AKeepFrom) ? std::min(AKeepFrom, ARect.Top) : ARect.Top;
  PruneFloatRectsAbove(ALeft, keepFrom);
  PruneFloatRectsAbove(ARight, keepFrom);
  if (AFloat == mfLeft) AppendFloatRect(ALeft, ARect);
  else if (AFloat == mfRight) AppendFloatRect(ARight, ARect);
  // Dominated rectangles are removed after the new one is in, because it may cover older ones or
  // be covered itself.
  PruneDominatedFloats(ALeft, ARight);
  RecomputeFloatBand(AFloatBandTop, AFloatBandBottom, ALeft, ARight);
  // The band has to include the new rectangle even when the lists do not hold it, as for a kind
  // that is neither left nor right. A top of -1 is replaced by the rectangle's top, and the bottom
  // is only ever extended.
  if (AFloatBandTop < 0) AFloatBandTop = ARect.Top;
  AFloatBandBottom = std::max(AFloatBandBottom, ARect.Bottom);
}

// The band runs from the highest top to the lowest bottom over both sides: floats at 10 to 60 and
// 40 to 120 give 10 to 120. Gaps between floats are not kept, so it tells where floats may be and
// not how much room there is.
void RecomputeFloatBand(float& AFloatBandTop, float& AFloatBandBottom, const std::vector<TRectF>& ALeft,
                        const std::vector<TRectF>& ARight) {
  if (ALeft.empty() && ARight.empty()) {
    // The pair of -1 is the "no floats" mark that BuildTextFlowExclusions and RegisterFloatRect
    // test for.
    AFloatBandTop = AFloatBandBottom = -1;
    return;
  }
  // The search starts from reversed bounds, so the first rectangle replaces both.
  float top = kHtmlFloatNone, bottom = -kHtmlFloatNone;
  for (const auto* list : {&ALeft, &ARight})
    for (const TRectF& r : *list) {
      top = std::min(top, r.Top);
      bottom = std::max(bottom, r.Bottom);
    }
  AFloatBandTop = top;
  AFloatBandBottom = bottom;
}

// True for a float that can be as narrow as its lines. A set width rules it out, and so does an
// alignment that places the text by the box's far edge or middle, including right-to-left text in
// a right float. The widths are written as !(x > 0) so that a NaN counts as unset.
bool FloatShrinksToItsText(const THtmlLayoutBlock& B) {
  return B.FloatKind != mfNone && !(B.WidthPx > 0) && !(B.WidthPercent > 0) && !(B.Rare->MinWidthPx > 0) &&
         B.TextAlign != mtaCenter && B.TextAlign != mtaRight && B.TextAlign != mtaJustify &&
         !(B.FloatKind == mfRight && B.TextDirection == mtdRtl);
}

// Picks clipped text of automatic width whose side margins are no more than the body's insets.
// EstimateWidthUnbounded then asks room for the paddings and borders alone.
bool ClippedTextBoxNarrowsBesideFloats(const THtmlLayoutBlock& B) {
  return B.FloatKind == mfNone && IsTextKind(B.Kind) && B.Kind != mlbListItem && B.Effects->OverflowHidden &&
         B.PositionKind == mpStatic && B.Level <= 1 && B.MarginLeft == B.Rare->BodyInsetLeft &&
         B.MarginRight == B.Rare->BodyInsetRight &&
         !B.MarginLeftAuto && !B.MarginRightAuto && !(B.WidthPx > 0) && !(B.WidthPercent > 0) &&
         !(B.Rare->MinWidthPx > 0) && !(B.Rare->MinWidthPercent > 0) && !(B.MaxWidthPx > 0) &&
         !(B.Rare->MaxWidthPercent > 0);
}

// Looks at the kind, position, clipping and inline or shrinking display; the width itself is not
// examined here, so a caller that cares about one has to test it.
bool SizedTextBoxFlowsBesideFloats(const THtmlLayoutBlock& B) {
  return B.FloatKind == mfNone && IsTextKind(B.Kind) && B.Kind != mlbListItem && B.PositionKind == mpStatic &&
         !B.Effects->OverflowHidden && !B.IsInlineBlock && !B.ShrinkToFit;
}

// True for a box that is placed whole, beside the floats or below them; false for text without a
// width of its own, whose lines can shorten around them. A float answers false, as it is not in
// the flow.
bool BlockAvoidsFloats(const THtmlLayoutBlock& B) {
  if (B.FloatKind != mfNone) return false;
  if (B.Kind == mlbTableRow || B.Kind == mlbImage || B.Kind == mlbRule || B.Kind == mlbButton || B.Kind == mlbContainer)
    return true;
  return B.Effects->OverflowHidden || B.MarginLeftAuto || B.MarginRightAuto || B.WidthPx > 0 || B.WidthPercent > 0 ||
         B.Rare->MinWidthPx > 0 || B.Rare->MinWidthPercent > 0 || B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
}

// Finds the first place at or below ATop where AWidth fits between the floats, and returns its
// top, left edge and free width. With 600 available, a left float 200 wide down to 150 and a box
// 450 wide, 400 is too little at the top, so the search goes just under 150 and finds 600.
void FindFloatPlacement(const THtmlTextFlowExclusions& AExclusions, float& AY, float& AX, float& AW, float ATop,
                        float AAvailableWidth, float AHeight, float AWidth) {
  AY = ATop;
  AX = 0;
  AW = AAvailableWidth;
  if (AExclusions.LeftRects.empty() && AExclusions.RightRects.empty()) return;
  // Each step moves below a float boundary; the bound only guards hostile lists.
  for (int32_t step = 0; step < kFloatPlacementMaxSteps; ++step) {
    float left = 0, right = AAvailableWidth, nextAtY = AY;
    // The insets are asked for the whole height of the box, not just its top line, so a float that
    // begins lower down but still reaches the box narrows it too.
    FloatInsetsForBox(AExclusions, left, right, nextAtY, AY, AHeight, AAvailableWidth);
    AX = left;
    AW = std::max(0.0f, right - left);
    if (AW >= AWidth) return;
    const float next = std::max(nextAtY, NextFloatBottomInBand(AExclusions, AY, AHeight));
    // Without a lower boundary to move to, another pass would repeat the same test, so the search
    // gives up.
    if (!(next > AY) || !std::isfinite(next)) break;
    // The extra step carries the box past the boundary, so that the float ending there no longer
    // counts against it.
    AY = next + kFloatPlacementStep;
  }
  // When nothing fitted, the box takes the full width at the last position reached, and may then
  // overlap floats or be wider than the room.
  AX = 0;
  AW = AAvailableWidth;
}

// The least outer width a block is given: a floor by its kind, raised by its minimum and set
// widths. A non-presentation image or container starts from 120, a rule from 40, and other kinds
// from 80.
float MinimumBlockBoxWidth(const THtmlLayoutBlock& B, float AAvailableWidth) {
  float w;
  if (B.Kind == mlbImage || B.Kind == mlbContainer) w = Lo(B, 24, 120);
  else if (B.Kind == mlbRule) w = 40;
  else w = Lo(B, 24, 80);
  if (B.Rare->MinWidthPx > 0) w = std::max(w, B.Rare->MinWidthPx);
  if (B.WidthPx > 0) w = std::max(w, B.WidthPx);
  // Percentages need a width to refer to; without one they are skipped and the pixel widths decide
  // alone.
  if (AAvailableWidth > 0) {
    const float chrome = std::max(0.0f, B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth);
    for (float pct : {B.Rare->MinWidthPercent, B.WidthPercent}) {
      if (!(pct > 0)) continue;
      float v = AAvailableWidth * pct / 100;
      // A percentage of a content-box covers the content alone, so paddings and borders are added:
      // 50% of 600 with paddings of 10 and a border of 1 gives 300 + 22 = 322, and 300 for a
      // border-box.
      if (B.BoxSizingKind != mbxBorderBox && v > 0) v += chrome;
      w = std::max(w, v);
    }
  }
  return w;
}

// The flag decides, not the value, so a max-height of 0 does flatten the block; a negative one is
// treated as 0.
float ApplyBlockMaxHeight(const THtmlLayoutBlock& B, float AHeight) {
  return B.HasMaxHeightPx ? std::min(AHeight, std::max(0.0f, B.Rare->MaxHeightPx)) : AHeight;
}

namespace zef::html::detail_blockflow {
float EstimateHeightUnbounded(const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AViewport,
                              const THtmlTableGroupMetricsIndex* ATableMetrics, const THtmlLayoutKernel* AKernel,
                              int32_t ABlockIndex, float AAvailableWidth);
float EstimateWidthUnbounded(const THtmlLayoutBlock& B, const THtmlTableGroupMetricsIndex* ATableMetrics,
                             const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, float AAvailableWidth);
namespace {
// Estimates stay within 0..1e6 px whatever the block's numbers (NaN and overflow count as 0 or the bound).
float BoundEstimate(float AValue) {
  return std::isfinite(AValue) ? std::clamp(AValue, 0.0f, kFlowMaxLength) : (AValue > 0 ? kFlowMaxLength : 0.0f);
}
}  // namespace
}  // namespace zef::html::detail_blockflow

namespace {
// The least width of a table's content (its longest word, its fixed pictures and nested tables),
// its own edges included; 0 for a block that is no table or holds nothing measured.
float TableContentLeastWidth(const THtmlLayoutBlock& B, const THtmlTableGroupMetricsIndex* ATableMetrics,
                             float AAvailableWidth) {
  // Stays 0 when nothing could be measured, which callers read as "not a table to make room for".
  float least = 0;
  if (B.Kind == mlbContainer && B.BoxIsTable) {
    // A table promoted to a container: its content's least width inside its own edges.
    float minWidth = 0, preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(BuildBlockInheritedNestedHtml(B), minWidth, preferred);
    // Chrome is added to measured content alone; otherwise an empty table with padding would
    // report a width.
    if (!(minWidth > 0)) return 0;
    least = minWidth + std::max(0.0f, B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth);
  } else if (B.Kind != mlbTableRow) {
    return 0;
  } else if (const THtmlTableGroupMetrics* m = FindTableMetrics(B, ATableMetrics)) {
    least = m->GridMinWidth;
  } else if (!B.CellItems.empty()) {
    // A nested page has no metrics index: the row's own cells are measured.
    const THtmlTableModel model = BuildHtmlTableModel({B});
    // The cells are measured in a band of at least 120, however narrow the room is, so a very
    // small band does not distort the measurement.
    const THtmlTableWidthMetrics widths =
        MeasureTableWidthMetrics(*ViewerTableIntrinsicContext(), model, B, std::max(120.0f, AAvailableWidth));
    least = std::max(widths.UsedMinWidth, widths.GridMinWidth);
  } else {
    return 0;
  }
  return least;
}
}  // namespace

// A set width counts only once the content has been measured, and a percentage goes before a pixel
// width. Content needing 180 in a table of 50% with 600 available gives 300; content needing 340
// keeps 340.
float TableLeastWidthBesideFloats(const THtmlLayoutBlock& B, const THtmlTableGroupMetricsIndex* ATableMetrics,
                                  float AAvailableWidth) {
  float least = TableContentLeastWidth(B, ATableMetrics, AAvailableWidth);
  if (!(least > 0)) return 0;
  if (B.WidthPercent > 0) least = std::max(least, AAvailableWidth * B.WidthPercent / 100.0f);
  else if (B.WidthPx > 0) least = std::max(least, B.WidthPx);
  if (B.Rare->MinWidthPx > 0) least = std::max(least, B.Rare->MinWidthPx);
  return least > 0 ? BoundEstimate(least) : 0;
}

float EstimateFloatBlockHeight(const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AViewport,
                               const THtmlTableGroupMetricsIndex* ATableMetrics, const THtmlLayoutKernel* AKernel,
                               int32_t ABlockIndex, float AAvailableWidth) {
  // The estimate multiplies and adds numbers taken from the page's styles, so its result is
  // bounded here, at the single way out.
  return BoundEstimate(EstimateHeightUnbounded(B, AViewport, ATableMetrics, AKernel, ABlockIndex, AAvailableWidth));
}

float EstimateFloatBlockWidth(const THtmlLayoutBlock& B, const THtmlTableGroupMetricsIndex* ATableMetrics,
                              const THtmlLayoutKernel* AKernel, int32_t ABlockIndex, float AAvailableWidth) {
  float w = EstimateWidthUnbounded(B, ATableMetrics, AKernel, ABlockIndex, AAvailableWidth);
  // A floated table of a set width is as wide as its content needs where that is more: the next
  // float finds its room past that width, or drops below.
  if (B.FloatKind != mfNone && (B.WidthPx > 0 || B.WidthPercent > 0))
    w = std::max(w, TableContentLeastWidth(B, ATableMetrics, AAvailableWidth));
  return BoundEstimate(w);
}

// Prefers the height the kernel has already laid out, then estimates by kind. The estimate serves
// to test whether a block fits beside floats before its real layout is known.
float zef::html::detail_blockflow::EstimateHeightUnbounded(const THtmlLayoutBlock& B, IHtmlViewerSceneHost* AViewport,
                               const THtmlTableGroupMetricsIndex* ATableMetrics, const THtmlLayoutKernel* AKernel,
                               int32_t ABlockIndex, float AAvailableWidth) {
  // A fragment of zero height is treated as not laid out, and the estimate below goes on.
  if (TRectF bounds; TryGetKernelBounds(AKernel, ABlockIndex, bounds) && bounds.Height() > 0)
    return Finish(B, bounds.Height(), 1);
  // The placement starts from a top of 0, as only its content width is used here.
  const THtmlBlockPlacement place = PlaceBlockInBand(B, AKernel, ABlockIndex, 0, AAvailableWidth);
  const float contentWidth = place.ContentWidth;
  const float fontSize = B.FontSize;
  switch (B.Kind) {
    case mlbTableRow: {
      if (const THtmlTableGroupMetrics* m = FindTableMetrics(B, ATableMetrics); m && m->PreferredHeight > 0)
        return Finish(B, m->PreferredHeight, Lo(B, 20, 60));
      // Without metrics the row is guessed from its font. At size 16 with no padding a
      // presentation table gives 19.2 + 4 = 23.2, and a data table gives 32 + 12 = 44, raised to
      // 60.
      if (B.Table->TableIsPresentation)
        return ApplyBlockMaxHeight(B, std::max(18.0f, fontSize * 1.2f + B.PaddingTop + B.PaddingBottom + 4));
      return ApplyBlockMaxHeight(B, std::max(60.0f, fontSize * 2 + B.PaddingTop + B.PaddingBottom + 12));
    }
    case mlbImage: {
      const float width = std::max(Lo(B, 24, 80), contentWidth - 16);
      // Tells the image sizing that a percentage or a maximum width limits the picture, so that
      // its height follows the narrowed width.
      const bool constrained = B.WidthPercent > 0 || B.MaxWidthPx > 0 || B.Rare->MaxWidthPercent > 0;
      float w = 0, h = 0;
      ResolveImageItemDimensions(B.Rare->MetaUrl, nullptr, constrained, w, h, B.Rare->MetaWidth, B.Rare->MetaHeight,
                                 width);
      return Finish(B, h, Lo(B, 24, 90));
    }
    case mlbRule:
      // A rule returns directly, so neither the floors nor the max-height cap of the other kinds
      // applies to this estimate.
      return 12;
    case mlbButton: {
      // The label is turned into paragraphs and laid out, so a label too long for the button gives
      // the height of all its lines.
      const THtmlLayoutRun run = BuildBlockPlainTextRun(B, TrimViewerText(B.Rare->MetaText));
      const std::vector<THtmlParagraph> paragraphs = BuildHtmlParagraphsFromFragment(run);
      const float width = std::max(Lo(B, 24, 80), contentWidth - 8);
      const float size = B.FontSize > 0 ? B.FontSize : 16;
      const THtmlTextAlign align = B.TextAlign == mtaAuto ? mtaCenter : B.TextAlign;
      float height = 0;
      bool hasBreak = false;
      THtmlTextLayoutBreakToken breakToken{};
      // The limit handed to the text layout is for the text alone, so the paddings come off: a
      // max-height of 60 with paddings of 10 and 10 leaves 40.
      const float maxHeight = B.HasMaxHeightPx && B.Rare->MaxHeightPx > 0
                                  ? std::max(0.0f, B.Rare->MaxHeightPx - B.PaddingTop - B.PaddingBottom)
                                  : 0;
      // The label begins at its start and flows around no floats; the height is the one result
      // read, as the break position has no use in an estimate.
      LayoutViewerParagraphTokens(paragraphs, TRectF{0, 0, width, kTextBlockOpenHeight}, B.FontFamily, B.FontColor,
                                  align, THtmlTextFlowExclusions{}, height, size, 0, B.LineHeight, maxHeight, hasBreak,
                                  breakToken, false, THtmlTextLayoutBreakToken{});
      return Finish(B, height + B.PaddingTop + B.PaddingBottom + Lo(B, 2, 6), Lo(B, 18, 32));
    }
    case mlbContainer: {
      // The nested page is measured in a slightly narrower box, never below 24 wide, since a zero
      // or negative width could not hold any content.
      const float width = std::max(24.0f, std::min(AAvailableWidth, contentWidth) - 2);
      float extra = 0;
      if (!B.Table->TableIsPresentation &&
          (B.HasShadow || B.SectionKind == mlsHero || B.SectionKind == mlsCta || B.SectionKind == mlsCard))
        extra = 2;
      // This measures the whole nested page, which makes containers the costly case; the kernel's
      // height above avoids it where there is one.
      const float nested = MeasureNestedHtmlHeight(BuildBlockInheritedNestedHtml(B), AViewport, width);
      return Finish(B, nested + B.PaddingTop + B.PaddingBottom + extra, Lo(B, 18, 80));
    }
    default: {
      // Text is estimated as a single line, whatever its length: at font size 16 with no line
      // height set and no padding, 24 + 8 = 32.
      const float lineHeight = B.LineHeight > 0 ? B.LineHeight : 1.5f * BlockFontSizeOrDefault(B);
      return Finish(B, lineHeight + B.PaddingTop + B.PaddingBottom + 8, 24);
    }
  }
}

// A chain of cases in which the first that yields a width returns. The order matters: floats that
// shrink to their content come before the kernel's bounds, because the kernel's box fills the line
// and would leave the next float no room. A case that measures nothing falls through to the later
// ones.
float zef::html::detail_blockflow::EstimateWidthUnbounded(const THtmlLayoutBlock& B,
                                                          const THtmlTableGroupMetricsIndex* ATableMetrics,
                                                          const THtmlLayoutKernel* AKernel, int32_t ABlockIndex,
                                                          float AAvailableWidth) {
  // The floor wins over the available width: in a band of 50 a block that is not a presentation
  // table still gets 80, and so will not fit beside the floats.
  const auto clamp = [&](float w) { return std::max(Lo(B, 24, 80), std::min(AAvailableWidth, w)); };
  const float minimum = MinimumBlockBoxWidth(B, AAvailableWidth);
  const bool floats = B.FloatKind == mfLeft || B.FloatKind == mfRight;
  // A floated table of a set width is that wide unless its cells need more; the unwrapped width
  // of its content does not widen it.
  if (floats && B.Kind == mlbTableRow && B.WidthPx > 0 && !(B.WidthPercent > 0)) {
    // With a set width of 300 and cells that need 340, both the least and the wanted width passed
    // on are 340.
    const THtmlTableGroupMetrics* m = FindTableMetrics(B, ATableMetrics);
    const float least = m ? m->GridMinWidth : 0;
    return ClampFloatTableWidth(B, AAvailableWidth, least, std::max(B.WidthPx, least));
  }
  // A float of a percentage width takes that share of its band, within its max-width.
  if (floats && (B.Kind == mlbTableRow || B.Kind == mlbContainer) && B.WidthPercent > 0 && B.MaxWidthPx > 0) {
    // Containers have no table metrics, so their least width comes from the min-width alone.
    const THtmlTableGroupMetrics* m = B.Kind == mlbTableRow ? FindTableMetrics(B, ATableMetrics) : nullptr;
    const float least = std::max(m ? m->GridMinWidth : 0.0f, B.Rare->MinWidthPx);
    // The share is taken of the band before the maximum applies: 50% of 600 is 300, and a
    // max-width of 200 leaves 200, unless the least width is more.
    const float share = std::min(AAvailableWidth * B.WidthPercent / 100.0f, B.MaxWidthPx);
    return ClampFloatTableWidth(B, AAvailableWidth, least, std::max(share, least));
  }
  // A floated box of no width of its own (a table of align="left" around an icon) shrinks to its
  // content: as wide as its widest line, within its band.
  if (IsShrinkingFloatedTableBox(B)) {
    const float intrinsic = NestedHtmlPreferredWidth(BuildBlockInheritedNestedHtml(B));
    // Content with no measurable width does not shrink the box to its chrome; the cases below
    // decide instead.
    if (intrinsic > 0) {
      const float chrome = std::max(0.0f, B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth);
      float w = intrinsic + chrome;
      // Minimum, maximum and band are applied in this order, so a max-width overrides a larger
      // min-width and the band overrides both.
      if (B.Rare->MinWidthPx > 0) w = std::max(w, B.Rare->MinWidthPx);
      if (B.MaxWidthPx > 0) w = std::min(w, B.MaxWidthPx);
      return std::max(1.0f, std::min(AAvailableWidth, w));
    }
  }
  // So does a floated table of automatic width: the kernel's box fills the line, and the next
  // float would find no room beside it.
  if (IsShrinkingFloatedTableRow(B)) {
    if (const THtmlTableGroupMetrics* m = FindTableMetrics(B, ATableMetrics)) {
      // The widest of the three measurements is taken so that no content has to wrap for lack of
      // width; the group's preferred width stands in when none of them is positive.
      float p = std::max({m->ContentPreferredWidth, m->IntrinsicPreferredWidth, m->SoftPreferredWidth});
      if (p <= 0) p = m->PreferredWidth;
      if (p > 0) return ClampFloatTableWidth(B, AAvailableWidth, m->GridMinWidth, p);
    } else if (!B.CellItems.empty()) {
      // A nested page has no metrics index: the row's own cells are measured.
      const THtmlTableModel model = BuildHtmlTableModel({B});
      const THtmlTableWidthMetrics widths =
          MeasureTableWidthMetrics(*ViewerTableIntrinsicContext(), model, B, std::max(120.0f, AAvailableWidth));
      // Empty group metrics are passed because none exist for this table; the widths then come
      // from the cells just measured.
      return ClampFloatTableWidth(B, AAvailableWidth, std::max(widths.UsedMinWidth, widths.GridMinWidth),
                                  TablePreferredWidthFromMetrics(widths, THtmlTableGroupMetrics{}, false));
    }
  }
  // Floated text that narrows to its lines takes its shrink-to-fit width: its line unwrapped,
  // within the room but not below its widest word. The kernel's box of it fills the line.
  if (floats && IsTextKind(B.Kind) && FloatShrinksToItsText(B))
    if (double least = 0, line = 0; MeasuredTextContentWidths(B, least, line))
      return std::max(minimum, static_cast<float>(std::min(line, std::max(least, double(AAvailableWidth)))));
  // A clipped box of automatic width needs room only for its own paddings and borders beside the
  // floats: its content, a word wider than the room too, overflows the narrowed box.
  if (ClippedTextBoxNarrowsBesideFloats(B))
    return std::max(1.0f, std::max(0.0f, B.PaddingLeft + B.PaddingRight) + 2 * std::max(0.0f, B.BorderWidth));
  // For the blocks left over the kernel's box is good enough, but it may not go below the block's
  // own minimum.
  if (TRectF bounds; TryGetKernelBounds(AKernel, ABlockIndex, bounds) && bounds.Width() > 0)
    return std::max(minimum, bounds.Width());
  if (B.Kind == mlbTableRow) {
    if (const THtmlTableGroupMetrics* m = FindTableMetrics(B, ATableMetrics)) {
      const float share = TablePercentShare(B);
      const bool shrinkable = IsCompactPresentationTable(B, share);
      float w = 0;
      if (B.Table->TableIsPresentation && floats) {
        float p = std::max({m->ContentPreferredWidth, m->IntrinsicPreferredWidth, m->SoftPreferredWidth});
        if (p <= 0) p = m->PreferredWidth;
        return ClampFloatTableWidth(B, AAvailableWidth, m->GridMinWidth, p);
      }
      if (B.Table->TableIsPresentation) {
        // In the flow a presentation table takes its intrinsic width, raised to its content's for
        // a compact one. The later sources serve when that is missing, and the last two are scaled
        // down: a content width of 500 counts as 410, a preferred width of 500 as 400.
        w = m->IntrinsicPreferredWidth;
        if (shrinkable && m->ContentPreferredWidth > 0) w = std::max(w, m->ContentPreferredWidth);
        if (w <= 0) w = m->SoftPreferredWidth;
        if (w <= 0) w = m->ContentPreferredWidth * 0.82f;
        if (w <= 0) w = m->PreferredWidth * 0.8f;
      } else {
        // A data table takes the first positive width in this order, not the largest of them.
        for (float v : {m->SoftPreferredWidth, m->IntrinsicPreferredWidth, m->ContentPreferredWidth, m->PreferredWidth})
          if (v > 0) {
            w = v;
            break;
          }
      }
      // Metrics that hold no positive width fall through to measuring the row's own cells.
      if (w > 0) return clamp(w);
    }
    if (!B.CellItems.empty()) {
      const THtmlTableModel model = BuildHtmlTableModel({B});
      const THtmlTableWidthMetrics widths =
          MeasureTableWidthMetrics(*ViewerTableIntrinsicContext(), model, B, std::max(120.0f, AAvailableWidth));
      if (floats)
        return ClampFloatTableWidth(B, AAvailableWidth, std::max(widths.UsedMinWidth, widths.GridMinWidth),
                                    TablePreferredWidthFromMetrics(widths, THtmlTableGroupMetrics{}, false));
      // In the flow the table asks for its least used width, since it can wrap its cells to fit;
      // the floated one above asks for its preferred width.
      return clamp(widths.UsedMinWidth);
    }
  } else if (B.Kind == mlbImage) {
    float w = minimum;
    // The picture's given width has the side paddings added, but can still be cut to the available
    // width by the clamp.
    if (B.Rare->MetaWidth > 0) w = std::max(w, B.Rare->MetaWidth + B.PaddingLeft + B.PaddingRight);
    return clamp(w);
  } else if (B.Kind == mlbButton) {
    // The same fallback of 16 as in the height estimate, so that width and height describe the
    // same text.
    const float size = B.FontSize > 0 ? B.FontSize : 16;
    const float text =
        MeasureViewerTextWidth(TrimViewerText(B.Rare->MetaText), size, BlockFontStyles(B), B.FontFamily, 0);
    return clamp(std::max(minimum, text + B.PaddingLeft + B.PaddingRight + Lo(B, 8, 12)));
  } else if (B.Kind == mlbContainer) {
    const float intrinsic = NestedHtmlPreferredWidth(BuildBlockInheritedNestedHtml(B));
    float w = minimum;
    // A presentation container counts 82 percent of its unwrapped content: 500 becomes 410,
    // because its lines may wrap; others count all of it. The result is still limited to the band.
    if (intrinsic > 0) w = std::max(w, Lo(B, intrinsic * 0.82f, intrinsic) + B.PaddingLeft + B.PaddingRight + 2);
    return clamp(w);
  }
  // Reached by text blocks, by rules, and by table rows for which nothing could be measured; the
  // last two return the minimum as it is.
  float w = minimum;
  if (IsTextKind(B.Kind)) {
    const float blockSize = BlockFontSizeOrDefault(B);
    float widest = 0;
    // Text can wrap at whitespace, so the room it needs is that of its longest word, with each
    // word measured in the font of its run.
    for (const THtmlLayoutRun& run : B.Runs) {
      const THtmlFontStyles styles = static_cast<THtmlFontStyles>(
          (run.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(run) | (run.Italic ? kHtmlFontItalic : 0) |
          (run.Underline ? kHtmlFontUnderline : 0));
      const float size = run.FontSize > 0 ? run.FontSize : blockSize;
      size_t i = 0;
      const std::u16string& t = run.Text;
      while (i < t.size()) {
        // Scans one word from i to e. Only space, tab, carriage return and line feed end it, so a
        // no-break space keeps its neighbours together.
        size_t e = i;
        while (e < t.size() && t[e] != u' ' && t[e] != u'\t' && t[e] != u'\r' && t[e] != u'\n') ++e;
        if (e > i)
          widest = std::max(widest, MeasureViewerTextWidth(std::u16string_view(t).substr(i, e - i), size, styles,
                                                           run.FontFamily, 0));
        // Steps over the one separator. A second one in a row gives an empty word, which is not
        // measured, and at the end of the text the index passes the size and ends the loop.
        i = e + 1;
      }
    }
    w = std::max(w, widest + B.PaddingLeft + B.PaddingRight + 4);
    // Text with no words still asks for 24 inside its paddings.
    w = std::max(w, B.PaddingLeft + B.PaddingRight + 24);
  }
  return w;
}

// Count, and not the vector's size, is the length of the list: slots past it may hold items of an
// earlier use and are overwritten. The paint order is the item's index, so items later paint in
// the order they were appended. A list without a vector takes nothing.
void AppendPaintItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem) {
  if (!AList.Items) return;
  // The vector grows by doubling; slots past Count are reused when a caller keeps spare ones.
  std::vector<THtmlPaintItem>& items = *AList.Items;
  if (static_cast<size_t>(AList.Count) < items.size()) items[static_cast<size_t>(AList.Count)] = AItem;
  else items.push_back(AItem);
  THtmlPaintItem& slot = items[static_cast<size_t>(AList.Count)];
  slot.PaintOrder = AList.Count;
  ++AList.Count;
}

// Saves a copy when the item is the only one that will be appended. The test has to cover each
// case in which the copying overload adds or splits items; a case missing here would lose its
// extra items.
void AppendSceneItem(THtmlSceneItemList& AList, THtmlPaintItem&& AItem) {
  // An item that yields nothing besides itself moves in whole; the others are read on after it.
  const auto cellsYieldNothing = [&] {
    // The shorter of the two lists is used, as in the copying overload, because a cell without a
    // rectangle cannot be laid out.
    const size_t cells = std::min(AItem.Table().CellItems.size(), AItem.Table().CellRects.size());
    for (size_t i = 0; i < cells; ++i)
      if (!AItem.Table().CellItems[i].VisibilityHidden && CellHasVisibleFormControl(AItem.Table().CellItems[i]))
        return false;
    return true;
  };
  const bool alone = !(AItem.Kind == mpiContainer && AItem.HasEscapingPositiveZIndex) &&
                     (AItem.FormControlKind != hfckNone ||
                      std::none_of(AItem.TextTokens.begin(), AItem.TextTokens.end(),
                                   [](const THtmlTextLayoutToken& t) { return t.Kind == mlrFormControl; })) &&
                     ((AItem.Kind != mpiTableRow && AItem.Kind != mpiTableGroup) || cellsYieldNothing());
  if (!alone) {
    AppendSceneItem(AList, static_cast<const THtmlPaintItem&>(AItem));
    return;
  }
  if (!AList.Items) return;
  std::vector<THtmlPaintItem>& items = *AList.Items;
  if (static_cast<size_t>(AList.Count) < items.size()) items[static_cast<size_t>(AList.Count)] = std::move(AItem);
  else items.push_back(std::move(AItem));
  // The order is written into the slot, since AItem has been moved from by now.
  items[static_cast<size_t>(AList.Count)].PaintOrder = AList.Count;
  ++AList.Count;
}

// Appends the item and after it whatever it gives rise to. A container whose nested content rises
// above its surroundings becomes two items, its box and its content, so that the content can be
// stacked apart from the box. Controls follow their owner and so have a higher paint order.
void AppendSceneItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem) {
  if (AItem.Kind == mpiContainer && AItem.HasEscapingPositiveZIndex) {
    THtmlPaintItem box = AItem;
    // The box keeps fill, border and shadow but loses the content and the escaping flag, so it
    // stays at the container's own level.
    box.NestedRecord = {};  // no nested content
    box.HasEscapingPositiveZIndex = false;
    box.EscapingPositiveZIndex = 0;
    AppendPaintItem(AList, box);
    THtmlPaintItem content = AItem;
    // Fill, gradient, picture, border and shadow are taken from the content's copy; otherwise they
    // would be drawn twice, the second time over things that lie above the box.
    content.FillColor = 0;
    // The background is opened for editing just where there is one to clear.
    if (content.BackgroundRecord.Has()) {
      THtmlPaintBackgroundFields& background = content.EditBackground();
      background.HasLinearGradient = false;
      background.LinearGradientStops.clear();
      background.BackgroundImageKey.clear();
    }
    content.StrokeThickness = 0;
    content.HasShadow = false;
    AppendPaintItem(AList, content);
  } else {
    AppendPaintItem(AList, AItem);
  }
  // An item that is itself a control yields no further ones.
  if (AItem.FormControlKind != hfckNone) return;
  for (const THtmlTextLayoutToken& token : AItem.TextTokens)
    EmitFormControlPaintItem(token, AItem, AItem.VisibilityHidden, AItem.PositionKind, AItem.ZIndex, AItem.Opacity,
                             AList);
  if (AItem.Kind != mpiTableRow && AItem.Kind != mpiTableGroup) return;
  const size_t cells = std::min(AItem.Table().CellItems.size(), AItem.Table().CellRects.size());
  // Created at the first cell that needs it and shared by the rest, so that a table without
  // controls does not pay for it.
  THtmlTableCellRenderContextRef context;
  for (size_t i = 0; i < cells; ++i) {
    const THtmlLayoutCell& cell = AItem.Table().CellItems[i];
    if (cell.VisibilityHidden || !CellHasVisibleFormControl(cell)) continue;
    if (!context) context = CreateViewerTableCellRenderContext(AList.Viewport);
    float height = 0;
    // The cell's text is laid out within its rectangle to learn where the controls stand.
    // Visibility, position, z-index and opacity come from the cell, not from the row.
    for (const THtmlTextLayoutToken& token :
         context->BuildCellParagraphTokens(cell, AItem.Table().CellRects[i], height))
      EmitFormControlPaintItem(token, AItem, cell.VisibilityHidden, cell.PositionKind, cell.ZIndex, cell.Opacity,
                               AList);
  }
}

// Turns a placed control token into a paint item of its own, with the geometry and look of the
// token and the block indices of the owner. Other tokens are ignored, so callers may pass all they
// have.
void EmitFormControlPaintItem(const THtmlTextLayoutToken& T, const THtmlPaintItem& AOwner, bool AVisibilityHidden,
                              THtmlPositionKind APositionKind, int32_t AZIndex, float AOpacity,
                              THtmlSceneItemList& AList) {
  // Hidden controls show nothing, and a control without a source node could not be traced back to
  // its element.
  if (T.Kind != mlrFormControl || T.FormControlKind == hfckNone || T.FormControlKind == hfckHidden ||
      T.SourceNodeId == 0)
    return;
  THtmlPaintItem item;
  item.Kind = mpiText;
  item.SourceNodeId = T.SourceNodeId;
  item.SourceBlockIndex = AOwner.SourceBlockIndex;
  item.SourceBlockCount = AOwner.SourceBlockCount;
  item.FormControlKind = T.FormControlKind;
  item.FormControlKey = T.Item().FormControlKey;
  // The token's rectangle includes the margins, so they come off: 100 to 220 with margins of 4 and
  // 6 gives 104 to 214. A negative margin counts as 0 and does not widen the control.
  item.Rect = TRectF{T.Rect.Left + std::max(0.0f, T.Item().FormControlMarginLeft),
                     T.Rect.Top + std::max(0.0f, T.Item().FormControlMarginTop),
                     T.Rect.Right - std::max(0.0f, T.Item().FormControlMarginRight),
                     T.Rect.Bottom - std::max(0.0f, T.Item().FormControlMarginBottom)};
  // Margins that use up the whole rectangle leave nothing to draw; written this way, the test
  // drops a NaN size too.
  if (!(item.Rect.Width() > 0) || !(item.Rect.Height() > 0)) return;
  item.FontSize = T.Style().FontSize;
  item.FontStyles = T.Style().FontStyles;
  item.FontFamily = std::u16string_view(T.Style().FontFamily);
  item.FontColor = T.Style().FontColor;
  item.FillColor = T.Style().BackgroundColor;
  item.StrokeColor = T.Item().FormControlBorderColor;
  item.StrokeThickness = T.Item().FormControlBorderWidth;
  // The border has one width and one colour, so it is drawn on all four edges or on none.
  if (item.StrokeThickness > 0) item.StrokeEdges = THtmlBorderEdges{hbeTop, hbeRight, hbeBottom, hbeLeft};
  item.CornerRadius = T.Item().FormControlBorderRadius;
  // Most controls have a plain fill, so the background record is opened only for a gradient or its
  // stops.
  if (T.Item().FormControlHasLinearGradient || !T.Item().FormControlLinearGradientStops.empty()) {
    THtmlPaintBackgroundFields& background = item.EditBackground();
    background.HasLinearGradient = T.Item().FormControlHasLinearGradient;
    background.LinearGradientAngleDeg = T.Item().FormControlLinearGradientAngleDeg;
    background.LinearGradientStops = T.Item().FormControlLinearGradientStops;
  }
  item.HasShadow = T.Item().FormControlHasShadow;
  item.PaddingLeft = T.Item().FormControlPaddingLeft;
  item.PaddingTop = T.Item().FormControlPaddingTop;
  item.PaddingRight = T.Item().FormControlPaddingRight;
  item.PaddingBottom = T.Item().FormControlPaddingBottom;
  item.TextAlign = T.Item().FormControlTextAlign;
  item.Opacity = AOpacity;
  item.VisibilityHidden = AVisibilityHidden;
  item.PositionKind = APositionKind;
  item.ZIndex = AZIndex;
  // Goes to the plain append, as the item is complete; the scene append would just search it again
  // for controls.
  AppendPaintItem(AList, item);
}

// A cheap test made before a cell is laid out. Runs are checked by kind, and content still held as
// markup is searched as text.
bool CellHasVisibleFormControl(const THtmlLayoutCell& ACell) {
  for (const THtmlLayoutRun& run : ACell.Runs)
    if (run.Kind == mlrFormControl && run.FormControlKind != hfckNone && run.FormControlKind != hfckHidden)
      return true;
  return HtmlHasFormControlMarkup(ACell.ContentHtml) || HtmlHasFormControlMarkup(ACell.NestedHtml);
}

// A text search, not a parse: a hidden input or a tag inside a comment also answers true. That
// costs a needless cell layout, but adds no item, as the tokens are tested again in
// EmitFormControlPaintItem.
bool HtmlHasFormControlMarkup(const std::u16string& AHtml) {
  for (const char16_t* marker : {u"<input", u"<select", u"<textarea", u"<button"})
    if (AsciiContainsText(AHtml, marker)) return true;
  return false;
}

// Keeps absolute items apart from the main list, each with a copy of its block at the same index.
// The arguments must not refer to elements of these two lists, because growing them moves the
// elements.
void AppendAbsoluteSceneItem(THtmlSceneItemList& AList, const THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) {
  if (static_cast<size_t>(AList.AbsoluteCount) >= AList.AbsoluteItems.size()) {
    // The size goes 0, 4, 8, 16 and so on, and is at least one more than the count. Both lists are
    // resized together, so one index is valid in both.
    const size_t grown = std::max({AList.AbsoluteItems.size() * 2, static_cast<size_t>(4),
                                   static_cast<size_t>(AList.AbsoluteCount) + 1});
    AList.AbsoluteItems.resize(grown);
    AList.AbsoluteBlocks.resize(grown);
  }
  const size_t i = static_cast<size_t>(AList.AbsoluteCount);
  AList.AbsoluteItems[i] = AItem;
  // The order counts within the absolute list, not within the main one.
  AList.AbsoluteItems[i].PaintOrder = AList.AbsoluteCount;
  AList.AbsoluteBlocks[i] = ABlock;
  ++AList.AbsoluteCount;
}
