// Visual bounds, stacking tests and matrices of paint items, and the layer filters on tiny
// bitmaps whose results are worked out by hand (premultiplied BGRA bytes).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"

namespace uHtmlViewerSceneGeometry_test {

using TPixel = std::array<uint8_t, 4>;  // B, G, R, A premultiplied

TBitmap Make(int w, int h, const std::vector<std::pair<std::pair<int, int>, TPixel>>& set) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  for (const auto& [at, p] : set)
    std::copy(p.begin(), p.end(), px.begin() + (static_cast<size_t>(at.second) * w + at.first) * 4);
  return TBitmap::FromPixels(w, h, px.data(), static_cast<size_t>(w) * 4);
}

TPixel At(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.Pixels() + static_cast<size_t>(y) * b.Stride() + static_cast<size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TPixel Grey(uint8_t v) { return {v, v, v, v}; }

void ExpectRect(const TRectF& r, float l, float t, float rt, float b, float tol = 0.01f) {
  EXPECT_NEAR(r.Left, l, tol);
  EXPECT_NEAR(r.Top, t, tol);
  EXPECT_NEAR(r.Right, rt, tol);
  EXPECT_NEAR(r.Bottom, b, tol);
}

}  // namespace uHtmlViewerSceneGeometry_test

using namespace uHtmlViewerSceneGeometry_test;

TEST(HtmlSceneGeometry, VisualBounds) {
  THtmlPaintItem shadow;
  shadow.Rect = {100, 100, 200, 150};
  shadow.HasShadow = true;
  ExpectRect(PaintItemVisualBounds(shadow), 88, 88, 212, 162);
  THtmlPaintItem stroke;
  stroke.Rect = {100, 100, 200, 150};
  stroke.StrokeThickness = 3;
  ExpectRect(PaintItemVisualBounds(stroke), 97, 97, 203, 153);
  THtmlPaintItem blur = stroke;
  blur.EditEffects().HasFilter = true;
  blur.EditEffects().FilterBlurPx = 4;
  ExpectRect(PaintItemVisualBounds(blur), 92, 92, 208, 158);
  // A 100 x 50 box turned by 90 degrees about its centre (the default origin, 50 % / 50 %).
  THtmlPaintItem turned;
  turned.Rect = {0, 0, 100, 50};
  turned.EditEffects().HasTransform = true;
  turned.EditEffects().TransformRotationDeg = 90;
  ExpectRect(PaintItemVisualBounds(turned), 25, -25, 75, 75, 0.001f);
  // Tokens, cells and nested content reach beyond the box.
  THtmlPaintItem container;
  container.Kind = mpiContainer;
  container.Rect = {0, 0, 100, 50};
  container.PaddingTop = 5;
  container.PaddingBottom = 7;
  container.EditNested().NestedVisualHeight = 80;
  container.EditTable().CellRects = {{-10, 0, 20, 20}};
  ExpectRect(PaintItemVisualBounds(container), -10, 0, 100, 92);
  container.OverflowHidden = true;
  ExpectRect(PaintItemVisualBounds(container), -10, 0, 100, 50);
}

