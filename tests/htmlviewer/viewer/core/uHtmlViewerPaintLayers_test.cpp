// Layer bitmaps: the caching policy and its limits, the band of tall layers, reuse while
// scrolling, compositing with opacity, clips and rounded corners, and the memory budget.
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "tests/htmlviewer/HtmlLayerPaintTestSupport.h"

namespace uHtmlViewerPaintLayers_test {

using TRecordingHost = zef::test::html::TBoxLayerPaintHost;

THtmlPaintItem Filled(TRectF ARect, TAlphaColor AColor) {
  THtmlPaintItem item;
  item.Kind = mpiRule;
  item.Rect = ARect;
  item.FillColor = AColor;
  return item;
}

// One chunk layer of the given bounds.
THtmlSceneStructure OneLayer(const TRectF& ABounds) {
  THtmlSceneStructure s;
  THtmlPaintLayer layer;
  layer.Bounds = ABounds;
  s.PaintLayers.push_back(layer);
  return s;
}

TEST(HtmlPaintLayers, BitmapPolicyLimits) {
  struct TCase {
    float W, H, ViewportHeight;
    bool Editable, Snapshot, Cached;
  } cases[] = {
      {4096, 2048, 4000, false, false, true},   // exactly the area limit
      {4096, 2049, 4000, false, false, false},  // one row more
      {9000, 10, 600, false, false, false},     // too wide
      {100, 100, 600, true, false, false},      // editable documents cache nothing
      {100, 100, 600, true, true, true},        // except for a snapshot
  };
  for (const TCase& c : cases) {
    THtmlSceneStructure s = OneLayer({0, 0, c.W, c.H});
    TRecordingHost host;
    host.Height = c.ViewportHeight;
    host.IsEditable = c.Editable;
    host.Snapshot = c.Snapshot;
    THtmlLayerBitmapCache cache;
    THtmlLayerPainter painter(s, host, cache);
    EXPECT_EQ(painter.LayerNeedsBitmap(0), c.Cached) << c.W << "x" << c.H;
    painter.EnsureLayerBitmap(0);
    EXPECT_EQ(s.PaintLayers[0].Bitmap != nullptr, c.Cached);
  }
  THtmlSceneStructure none;
  TRecordingHost host;
  THtmlLayerBitmapCache cache;
  EXPECT_FALSE(THtmlLayerPainter(none, host, cache).LayerNeedsBitmap(0));
}

TEST(HtmlPaintLayers, TallContainerWithNestedHtmlGetsBandOrDirectPaint) {
  struct TCase {
    float ViewportHeight, LayerHeight;
    bool Tall;
  } cases[] = {{700, 1100, false}, {700, 1101, true}, {500, 1024, false}, {500, 1025, true}};
  for (const TCase& c : cases) {
    THtmlSceneStructure s = OneLayer({0, 0, 100, c.LayerHeight});
    THtmlPaintItem container = Filled({0, 0, 100, c.LayerHeight}, 0xFF00FF00);
    container.Kind = mpiContainer;
    container.EditNested().NestedHtml = u"<p>x</p>";
    s.Items = {container};
    s.PaintLayers[0].ItemIndexes = {0};
    TRecordingHost host;
    host.Height = c.ViewportHeight;
    THtmlLayerBitmapCache cache;
    THtmlLayerPainter painter(s, host, cache);
    EXPECT_EQ(painter.LayerNeedsBitmap(0), !c.Tall) << c.ViewportHeight << " " << c.LayerHeight;
    EXPECT_EQ(painter.EnsureLayerViewportBitmap(0, {0, 0, 100, 100}), c.Tall);
    // A rounded tall layer has no band either: it is painted directly.
    s.PaintLayers[0].HasRoundedClip = true;
    EXPECT_FALSE(painter.EnsureLayerViewportBitmap(0, {0, 0, 100, 100}));
  }
}

TEST(HtmlPaintLayers, BandOfATallLayer) {
  const TRectF layer{0, 0, 800, 20000};
  struct TCase {
    float VisibleTop, BandTop;
  } cases[] = {{5000, 4400}, {19900, 18200}, {0, 0}};
  for (const TCase& c : cases) {
    const TRectF band = THtmlLayerPainter::LayerBand(layer, {0, c.VisibleTop, 800, c.VisibleTop + 600}, 600);
    EXPECT_FLOAT_EQ(band.Top, c.BandTop) << c.VisibleTop;
    EXPECT_FLOAT_EQ(band.Height(), 1800);
  }
  EXPECT_FLOAT_EQ(THtmlLayerPainter::LayerBand({0, 0, 10, 1000}, {0, 0, 10, 100}, 300).Height(), 1000);
  EXPECT_FLOAT_EQ(THtmlLayerPainter::LayerBand({0, 0, 10, 9000}, {0, 0, 10, 100}, 300).Height(), 1536);
}

TEST(HtmlPaintLayers, ScrollingWithinTheBandDrawsNothingNew) {
  // A 40,000 px tall layer of one container: never cached whole, painted through its band.
  THtmlSceneStructure s = OneLayer({0, 0, 200, 40000});
  THtmlPaintItem container = Filled({0, 0, 200, 40000}, 0xFF0000FF);
  container.Kind = mpiContainer;
  container.EditNested().NestedHtml = u"<div>long</div>";
  s.Items = {container};
  s.PaintLayers[0].ItemIndexes = {0};
  TRecordingHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(200, 600);
  painter.PaintSceneLayers(&target.Canvas(), {0, 10000, 200, 10600}, {0, -10000});
  ASSERT_TRUE(s.PaintLayers[0].ViewportBitmap);
  EXPECT_FALSE(s.PaintLayers[0].Bitmap);
  EXPECT_EQ(host.Draws, 1);
  EXPECT_EQ(target.Pixel(100, 300), 0xFF0000FFu);
  painter.PaintSceneLayers(&target.Canvas(), {0, 10300, 200, 10900}, {0, -10300});
  EXPECT_EQ(host.Draws, 1);
  // Dirty layers redraw their band although it still covers the view.
  s.PaintLayers[0].Dirty = true;
  painter.PaintSceneLayers(&target.Canvas(), {0, 10300, 200, 10900}, {0, -10300});
  EXPECT_EQ(host.Draws, 2);
  // Far away the band moves.
  painter.PaintSceneLayers(&target.Canvas(), {0, 30000, 200, 30600}, {0, -30000});
  EXPECT_EQ(host.Draws, 3);
}

// A layer of many items in no order of height (some tall, some moved by a transform) draws,
// for every rectangle, exactly the items whose drawn bounds meet it: through the bounds it holds
// once painted, as when each item is measured anew.
TEST(HtmlPaintLayers, ALongLayerDrawsTheItemsThatMeetTheRectangle) {
  THtmlSceneStructure s = OneLayer({0, 0, 200, 4000});
  std::vector<THtmlPaintItem> items;
  for (int32_t k = 0; k < 200; ++k) {
    const float top = static_cast<float>((k * 37) % 200) * 20;
    THtmlPaintItem item = Filled({0, top, 100, top + (k % 7 == 0 ? 600.0f : 15.0f)}, 0xFF00FF00);
    if (k % 11 == 0) item.EditEffects().HasTransform = true, item.EditEffects().TransformTranslateY = -700;
    items.push_back(item);
  }
  s.Items = items;
  for (int32_t k = 0; k < 200; ++k) s.PaintLayers[0].ItemIndexes.push_back(k);
  TRecordingHost host;
  host.Snapshot = true;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(200, 600);
  painter.PaintSceneLayers(&target.Canvas(), {0, 0, 200, 600}, {0, 0});
  ASSERT_FALSE(s.LayerItemBounds.empty());
  for (const float top : {-900.0f, 0.0f, 1234.5f, 2990.0f, 3700.0f, 4200.0f}) {
    SCOPED_TRACE(top);
    const TRectF visible{0, top, 200, top + 300};
    int32_t meeting = 0;
    for (const THtmlPaintItem& item : s.Items) meeting += RectsIntersect(PaintItemVisualBounds(item), visible);
    host.Draws = 0;
    painter.PaintLayerDirect(0, &target.Canvas(), visible, {0, -top});
    EXPECT_EQ(host.Draws, meeting);
    // The same once the items changed and nothing is held for them.
    s.Items.Edit();
    host.Draws = 0;
    painter.PaintLayerDirect(0, &target.Canvas(), visible, {0, -top});
    EXPECT_EQ(host.Draws, meeting);
    painter.PaintSceneLayers(&target.Canvas(), {0, 0, 200, 600}, {0, 0});
  }
}

// Layers from a real structure pass: a translucent, rounded, clipped box with a red child.
THtmlSceneStructure TranslucentRoundedScene() {
  THtmlSceneStructure s;
  THtmlPaintItem outer = Filled({0, 0, 100, 100}, 0xFF0000FF);
  outer.Opacity = 0.5f;
  outer.OverflowHidden = true;
  outer.CornerRadius = 30;
  outer.Kind = mpiContainer;
  outer.SourceBlockIndex = 0;
  THtmlPaintItem inner = Filled({50, 50, 150, 150}, 0xFFFF0000);
  inner.SourceBlockIndex = 1;
  s.Blocks.resize(2);
  auto kernel = std::make_shared<THtmlLayoutKernel>();
  kernel->Fragments.resize(2);
  kernel->Fragments[0].BlockIndex = 0;
  kernel->Fragments[1].BlockIndex = 1;
  kernel->Fragments[1].ParentIndex = 0;
  kernel->BlockToFragmentIndexes = {0, 1};
  s.LayoutKernel = kernel;
  s.Items = {outer, inner};
  BuildPaintLayers(s, false);
  return s;
}

TEST(HtmlPaintLayers, GroupCompositesWithOpacityClipAndCorners) {
  THtmlSceneStructure s = TranslucentRoundedScene();
  ASSERT_TRUE(s.PaintLayers.size() >= 3u);
  ASSERT_TRUE(s.PaintLayers[0].IsGroupLayer);
  TRecordingHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(200, 200);
  target.Canvas().Clear(0xFFFFFFFF);
  painter.PaintSceneLayers(&target.Canvas(), {0, 0, 200, 200}, {0, 0});
  const auto near = [](TAlphaColor c, TAlphaColor want) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 4) return false;
    return true;
  };
  // Blue at half opacity over white, red likewise inside the clip, nothing outside it or in the
  // rounded corner.
  EXPECT_TRUE(near(target.Pixel(20, 40), 0xFF7F7FFF)) << std::hex << target.Pixel(20, 40);
  EXPECT_TRUE(near(target.Pixel(80, 70), 0xFFFF7F7F)) << std::hex << target.Pixel(80, 70);
  EXPECT_EQ(target.Pixel(120, 120), 0xFFFFFFFFu);
  EXPECT_EQ(target.Pixel(2, 2), 0xFFFFFFFFu);

  // Painted directly, the same group shows full opacity (opacity needs the bitmap).
  TBitmap direct(200, 200);
  direct.Canvas().Clear(0xFFFFFFFF);
  painter.PaintLayerDirect(0, &direct.Canvas(), {0, 0, 200, 200}, {0, 0});
  EXPECT_EQ(direct.Pixel(20, 40), 0xFF0000FFu);
}

