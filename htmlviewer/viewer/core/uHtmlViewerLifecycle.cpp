/*
 * Takes a viewport's document from loading to repaint: a load replaces the HTML and its blocks and
 * sets dirty flags, and UpdateDocumentLifecycle runs the phases those flags ask for, from preload
 * scan over style, layout, pre-paint and paint to composite. Layout adopts a shared immutable
 * scene, pre-paint builds the layer structure over its items, and composite asks for the repaint.
 * A heavy document shows a message first, then a fast scene, then the exact one, driven by a
 * queued call and a timer. Late pictures lead to a relayout that a worker thread prepares by
 * warming the scene cache. Generation counters let late callbacks notice that their document or
 * image state is outdated.
 */
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"

#include <algorithm>
#include <utility>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageRefresh.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_lifecycle {

// Composite is not among them because RunLayoutPhase adds it after the layout; style is added by a
// load alone.
constexpr THtmlDocumentDirtyFlags kRelayoutFlags{hddfLayout, hddfPrePaint, hddfPaint};
// A kernel of this many fragments (some megabytes of build records) is followed by a heap trim.
constexpr size_t kSceneKernelTrimMinFragments = 32768;

// A static inside the function exists from its first use on, so a viewport made during static
// initialisation finds the lock ready.
std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}
// The pointers are not owned. Read or change the list only with LiveLock held; the constructor
// adds the viewport and BeginViewportDestroy removes it.
std::vector<THtmlViewerViewportCore*>& LiveList() {
  static std::vector<THtmlViewerViewportCore*> list;
  return list;
}

template <typename... TArgs>
void LogViewer(const char* AFormat, TArgs... AArgs) {
  // Tested before the formatting, so that a log that is off costs no text work.
  if (!ComponentLogEnabled()) return;
  // The arguments must match the printf format exactly, which is why callers cast sizes to int and
  // pass c_str(). A longer message is cut at 511 bytes.
  char line[512];
  std::snprintf(line, sizeof line, AFormat, AArgs...);
  ComponentLog(u"MAILHTML", Utf8ToUtf16(line));
}

const char* TrueFalseText(bool A) { return A ? "True" : "False"; }

// Runs from its construction on the steady clock, so a change of the system time does not disturb
// it. Parts of a millisecond are dropped: 1.9 ms reads as 1.
class TStopwatchMs {
 public:
  int64_t Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
  }

 private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

std::string FormatTrace(const char* AFormat, auto... AArgs) {
  // A longer trace is cut at 255 bytes; the result is a copy, so the buffer may go.
  char line[256];
  std::snprintf(line, sizeof line, AFormat, AArgs...);
  return line;
}

