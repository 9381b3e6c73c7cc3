#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_set>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayoutGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneFloats.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "platform/rtl/zefRtl.SysUtils.h"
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
                  static_cast<int>(B.Kind), B.TableRowIndex, static_cast<int>(B.Cells.size()),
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

bool HasTextOrHeight(const THtmlPaintItem& AItem) { return !AItem.TextTokens.empty() || AItem.Rect.Height() > 0; }

}  // namespace zef::html::detail_scenebuild

using namespace zef::html::detail_scenebuild;

THtmlSceneBuildServices& DefaultSceneBuildServices() {
  static THtmlSceneBuildServices services;
  return services;
}

float BuildSceneItemsFromBlocks(const std::vector<THtmlLayoutBlock>& ABlocks, int32_t AMode,
                                IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth) {
  return BuildSceneItemsFromBlocks(DefaultSceneBuildServices(), ABlocks, AMode, AViewport, AKernel, AItems,
                                   AAvailableWidth);
}

float BuildSceneItemsFromBlocks(const THtmlSceneBuildServices& S, const std::vector<THtmlLayoutBlock>& ABlocks,
                                int32_t AMode, IHtmlViewerSceneHost* AViewport, const THtmlLayoutKernel& AKernel,
                                std::vector<THtmlPaintItem>& AItems, float AAvailableWidth) {
  AItems.clear();
  AItems.reserve(ABlocks.size());
  THtmlBlockFlowContext flow;
  std::vector<THtmlPaintItem> deferred;
  std::vector<THtmlLayoutBlock> deferredBlocks;
  // A document scene solves its tables with the group metrics of its blocks, as the partial update
  // after an edit does, so that both give the same tables.
  const THtmlTableGroupMetricsMap metrics = AMode == kSceneModeDocument && S.BuildTableGroupMetrics
                                                ? S.BuildTableGroupMetrics(ABlocks, false, AAvailableWidth)
                                                : THtmlTableGroupMetricsMap{};
  float maxBottom = 0;
  const bool blockLog = AMode == kSceneModeDocument && SceneLogOn();
  const float W = AAvailableWidth;
  const int32_t count = static_cast<int32_t>(ABlocks.size());

  auto append = [&](const THtmlPaintItem& AItem) {
    const size_t before = AItems.size();
    if (S.AppendSceneItem) {
      S.AppendSceneItem(AItems, AItem);
    } else {
      AItems.push_back(AItem);
      AItems.back().PaintOrder = static_cast<int32_t>(before);
    }
    for (size_t k = before; k < AItems.size(); ++k) maxBottom = std::max(maxBottom, AItems[k].Rect.Bottom);
  };
  auto defer = [&](THtmlPaintItem AItem, const THtmlLayoutBlock& ABlock) {
    AItem.PaintOrder = static_cast<int32_t>(deferred.size());
    deferred.push_back(std::move(AItem));
    deferredBlocks.push_back(ABlock);
  };

  // The items of a flex or grid container take their tops from the kernel, counted from where the
  // flow reached the container; the flow goes on below the lowest of them.
  struct TContainerItems {
    int32_t Container = -1;
    float FlowTop = 0, KernelTop = 0, Bottom = 0;
  } run;
  auto endContainerItems = [&] {
    if (run.Container < 0) return;
    run.Bottom = std::max(run.Bottom, flow.TopPos + std::max(0.0f, flow.PendingBottomMargin));
    flow.TopPos = std::max(run.Bottom, run.FlowTop);
    flow.PendingBottomMargin = 0;
    flow.PreviousCollapsible = false;
    run.Container = -1;
  };

  for (int32_t i = 0; i < count;) {
    CheckSceneCancelled();
    THtmlLayoutBlock block = ABlocks[i];
    ResolveBlockPercentPaddings(block, std::max(0.0f, W));
    if (S.FoldNestedLeadingMargin) S.FoldNestedLeadingMargin(block, AViewport, W);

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
      flow.PendingBottomMargin = 0;
      flow.PreviousCollapsible = false;
    }

    if (S.IsEmptyCollapsibleBlock && S.IsEmptyCollapsibleBlock(block)) {
      if (flow.PreviousCollapsible && flow.FloatBandTop < 0) {
        flow.PendingBottomMargin =
            CollapseMargins(CollapseMargins(flow.PendingBottomMargin, block.MarginTop), block.MarginBottom);
      } else {
        flow.TopPos += flow.PendingBottomMargin;
        flow.PendingBottomMargin = CollapseMargins(block.MarginTop, block.MarginBottom);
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
    // A table group starting at this block, its item stamped with the blocks it covers.
    auto tryTableGroup = [&](float ATop, float ALeft, float AWidth) {
      if (!S.TryBuildTableGroupPaintItem ||
          !S.TryBuildTableGroupPaintItem(ABlocks, i, metrics, AViewport, AKernel, item, consumed, last, ATop, ALeft,
                                         AWidth, ALeft, W))
        return false;
      last = std::clamp(last, i, count - 1);
      item.ZIndex = block.ZIndex;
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
        left = block.HasPositionLeft ? block.PositionLeftPx : 0;
        width = std::max(80.0f, W - left);
        if (block.HasPositionRight) width = std::max(80.0f, width - block.PositionRightPx);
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
        }
      }
      log.Done("abs-text");
      ++i;
      continue;
    }

    const bool sized = S.IsBoxSizedBlock && S.IsBoxSizedBlock(block);
    const bool collapsible = S.BlockAllowsMarginCollapse && S.BlockAllowsMarginCollapse(block);
    const bool floating = block.FloatKind != mfNone;
    // Collapsed as browsers do: the larger of two positive margins, the more negative of two
    // negative ones, the sum of mixed signs (the larger alone put what follows a negative
    // margin too low).
    if (flow.PreviousCollapsible && collapsible && flow.FloatBandTop < 0)
      flow.TopPos += CollapseMargins(flow.PendingBottomMargin, block.MarginTop);
    else
      flow.TopPos += flow.PendingBottomMargin + block.MarginTop;
    flow.PendingBottomMargin = 0;
    ApplyFloatClearance(flow, block.ClearKind);
    PruneBlockFlowFloats(flow);
    const THtmlTextFlowExclusions exclusions = BuildFloatExclusions(flow);

    float top = flow.TopPos, left = 0, width = W;
    if (sized || floating) {
      const float boxHeight =
          S.EstimateBlockBoxHeight ? S.EstimateBlockBoxHeight(block, AViewport, metrics, AKernel, i, W) : 0;
      const float boxWidth = S.EstimateBlockBoxWidth ? S.EstimateBlockBoxWidth(block, metrics, AKernel, i, W) : 0;
      FindFloatFreeBand(exclusions, top, left, width, flow.TopPos, W, boxHeight, boxWidth);
    }
    if (hasBoxes && !floating && (sized || IsBoxKind(block.Kind))) {
      if (block.Kind == mlbImage && !block.ReplacedIsBlock && block.PositionKind == mpStatic &&
          (block.TextAlign == mtaCenter || block.TextAlign == mtaRight) && borderBox.Width() < W - 0.01f) {
        left = 0;
        width = W;
      } else if (!(block.Kind == mlbTableRow && block.WidthIntrinsicSize.Kind == misFitContent)) {
        left = borderBox.Left;
        width = std::max(1.0f, borderBox.Width());
        if (AMode == kSceneModeNested && W < 80) width = std::min(width, std::max(1.0f, W - std::max(0.0f, left)));
      }
    }

    // Floats keep the flow where it was; flow blocks continue below their item.
    auto advance = [&](const THtmlPaintItem& AItem, float AConsumedBottom, bool ACollapsible) {
      if (floating) {
        flow.TopPos = top;
        flow.PendingBottomMargin = 0;
        flow.PreviousCollapsible = false;
      } else {
        flow.TopPos = AItem.Rect.Bottom;
        flow.PendingBottomMargin = block.MarginBottom + std::max(0.0f, AConsumedBottom - AItem.Rect.Bottom);
        flow.PreviousCollapsible = ACollapsible;
      }
    };
    auto place = [&](THtmlPaintItem& AItem) {
      if (block.PositionKind == mpRelative) ApplyRelativePositionOffset(AItem, block);
      append(AItem);
      if (floating) {
        // Text keeps off the float's margin box, not only its border box.
        TRectF marginBox = AItem.Rect;
        marginBox.Left -= std::max(0.0f, block.MarginLeft);
        marginBox.Right += std::max(0.0f, block.MarginRight);
        marginBox.Bottom += std::max(0.0f, block.MarginBottom);
        RegisterFloatRect(block.FloatKind, marginBox, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                          flow.RightFloatRects);
      }
    };

    if (S.TryBuildBlockPaintItem &&
        S.TryBuildBlockPaintItem(block, AMode, AViewport, AKernel, i, item, consumed, top, left, width)) {
      item.SourceBlockIndex = i;
      item.SourceBlockCount = 1;
      advance(item, consumed, collapsible);
      place(item);
      log.Done("block-item");
      ++i;
      continue;
    }
    if (tryTableGroup(top, left, width)) {
      advance(item, consumed, false);
      place(item);
      log.Done("table", last);
      i = last + 1;
      continue;
    }

    const float listIndent = std::max(0.0f, (block.Level - 1) * kListIndentStep) + block.MarginLeft;
    float placedLeft = 0, placedWidth = 0, contentWidth = 0;
    if (sized)
      ResolveBlockHorizontalPlacement(block, AKernel, i, placedLeft, placedWidth, contentWidth, left, width);
    else
      ResolveBlockHorizontalPlacement(block, AKernel, i, placedLeft, placedWidth, contentWidth, 0, W);
    if (floating) {
      placedWidth = std::min(placedWidth, std::max(kSceneFloatTextMinWidth, W * kSceneFloatTextWidthShare));
      placedLeft = block.FloatKind == mfLeft ? listIndent : W - block.MarginRight - placedWidth;
    }
    if (S.BuildTextBlockPaintItem) {
      item = S.BuildTextBlockPaintItem(block, sized ? THtmlTextFlowExclusions{} : exclusions, placedLeft, top,
                                       placedWidth);
      if (HasTextOrHeight(item)) {
        item.SourceBlockIndex = i;
        item.SourceBlockCount = 1;
        if (floating) {
          flow.TopPos = top;
          flow.PendingBottomMargin = 0;
          flow.PreviousCollapsible = false;
        } else {
          flow.TopPos = item.Rect.Bottom;
          flow.PendingBottomMargin = block.MarginBottom;
          flow.PreviousCollapsible = collapsible;
        }
        place(item);
      }
    }
    if (flow.PendingBottomMargin <= 0) flow.PendingBottomMargin = block.MarginBottom;
    log.Done("text-fallback");
    ++i;
  }

  endContainerItems();
  const float flowHeight = flow.TopPos + flow.PendingBottomMargin;
  const size_t flowItems = AItems.size();
  const std::vector<THtmlPaintItem> flowList =
      flowItems == 1 ? std::vector<THtmlPaintItem>{AItems[0]} : std::vector<THtmlPaintItem>{};
  const bool log = SceneLogOn();
  for (size_t k = 0; k < deferred.size(); ++k) {
    THtmlPaintItem& item = deferred[k];
    const THtmlLayoutBlock& block = deferredBlocks[k];
    TRectF borderBox, contentBox;
    const bool hasBoxes = TryGetKernelBlockBoxes(AKernel, item.SourceBlockIndex, borderBox, contentBox);
    if (log)
      LogScene("absolute-final mode=%d block=%d parent=%s center=%s/%s rect=%.0f,%.0f %.0fx%.0f flowItems=%d kernel=%s",
               AMode, item.SourceBlockIndex,
               Utf16ToUtf8(std::u16string_view(block.ParentNodePath).substr(0, kSceneLogParentPathChars)).c_str(),
               TrueFalse(block.PositionCenterX), TrueFalse(block.PositionCenterY), item.Rect.Left, item.Rect.Top,
               item.Rect.Width(), item.Rect.Height(), static_cast<int>(flowItems), TrueFalse(hasBoxes));
    if (!flowList.empty() && CenterOverSingleFlowItem(item, block, flowList)) {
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
  return std::max(flowHeight, maxBottom);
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
    const std::string key = BuildDocumentSceneCacheKey(AHtml, AAllowRemoteImages, revision, false, layoutWidth);
    if (IsDocumentSceneCached(key)) return true;
    auto entry = std::make_shared<THtmlSceneCacheEntry>();
    {
      THtmlNestedLayoutScope scope;
      scope.SetEmbeddedStylesText(EmbedDocumentStyles(AHtml));
      scope.SetHostViewport(nullptr);
      scope.SetLayoutWidth(layoutWidth);
      scope.SetNaturalSizeSnapshot(snapshot);
      scope.SetImageGenerationOverride(revision);
      scope.SetCancelQuery(ACancelQuery);
      auto kernel = std::make_shared<THtmlLayoutKernel>(BuildHtmlLayoutKernel(ABlocks, layoutWidth));
      const float height = BuildSceneItemsFromBlocks(ABlocks, kSceneModeDocument, nullptr, *kernel, entry->Items,
                                                     layoutWidth);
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
