#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneFloats.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_scenebuild {

// The flow of one build is the block builder's flow context; clearance prunes the floats left
// above the new position also when the block clears nothing.
void ApplyFloatClearance(THtmlBlockFlowContext& F, THtmlClearKind AClear) {
  ApplyBlockClear(AClear, F.TopPos, F.FloatBandTop, F.FloatBandBottom, F.LeftFloatRects, F.RightFloatRects);
  PruneBlockFlowFloats(F);
}

THtmlTextFlowExclusions BuildFloatExclusions(const THtmlBlockFlowContext& F) {
  THtmlTextFlowExclusions e;
  BuildTextFlowExclusions(F.LeftFloatRects, F.RightFloatRects, e, F.FloatBandTop);
  return e;
}

// Moves a box of AWidth x AHeight down past the floats until the band offers that width.
void FindFloatFreeBand(const THtmlTextFlowExclusions& AExclusions, float& ATop, float& ALeft, float& AWidth,
                       float AFlowPos, float AAvailable, float AHeight, float ABoxWidth) {
  ATop = AFlowPos;
  ALeft = 0;
  AWidth = AAvailable;
  if (AExclusions.LeftRects.empty() && AExclusions.RightRects.empty()) return;
  float y = AFlowPos;
  for (int32_t step = 0; step < kSceneFloatSearchMaxSteps; ++step) {
    float l = 0, r = AAvailable, nextY = y;
    FloatInsetsForBox(AExclusions, l, r, nextY, y, std::max(1.0f, AHeight), AAvailable);
    if (std::max(0.0f, r - l) >= ABoxWidth) {
      ATop = y;
      ALeft = l;
      AWidth = std::max(0.0f, r - l);
      return;
    }
    const float candidate = std::max(nextY, NextFloatBottomInBand(AExclusions, y, std::max(1.0f, AHeight)));
    if (!(candidate > y) || candidate >= kHtmlFloatNone) break;
    y = candidate + kSceneClearanceGap;
  }
  ATop = y;
}

bool SceneLogOn() { return ComponentLogEnabled(); }

void LogScene(const char* AFormat, auto... AArgs) {
  char line[768];
  std::snprintf(line, sizeof line, AFormat, AArgs...);
  ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
}

const char* TrueFalse(bool A) { return A ? "True" : "False"; }

// The per-block diagnostics of a document scene: a prefix, " start", and each outcome's suffix
// with the elapsed milliseconds.
class TBlockLog {
 public:
  TBlockLog(bool AOn, int32_t AIndex, const THtmlLayoutBlock& B) : FOn(AOn) {
    if (!FOn) return;
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "scene-block idx=%d kind=%d rows=%d cells=%d nestedLen=%d tableKey=%s", AIndex,
                  static_cast<int>(B.Kind), B.Table->TableRowIndex, static_cast<int>(B.Cells.size()),
                  static_cast<int>(B.NestedHtml.size()),
                  Utf16ToUtf8(std::u16string_view(B.TableKey).substr(0, kSceneLogTableKeyChars)).c_str());
    FPrefix = prefix;
    LogScene("%s start", FPrefix.c_str());
    FStart = std::chrono::steady_clock::now();
  }
  void Done(const char* AOutcome, int32_t ANext = -1) const {
    if (!FOn) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
    if (ANext >= 0)
      LogScene("%s done ms=%d %s next=%d", FPrefix.c_str(), static_cast<int>(ms.count()), AOutcome, ANext);
    else
      LogScene("%s done ms=%d %s", FPrefix.c_str(), static_cast<int>(ms.count()), AOutcome);
  }

 private:
  bool FOn = false;
  std::string FPrefix;
  std::chrono::steady_clock::time_point FStart;
};

bool IsBoxKind(THtmlLayoutBlockKind AKind) {
  return AKind == mlbTableRow || AKind == mlbImage || AKind == mlbRule || AKind == mlbButton || AKind == mlbContainer;
}

// A table's own margins collapse with its neighbours' as any block box's do; its border spacing
// lies inside its box.
bool TableMarginCollapses(const THtmlLayoutBlock& B) {
  return B.Kind == mlbTableRow && B.FloatKind == mfNone && B.ClearKind == mcNone && B.PositionKind == mpStatic;
}

// Adjacent block boxes collapse their margins whatever their paddings, borders and backgrounds
// (those only keep a box's margins apart from its children's); floats, positioned boxes, boxes
// with clearance and inline blocks do not; a dissolved table's cell spacing is padding of its box. A box
// that clears gets clearance only where a float stands above it, which the flow checks.
// A picture's block stands for the box around its line (or for a block picture): those margins
// collapse too, while an inline picture's own margins lie inside its line as an inset.
bool SiblingMarginsCollapse(const THtmlLayoutBlock& B) {
  if (B.Kind == mlbImage) return B.FloatKind == mfNone && B.PositionKind == mpStatic;
  const bool kind = B.Kind == mlbParagraph || B.Kind == mlbHeading || B.Kind == mlbQuote || B.Kind == mlbPreformatted ||
                    B.Kind == mlbListItem || B.Kind == mlbContainer || B.Kind == mlbRule;
  return kind && B.FloatKind == mfNone && B.PositionKind != mpAbsolute && !B.IsInlineBlock;
}

// A float of no set width is as wide as its text (its lines run from its left edge), so what
// follows it uses the room its words leave; a right float keeps its right edge and moves over.
void ShrinkFloatToItsText(THtmlPaintItem& AItem, const THtmlLayoutBlock& B) {
  if (!FloatShrinksToItsText(B) || AItem.TextTokens.empty()) return;
  float right = AItem.Rect.Left;
  for (const THtmlTextLayoutToken& t : AItem.TextTokens) {
    if (t.IsStructuralBreak || IsBlankViewerText(t.Text)) continue;
    right = std::max(right, t.Rect.Right);
  }
  right += std::max(0.0f, B.PaddingRight) + std::max(0.0f, B.BorderWidth);
  if (!(right > AItem.Rect.Left && right < AItem.Rect.Right)) return;
  const float gap = AItem.Rect.Right - right;
  AItem.Rect.Right = right;
  if (B.FloatKind == mfRight) OffsetPaintItem(AItem, gap, 0);
}

// The part of a margin inside a dropped box's padding, within the margin as it now stands.
float InsetPart(float AMargin, float AInset) { return std::clamp(AInset, 0.0f, std::max(0.0f, AMargin)); }

// The collapsible parts of a block's top and bottom margins as sets of positive and negative margins.
THtmlMarginSet TopMarginSet(const THtmlLayoutBlock& B) {
  return TopMarginSetOf(B, B.MarginTop - InsetPart(B.MarginTop, B.Rare->MarginTopInset));
}
THtmlMarginSet BottomMarginSet(const THtmlLayoutBlock& B) {
  return BottomMarginSetOf(B, B.MarginBottom - InsetPart(B.MarginBottom, B.Rare->MarginBottomInset));
}

bool HasTextOrHeight(const THtmlPaintItem& AItem) { return !AItem.TextTokens.empty() || AItem.Rect.Height() > 0; }

bool NoExclusions(const THtmlTextFlowExclusions& E) { return E.LeftRects.empty() && E.RightRects.empty(); }

// Moves the floats of the box's own content (blocks below its element, placed before it) out of
// AOuter into AInner; AInnerBottom is the lowest of them, -1 when there are none.
void SplitOwnFloats(const THtmlLayoutBlock& B, const std::vector<THtmlLayoutBlock>& ABlocks,
                    const std::vector<THtmlHandedFloat>& AFloats, const std::vector<int32_t>& AFloatBlocks,
                    THtmlTextFlowExclusions& AOuter, THtmlTextFlowExclusions& AInner, float& AInnerBottom) {
  const std::u16string prefix = B.SourceNodePath.Text() + u"/";
  const auto same = [](const TRectF& A, const TRectF& Z) {
    return A.Left == Z.Left && A.Top == Z.Top && A.Right == Z.Right && A.Bottom == Z.Bottom;
  };
  for (size_t k = 0; k < AFloats.size(); ++k) {
    const int32_t at = AFloatBlocks[k];
    if (at < 0 || !ABlocks[static_cast<size_t>(at)].SourceNodePath.starts_with(prefix)) continue;
    std::vector<TRectF>& from = AFloats[k].Left ? AOuter.LeftRects : AOuter.RightRects;
    const auto it = std::find_if(from.begin(), from.end(), [&](const TRectF& r) { return same(r, AFloats[k].Rect); });
    if (it == from.end()) continue;
    from.erase(it);
    (AFloats[k].Left ? AInner.LeftRects : AInner.RightRects).push_back(AFloats[k].Rect);
    AInnerBottom = std::max(AInnerBottom, AFloats[k].Rect.Bottom);
  }
}

// Clearance moves a box below the floats before it, not below those of its own content that
// stand before it in the list (the pictures opening its first line stand at its top). Its own
// floats come right before it.
void ApplyClearancePastOwnFloats(THtmlBlockFlowContext& F, const THtmlLayoutBlock& B, size_t AIndex,
                                 const std::vector<THtmlLayoutBlock>& ABlocks,
                                 const std::vector<THtmlHandedFloat>& AFloats,
                                 const std::vector<int32_t>& AFloatBlocks) {
  if (B.ClearKind == mcNone || B.SourceNodePath.empty()) {
    ApplyFloatClearance(F, B.ClearKind);
    return;
  }
  const std::u16string prefix = B.SourceNodePath.Text() + u"/";
  const auto same = [](const TRectF& A, const TRectF& Z) {
    return A.Left == Z.Left && A.Top == Z.Top && A.Right == Z.Right && A.Bottom == Z.Bottom;
  };
  std::vector<THtmlHandedFloat> own;
  for (size_t k = AFloats.size(); k-- > 0;) {
    const int32_t at = AFloatBlocks[k];
    if (at < 0 || !ABlocks[static_cast<size_t>(at)].SourceNodePath.starts_with(prefix)) break;
    // A float before an earlier part of the same box (cut at a line break that clears) is no
    // float of this part's content.
    bool earlierPart = false;
    for (size_t j = static_cast<size_t>(at) + 1; j < AIndex && j < ABlocks.size() && !earlierPart; ++j)
      earlierPart = ABlocks[j].FloatKind == mfNone && ABlocks[j].SourceNodeId == B.SourceNodeId;
    if (earlierPart) break;
    std::vector<TRectF>& from = AFloats[k].Left ? F.LeftFloatRects : F.RightFloatRects;
    const auto it = std::find_if(from.begin(), from.end(), [&](const TRectF& r) { return same(r, AFloats[k].Rect); });
    if (it == from.end()) continue;
    from.erase(it);
    own.push_back(AFloats[k]);
  }
  ApplyFloatClearance(F, B.ClearKind);
  for (size_t k = own.size(); k-- > 0;)
    RegisterFloatRect(own[k].Left ? mfLeft : mfRight, own[k].Rect, F.FloatBandTop, F.FloatBandBottom,
                      F.LeftFloatRects, F.RightFloatRects);
}

// A box in the flow that starts no formatting context of its own: floats beside the flow reach
// into it, and its lines keep off them, a set width or not (a clipping box, a table's or a
// cell's box, flex and grid each start one and keep off the floats instead).
bool LetsOuterFloatsIn(const THtmlLayoutBlock& B) {
  return B.Kind == mlbContainer && !B.NestedHtml.empty() && B.FloatKind == mfNone && B.PositionKind == mpStatic &&
         B.ClearKind == mcNone && !B.BoxIsTable && !B.HasBoxTextAlign && !B.ShrinkToFit && !B.IsInlineBlock &&
         !B.Table->TableIsPresentation && !B.FlexGrid->IsFlexContainer && !B.FlexGrid->IsGridContainer &&
         !B.Effects->OverflowHidden && !B.MarginLeftAuto && !B.MarginRightAuto &&
         !(B.WidthPercent > 0) && !(B.Rare->MinWidthPx > 0) && !(B.Rare->MinWidthPercent > 0) && !(B.MaxWidthPx > 0) &&
         !(B.Rare->MaxWidthPercent > 0) && B.MarginLeft >= 0 && B.MarginRight >= 0;
}

// The floats that reach into the content box of such a box (its border box at ATop, ALeft, of
// AWidth), as empty floats of the same reach at the start of its content; false when one starts
// below the content's top or they leave its lines no room (the box then keeps off them).
bool OuterFloatShadowsHtml(const THtmlLayoutBlock& B, const THtmlTextFlowExclusions& AExclusions, float ATop,
                           float ALeft, float AWidth, std::u16string& AHtml) {
  AHtml.clear();
  const auto side = [&B](THtmlBorderEdge AEdge) { return BlockBorderSide(B, AEdge); };
  const float contentLeft = ALeft + side(hbeLeft) + std::max(0.0f, B.PaddingLeft);
  const float contentRight = ALeft + AWidth - side(hbeRight) - std::max(0.0f, B.PaddingRight);
  const float contentTop = ATop + side(hbeTop) + std::max(0.0f, B.PaddingTop);
  if (!(contentRight - contentLeft > 0)) return false;
  float reach[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const bool left = k == 0;
    std::vector<TRectF> rects;
    for (const TRectF& r : left ? AExclusions.LeftRects : AExclusions.RightRects)
      if (r.Bottom > contentTop + 0.5f && (left ? r.Right > contentLeft + 0.5f : r.Left < contentRight - 0.5f)) {
        if (r.Top > contentTop + 0.5f) return false;
        rects.push_back(r);
      }
    // The tallest stands at the edge; each shorter one beside it reaches on only past it.
    std::sort(rects.begin(), rects.end(), [](const TRectF& A, const TRectF& Z) { return A.Bottom > Z.Bottom; });
    for (const TRectF& r : rects) {
      const float w = left ? r.Right - contentLeft - reach[k] : contentRight - r.Left - reach[k];
      if (!(w > 0.5f)) continue;
      reach[k] += w;
      AHtml += u"<div " + std::u16string(kOuterFloatAttribute) + u"=\"1\" style=\"float:" +
               (left ? u"left" : u"right") + u";width:" + HtmlNumberText(w, "0.##") +
               u"px;height:" + HtmlNumberText(r.Bottom - contentTop, "0.##") +
               u"px;margin:0;padding:0;border:0\"></div>";
    }
  }
  return !AHtml.empty() && contentRight - contentLeft - reach[0] - reach[1] >= 24;
}

