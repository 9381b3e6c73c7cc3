// The canvas paint: background over the band only, skeleton and loading placeholders instead of
// the scene, the scene and overlays in order, and the paint-time record.
#include "htmlviewer/viewer/core/uHtmlViewerCanvasPaint.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "tests/htmlviewer/HtmlLayerPaintTestSupport.h"

namespace uHtmlViewerCanvasPaint_test {

using TFillHost = zef::test::html::TBoxLayerPaintHost;

class TOverlays : public IHtmlCanvasOverlays {
 public:
  std::string Calls;
  bool Fail = false;
  void DrawSelectionOverlay(TCanvas&) override { Calls += "s"; }
  void DrawCompositionText(TCanvas&) override { Calls += "c"; }
  void DrawFieldCaret(TCanvas&) override {
    Calls += "f";
    if (Fail) throw std::runtime_error("caret");
  }
  void DrawValidationBubble(TCanvas&) override { Calls += "v"; }
};

THtmlCanvasPaintState State() {
  THtmlCanvasPaintState s;
  s.ScrollY = 1000;
  s.ViewportWidth = s.CanvasWidth = 400;
  s.ViewportHeight = 300;
  s.CanvasHeight = 2000;
  s.DocumentBackgroundColor = 0xFFEEF2F5;
  return s;
}

TEST(HtmlCanvasPaint, BackgroundSceneAndOverlaysOverTheBand) {
  THtmlSceneStructure scene;
  THtmlPaintItem item;
  item.Kind = mpiRule;
  item.Rect = {10, 1100, 50, 1140};
  item.FillColor = 0xFF00AA00;
  THtmlPaintItem far = item;
  far.Rect = {10, 100, 50, 140};  // outside the band: never drawn
  scene.Items = {item, far};
  BuildPaintLayers(scene, false);
  TFillHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(scene, host, cache);
  TOverlays overlays;
  THtmlLivePaintMetrics metrics;
  TBitmap target(400, 2000);
  target.Canvas().Clear(0xFF000000);
  PaintViewerCanvas(target.Canvas(), State(), &painter, &overlays, metrics);
  EXPECT_EQ(target.Pixel(200, 801), 0xFFEEF2F5u);   // band from 1000 - 200
  EXPECT_EQ(target.Pixel(200, 1499), 0xFFEEF2F5u);  // to 1000 + 300 + 200
  EXPECT_EQ(target.Pixel(200, 790), 0xFF000000u);
  EXPECT_EQ(target.Pixel(30, 1120), 0xFF00AA00u);
  EXPECT_EQ(target.Pixel(30, 120), 0xFF000000u);
  EXPECT_EQ(overlays.Calls, "scfv");
  EXPECT_EQ(metrics.Count, 1);

  // A failing overlay still records the paint and passes the failure on.
  overlays.Fail = true;
  EXPECT_THROW(PaintViewerCanvas(target.Canvas(), State(), &painter, &overlays, metrics), std::runtime_error);
  EXPECT_EQ(metrics.Count, 2);
  EXPECT_GE(metrics.TotalUs, metrics.LastElapsedUs);

  // Editing narrows the band to 32 px.
  THtmlCanvasPaintState editing = State();
  editing.Editable = true;
  EXPECT_FLOAT_EQ(CanvasVisibleBand(editing).Top, 968);
}

TEST(HtmlCanvasPaint, PlaceholdersReplaceTheScene) {
  TOverlays overlays;
  THtmlLivePaintMetrics metrics;
  THtmlCanvasPaintState skeleton = State();
  skeleton.ScrollY = 0;
  skeleton.ShowDocumentSkeleton = true;
  skeleton.SkeletonImagePlaceholderCount = 3;
  TBitmap target(400, 600);
  PaintViewerCanvas(target.Canvas(), skeleton, nullptr, &overlays, metrics);
  // The first bar: 600 px wide content clamped to 368, from x = 16 at y = 22, 17 px high.
  EXPECT_EQ(target.Pixel(100, 30), kSkeletonBarColor);
  EXPECT_EQ(target.Pixel(300, 30), 0xFFEEF2F5u);  // past 0.58 of the width
  EXPECT_TRUE(overlays.Calls.empty());

  THtmlCanvasPaintState loading = State();
  loading.ScrollY = 0;
  loading.LoadingText = u"Nachricht wird dargestellt ...";
  TBitmap text(400, 300);
  PaintViewerCanvas(text.Canvas(), loading, nullptr, &overlays, metrics);
  bool inked = false;
  for (int y = 16; y < 40 && !inked; ++y)
    for (int x = 16; x < 200 && !inked; ++x) inked = text.Pixel(x, y) != 0xFFEEF2F5u;
  EXPECT_TRUE(inked);
  EXPECT_TRUE(overlays.Calls.empty());
  EXPECT_EQ(metrics.Count, 2);
}

}  // namespace uHtmlViewerCanvasPaint_test