// Sets a flag and puts its previous value back, also when the code between raises.
class TFlagFence {
 public:
  // The old value is saved before the flag is set. With nested fences the inner one saves true and
  // puts true back, so the flag falls only when the outer one ends.
  explicit TFlagFence(bool& AFlag) : FFlag(AFlag), FSaved(AFlag) { FFlag = true; }
  ~TFlagFence() { FFlag = FSaved; }
  TFlagFence(const TFlagFence&) = delete;
  TFlagFence& operator=(const TFlagFence&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

// The fast pass estimates nested HTML instead of laying it out: the HTML of a container block and
// the structured content of table cells. A document without either lays out the same both ways.
bool BlocksHoldNestedContent(const std::vector<THtmlLayoutBlock>& ABlocks) {
  return std::any_of(ABlocks.begin(), ABlocks.end(), [](const THtmlLayoutBlock& B) {
    // A table row counts even with no cells, and one matching block is enough to end the search.
    return !IsBlankViewerText(B.NestedHtml) || B.Kind == mlbTableRow || !B.Cells.empty() || !B.CellItems.empty();
  });
}

}  // namespace zef::html::detail_lifecycle

using namespace zef::html::detail_lifecycle;

// The viewport joins the live list last, when it has a canvas and is registered with the image
// loader.
THtmlViewerViewportCore::THtmlViewerViewportCore() {
  EnsureCanvas();
  RegisterImageLoadClient(this);
  std::lock_guard lock(LiveLock());
  LiveList().push_back(this);
}

// The shutdown may have been started earlier by a direct call; the second one returns at its first
// line.
THtmlViewerViewportCore::~THtmlViewerViewportCore() { BeginViewportDestroy(); }

// Shuts the viewport down in a fixed order: first nothing new can start, then the worker is
// joined, then queued calls go, and last the viewport leaves the live list.
void THtmlViewerViewportCore::BeginViewportDestroy() {
  if (FDestroying) return;
  // Set first: from here on no timer can be turned on and UpdateDocumentLifecycle and
  // StartImageSceneWarm return at once.
  FDestroying = true;
  *FViewportAlive = false;
  CancelPendingRemoteImages();
  ++FImageSceneWarmGeneration;
  StopImageSceneWarm();
  FResizeLayoutPending = false;
  for (THtmlViewerTimer t : {THtmlViewerTimer::CaretBlink, THtmlViewerTimer::Resize, THtmlViewerTimer::ExactRefine,
                             THtmlViewerTimer::ImageLayoutRefresh})
    FTimerEnabled[static_cast<size_t>(t)] = false;
  // Must follow the join above: a worker still running could queue its completion after the queue
  // had been emptied.
  TThread::RemoveQueuedEvents(this);
  UnregisterImageLoadClient(this);
  ClearPaintLayers();
  {
    std::lock_guard lock(LiveLock());
    // After this IsLiveViewer answers false for the address, which the queued refine and the loops
    // over live viewports rely on.
    std::erase(LiveList(), this);
  }
}

// ---- geometry ----

float THtmlViewerViewportCore::LayoutWidth() const {
  // A control 600 wide with 10 of padding on either side gives 580. The minimum catches a control
  // narrower than its padding, which would give a negative width.
  return std::max(kViewerMinLayoutWidth, FControlWidth - FPadding.Left - FPadding.Right);
}

// The height is never below 1. An editable document also fills the control, so that the empty part
// below the text belongs to it: content of 120 in a control of 400 with 8 of padding above and
// below gives 384, and 120 when not editable.
float THtmlViewerViewportCore::EditableMinimumHeight(float AHeight) const {
  const float h = std::max(1.0f, AHeight);
  if (!FEditable) return h;
  return std::max(h, std::max(1.0f, FControlHeight - FPadding.Top - FPadding.Bottom));
}

TRectF THtmlViewerViewportCore::VisibleSceneRect(float AMargin) const {
  // The override is taken as it stands; the margin is not added to it.
  if (FLayerPaintState.HasPaintVisibleRectOverride) return FLayerPaintState.PaintVisibleRectOverride;
  // In scene coordinates: scrolled to 300 in a control 200 high, a margin of 50 gives 250 to 550.
  const float y = VerticalScrollPosition();
  return {-AMargin, y - AMargin, FCanvasWidth + AMargin, y + FControlHeight + AMargin};
}

void THtmlViewerViewportCore::EnsureCanvas() {
  if (FHasCanvas) return;
  // Set before the sizing, so that a call coming back through CanvasGeometryChanged ends at the
  // first line.
  FHasCanvas = true;
  SetCanvasSize(LayoutWidth(), kEmptyCanvasHeight);
}

void THtmlViewerViewportCore::SetCanvasSize(float AWidth, float AHeight) {
  FCanvasWidth = AWidth;
  FCanvasHeight = AHeight;
  // A HandleResize that arrives while the canvas takes its new size must return at once; otherwise
  // the height found by a layout would start the next layout.
  TFlagFence fence(FSuppressResizeRebuild);
  CanvasGeometryChanged();
}

void THtmlViewerViewportCore::FitSkeletonCanvas() {
  EnsureCanvas();
  SetCanvasSize(LayoutWidth(), std::max(kSkeletonMinHeight, FControlHeight));
}

// Only stores the size, negative values as 0; the relayout for it comes from HandleResize.
void THtmlViewerViewportCore::SetControlSize(float AWidth, float AHeight) {
  FControlWidth = std::max(0.0f, AWidth);
  FControlHeight = std::max(0.0f, AHeight);
}

void THtmlViewerViewportCore::SetTimerEnabled(THtmlViewerTimer ATimer, bool AEnabled) {
  // Once destruction has begun a timer can still be turned off but no longer on.
  FTimerEnabled[static_cast<size_t>(ATimer)] = AEnabled && !FDestroying;
}

// After a partial update the structure's own copy is ahead of the shared scene, so it is the one
// returned. Don't keep the reference across a load, a layout or an edit: the items behind it may
// be replaced.
const std::vector<THtmlPaintItem>& THtmlViewerViewportCore::Items() const {
  static const std::vector<THtmlPaintItem> none;
  if (FPartialItemsCurrent) return FSceneStructure.Items;
  return FScene ? FScene->Items : none;
}

const THtmlLayoutKernel& THtmlViewerViewportCore::LayoutKernel() const {
  // Stands in when there is no scene or it has no kernel, so callers need no null check.
  static const THtmlLayoutKernel none{};
  return FScene && FScene->LayoutKernel ? *FScene->LayoutKernel : none;
}

// ---- content ----

void THtmlViewerViewportCore::DocumentReset(bool AKeepSkeleton) {
  // What the old document still waits for must not reach the new one, so image demand, timers and
  // selection tokens go before the caller replaces the HTML. The scene and the layers stay until
  // the caller drops or replaces them.
  CancelPendingRemoteImages();
  if (!AKeepSkeleton) {
    FShowDocumentSkeleton = false;
    FSkeletonImagePlaceholderCount = 0;
  }
  FResizeLayoutPending = false;
  SetTimerEnabled(THtmlViewerTimer::Resize, false);
  SetTimerEnabled(THtmlViewerTimer::ExactRefine, false);
  SetTimerEnabled(THtmlViewerTimer::ImageLayoutRefresh, false);
  InvalidateSelectionTokens();
  NotifySelectionChanged();
  // A new document is its own again: no edits patched into it, the run hint gone.
  FEditableSceneDetached = false;
  FEditableRunCache = {};
}

// Node ids belong to one document, so both are taken back to 0 before the next one arrives.
void THtmlViewerViewportCore::ResetFormControls() {
  CloseSelectPopup();
  FActiveFormControlNodeId = 0;
  FReportedFormControlNodeId = 0;
}

// Gives up this viewport's reference only; a scene that the shared cache or the layer structure
// also holds lives on.
void THtmlViewerViewportCore::EmptyScene() { FScene.reset(); }

void THtmlViewerViewportCore::ResetPreloadsAndLifecycle() {
  // Must come first: ResetDocumentLifecycle counts the preloads as completed when the list is
  // empty.
  FDocumentPreloadHints.clear();
  ResetDocumentLifecycle();
}

void THtmlViewerViewportCore::LoadHtml(const std::u16string& AHtml) {
  // The hints must be in place before the load, since the lifecycle run inside LoadPreparedHtml
  // queues them.
  SetDocumentPreloadHints(CollectDocumentPreloadHints(AHtml, u""));
  const float width = LayoutWidth();
  // An editable viewport lays out its own blocks and goes past the cache of layouts.
  if (FEditable) {
    LoadPreparedHtml(AHtml, BuildHtmlLayout(AHtml, u"", width, 0), u"");
    return;
  }
  const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(AHtml, u"", width, 0);
  // The cached list is read through a pointer and copied, so later changes to FBlocks do not touch
  // it; null gives an empty list.
  LoadPreparedHtml(AHtml, blocks ? *blocks : std::vector<THtmlLayoutBlock>{}, u"");
}

// Replaces the whole document. A light one, or one whose exact scene is cached, has gone through
// its lifecycle when this returns; a heavy one shows the loading message and is laid out from the
// queue. ABlocks must be the layout of AHtml, because the scene is built from the blocks but
// cached under a key made of the HTML.
void THtmlViewerViewportCore::LoadPreparedHtml(std::u16string AHtml, std::vector<THtmlLayoutBlock> ABlocks,
                                               const std::u16string& AScriptSourceHtml) {
  DocumentReset(false);
  const TStopwatchMs watch;
  ScrollToTop();
  const int64_t originMs = watch.Elapsed();
  FLoadingText.clear();
  FHtml = std::move(AHtml);
  // Preparation drops the doctype: only the source, when given, tells the document's mode.
  const THtmlDocumentMode mode = AScriptSourceHtml.empty() ? hdmNoQuirks : HtmlDocumentModeOf(AScriptSourceHtml);
  FQuirksMode = mode == hdmQuirks;
  FLimitedQuirksMode = mode == hdmLimitedQuirks;
  ResetFormControls();
  // The form state is loaded from the prepared HTML together with the source, so FHtml must have
  // been assigned by now.
  FFormState.LoadHtml(FHtml, AScriptSourceHtml);
  // A viewport made before the image loader started joins it with its first document.
  RegisterImageLoadClient(this);
  FBlocks = std::move(ABlocks);
  const int64_t assignMs = watch.Elapsed();
  {
    const TStopwatchMs scan;
    FDocumentBackgroundColor = ResolveDocumentBackgroundColor(FHtml);
    FLastBackgroundScanMs = scan.Elapsed();
  }
  {
    const TStopwatchMs scan;
    // Kept for later: RunLayoutPhase, BuildScenePass and the scene dump hand this text to their
    // layout scopes.
    FEmbeddedStylesText = EmbedDocumentStyles(FHtml);
    FLastEmbeddedStyleScanMs = scan.Elapsed();
  }
  LogViewer("load-prepared preflight background=%dms styles=%dms html=%d blocks=%d",
            static_cast<int>(FLastBackgroundScanMs), static_cast<int>(FLastEmbeddedStyleScanMs),
            static_cast<int>(FHtml.size()), static_cast<int>(FBlocks.size()));
  // With both counters raised, a queued refine and a warm-up of the previous document find
  // themselves outdated when they come back.
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  FPendingImageLayoutRefresh = false;
  FLastLayoutUsedPartialUpdate = false;
  // Clears the phase and the dirty flags, so the marks for the new document must be set after it.
  ResetDocumentLifecycle();
  FDocumentLifecyclePhase = hdlpDomReady;
  MarkDocumentDirty(kRelayoutFlags + THtmlDocumentDirtyFlags{hddfStyle});
  // A heavy document whose exact scene is already cached is not deferred: adopting that scene
  // costs no build, and the message would only flash up.
  const bool deferred = ShouldDeferFirstPaint(FHtml, FBlocks) && !IsExactSceneCached();
  const int64_t resetMs = watch.Elapsed();
  if (!deferred) {
    UpdateDocumentLifecycle(false);
    if (FAllowRemoteImages) QueueDocumentImageLoads();
    FLastLoadTrace = FormatTrace("origin=%d assign=%d reset=%d lifecycle=%d deferred=False", int(originMs),
                                 int(assignMs), int(resetMs), int(watch.Elapsed()));
    return;
  }
  ClearPaintLayers();
  EnsureCanvas();
  const int64_t clearMs = watch.Elapsed();
  FLoadingText = kViewerLoadingDocumentText;
  EmptyScene();
  // ScheduleDeferredRefine returns without queuing anything unless this is set.
  FSceneUsesDeferredContentPlaceholders = true;
  SetCanvasSize(LayoutWidth(), EditableMinimumHeight(kMessageCanvasHeight));
  const int64_t sizeMs = watch.Elapsed();
  RequestCanvasRepaint();
  const int64_t repaintMs = watch.Elapsed();
  // Last, since the queued call works on the generation and flags set above. Image loads also wait
  // for it, as no scene exists yet.
  ScheduleDeferredRefine();
  FLastLoadTrace = FormatTrace("origin=%d assign=%d reset=%d clear=%d size=%d repaint=%d schedule=%d deferred=True",
                               int(originMs), int(assignMs), int(resetMs), int(clearMs), int(sizeMs), int(repaintMs),
                               int(watch.Elapsed()));
}

// The common start of the loading message, the skeleton and the empty view. Raising the
// generations turns away late callbacks, so callers need not wait for them.
void THtmlViewerViewportCore::StartNewContent(bool AKeepSkeleton) {
  DocumentReset(AKeepSkeleton);
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  ResetFormControls();
  FFormState.Clear();
  ScrollToTop();
  FSceneUsesDeferredContentPlaceholders = false;
  FDeferredRefineQueued = false;
  FPendingImageLayoutRefresh = false;
}

// With the HTML gone UpdateDocumentLifecycle does nothing more, so callers set the canvas size and
// ask for the repaint themselves.
void THtmlViewerViewportCore::DropDocument() {
  FHtml.clear();
  FBlocks.clear();
  EmptyScene();
  ClearPaintLayers();
  FDocumentBackgroundColor = kHtmlNoDocumentBackground;
  FEmbeddedStylesText.clear();
  ResetPreloadsAndLifecycle();
  EnsureCanvas();
}

void THtmlViewerViewportCore::ShowLoading(const std::u16string& AText) {
  StartNewContent(false);
  DropDocument();
  FLoadingText = AText;
  SetCanvasSize(FCanvasWidth, EditableMinimumHeight(kMessageCanvasHeight));
  RequestCanvasRepaint();
}

// Unlike ShowLoading it leaves the HTML, the blocks and the scene in place; FShowDocumentSkeleton
// makes resizes and image refreshes pass over them.
void THtmlViewerViewportCore::ShowDocumentSkeleton(int32_t AImagePlaceholderCount) {
  StartNewContent(true);
  FLoadingText.clear();
  FDocumentBackgroundColor = kHtmlNoDocumentBackground;
  FShowDocumentSkeleton = true;
  // A negative count becomes 0 and a large one stops at the maximum.
  FSkeletonImagePlaceholderCount = std::clamp(AImagePlaceholderCount, 0, kSkeletonMaxImageBoxes);
  ResetPreloadsAndLifecycle();
  FitSkeletonCanvas();
  RequestCanvasRepaint();
}

void THtmlViewerViewportCore::Clear() {
  StartNewContent(false);
  DropDocument();
  FLoadingText.clear();
  SetCanvasSize(FCanvasWidth, EditableMinimumHeight(kEmptyCanvasHeight));
  RequestCanvasRepaint();
}

// Puts an error message in place of a scene that could not be built. It runs inside the layout
// phase, from the handlers in BuildScene.
void THtmlViewerViewportCore::ShowRenderFailure(const std::string& AStage, const char* AErrorClass,
                                                const std::string& AMessage) {
  LogViewer("%s exception: %s: %s", AStage.c_str(), AErrorClass, AMessage.c_str());
  FLoadingText = kViewerRenderFailureText;
  InvalidateSelectionTokens();
  EmptyScene();
  ClearPaintLayers();
  FSceneUsesDeferredContentPlaceholders = false;
  FPendingImageLayoutRefresh = false;
  // Leaves the phase idle and the flags empty; RunLayoutPhase reads the idle phase as the sign to
  // stop, so no later phase runs over the missing scene.
  ResetPreloadsAndLifecycle();
  EnsureCanvas();
  SetCanvasSize(LayoutWidth(), EditableMinimumHeight(kMessageCanvasHeight));
  RequestCanvasRepaint();
}

// ---- settings ----

void THtmlViewerViewportCore::SetEditable(bool AValue) {
  if (FEditable == AValue) return;
  FEditable = AValue;
  // Turning editing on stretches the canvas at once; turning it off leaves the height as it is
  // until the canvas is next sized.
  if (AValue && FHasCanvas) {
    SetCanvasSize(FCanvasWidth, EditableMinimumHeight(FCanvasHeight));
    RequestCanvasRepaint();
  }
}

// A capture cannot wait for timers or workers, so turning the mode on finishes what is pending
// before it returns. ShouldDeferFirstPaint also answers false while it is on.
void THtmlViewerViewportCore::SetCaptureSnapshotMode(bool AValue) {
  if (FCaptureSnapshotMode == AValue) return;
  FCaptureSnapshotMode = AValue;
  if (!AValue || IsBlankViewerText(FHtml)) return;
  // With an exact scene, no pictures awaited and nothing dirty, the present state can be captured
  // as it is.
  if (!FSceneUsesDeferredContentPlaceholders && !FPendingImageLayoutRefresh && FDocumentDirtyFlags.Empty()) return;
  SetTimerEnabled(THtmlViewerTimer::ExactRefine, false);
  SetTimerEnabled(THtmlViewerTimer::ImageLayoutRefresh, false);
  FDeferredRefineQueued = false;
  FDeferredExactRefineQueued = false;
  // Placeholders and newly known picture sizes need a new layout; otherwise the flags already set
  // are enough.
  if (FSceneUsesDeferredContentPlaceholders || FPendingImageLayoutRefresh) MarkDocumentDirty(kRelayoutFlags);
  UpdateDocumentLifecycle(false);
}

// While suspended, a viewport collects dirty flags and the pending image refresh without acting on
// them. Releasing it catches up in one synchronous update.
void THtmlViewerViewportCore::SetSuspendAsyncRefresh(bool AValue) {
  if (FSuspendAsyncRefresh == AValue) return;
  FSuspendAsyncRefresh = AValue;
  if (AValue || IsBlankViewerText(FHtml)) return;
  if (FPendingImageLayoutRefresh) {
    MarkDocumentDirty(kRelayoutFlags);
    UpdateDocumentLifecycle(false);
  } else if (!FDocumentDirtyFlags.Empty()) {
    UpdateDocumentLifecycle(false);
  }
}

void THtmlViewerViewportCore::SetAllowRemoteImages(bool AValue) {
  // Done even when the switch was off already, so a call with false always ends a running remote
  // load.
  if (!AValue) CancelPendingRemoteImages();
  if (FAllowRemoteImages == AValue) return;
  // A warm-up under way was started with the old switch; its completion sees the new number and
  // does not use the result.
  ++FImageSceneWarmGeneration;
  FAllowRemoteImages = AValue;
  // Nothing is laid out here, so a repaint is enough; the next load reads the new switch.
  if (FShowDocumentSkeleton || IsBlankViewerText(FHtml)) {
    RequestCanvasRepaint();
    return;
  }
  // The hints are warmed again under the new switch (remote ones only once it is on).
  FDocumentPreloadsQueued = false;
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
  MarkDocumentDirty(kRelayoutFlags);
  if (!AValue) {
    // The remote images disappear at once.
    FPendingImageLayoutRefresh = false;
    UpdateDocumentLifecycle(false);
    return;
  }
  // The relayout waits for the debounce and the warm-up, so that rapid switching builds nothing.
  FPendingImageLayoutRefresh = true;
  // With placeholders on show, the queued refine asks for the images itself after its layout.
  if (!FSceneUsesDeferredContentPlaceholders) QueueDocumentImageLoads();
  QueueDocumentPreloads();
  SetTimerEnabled(THtmlViewerTimer::ImageLayoutRefresh, true);
}

void THtmlViewerViewportCore::SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints) {
  FDocumentPreloadHints = AHints;
  FDocumentPreloadsQueued = false;
  // An empty list counts as completed, so the lifecycle skips the preload scan.
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
}