// The block as the build lays it out: percent paddings resolved, a container's leading margin
// folded.
void PrepareSceneBlock(const THtmlSceneBuildServices& S, THtmlLayoutBlock& ABlock, IHtmlViewerSceneHost* AViewport,
                       float AWidth) {
  // Percentages are of the containing block: the page's width less the body's insets.
  const auto inset = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  const float insets = inset(ABlock.Rare->BodyInsetLeft) + inset(ABlock.Rare->BodyInsetRight);
  ResolveBlockPercentPaddings(ABlock, std::max(0.0f, AWidth - insets));
  if (S.FoldNestedLeadingMargin && ABlock.Kind == mlbContainer) S.FoldNestedLeadingMargin(ABlock, AViewport, AWidth);
}

// False where PrepareSceneBlock leaves the block as it is: paddings without percentages, none
// below zero or not a number, and no container (only those have a margin folded).
bool SceneBlockNeedsPreparing(const THtmlLayoutBlock& B) {
  const auto plain = [](float APercent, float APx) {
    return APercent == 0 && !std::signbit(APercent) && APx >= 0 && !std::signbit(APx);
  };
  return B.Kind == mlbContainer || HasBlockPercentMargins(B) || !plain(B.Rare->PaddingLeftPercent, B.PaddingLeft) ||
         !plain(B.Rare->PaddingTopPercent, B.PaddingTop) || !plain(B.Rare->PaddingRightPercent, B.PaddingRight) ||
         !plain(B.Rare->PaddingBottomPercent, B.PaddingBottom);
}

// Containers whose leading margin the build may fold out of their nested content (which lays
// that content out).
bool MayFoldNestedMargin(const THtmlLayoutBlock& B) {
  return B.Kind == mlbContainer && !B.NestedHtml.empty() && B.FloatKind == mfNone && B.PositionKind != mpAbsolute;
}

// The first row of a table in the flow (not floating, not absolutely placed).
bool StartsFlowTable(const std::vector<THtmlLayoutBlock>& ABlocks, size_t AIndex) {
  const THtmlLayoutBlock& B = ABlocks[AIndex];
  if (B.Kind != mlbTableRow || B.FloatKind != mfNone || B.PositionKind == mpAbsolute) return false;
  if (AIndex == 0) return true;
  const THtmlLayoutBlock& P = ABlocks[AIndex - 1];
  return !(P.Kind == mlbTableRow && P.TableKey == B.TableKey);
}

// Blocks that can only end as a flow text item at the band's full width: no absolute position,
// no float, none of the box kinds or table rows that other builders take.
bool MayPlanTextBlock(const THtmlLayoutBlock& B) {
  return B.PositionKind != mpAbsolute && B.FloatKind == mfNone && B.Kind != mlbTableRow && !IsBoxKind(B.Kind);
}

// A block of a few letters is laid out faster than a worker's plan of it reaches the build (its
// records allocated on another thread, the block and its boxes read into another cache), so the
// build lays those out itself.
bool HasTextWorthHandingOut(const THtmlLayoutBlock& B) {
  size_t units = 0;
  for (const THtmlLayoutRun& r : B.Runs)
    if ((units += r.Text.size()) >= kSceneLookaheadMinTextUnits) return true;
  return false;
}

// A document's blocks worked on ahead on the shared task pool while the build stacks the blocks
// before them: text blocks laid out at the left and width the build will give them, containers
// prepared (their nested content laid out to fold its leading margin), tables' cells measured.
// Where a block's turn comes its result is taken (waiting for a worker at it) or, when no worker
// got to it, the build does the work itself: the items are the same whichever thread did it.
std::atomic<size_t>& LastLookaheadMostAhead() {
  static std::atomic<size_t> most{0};
  return most;
}
std::atomic<size_t>& LastLookaheadSlots() {
  static std::atomic<size_t> slots{0};
  return slots;
}

class TBlockLookahead {
 public:
  TBlockLookahead(const THtmlSceneBuildServices& S, const std::vector<THtmlLayoutBlock>& ABlocks,
                  IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                  const THtmlTableGroupMetricsMap& AMetrics, THtmlSolvedTableMemo& ATables, float AWidth) {
    LastLookaheadSlots().store(0);
    if (!S.PlanTextBlockPaintItem || !S.PlaceTextBlockPlan) return;
    int32_t workers = S.LookaheadWorkers;
    if (workers < 0) workers = std::min(TThread::ProcessorCount() - 1, kSceneLookaheadMaxWorkers);
    if (workers <= 0) return;
    auto state = std::make_shared<TState>();
    state->SlotOf.assign(ABlocks.size(), -1);
    for (size_t i = 0; i < ABlocks.size(); ++i)
      if ((MayPlanTextBlock(ABlocks[i]) && HasTextWorthHandingOut(ABlocks[i])) || MayFoldNestedMargin(ABlocks[i]) ||
          (S.TryBuildTableGroupPaintItem && StartsFlowTable(ABlocks, i))) {
        state->SlotOf[i] = static_cast<int32_t>(state->Blocks.size());
        state->Blocks.push_back(static_cast<int32_t>(i));
      }
    if (state->Blocks.size() < kSceneLookaheadMinBlocks) return;
    state->Slots = std::make_unique<TSlot[]>(state->Blocks.size());
    state->Services = &S;
    state->Source = &ABlocks;
    state->Viewport = AViewport;
    state->Kernel = &AKernel;
    state->Metrics = &AMetrics;
    state->Tables = &ATables;
    state->Width = AWidth;
    state->Window = std::max<size_t>(1, S.LookaheadWindow);
    const THtmlNestedLayoutContext& context = NestedLayoutContext();
    state->Context = context;
    state->SignatureHost = CurrentContentSignatureHost();
    state->MaxWorkers = workers;
    LastLookaheadSlots().store(state->Blocks.size());
    F = state;
    // A few to begin with; Claim adds more while the build overtakes them.
    for (int32_t k = 0; k < std::min(workers, kSceneLookaheadFirstWorkers); ++k) Launch();
  }
  ~TBlockLookahead() {
    if (!F) return;
    std::unique_lock lock(F->Lock);
    F->Stop = true;
    F->Moved.notify_all();
    F->Changed.wait(lock, [&] { return F->Active == 0; });
    LastLookaheadMostAhead().store(F->MostAhead.load());
  }
  TBlockLookahead(const TBlockLookahead&) = delete;
  TBlockLookahead& operator=(const TBlockLookahead&) = delete;

  // The plan of block AIndex laid out by a worker; false when none did (or its plan is not valid).
  bool Take(int32_t AIndex, THtmlTextBlockPlan& APlan) {
    TSlot* slot = Claim(AIndex);
    if (!slot) return false;
    if (!slot->Plan) return false;
    APlan = std::move(*slot->Plan);
    slot->Plan.reset();
    return APlan.Valid;
  }
  // The build reached block AIndex itself: a worker that has not started on it leaves it, one at
  // it finishes first (a table it solves is then kept for the build).
  void Settle(int32_t AIndex) { Claim(AIndex); }
  // The container block AIndex as a worker prepared it (its leading margin folded).
  bool TakePrepared(int32_t AIndex, THtmlLayoutBlock& ABlock) {
    if (!F || AIndex < 0 || static_cast<size_t>(AIndex) >= F->SlotOf.size() || F->SlotOf[AIndex] < 0 ||
        !MayFoldNestedMargin((*F->Source)[static_cast<size_t>(AIndex)]))
      return false;
    TSlot* slot = Claim(AIndex);
    if (!slot || !slot->Prepared) return false;
    ABlock = std::move(*slot->Prepared);
    slot->Prepared.reset();
    return true;
  }

 private:
  static constexpr uint8_t kSlotFree = 0, kSlotRunning = 1, kSlotDone = 2, kSlotTaken = 3;
  struct TSlot {
    std::atomic<uint8_t> State{kSlotFree};
    // Held apart: a slot that got no plan or block (and one already taken) keeps nothing.
    std::unique_ptr<THtmlTextBlockPlan> Plan;
    std::unique_ptr<THtmlLayoutBlock> Prepared;
  };
  struct TState {
    std::vector<int32_t> Blocks, SlotOf;
    int32_t MaxWorkers = 0, Launched = 0;  // the build's own
    std::atomic<int32_t> Started{0};
    std::unique_ptr<TSlot[]> Slots;
    const THtmlSceneBuildServices* Services = nullptr;
    const std::vector<THtmlLayoutBlock>* Source = nullptr;
    IHtmlViewerSceneHost* Viewport = nullptr;
    const THtmlLayoutKernel* Kernel = nullptr;
    const THtmlTableGroupMetricsMap* Metrics = nullptr;
    THtmlSolvedTableMemo* Tables = nullptr;
    float Width = 0;
    THtmlNestedLayoutContext Context;
    IHtmlContentSignatureHost* SignatureHost = nullptr;
    std::atomic<size_t> Next{0};
    // One past the furthest slot the build has reached, the workers waiting for it to move and the
    // slot the build waits for. Each side writes its own word and then reads the other's (all
    // sequentially consistent), so the lock is taken only by whoever has to wait or to wake.
    std::atomic<size_t> Reached{0}, MostAhead{0};
    std::atomic<size_t> BuildWaitsFor{std::numeric_limits<size_t>::max()};
    size_t Woken = 0, Window = kSceneLookaheadWindow;
    std::atomic<int32_t> Waiting{0};
    std::mutex Lock;
    std::condition_variable Changed;
    std::condition_variable Moved;  // the build reached further slots (or stops)
    std::atomic<bool> Stop{false};
    int32_t Active = 0;
  };

  void Launch() {
    ++F->Launched;
    TTaskPool::Shared().Run([state = F] { Work(*state); });
  }

  // The slot of block AIndex once no worker is at it; null when there is none or nobody laid it out.
  TSlot* Claim(int32_t AIndex) {
    if (!F || AIndex < 0 || static_cast<size_t>(AIndex) >= F->SlotOf.size() || F->SlotOf[AIndex] < 0) return nullptr;
    const size_t index = static_cast<size_t>(F->SlotOf[AIndex]);
    TSlot& slot = F->Slots[index];
    if (index >= F->Reached.load()) {
      F->Reached.store(index + 1);
      // Waiting workers are woken in batches, not for every block the build passes.
      if (F->Waiting.load() > 0 && index + 1 >= F->Woken + std::max<size_t>(1, F->Window / 8)) {
        F->Woken = index + 1;
        std::lock_guard lock(F->Lock);
        F->Moved.notify_all();
      }
    }
    uint8_t expected = kSlotFree;
    if (slot.State.compare_exchange_strong(expected, kSlotTaken)) {
      // The build got here before any worker: one more while every one launched is at work. Blocks
      // the build passes as fast as workers plan them keep them few, and they would mostly wait.
      if (F->Launched < F->MaxWorkers && F->Started.load() >= F->Launched) Launch();
      return nullptr;
    }
    if (expected == kSlotRunning) {
      std::unique_lock lock(F->Lock);
      F->BuildWaitsFor.store(index);
      F->Changed.wait(lock, [&] { return slot.State.load() != kSlotRunning; });
      F->BuildWaitsFor.store(std::numeric_limits<size_t>::max());
    }
    if (slot.State.load() != kSlotDone) return nullptr;
    slot.State.store(kSlotTaken);
    return &slot;
  }

  // The plan of one block, as the build's own pass would lay it out at its turn.
  static void Plan(TState& A, int32_t AIndex, TSlot& ASlot) {
    const THtmlSceneBuildServices& S = *A.Services;
    const THtmlLayoutBlock& source = (*A.Source)[static_cast<size_t>(AIndex)];
    std::optional<THtmlLayoutBlock> prepared;
    if (SceneBlockNeedsPreparing(source)) {
      prepared.emplace(source);
      PrepareSceneBlock(S, *prepared, A.Viewport, A.Width);
    }
    const THtmlLayoutBlock& block = prepared ? *prepared : source;
    if (block.Kind == mlbTableRow) {
      WarmTable(A, AIndex, block);
      return;
    }
    if (MayFoldNestedMargin(source)) {
      ASlot.Prepared = std::make_unique<THtmlLayoutBlock>(std::move(*prepared));
      return;
    }
    if (!MayPlanTextBlock(block) || (S.IsEmptyCollapsibleBlock && S.IsEmptyCollapsibleBlock(block)) ||
        (S.IsBoxSizedBlock && S.IsBoxSizedBlock(block)))
      return;
    float left = 0, width = 0, contentWidth = 0;
    ResolveBlockHorizontalPlacement(block, *A.Kernel, AIndex, left, width, contentWidth, 0, A.Width);
    ASlot.Plan = std::make_unique<THtmlTextBlockPlan>(S.PlanTextBlockPaintItem(block, left, width));
  }