TEST(HtmlSceneGeometry, StackingContextsLayersAndChunks) {
  struct TCase {
    const char* Name;
    void (*Set)(THtmlPaintItem&);
    bool Context;
    THtmlPaintChunkKind Chunk;
  };
  const TCase cases[] = {
      {"plain", [](THtmlPaintItem&) {}, false, mpcNormalFlow},
      {"opacity 0.9995", [](THtmlPaintItem& i) { i.Opacity = 0.9995f; }, false, mpcNormalFlow},
      {"opacity 0.998", [](THtmlPaintItem& i) { i.Opacity = 0.998f; }, true, mpcStackingContext},
      {"positioned, z 0", [](THtmlPaintItem& i) { i.PositionKind = mpRelative; }, false, mpcPositioned},
      {"positioned, z -2", [](THtmlPaintItem& i) { i.PositionKind = mpAbsolute; i.ZIndex = -2; }, true,
       mpcStackingContext},
      {"static with a z-index", [](THtmlPaintItem& i) { i.ZIndex = 3; }, false, mpcNormalFlow},
      {"float", [](THtmlPaintItem& i) { i.FloatKind = mfLeft; }, false, mpcFloat},
      {"identity transform", [](THtmlPaintItem& i) { i.EditEffects().HasTransform = true; i.EditEffects().TransformTranslateX = 0.005f; }, false,
       mpcNormalFlow},
      {"scale 1.01", [](THtmlPaintItem& i) { i.EditEffects().HasTransform = true; i.EditEffects().TransformScaleY = 1.01f; }, true,
       mpcStackingContext},
      {"grayscale", [](THtmlPaintItem& i) { i.EditEffects().HasFilter = true; i.EditEffects().FilterGrayscale = 0.5f; }, true,
       mpcStackingContext},
      {"filter that changes nothing", [](THtmlPaintItem& i) { i.EditEffects().HasFilter = true; }, false, mpcNormalFlow},
      {"isolation", [](THtmlPaintItem& i) { i.EditEffects().IsolationIsolate = true; }, true, mpcStackingContext},
  };
  for (const TCase& c : cases) {
    THtmlPaintItem item;
    c.Set(item);
    EXPECT_EQ(ItemEstablishesStackingContext(item), c.Context) << c.Name;
    EXPECT_EQ(PaintChunkKindForItem(item), c.Chunk) << c.Name;
    EXPECT_EQ(ItemNeedsPaintLayer(item), c.Context) << c.Name;
  }
  THtmlPaintItem container;
  container.Kind = mpiContainer;
  container.EditNested().NestedHtml = u" \n ";
  EXPECT_FALSE(ItemNeedsPaintLayer(container));
  EXPECT_TRUE(ItemNeedsLayoutObject(container));
  container.EditNested().NestedHtml = u"<b>x</b>";
  EXPECT_TRUE(ItemNeedsPaintLayer(container));

  THtmlPaintChunk chunk;
  const std::tuple<THtmlPaintChunkKind, THtmlPositionKind, int32_t, THtmlStackingContextPhase> phases[] = {
      {mpcFloat, mpStatic, -1, mscpNegativeZ},     {mpcFloat, mpRelative, 4, mscpFloat},
      {mpcPositioned, mpRelative, 4, mscpPositiveZ}, {mpcPositioned, mpAbsolute, 0, mscpPositionedAuto},
      {mpcNormalFlow, mpStatic, 0, mscpInFlow},
  };
  for (const auto& [kind, pos, z, phase] : phases) {
    chunk.Kind = kind;
    chunk.PositionKind = pos;
    chunk.ZIndex = z;
    EXPECT_EQ(StackingPhaseForChunk(chunk), phase);
  }
}

TEST(HtmlSceneGeometry, TransformMatrices) {
  // Translate first, then scale about the origin: (0, 0) of a 100 x 100 box moves to (10, 0),
  // which scaled by 2 about the centre lands at (-30, -50).
  const TRectF box{0, 0, 100, 100};
  const TMatrix m = BuildItemTransformMatrix(box, true, true, 10, 0, 2, 2, 0, 50, 50, 0, 0);
  const TPointF p = m.Map(0, 0);
  EXPECT_NEAR(p.X, -30, 1e-4);
  EXPECT_NEAR(p.Y, -50, 1e-4);
  const TPointF back = InvertAffineMatrix(m).Map(p.X, p.Y);
  EXPECT_NEAR(back.X, 0, 1e-4);
  EXPECT_NEAR(back.Y, 0, 1e-4);
  // A scale of 0 counts as 1; a singular matrix inverts to the identity.
  EXPECT_TRUE(IsIdentityMatrix(BuildItemTransformMatrix(box, true, true, 0, 0, 0, 0.0005f, 0, 50, 50, 0, 0)));
  TMatrix singular;
  singular.m11 = singular.m22 = 0;
  EXPECT_EQ(InvertAffineMatrix(singular), TMatrix::Identity());
  // Skew x of 45 degrees shifts x by y.
  EXPECT_NEAR(SkewMatrix(45, 0).Map(0, 10).X, 10, 1e-4);
  // Origin in pixels, and rebasing to a layer that starts at (100, 100).
  const TPointF o = TransformOriginPoint({10, 20, 110, 70}, false, true, 5, 50);
  EXPECT_EQ(o.X, 15);
  EXPECT_EQ(o.Y, 45);
  // A turn about (150, 150) of the anchor box, rebased to a layer at (0, 0): a turn about
  // (50, 50), which takes (0, 0, 100, 50) to (50, 0, 100, 100); the blur of 3 adds 6.
  const TMatrix turn = BuildItemTransformMatrix({100, 100, 200, 200}, true, true, 0, 0, 1, 1, 90, 50, 50, 0, 0);
  const TRectF layer = TransformedLayerBounds({100, 100, 200, 200}, {0, 0, 100, 50}, turn, 3);
  ExpectRect(layer, 50 - 6, 0 - 6, 100 + 6, 100 + 6, 0.001f);
}