// ---- remote images ----

void THtmlViewerViewportCore::LoadRemoteImages() {
  // Ends an earlier tracked load without a notice, so its leftover keys do not count in the new
  // one.
  CancelPendingRemoteImages();
  if (IsBlankViewerText(FHtml)) return;
  // Must be active before any image is queued: it starts with no keys, and QueueImageLoad adds
  // them only while the tracker is active.
  FRemoteImageLoadTracker.BeginLoad({});
  if (FAllowRemoteImages)
    QueueDocumentImageLoads();
  else
    SetAllowRemoteImages(true);
  // Nothing had to be fetched, so no outcome would ever arrive to finish the load; it is reported
  // as succeeded here.
  if (FRemoteImageLoadTracker.Active() && FRemoteImageLoadTracker.PendingCount() == 0) FinishRemoteImagesLoad(true);
}

// Gives up the demand and the tracking silently: RemoteImagesLoadComplete is not called.
void THtmlViewerViewportCore::CancelPendingRemoteImages() {
  ReleaseAllRemoteImageDemand(*this);
  FRemoteImageLoadTracker.Cancel();
}

void THtmlViewerViewportCore::RemoteImageLoadOutcome(const std::u16string& AKey, bool ASucceeded) {
  if (FDestroying) return;
  // The demand on the key ends whether the image came or not, and also when the tracker does not
  // decide the load by this result.
  ReleaseRemoteImageDemand(*this, AKey);
  switch (FRemoteImageLoadTracker.ApplyResult(AKey, ASucceeded)) {
    case zef::html::hriloSucceeded: FinishRemoteImagesLoad(true); break;
    case zef::html::hriloFailed: FinishRemoteImagesLoad(false); break;
    case zef::html::hriloNone: break;
  }
}

