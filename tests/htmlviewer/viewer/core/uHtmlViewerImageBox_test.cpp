// Image box sizing, background image placement and tiling, and the soft shadow.
#include <gtest/gtest.h>

#include "htmlviewer/viewer/core/uHtmlViewerImageBox.h"

namespace uHtmlViewerImageBox_test {

// Natural sizes shrink to the box width, but a width hint may exceed it. 800 x 600 in a box of 500
// gives 500 x 375 (500 * 600 / 800), while a hint of 1000 in the same box gives 1000 x 750. A
// natural size of 0 means unknown, so the ratio is lost and fixed fallbacks apply.
TEST(HtmlViewerImageBox, RenderedImageSizes) {
  const struct {
    const char* Name;
    bool Constrained;
    float NW, NH, WH, HH, Max, ExpectW, ExpectH;
  } cases[] = {
      {"natural, constrained", true, 800, 600, 0, 0, 500, 500, 375},
      {"width hint enlarges", false, 800, 600, 1000, 0, 500, 1000, 750},
      {"no size: placeholder", false, 0, 0, 0, 0, 600, 28, 28},
      {"only a width hint", false, 0, 0, 100, 0, 600, 100, 18},
      {"height hint derives the width", false, 400, 200, 0, 100, 600, 200, 100},
      {"natural width caps", false, 300, 150, 0, 0, 600, 300, 150},
      {"both hints", false, 300, 150, 60, 40, 600, 60, 40},
      {"huge hint clamped", false, 0, 0, 1e9f, 1e9f, 600, 32768, 32768},
      {"narrow box placeholder", false, 0, 0, 0, 0, 10, 24, 24},
  };
  for (const auto& c : cases) {
    // Starting at -1 makes an output that is never written fail, because no row expects a negative
    // size.
    float w = -1, h = -1;
    ResolveRenderedImageSize(c.Constrained, w, h, c.NW, c.NH, c.WH, c.HH, c.Max);
    EXPECT_FLOAT_EQ(w, c.ExpectW) << c.Name;
    EXPECT_FLOAT_EQ(h, c.ExpectH) << c.Name;
  }
}

// Fits into a fixed 200 x 200 area and exposes only the horizontal options; the vertical ones stay
// at auto or zero. A percentage position needs the full call, as in the last case of the next
// test.
TRectF Fit(float BW, float BH, THtmlBackgroundSizeKind S, bool HasWPct = false, float WPct = 0,
           THtmlBackgroundPositionKind PX = mbpAuto, bool HasXPx = false, float XPx = 0) {
  // Bools and numbers convert into each other silently, so an argument in the wrong place of this
  // long list would still compile.
  return FitBitmapRect(BW, BH, TRectF{0, 0, 200, 200}, S, HasWPct, false, WPct, 0, 0, 0, PX, mbpAuto, false, false,
                       HasXPx, false, 0, 0, XPx, 0);
}

void ExpectRect(const TRectF& R, float L, float T, float Rt, float B, const char* AName) {
  EXPECT_FLOAT_EQ(R.Left, L) << AName;
  EXPECT_FLOAT_EQ(R.Top, T) << AName;
  EXPECT_FLOAT_EQ(R.Right, Rt) << AName;
  EXPECT_FLOAT_EQ(R.Bottom, B) << AName;
}

TEST(HtmlViewerImageBox, FitsTheBackgroundTile) {
  // The two axis scales are 200 / 100 = 2 and 200 / 50 = 4. Contain takes the smaller, giving 200
  // x 100; cover takes the larger, giving 400 x 200, which overflows the area on the right.
  ExpectRect(Fit(100, 50, mbsContain), 0, 0, 200, 100, "contain");
  ExpectRect(Fit(100, 50, mbsCover), 0, 0, 400, 200, "cover");
  ExpectRect(Fit(100, 50, mbsAuto), 0, 0, 100, 50, "auto");
  ExpectRect(Fit(100, 50, mbsCover, true, 50), 0, 0, 100, 50, "explicit width wins over cover");
  // Centring leaves (200 - 100) / 2 = 50, and the offset moves it to 60. From the right edge the
  // offset counts inwards: 200 - 100 - 10 = 90.
  ExpectRect(Fit(100, 50, mbsAuto, false, 0, mbpCenter, true, 10), 60, 0, 160, 50, "centre plus offset");
  ExpectRect(Fit(100, 50, mbsAuto, false, 0, mbpRight, true, 10), 90, 0, 190, 50, "right minus offset");
  ExpectRect(Fit(0, 50, mbsCover), 0, 0, 200, 200, "no bitmap width");
  const TRectF pct = FitBitmapRect(100, 50, TRectF{0, 0, 200, 200}, mbsAuto, false, false, 0, 0, 0, 0, mbpAuto,
                                   mbpAuto, true, true, false, false, 100, 50, 0, 0);
  // Percentages apply to the free space, not to the area: 100% of 200 - 100 is 100, and 50% of 200
  // - 50 is 75.
  ExpectRect(pct, 100, 75, 200, 125, "percent position");
}

TEST(HtmlViewerImageBox, TilesOnlyWhatReachesTheClip) {
  // A base left of the clip: the first tile is the one over the clip's left edge.
  auto tiles = BackgroundTileRects(TRectF{105, 0, 160, 10}, TRectF{0, 0, 20, 10}, mbrRepeatX);
  // Tiles start at 100, 120 and 140. One at 160 would only touch the clip's edge, so it is not
  // produced.
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_FLOAT_EQ(tiles[0].Left, 100);
  EXPECT_FLOAT_EQ(tiles[2].Right, 160);
  // A base right of and below the clip: tiles step back over it in both directions.
  tiles = BackgroundTileRects(TRectF{0, 0, 30, 30}, TRectF{45, 45, 65, 65}, mbrRepeat);
  // Stepping back from 45 by 20 gives starts at -15, 5 and 25, three on each axis.
  ASSERT_EQ(tiles.size(), 9u);
  EXPECT_FLOAT_EQ(tiles[0].Left, -15);
  EXPECT_FLOAT_EQ(tiles[0].Top, -15);
  tiles = BackgroundTileRects(TRectF{0, 0, 100, 100}, TRectF{10, 10, 30, 40}, mbrRepeatY);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_FLOAT_EQ(tiles[0].Top, -20);
  EXPECT_FLOAT_EQ(tiles[0].Left, 10);
  EXPECT_EQ(BackgroundTileRects(TRectF{0, 0, 100, 100}, TRectF{10, 10, 30, 40}, mbrNoRepeat).size(), 1u);
  EXPECT_TRUE(BackgroundTileRects(TRectF{0, 0, 100, 100}, TRectF{10, 10, 30, 10}, mbrRepeat).empty());
  // A tiny tile over a huge clip stays bounded.
  EXPECT_LE(BackgroundTileRects(TRectF{0, 0, 1e6f, 1e6f}, TRectF{0, 0, 0.01f, 0.01f}, mbrRepeat).size(),
            static_cast<size_t>(kBackgroundMaxTiles));
}

TEST(HtmlViewerImageBox, DrawsTilesInsideTheClipAndTheShadowOffset) {
  TBitmap tile(2, 2);
  tile.Canvas().Clear(0xFFFF0000);
  TBitmap target(40, 20);
  target.Canvas().Clear(0xFFFFFFFF);
  // The 2 x 2 bitmap is stretched to the 4 x 4 base. The tile from 8 to 12 straddles the clip's
  // left edge at 10, so whole tiles alone would paint outside it.
  DrawBackgroundBitmapClipped(&target.Canvas(), &tile, TRectF{10, 0, 30, 20}, TRectF{0, 0, 4, 4}, mbrRepeat);
  EXPECT_EQ(target.Pixel(5, 5), 0xFFFFFFFF);    // left of the clip
  EXPECT_EQ(target.Pixel(15, 5), 0xFFFF0000);   // inside
  EXPECT_EQ(target.Pixel(25, 18), 0xFFFF0000);  // inside, far corner
  EXPECT_EQ(target.Pixel(35, 5), 0xFFFFFFFF);   // right of the clip
  // A base rectangle of height 0 draws nothing.
  TBitmap untouched(10, 10);
  untouched.Canvas().Clear(0xFFFFFFFF);
  DrawBackgroundBitmapClipped(&untouched.Canvas(), &tile, TRectF{0, 0, 10, 10}, TRectF{0, 0, 4, 0}, mbrRepeat);
  EXPECT_EQ(untouched.Pixel(1, 1), 0xFFFFFFFF);

  TBitmap shadow(20, 20);
  shadow.Canvas().Clear(0x00000000);
  DrawSoftShadow(&shadow.Canvas(), TRectF{2, 2, 10, 10}, 0);
  EXPECT_EQ(shadow.Pixel(2, 2) >> 24, 0u);           // the box's own top-left is left bare
  // Shifted, the box covers 3 to 11 across and 4 to 12 down, which makes this its last pixel at
  // the bottom right.
  EXPECT_NEAR(shadow.Pixel(10, 11) >> 24, 0x16, 1);  // 1 right, 2 down
  // The shadow colour stays set in the canvas fill after the call, so later drawing there must
  // choose its own.
  EXPECT_EQ(shadow.Canvas().Fill.Color, kSoftShadowColor);
}

}  // namespace uHtmlViewerImageBox_test
