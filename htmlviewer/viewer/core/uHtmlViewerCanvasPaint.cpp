/*
 * Paints one frame of the viewer canvas: the background first, then either a placeholder or the
 * scene with its overlays on top. The visible band is worked out once from the scroll position and
 * both limits the background and is handed to the layer painter. The skeleton wins over the
 * loading text, and either one ends the paint before the scene. A guard object times the paint on
 * all these paths.
 */
#include "htmlviewer/viewer/core/uHtmlViewerCanvasPaint.h"

#include <algorithm>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_canvas_paint {

// Wide enough that the band in practice limits painting vertically and not sideways.
constexpr float kBandHalfWidth = 100000;

struct TSkeletonCursor {
  TCanvas& Canvas;
  float X0, W, Y;
  // Draws at Y and then moves Y past the bar and a gap of 10, so successive calls stack downwards.
  void Bar(float AFraction, float AHeight) {
    Canvas.Fill.Kind = bkSolid;
    Canvas.Fill.Color = kSkeletonBarColor;
    Canvas.FillRect({X0, Y, X0 + W * AFraction, Y + AHeight}, AHeight * 0.35f, AHeight * 0.35f, 1);
    Y += AHeight + 10;
  }
  // Leaves Y alone, so that boxes can stand side by side; the caller moves Y on afterwards.
  void ImageBox(const TRectF& ABox, float AGlyph) {
    Canvas.Fill.Kind = bkSolid;
    Canvas.Fill.Color = kSkeletonBoxFill;
    Canvas.FillRect(ABox, 3, 3, 1);
    Canvas.Stroke.Color = kSkeletonBoxStroke;
    Canvas.Stroke.Thickness = 1;
    Canvas.DrawRect(ABox, 3, 3, 1);
    const float cx = (ABox.Left + ABox.Right) / 2, cy = (ABox.Top + ABox.Bottom) / 2;
    DrawMissingImageIcon(&Canvas, {cx - AGlyph / 2, cy - AGlyph / 2, cx + AGlyph / 2, cy + AGlyph / 2});
  }
};

}  // namespace zef::html::detail_canvas_paint

using namespace zef::html::detail_canvas_paint;

TRectF CanvasVisibleBand(const THtmlCanvasPaintState& AState) {
  const float overscan = AState.Editable ? kCanvasEditablePaintBandMargin : kCanvasPaintBandMargin;
  return {-kBandHalfWidth, AState.ScrollY - overscan, kBandHalfWidth, AState.ScrollY + AState.ViewportHeight + overscan};
}

void DrawDocumentSkeleton(TCanvas& ACanvas, float ACanvasWidth, int32_t AImagePlaceholderCount) {
  // The column is 220 to 600 wide and centred with a left margin of at least 16. A canvas of 800
  // gives w 600 at X0 100; one of 400 gives w 368 at X0 16.
  const float w = std::min(600.0f, std::max(220.0f, ACanvasWidth - 32));
  TSkeletonCursor c{ACanvas, std::max(16.0f, (ACanvasWidth - w) * 0.5f), w, 22};
  c.Bar(0.58f, 17);
  c.Bar(0.34f, 10);
  c.Y += 8;
  // One placeholder gives the large box alone, two add one tile, and three or four add two tiles.
  const int32_t n = std::clamp(AImagePlaceholderCount, 0, 4);
  if (n > 0) {
    const float h = std::min(190.0f, std::max(110.0f, w * 0.29f));
    c.ImageBox({c.X0, c.Y, c.X0 + w, c.Y + h}, 34);
    c.Y += h + 18;
  }
  c.Bar(0.92f, 12);
  c.Bar(0.78f, 12);
  c.Bar(0.86f, 12);
  if (n < 2) return;
  c.Y += 8;
  // Two tiles and the gap of 12 fill the column: w 600 gives tiles 294 wide, their height capped
  // at 120.
  const float tile = (w - 12) * 0.5f;
  const float th = std::min(120.0f, std::max(78.0f, tile * 0.55f));
  for (int32_t i = 0; i < std::min(n - 1, 2); ++i) {
    const float left = c.X0 + i * (tile + 12);
    c.ImageBox({left, c.Y, left + tile, c.Y + th}, 30);
  }
  c.Y += th + 16;
  c.Bar(0.64f, 12);
}

void RecordLivePaintMetrics(THtmlLivePaintMetrics& AMetrics, std::chrono::steady_clock::duration AElapsed) {
  const double us = std::chrono::duration<double, std::micro>(AElapsed).count();
  // The total adds up the rounded values, so it equals the sum of the recorded times. The
  // completion ticks below come from the steady clock and can't be read as a time of day.
  AMetrics.LastElapsedUs = static_cast<int64_t>(std::nearbyint(us));
  AMetrics.TotalUs += AMetrics.LastElapsedUs;
  ++AMetrics.Count;
  AMetrics.LastCompletedTicks = std::chrono::steady_clock::now().time_since_epoch().count();
}

void PaintViewerCanvas(TCanvas& ACanvas, const THtmlCanvasPaintState& AState, THtmlLayerPainter* APainter,
                       IHtmlCanvasOverlays* AOverlays, THtmlLivePaintMetrics& AMetrics) {
  const auto start = std::chrono::steady_clock::now();
  struct TRecord {
    THtmlLivePaintMetrics& Metrics;
    // Must be set before any painting, and the guard must stay a named local: its destructor
    // records the time when the function is left.
    std::chrono::steady_clock::time_point Start;
    ~TRecord() { RecordLivePaintMetrics(Metrics, std::chrono::steady_clock::now() - Start); }
  } record{AMetrics, start};
  const TRectF band = CanvasVisibleBand(AState);
  // Cuts the band to the canvas. Scrolled beyond a short canvas, the height turns negative and the
  // fill is skipped.
  const TRectF background{0, std::max(0.0f, band.Top), AState.CanvasWidth, std::min(AState.CanvasHeight, band.Bottom)};
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = AState.DocumentBackgroundColor;
  if (background.Width() > 0 && background.Height() > 0) ACanvas.FillRect(background, 0, 0, 1);
  if (AState.ShowDocumentSkeleton) {
    DrawDocumentSkeleton(ACanvas, AState.CanvasWidth, AState.SkeletonImagePlaceholderCount);
    return;
  }
  if (!AState.LoadingText.empty()) {
    // The canvas may be smaller than the viewport, so the larger size is used: a canvas width of 0
    // in a viewport of 900 still gives a text area from 16 to 884.
    const float w = std::max(AState.CanvasWidth, AState.ViewportWidth);
    const float h = std::max(AState.CanvasHeight, AState.ViewportHeight);
    ACanvas.Fill.Color = kLoadingTextColor;
    ACanvas.FillText({16, 16, w - 16, h - 16}, Utf16ToUtf8(AState.LoadingText), true, 1, taLeading, taLeading);
    return;
  }
  if (APainter) APainter->PaintSceneLayers(&ACanvas, band, {0, 0});
  if (!AOverlays) return;
  // Later calls paint over earlier ones, so the validation bubble ends up on top. The overlays are
  // drawn even without a painter.
  AOverlays->DrawSelectionOverlay(ACanvas);
  AOverlays->DrawCompositionText(ACanvas);
  AOverlays->DrawFieldCaret(ACanvas);
  AOverlays->DrawValidationBubble(ACanvas);
}