  // A table solved ahead at the band the build will give it, kept at top 0 for the build to place.
  static void WarmTable(TState& A, int32_t AIndex, const THtmlLayoutBlock& ABlock) {
    const THtmlSceneBuildServices& S = *A.Services;
    TRectF borderBox, contentBox;
    float left = 0, width = A.Width;
    if (TryGetKernelBlockBoxes(*A.Kernel, AIndex, borderBox, contentBox) &&
        !(ABlock.Rare->WidthIntrinsicSize.Kind == misFitContent)) {
      left = borderBox.Left;
      width = std::max(1.0f, borderBox.Width());
    }
    THtmlPaintItem item;
    float consumed = 0;
    int32_t last = AIndex;
    const THtmlSolvedTableMemoScope keep(A.Tables, true);
    S.TryBuildTableGroupPaintItem(*A.Source, AIndex, *A.Metrics, A.Viewport, *A.Kernel, item, consumed, last, 0, left,
                                  width, left, A.Width);
  }

  static void Work(TState& A) {
    {
      std::lock_guard lock(A.Lock);
      if (A.Stop) return;
      ++A.Active;
    }
    A.Started.fetch_add(1);
    {
      // The worker lays out on behalf of the same viewer, styles, width and image state.
      THtmlNestedLayoutScope scope;
      scope.SetEmbeddedStylesText(A.Context.EmbeddedStylesText);
      scope.SetHostViewport(A.Context.HostViewport);
      scope.SetLayoutWidth(A.Context.LayoutWidth);
      scope.SetNaturalSizeSnapshot(A.Context.NaturalSizeSnapshot);
      scope.SetRemoteImagesBlocked(A.Context.RemoteImagesBlocked);
      scope.SetQuirksMode(A.Context.QuirksMode);
      scope.SetLimitedQuirksMode(A.Context.LimitedQuirksMode);
      if (A.Context.HasImageGenerationOverride) scope.SetImageGenerationOverride(A.Context.ImageGenerationOverride);
      scope.SetCancelQuery(A.Context.CancelQuery);
      const THtmlContentSignatureHostScope signatures(A.SignatureHost);
      const THtmlViewerSceneCancelQuery& cancelled = A.Context.CancelQuery;
      for (;;) {
        if (cancelled && cancelled()) break;
        const size_t k = A.Next.fetch_add(1);
        if (k >= A.Blocks.size() || A.Stop.load()) break;
        // Only a worker past its window takes the lock to wait: many small blocks kept every
        // worker waiting in the kernel for it.
        if (k >= A.Reached.load() + A.Window) {
          std::unique_lock lock(A.Lock);
          A.Waiting.fetch_add(1);
          A.Moved.wait(lock, [&] { return A.Stop.load() || k < A.Reached.load() + A.Window; });
          A.Waiting.fetch_sub(1);
          if (A.Stop.load()) break;
        }
        const size_t reached = A.Reached.load();
        if (k >= reached)
          for (size_t most = A.MostAhead.load(); k + 1 - reached > most &&
                                                 !A.MostAhead.compare_exchange_weak(most, k + 1 - reached);) {
          }
        TSlot& slot = A.Slots[k];
        uint8_t expected = kSlotFree;
        if (!slot.State.compare_exchange_strong(expected, kSlotRunning)) continue;
        try {
          Plan(A, A.Blocks[k], slot);
        } catch (...) {
          // The build's own pass lays the block out again and meets the fault itself.
          slot.Plan.reset();
          slot.Prepared.reset();
        }
        slot.State.store(kSlotDone);
        if (A.BuildWaitsFor.load() == k) {
          std::lock_guard lock(A.Lock);
          A.Changed.notify_all();
        }
      }
    }
    {
      std::lock_guard lock(A.Lock);
      --A.Active;
    }
    A.Changed.notify_all();
  }

  std::shared_ptr<TState> F;
};

}  // namespace zef::html::detail_scenebuild

using namespace zef::html::detail_scenebuild;

size_t SceneLookaheadMostAhead() { return LastLookaheadMostAhead().load(); }
size_t SceneLookaheadSlots() { return LastLookaheadSlots().load(); }

THtmlSceneBuildServices& DefaultSceneBuildServices() {
  static THtmlSceneBuildServices services;
  return services;
}

float BuildSceneItemsFromBlocks(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AMode,
                                IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth,
                                THtmlSceneCacheEntry* AOverhang) {
  return BuildSceneItemsFromBlocks(DefaultSceneBuildServices(), ABlocks, AMode, AViewport, AKernel, AItems,
                                   AAvailableWidth, nullptr, AOverhang);
}

THtmlLayoutKernel BuildDocumentKernelAndTableMetrics(const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                                                     THtmlTableGroupMetricsMap& ATableMetrics) {
  return BuildDocumentKernelAndTableMetrics(DefaultSceneBuildServices(), ABlocks, AWidth, ATableMetrics);
}

THtmlLayoutKernel BuildDocumentKernelAndTableMetrics(const THtmlSceneBuildServices& S,
                                                     const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                                                     THtmlTableGroupMetricsMap& ATableMetrics) {
  ATableMetrics.clear();
  THtmlLayoutKernel kernel;
  const bool metrics = static_cast<bool>(S.BuildTableGroupMetrics);
  // Both read the blocks only; the metrics spread further over the pool's other workers.
  RunSceneTasksSpread(metrics ? 2 : 1, 1, [&](size_t k) {
    if (k == 0) kernel = BuildHtmlLayoutKernel(ABlocks, AWidth);
    else ATableMetrics = S.BuildTableGroupMetrics(ABlocks, false, AWidth);
  });
  return kernel;
}

namespace {

// An absolute box of an automatic width not held by both sides shrinks to its content; its text
// item was laid out across the whole width, from the left.
void ShrinkAbsoluteText(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (AItem.Kind != mpiText || AItem.TextTokens.empty() || (p.HasPositionLeft && p.HasPositionRight) ||
      HasBlockWidthConstraint(ABlock) || ABlock.TextDirection == mtdRtl ||
      (ABlock.TextAlign != mtaAuto && ABlock.TextAlign != mtaLeft))
    return;
  float right = AItem.TextTokens.front().Rect.Right;
  for (const THtmlTextLayoutToken& t : AItem.TextTokens) right = std::max(right, t.Rect.Right);
  right += std::max(0.0f, AItem.PaddingRight) + BlockBorderSide(ABlock, hbeRight);
  if (right < AItem.Rect.Right) AItem.Rect.Right = right;
}

// Made once for all the absolute blocks of the scene.
void MapItemsOfBlocks(const std::vector<THtmlLayoutBlock>& ABlocks, const std::vector<THtmlPaintItem>& AFlow,
                      std::vector<int32_t>& AItemOfBlock) {
  if (!AItemOfBlock.empty()) return;
  const int32_t n = static_cast<int32_t>(ABlocks.size());
  AItemOfBlock.assign(static_cast<size_t>(n), -1);
  for (size_t k = 0; k < AFlow.size(); ++k)
    if (const int32_t b = AFlow[k].SourceBlockIndex; b >= 0 && b < n && AItemOfBlock[b] < 0)
      AItemOfBlock[b] = static_cast<int32_t>(k);
}

// An absolute block stands by its offsets in its nearest positioned ancestor's padding box, given
// here for an ancestor that kept no block of its own: a padded wrapper of text was folded into the
// blocks of its content, the first of which, with no edge of its own, starts its content box.
bool FoldedPositionedBox(const THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                         const std::vector<THtmlLayoutBlock>& ABlocks, const std::vector<THtmlPaintItem>& AFlow,
                         std::vector<int32_t>& AItemOfBlock, TRectF& ABox, bool& ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (p.ContainingNodePath.empty() || ABlock.FloatKind != mfNone || p.PositionCenterX || p.PositionCenterY ||
      (!p.HasPositionLeft && !p.HasPositionRight && !p.HasPositionTop && !p.HasPositionBottom))
    return false;
  const int32_t n = static_cast<int32_t>(ABlocks.size());
  const int32_t own = AItem.SourceBlockIndex;
  if (own < 0 || own >= n) return false;
  constexpr int32_t kLookAhead = 64;
  int32_t first = -1;
  // Text of an inline element in the ancestor (a badge inside an em) is its content too, when
  // nothing but the ancestor's own padding indents it.
  const auto inside = [&p](const THtmlLayoutBlock& c) {
    return c.ParentNodePath == p.ContainingNodePath ||
           (c.SourceNodePath.empty() && std::fabs(c.MarginLeft - p.ContainingInsetLeft) <= 0.01f &&
            c.ParentNodePath.starts_with(p.ContainingNodePath.Text() + u"/"));
  };
  // Of an ancestor without top padding or border, a top margin is the ancestor's own, outside it.
  const auto startsContent = [&p](const THtmlLayoutBlock& c) {
    return c.PaddingTop <= 0.01f && c.PaddingLeft <= 0.01f && c.PaddingRight <= 0.01f &&
           (c.MarginTop <= 0.01f || p.ContainingInsetTop <= 0.01f) && c.BorderWidth <= 0.01f && !IsBoxKind(c.Kind);
  };
  // The ancestor's own text block (its absolute children go before it): its box is the padding box.
  bool ownBox = false;
  for (int32_t j = own + 1; j < n && j <= own + kLookAhead; ++j) {
    const THtmlLayoutBlock& c = ABlocks[j];
    if (c.SourceNodePath == p.ContainingNodePath) {
      if (c.PositionKind == mpAbsolute || IsBoxKind(c.Kind) || c.Kind != mlbParagraph) return false;
      first = j;
      ownBox = true;
      break;
    }
    if (c.PositionKind == mpAbsolute || c.FloatKind != mfNone) continue;
    if (inside(c) && startsContent(c)) first = j;
    break;
  }
  // A box placed after the ancestor's content: the content starts at the earliest block of the
  // ancestor's run before it.
  if (first < 0 && !ownBox) {
    for (int32_t j = own - 1; j >= 0 && j >= own - kLookAhead; --j) {
      const THtmlLayoutBlock& c = ABlocks[j];
      if (c.PositionKind == mpAbsolute || c.FloatKind != mfNone) continue;
      if (!inside(c)) break;
      first = j;
    }
    if (first >= 0 && !startsContent(ABlocks[first])) return false;
  }
  if (first < 0) return false;
  MapItemsOfBlocks(ABlocks, AFlow, AItemOfBlock);
  if (AItemOfBlock[first] < 0) return false;
  const TRectF& r = AFlow[AItemOfBlock[first]].Rect;
  // The padding box: the ancestor's borders lie outside it.
  float left = r.Left - (p.ContainingInsetLeft - p.ContainingBorderLeft);
  float top = r.Top - (p.ContainingInsetTop - p.ContainingBorderTop);
  float right = r.Right + (p.ContainingInsetRight - p.ContainingBorderRight);
  // The folded box ends below the last block of its content, and its paddings keep that block's
  // bottom margin in.
  float bottom = r.Bottom;
  bool bottomKnown = true;
  if (!ownBox && p.HasPositionBottom && !p.HasPositionTop) {
    const std::u16string below = p.ContainingNodePath.Text() + u"/";
    int32_t last = first;
    for (int32_t j = first + 1; j < n; ++j) {
      const THtmlLayoutBlock& c = ABlocks[j];
      if (!(c.ParentNodePath == p.ContainingNodePath || c.ParentNodePath.starts_with(below))) break;
      if (j > first + kLookAhead) {
        bottomKnown = false;
        break;
      }
      if (c.PositionKind == mpAbsolute || c.FloatKind != mfNone) continue;
      last = j;
      if (AItemOfBlock[j] >= 0) bottom = std::max(bottom, AFlow[AItemOfBlock[j]].Rect.Bottom);
    }
    if (p.ContainingInsetBottom > 0) bottom += std::max(0.0f, ABlocks[last].MarginBottom);
    bottom += p.ContainingInsetBottom - p.ContainingBorderBottom;
  }
  if (ownBox) {
    const THtmlLayoutBlock& c = ABlocks[first];
    const auto EdgeWidth = [](const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) {
      const float side = B.Rare->BorderSideWidths[AEdge];
      if (side > 0) return side;
      return B.BorderWidth > 0 && (B.BorderEdges.Empty() || B.BorderEdges.Contains(AEdge)) ? B.BorderWidth : 0.0f;
    };
    left = r.Left + EdgeWidth(c, hbeLeft);
    top = r.Top + EdgeWidth(c, hbeTop);
    right = r.Right - EdgeWidth(c, hbeRight);
    bottom = r.Bottom - EdgeWidth(c, hbeBottom);
  }
  ABox = TRectF{left, top, right, bottom};
  ABottomKnown = bottomKnown;
  return true;
}

// A nested page's absolute box whose containing block is the positioned box around the page: the
// page spans that box's content box, so its padding box reaches past the page by the paddings.
// The page's outer margins that leave the box lie outside it; a set height ends the box, a least
// one may hold it lower than the page's content.
bool HostPaddingBox(const THtmlLayoutBlock& ABlock, const std::vector<THtmlLayoutBlock>& ABlocks, float AWidth,
                    float AHeight, TRectF& ABox, bool& ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (!p.ContainingIsHostBox || p.PositionCenterX || p.PositionCenterY) return false;
  ABottomKnown = p.HostPaddingBottom >= 0;
  if (!p.HasPositionLeft && !p.HasPositionRight && !p.HasPositionTop && !(p.HasPositionBottom && ABottomKnown))
    return false;
  THtmlSceneCacheEntry margins;
  FindLeadingCollapsibleMargin(ABlocks, margins);
  FindTrailingCollapsibleMargin(ABlocks, margins);
  const float top =
      p.HostPassesLeadingMargin && margins.HasLeadingCollapsibleMargin ? margins.LeadingCollapsibleMargin : 0.0f;
  const float trailing = p.HostPassesTrailingMargin && margins.HasTrailingCollapsibleMargin
                             ? std::max(0.0f, margins.TrailingCollapsibleMargin)
                             : 0.0f;
  const float content = std::max(0.0f, AHeight - top - trailing);
  const float height = p.HostContentHeight >= 0 ? p.HostContentHeight : std::max(content, p.HostMinContentHeight);
  ABox = TRectF{-p.HostPaddingLeft, top - p.HostPaddingTop, AWidth + p.HostPaddingRight,
                top + height + std::max(0.0f, p.HostPaddingBottom)};
  return true;
}

// A nested page's absolute box whose containing block lies outside the box of the page, which is
// not positioned: the page's wrapper named that block's padding box in the page's pixels.
bool OuterBox(const THtmlLayoutBlock& ABlock, TRectF& ABox, bool& ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (!p.ContainingIsOuterBox || p.PositionCenterX || p.PositionCenterY) return false;
  ABottomKnown = p.OuterBoxBottomKnown;
  if (!p.HasPositionLeft && !p.HasPositionRight && !p.HasPositionTop && !(p.HasPositionBottom && ABottomKnown))
    return false;
  ABox = TRectF{p.OuterBoxLeft, p.OuterBoxTop, p.OuterBoxRight, ABottomKnown ? p.OuterBoxBottom : p.OuterBoxTop};
  return true;
}

// An absolute box whose containing block is an inline element of this flow stands in the padding
// box of that element's first line box, found by the first text of the element.
bool InlineBox(const THtmlLayoutBlock& ABlock, const std::vector<THtmlPaintItem>& AFlow, size_t AFlowCount,
               TRectF& ABox) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (p.ContainingInlineTextId == 0 || p.PositionCenterX || p.PositionCenterY ||
      (!p.HasPositionLeft && !p.HasPositionRight && !p.HasPositionTop))
    return false;
  for (size_t k = 0; k < AFlowCount && k < AFlow.size(); ++k) {
    const THtmlPaintItem& item = AFlow[k];
    if (item.Kind != mpiText) continue;
    const THtmlTextLayoutToken* first = nullptr;
    float right = 0;
    for (const THtmlTextLayoutToken& t : item.TextTokens) {
      if (t.SourceNodeId != p.ContainingInlineTextId || t.IsStructuralBreak) continue;
      if (!first) {
        first = &t;
        right = t.Rect.Right;
      } else if (std::fabs(t.Rect.Top - first->Rect.Top) < 0.5f) {
        right = std::max(right, t.Rect.Right);
      }
    }
    if (!first) continue;
    ABox = TRectF{first->Rect.Left - (p.ContainingInsetLeft - p.ContainingBorderLeft),
                  first->Rect.Top - (p.ContainingInsetTop - p.ContainingBorderTop),
                  right + (p.ContainingInsetRight - p.ContainingBorderRight),
                  first->Rect.Bottom + (p.ContainingInsetBottom - p.ContainingBorderBottom)};
    return true;
  }
  return false;
}