void THtmlViewerViewportCore::FinishRemoteImagesLoad(bool ASucceeded) {
  // Cleared before the notice, so that a new load started from within RemoteImagesLoadComplete
  // keeps its own tracking.
  FRemoteImageLoadTracker.Cancel();
  RemoteImagesLoadComplete(ASucceeded);
}

// Blank URLs are dropped, and remote ones as long as remote images are off.
void THtmlViewerViewportCore::QueueImageLoad(const std::u16string& AUrl) {
  const std::u16string trimmed = TrimViewerText(AUrl);
  if (trimmed.empty() || (IsRemoteImageUrl(trimmed) && !FAllowRemoteImages)) return;
  // Outcomes come back by key and not by the URL as written, so the tracker has to be given the
  // key.
  const std::u16string key = ViewerImageKey(trimmed);
  const bool tracked = IsRemoteImageUrl(key) && FRemoteImageLoadTracker.Active();
  // Added before the queuing, so that a result that arrives at once already finds its key
  // expected.
  if (tracked) FRemoteImageLoadTracker.AddExpected(key);
  QueueViewerImageLoad(this, trimmed, tracked);
}

// Lays out before it returns, and without the fast pass, so the result holds no estimated content.
void THtmlViewerViewportCore::RelayoutNow() {
  MarkDocumentDirty(kRelayoutFlags);
  UpdateDocumentLifecycle(false);
}

void THtmlViewerViewportCore::HandleResize() {
  if (FSuppressResizeRebuild || FDestroying) return;
  // This can only make the canvas taller, because the minimum is never below the height passed in;
  // a shorter one comes with the next layout.
  if (FEditable && FHasCanvas && FCanvasHeight < EditableMinimumHeight(FCanvasHeight))
    SetCanvasSize(FCanvasWidth, EditableMinimumHeight(FCanvasHeight));
  if (FShowDocumentSkeleton) {
    FitSkeletonCanvas();
    RequestCanvasRepaint();
    return;
  }
  if (FBlocks.empty()) return;
  MarkDocumentDirty(kRelayoutFlags);
  // A capture reads the scene straight after the resize, so the layout is not put off.
  if (FCaptureSnapshotMode) {
    UpdateDocumentLifecycle(false);
    return;
  }
  FResizeLayoutPending = true;
  // A running timer is left alone: during a long drag the layout comes round at the timer's pace
  // instead of being pushed back by each new size.
  if (!TimerEnabled(THtmlViewerTimer::Resize)) SetTimerEnabled(THtmlViewerTimer::Resize, true);
  RequestCanvasRepaint();
}

// Held by FImageSceneWarmThread. Destroying a std::thread that is still joinable ends the process,
// so the record must not go before the thread is joined.
struct THtmlViewerViewportCore::TImageSceneWarmWorker {
  std::thread Thread;
  // A separate shared flag, so that the worker can ask it without holding the record that contains
  // its own thread.
  std::shared_ptr<std::atomic<bool>> Cancelled = std::make_shared<std::atomic<bool>>(false);
};

void THtmlViewerViewportCore::StartImageSceneWarm() {
  // One worker at a time. A call that comes while one runs is not lost: its completion compares
  // the generations and starts again if they have moved on.
  if (FDestroying || FBuildSceneBusy || FShowDocumentSkeleton || FSuspendAsyncRefresh || FImageSceneWarmThread ||
      !FPendingImageLayoutRefresh || IsBlankViewerText(FHtml) || FBlocks.empty())
    return;
  // The worker gets copies only: the viewport may change or go while it builds.
  TImageSceneWarmRoutine routine = FImageSceneWarmRoutine;
  if (!routine)
    routine = [](const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
                 const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemote,
                 const THtmlViewerSceneCancelQuery& ACancelled, float AWidth) {
      return WarmImageSceneCache(AHtml, ABlocks, AHints, AAllowRemote, ACancelled, AWidth);
    };
  auto worker = std::make_shared<TImageSceneWarmWorker>();
  FImageSceneWarmThread = worker;
  ++FImageSceneWarmStarts;
  // With a strong reference the worker could be the last holder of its own std::thread and destroy
  // it unjoined.
  std::weak_ptr<TImageSceneWarmWorker> weak = worker;
  // On the worker thread the viewport's address serves only as the tag of the queued call; it is
  // used as an object in the completion, after the alive flag has been checked.
  worker->Thread = std::thread([this, weak, alive = FViewportAlive, cancelled = worker->Cancelled,
                                routine = std::move(routine), html = FHtml,
                                blocks = FBlocks, hints = FDocumentPreloadHints, width = LayoutWidth(),
                                allowRemote = FAllowRemoteImages, quirks = FQuirksMode,
                                limitedQuirks = FLimitedQuirksMode,
                                warmGeneration = FImageSceneWarmGeneration, documentGeneration = FDocumentGeneration] {
    bool warmed = false;
    try {
      // The warmed scene lays out, and is keyed, in the document's mode.
      THtmlNestedLayoutScope mode;
      mode.SetQuirksMode(quirks);
      mode.SetLimitedQuirksMode(limitedQuirks);
      warmed = routine(html, blocks, hints, allowRemote, [cancelled] { return cancelled->load(); }, width);
    } catch (...) {
      warmed = false;  // the main thread builds the scene itself
    }
    // Hands the result to the main thread, where the viewport's state may be changed. The tag lets
    // RemoveQueuedEvents drop the call.
    TThread::ForceQueue(this, [this, weak, alive, warmGeneration, documentGeneration, warmed] {
      // Must stay the first step: the flag is shared and outlives the viewport, whose members may
      // be gone by now.
      if (!*alive) return;
      ImageSceneWarmDone(weak.lock(), warmGeneration, documentGeneration, warmed);
    });
  });
}

void THtmlViewerViewportCore::ImageSceneWarmDone(const std::shared_ptr<TImageSceneWarmWorker>& AWorker,
                                                 uint32_t AWarmGeneration, uint32_t ADocumentGeneration,
                                                 bool AWarmed) {
  if (FDestroying) return;
  if (AWorker && FImageSceneWarmThread == AWorker) {
    FImageSceneWarmThread.reset();
    // The completion is the worker's last act: the join waits only for it to return.
    if (AWorker->Thread.joinable()) AWorker->Thread.join();
  }
  // The scene was warmed for an older document, switch or set of pictures. StartImageSceneWarm
  // declines by itself when no refresh is pending any more.
  if (AWarmGeneration != FImageSceneWarmGeneration || ADocumentGeneration != FDocumentGeneration) {
    StartImageSceneWarm();
    return;
  }
  if (!AWarmed) LogViewer("image scene warmup missed; using lifecycle fallback");
  // The layout flag has been set since the refresh was noted. The layout finds the warmed scene in
  // the cache, or builds it here when the warm-up failed.
  UpdateDocumentLifecycle(false);
}

void THtmlViewerViewportCore::StopImageSceneWarm() {
  if (!FImageSceneWarmThread) return;
  // The build stops at its next cancel check; no worker outlives its viewport (nor the process's
  // caches at exit). Its completion, queued or not, finds the viewport gone.
  FImageSceneWarmThread->Cancelled->store(true);
  // Blocks until the worker has returned. Its completion is queued and not waited for, so it
  // cannot hold up this join.
  if (FImageSceneWarmThread->Thread.joinable()) FImageSceneWarmThread->Thread.join();
  FImageSceneWarmThread.reset();
}