TEST(HtmlPaintLayers, FailingLayerIsSkippedAndOthersPaint) {
  THtmlSceneStructure s;
  s.Items = {Filled({0, 0, 10, 10}, 0xFFFF0000), Filled({0, 20, 10, 30}, 0xFF00FF00)};
  s.Items.Edit()[0].Opacity = 0.9f;  // a context of its own, so a layer of its own
  BuildPaintLayers(s, false);
  TRecordingHost host;
  host.FailOnColor = 0xFFFF0000;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(20, 40);
  target.Canvas().Clear(0xFFFFFFFF);
  painter.PaintSceneLayers(&target.Canvas(), {0, 0, 20, 40}, {0, 0});
  EXPECT_EQ(target.Pixel(5, 25), 0xFF00FF00u);
  EXPECT_FALSE(host.State.PaintingLayerBitmap);  // put back after the failure
}

TEST(HtmlPaintLayers, BitmapBudgetFreesLayersOutsideTheBandOldestFirst) {
  // Twenty translucent boxes 1000 px apart: each a group layer with its chunk layer inside, two
  // bitmaps of 400 x 400 (640,000 bytes each).
  THtmlSceneStructure s;
  for (int i = 0; i < 20; ++i) {
    THtmlPaintItem item = Filled({0, 1000.0f * i, 400, 1000.0f * i + 400}, 0xFF123456);
    item.Opacity = 0.5f;
    s.Items.Edit().push_back(item);
  }
  BuildPaintLayers(s, false);
  ASSERT_EQ(s.PaintLayers.size(), 40u);
  TRecordingHost host;
  THtmlLayerBitmapCache cache;
  cache.BudgetBytes = 6 * 640000;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(400, 600);
  for (int i = 0; i < 20; ++i) {
    const TRectF view{0, 1000.0f * i, 400, 1000.0f * i + 600};
    painter.PaintSceneLayers(&target.Canvas(), view, {0, -view.Top});
    EXPECT_LE(painter.LayerBitmapBytes(), cache.BudgetBytes) << i;
    EXPECT_TRUE(s.PaintLayers[static_cast<size_t>(2 * i)].Bitmap) << i;  // the painted one stays
  }
  // The most recently painted layers kept their bitmaps; the oldest went first.
  EXPECT_TRUE(s.PaintLayers[36].Bitmap);
  EXPECT_FALSE(s.PaintLayers[0].Bitmap);
  EXPECT_FALSE(s.PaintLayers[1].Bitmap);
  // Coming back renders it again.
  const int32_t draws = host.Draws;
  painter.PaintSceneLayers(&target.Canvas(), {0, 0, 400, 600}, {0, 0});
  EXPECT_TRUE(s.PaintLayers[0].Bitmap);
  EXPECT_GT(host.Draws, draws);
}

