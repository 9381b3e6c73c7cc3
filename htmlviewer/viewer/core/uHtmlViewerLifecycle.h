// The document side of a viewer viewport, free of the user-interface toolkit: the shown HTML, its
// blocks and scene, the display states (empty, loading message, skeleton, document, render
// failure), the lifecycle that runs the dirty phases in order and builds the scene through the
// process-wide scene cache, the split first paint of a heavy document, the resize debounce and the
// list of live viewports. The control derives from it and answers the few platform questions
// (sizes, timers, repaint, visibility) through the virtual hooks; tests drive a plain instance.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "htmlviewer/prepare/uHtmlViewerRemoteImageTracker.h"
#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerCanvasPaint.h"
#include "htmlviewer/viewer/core/uHtmlViewerEditableUpdate.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"

class Exception;

inline constexpr char16_t kViewerLoadingDocumentText[] = u"Nachricht wird dargestellt ...";
inline constexpr char16_t kViewerRenderFailureText[] = u"HTML konnte nicht dargestellt werden.";
// Documents longer than this many code units are shown in three steps.
inline constexpr size_t kDeferFirstPaintMaxChars = 4095;
inline constexpr int32_t kDeferMaxNested = 1;
inline constexpr int32_t kDeferMaxTableRows = 7;
inline constexpr int32_t kDeferMaxContainers = 3;
inline constexpr int32_t kDeferMaxRich = 5;
inline constexpr float kViewerMinLayoutWidth = 120;
inline constexpr float kViewportDefaultPadding = 12;
inline constexpr float kSceneBottomPadding = 8;
inline constexpr float kEmptyCanvasHeight = 40;
inline constexpr float kMessageCanvasHeight = 80;
inline constexpr float kSkeletonMinHeight = 480;
inline constexpr int32_t kSkeletonMaxImageBoxes = 4;
inline constexpr size_t kSceneKeyLogChars = 18;
inline constexpr TAlphaColor kViewerMessageColor = 0xFF5C6670;
// The band painted beyond the visible height, above and below.
inline constexpr float kPaintBandMargin = 200;
inline constexpr float kPaintBandHalfWidth = 100000;
// A build that keeps asking for itself again stops after this many passes.
inline constexpr int32_t kSceneBuildMaxRepeats = 64;

enum class THtmlViewerTimer : uint8_t { Resize, ImageLayoutRefresh, ExactRefine, CaretBlink };
inline constexpr std::array<uint32_t, 4> kViewerTimerIntervalsMs = {32, 48, 75, 530};

struct THtmlViewerPadding {
  float Left = kViewportDefaultPadding, Top = kViewportDefaultPadding, Right = kViewportDefaultPadding,
        Bottom = kViewportDefaultPadding;
};