void THtmlViewerViewportCore::TimerFired(THtmlViewerTimer ATimer) {
  // Each timer fires once; a branch that cannot act yet turns it on again.
  SetTimerEnabled(ATimer, false);
  if (FDestroying) return;
  switch (ATimer) {
    case THtmlViewerTimer::Resize:
      if (!FResizeLayoutPending) return;
      // The canvas is just being sized, so the layout is tried again at the next tick.
      if (FSuppressResizeRebuild) {
        SetTimerEnabled(ATimer, true);
        return;
      }
      FResizeLayoutPending = false;
      // HandleResize has set the flags already. Several resizes before this tick end in one
      // layout, at the last width.
      if (!FBlocks.empty()) UpdateDocumentLifecycle(false);
      return;
    case THtmlViewerTimer::ImageLayoutRefresh:
      if (!FPendingImageLayoutRefresh) return;
      if (FBuildSceneBusy) {
        SetTimerEnabled(ATimer, true);
        return;
      }
      StartImageSceneWarm();
      return;
    case THtmlViewerTimer::ExactRefine:
      // A tick meant for a replaced document finds another generation and does nothing.
      if (!FDeferredExactRefineQueued || FDeferredExactRefineGeneration != FDocumentGeneration) return;
      FDeferredExactRefineQueued = false;
      // A resize or an image refresh may have brought the exact scene in the meantime.
      if (!FSceneUsesDeferredContentPlaceholders) return;
      RelayoutNow();
      return;
    case THtmlViewerTimer::CaretBlink:
      return;
  }
}

// ---- lifecycle ----

void THtmlViewerViewportCore::ResetDocumentLifecycle() {
  FDocumentLifecyclePhase = hdlpIdle;
  FDocumentDirtyFlags = {};
  FDocumentPreloadsQueued = false;
  FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
  MarkPaintLayersDirty(FSceneStructure);
}

// Each flag is tested after the phase before it has run, so marks set by a phase are served in the
// same run: with layout alone set, RunLayoutPhase adds pre-paint, paint and composite, and all
// four run. With paint and composite set, the layout is left alone. AAllowFastPass matters to the
// layout phase only.
void THtmlViewerViewportCore::UpdateDocumentLifecycle(bool AAllowFastPass) {
  if (FDestroying || IsBlankViewerText(FHtml)) return;
  // The scan belongs to the start of a document; after a full run the phase is complete, and a
  // later change of the remote switch queues the hints itself.
  if ((FDocumentLifecyclePhase == hdlpIdle || FDocumentLifecyclePhase == hdlpDomReady) &&
      !FDocumentPreloadsCompleted)
    RunPreloadScanPhase();
  if (FDocumentDirtyFlags.Contains(hddfStyle)) RunStylePhase();
  int64_t layoutMs = 0, prePaintMs = 0, paintMs = 0, compositeMs = 0;
  auto timed = [](int64_t& AMs, auto AStep) {
    const TStopwatchMs watch;
    AStep();
    AMs = watch.Elapsed();
  };
  if (FDocumentDirtyFlags.Contains(hddfLayout)) timed(layoutMs, [&] { RunLayoutPhase(AAllowFastPass); });
  if (FDocumentDirtyFlags.Contains(hddfPrePaint)) timed(prePaintMs, [&] { RunPrePaintPhase(); });
  if (FDocumentDirtyFlags.Contains(hddfPaint)) timed(paintMs, [&] { RunPaintPhase(); });
  // An idle phase is left idle: a failed build has put it there, and it must not pass for a
  // completed document.
  if (FDocumentDirtyFlags.Contains(hddfComposite))
    timed(compositeMs, [&] { RunCompositePhase(); });
  else if (FDocumentLifecyclePhase != hdlpIdle && FDocumentLifecyclePhase != hdlpComplete)
    FDocumentLifecyclePhase = hdlpComplete;
  FLastLoadTrace += FormatTrace(" phases(layout=%dms prepaint=%dms paint=%dms composite=%dms)", int(layoutMs),
                                int(prePaintMs), int(paintMs), int(compositeMs));
}

void THtmlViewerViewportCore::RunPreloadScanPhase() {
  FDocumentLifecyclePhase = hdlpPreloadScan;
  QueueDocumentPreloads();
}

// The style text was gathered by the load, so this phase only records the step and clears its
// flag.
void THtmlViewerViewportCore::RunStylePhase() {
  FDocumentLifecyclePhase = hdlpStyle;
  FDocumentDirtyFlags.Exclude(hddfStyle);
}

void THtmlViewerViewportCore::RunLayoutPhase(bool AAllowFastPass) {
  FDocumentLifecyclePhase = hdlpLayout;
  {
    // Puts the document's styles and this viewport in force for the partial attempt as well as for
    // the full build; both must lay out under the same rules.
    THtmlNestedLayoutScope scope;
    scope.SetEmbeddedStylesText(FEmbeddedStylesText);
    scope.SetHostViewport(this);
    FLastLayoutUsedPartialUpdate = TryPartialLayoutUpdate(AAllowFastPass);
    // The full build is the fallback when the partial update declines the change.
    if (!FLastLayoutUsedPartialUpdate) BuildScene(AAllowFastPass);
  }
  // The build failed and ShowRenderFailure has reset the lifecycle. Marking the later phases now
  // would run them without a scene.
  if (FDocumentLifecyclePhase == hdlpIdle) return;
  FDocumentDirtyFlags.Exclude(hddfLayout);
  MarkDocumentDirty(THtmlDocumentDirtyFlags{hddfPrePaint, hddfPaint, hddfComposite});
}

void THtmlViewerViewportCore::RunPrePaintPhase() {
  const TStopwatchMs total;
  FDocumentLifecyclePhase = hdlpPrePaint;
  // The items were put in paint order when the scene was built, before it was shared.
  {
    const TStopwatchMs watch;
    BuildPaintLayers(false);
    FLastBuildPaintLayersMs = watch.Elapsed();
  }
  FDocumentDirtyFlags.Exclude(hddfPrePaint);
  MarkDocumentDirty(THtmlDocumentDirtyFlags{hddfPaint, hddfComposite});
  FLastPrePaintMs = total.Elapsed();
}

// Renders ahead only when a partial update will do; otherwise the drawing is left to the repaint
// asked for by the composite phase.
void THtmlViewerViewportCore::RunPaintPhase() {
  FDocumentLifecyclePhase = hdlpPaint;
  // Only the layers that show changed fragments are rendered again.
  if (CanUsePartialPaintUpdate(FSceneStructure, FDocumentDirtyFlags)) {
    PropagateDirtyFragmentFlags(FSceneStructure);
    THtmlLayerPainter painter(FSceneStructure, *this, FLayerBitmapCache);
    RepaintDirtyRootLayers(FSceneStructure, painter);
  }
  FDocumentDirtyFlags.Exclude(hddfPaint);
  MarkDocumentDirty(THtmlDocumentDirtyFlags{hddfComposite});
}

void THtmlViewerViewportCore::RunCompositePhase() {
  FDocumentLifecyclePhase = hdlpComposite;
  RequestCanvasRepaint();
  FDocumentDirtyFlags.Exclude(hddfComposite);
  // The paint phase has read these marks by now; left set, they would report the same fragments as
  // changed in the next run.
  ClearDirtyFragmentFlags(FSceneStructure);
  ClearDirtyStructureFlags(FSceneStructure);
  FDocumentLifecyclePhase = hdlpComplete;
}

// Fills the table with the picture sizes known now and returns the generation that belongs to
// them. The two go together: one into the layout, the other into the cache key.
int64_t THtmlViewerViewportCore::CollectImageGeneration(THtmlImageNaturalSizeMap& ATable) const {
  return SnapshotPreloadHintImageSizes(FDocumentPreloadHints, FAllowRemoteImages, ATable);
}

bool THtmlViewerViewportCore::IsExactSceneCached() const {
  THtmlImageNaturalSizeMap table;
  const int64_t generation = CollectImageGeneration(table);
  // Must be put together just as BuildScenePass does for its exact pass, mode suffix included; any
  // difference would make a cached scene look missing.
  return IsDocumentSceneCached(BuildDocumentSceneCacheKey(FHtml, FAllowRemoteImages, generation, false, LayoutWidth()) +
                               DocumentModeKeySuffix(FQuirksMode, FLimitedQuirksMode));
}

