// The box painters on a headless bitmap: expected pixels come from the geometry of each case
// (the CSS triangle, the gradient line of CSS, where a stroke lies), antialiased edges left out
// or allowed a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "htmlviewer/scene/uHtmlViewerScenePaint.h"

namespace uHtmlViewerScenePaint_test {

constexpr TAlphaColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

uint32_t Alpha(TAlphaColor c) { return c >> 24; }
int Channel(TAlphaColor c, int shift) { return static_cast<int>((c >> shift) & 255); }

// Signed distance of a point from the triangle's edges, positive inside (counter-clockwise or
// clockwise alike).
double TriangleDepth(double px, double py, const TPointF (&t)[3]) {
  const double area = (t[1].X - t[0].X) * (t[2].Y - t[0].Y) - (t[2].X - t[0].X) * (t[1].Y - t[0].Y);
  double depth = 1e9;
  for (int i = 0; i < 3; ++i) {
    const TPointF a = t[i], b = t[(i + 1) % 3];
    const double ex = b.X - a.X, ey = b.Y - a.Y, len = std::hypot(ex, ey);
    double d = (ex * (py - a.Y) - ey * (px - a.X)) / len;
    if (area < 0) d = -d;
    depth = std::min(depth, d);
  }
  return depth;
}

bool AllTransparent(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != 0) return false;
  return true;
}

THtmlBorderSideColors Colors(TAlphaColor t, TAlphaColor r, TAlphaColor b, TAlphaColor l) { return {t, r, b, l}; }

}  // namespace uHtmlViewerScenePaint_test

using namespace uHtmlViewerScenePaint_test;

TEST(HtmlScenePaint, BorderTriangleIsFilledFromTheBoxCentre) {
  TBitmap bmp(100, 100);
  DrawHtmlBoxBorder(&bmp.Canvas(), {50, 50, 51, 51}, 0, {}, {10, 10, 0, 10}, Colors(kRed, 0, kRed, 0), false, 0, 0);
  const TPointF tri[3] = {{40.5f, 45.5f}, {50.5f, 55.5f}, {60.5f, 45.5f}};
  int inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const double d = TriangleDepth(x + 0.5, y + 0.5, tri);
      const TAlphaColor c = bmp.Pixel(x, y);
      if (d > 0.75) {
        ++inside;
        EXPECT_GE(Alpha(c), 250u) << x << "," << y;
        EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << x << "," << y;
      } else if (d < -0.75) {
        EXPECT_EQ(Alpha(c), 0u) << x << "," << y;
      }
    }
  EXPECT_GT(inside, 60);  // the triangle's area is 100

  // A box without width draws nothing, whatever its sides say.
  TBitmap empty(100, 100);
  DrawHtmlBoxBorder(&empty.Canvas(), {50, 50, 50, 51}, 0, {}, {10, 10, 0, 10}, Colors(kRed, 0, 0, 0), false, 0, 0);
  EXPECT_TRUE(AllTransparent(empty));
}

TEST(HtmlScenePaint, GradientFollowsTheCssGradientLine) {
  // CSS: the line runs through the centre towards the angle (0 = up, 90 = right), as long as
  // the box's extent along it, so each corner lies on the 0 or 100 % line of its side.
  for (const float angle : {0.0f, 45.0f, 90.0f, 180.0f, 135.0f}) {
    SCOPED_TRACE(angle);
    TBitmap bmp(100, 100);
    FillHtmlBoxBackground(&bmp.Canvas(), {0, 0, 100, 100}, 0, true, {{kRed, 0}, {kBlue, 1}}, angle, 0);
    const double a = angle * std::numbers::pi / 180, dx = std::sin(a), dy = -std::cos(a);
    const double length = std::fabs(100 * dx) + std::fabs(100 * dy);
    for (int y = 5; y < 100; y += 10)
      for (int x = 5; x < 100; x += 10) {
        const double t = std::clamp(0.5 + ((x + 0.5 - 50) * dx + (y + 0.5 - 50) * dy) / length, 0.0, 1.0);
        const TAlphaColor c = bmp.Pixel(x, y);
        EXPECT_EQ(Alpha(c), 255u);
        EXPECT_NEAR(Channel(c, 16), 255 * (1 - t), 3) << x << "," << y;
        EXPECT_NEAR(Channel(c, 0), 255 * t, 3) << x << "," << y;
      }
  }
}

