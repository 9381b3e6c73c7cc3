// What the viewer canvas paints, in order: the page background over the visible band, the
// placeholder states (skeleton bars and boxes, or the loading text), else the scene through its
// paint layers and the overlays the viewport draws (selection, composition, field caret,
// validation bubble); and the record of paint times. Qt-free: the canvas control hands its
// TCanvas and the viewport's state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

inline constexpr TAlphaColor kSkeletonBarColor = 0xFFE3E8EE;
inline constexpr TAlphaColor kSkeletonBoxFill = 0xFFF1F4F7;
inline constexpr TAlphaColor kSkeletonBoxStroke = 0xFFD8DEE6;
inline constexpr TAlphaColor kLoadingTextColor = 0xFF5C6670;

// The viewport's state a paint reads.
struct THtmlCanvasPaintState {
  float ScrollY = 0;
  float ViewportWidth = 0, ViewportHeight = 0;
  float CanvasWidth = 0, CanvasHeight = 0;
  bool Editable = false;
  bool ShowDocumentSkeleton = false;
  int32_t SkeletonImagePlaceholderCount = 0;
  std::u16string LoadingText;
  TAlphaColor DocumentBackgroundColor = 0xFFFFFFFF;
};

// The overlays drawn over the scene, each owned by the viewport's selection, input and forms.
class IHtmlCanvasOverlays {
 public:
  virtual ~IHtmlCanvasOverlays() = default;
  virtual void DrawSelectionOverlay(TCanvas& ACanvas) = 0;
  virtual void DrawCompositionText(TCanvas& ACanvas) = 0;
  virtual void DrawFieldCaret(TCanvas& ACanvas) = 0;
  virtual void DrawValidationBubble(TCanvas& ACanvas) = 0;
};

// The overlays as hooks: the selection, input and form units of the viewport each set theirs;
// an unset hook draws nothing.
struct THtmlCanvasOverlayHooks : IHtmlCanvasOverlays {
  std::function<void(TCanvas&)> SelectionOverlay, CompositionText, FieldCaret, ValidationBubble;
  void DrawSelectionOverlay(TCanvas& ACanvas) override {
    if (SelectionOverlay) SelectionOverlay(ACanvas);
  }
  void DrawCompositionText(TCanvas& ACanvas) override {
    if (CompositionText) CompositionText(ACanvas);
  }
  void DrawFieldCaret(TCanvas& ACanvas) override {
    if (FieldCaret) FieldCaret(ACanvas);
  }
  void DrawValidationBubble(TCanvas& ACanvas) override {
    if (ValidationBubble) ValidationBubble(ACanvas);
  }
};

struct THtmlLivePaintMetrics {
  int64_t LastElapsedUs = 0;
  int32_t Count = 0;
  int64_t TotalUs = 0;
  int64_t LastCompletedTicks = 0;
};

// What the canvas reads of its viewport (the viewport implements it).
class IHtmlViewerCanvasViewport {
 public:
  virtual ~IHtmlViewerCanvasViewport() = default;
  virtual THtmlCanvasPaintState CanvasPaintState() = 0;
  virtual THtmlSceneStructure& SceneStructure() = 0;
  virtual IHtmlLayerPaintHost& LayerPaintHost() = 0;
  virtual THtmlLayerBitmapCache& LayerBitmapCache() = 0;
  virtual IHtmlCanvasOverlays* CanvasOverlays() = 0;  // null: no overlays
  virtual THtmlLivePaintMetrics& LivePaintMetrics() = 0;
};

// The band painted around the visible area: 200 px above and below, 32 px while editing.
TRectF CanvasVisibleBand(const THtmlCanvasPaintState& AState);
void DrawDocumentSkeleton(TCanvas& ACanvas, float ACanvasWidth, int32_t AImagePlaceholderCount);
// One paint; the metrics are recorded also when a step raises (the exception then goes on).
// Without a painter the scene step draws nothing; without overlays none are drawn.
void PaintViewerCanvas(TCanvas& ACanvas, const THtmlCanvasPaintState& AState, THtmlLayerPainter* APainter,
                       IHtmlCanvasOverlays* AOverlays, THtmlLivePaintMetrics& AMetrics);
void RecordLivePaintMetrics(THtmlLivePaintMetrics& AMetrics, std::chrono::steady_clock::duration AElapsed);
