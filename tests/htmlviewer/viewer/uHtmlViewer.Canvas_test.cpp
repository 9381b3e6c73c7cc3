// The canvas control paints its viewport's scene through the Qt widget (offscreen grab).
#include "htmlviewer/viewer/uHtmlViewer.Canvas.h"

#include <gtest/gtest.h>

#include "tests/htmlviewer/HtmlLayerPaintTestSupport.h"

namespace uHtmlViewerCanvas_test {

// Hands the canvas references to its own members, so the object must outlive the canvas; the test
// declares it first and it is therefore destroyed last. The test fills the members directly and no
// document is loaded.
class TFakeViewport : public IHtmlViewerCanvasViewport {
 public:
  zef::test::html::TBoxLayerPaintHost Host;
  THtmlSceneStructure Scene;
  THtmlLayerBitmapCache Cache;
  THtmlLivePaintMetrics Metrics;
  THtmlCanvasPaintState PaintState;
  THtmlCanvasPaintState CanvasPaintState() override { return PaintState; }
  THtmlSceneStructure& SceneStructure() override { return Scene; }
  IHtmlLayerPaintHost& LayerPaintHost() override { return Host; }
  THtmlLayerBitmapCache& LayerBitmapCache() override { return Cache; }
  // Null means no overlays, which leaves just the background and the scene's items in the grab.
  IHtmlCanvasOverlays* CanvasOverlays() override { return nullptr; }
  THtmlLivePaintMetrics& LivePaintMetrics() override { return Metrics; }
};

TEST(HtmlViewerCanvas, PaintsTheSceneThroughItsWidget) {
  TFakeViewport viewport;
  viewport.PaintState.ViewportWidth = viewport.PaintState.CanvasWidth = 200;
  viewport.PaintState.ViewportHeight = viewport.PaintState.CanvasHeight = 100;
  viewport.PaintState.DocumentBackgroundColor = 0xFFEEF2F5;
  THtmlPaintItem item;
  item.Kind = mpiRule;
  item.Rect = {20, 20, 60, 60};
  item.FillColor = 0xFF2050A0;
  item.Opacity = 0.5f;  // through a group layer and its bitmap
  viewport.Scene.Items = {item};
  // The layers are built from Items, so this has to follow the assignment above.
  BuildPaintLayers(viewport.Scene, false);
  THtmlViewerCanvas canvas(nullptr, &viewport);
  canvas.SetBounds(0, 0, 200, 100);
  const TBitmap shot = canvas.MakeScreenshot();
  ASSERT_GE(shot.Width(), 200);
  // The grab may have more pixels than the control has units: at 400 pixels wide the scale is 2
  // and at(40, 40) reads pixel (80, 80).
  const float scale = static_cast<float>(shot.Width()) / 200;
  const auto at = [&](int x, int y) { return shot.Pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  EXPECT_EQ(at(150, 80), 0xFFEEF2F5u);
  const TAlphaColor mixed = at(40, 40);
  // Half of 2050A0 over EEF2F5.
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), (0x20 + 0xEE) / 2, 3);
  // Blue is (160 + 245) / 2 = 202 and red above (32 + 238) / 2 = 135.
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), (0xA0 + 0xF5) / 2, 3);
  EXPECT_GE(viewport.Metrics.Count, 1);
}

}  // namespace uHtmlViewerCanvas_test