// The containing block, in this flow's pixels, of the absolute boxes that leave a box which is not
// positioned: the padding box of the positioned box around this page, the box this page's wrapper
// names, or the viewport. None when it is a box of this page.
bool EscapingContainingBox(const THtmlLayoutBlock& ABlock, const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AMode,
                           IHtmlViewerSceneHost* AViewport, float AWidth, TRectF& ABox, bool& ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (p.ContainingIsOuterBox) {
    ABottomKnown = p.OuterBoxBottomKnown;
    ABox = TRectF{p.OuterBoxLeft, p.OuterBoxTop, p.OuterBoxRight, ABottomKnown ? p.OuterBoxBottom : p.OuterBoxTop};
    return true;
  }
  if (p.ContainingIsHostBox) {
    THtmlSceneCacheEntry margins;
    FindLeadingCollapsibleMargin(ABlocks, margins);
    const float top =
        p.HostPassesLeadingMargin && margins.HasLeadingCollapsibleMargin ? margins.LeadingCollapsibleMargin : 0.0f;
    // The page's height is not known yet; only a set one ends the box.
    ABottomKnown = p.HostPaddingBottom >= 0 && p.HostContentHeight >= 0;
    ABox = TRectF{-p.HostPaddingLeft, top - p.HostPaddingTop, AWidth + p.HostPaddingRight,
                  ABottomKnown ? top + p.HostContentHeight + p.HostPaddingBottom : top - p.HostPaddingTop};
    return true;
  }
  if (p.ContainingIsViewport && AMode == kSceneModeDocument) {
    const float height = AViewport ? AViewport->ViewportHeight() : 0.0f;
    ABottomKnown = height > 0 && std::isfinite(height);
    ABox = TRectF{0, 0, AWidth, ABottomKnown ? height : 0.0f};
    return true;
  }
  return false;
}

// A document's absolute box held by the viewport (no positioned ancestor, or fixed): the first
// screen, of the document's width; its bottom is known when the viewport's height is.
bool ViewportBox(const THtmlLayoutBlock& ABlock, int32_t AMode, IHtmlViewerSceneHost* AViewport, float AWidth,
                 TRectF& ABox, bool& ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (AMode != kSceneModeDocument || !p.ContainingIsViewport || p.PositionCenterX || p.PositionCenterY) return false;
  const float height = AViewport ? AViewport->ViewportHeight() : 0.0f;
  ABottomKnown = height > 0 && std::isfinite(height);
  if (!p.HasPositionLeft && !p.HasPositionRight && !p.HasPositionTop && !(p.HasPositionBottom && ABottomKnown))
    return false;
  ABox = TRectF{0, 0, AWidth, ABottomKnown ? height : 0.0f};
  return true;
}

// The next block in the flow of an absolute box's parent, or the block of the lines it stood
// amid, which went on past it; -1 for none.
int32_t NextFlowBlockOf(const THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                        const std::vector<THtmlLayoutBlock>& ABlocks, bool* AAmid = nullptr) {
  const int32_t n = static_cast<int32_t>(ABlocks.size());
  const int32_t own = AItem.SourceBlockIndex;
  if (own < 0 || own >= n || ABlock.ParentNodePath.empty()) return -1;
  constexpr int32_t kLookAhead = 64;
  const std::u16string below = ABlock.ParentNodePath.Text() + u"/";
  for (int32_t j = own + 1; j < n && j <= own + kLookAhead; ++j) {
    const THtmlLayoutBlock& c = ABlocks[j];
    if (c.PositionKind == mpAbsolute || c.FloatKind != mfNone) continue;
    const bool amid = !c.SourceNodePath.empty() && (c.SourceNodePath == ABlock.ParentNodePath ||
                                                    ABlock.ParentNodePath.starts_with(c.SourceNodePath.Text() + u"/"));
    if (!amid && !(c.ParentNodePath == ABlock.ParentNodePath || c.ParentNodePath.starts_with(below))) return -1;
    if (AAmid) *AAmid = amid;
    return j;
  }
  return -1;
}

// An absolute box without a top or bottom offset keeps its static place: its top stands where the
// flow goes on, at the next block in the flow of its parent, past the margins that adjoin there.
void TakeStaticTop(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, const std::vector<THtmlLayoutBlock>& ABlocks,
                   const std::vector<THtmlPaintItem>& AFlow, std::vector<int32_t>& AItemOfBlock) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  if (p.HasPositionTop || p.HasPositionBottom || p.PositionCenterY || ABlock.MarginTop != 0) return;
  const int32_t j = NextFlowBlockOf(AItem, ABlock, ABlocks);
  if (j < 0) return;
  MapItemsOfBlocks(ABlocks, AFlow, AItemOfBlock);
  if (AItemOfBlock[j] >= 0) OffsetPaintItem(AItem, 0, AFlow[AItemOfBlock[j]].Rect.Top - AItem.Rect.Top);
}

// For each text item of the flow, looked at once: the last token of each text node in it.
using TLastTokensOfItems = std::unordered_map<int32_t, std::unordered_map<uint64_t, int32_t>>;

// An absolute box without offsets on a side stands there at its static place, after the text
// that came before it in the lines it stood amid: an inline-level box right after that text, on
// its line; a block-level one at the start of the line below, on the content's left of the box
// those lines belong to.
bool TakeStaticPlaceAfterText(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                              const std::vector<THtmlLayoutBlock>& ABlocks, const std::vector<THtmlPaintItem>& AFlow,
                              std::vector<int32_t>& AItemOfBlock, TLastTokensOfItems& ALastTokens,
                              float& ARoomRight) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  const bool freeX = !p.HasPositionLeft && !p.HasPositionRight && !p.PositionCenterX;
  const bool freeY = !p.HasPositionTop && !p.HasPositionBottom && !p.PositionCenterY;
  if ((p.StaticAfterTextId == 0 && !p.StaticAtLineStart) || (!freeX && !freeY)) return false;
  bool amid = false;
  const int32_t j = NextFlowBlockOf(AItem, ABlock, ABlocks, &amid);
  // Or the lines of its parent's text, which keep no element of their own.
  if (j < 0 || !(amid || (ABlocks[static_cast<size_t>(j)].SourceNodePath.empty() &&
                          ABlocks[static_cast<size_t>(j)].ParentNodePath == ABlock.ParentNodePath)))
    return false;
  MapItemsOfBlocks(ABlocks, AFlow, AItemOfBlock);
  const int32_t at = AItemOfBlock[j];
  if (at < 0 || AFlow[at].Kind != mpiText) return false;
  const std::vector<THtmlTextLayoutToken>& tokens = AFlow[at].TextTokens;
  const THtmlLayoutBlock& lines = ABlocks[static_cast<size_t>(j)];
  const float contentLeft = AFlow[at].Rect.Left + std::max(0.0f, lines.PaddingLeft) + BlockBorderSide(lines, hbeLeft);
  // The right of the containing block, taken as that of the lines' box; its padding box when it
  // is that box or the page's host.
  ARoomRight = AFlow[at].Rect.Right - std::max(0.0f, lines.PaddingRight) - BlockBorderSide(lines, hbeRight);
  if (p.ContainingIsHostBox) ARoomRight += std::max(0.0f, p.HostPaddingRight);
  else if (!p.ContainingNodePath.empty() && p.ContainingNodePath == lines.SourceNodePath)
    ARoomRight += std::max(0.0f, lines.PaddingRight);
  if (p.StaticAtLineStart) {
    if (lines.TextDirection == mtdRtl) return false;
    // At the start of the first line: an inline-level box where an aligned line begins.
    float x = contentLeft;
    if (p.StaticInlineLevel && (lines.TextAlign == mtaCenter || lines.TextAlign == mtaRight))
      for (const THtmlTextLayoutToken& t : tokens)
        if (!t.IsStructuralBreak) {
          x = t.Rect.Left;
          break;
        }
    const float y = AFlow[at].Rect.Top + std::max(0.0f, lines.PaddingTop) + BlockBorderSide(lines, hbeTop);
    OffsetPaintItem(AItem, freeX ? x - AItem.Rect.Left : 0.0f, freeY ? y - AItem.Rect.Top : 0.0f);
    return freeX;
  }
  auto [entry, fresh] = ALastTokens.try_emplace(at);
  if (fresh)
    for (size_t k = 0; k < tokens.size(); ++k)
      if (!tokens[k].IsStructuralBreak) entry->second[tokens[k].SourceNodeId] = static_cast<int32_t>(k);
  const auto found = entry->second.find(p.StaticAfterTextId);
  if (found == entry->second.end()) return false;
  const int32_t last = found->second;
  const THtmlTextLayoutToken& t = tokens[static_cast<size_t>(last)];
  if (t.BidiLevel % 2 != 0) return false;
  // The line of that token: the tokens beside it that share its rows.
  constexpr int32_t kMaxLineScan = 1024;
  float top = t.Rect.Top, bottom = t.Rect.Bottom;
  const auto onLine = [&t](const THtmlTextLayoutToken& o) {
    return !o.IsStructuralBreak && o.Rect.Top < t.Rect.Bottom - 0.5f && o.Rect.Bottom > t.Rect.Top + 0.5f;
  };
  for (int32_t k = last - 1; k >= 0 && k >= last - kMaxLineScan && onLine(tokens[static_cast<size_t>(k)]); --k) {
    top = std::min(top, tokens[static_cast<size_t>(k)].Rect.Top);
    bottom = std::max(bottom, tokens[static_cast<size_t>(k)].Rect.Bottom);
  }
  const int32_t count = static_cast<int32_t>(tokens.size());
  for (int32_t k = last + 1; k < count && k <= last + kMaxLineScan && onLine(tokens[static_cast<size_t>(k)]); ++k) {
    top = std::min(top, tokens[static_cast<size_t>(k)].Rect.Top);
    bottom = std::max(bottom, tokens[static_cast<size_t>(k)].Rect.Bottom);
  }
  const float x = p.StaticInlineLevel ? t.Rect.Right : contentLeft;
  const float y = p.StaticInlineLevel ? top : bottom;
  OffsetPaintItem(AItem, freeX ? x - AItem.Rect.Left : 0.0f, freeY ? y - AItem.Rect.Top : 0.0f);
  return freeX;
}