TEST(HtmlScenePaint, BackgroundStopsAndColours) {
  struct TCase {
    const char* Name;
    bool HasGradient;
    std::vector<THtmlLinearGradientStop> Stops;
    TAlphaColor Color;
    TAlphaColor Top, Bottom;  // expected at the top and bottom row (angle 180: top to bottom)
  };
  const TCase cases[] = {
      {"one stop, transparent colour", true, {{kRed, 0}}, 0x00FFFFFF, 0, 0},
      {"one stop, visible colour", true, {{kRed, 0}}, kGreen, kGreen, kGreen},
      {"offsets beyond 0..1 are clamped", true, {{kRed, -0.5f}, {kBlue, 1.7f}}, 0, kRed, kBlue},
      {"solid", false, {{kRed, 0}, {kBlue, 1}}, kGreen, kGreen, kGreen},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bmp(10, 100);
    FillHtmlBoxBackground(&bmp.Canvas(), {0, 0, 10, 100}, c.Color, c.HasGradient, c.Stops, 180, 0);
    EXPECT_EQ(bmp.Pixel(5, 0) >> 24, c.Top >> 24);
    if (c.Top) {
      EXPECT_NEAR(Channel(bmp.Pixel(5, 0), 16), Channel(c.Top, 16), 4);
      EXPECT_NEAR(Channel(bmp.Pixel(5, 99), 0), Channel(c.Bottom, 0), 4);
      EXPECT_NEAR(Channel(bmp.Pixel(5, 99), 8), Channel(c.Bottom, 8), 4);
    }
  }
  // The brush the caller had is back afterwards.
  TBitmap bmp(10, 10);
  bmp.Canvas().Fill.Color = kBlue;
  FillHtmlBoxBackground(&bmp.Canvas(), {0, 0, 10, 10}, kGreen, true, {{kRed, 0}, {kBlue, 1}}, 90, 3);
  EXPECT_EQ(bmp.Canvas().Fill.Kind, bkSolid);
  EXPECT_EQ(bmp.Canvas().Fill.Color, kBlue);
}