// Makes a shared scene the one on show and resets what described the former one. AHeight is passed
// separately, since an exact scene's height is resolved for this viewport and need not be the
// stored one.
void THtmlViewerViewportCore::AdoptScene(THtmlSceneCacheEntryRef AScene, float AHeight, int64_t AGeneration,
                                         bool AFast) {
  FScene = std::move(AScene);
  FPartialItemsCurrent = false;
  FStructureSource.reset();  // the next pass copies this scene
  FKeepStructureOnce = false;
  SetCanvasSize(LayoutWidth(), EditableMinimumHeight(AHeight));
  FLastBuiltImageGeneration = AGeneration;
  FPendingImageLayoutRefresh = false;
  FSceneUsesDeferredContentPlaceholders = AFast;
}

// FSceneTableMetrics points into the running pass and is null again after it, so the method counts
// on being called from BuildScenePass.
float THtmlViewerViewportCore::BuildSceneItems(const THtmlLayoutKernel& AKernel, std::vector<THtmlPaintItem>& AItems,
                                               float AWidth) {
  return BuildSceneItemsFromBlocks(DefaultSceneBuildServices(), FBlocks, kSceneModeDocument, this, AKernel, AItems,
                                   AWidth, FSceneTableMetrics);
}

// Gets the scene by the cheapest way that fits: the fast scene on show if it is exact already, a
// cached scene under the same key, or a new build that is then shared.
void THtmlViewerViewportCore::BuildScenePass(bool AAllowFastPass) {
  const float width = LayoutWidth();
  const bool fast = AAllowFastPass && ShouldDeferFirstPaint(FHtml, FBlocks);
  FFastLayoutPassActive = fast;
  // The sizes are read once for the whole pass: pictures may finish loading meanwhile, and the
  // layout must match the generation in the key.
  auto table = std::make_shared<THtmlImageNaturalSizeMap>();
  const int64_t generation = CollectImageGeneration(*table);
  FActiveBuildImageGeneration = generation;
  THtmlNestedLayoutScope imageScope;
  imageScope.SetNaturalSizeSnapshot(table);
  imageScope.SetRemoteImagesBlocked(!FAllowRemoteImages);
  imageScope.SetQuirksMode(FQuirksMode);
  imageScope.SetLimitedQuirksMode(FLimitedQuirksMode);
  // Pictures that will not load lay out otherwise in quirks mode, which the prepared HTML no
  // longer shows.
  const std::string key = BuildDocumentSceneCacheKey(FHtml, FAllowRemoteImages, generation, fast, width) +
                          DocumentModeKeySuffix(FQuirksMode, FLimitedQuirksMode);
  // Keeps the key of the scene on show so far, which the test below compares with this document's
  // fast key.
  const std::string shownKey = std::exchange(FLastSceneKey, key);
  const std::string shortKey = key.substr(0, kSceneKeyLogChars);
  THtmlSceneCacheEntryRef hit;
  // The fast scene of a document without nested content is its exact scene already (the height
  // is resolved, as for a cached one): a deep page is not built and held twice.
  if (!fast && FScene && FSceneUsesDeferredContentPlaceholders && !FPartialItemsCurrent && !FEditableSceneDetached &&
      shownKey == BuildDocumentSceneCacheKey(FHtml, FAllowRemoteImages, generation, true, width) +
                      DocumentModeKeySuffix(FQuirksMode, FLimitedQuirksMode) &&
      !BlocksHoldNestedContent(FBlocks)) {
    THtmlSceneCacheEntryRef scene = FScene;
    // A later load asks for the exact key before it builds a fast scene: the fast key is read no more.
    StoreDocumentSceneInsteadOf(shownKey, key, scene);
    const float height = ResolveSceneContentHeight(scene->Items, this, scene->Height, kSceneBottomPadding);
    // AdoptScene resets this, so it is kept aside and put back after it.
    THtmlSceneCacheEntryRef structureSource = FStructureSource;
    AdoptScene(std::move(scene), height, generation, false);
    // The structure built over these items stands as it is.
    FStructureSource = std::move(structureSource);
    // True only when the layers were built from this very scene; otherwise BuildPaintLayers has to
    // run as usual.
    FKeepStructureOnce = FStructureSource == FScene;
    LogViewer("scene-cache fast scene taken key=%s", shortKey.c_str());
    return;
  }
  // Blocks patched by an edit no longer match the HTML the key is made of: such a scene is
  // neither taken from the shared cache nor stored in it.
  if (!FEditableSceneDetached && TryTakeDocumentScene(key, hit)) {
    // A fast scene's height is an estimate and is used as stored; an exact one is resolved anew
    // for this viewport.
    const float height = fast ? hit->Height : ResolveSceneContentHeight(hit->Items, this, hit->Height, kSceneBottomPadding);
    // Read now, because the next line moves the reference away.
    const size_t count = hit->Items.size();
    AdoptScene(std::move(hit), height, generation, fast);
    LogViewer("scene-cache hit key=%s items=%d", shortKey.c_str(), static_cast<int>(count));
    return;
  }
  const TStopwatchMs total;
  auto entry = std::make_shared<THtmlSceneCacheEntry>();
  float height = 0;
  {
    THtmlNestedLayoutScope scope;
    scope.SetEmbeddedStylesText(FEmbeddedStylesText);
    scope.SetHostViewport(this);
    LogViewer("scene-build kernel start width=%.2f blocks=%d fast=%s", width, static_cast<int>(FBlocks.size()),
              TrueFalseText(AAllowFastPass));
    THtmlTableGroupMetricsMap metrics;
    {
      const TStopwatchMs watch;
      entry->LayoutKernel =
          std::make_shared<const THtmlLayoutKernel>(BuildDocumentKernelAndTableMetrics(FBlocks, width, metrics));
      FLastSceneKernelMs = watch.Elapsed();
    }
    // The kernel's build records of a large document were freed on the worker that built it, in
    // an arena the items and the structure built here do not reuse: their pages go back first.
    if (entry->LayoutKernel->Fragments.size() >= kSceneKernelTrimMinFragments) ReleaseFreeHeapMemory();
    LogViewer("scene-build kernel done fragments=%d", static_cast<int>(entry->LayoutKernel->Fragments.size()));
    LogViewer("scene-build items start");
    {
      const TStopwatchMs watch;
      ++FSceneBuildCount;
      // Clears the pointer to the local metrics map also when the item build raises; left set, it
      // would point at a map that is gone.
      struct TMetricsSlot {
        const THtmlTableGroupMetricsIndex*& Slot;
        ~TMetricsSlot() { Slot = nullptr; }
      } slot{FSceneTableMetrics = &metrics};
      height = BuildSceneItems(*entry->LayoutKernel, entry->Items, width);
      FLastSceneItemsMs = watch.Elapsed();
    }
    LogViewer("scene-build items done items=%d height=%.2f", static_cast<int>(entry->Items.size()), height);
  }
  if (!fast) height = ResolveSceneContentHeight(entry->Items, this, height, kSceneBottomPadding);
  entry->Height = height;
  {
    const TStopwatchMs watch;
    // Has to happen before the entry is shared: once it is in the cache others may read the items,
    // and they must not move any more.
    PrepareSceneItemOrder(entry->Items);
    FLastPrepareItemsMs = watch.Elapsed();
  }
  const size_t count = entry->Items.size();
  THtmlSceneCacheEntryRef shared = std::move(entry);
  if (!FEditableSceneDetached) StoreDocumentScene(key, shared);
  AdoptScene(std::move(shared), height, generation, fast);
  LogViewer("scene-cache miss key=%s items=%d render_ms=%d", shortKey.c_str(), static_cast<int>(count),
            static_cast<int>(total.Elapsed()));
}