// Moves the box by its offsets from the sides of its containing block; a side without an offset
// keeps where the flow put the box.
void PlaceInContainingBox(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, const TRectF& ABox,
                          bool ABottomKnown) {
  const THtmlLayoutPositionFields& p = *ABlock.Position;
  ShrinkAbsoluteText(AItem, ABlock);
  float dx = 0, dy = 0;
  if (p.HasPositionLeft) dx = ABox.Left + HorizontalOffsetPx(p, true, ABox.Width()) - AItem.Rect.Left;
  else if (p.HasPositionRight) dx = ABox.Right - HorizontalOffsetPx(p, false, ABox.Width()) - AItem.Rect.Right;
  const float height = ABottomKnown ? ABox.Height() : -1.0f;
  if (p.HasPositionTop) dy = ABox.Top + VerticalOffsetPx(p, true, height) - AItem.Rect.Top;
  else if (p.HasPositionBottom && ABottomKnown) dy = ABox.Bottom - VerticalOffsetPx(p, false, height) - AItem.Rect.Bottom;
  OffsetPaintItem(AItem, dx, dy);
}

// Text laid out again at another width takes the item's place and its source and paint order,
// unless it came out empty.
void TakeRelaidText(THtmlPaintItem& AItem, THtmlPaintItem AAgain) {
  if (!HasTextOrHeight(AAgain)) return;
  AAgain.SourceBlockIndex = AItem.SourceBlockIndex;
  AAgain.SourceBlockCount = AItem.SourceBlockCount;
  AAgain.PaintOrder = AItem.PaintOrder;
  AItem = std::move(AAgain);
}

// A bordered box split into its first lines and the blocks after them paints one frame round
// all of them: its first lines' item takes the box's edges down to below the last block.
void FrameSplitBoxes(const std::vector<THtmlLayoutBlock>& ABlocks, std::vector<THtmlPaintItem>& AItems) {
  const int32_t count = static_cast<int32_t>(ABlocks.size());
  std::vector<int32_t> itemOfBlock;
  for (size_t k = 0; k < AItems.size(); ++k) {
    const int32_t head = AItems[k].SourceBlockIndex;
    if (AItems[k].Kind != mpiText || AItems[k].SourceBlockCount != 1 || head < 0 || head >= count) continue;
    const THtmlLayoutRareFields& frame = *ABlocks[head].Rare;
    if (frame.FrameTailNodeId == 0 || AItems[k].FloatKind != mfNone || AItems[k].PositionKind == mpAbsolute) continue;
    // The walk's count holds unless blocks came or went since: then the nearest blocks on are searched.
    int32_t tail = -1;
    const int32_t at = head + frame.FrameTailOffset;
    if (frame.FrameTailOffset > 0 && at < count && ABlocks[at].SourceNodeId == frame.FrameTailNodeId) tail = at;
    for (int32_t j = head + 1; tail < 0 && j < std::min(count, at + 64); ++j)
      if (ABlocks[j].SourceNodeId == frame.FrameTailNodeId) tail = j;
    if (tail < 0) continue;
    if (itemOfBlock.empty()) {
      itemOfBlock.assign(ABlocks.size(), -1);
      for (size_t m = 0; m < AItems.size(); ++m) {
        const THtmlPaintItem& it = AItems[m];
        if (it.SourceBlockIndex < 0 || it.FloatKind != mfNone || it.PositionKind == mpAbsolute) continue;
        const int32_t end = std::min(count, it.SourceBlockIndex + std::max(1, it.SourceBlockCount));
        for (int32_t b = it.SourceBlockIndex; b < end; ++b)
          if (itemOfBlock[b] < 0 || AItems[itemOfBlock[b]].Rect.Bottom < it.Rect.Bottom)
            itemOfBlock[b] = static_cast<int32_t>(m);
      }
    }
    const int32_t last = itemOfBlock[tail];
    if (last < 0 || last == static_cast<int32_t>(k)) continue;
    THtmlPaintItem& item = AItems[k];
    const float bottom = AItems[last].Rect.Bottom + std::max(0.0f, frame.FrameTailInset);
    if (!std::isfinite(bottom) || bottom <= item.Rect.Bottom) continue;
    item.Rect.Bottom = bottom;
    // The box's own border, as its item takes it from a block that keeps all its edges.
    const THtmlLayoutBlock& box = ABlocks[head];
    item.StrokeColor = box.BorderColor;
    item.StrokeThickness = frame.FrameBorderWidth;
    item.StrokeDashed = box.BorderDashed;
    item.StrokeEdges = frame.FrameBorderEdges;
    THtmlBorderSideWidths widths = frame.BorderSideWidths;
    widths[hbeBottom] = frame.FrameBottomSide;
    item.SetStrokeSides(widths, frame.BorderSideColors, frame.BorderSideStyles);
  }
}

}  // namespace