TEST(HtmlPaintLayers, HostileScalesBlurAndItemCountsStayBounded) {
  THtmlSceneStructure s;
  for (int i = 0; i < 100000; ++i) s.Items.Edit().push_back(Filled({0, 2.0f * i, 50, 2.0f * i + 2}, 0xFF808080));
  THtmlPaintItem huge = Filled({10, 10, 20, 20}, 0xFFFF0000);
  huge.EditEffects().HasTransform = true;
  huge.EditEffects().TransformScaleX = huge.EditEffects().TransformScaleY = 1e6f;
  THtmlPaintItem tiny = Filled({30, 10, 40, 20}, 0xFF00FF00);
  tiny.EditEffects().HasTransform = true;
  tiny.EditEffects().TransformScaleX = 1e-6f;
  THtmlPaintItem blurred = Filled({60, 10, 90, 40}, 0xFF0000FF);
  blurred.EditEffects().HasFilter = true;
  blurred.EditEffects().FilterBlurPx = 1e9f;
  s.Items.Edit().insert(s.Items.Edit().begin(), {huge, tiny, blurred});
  BuildPaintLayers(s, false);
  TRecordingHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(200, 200);
  target.Canvas().Clear(0xFFFFFFFF);
  painter.PaintSceneLayers(&target.Canvas(), {0, 0, 200, 200}, {0, 0});
  for (const THtmlPaintLayer& layer : s.PaintLayers)
    for (const auto& b : {layer.Bitmap, layer.ViewportBitmap})
      if (b) {
        EXPECT_LE(b->Width(), kLayerBitmapMaxSide);
        EXPECT_LE(int64_t{b->Width()} * b->Height(), kLayerBitmapMaxArea);
      }
  // The rows are one tall chunk, drawn only in its band (three viewport heights, 1800 px): 900
  // rows of 2 px, not 100,000.
  EXPECT_LE(host.Draws, 900 + 10);
  // The tiny scale counts as none: the box is drawn as it is.
  EXPECT_EQ(target.Pixel(35, 15), 0xFF00FF00u);
}

}  // namespace uHtmlViewerPaintLayers_test