TEST(HtmlSceneGeometry, BoxBlurOfOneBrightPixel) {
  const TPixel white = Grey(255);
  // Radius 1 in the middle of 5 x 5: a 3 x 3 square of 255 / 3 / 3.
  TBitmap mid = Make(5, 5, {{{2, 2}, white}});
  ApplyLayerFilters(mid, 1, 1, 0);
  EXPECT_EQ(At(mid, 2, 2), Grey(28));
  EXPECT_EQ(At(mid, 1, 3), Grey(28));
  EXPECT_EQ(At(mid, 0, 2), Grey(0));
  // Radius 2: the window is cut at the edges, so edge pixels average fewer neighbours.
  TBitmap wide = Make(5, 5, {{{2, 2}, white}});
  ApplyLayerFilters(wide, 2, 1, 0);
  EXPECT_EQ(At(wide, 2, 2), Grey(10));  // 255 / 5 = 51, then 51 / 5
  EXPECT_EQ(At(wide, 0, 0), Grey(28));  // 255 / 3 = 85, then 85 / 3
  EXPECT_EQ(At(wide, 1, 0), Grey(21));  // 255 / 4 = 64, then 64 / 3
  // In the corner with radius 1: 255 / 2, then / 2.
  TBitmap corner = Make(3, 3, {{{0, 0}, white}});
  ApplyLayerFilters(corner, 1, 1, 0);
  EXPECT_EQ(At(corner, 0, 0), Grey(64));
  EXPECT_EQ(At(corner, 1, 1), Grey(28));
  EXPECT_EQ(At(corner, 0, 1), Grey(43));
  // A blur of 20 runs with radius 12: at x = 0 the window holds 13 pixels, not 21.
  TBitmap line = Make(25, 1, {{{12, 0}, white}});
  ApplyLayerFilters(line, 20, 1, 0);
  EXPECT_EQ(At(line, 0, 0), Grey(20));
  EXPECT_EQ(At(line, 12, 0), Grey(10));
  // A half-round blur is below the threshold.
  TBitmap none = Make(3, 1, {{{1, 0}, white}});
  ApplyLayerFilters(none, 0.4f, 1, 0);
  EXPECT_EQ(At(none, 0, 0), Grey(0));
}