float BuildSceneItemsFromBlocks(const THtmlSceneBuildServices& S, const std::vector<THtmlLayoutBlock>& ABlocks,
                                int32_t AMode, IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth,
                                const THtmlTableGroupMetricsMap* ATableMetrics, THtmlSceneCacheEntry* AOverhang) {
  AItems.clear();
  // About one item a block, but an empty paragraph without runs or a box to paint makes none
  // (every list of a deep page past the nesting limit): the reserve leaves those out.
  AItems.reserve(static_cast<size_t>(std::count_if(ABlocks.begin(), ABlocks.end(), [](const THtmlLayoutBlock& B) {
    return !(B.Kind == mlbParagraph && B.Runs.empty() && B.Cells.empty() && B.CellItems.empty() &&
             B.BackgroundColor == 0 && B.BorderWidth <= 0);
  })));
  THtmlBlockFlowContext flow;
  std::vector<THtmlPaintItem> deferred;
  std::vector<THtmlLayoutBlock> deferredBlocks;
  // Parallel: the item is the block's laid-out text, which a width of its own can lay out again.
  std::vector<bool> deferredText;
  // A document scene solves its tables with the group metrics of its blocks, as the partial update
  // after an edit does, so that both give the same tables.
  THtmlTableGroupMetricsMap ownMetrics;
  if (AMode == kSceneModeDocument && S.BuildTableGroupMetrics && !ATableMetrics)
    ownMetrics = S.BuildTableGroupMetrics(ABlocks, false, AAvailableWidth);
  const THtmlTableGroupMetricsMap& metrics = AMode == kSceneModeDocument && ATableMetrics ? *ATableMetrics : ownMetrics;
  float maxBottom = 0;
  // The bottom of what is not a float, and the floats of this content (their margin boxes).
  float maxFlowBottom = 0;
  std::vector<THtmlHandedFloat> ownFloats;
  std::vector<int32_t> ownFloatBlocks;  // parallel: the float's block, -1 for one a box handed on
  float lastFloatOuterTop = -std::numeric_limits<float>::infinity();
  // A block that clears below the floats opening it: its index and the top clearance gave it.
  int32_t clearedTopOf = -1;
  float clearedTop = 0;
  const bool blockLog = AMode == kSceneModeDocument && SceneLogOn();
  const float W = AAvailableWidth;
  const int32_t count = static_cast<int32_t>(ABlocks.size());
  // Declared before the lookahead: its workers keep their tables here until they stop.
  THtmlSolvedTableMemo tables(&ABlocks);
  std::optional<THtmlSolvedTableMemoScope> takeTables;
  std::optional<TBlockLookahead> lookahead;
  if (AMode == kSceneModeDocument) {
    takeTables.emplace(&tables, false);
    lookahead.emplace(S, ABlocks, AViewport, AKernel, metrics, tables, W);
  }

  // The item is spent: it moves into the list.
  auto append = [&](THtmlPaintItem& AItem) {
    const size_t before = AItems.size();
    if (S.AppendSceneItem) {
      S.AppendSceneItem(AItems, std::move(AItem));
    } else {
      AItems.push_back(std::move(AItem));
      AItems.back().PaintOrder = static_cast<int32_t>(before);
    }
    for (size_t k = before; k < AItems.size(); ++k) maxBottom = std::max(maxBottom, AItems[k].Rect.Bottom);
  };
  auto defer = [&](THtmlPaintItem AItem, const THtmlLayoutBlock& ABlock) {
    AItem.PaintOrder = static_cast<int32_t>(deferred.size());
    deferred.push_back(std::move(AItem));
    deferredBlocks.push_back(ABlock);
    deferredText.push_back(false);
  };

  // The items of a flex or grid container take their tops from the kernel, counted from where the
  // flow reached the container; the flow goes on below the lowest of them.
  struct TContainerItems {
    int32_t Container = -1;
    float FlowTop = 0, KernelTop = 0, Bottom = 0;
  } run;
  // A container without a box of its own folded only its top margin above its items: its bottom
  // margin lies below them and adjoins the next block's.
  int32_t heldContainer = -1;
  float heldBottomMargin = 0;
  auto endContainerItems = [&] {
    if (run.Container < 0) return;
    run.Bottom = std::max(run.Bottom, flow.TopPos + std::max(0.0f, flow.PendingBottomMargin));
    flow.TopPos = std::max(run.Bottom, run.FlowTop);
    SetPendingMargin(flow, 0, 0);
    flow.PreviousCollapsible = false;
    if (run.Container == heldContainer) {
      flow.PendingBottomMargin = heldBottomMargin;
      flow.PreviousCollapsible = true;
      heldContainer = -1;
    }
    run.Container = -1;
  };

  for (int32_t i = 0; i < count;) {
    CheckSceneCancelled();
    // Most blocks are built as they stand: a copy only of one that preparing changes.
    THtmlLayoutBlock prepared;
    const THtmlLayoutBlock* current = &ABlocks[i];
    if (lookahead && lookahead->TakePrepared(i, prepared)) {
      current = &prepared;
    } else if (SceneBlockNeedsPreparing(ABlocks[i])) {
      prepared = ABlocks[i];
      PrepareSceneBlock(S, prepared, AViewport, W);
      current = &prepared;
    }
    const THtmlLayoutBlock& block = *current;

    int32_t container = -1;
    float itemTop = 0, containerTop = 0;
    const bool inContainer = block.PositionKind != mpAbsolute && block.FloatKind == mfNone &&
                             TryGetKernelContainerItem(AKernel, i, container, itemTop, containerTop);
    if (run.Container >= 0 && (!inContainer || container != run.Container)) {
      endContainerItems();
    } else if (run.Container >= 0) {
      run.Bottom = std::max(run.Bottom, flow.TopPos + std::max(0.0f, flow.PendingBottomMargin));
    }
    if (inContainer) {
      if (run.Container < 0) {
        // The margin still pending lies above the container (an empty container block folds its
        // own margins into it).
        run.Container = container;
        run.FlowTop = flow.TopPos + flow.PendingBottomMargin;
        run.KernelTop = containerTop;
        run.Bottom = run.FlowTop;
      }
      // The margin is added back below; the kernel's border box already lies past it.
      flow.TopPos = run.FlowTop + std::max(0.0f, itemTop - run.KernelTop) - block.MarginTop;
      SetPendingMargin(flow, 0, 0);
      flow.PreviousCollapsible = false;
    }

    if (S.IsEmptyCollapsibleBlock && S.IsEmptyCollapsibleBlock(block)) {
      float bottomMargin = block.MarginBottom;
      int32_t next = -1;
      float nextTop = 0, nextContainerTop = 0;
      if ((block.FlexGrid->IsFlexContainer || block.FlexGrid->IsGridContainer) && i + 1 < count &&
          TryGetKernelContainerItem(AKernel, i + 1, next, nextTop, nextContainerTop) && next == i) {
        heldContainer = i;
        heldBottomMargin = std::max(0.0f, block.MarginBottom);
        bottomMargin = 0;
      }
      const THtmlMarginSet bottomSet =
          bottomMargin == block.MarginBottom ? BottomMarginSetOf(block, bottomMargin) : MarginSetOf(bottomMargin);
      // Floats beside it do not part its margins from those around it.
      if (flow.PreviousCollapsible) {
        const float above = InsetPart(flow.PendingBottomMargin, flow.PendingBottomInset);
        const THtmlMarginSet set = PendingMarginSet(flow, flow.PendingBottomMargin - above)
                                       .With(TopMarginSetOf(block, block.MarginTop))
                                       .With(bottomSet);
        flow.PendingBottomMargin = set.Value() + above;
        flow.PendingBottomNegative = set.Negative;
      } else {
        flow.TopPos += flow.PendingBottomMargin;
        const THtmlMarginSet set = TopMarginSetOf(block, block.MarginTop).With(bottomSet);
        SetPendingMargin(flow, set.Value(), 0, set.Negative);
      }
      flow.PreviousCollapsible = true;
      if (blockLog) LogScene("scene-block idx=%d empty-margin-collapse pending=%.1f", i, flow.PendingBottomMargin);
      ++i;
      continue;
    }

    TRectF borderBox, contentBox;
    const bool hasBoxes = TryGetKernelBlockBoxes(AKernel, i, borderBox, contentBox);
    const TBlockLog log(blockLog, i, block);
    THtmlPaintItem item;
    float consumed = 0;
    int32_t last = i;
    // Set when a table stands in a band beside floats, where the kernel's box does not place it.
    bool inFloatBand = false;
    // A table group starting at this block, its item stamped with the blocks it covers.
    auto tryTableGroup = [&](float ATop, float ALeft, float AWidth) {
      static const THtmlLayoutKernel kNoKernel;
      if (!S.TryBuildTableGroupPaintItem ||
          !S.TryBuildTableGroupPaintItem(ABlocks, i, metrics, AViewport, inFloatBand ? kNoKernel : AKernel, item,
                                         consumed, last, ATop, ALeft,
                                         AWidth, ALeft, W))
        return false;
      last = std::clamp(last, i, count - 1);
      item.ZIndex = block.Position->ZIndex;
      item.PositionKind = block.PositionKind;
      item.SourceBlockIndex = i;
      item.SourceBlockCount = last - i + 1;
      return true;
    };

    if (block.PositionKind == mpAbsolute) {
      float left = 0, width = 0, top = 0;
      if (hasBoxes) {
        left = borderBox.Left;
        width = std::max(1.0f, borderBox.Width());
        top = borderBox.Top;
      } else {
        left = block.Position->HasPositionLeft ? block.Position->PositionLeftPx : 0;
        width = std::max(80.0f, W - left);
        if (block.Position->HasPositionRight) width = std::max(80.0f, width - block.Position->PositionRightPx);
        width = ShrinkToFitBlockWidth(block, width);
      }
      if (S.TryBuildBlockPaintItem &&
          S.TryBuildBlockPaintItem(block, AMode, AViewport, AKernel, i, item, consumed, top, left, width)) {
        item.SourceBlockIndex = i;
        item.SourceBlockCount = 1;
        defer(std::move(item), block);
        log.Done("abs-item");
        ++i;
        continue;
      }
      if (tryTableGroup(top, left, width)) {
        defer(std::move(item), block);
        log.Done("abs-table", last);
        i = last + 1;
        continue;
      }
      float placedLeft = 0, placedWidth = 0, contentWidth = 0;
      ResolveBlockHorizontalPlacement(block, AKernel, i, placedLeft, placedWidth, contentWidth, left, width);
      if (S.BuildTextBlockPaintItem) {
        item = S.BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, placedLeft, hasBoxes ? borderBox.Top : 0,
                                         placedWidth);
        if (HasTextOrHeight(item)) {
          item.SourceBlockIndex = i;
          item.SourceBlockCount = 1;
          defer(std::move(item), block);
          deferredText.back() = true;
        }
      }
      log.Done("abs-text");
      ++i;
      continue;
    }

    const bool sized = S.IsBoxSizedBlock && S.IsBoxSizedBlock(block);
    const bool collapsible = (S.BlockAllowsMarginCollapse && S.BlockAllowsMarginCollapse(block)) ||
                             TableMarginCollapses(block) || SiblingMarginsCollapse(block);
    const bool floating = block.FloatKind != mfNone;
    // Collapsed as browsers do: the larger of two positive margins, the more negative of two
    // negative ones, the sum of mixed signs (the larger alone put what follows a negative
    // margin too low). Margins inside a dropped box's padding stand apart from those outside it.
    // Floats beside the flow do not part adjoining margins. A box that clears is first placed as
    // if it did not; clearance then lowers its border edge to the floats' bottom when they reach past it.
    const float flowBefore = flow.TopPos, pendingBefore = flow.PendingBottomMargin;
    const float insetBefore = flow.PendingBottomInset, negativeBefore = flow.PendingBottomNegative;
    const bool collapsibleBefore = flow.PreviousCollapsible;
    // A float at the top of a box whose margin collapses into the next block's stands at that
    // block's top; the flow itself stays where it was.
    float floatLead = flow.PendingBottomMargin + block.MarginTop;
    if (const float boxes = std::clamp(block.Rare->FloatBoxesMarginTop, 0.0f, std::max(0.0f, block.MarginTop));
        floating && boxes > 0 && flow.PreviousCollapsible)
      floatLead = CollapseMargins(flow.PendingBottomMargin, boxes) + block.MarginTop - boxes;
    // A float that opens the content of the block after it stands inside that block's top margin,
    // border and padding.
    if (floating && block.PositionKind == mpStatic && !block.SourceNodePath.empty()) {
      size_t next = static_cast<size_t>(i) + 1;
      while (next < ABlocks.size() && ABlocks[next].FloatKind != mfNone) ++next;
      if (next < ABlocks.size() && ABlocks[next].ClearKind == mcNone && ABlocks[next].PositionKind == mpStatic &&
          !ABlocks[next].SourceNodePath.empty() && ABlocks[next].Kind <= mlbListItem &&
          block.SourceNodePath.starts_with(ABlocks[next].SourceNodePath.Text() + u"/")) {
        const THtmlLayoutBlock& n = ABlocks[next];
        const float inside = BlockBorderSide(n, hbeTop) + std::max(0.0f, n.PaddingTop);
        // Its margin may hold that block's already (at the top of the body).
        if (inside > 0) {
          const bool collapses = flow.PreviousCollapsible && SiblingMarginsCollapse(n);
          const float above = collapses ? CollapseMargins(flow.PendingBottomMargin, n.MarginTop)
                                        : flow.PendingBottomMargin + n.MarginTop;
          floatLead = std::max(floatLead, above) + inside;
        }
      }
    }
    if (floating && block.FloatTopAtNextBlock && block.PositionKind == mpStatic) {
      size_t next = static_cast<size_t>(i) + 1;
      while (next < ABlocks.size() && ABlocks[next].FloatKind != mfNone) ++next;
      if (next < ABlocks.size()) {
        const THtmlLayoutBlock& n = ABlocks[next];
        const bool collapses = flow.PreviousCollapsible && SiblingMarginsCollapse(n);
        floatLead = (collapses ? CollapseMargins(flow.PendingBottomMargin, n.MarginTop)
                               : flow.PendingBottomMargin + n.MarginTop) +
                    block.MarginTop;
        // That block's clearance moves its top, and the float with it, below the earlier floats.
        if (n.ClearKind != mcNone) {
          THtmlBlockFlowContext at = flow;
          at.TopPos += floatLead - block.MarginTop;
          ApplyClearancePastOwnFloats(at, n, next, ABlocks, ownFloats, ownFloatBlocks);
          floatLead = at.TopPos - flow.TopPos + block.MarginTop;
          // The floats it passed may be pruned from the flow by then: the block keeps this top.
          clearedTopOf = static_cast<int32_t>(next);
          clearedTop = at.TopPos;
        }
      }
    }
    if (flow.PreviousCollapsible && collapsible) {
      const float above = InsetPart(flow.PendingBottomMargin, flow.PendingBottomInset);
      const float below = InsetPart(block.MarginTop, block.Rare->MarginTopInset);
      flow.TopPos += PendingMarginSet(flow, flow.PendingBottomMargin - above)
                         .With(TopMarginSetOf(block, block.MarginTop - below))
                         .Value() +
                     above + below;
    } else {
      flow.TopPos += floatLead;
    }
    SetPendingMargin(flow, 0, 0);
    if (floating) ApplyFloatClearance(flow, block.ClearKind);
    else ApplyClearancePastOwnFloats(flow, block, static_cast<size_t>(i), ABlocks, ownFloats, ownFloatBlocks);
    if (!floating && clearedTopOf == i) flow.TopPos = std::max(flow.TopPos, clearedTop);
    PruneBlockFlowFloats(flow);
    THtmlTextFlowExclusions exclusions = BuildFloatExclusions(flow);
    const bool sizedBesideFloats = sized && !NoExclusions(exclusions) && SizedTextBoxFlowsBesideFloats(block);
    // A clipped text box (kinds up to list items) starts a formatting context: the floats that open its content are no
    // floats beside it; its lines wrap around them and it grows to hold them.
    THtmlTextFlowExclusions innerExclusions;
    float innerFloatBottom = -1;
    if (sized && !floating && block.Effects->OverflowHidden && block.Kind <= mlbListItem && !NoExclusions(exclusions))
      SplitOwnFloats(block, ABlocks, ownFloats, ownFloatBlocks, exclusions, innerExclusions, innerFloatBottom);

    // The floats come into the box's content as stand-ins at its start; the box stays where the
    // flow is. The nested content's HTML then names them, so no layout without them is reused.
    std::optional<THtmlLayoutBlock> withOuterFloats;
    if (!floating && !NoExclusions(exclusions) && LetsOuterFloatsIn(block)) {
      std::u16string shadows;
      const float bandLeft = hasBoxes ? borderBox.Left : 0, bandWidth = hasBoxes ? std::max(1.0f, borderBox.Width()) : W;
      float boxLeft = 0, boxWidth = 0, boxContent = 0;
      ResolveBlockHorizontalPlacement(block, AKernel, i, boxLeft, boxWidth, boxContent, bandLeft, bandWidth);
      if (OuterFloatShadowsHtml(block, exclusions, flow.TopPos, boxLeft, boxWidth, shadows)) {
        withOuterFloats.emplace(block);
        withOuterFloats->NestedHtml = shadows + block.NestedHtml.Get();
      }
    }

    // A float that stands below the first line of the block after it: that line laid out where
    // the block will stand gives its top.
    // So does a float met after text on the first line of the block after it, when it does not
    // fit in the room that text leaves there.
    bool belowNextLine = floating && block.FloatBelowNextLine;
    if (floating && !belowNextLine && block.Rare->FloatLineRoom >= 0 && S.EstimateBlockBoxWidth) {
      const float marginBox = S.EstimateBlockBoxWidth(block, metrics, AKernel, i, W) +
                              std::max(0.0f, block.MarginLeft) + std::max(0.0f, block.MarginRight);
      float bandTop = flow.TopPos, bandLeft = 0, bandWidth = W;
      FindFloatFreeBand(exclusions, bandTop, bandLeft, bandWidth, flow.TopPos, W, 1, 0);
      belowNextLine = marginBox > block.Rare->FloatLineRoom - std::max(0.0f, W - bandWidth) + 0.01f;
    }
    float floatTop = flow.TopPos;
    if (belowNextLine && S.BuildTextBlockPaintItem && static_cast<size_t>(i) + 1 < ABlocks.size()) {
      const THtmlLayoutBlock& n = ABlocks[static_cast<size_t>(i) + 1];
      if (MayPlanTextBlock(n) && n.PositionKind == mpStatic) {
        const bool collapses = flow.PreviousCollapsible && SiblingMarginsCollapse(n);
        const float nextTop = flowBefore + (collapses ? CollapseMargins(pendingBefore, n.MarginTop) : pendingBefore + n.MarginTop);
        float nl = 0, nw = 0, nc = 0;
        ResolveBlockHorizontalPlacement(n, AKernel, i + 1, nl, nw, nc, 0, W);
        const THtmlPaintItem line = S.BuildTextBlockPaintItem(n, exclusions, nl, nextTop, nw);
        float firstTop = kHtmlFloatNone, secondTop = kHtmlFloatNone, firstBottom = nextTop;
        for (const THtmlTextLayoutToken& t : line.TextTokens) {
          if (t.IsStructuralBreak) continue;
          if (firstTop == kHtmlFloatNone) firstTop = t.Rect.Top;
          if (t.Rect.Top > firstTop + 0.5f) {
            secondTop = std::min(secondTop, t.Rect.Top);
          } else {
            firstBottom = std::max(firstBottom, t.Rect.Bottom);
          }
        }
        if (firstTop != kHtmlFloatNone) floatTop = std::max(flow.TopPos, secondTop != kHtmlFloatNone ? secondTop : firstBottom);
      }
    }

    // A float's outer top lies no higher than that of a float before it.
    if (floating) floatTop = std::max(floatTop, lastFloatOuterTop + std::max(0.0f, block.MarginTop));
    float top = floatTop, left = 0, width = W;
    bool droppedBelowFloats = false;
    // A body wider than the window (its negative right inset) reaches past the window: its right
    // floats stand side by side from its right edge, not from the window's.
    const float pastWindow = floating && block.FloatKind == mfRight && std::isfinite(block.Rare->BodyInsetRight)
                                 ? std::clamp(-block.Rare->BodyInsetRight, 0.0f, 100000.0f)
                                 : 0.0f;
    if ((sized && !withOuterFloats && !sizedBesideFloats) || floating) {
      const float boxHeight =
          S.EstimateBlockBoxHeight ? S.EstimateBlockBoxHeight(block, AViewport, metrics, AKernel, i, W) : 0;
      const float boxWidth = S.EstimateBlockBoxWidth ? S.EstimateBlockBoxWidth(block, metrics, AKernel, i, W) : 0;
      FindFloatFreeBand(exclusions, top, left, width, floatTop, W + pastWindow, boxHeight, boxWidth);
      width -= pastWindow;
      // A float that drops below the floats before it stands at their bottom, not a gap below.
      if (floating && top > floatTop) {
        top = std::max(floatTop, top - kSceneClearanceGap);
        droppedBelowFloats = top > floatTop + 0.01f &&
                             flow.LeftFloatRects.size() + flow.RightFloatRects.size() < kSceneKeptFloatsMax;
      }
      // A left float is its own margin box at the start of the band: the floats after it find
      // the room it leaves (its content measured again may round a fraction wider). The estimate
      // is the border box; the margins lie outside it.
      const float marginBox = boxWidth + std::max(0.0f, block.MarginLeft + block.MarginRight);
      if (IsShrinkingFloatedTableBox(block) && block.FloatKind == mfLeft && boxWidth > 0 && marginBox < width)
        width = marginBox;
    }
    const bool besideFloats = sized && !NoExclusions(exclusions) && ClippedTextBoxNarrowsBesideFloats(block);
    if (hasBoxes && !floating && !besideFloats && (sized || IsBoxKind(block.Kind))) {
      // A centred or right-aligned inline picture is placed on its line, and the alternative text
      // standing for one of a set width wraps at that line.
      if (block.Kind == mlbImage && !block.ReplacedIsBlock && block.PositionKind == mpStatic &&
          (((block.TextAlign == mtaCenter || block.TextAlign == mtaRight) && borderBox.Width() < W - 0.01f) ||
           ImageIsInlineAltTextOfSetWidth(block))) {
        left = 0;
        width = W;
      } else if (!(block.Kind == mlbTableRow && block.Rare->WidthIntrinsicSize.Kind == misFitContent)) {
        left = borderBox.Left;
        width = std::max(1.0f, borderBox.Width());
        if (AMode == kSceneModeNested && W < 80) width = std::min(width, std::max(1.0f, W - std::max(0.0f, left)));
      }
    }

    // A table keeps its border box off the floats' margin boxes: beside them where its least
    // width fits in the room they leave, else below them.
    if (!floating && (block.Kind == mlbTableRow || (block.Kind == mlbContainer && block.BoxIsTable)) &&
        block.PositionKind == mpStatic && block.ClearKind == mcNone && !NoExclusions(exclusions)) {
      if (const float least = TableLeastWidthBesideFloats(block, &metrics, W); least > 0) {
        const float boxHeight =
            S.EstimateBlockBoxHeight ? S.EstimateBlockBoxHeight(block, AViewport, metrics, AKernel, i, W) : 0;
        float bandTop = flow.TopPos, bandLeft = 0, bandWidth = W;
        FindFloatFreeBand(exclusions, bandTop, bandLeft, bandWidth, flow.TopPos, W, boxHeight, least);
        // Moved down, it starts where the float it passed ends, not a gap below.
        if (bandTop > flow.TopPos) bandTop = std::max(flow.TopPos, bandTop - kSceneClearanceGap);
        top = bandTop;
        const float bandRight = bandLeft + bandWidth;
        if (bandLeft > 0.01f || bandRight < W - 0.01f) {
          inFloatBand = true;
          // The band is the table's area; a share is still taken of the whole line. Its margins
          // are taken from the line's edges, so they reach into the band only past the floats.
          const float areaLeft = bandLeft > 0.01f ? std::max(0.0f, bandLeft - std::max(0.0f, block.MarginLeft)) : bandLeft;
          const float areaRight =
              bandRight < W - 0.01f ? std::min(W, bandRight + std::max(0.0f, block.MarginRight)) : bandRight;
          left = areaLeft;
          width = block.WidthPercent > 0 ? std::max(areaRight - areaLeft, W) : areaRight - areaLeft;
        }
      }
    }

    // Floats keep the flow where it was; flow blocks continue below their item.
    auto advance = [&](const THtmlPaintItem& AItem, float AConsumedBottom, bool ACollapsible,
                       const THtmlLayoutBlock& ALast) {
      const float AMarginBottom = ALast.MarginBottom;
      if (floating && (belowNextLine || droppedBelowFloats ||
                       top <= flowBefore + std::max(pendingBefore + block.MarginTop, floatLead) + 0.01f)) {
        // A float where the flow stands leaves the flow and its pending margin as they were; so
        // does one that dropped below the floats before it for want of room beside them.
        flow.TopPos = flowBefore;
        SetPendingMargin(flow, pendingBefore, insetBefore, negativeBefore);
        flow.PreviousCollapsible = collapsibleBefore;
      } else if (floating) {
        flow.TopPos = top;
        SetPendingMargin(flow, 0, 0);
        flow.PreviousCollapsible = false;
      } else {
        // A rule's item is its stroke, drawn inside its box: the box below the stroke is no margin.
        const bool ruleBox = ALast.Kind == mlbRule && AConsumedBottom > AItem.Rect.Bottom;
        flow.TopPos = ruleBox ? AConsumedBottom : AItem.Rect.Bottom;
        const float beyond = std::max(0.0f, AConsumedBottom - flow.TopPos);
        // What a picture's line keeps below its box (the strut's descent) is no margin.
        const float trailing = AItem.Kind == mpiContainer ? AItem.Nested().TrailingNegativeMargin : 0.0f;
        if (trailing < 0) {
          // The content's negative bottom margin left through the box: it joins the box's own.
          // Its positive part came as the room beyond the box.
          const THtmlMarginSet own = BottomMarginSet(ALast);
          const THtmlMarginSet joined{own.Positive + beyond, std::min(own.Negative, trailing)};
          const float inset = InsetPart(AMarginBottom, ALast.Rare->MarginBottomInset);
          SetPendingMargin(flow, joined.Value() + inset, ALast.Rare->MarginBottomInset, joined.Negative);
        } else {
          SetPendingMargin(flow, AMarginBottom + beyond,
                           ALast.Rare->MarginBottomInset + (ALast.Kind == mlbImage ? beyond : 0.0f),
                           BottomMarginSet(ALast).Negative);
        }
        flow.PreviousCollapsible = ACollapsible;
      }
    };
    auto place = [&](THtmlPaintItem& AItem) {
      if (block.PositionKind == mpRelative) ApplyRelativePositionOffset(AItem, block, KernelContainingWidth(block, AKernel, i, W));
      const TRectF rect = AItem.Rect;
      if (floating && block.OuterFloatShadow) {
        RegisterFloatRect(block.FloatKind, rect, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                          flow.RightFloatRects);
        return;
      }
      const std::vector<THtmlHandedFloat> handed =
          !floating && AItem.Kind == mpiContainer ? AItem.Nested().HandedFloats : std::vector<THtmlHandedFloat>{};
      if (!floating) maxFlowBottom = std::max(maxFlowBottom, rect.Bottom);
      append(AItem);
      // The floats a box without a formatting context of its own hands on are this flow's floats.
      for (const THtmlHandedFloat& f : handed) {
        ownFloats.push_back(f);
        ownFloatBlocks.push_back(-1);
        RegisterFloatRect(f.Left ? mfLeft : mfRight, f.Rect, flow.FloatBandTop, flow.FloatBandBottom,
                          flow.LeftFloatRects, flow.RightFloatRects);
      }
      if (floating) {
        // Text keeps off the float's margin box, not only its border box.
        // The body's insets carried in its side margins are no part of that box.
        TRectF marginBox = rect;
        marginBox.Left -= std::max(0.0f, block.MarginLeft - block.Rare->BodyInsetLeft);
        marginBox.Right += std::max(0.0f, block.MarginRight - block.Rare->BodyInsetRight);
        marginBox.Top -= std::max(0.0f, block.MarginTop);
        marginBox.Bottom += std::max(0.0f, block.MarginBottom);
        // The box that holds the float holds its margin box, as a table cell holds its floats.
        maxBottom = std::max(maxBottom, marginBox.Bottom);
        ownFloats.push_back({marginBox, block.FloatKind == mfLeft});
        lastFloatOuterTop = marginBox.Top;
        ownFloatBlocks.push_back(i);
        // Dropped below floats the flow still stands beside, it leaves them in place.
        RegisterFloatRect(block.FloatKind, marginBox, droppedBelowFloats ? flow.TopPos : marginBox.Top,
                          flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects, flow.RightFloatRects);
      }
    };

    // Absolute boxes inside that leave it are placed in the containing block further out, which
    // its page learns in its own pixels.
    if (block.Kind == mlbContainer && block.Position->HoldsEscapingAbsolute) {
      TRectF box;
      bool bottomKnown = false;
      if (EscapingContainingBox(block, ABlocks, AMode, AViewport, W, box, bottomKnown)) {
        if (!withOuterFloats) withOuterFloats.emplace(block);
        THtmlLayoutPositionFields& p = withOuterFloats->Position.Mut();
        p.PageBoxSet = true;
        p.PageBoxBottomKnown = bottomKnown;
        p.PageBoxLeft = box.Left;
        p.PageBoxTop = box.Top;
        p.PageBoxRight = box.Right;
        p.PageBoxBottom = box.Bottom;
      }
    }
    if (S.TryBuildBlockPaintItem &&
        S.TryBuildBlockPaintItem(withOuterFloats ? *withOuterFloats : block, AMode, AViewport, AKernel,
                                 inFloatBand || (floating && clearedTopOf > i) ? -1 : i, item, consumed, top, left,
                                 width)) {
      item.SourceBlockIndex = i;
      item.SourceBlockCount = 1;
      advance(item, consumed, collapsible, block);
      place(item);
      log.Done("block-item");
      ++i;
      continue;
    }
    if (lookahead && block.Kind == mlbTableRow) lookahead->Settle(i);
    if (tryTableGroup(top, left, width)) {
      // The table's bottom margin is its last row's.
      advance(item, consumed, TableMarginCollapses(ABlocks[last]), ABlocks[last]);
      place(item);
      log.Done("table", last);
      i = last + 1;
      continue;
    }

    const float listIndent =
        (block.Kind == mlbHeading ? 0.0f : std::max(0.0f, (block.Level - 1) * kListIndentStep)) + block.MarginLeft;
    float placedLeft = 0, placedWidth = 0, contentWidth = 0;
    static const THtmlLayoutKernel kBandKernel;  // the kernel's box of it fills the line
    if (sized && besideFloats) {
      // Its margins are taken from the containing block's edges: beside a float they only push
      // the border box further where they reach past the float's margin box.
      THtmlLayoutBlock inBand = block;
      inBand.MarginLeft = std::max(0.0f, block.MarginLeft - left);
      inBand.MarginRight = std::max(0.0f, block.MarginRight - std::max(0.0f, W - left - width));
      ResolveBlockHorizontalPlacement(inBand, kBandKernel, i, placedLeft, placedWidth, contentWidth, left, width);
    } else if (sized)
      ResolveBlockHorizontalPlacement(block, AKernel, i, placedLeft, placedWidth, contentWidth, left, width);
    else
      ResolveBlockHorizontalPlacement(block, AKernel, i, placedLeft, placedWidth, contentWidth, 0, W);
    if (floating) {
      // Only a float without a width of its own shrinks to fit: laid out in the room beside the
      // floats before it, then narrowed to its widest line, so it is as wide as its text on one
      // line where that fits and wraps at the room where it does not. Text that is not set from
      // the left cannot be narrowed after its lines are placed: it keeps a share of the width.
      if (block.WidthPx <= 0 && block.WidthPercent <= 0) {
        if (FloatShrinksToItsText(block)) {
          float bandLeft = 0, bandContent = 0;
          ResolveBlockHorizontalPlacement(block, AKernel, i, bandLeft, placedWidth, bandContent, left, width);
        } else {
          placedWidth = std::min(placedWidth, std::max(kSceneFloatTextMinWidth, W * kSceneFloatTextWidthShare));
        }
      }
      // In the band beside the floats placed before it: floats on one side stand side by side.
      // The insets of the boxes around it stand between their edge and the first float only.
      const float inset = std::clamp(block.Rare->BodyInsetLeft, 0.0f, std::max(0.0f, listIndent));
      placedLeft = block.FloatKind == mfLeft ? std::max(left, inset) + listIndent - inset
                                             : left + width + pastWindow - (block.MarginRight + pastWindow) - placedWidth;
    }
    THtmlTextBlockPlan plan;
    if (!sized && !floating && lookahead && NoExclusions(exclusions) && lookahead->Take(i, plan) &&
        plan.Left == placedLeft && plan.Width == placedWidth) {
      item = S.PlaceTextBlockPlan(std::move(plan), block, top);
      if (HasTextOrHeight(item)) {
        item.SourceBlockIndex = i;
        item.SourceBlockCount = 1;
        flow.TopPos = item.Rect.Bottom;
        SetPendingMargin(flow, block.MarginBottom, block.Rare->MarginBottomInset, BottomMarginSet(block).Negative);
        flow.PreviousCollapsible = collapsible;
        place(item);
      }
    } else if (S.BuildTextBlockPaintItem) {
      item = S.BuildTextBlockPaintItem(block, sized && !sizedBesideFloats ? innerExclusions : exclusions, placedLeft, top,
                                       placedWidth);
      if (innerFloatBottom >= 0) {
        // Its content box reaches down to the floats' margin boxes; the box ends its padding and
        // border below that.
        const float below = std::max(0.0f, block.PaddingBottom) + BlockBorderSide(block, hbeBottom);
        item.Rect.Bottom = std::max(item.Rect.Bottom, innerFloatBottom + below);
      }
      const THtmlClearKind clearAtEnd = floating ? mcNone : block.Rare->ClearAtEnd;
      if (clearAtEnd != mcNone) {
        // Its last line's break clears: the content box reaches the bottom of those floats.
        float floatBottom = -1;
        if (clearAtEnd != mcRight)
          for (const TRectF& r : flow.LeftFloatRects) floatBottom = std::max(floatBottom, r.Bottom);
        if (clearAtEnd != mcLeft)
          for (const TRectF& r : flow.RightFloatRects) floatBottom = std::max(floatBottom, r.Bottom);
        const float below = std::max(0.0f, block.PaddingBottom) + BlockBorderSide(block, hbeBottom);
        if (floatBottom >= 0) item.Rect.Bottom = std::max(item.Rect.Bottom, floatBottom + below);
      }
      if (HasTextOrHeight(item)) {
        item.SourceBlockIndex = i;
        item.SourceBlockCount = 1;
        if (floating) ShrinkFloatToItsText(item, block);
        // As a box float: one where the flow stands leaves the flow and its pending margin.
        advance(item, item.Rect.Bottom, collapsible, block);
        place(item);
        if (clearAtEnd != mcNone) ApplyFloatClearance(flow, clearAtEnd);
      }
    }
    if (flow.PendingBottomMargin <= 0) {
      SetPendingMargin(flow, block.MarginBottom, block.Rare->MarginBottomInset, BottomMarginSet(block).Negative);
    }
    log.Done("text-fallback");
    ++i;
  }

  endContainerItems();
  const float flowHeight = flow.TopPos + flow.PendingBottomMargin;
  if (AOverhang) {
    const float flowEnd = std::max(flowHeight, maxFlowBottom);
    for (const THtmlHandedFloat& f : ownFloats)
      if (f.Rect.Bottom > flowEnd + 0.5f) AOverhang->OverhangFloats.push_back(f);
    AOverhang->FlowHeight = AOverhang->OverhangFloats.empty() ? -1.0f : flowEnd;
  }
  const size_t flowItems = AItems.size();
  const std::vector<THtmlPaintItem> flowList =
      flowItems == 1 ? std::vector<THtmlPaintItem>{AItems[0]} : std::vector<THtmlPaintItem>{};
  const bool log = SceneLogOn();
  std::vector<int32_t> itemOfBlock;
  TLastTokensOfItems lastTokens;
  // Absolute boxes take no room in the box that holds a nested scene.
  const float flowBottom = maxBottom;
  for (size_t k = 0; k < deferred.size(); ++k) {
    THtmlPaintItem& item = deferred[k];
    const THtmlLayoutBlock& block = deferredBlocks[k];
    TRectF borderBox, contentBox;
    const bool hasBoxes = TryGetKernelBlockBoxes(AKernel, item.SourceBlockIndex, borderBox, contentBox);
    if (log)
      LogScene("absolute-final mode=%d block=%d parent=%s center=%s/%s rect=%.0f,%.0f %.0fx%.0f flowItems=%d kernel=%s",
               AMode, item.SourceBlockIndex,
               Utf16ToUtf8(block.ParentNodePath.Text().substr(0, kSceneLogParentPathChars)).c_str(),
               TrueFalse(block.Position->PositionCenterX), TrueFalse(block.Position->PositionCenterY), item.Rect.Left,
               item.Rect.Top, item.Rect.Width(), item.Rect.Height(), static_cast<int>(flowItems), TrueFalse(hasBoxes));
    if (hasBoxes && deferredText[k]) TakeStaticTop(item, block, ABlocks, AItems, itemOfBlock);
    float roomRight = -1;
    if (hasBoxes && TakeStaticPlaceAfterText(item, block, ABlocks, AItems, itemOfBlock, lastTokens, roomRight) &&
        deferredText[k] && S.BuildTextBlockPaintItem && !HasBlockWidthConstraint(block) && item.Kind == mpiText &&
        !item.TextTokens.empty()) {
      // Shrunk to its text, no wider than the room right of its static place: an aligned box's
      // lines start at its left, and a text too long for that room wraps there.
      float left = item.TextTokens.front().Rect.Left, right = item.TextTokens.front().Rect.Right;
      for (const THtmlTextLayoutToken& t : item.TextTokens) {
        left = std::min(left, t.Rect.Left);
        right = std::max(right, t.Rect.Right);
      }
      const float frame = std::max(0.0f, block.PaddingLeft) + std::max(0.0f, block.PaddingRight) +
                          BlockBorderSide(block, hbeLeft) + BlockBorderSide(block, hbeRight);
      const bool aligned = block.TextAlign != mtaAuto && block.TextAlign != mtaLeft;
      const float room = roomRight - item.Rect.Left;
      float width = aligned ? std::ceil(right - left + frame) : -1.0f;
      if (room >= 1 && right - left + frame > room + 0.5f) width = room;
      if (width >= 1 && width < item.Rect.Width() - 0.5f)
        TakeRelaidText(item, S.BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, item.Rect.Left,
                                                       item.Rect.Top, width));
    }
    TRectF box;
    bool bottomKnown = true;
    const bool inInline = InlineBox(block, AItems, flowItems, box);
    if (inInline) {
      // Of an automatic width, it shrinks to fit in the room its offsets leave in that box.
      const THtmlLayoutPositionFields& p = *block.Position;
      const float room = box.Width() - (p.HasPositionLeft ? HorizontalOffsetPx(p, true, box.Width()) : 0.0f) -
                         (p.HasPositionRight ? HorizontalOffsetPx(p, false, box.Width()) : 0.0f);
      if (deferredText[k] && !HasBlockWidthConstraint(block) && S.BuildTextBlockPaintItem && room >= 1 &&
          room < item.Rect.Width() - 0.5f) {
        THtmlPaintItem again =
            S.BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{}, item.Rect.Left, item.Rect.Top, room);
        TakeRelaidText(item, std::move(again));
      }
      PlaceInContainingBox(item, block, box, true);
    } else if (ViewportBox(block, AMode, AViewport, W, box, bottomKnown) || OuterBox(block, box, bottomKnown) ||
        HostPaddingBox(block, ABlocks, W, flowHeight, box, bottomKnown) ||
        FoldedPositionedBox(item, block, ABlocks, AItems, itemOfBlock, box, bottomKnown)) {
      // Held by both sides, a box of an automatic width takes the room between them: its text is
      // laid out again at that width.
      const THtmlLayoutPositionFields& p = *block.Position;
      if (deferredText[k] && p.HasPositionLeft && p.HasPositionRight && !HasBlockWidthConstraint(block) &&
          S.BuildTextBlockPaintItem) {
        const float leftPx = HorizontalOffsetPx(p, true, box.Width());
        const float width = box.Width() - leftPx - HorizontalOffsetPx(p, false, box.Width());
        if (width >= 1 && std::fabs(width - item.Rect.Width()) > 0.5f) {
          THtmlPaintItem again = S.BuildTextBlockPaintItem(block, THtmlTextFlowExclusions{},
                                                           box.Left + leftPx, item.Rect.Top, width);
          TakeRelaidText(item, std::move(again));
        }
      }
      PlaceInContainingBox(item, block, box, bottomKnown);
      if (log) LogScene("absolute-final positioned-box rect=%.0f,%.0f", item.Rect.Left, item.Rect.Top);
    } else if (!flowList.empty() && CenterOverSingleFlowItem(item, block, flowList)) {
      if (log) {
        const TRectF& f = flowList[0].Rect;
        LogScene("absolute-final centered-over-flow rect=%.0f,%.0f %.0fx%.0f flow=%.0f,%.0f %.0fx%.0f", item.Rect.Left,
                 item.Rect.Top, item.Rect.Width(), item.Rect.Height(), f.Left, f.Top, f.Width(), f.Height());
      }
    } else if (!hasBoxes) {
      ApplyAbsolutePosition(item, block, W, flowHeight);
    }
    append(item);
  }
  FrameSplitBoxes(ABlocks, AItems);
  return std::max(flowHeight, AMode == kSceneModeNested ? flowBottom : maxBottom);
}