TEST(HtmlScenePaint, BorderOutlineOrSidesByWidths) {
  // The box (10, 10, 50, 50): one outline and a side stroked on its own both lie inside the box,
  // as a browser paints a border (row 10 full, row 9 empty).
  struct TCase {
    const char* Name;
    THtmlBorderSideWidths Widths;
    THtmlBorderEdges Edges;
    float Thickness;
    int Row9, Row10, LeftColumn;  // expected alpha at (30, 9), (30, 10), and at (10, 30)
  };
  const TCase cases[] = {
      {"1.005 counts as uniform: one outline", {1, 1.005f, 1, 1}, {}, 0, 0, 255, 255},
      {"1.02 is per side: lines inside", {1, 1.02f, 1, 1}, {}, 0, 0, 255, 255},
      {"no side widths, thickness 2, all edges", {0, 0, 0, 0}, {}, 2, 0, 255, 255},
      {"no side widths, thickness 2, top edge only: inset by 1", {0, 0, 0, 0}, {hbeTop}, 2, 0, 255, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bmp(60, 60);
    DrawHtmlBoxBorder(&bmp.Canvas(), {10, 10, 50, 50}, kGreen, c.Edges, c.Widths,
                      Colors(kGreen, kGreen, kGreen, kGreen), false, c.Thickness, 0);
    EXPECT_NEAR(static_cast<int>(Alpha(bmp.Pixel(30, 9))), c.Row9, 3);
    EXPECT_NEAR(static_cast<int>(Alpha(bmp.Pixel(30, 10))), c.Row10, 3);
    EXPECT_NEAR(static_cast<int>(Alpha(bmp.Pixel(10, 30))), c.LeftColumn, 3);
  }
}

TEST(HtmlScenePaint, SidesStrokedOnTheirOwnSkipInvisibleOnesAndKeepTheDash) {
  TBitmap bmp(60, 60);
  // Top red 4 px, right transparent, bottom blue 2 px, left none; dashed.
  DrawHtmlBoxBorder(&bmp.Canvas(), {10, 10, 50, 50}, 0, {}, {4, 3, 2, 0}, Colors(kRed, 0x00FF0000, kBlue, kRed), true,
                    0, 0);
  int topOn = 0, topOff = 0;
  for (int x = 10; x < 50; ++x) (Alpha(bmp.Pixel(x, 12)) > 200 ? topOn : topOff)++;
  EXPECT_GT(topOn, 10);
  EXPECT_GT(topOff, 3);  // dashed: gaps along the side
  EXPECT_EQ(bmp.Pixel(10, 11) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Alpha(bmp.Pixel(48, 30)), 0u);  // the transparent right side
  EXPECT_EQ(Alpha(bmp.Pixel(11, 30)), 0u);  // the left side has no width
  bool bottom = false;
  for (int x = 10; x < 50; ++x) bottom |= (bmp.Pixel(x, 49) & 0xFFFFFF) == 0x0000FFu && Alpha(bmp.Pixel(x, 49)) > 200;
  EXPECT_TRUE(bottom);
}

TEST(HtmlScenePaint, PlaceholderAndGlyphGeometry) {
  constexpr TAlphaColor kBack = 0xFFF6F8FA;
  // A 100 x 60 placeholder: the glyph box is (6, 6, 28, 28); its diagonal crosses (17, 17).
  TBitmap bmp(100, 60);
  DrawImagePlaceholder(&bmp.Canvas(), {0, 0, 100, 60}, u"");
  EXPECT_EQ(bmp.Pixel(90, 50), kBack);
  EXPECT_EQ(bmp.Pixel(50, 30), kBack);
  EXPECT_NE(bmp.Pixel(17, 17), kBack);
  EXPECT_NE(bmp.Pixel(17, 6), kBack);
  EXPECT_EQ(bmp.Pixel(17, 3), kBack);

  // Inner width 8: no glyph.
  TBitmap narrow(20, 60);
  DrawImagePlaceholder(&narrow.Canvas(), {0, 0, 20, 60}, u"");
  for (int y = 3; y < 57; ++y)
    for (int x = 3; x < 17; ++x) ASSERT_EQ(narrow.Pixel(x, y), kBack) << x << "," << y;

  // The text sits right of the glyph (from x = 34), in its grey.
  TBitmap text(200, 60);
  DrawImagePlaceholder(&text.Canvas(), {0, 0, 200, 60}, u"Bild wird geladen");
  int dark = 0, leftOfText = 0;
  for (int y = 6; y < 40; ++y)
    for (int x = 6; x < 194; ++x) {
      const TAlphaColor c = text.Pixel(x, y);
      if (Channel(c, 16) < 0xA0 && Channel(c, 8) < 0xA0) (x >= 33 ? dark : leftOfText)++;
    }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(leftOfText, 0);

  // The glyph alone: nothing below 10 px, else its stroke colour.
  TBitmap small(40, 40);
  DrawMissingImageIcon(&small.Canvas(), {0, 0, 15, 40});
  EXPECT_TRUE(AllTransparent(small));
  DrawMissingImageIcon(&small.Canvas(), {0, 0, 40, 40});
  const TAlphaColor stroke = small.Pixel(17, 17);  // antialiased: colour within rounding
  EXPECT_GT(Alpha(stroke), 100u);
  EXPECT_NEAR(Channel(stroke, 16), 0xB7, 2);
  EXPECT_NEAR(Channel(stroke, 8), 0xC0, 2);
  EXPECT_NEAR(Channel(stroke, 0), 0xCC, 2);
  EXPECT_EQ(Alpha(small.Pixel(3, 3)), 0u);
}

// The label never leaves its box: a 16 px picture without room for a word shows no letters below
// itself, a 16 px strip no cut half line; a box with room for the words shows them inside, an 18 px
// one cut at most at their descenders.
TEST(HtmlScenePaint, PlaceholderLabelStaysInItsBox) {
  struct TCase {
    TRectF Box;
    bool Label;
  } cases[] = {{{20, 20, 36, 36}, false}, {{20, 20, 620, 36}, false}, {{20, 20, 180, 38}, true},
               {{20, 20, 148, 41}, true}, {{20, 20, 220, 80}, true}};
  for (const TCase& c : cases) {
    TBitmap bmp(640, 200);
    DrawImagePlaceholder(&bmp.Canvas(), c.Box, u"[Externes Bild blockiert]");
    int outside = 0, label = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) {
        const TAlphaColor px = bmp.Pixel(x, y);
        if (Alpha(px) == 0) continue;
        if (x < c.Box.Left - 1 || x > c.Box.Right || y < c.Box.Top - 1 || y > c.Box.Bottom) ++outside;
        else if (x >= c.Box.Left + 6 && Channel(px, 16) < 0xA0) ++label;
      }
    EXPECT_EQ(outside, 0) << c.Box.Width() << " x " << c.Box.Height();
    EXPECT_EQ(label > 20, c.Label) << c.Box.Width() << " x " << c.Box.Height();
  }
}