// Builds the scene and turns an exception into the failure message, so that the busy flag is given
// back in either case.
void THtmlViewerViewportCore::BuildScene(bool AAllowFastPass) {
  // A call from inside a running build only leaves a mark, and the loop below makes another pass
  // for it.
  if (FBuildSceneBusy) {
    FBuildScenePending = true;
    return;
  }
  // A fast pass leaves the text alone; the queued refine has cleared it before it comes here.
  if (!AAllowFastPass) FLoadingText.clear();
  FBuildSceneBusy = true;
  EnsureCanvas();
  int32_t passes = 0;
  do {
    FBuildScenePending = false;
    InvalidateSelectionTokens();
    try {
      BuildScenePass(AAllowFastPass);
    } catch (const Exception& e) {
      ShowRenderFailure("BuildScene", e.ClassName(), e.Message());
    } catch (const std::exception& e) {
      ShowRenderFailure("BuildScene", "Exception", e.what());
    }
    FFastLayoutPassActive = false;
  } while (FBuildScenePending && !FDestroying && ++passes < kSceneBuildMaxRepeats);
  FBuildScenePending = false;
  FFastLayoutPassActive = false;
  FBuildSceneBusy = false;
}

// Decides whether a document is too heavy to lay out within the load. Editing, captures and
// suspended viewports need their scene at once and never defer.
bool THtmlViewerViewportCore::ShouldDeferFirstPaint(const std::u16string& AHtml,
                                                    const std::vector<THtmlLayoutBlock>& ABlocks) const {
  if (FEditable || FCaptureSnapshotMode || FSuspendAsyncRefresh || IsBlankViewerText(AHtml) || ABlocks.empty())
    return false;
  if (FPreferDeferredFirstPaint) return true;
  int32_t containers = 0, rows = 0, nested = 0, rich = 0;
  // A count equal to its limit does not defer yet; the next one does.
  auto exceeded = [&] {
    return nested > kDeferMaxNested || rows > kDeferMaxTableRows || containers > kDeferMaxContainers ||
           rich > kDeferMaxRich;
  };
  for (const THtmlLayoutBlock& b : ABlocks) {
    if (b.Kind == mlbContainer) ++containers;
    if (b.Kind == mlbTableRow) ++rows;
    if (!IsBlankViewerText(b.NestedHtml)) ++nested;
    // One block can count in several ways: a table row with nested HTML, four cell items and a
    // shadow adds one row, one nested and two rich.
    if (b.CellItems.size() >= 3) ++rich;
    if (!IsBlankViewerText(b.BackgroundImageUrl) || b.HasShadow || b.SectionKind == mlsHero ||
        b.SectionKind == mlsCta || b.SectionKind == mlsCard)
      ++rich;
    // Tested at each block, so a very long document is decided without being read to its end.
    if (exceeded()) return true;
  }
  return AHtml.size() > kDeferFirstPaintMaxChars;
}

// Does the deferred layout in two steps: a queued call builds the fast scene, and a timer then
// replaces it by the exact one.
void THtmlViewerViewportCore::ScheduleDeferredRefine() {
  if (FDeferredRefineQueued || !FSceneUsesDeferredContentPlaceholders) return;
  FDeferredRefineQueued = true;
  const uint32_t generation = FDocumentGeneration;
  const bool exactCached = IsExactSceneCached();
  // Queued and not called, so that the load returns and the loading message can be painted first.
  TThread::ForceQueue(this, [this, generation, exactCached] {
    // IsLiveViewer compares addresses without reading the object, so it has to be asked before any
    // member is touched.
    if (!IsLiveViewer(this) || FDestroying || generation != FDocumentGeneration) return;
    FDeferredRefineQueued = false;
    FLoadingText.clear();
    MarkDocumentDirty(kRelayoutFlags);
    // With the exact scene already in the cache the fast pass and the timer are skipped.
    if (exactCached) {
      UpdateDocumentLifecycle(false);
      if (FAllowRemoteImages) QueueDocumentImageLoads();
      return;
    }
    UpdateDocumentLifecycle(true);
    if (FAllowRemoteImages) QueueDocumentImageLoads();
    if (FDeferredExactRefineQueued) return;
    FDeferredExactRefineQueued = true;
    // Remembered for TimerFired, which ignores the tick if another document has been loaded since.
    FDeferredExactRefineGeneration = generation;
    SetTimerEnabled(THtmlViewerTimer::ExactRefine, true);
  });
}

// ---- painting ----

void THtmlViewerViewportCore::PaintSceneToCanvas(TCanvas* ACanvas, const TRectF& ADestRect) {
  PaintSceneRegionToCanvas(ACanvas, ADestRect, VerticalScrollPosition());
}

// ATop is the scene position shown at the top of ADestRect. With a rectangle starting at 10 and
// ATop 300 the offset is -290, so an item at 320 is drawn at 30.
void THtmlViewerViewportCore::PaintSceneRegionToCanvas(TCanvas* ACanvas, const TRectF& ADestRect, float ATop) {
  if (!ACanvas) return;
  // In capture mode this lays out at once, so the painting below already has the new pictures;
  // otherwise it starts the worker and the present scene is painted.
  ApplyPendingImageLayoutRefresh();
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = FDocumentBackgroundColor;
  ACanvas->FillRect(ADestRect, 0, 0, 1);
  // The message takes the place of the scene; no layer is drawn while it is set.
  if (!FLoadingText.empty()) {
    ACanvas->Fill.Color = kViewerMessageColor;
    ACanvas->FillText(ADestRect, Utf16ToUtf8(FLoadingText), false, 1, taLeading, taLeading);
    return;
  }
  const float y = ATop;
  // The band is in scene coordinates and taller than the target by the margin at either end, for
  // items that reach in from outside.
  const TRectF band{-kPaintBandHalfWidth, y - kPaintBandMargin, kPaintBandHalfWidth,
                    y + ADestRect.Height() + kPaintBandMargin};
  const int32_t saved = ACanvas->Save();
  // The clip must come off the caller's canvas also when a drawer raises; the exception is passed
  // on.
  try {
    ACanvas->IntersectClipRect(ADestRect);
    PaintSceneLayers(*ACanvas, band, {ADestRect.Left, ADestRect.Top - y});
  } catch (...) {
    ACanvas->Restore(saved);
    throw;
  }
  ACanvas->Restore(saved);
}

void THtmlViewerViewportCore::PaintSceneLayers(TCanvas& ACanvas, const TRectF& ABand, TPointF AOffset) {
  THtmlLayerPainter painter(FSceneStructure, *this, FLayerBitmapCache);
  painter.PaintSceneLayers(&ACanvas, ABand, AOffset);
}

void THtmlViewerViewportCore::DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) {
  DrawViewerPaintItem(FItemDrawHost, &ACanvas, AItem);
}

THtmlCanvasPaintState THtmlViewerViewportCore::CanvasPaintState() {
  THtmlCanvasPaintState state;
  state.ScrollY = VerticalScrollPosition();
  state.ViewportWidth = FControlWidth;
  state.ViewportHeight = FControlHeight;
  state.CanvasWidth = FCanvasWidth;
  state.CanvasHeight = FCanvasHeight;
  state.Editable = FEditable;
  state.ShowDocumentSkeleton = FShowDocumentSkeleton;
  state.SkeletonImagePlaceholderCount = FSkeletonImagePlaceholderCount;
  state.LoadingText = FLoadingText;
  state.DocumentBackgroundColor = FDocumentBackgroundColor;
  return state;
}

void THtmlViewerViewportCore::BuildPaintLayers(bool AStructureOnly) {
  // A partial update has patched the structure in place already.
  if (FPartialItemsCurrent && FLastLayoutUsedPartialUpdate) return;
  // The exchange clears the mark whatever the rest of the test says, so it spares one rebuild and
  // no more.
  if (std::exchange(FKeepStructureOnce, false) && FScene && FStructureSource == FScene) return;
  // The structure reads the adopted scene's items without copying them; the cached scene stays
  // immutable, and an in-place patch edits the structure's own copy, taken at its first edit. A
  // patch made before the pass survives it.
  if (FStructureSource != FScene || !FScene) {
    FSceneStructure.LayoutKernel = FScene ? FScene->LayoutKernel : nullptr;
    // Patched items are newer than the scene's and must not be overwritten by it.
    if (FPartialItemsCurrent) {
    } else if (FScene) {
      // The pointer refers to the items but shares ownership of the whole scene, so they stay
      // valid even after the cache has dropped it.
      FSceneStructure.Items.Share(std::shared_ptr<const std::vector<THtmlPaintItem>>(FScene, &FScene->Items));
    } else {
      FSceneStructure.Items.clear();
    }
    FStructureSource = FScene;
  }
  FLayerBitmapCache.LastPainted.clear();
  ::BuildPaintLayers(FSceneStructure, AStructureOnly);
}