float ResolveSceneContentHeight(const std::vector<THtmlPaintItem>& AItems, IHtmlViewerSceneHost* AViewport,
                                float AHeight, float ABottomPadding) {
  const float measured = MeasureSceneItemsHeight(
      AItems, [AViewport](const std::u16string& AHtml, float AWidth) { return BuildNestedHtmlScene(AHtml, AViewport, AWidth).Items; },
      TPointF{0, 0}, 0);
  if (measured > 0) return std::max(AHeight, measured + std::max(0.0f, ABottomPadding));
  return AHeight;
}

namespace zef::html::detail_scenebuild {
THtmlPersistentImageLoader& PersistentImageLoader() {
  static THtmlPersistentImageLoader loader;
  return loader;
}
}  // namespace zef::html::detail_scenebuild

void SetPersistentViewerImageLoader(THtmlPersistentImageLoader ALoader) { PersistentImageLoader() = std::move(ALoader); }

int32_t WarmPersistentHtmlImagesForScene(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages) {
  if (!AAllowRemoteImages) return 0;
  std::vector<std::u16string> queued;
  std::unordered_set<std::u16string> seen;
  std::atomic<int32_t> warmed{0};
  {
    std::lock_guard lock(ViewerImageLock());
    for (const THtmlBrowserPreloadHint& h : AHints) {
      if (h.Kind != hbpkImage) continue;
      std::u16string key = ViewerImageKey(h.Url);
      if (key.empty() || !IsRemoteImageUrl(key) || !seen.insert(key).second) continue;
      if (ViewerImageState().DecodedImages.contains(key)) ++warmed;
      else queued.push_back(std::move(key));
    }
  }
  const THtmlPersistentImageLoader loader = PersistentImageLoader();
  const size_t threads = std::min<size_t>(kImageWarmMaxThreads, queued.size());
  if (threads > 0 && loader) {
    std::atomic<int64_t> next{-1};
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (int64_t k = ++next; k < static_cast<int64_t>(queued.size()); k = ++next) {
          try {
            if (loader(queued[k])) ++warmed;
          } catch (...) {
            // One image that cannot be read only counts as not ready.
          }
        }
      });
    for (std::thread& w : workers) w.join();
  }
  if (warmed > 0 && SceneLogOn())
    LogScene("persistent image scene warmup: %d/%d cached images ready", warmed.load(), static_cast<int>(seen.size()));
  return warmed;
}