TEST(HtmlSceneGeometry, ColourFilterOnStraightColour) {
  struct TCase {
    const char* Name;
    TPixel In;
    float Brightness, Grayscale;
    TPixel Out;
  };
  const TCase cases[] = {
      {"brightness 8", {30, 20, 10, 255}, 8, 0, {240, 160, 80, 255}},
      {"brightness 8 clamps", {31, 40, 10, 255}, 8, 0, {248, 255, 80, 255}},
      {"brightness above 8 counts as 8", {30, 20, 10, 255}, 50, 0, {240, 160, 80, 255}},
      // L = 0.299 * 200 + 0.587 * 100 = 118.5: R = 159.25, G = 109.25, B = 59.25.
      {"grayscale 50 %", {0, 100, 200, 255}, 1, 0.5f, {59, 109, 159, 255}},
      // Straight (199, 100, 0) at alpha 128, brightened twice: red 398 clamps to 255, which
      // premultiplied is the alpha itself; green 200 becomes 100.
      {"half transparent", {0, 50, 100, 128}, 2, 0, {0, 100, 128, 128}},
      {"transparent stays", {0, 0, 0, 0}, 3, 1, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    TBitmap b = Make(1, 1, {{{0, 0}, c.In}});
    ApplyLayerFilters(b, 0, c.Brightness, c.Grayscale);
    EXPECT_EQ(At(b, 0, 0), c.Out) << c.Name;
  }
}

TEST(HtmlSceneGeometry, RoundedClip) {
  TBitmap b = Make(10, 10, {});
  b.Canvas().Clear(0xFF336699);
  ClipBitmapToRoundedRect(b, {}, 5);
  EXPECT_EQ(At(b, 0, 0), (TPixel{0, 0, 0, 0}));  // in the corner square, outside the circle
  EXPECT_EQ(At(b, 1, 1)[3], 255);                  // (1.5, 1.5) is 4.95 from (5, 5)
  EXPECT_EQ(At(b, 5, 0)[3], 255);                  // on the straight edge
  EXPECT_EQ(At(b, 9, 9), (TPixel{0, 0, 0, 0}));
  EXPECT_TRUE(PointInRoundedRect({5, 5}, {0, 0, 10, 10}, 100));  // radius limited to 5
  EXPECT_FALSE(PointInRoundedRect({0.2f, 0.2f}, {0, 0, 10, 10}, 100));
  EXPECT_TRUE(PointInRoundedRect({0.2f, 0.2f}, {0, 0, 10, 10}, std::nanf("")));
  EXPECT_FALSE(PointInRoundedRect({11, 5}, {0, 0, 10, 10}, 0));
}

TEST(HtmlSceneGeometry, DrawingLayerBitmaps) {
  TBitmap layer(2, 2);
  layer.Canvas().Clear(0xFFFF0000);
  // A region: the 2 x 2 bitmap stands for the scene box (10, 10, 14, 14), so each of its pixels
  // covers 2 x 2; only the part right of x = 12 is visible, drawn moved by (-10, 0).
  TBitmap target(20, 20);
  DrawBitmapRegion(&target.Canvas(), &layer, {10, 10, 14, 14}, {12, 0, 20, 20}, {-10, 0}, false, {}, 1);
  EXPECT_EQ(target.Pixel(2, 12), 0xFFFF0000u);
  EXPECT_EQ(target.Pixel(3, 13), 0xFFFF0000u);
  EXPECT_EQ(target.Pixel(1, 12), 0u);  // left of the visible part
  EXPECT_EQ(target.Pixel(4, 12), 0u);
  // Transformed: translated by (5, 0); clipped to x < 7.
  TBitmap moved(20, 20);
  DrawTransformedBitmap(&moved.Canvas(), &layer, {0, 0, 4, 4}, {0, 0, 4, 4}, true, {0, 0, 7, 20},
                        TMatrix::CreateTranslation(5, 0), 1);
  EXPECT_EQ(moved.Pixel(5, 1), 0xFFFF0000u);
  EXPECT_EQ(moved.Pixel(6, 3), 0xFFFF0000u);
  EXPECT_EQ(moved.Pixel(7, 1), 0u);
  EXPECT_EQ(moved.Pixel(4, 1), 0u);
  EXPECT_EQ(moved.Canvas().Matrix(), TMatrix::Identity());
}

TEST(HtmlSceneGeometry, ContentHeightWithNestedScenes) {
  THtmlPaintItem text;
  text.Rect = {0, 0, 100, 30};
  THtmlPaintItem hidden;
  hidden.Rect = {0, 0, 100, 500};
  hidden.VisibilityHidden = true;
  THtmlPaintItem container;
  container.Kind = mpiContainer;
  container.Rect = {0, 40, 100, 60};
  container.StrokeThickness = 2;
  container.PaddingTop = 3;
  container.PaddingLeft = container.PaddingRight = 4;
  container.EditNested().NestedHtml = u"<p>x</p>";
  int calls = 0;
  float width = 0;
  const THtmlNestedSceneItems nested = [&](const std::u16string&, float w) {
    ++calls;
    width = w;
    THtmlPaintItem inner;
    inner.Rect = {0, 0, 10, 100};
    return std::vector<THtmlPaintItem>{inner};
  };
  // Nested content starts at the content box's top (40 + 2 + 3) and is 100 high.
  EXPECT_EQ(MeasureSceneItemsHeight({text, hidden, container}, nested, {0, 0}, 0), 145);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(width, 100 - 2 * 2 - 8);
  EXPECT_EQ(MeasureSceneItemsHeight({text}, nested, {0, 10}, 0), 40);
  container.EditNested().NestedVisualHeight = 20;
  EXPECT_EQ(MeasureSceneItemsHeight({container}, nested, {0, 0}, 0), 63);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MeasureSceneItemsHeight({text}, nested, {0, 0}, 41), 0);

  // Nested HTML that nests itself stops at depth 40.
  container.EditNested().NestedVisualHeight = 0;
  calls = 0;
  const THtmlNestedSceneItems self = [&](const std::u16string&, float) {
    ++calls;
    return std::vector<THtmlPaintItem>{container};
  };
  MeasureSceneItemsHeight({container}, self, {0, 0}, 0);
  EXPECT_EQ(calls, 41);
}