void THtmlViewerViewportCore::ClearPaintLayers() {
  // From here on Items() reads the scene again, since the patched copy is cleared below.
  FPartialItemsCurrent = false;
  FEditableSceneDetached = false;
  ::ClearPaintLayers(FSceneStructure);
  FSceneStructure.Items.clear();
  FSceneStructure.LayoutKernel.reset();
  FStructureSource.reset();
  FKeepStructureOnce = false;
  FLayerBitmapCache.LastPainted.clear();
}

void THtmlViewerViewportCore::MarkLayersDirtyForLoadedImages(const std::vector<std::u16string>& AUrls) {
  ::MarkLayersDirtyForLoadedImages(FSceneStructure, AUrls);
}

void THtmlViewerViewportCore::FillSceneStructureDump(THtmlSceneDumpSource& ASource) {
  // The structure's inputs stand in for the document's only once the pass has run over them.
  if (FSceneStructure.Items.empty()) return;
  // Kept aside because the count shown has to be that of the document's blocks, whatever the
  // structure fills in.
  const int64_t blocks = ASource.BlockCount;
  FillSceneDumpStructure(FSceneStructure, ASource);
  ASource.BlockCount = blocks;
  if (!ASource.LayoutKernel && FScene && FScene->LayoutKernel) ASource.LayoutKernel = FScene->LayoutKernel.get();
}

// ---- diagnosis ----

void THtmlViewerViewportCore::ApplyPendingImageLayoutRefresh() {
  // Painting calls this each time, so it has to be cheap when nothing is pending. While a worker
  // runs, StartImageSceneWarm returns without effect.
  if (!FPendingImageLayoutRefresh || FShowDocumentSkeleton || FHtml.empty() || FBuildSceneBusy) return;
  MarkDocumentDirty(kRelayoutFlags);
  if (FCaptureSnapshotMode)
    UpdateDocumentLifecycle(false);
  else
    StartImageSceneWarm();
}

TJsonValue THtmlViewerViewportCore::BuildSceneDumpJson() {
  ApplyPendingImageLayoutRefresh();
  std::vector<THtmlSceneProbe> textProbes, imageProbes;
  {
    // Probes measure pictures that will not load, and cells by the document's style sheet, as the
    // build laid them out.
    THtmlNestedLayoutScope images;
    images.SetEmbeddedStylesText(FEmbeddedStylesText);
    images.SetHostViewport(this);
    images.SetRemoteImagesBlocked(!FAllowRemoteImages);
    images.SetQuirksMode(FQuirksMode);
    images.SetLimitedQuirksMode(FLimitedQuirksMode);
    CollectSceneProbes(this, Items(), {0, 0}, textProbes, imageProbes, 0);
  }
  THtmlSceneDumpSource source;
  source.HtmlLength = static_cast<int64_t>(FHtml.size());
  source.BlockCount = static_cast<int64_t>(FBlocks.size());
  source.AvailableWidth = LayoutWidth();
  source.ContentHeight = FCanvasHeight;
  source.DocumentBackgroundColor = FDocumentBackgroundColor;
  source.AllowRemoteImages = FAllowRemoteImages;
  source.LifecyclePhase = FDocumentLifecyclePhase;
  source.DirtyFlags = FDocumentDirtyFlags;
  source.PreloadHintCount = static_cast<int64_t>(FDocumentPreloadHints.size());
  source.PreloadsQueued = FDocumentPreloadsQueued;
  source.PreloadsCompleted = FDocumentPreloadsCompleted;
  source.Items = Items();
  source.LayoutKernel = FScene && FScene->LayoutKernel ? FScene->LayoutKernel.get() : nullptr;
  source.TextProbes = textProbes;
  source.ImageProbes = imageProbes;
  FillSceneStructureDump(source);
  return SceneDumpToJson(source);
}

// ---- live viewports ----

bool THtmlViewerViewportCore::IsLiveViewer(const THtmlViewerViewportCore* AViewport) {
  // Compares addresses only, so it may be asked about a viewport that has been destroyed.
  std::lock_guard lock(LiveLock());
  return std::find(LiveList().begin(), LiveList().end(), AViewport) != LiveList().end();
}

// A copy, so that the lock is not held while viewports are called: those calls may create or
// destroy one, and the lock cannot be taken twice. Callers therefore ask IsLiveViewer again before
// they use an entry.
std::vector<THtmlViewerViewportCore*> THtmlViewerViewportCore::LiveViewersSnapshot() {
  std::lock_guard lock(LiveLock());
  return LiveList();
}

void THtmlViewerViewportCore::RepaintLiveViewers() {
  for (THtmlViewerViewportCore* v : LiveViewersSnapshot())
    if (IsLiveViewer(v) && !v->FDestroying && !v->FHtml.empty() && v->IsShowing()) v->RequestCanvasRepaint();
}

void THtmlViewerViewportCore::RebuildLiveViewers() {
  // Cleared first; otherwise the relayouts would find the old scenes again under unchanged keys.
  ClearViewerSceneCaches();
  for (THtmlViewerViewportCore* v : LiveViewersSnapshot())
    if (IsLiveViewer(v) && !v->FDestroying && !v->FHtml.empty()) v->RelayoutNow();
}

THtmlImageRefreshMode THtmlViewerViewportCore::GetImageRefreshMode(const std::u16string& AUrl) const {
  return DocumentImageRefreshMode(Items(), FHtml, AUrl, FAllowRemoteImages, FShowDocumentSkeleton);
}

// Sorts the viewports by what the new pictures mean to them: a repaint runs at once, a relayout
// waits for the debounce timer.
void THtmlViewerViewportCore::RefreshLiveViewersForLoadedImages(const std::vector<std::u16string>& AUrls) {
  if (AUrls.empty()) return;
  std::vector<THtmlViewerViewportCore*> repaint, relayout;
  bool anyLayout = false;
  for (THtmlViewerViewportCore* v : LiveViewersSnapshot()) {
    if (!IsLiveViewer(v) || v->FDestroying || v->FHtml.empty()) continue;
    THtmlImageRefreshMode mode = hirmNone;
    for (const std::u16string& url : AUrls) {
      // The strongest need wins: if one picture calls for a repaint and another for a layout, the
      // viewport is laid out. Nothing beats a layout, so the search stops there.
      mode = MaxImageRefreshMode(mode, v->GetImageRefreshMode(url));
      if (mode == hirmLayout) break;
    }
    // A hidden or suspended viewport is marked but not updated; the marks wait until it is
    // released, painted or updated for another reason.
    const bool live = !v->FSuspendAsyncRefresh && v->IsShowing();
    if (mode == hirmRepaint) {
      v->MarkLayersDirtyForLoadedImages(AUrls);
      v->MarkDocumentDirty({hddfPaint, hddfComposite});
      if (live) repaint.push_back(v);
    } else if (mode == hirmLayout) {
      anyLayout = true;
      // A warm-up under way was measured without these pictures; the new number makes its
      // completion start another.
      ++v->FImageSceneWarmGeneration;
      v->FPendingImageLayoutRefresh = true;
      v->MarkLayersDirtyForLoadedImages(AUrls);
      v->MarkDocumentDirty(kRelayoutFlags);
      if (live) relayout.push_back(v);
    }
  }
  // Raised once per call, however many viewports need a layout, and before the timers below can
  // start one.
  if (anyLayout) IncrementGlobalImageGeneration();
  // A timer that already runs is kept, so pictures arriving in quick succession share one
  // relayout.
  for (THtmlViewerViewportCore* v : relayout)
    if (!v->TimerEnabled(THtmlViewerTimer::ImageLayoutRefresh)) v->SetTimerEnabled(THtmlViewerTimer::ImageLayoutRefresh, true);
  for (THtmlViewerViewportCore* v : repaint) v->UpdateDocumentLifecycle(false);
}