int64_t SnapshotPreloadHintImageSizes(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                                      THtmlImageNaturalSizeMap& ASnapshot) {
  std::vector<std::u16string> urls;
  for (const THtmlBrowserPreloadHint& h : AHints)
    if (h.Kind == hbpkImage) urls.push_back(h.Url);
  return SnapshotImageNaturalSizes(urls, AAllowRemoteImages, ASnapshot);
}

bool WarmDocumentSceneCache(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                            const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                            const THtmlViewerSceneCancelQuery& ACancelQuery, float AWidth) {
  auto cancelled = [&] { return ACancelQuery && ACancelQuery(); };
  if (zef::html::detail::TrimmedView(AHtml).empty() || ABlocks.empty() || !(AWidth > 1) || cancelled()) return false;
  try {
    WarmPersistentHtmlImagesForScene(AHints, AAllowRemoteImages);
    if (cancelled()) return false;
    auto snapshot = std::make_shared<THtmlImageNaturalSizeMap>();
    const int64_t revision = SnapshotPreloadHintImageSizes(AHints, AAllowRemoteImages, *snapshot);
    const float layoutWidth = std::max(120.0f, AWidth);
    // The caller's context tells the document's mode, as the viewport's own key does.
    const bool quirks = NestedLayoutContext().QuirksMode, limitedQuirks = NestedLayoutContext().LimitedQuirksMode;
    const std::string key = BuildDocumentSceneCacheKey(AHtml, AAllowRemoteImages, revision, false, layoutWidth) +
                            DocumentModeKeySuffix(quirks, limitedQuirks);
    if (IsDocumentSceneCached(key)) return true;
    auto entry = std::make_shared<THtmlSceneCacheEntry>();
    {
      THtmlNestedLayoutScope scope;
      scope.SetEmbeddedStylesText(EmbedDocumentStyles(AHtml));
      scope.SetHostViewport(nullptr);
      scope.SetLayoutWidth(layoutWidth);
      scope.SetNaturalSizeSnapshot(snapshot);
      scope.SetRemoteImagesBlocked(!AAllowRemoteImages);
      scope.SetQuirksMode(quirks);
      scope.SetLimitedQuirksMode(limitedQuirks);
      scope.SetImageGenerationOverride(revision);
      scope.SetCancelQuery(ACancelQuery);
      THtmlTableGroupMetricsMap metrics;
      auto kernel =
          std::make_shared<THtmlLayoutKernel>(BuildDocumentKernelAndTableMetrics(ABlocks, layoutWidth, metrics));
      const float height = BuildSceneItemsFromBlocks(DefaultSceneBuildServices(), ABlocks, kSceneModeDocument, nullptr,
                                                     *kernel, entry->Items, layoutWidth, &metrics);
      entry->Height = ResolveSceneContentHeight(entry->Items, nullptr, height, 8);
      entry->LayoutKernel = std::move(kernel);
    }
    // A viewport adopts a cached scene as it is: stacking order as its own build leaves it.
    PrepareSceneItemOrder(entry->Items);
    if (cancelled()) return false;
    THtmlImageNaturalSizeMap fresh;
    if (SnapshotPreloadHintImageSizes(AHints, AAllowRemoteImages, fresh) != revision) return false;
    StoreDocumentScene(key, std::move(entry));
    return true;
  } catch (const Exception& e) {
    if (SceneLogOn()) LogScene("background scene warmup failed: %s: %s", e.ClassName(), e.Message().c_str());
  } catch (const std::exception& e) {
    if (SceneLogOn()) LogScene("background scene warmup failed: %s: %s", "Exception", e.what());
  }
  return false;
}

bool WarmImageSceneCache(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                         const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
                         const THtmlViewerSceneCancelQuery& ACancelQuery, float AViewportWidth) {
  return WarmDocumentSceneCache(AHtml, ABlocks, AHints, AAllowRemoteImages, ACancelQuery, AViewportWidth);
}