TEST(HtmlSceneGeometry, RectRoutines) {
  ExpectRect(UnionSceneRects({}, {1, 2, 3, 4}), 1, 2, 3, 4);
  ExpectRect(UnionSceneRects({0, 0, 5, 5}, {5, 5, 0, 0}), 0, 0, 5, 5);
  ExpectRect(UnionSceneRects({0, 0, 5, 5}, {4, 4, 9, 6}), 0, 0, 9, 6);
  ExpectRect(IntersectSceneRects({0, 0, 5, 5}, {5, 0, 9, 5}), 0, 0, 0, 0);
  ExpectRect(IntersectSceneRects({0, 0, 5, 5}, {3, 1, 9, 4}), 3, 1, 5, 4);
  EXPECT_TRUE(RectContainsRect({0, 0, 10, 10}, {-0.5f, 0, 10.5f, 10}, 0.5f));
  EXPECT_FALSE(RectContainsRect({0, 0, 10, 10}, {-0.6f, 0, 10, 10}, 0.5f));
  EXPECT_EQ(PackAlphaColor(300, -4, 128, 255), 0xFF0080FFu);
  THtmlPaintItem item;
  item.Rect = {0, 0, 10, 10};
  item.TextTokens.resize(1);
  item.TextTokens[0].Rect = {1, 1, 2, 2};
  const THtmlPaintItem same = OffsetPaintItemCopy(item, {0.0005f, 0});
  EXPECT_EQ(same.Rect.Left, 0);
  const THtmlPaintItem moved = OffsetPaintItemCopy(item, {3, 4});
  EXPECT_EQ(moved.TextTokens[0].Rect.Top, 5);
  EXPECT_EQ(item.TextTokens[0].Rect.Top, 1);
}

TEST(HtmlSceneGeometry, HostileValuesInFiltersAndTransforms) {
  const float nan = std::nanf(""), inf = INFINITY;
  TBitmap empty(0, 0);
  ApplyLayerFilters(empty, 5, 2, 0.5f);
  ClipBitmapToRoundedRect(empty, {}, 4);
  TBitmap b = Make(3, 3, {{{1, 1}, Grey(255)}});
  ApplyLayerFilters(b, nan, nan, nan);  // no number: no filter
  EXPECT_EQ(At(b, 1, 1), Grey(255));
  ApplyLayerFilters(b, inf, inf, inf);  // radius 12, brightness 8, full grayscale
  EXPECT_EQ(At(b, 0, 0), Grey(28));
  ClipBitmapToRoundedRect(b, {nan, 0, inf, 3}, nan);
  // A transform of no numbers, or a singular one (both skews 45 degrees), draws nothing and
  // leaves the canvas drawing.
  TBitmap layer(2, 2);
  layer.Canvas().Clear(0xFFFF0000);
  TBitmap target(10, 10);
  const TMatrix broken = BuildItemTransformMatrix({0, 0, 2, 2}, true, true, 0, 0, 1, 1, nan, 50, 50, 0, 0);
  DrawTransformedBitmap(&target.Canvas(), &layer, {0, 0, 2, 2}, {0, 0, 2, 2}, false, {}, broken, 1);
  const TMatrix singular = BuildItemTransformMatrix({0, 0, 2, 2}, true, true, 0, 0, 1, 1, 0, 50, 50, 45, 45);
  DrawTransformedBitmap(&target.Canvas(), &layer, {0, 0, 2, 2}, {0, 0, 2, 2}, false, {}, singular, 1);
  EXPECT_EQ(target.Pixel(1, 1), 0u);
  DrawTransformedBitmap(&target.Canvas(), &layer, {0, 0, 2, 2}, {4, 4, 6, 6}, false, {}, TMatrix(), 1);
  EXPECT_EQ(target.Pixel(5, 5), 0xFFFF0000u);
}