TEST(HtmlScenePaint, ImageFallbackDrawsAltTextOnlyWhenThereIsSome) {
  const auto inkRightOfGlyph = [](const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 30; x < b.Width(); ++x) n += Alpha(b.Pixel(x, y)) > 128;
    return n;
  };
  TBitmap spaces(200, 40);
  DrawBrowserImageFallback(&spaces.Canvas(), {0, 0, 200, 40}, u"   ", 0, u"", 0);
  EXPECT_NE(Alpha(spaces.Pixel(11, 11)), 0u);  // the glyph's diagonal
  EXPECT_EQ(inkRightOfGlyph(spaces), 0);
  TBitmap alt(200, 40);
  DrawBrowserImageFallback(&alt.Canvas(), {0, 0, 200, 40}, u"Logo der Firma", 0, u"sans-serif", 14);
  EXPECT_GT(inkRightOfGlyph(alt), 20);
}

TEST(HtmlScenePaint, HostileValuesDrawNothingOrStaySane) {
  const float nan = std::nanf(""), inf = INFINITY;
  TBitmap bmp(40, 40);
  TCanvas* c = &bmp.Canvas();
  FillHtmlBoxBackground(c, {0, 0, nan, 10}, kRed, false, {}, 0, 0);
  FillHtmlBoxBackground(c, {0, 0, inf, 10}, kRed, false, {}, 0, 0);
  FillHtmlBoxBackground(nullptr, {0, 0, 10, 10}, kRed, false, {}, 0, 0);
  DrawHtmlBoxBorder(c, {0, 0, 10, 10}, kRed, {}, {inf, nan, inf, 1}, Colors(kRed, kRed, kRed, kRed), true, nan, nan);
  DrawImagePlaceholder(c, {nan, 0, 10, 10}, u"x");
  DrawBrowserImageFallback(c, {0, 0, inf, 10}, u"x", 0, u"", nan);
  // The canvas still draws afterwards (a NaN reaching cairo would end all drawing on it), and a
  // NaN radius or gradient values are taken as none.
  FillHtmlBoxBackground(c, {20, 20, 30, 30}, kGreen, false, {}, 0, nan);
  EXPECT_EQ(bmp.Pixel(25, 25), kGreen);
  FillHtmlBoxBackground(c, {30, 30, 40, 40}, 0, true, {{kRed, nan}, {kBlue, nan}}, nan, inf);
  EXPECT_EQ(Alpha(bmp.Pixel(35, 35)), 255u);
  EXPECT_EQ(Alpha(bmp.Pixel(5, 25)), 0u);
}