// Besides the document it owns the scene structure (fragments, property trees, chunks, contexts,
// paint layers) with the bitmap budget of its layers, and answers the canvas and the layer
// painter: the canvas control paints through CanvasPaintState, SceneStructure, LayerPaintHost,
// LayerBitmapCache, CanvasOverlays and LivePaintMetrics.
class THtmlViewerViewportCore : public IHtmlViewerServicesHost,
                                public IHtmlLayerPaintHost,
                                public IHtmlViewerCanvasViewport,
                                public IHtmlImageLoadClient {
 public:
  THtmlViewerViewportCore();
  ~THtmlViewerViewportCore() override;
  THtmlViewerViewportCore(const THtmlViewerViewportCore&) = delete;
  THtmlViewerViewportCore& operator=(const THtmlViewerViewportCore&) = delete;

  // ---- content ----
  // Lays the HTML out itself (no preparation pipeline).
  void LoadHtml(const std::u16string& AHtml);
  // Takes the HTML and the blocks over: a caller that moves them in does not hold a large page twice.
  void LoadPreparedHtml(std::u16string AHtml, std::vector<THtmlLayoutBlock> ABlocks,
                        const std::u16string& AScriptSourceHtml);
  void ShowLoading(const std::u16string& AText);
  void ShowDocumentSkeleton(int32_t AImagePlaceholderCount);
  void Clear();
  void ShowRenderFailure(const std::string& AStage, const char* AErrorClass, const std::string& AMessage);

  // ---- settings ----
  void SetEditable(bool AValue);
  // Whether form and DOM events reach the script runtime of the form state.
  void SetScriptEventsEnabled(bool AValue) { FFormState.SetScriptEventsEnabled(AValue); }
  void SetCaptureSnapshotMode(bool AValue);
  void SetSuspendAsyncRefresh(bool AValue);
  void SetPreferDeferredFirstPaint(bool AValue) { FPreferDeferredFirstPaint = AValue; }
  void SetAllowRemoteImages(bool AValue);
  void SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints);
  void SetViewportPadding(const THtmlViewerPadding& APadding) { FPadding = APadding; }
  const THtmlViewerPadding& ViewportPadding() const { return FPadding; }
  // The control's size as the toolkit reports it; the control calls HandleResize after a change.
  void SetControlSize(float AWidth, float AHeight);
  void HandleResize();

  // ---- lifecycle ----
  void MarkDocumentDirty(THtmlDocumentDirtyFlags AFlags) { FDocumentDirtyFlags = FDocumentDirtyFlags + AFlags; }
  void SetLifecyclePhase(THtmlDocumentLifecyclePhase APhase) { FDocumentLifecyclePhase = APhase; }
  void ResetDocumentLifecycle();
  // The scene changed: the selectable token list is built again on next use.
  virtual void InvalidateSelectionTokens() { FSelectionTokensValid = false; }
  // The selection's current token list lent to an edit's partial update (false when there is
  // none), and the list handed back once the update patched it for the new items.
  virtual bool LendSelectionTokens(THtmlSelectableTokens&) { return false; }
  virtual void AdoptPatchedSelectionTokens(THtmlSelectableTokens&) {}
  // After a structural edit: the caret put back at the host's range, running object gestures ended.
  virtual bool RestoreCaretAfterEdit(const THtmlTextSourceRange&) { return true; }
  virtual void CancelEditGestures() {}
  void UpdateDocumentLifecycle(bool AAllowFastPass);
  void BuildScene(bool AAllowFastPass);
  bool ShouldDeferFirstPaint(const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks) const;
  bool IsExactSceneCached() const;
  void ScheduleDeferredRefine();

  // ---- painting ----
  // The current document into any canvas (a snapshot): the page colour, then the message or the
  // scene's band around the scroll position; the canvas state is restored also when drawing raises.
  void PaintSceneToCanvas(TCanvas* ACanvas, const TRectF& ADestRect);
  // The same from the document's row ATop instead of the scroll position: a tall page painted
  // band by band.
  void PaintSceneRegionToCanvas(TCanvas* ACanvas, const TRectF& ADestRect, float ATop);

  // ---- scene structure and canvas ----
  THtmlSceneStructure& SceneStructure() override { return FSceneStructure; }
  const THtmlSceneStructure& SceneStructure() const { return FSceneStructure; }
  THtmlLayerBitmapCache& LayerBitmapCache() override { return FLayerBitmapCache; }
  IHtmlLayerPaintHost& LayerPaintHost() override { return *this; }
  IHtmlCanvasOverlays* CanvasOverlays() override { return &FCanvasOverlayHooks; }
  THtmlLivePaintMetrics& LivePaintMetrics() override { return FLivePaintMetrics; }
  THtmlCanvasPaintState CanvasPaintState() override;
  // The overlays drawn over the scene: the selection, input and form units set their hooks.
  THtmlCanvasOverlayHooks& CanvasOverlayHooks() { return FCanvasOverlayHooks; }
  // The drawers' host of this viewport; the forms set its FormControlDrawer.
  TViewerItemDrawHost& ItemDrawHost() { return FItemDrawHost; }
  void ResetLivePaintMetrics() { FLivePaintMetrics = {}; }
  // Repaints the canvas (made first when missing).
  void RequestLiveCanvasRepaint() {
    EnsureCanvas();
    RequestCanvasRepaint();
  }
  // While set, repaint requests do nothing (the canvas is painted by its owner only).
  void SetSuspendLiveCanvasRepaint(bool AValue) { FSuspendLiveCanvasRepaint = AValue; }
  bool SuspendLiveCanvasRepaint() const { return FSuspendLiveCanvasRepaint; }
  const std::string& LastPaintLayersTrace() const { return FSceneStructure.LastPaintLayersTrace; }
  int64_t LastBuildPaintLayersMs() const { return FLastBuildPaintLayersMs; }
  int64_t LastPrepareItemsMs() const { return FLastPrepareItemsMs; }
  // The scene structure pass. The structure's Items and LayoutKernel are the viewport's copy of
  // the current scene, taken when the pass first runs after a scene was adopted; whoever patches
  // items in place edits SceneStructure().Items and runs the pass again. StructureOnly skips the
  // item signatures (the editable structure update).
  void BuildPaintLayers(bool AStructureOnly);
  void ClearPaintLayers();

  // ---- editable updates (the host editor's answers) ----
  // A plain text edit inside one paragraph or cell, laid out through the partial update; false,
  // with nothing changed, when it does not fit (the host reloads).
  bool TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange, const std::u16string& AReplacement,
                                       const std::u16string& AUpdatedHtml, bool ANormalizeLeadingSplitSpace);
  // Block structure edits (a paragraph split): the whole updated document, or in fragment mode
  // just the edited paragraph laid out; false, with nothing changed, when it does not fit.
  bool TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                        const std::u16string& AUpdatedHtml);
  bool TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                                          const std::u16string& AUpdatedHtml, const std::u16string& AFragmentHtml);
  const std::string& LastPartialLayoutRejectReason() const { return FPartialState.LastRejectReason; }
  bool LastLayoutUsedPartialUpdate() const { return FLastLayoutUsedPartialUpdate; }
  // ---- forms ----
  // The document's form model: rebuilt by every load, emptied by the other content operations.
  THtmlViewerFormState& FormState() { return FFormState; }
  const THtmlViewerFormState& FormState() const { return FFormState; }
  // The control with the input focus and the one whose validation message shows; 0 when none.
  uint64_t ActiveFormControlNodeId() const { return FActiveFormControlNodeId; }
  void SetActiveFormControlNodeId(uint64_t ANodeId) { FActiveFormControlNodeId = ANodeId; }
  uint64_t ReportedFormControlNodeId() const { return FReportedFormControlNodeId; }
  void SetReportedFormControlNodeId(uint64_t ANodeId) { FReportedFormControlNodeId = ANodeId; }

  // ---- remote images ----
  // One tracked batch of remote loads, completed once every expected image reported (at once
  // when none is expected); cancelling ends it without completion.
  void LoadRemoteImages();
  void CancelRemoteImagesLoad() { CancelPendingRemoteImages(); }
  const zef::html::THtmlRemoteImageLoadTracker& RemoteImageLoadTracker() const { return FRemoteImageLoadTracker; }

  // ---- IHtmlImageLoadClient (the loader's deliveries) ----
  bool ImageCaptureSnapshotMode() const override { return FCaptureSnapshotMode; }
  bool ImageAsyncRefreshSuspended() const override { return FSuspendAsyncRefresh; }
  std::u16string ImageDocumentBaseUrl() const override { return {}; }
  // Outcomes of keys the current batch does not expect change nothing.
  void RemoteImageLoadOutcome(const std::u16string& AKey, bool ASucceeded) override;

  // ---- IHtmlLayerPaintHost ----
  float ViewportHeight() const override { return FControlHeight; }
  bool Editable() const override { return FEditable; }
  THtmlLayerPaintState& LayerPaintState() override { return FLayerPaintState; }
  IHtmlViewerSceneHost* NestedSceneHost() override { return this; }

  // ---- diagnosis ----
  // The scene as JSON (the scene dump), after a pending image relayout was applied.
  TJsonValue BuildSceneDumpJson();

  // ---- timers (the control's timers call these) ----
  void TimerFired(THtmlViewerTimer ATimer);
  bool TimerEnabled(THtmlViewerTimer ATimer) const { return FTimerEnabled[static_cast<size_t>(ATimer)]; }

  // ---- queries ----
  const std::u16string& Html() const { return FHtml; }
  const std::vector<THtmlLayoutBlock>& Blocks() const { return FBlocks; }
  const std::vector<THtmlPaintItem>& Items() const;
  const THtmlLayoutKernel& LayoutKernel() const;
  const THtmlSceneCacheEntryRef& Scene() const { return FScene; }
  const std::u16string& LoadingText() const { return FLoadingText; }
  const std::string& LastLoadTrace() const { return FLastLoadTrace; }
  const std::string& LastSceneKey() const { return FLastSceneKey; }
  bool PreferDeferredFirstPaint() const { return FPreferDeferredFirstPaint; }
  bool ShowingDocumentSkeleton() const { return FShowDocumentSkeleton; }
  int32_t SkeletonImagePlaceholderCount() const { return FSkeletonImagePlaceholderCount; }
  THtmlDocumentLifecyclePhase LifecyclePhase() const { return FDocumentLifecyclePhase; }
  THtmlDocumentDirtyFlags DirtyFlags() const { return FDocumentDirtyFlags; }
  uint32_t DocumentGeneration() const { return FDocumentGeneration; }
  bool DeferredRefineQueued() const { return FDeferredRefineQueued; }
  bool DeferredExactRefineQueued() const { return FDeferredExactRefineQueued; }
  bool DocumentPreloadsCompleted() const { return FDocumentPreloadsCompleted; }
  size_t DocumentPreloadHintCount() const { return FDocumentPreloadHints.size(); }
  const std::vector<THtmlBrowserPreloadHint>& DocumentPreloadHints() const { return FDocumentPreloadHints; }
  bool DocumentPreloadsQueued() const { return FDocumentPreloadsQueued; }
  // The image hints of an HTML text queued ahead (remote ones only while remote images are on).
  void PreloadImagesFromHtml(const std::u16string& AHtml);
  // Fetches started by preload threads of all viewports, for tests.
  static int64_t PreloadFetchCount();
  bool ResizeLayoutPending() const { return FResizeLayoutPending; }
  bool SuppressResizeRebuild() const { return FSuppressResizeRebuild; }
  void SetSuppressResizeRebuild(bool AValue) { FSuppressResizeRebuild = AValue; }
  float CanvasWidth() const { return FCanvasWidth; }
  float CanvasHeight() const { return FCanvasHeight; }
  float ControlWidth() const { return FControlWidth; }
  float ControlHeight() const { return FControlHeight; }
  float GetDocumentHeight() const { return FCanvasHeight; }
  TAlphaColor DocumentBackground() const { return FDocumentBackgroundColor; }
  // Scene passes that built (cache misses), for diagnostics and tests.
  int64_t SceneBuildCount() const { return FSceneBuildCount; }
  int64_t LastSceneKernelMs() const { return FLastSceneKernelMs; }
  int64_t LastSceneItemsMs() const { return FLastSceneItemsMs; }
  int64_t LastPrePaintMs() const { return FLastPrePaintMs; }
  // max(1, h); editable: also at least the visible height inside the padding.
  float EditableMinimumHeight(float AHeight) const;

  // ---- live viewports ----
  static bool IsLiveViewer(const THtmlViewerViewportCore* AViewport);
  static std::vector<THtmlViewerViewportCore*> LiveViewersSnapshot();
  static void RepaintLiveViewers();
  static void RebuildLiveViewers();
  // Images arrived in the shared cache: each live document repaints or relayouts as it uses them;
  // a suspended or hidden viewport keeps the flags and catches up later.
  static void RefreshLiveViewersForLoadedImages(const std::vector<std::u16string>& AUrls);
  bool PendingImageLayoutRefresh() const { return FPendingImageLayoutRefresh; }
  // The image scene warm-up: runs on its worker thread over copies of the document, never the viewport.
  // ACancelled answers true only once the viewport is being destroyed (which then waits for the worker).
  using TImageSceneWarmRoutine = std::function<bool(
      const std::u16string& AHtml, const std::vector<THtmlLayoutBlock>& ABlocks,
      const std::vector<THtmlBrowserPreloadHint>& AHints, bool AAllowRemoteImages,
      const THtmlViewerSceneCancelQuery& ACancelled, float AWidth)>;
  // Replaces the warm-up body (tests); an empty routine restores the shared scene cache warm-up.
  void SetImageSceneWarmRoutine(TImageSceneWarmRoutine ARoutine) { FImageSceneWarmRoutine = std::move(ARoutine); }
  bool ImageSceneWarmRunning() const { return FImageSceneWarmThread != nullptr; }
  int64_t ImageSceneWarmStarts() const { return FImageSceneWarmStarts; }
  // How an arrived image touches this document: sized images repaint, others relayout (the image
  // orchestration refines it).
  virtual THtmlImageRefreshMode GetImageRefreshMode(const std::u16string& AUrl) const;

  // ---- IHtmlViewerSceneHost / IHtmlViewerServicesHost ----
  std::u16string EmbeddedStylesText() const override { return FEmbeddedStylesText; }
  float LayoutWidth() const override;
  bool BuildSceneBusy() const override { return FBuildSceneBusy; }
  int64_t ActiveBuildImageGeneration() const override { return FActiveBuildImageGeneration; }
  int64_t LastBuiltImageGeneration() const override { return FLastBuiltImageGeneration; }
  bool FastLayoutPassActive() const override { return FFastLayoutPassActive; }
  bool SceneUsesDeferredContentPlaceholders() const override { return FSceneUsesDeferredContentPlaceholders; }
  bool CaptureSnapshotMode() const override { return FCaptureSnapshotMode; }
  bool PaintingLayerBitmap() const override { return FLayerPaintState.PaintingLayerBitmap; }
  TRectF VisibleSceneRect(float AMargin) const override;
  // Grey bars where nested content of a fast scene is still deferred.
  void DrawDeferredContentPlaceholder(TCanvas& ACanvas, const TRectF& ARect) override {
    DrawNestedContentSkeleton(&ACanvas, ARect);
  }
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override;
  bool AllowRemoteImages() const override { return FAllowRemoteImages; }
  bool DocumentQuirksMode() const override { return FQuirksMode; }
  bool DocumentLimitedQuirksMode() const override { return FLimitedQuirksMode; }
  TAlphaColor DocumentBackgroundColor() const override { return FDocumentBackgroundColor; }
  // Remote URLs only while remote images are allowed; a remote key joins the running batch.
  void QueueImageLoad(const std::u16string& AUrl) override;

 protected:
  // ---- platform hooks ----
  virtual void RequestCanvasRepaint() {}
  // Canvas width or height changed: the control resizes its canvas and scroll content.
  virtual void CanvasGeometryChanged() {}
  // The control's timer follows; the base records the state.
  virtual void SetTimerEnabled(THtmlViewerTimer ATimer, bool AEnabled);
  virtual void ScrollToTop() {}
  virtual bool IsShowing() const { return true; }
  virtual float VerticalScrollPosition() const { return 0; }
  // The item build of a scene pass (the viewer's scene builder); replaced by tests.
  virtual float BuildSceneItems(const THtmlLayoutKernel& AKernel, std::vector<THtmlPaintItem>& AItems, float AWidth);
  // Work of later stages (scene structure, layers, selection, images); empty until they exist.
  // Rebuilds only the layout-dirty items of the current structure; false leaves a reason.
  virtual bool TryPartialLayoutUpdate(bool AAllowFastPass);
  // One background thread per document warms the resource loader with the preload hints.
  virtual void QueueDocumentPreloads();
  // Every image of the blocks, their cells, nested HTML and the image hints, as allowed.
  virtual void QueueDocumentImageLoads();
  // Drops this viewport's remote-image demand and the running batch (no completion).
  virtual void CancelPendingRemoteImages();
  // A tracked batch of remote loads is over: true when at least one image arrived.
  virtual void RemoteImagesLoadComplete(bool) {}
  virtual void StartImageSceneWarm();
  virtual void NotifySelectionChanged() {}
  // The drop-down list of a select control closes with its document.
  virtual void CloseSelectPopup() {}
  // Arrived images mark the layers that show them (and their fragments) dirty.
  virtual void MarkLayersDirtyForLoadedImages(const std::vector<std::u16string>& AUrls);
  // The scene inside ABand (document coordinates), moved by AOffset, through its paint layers
  // (without layers, its items one by one).
  virtual void PaintSceneLayers(TCanvas& ACanvas, const TRectF& ABand, TPointF AOffset);
  // The scene structure arrays (fragments, chunks, contexts, property trees, layers) for the dump.
  virtual void FillSceneStructureDump(THtmlSceneDumpSource& ASource);
  // Called first in the subclass destructor so that no queued call or timer reaches a half-freed viewport.
  void BeginViewportDestroy();
  bool ViewportDestroying() const { return FDestroying; }

 private:
  void DocumentReset(bool AKeepSkeleton);
  // Closes the select list and forgets the active and reported controls.
  void ResetFormControls();
  void FinishRemoteImagesLoad(bool ASucceeded);
  // The shared first steps of a loading message, a skeleton and clearing.
  void StartNewContent(bool AKeepSkeleton);
  void DropDocument();
  void EmptyScene();
  void EnsureCanvas();
  void SetCanvasSize(float AWidth, float AHeight);
  void FitSkeletonCanvas();
  void ResetPreloadsAndLifecycle();
  void RunPreloadScanPhase();
  void RunStylePhase();
  void RunLayoutPhase(bool AAllowFastPass);
  void RunPrePaintPhase();
  void RunPaintPhase();
  void RunCompositePhase();
  void BuildScenePass(bool AAllowFastPass);
  void AdoptScene(THtmlSceneCacheEntryRef AScene, float AHeight, int64_t AGeneration, bool AFast);
  int64_t CollectImageGeneration(THtmlImageNaturalSizeMap& ATable) const;
  void RelayoutNow();
  // Before painting into a foreign canvas or dumping: arrived images that change the layout.
  void ApplyPendingImageLayoutRefresh();

  std::u16string FHtml;
  std::vector<THtmlLayoutBlock> FBlocks;
  THtmlSceneCacheEntryRef FScene;
  bool FEditable = false;
  bool FSelectionTokensValid = false;
  std::string FLastSceneKey;
  std::u16string FLoadingText;
  TAlphaColor FDocumentBackgroundColor = kHtmlNoDocumentBackground;
  std::u16string FEmbeddedStylesText;
  std::string FLastLoadTrace;
  bool FAllowRemoteImages = false;
  bool FQuirksMode = false;  // of the source the document was prepared from
  bool FLimitedQuirksMode = false;  // likewise
  bool FCaptureSnapshotMode = false;
  bool FSuspendAsyncRefresh = false;
  int64_t FLastBuiltImageGeneration = 0, FActiveBuildImageGeneration = 0;
  bool FPendingImageLayoutRefresh = false;
  bool FBuildSceneBusy = false, FBuildScenePending = false;
  bool FSuppressResizeRebuild = false;
  bool FResizeLayoutPending = false;
  uint32_t FImageSceneWarmGeneration = 0;
  struct TImageSceneWarmWorker;
  std::shared_ptr<TImageSceneWarmWorker> FImageSceneWarmThread;
  TImageSceneWarmRoutine FImageSceneWarmRoutine;
  int64_t FImageSceneWarmStarts = 0;
  // Cleared on destroy: a warm-up completion still queued then leaves the viewport alone.
  std::shared_ptr<bool> FViewportAlive = std::make_shared<bool>(true);
  void ImageSceneWarmDone(const std::shared_ptr<TImageSceneWarmWorker>& AWorker, uint32_t AWarmGeneration,
                          uint32_t ADocumentGeneration, bool AWarmed);
  void StopImageSceneWarm();
  bool FPreferDeferredFirstPaint = false;
  uint32_t FDeferredExactRefineGeneration = 0;
  bool FFastLayoutPassActive = false;
  bool FSceneUsesDeferredContentPlaceholders = false;
  bool FShowDocumentSkeleton = false;
  int32_t FSkeletonImagePlaceholderCount = 0;
  bool FDeferredRefineQueued = false, FDeferredExactRefineQueued = false;
  uint32_t FDocumentGeneration = 0;
  THtmlDocumentLifecyclePhase FDocumentLifecyclePhase = hdlpIdle;
  THtmlDocumentDirtyFlags FDocumentDirtyFlags;
  std::vector<THtmlBrowserPreloadHint> FDocumentPreloadHints;
  bool FDocumentPreloadsQueued = false, FDocumentPreloadsCompleted = true;
  bool FLastLayoutUsedPartialUpdate = false;
  // The table metrics worked out beside the kernel of the scene pass running, for its item build.
  const THtmlTableGroupMetricsIndex* FSceneTableMetrics = nullptr;
  int64_t FLastSceneKernelMs = 0, FLastSceneItemsMs = 0, FLastPrePaintMs = 0, FLastPrepareItemsMs = 0,
          FLastBuildPaintLayersMs = 0, FLastBackgroundScanMs = 0, FLastEmbeddedStyleScanMs = 0;
  int64_t FSceneBuildCount = 0;
  THtmlViewerPadding FPadding;
  float FControlWidth = 0, FControlHeight = 0;
  bool FHasCanvas = false;
  float FCanvasWidth = 0, FCanvasHeight = 0;
  std::array<bool, 4> FTimerEnabled{};
  bool FDestroying = false;
  THtmlSceneStructure FSceneStructure;
  THtmlLayerBitmapCache FLayerBitmapCache;
  THtmlLayerPaintState FLayerPaintState;
  THtmlCanvasOverlayHooks FCanvasOverlayHooks;
  THtmlLivePaintMetrics FLivePaintMetrics;
  TViewerItemDrawHost FItemDrawHost{this, this, u""};
  zef::html::THtmlRemoteImageLoadTracker FRemoteImageLoadTracker;
  THtmlSceneCacheEntryRef FStructureSource;  // the scene the structure's items were copied from
  bool FKeepStructureOnce = false;            // the next pass keeps the structure built over FScene
  bool FSuspendLiveCanvasRepaint = false;
  // The partial update and the editable text replacement. While FPartialItemsCurrent is set the
  // structure's items are newer than the cached scene's and stand for the scene.
  THtmlPartialLayoutState FPartialState;
  THtmlEditableRunCache FEditableRunCache;
  bool FEditableSceneDetached = false;
  bool FPartialItemsCurrent = false;
  void PartialContentHeightChanged(float AHeight);
  void MarkPartialLayersDirty(const THtmlPartialLayoutWork& AWork);
  friend class THtmlViewportEditHost;
  bool ApplyEditableStructure(const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaretRange,
                              const std::u16string& AUpdatedHtml, const std::u16string* AFragmentHtml);
  THtmlViewerFormState FFormState;
  uint64_t FActiveFormControlNodeId = 0, FReportedFormControlNodeId = 0;
};
