/*
 * Checks the page view's layout, page lookup, render cache, text selection, search stepping and
 * painting with plain numbers and no window. Fake page sizes go through ZpLayoutPages, and the
 * resulting rectangles are compared with sums done by hand at 4/3 pixel per point. The cache tests
 * pass in counting or throwing callbacks instead of a renderer, so they can tell whether a step
 * drew the whole page, drew a tile or failed. Painting goes into a bitmap whose pixels are
 * compared with colours blended in the test.
 */
#include "app/document/zefPDFApp.PageViewCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// Pages of the given point sizes, mapped as the renderer does for an unrotated page.
struct TFakePages {
  std::vector<std::pair<double, double>> Sizes;
  // The returned function keeps a pointer to this object, so the pages must outlive it. The index
  // is not checked, so PageCount must match Sizes.
  TzpPageSizeFunc Size() const {
    return [this](int32_t i, double& w, double& h) {
      w = Sizes[static_cast<size_t>(i)].first;
      h = Sizes[static_cast<size_t>(i)].second;
    };
  }
  // Without rotation the matrix turns the y axis over: PDF y grows upwards and pixels grow
  // downwards, so at scale 1 the top of an 800 point page, y = 800, lands on pixel row 0. A
  // quarter turn swaps x and y instead.
  TzpPageGeometryFunc Geometry(int32_t ARotation = 0) const {
    return [this, ARotation](int32_t i, double s, TpdfMatrix& m, TpdfRect& crop) {
      const auto [w, h] = Sizes[static_cast<size_t>(i)];
      crop = TpdfRect::Create(0, 0, w, h);
      m = ARotation % 180 ? TpdfMatrix::Create(0, s, s, 0, 0, 0) : TpdfMatrix::Create(s, 0, 0, -s, 0, h * s);
    };
  }
};

// Takes the parameters by value, so setting PageCount here leaves the caller's copy alone and a
// test can reuse it with other pages.
TzpLayout Layout(const TFakePages& P, TzpLayoutParams p) {
  p.PageCount = static_cast<int32_t>(P.Sizes.size());
  return ZpLayoutPages(p, P.Size(), P.Geometry(p.Rotation));
}

TEST(PageViewCore, FitWidthFillsTheBoxAndCentresNarrowPages) {
  TFakePages pages{{{600, 800}, {300, 400}}};
  TzpLayoutParams p;
  p.BoxWidth = 824;
  p.BoxHeight = 600;
  const TzpLayout l = Layout(pages, p);
  // The box less a 12 pixel margin on both sides leaves 800 pixels, and the widest page needs 600
  // * 4/3 = 800, so the zoom is 1. The second page is then 400 wide and has 200 free on either
  // side.
  EXPECT_NEAR(l.Zoom, 800.0 / (600 * 4.0 / 3), 1e-9);
  EXPECT_FLOAT_EQ(l.Pages[0].Rect.Left, 12);
  EXPECT_FLOAT_EQ(l.Pages[0].Rect.Width(), 800);
  EXPECT_FLOAT_EQ(l.Pages[0].Rect.Top, 12);
  EXPECT_FLOAT_EQ(l.Pages[1].Rect.Left, 12 + 200);  // centred
  EXPECT_FLOAT_EQ(l.ContentWidth, 824);             // exactly the box: no horizontal bar
  EXPECT_FLOAT_EQ(l.ContentHeight, 12 + l.Pages[0].Rect.Height() + 12 + l.Pages[1].Rect.Height() + 12);
}

TEST(PageViewCore, FitPageTakesTheCurrentPagesHeight) {
  TFakePages pages{{{600, 300}, {600, 1200}}};
  TzpLayoutParams p;
  p.BoxWidth = 824;
  p.BoxHeight = 424;
  p.Mode = zmFitPage;
  p.CurrentPage = 1;
  // The height left is 424 - 24 = 400 pixels and page 1 needs 1600 at zoom 1, which gives 0.25.
  // The width alone would allow 1.
  EXPECT_NEAR(Layout(pages, p).Zoom, 400.0 / (1200 * 4.0 / 3), 1e-9);
  p.CurrentPage = 0;
  EXPECT_NEAR(Layout(pages, p).Zoom, 800.0 / (600 * 4.0 / 3), 1e-9);  // the width limits
}

TEST(PageViewCore, TwoPerRowFormsRowsWithAndWithoutCover) {
  TFakePages pages{{{300, 400}, {300, 400}, {300, 400}, {300, 400}, {300, 400}}};
  struct TCase {
    bool Cover;
    std::vector<int> RowOf;
  } cases[] = {{false, {0, 0, 1, 1, 2}}, {true, {0, 1, 1, 2, 2}}};
  // With a cover the first page has row 0 to itself and pairing starts at the second page. Without
  // one the fifth page is left over at the end.
  for (const TCase& c : cases) {
    TzpLayoutParams p;
    p.BoxWidth = 1000;
    p.BoxHeight = 600;
    p.Mode = zmCustom;
    p.TwoPage = true;
    p.Cover = c.Cover;
    const TzpLayout l = Layout(pages, p);
    const float rowH = 400 * 4.0f / 3 + 12;
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(l.Pages[i].Rect.Top, 12 + rowH * c.RowOf[i]) << c.Cover << i;
    // A lone page in a row is centred.
    const size_t lone = c.Cover ? 0 : 4;
    EXPECT_FLOAT_EQ((l.Pages[lone].Rect.Left + l.Pages[lone].Rect.Right) / 2, l.ContentWidth / 2);
  }
  // Fit width with two per row fits two widest pages and 9 points.
  TzpLayoutParams p;
  p.BoxWidth = 1000;
  p.BoxHeight = 600;
  p.TwoPage = true;
  // Two 300 point pages and the gap make 609 points, or 812 pixels at zoom 1, so 976 usable pixels
  // give about 1.2.
  EXPECT_NEAR(Layout(pages, p).Zoom, 976.0 / (609 * 4.0 / 3), 1e-9);
  // One page with two per row lays out like one per row.
  TFakePages one{{{300, 400}}};
  // A fixed zoom is needed here, as fit width would stretch the page until there was nothing left
  // to centre.
  p.Mode = zmCustom;
  p.Zoom = 1;
  EXPECT_FLOAT_EQ(Layout(one, p).Pages[0].Rect.Left, 12 + (976 - 400) / 2.0f);
}

TEST(PageViewCore, EmptyDocumentAndRotation) {
  TFakePages none;
  TzpLayoutParams p;
  p.BoxWidth = 500;
  p.BoxHeight = 500;
  const TzpLayout l = Layout(none, p);
  EXPECT_TRUE(l.Pages.empty());
  // With no pages the height is the single top margin, and asking for the nearest page still gives
  // -1.
  EXPECT_FLOAT_EQ(l.ContentHeight, 12);
  EXPECT_EQ(ZpPageAt(l.Pages, {10, 10}, true), -1);

  TFakePages pages{{{300, 600}}};
  p.Mode = zmCustom;
  p.Rotation = 90;
  const TzpLayout r = Layout(pages, p);
  EXPECT_FLOAT_EQ(r.Pages[0].Rect.Width(), 800);  // sides swapped
  EXPECT_FLOAT_EQ(r.Pages[0].Rect.Height(), 400);
}

TEST(PageViewCore, PageAtVisiblePagesAndTheNearestCentre) {
  std::vector<TzpPageInfo> pages(4);
  // The pages span 12 to 112, 124 to 224, 236 to 336 and 348 to 448 vertically, with gaps of 12.
  // In the first gap, 118 is 6 away from both neighbours, while 121 is 9 below page 0 and 3 above
  // page 1.
  for (int i = 0; i < 4; ++i) pages[static_cast<size_t>(i)].Rect = {12, 12 + 112.0f * i, 112, 112 + 112.0f * i};
  EXPECT_EQ(ZpPageAt(pages, {50, 50}, false), 0);
  EXPECT_EQ(ZpPageAt(pages, {50, 118}, false), -1);  // in the gap
  EXPECT_EQ(ZpPageAt(pages, {50, 118}, true), 0);    // tie: the earlier page
  EXPECT_EQ(ZpPageAt(pages, {50, 121}, true), 1);
  EXPECT_EQ(ZpPageAt(pages, {500, 240}, true), 2);
  EXPECT_EQ(ZpVisiblePages(pages, {0, 100, 200, 250}), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(ZpVisiblePages(pages, {0, 113, 200, 120}), std::vector<int32_t>{});
  EXPECT_EQ(ZpNearestToCentre(pages, {0, 1, 2}, 170), 1);
  // The centres of pages 0 and 2 are at 62 and 286, both 112 away from 174.
  EXPECT_EQ(ZpNearestToCentre(pages, {0, 2}, 174), 0);  // equal distance: the earlier page
  EXPECT_EQ(ZpNearestToCentre(pages, {}, 170), -1);
}

TEST(PageViewCore, HoldLastsFromTheLastStepButNotPastTheLimit) {
  TzpRenderHold h;
  EXPECT_FALSE(h.Holding(0));
  h.Hold(1000);
  h.Hold(1100);
  // The hold ends 180 ms after the latest step: 1100 + 180 = 1280, with the end itself no longer
  // held.
  EXPECT_TRUE(h.Holding(1279));
  EXPECT_FALSE(h.Holding(1280));
  // The last step is at 2500 and would hold until 2680, but the limit counted from the first step
  // at 2000 cuts it off at 2600.
  for (uint64_t t = 2000; t < 2600; t += 100) h.Hold(t);
  EXPECT_TRUE(h.Holding(2599));
  EXPECT_FALSE(h.Holding(2600));  // 600 ms after the first step even though steps went on
  h.Hold(3000);                   // a new hold after the old one ran out starts afresh
  EXPECT_TRUE(h.Holding(3100));
}

// Gives a null image when no surface could be made.
ISkImage Blank(int32_t w, int32_t h) {
  ISkSurface s = TSkSurface::MakeRaster(w, h);
  return s ? s->MakeImageSnapshot() : nullptr;
}

// Counts the calls to each callback. Both callbacks write through a pointer to the log, so it must
// outlive every step that uses them.
struct TRenderLog {
  int Whole = 0, Rects = 0;
  double LastWholeScale = 0;
  // The width and height are the page's pixels at the given scale. When the cache asks for another
  // scale the image shrinks or grows with it: 800 x 1000 at scale 2 becomes 400 x 500 at 1.
  // Rounding up keeps a thin page at least one pixel high.
  TzpRenderWholeFunc WholeFunc(int32_t w, int32_t h, double scale) {
    return [this, w, h, scale](int32_t, double s) {
      ++Whole;
      LastWholeScale = s;
      return Blank(static_cast<int32_t>(std::ceil(w * s / scale)), static_cast<int32_t>(std::ceil(h * s / scale)));
    };
  }
  TzpRenderRectFunc RectFunc() {
    return [this](int32_t, double, const TRect& r) {
      ++Rects;
      return Blank(r.Width(), r.Height());
    };
  }
};

TEST(PageViewCore, SmallPagesKeepOneImageAndHugePagesTheirVisibleTiles) {
  TzpPageCache cache;
  TRenderLog log;
  cache.RenderStep(0, 1, 2, {0, 0, 100, 100}, 800, 1000, log.WholeFunc(800, 1000, 2), log.RectFunc());
  EXPECT_FALSE(cache.NeedsRender(0, 1, 2, {0, 0, 100, 100}));
  EXPECT_TRUE(cache.NeedsRender(0, 2, 2, {}));       // newer version
  EXPECT_TRUE(cache.NeedsRender(0, 1, 2.002, {}));   // other scale
  // A scale difference of 0.0009 still counts as the same scale and one of 0.002 does not, so tiny
  // rounding differences in the zoom cause no new rendering.
  EXPECT_FALSE(cache.NeedsRender(0, 1, 2.0009, {}));
  EXPECT_FALSE(cache.Find(0)->Tiled);

  // 20000 × 30000 pixels: a backdrop within the cap, then the visible tiles nearest the centre first.
  const TRect visible{1000, 1000, 2100, 1600};
  TzpPageCache big;
  big.RenderStep(1, 1, 10, visible, 20000, 30000, log.WholeFunc(20000, 30000, 10), log.RectFunc());
  // This pointer is read again after later steps, which relies on RenderStep updating the page's
  // entry in place.
  const TzpCacheEntry* e = big.Find(1);
  ASSERT_TRUE(e && e->Tiled && e->Image);
  EXPECT_LE(static_cast<double>(e->Image->Width()) * e->Image->Height(), kZpMaxPageImagePixels * 1.001);
  EXPECT_TRUE(big.NeedsRender(1, 1, 10, visible));
  EXPECT_FALSE(big.NeedsRender(1, 1, 10, {}));  // without a viewport the backdrop is enough
  // The first step made just the backdrop, so the whole-page callback can be null from here on.
  // Each further step adds one tile.
  big.RenderStep(1, 1, 10, visible, 20000, 30000, nullptr, log.RectFunc());
  ASSERT_EQ(e->Tiles.size(), 1u);
  // The key is column, then row. The numbers fit tiles of 512 pixels: column 3 has its centre at
  // 1792, 242 from 1550, while column 2 has it at 1280, 270 away.
  EXPECT_EQ(e->Tiles.begin()->first, (std::pair<int32_t, int32_t>{3, 2}));  // nearest the centre (1550, 1300)
  // The counter makes a cache that never finishes fail the checks below instead of hanging the
  // test.
  int guard = 0;
  while (big.NeedsRender(1, 1, 10, visible) && ++guard < 100)
    big.RenderStep(1, 1, 10, visible, 20000, 30000, nullptr, log.RectFunc());
  EXPECT_EQ(e->Tiles.size(), ZpTilesIn(visible, 20000, 30000).size());
  EXPECT_EQ(e->Tiles.size(), 12u);  // columns 1 to 4, rows 1 to 3
  // A zoom step above the cap keeps the backdrop and renders no new one.
  const int wholeBefore = log.Whole;
  big.RenderStep(1, 1, 12, visible, 24000, 36000, log.WholeFunc(24000, 36000, 12), log.RectFunc());
  EXPECT_EQ(log.Whole, wholeBefore);
  EXPECT_TRUE(big.Find(1)->Image);
}

TEST(PageViewCore, AStripPageIsTiledAndItsBackdropStaysWithinTheSurfaceLimit) {
  TzpPageCache cache;
  TRenderLog log;
  // The strip has just 2 million pixels but is 100000 wide, so the side length forces the tiling.
  // To stay within 16384 the backdrop needs a scale of about 0.16 or less.
  cache.RenderStep(0, 1, 1, {0, 0, 800, 20}, 100000, 20, log.WholeFunc(100000, 20, 1), log.RectFunc());
  const TzpCacheEntry* e = cache.Find(0);
  ASSERT_TRUE(e && e->Tiled && e->Image);
  EXPECT_LE(e->Image->Width(), 16384);
  EXPECT_LE(log.LastWholeScale, 1);
}

TEST(PageViewCore, AFailedRenderingIsNotTriedAgainUntilScaleOrVersionChange) {
  TzpPageCache cache;
  int calls = 0;
  auto raising = [&](int32_t, double) -> ISkImage {
    ++calls;
    throw std::runtime_error("kaputt");
  };
  // RenderStep has to catch the exception itself. The tile callback can be null because a page
  // this small is not tiled.
  cache.RenderStep(3, 1, 1, {}, 100, 100, raising, nullptr);
  EXPECT_TRUE(cache.Find(3)->Failed);
  EXPECT_FALSE(cache.Find(3)->Image);
  // The entry has no image, yet it must not ask for one again, or a broken page would be rendered
  // over and over.
  EXPECT_FALSE(cache.NeedsRender(3, 1, 1, {0, 0, 100, 100}));
  EXPECT_TRUE(cache.NeedsRender(3, 1, 1.5, {}));
  EXPECT_TRUE(cache.NeedsRender(3, 2, 1, {}));
  EXPECT_EQ(calls, 1);
  // A failing tile marks the whole tiled entry failed.
  TzpPageCache big;
  TRenderLog log;
  big.RenderStep(0, 1, 10, {0, 0, 600, 600}, 20000, 30000, log.WholeFunc(20000, 30000, 10), log.RectFunc());
  // The backdrop from the step before succeeded, so it is the tile callback that throws here.
  big.RenderStep(0, 1, 10, {0, 0, 600, 600}, 20000, 30000, nullptr,
                 [](int32_t, double, const TRect&) -> ISkImage { throw std::runtime_error("kaputt"); });
  EXPECT_TRUE(big.Find(0)->Failed);
  EXPECT_FALSE(big.NeedsRender(0, 1, 10, {0, 0, 600, 600}));
}

TEST(PageViewCore, EvictionKeepsThreePagesAroundTheVisibleAndTheBudgetDropsTheFarthest) {
  TzpPageCache cache;
  TRenderLog log;
  for (int32_t k = 0; k < 20; ++k) cache.RenderStep(k, 1, 1, {}, 100, 100, log.WholeFunc(100, 100, 1), nullptr);
  // Visible pages 10 and 11 keep three neighbours on either side, hence 7 to 14.
  cache.Evict({10, 11}, {});
  EXPECT_EQ(cache.Pages(), (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 13, 14}));
  // Room for three images of 100 x 100 at four bytes a pixel, 120000 bytes. Both visible pages
  // must survive; pages 9 and 12 are equally far, so the test leaves open which one is the third.
  cache.SetBudget(100 * 100 * 4 * 3);
  cache.EnforceBudget({10, 11}, {});
  ASSERT_EQ(cache.Count(), 3);
  EXPECT_TRUE(cache.Find(10) && cache.Find(11));
  EXPECT_LE(cache.Bytes(), cache.Budget());
  cache.Evict({}, {});
  EXPECT_EQ(cache.Count(), 0);
}

TpdfTextChar Ch(const std::string& t, double x, double baseline, double size = 10, bool synthetic = false) {
  TpdfTextChar c;
  c.Text = t;
  c.Quad = TpdfQuad::FromRect(TpdfRect::Create(x, baseline - size * 0.2, x + size * 0.5, baseline + size * 0.8));
  c.Origin = {x, baseline};
  c.Synthetic = synthetic;
  return c;
}

TEST(PageViewCore, SelectionRunsLineByLine) {
  // "ab  " on one line (trailing real space), a superscript "2", then "cd" on the next line.
  std::vector<TpdfTextChar> chars = {Ch("a", 10, 700),       Ch("b", 15, 700),  Ch(" ", 20, 700),
                                     Ch("2", 25, 703, 6),    Ch("\n", 0, 0, 10, true),
                                     Ch("c", 10, 680),       Ch(" ", 15, 680, 10, true), Ch("d", 20, 680)};
  // Both ends of the range are included. The first line ends at 28 because the superscript starts
  // at 25 and is 6 * 0.5 = 3 wide.
  const auto rects = ZpSelectionRects(chars, 0, 7);
  ASSERT_EQ(rects.size(), 2u);  // the superscript stays in its line
  EXPECT_DOUBLE_EQ(rects[0].Left, 10);
  EXPECT_DOUBLE_EQ(rects[0].Right, 28);
  EXPECT_DOUBLE_EQ(rects[1].Bottom, 678);
  EXPECT_EQ(ZpSelectedText(chars, 0, 7), "ab 2\nc d");
  // A space at the end of the selection stays, since no further line follows it.
  EXPECT_EQ(ZpSelectedText(chars, 0, 2), "ab ");
  EXPECT_EQ(ZpSelectedText(chars, 1, 5), "b 2\nc");
  // There is no line break character here: the break in the result comes from the baseline
  // dropping from 700 to 680.
  std::vector<TpdfTextChar> trailing = {Ch("a", 10, 700), Ch(" ", 15, 700), Ch("c", 10, 680)};
  EXPECT_EQ(ZpSelectedText(trailing, 0, 2), "a\nc");  // spaces at a line's end go
  EXPECT_TRUE(ZpSelectionRects(chars, 5, 4).empty());

  auto text = TpdfPageText::FromChars(chars);
  EXPECT_EQ(ZpCharIndexAt(*text, {16, 702}), 1);   // on "b"
  // The point is 9 below the box of "a" and 1 above the box of "c".
  EXPECT_EQ(ZpCharIndexAt(*text, {12, 689}), 5);   // between the lines: vertical distance weighs four times
  // The space ends at 25, so it is 35 away at the same height. The superscript is nearer across,
  // 32, but starts 1.8 higher, which weighs 7.2 and brings it to 39.2.
  EXPECT_EQ(ZpCharIndexAt(*text, {60, 700}), 2);   // right of the line: the nearest on the baseline wins
}

TEST(PageViewCore, SearchSteppingWrapsAndSkipsPagesThatAreGone) {
  std::vector<TzpSearchHit> hits = {{1, {}}, {5, {}}, {7, {}}};
  struct TCase {
    int32_t From;
    bool Back;
    int32_t PageCount;
    int32_t Expect;
  } cases[] = {
      {-1, false, 10, 0}, {0, false, 10, 1}, {2, false, 10, 0}, {0, true, 10, 2},
      {0, false, 6, 1},   {1, false, 6, 0},  {0, true, 6, 1},   {0, false, 1, -1},
  };
  // From -1 the first step forward takes hit 0. With 6 pages the hit on page 7 is passed over, so
  // stepping back from hit 0 gives 1, and with 1 page no hit is left and the result is -1.
  for (const TCase& c : cases)
    EXPECT_EQ(ZpStepHit(hits, c.From, c.Back, c.PageCount), c.Expect) << c.From << c.Back << c.PageCount;
  // The result is a starting point for ZpStepHit: a step forward from 0 reaches hit 1 on page 5.
  // From -1 it reaches hit 0, which also covers page 9, with no hits after it.
  EXPECT_EQ(ZpHitBefore(hits, 3), 0);  // from page 3 the hit on page 5 comes first
  EXPECT_EQ(ZpHitBefore(hits, 0), -1);
  EXPECT_EQ(ZpHitBefore(hits, 9), -1);
}

TEST(PageViewCore, PaintingPutsSheetShadowBorderHitsAndSelectionInPlace) {
  std::vector<TzpPageInfo> pages(2);
  pages[0].Rect = {20, 20, 120, 120};
  // The matrix gives pixels inside the page and Rect then moves them by 20. The first hit, y 80 to
  // 90, becomes rows 10 to 20 of the page and 30 to 40 of the bitmap.
  pages[0].M = TpdfMatrix::Create(1, 0, 0, -1, 0, 100);  // 100 × 100 points at 1 pixel
  pages[0].Inv = pages[0].M.Invert();
  // The matrices can be shared because they do not contain the page's position; only Rect differs.
  pages[1] = pages[0];
  pages[1].Rect = {20, 132, 120, 232};
  std::vector<TzpSearchHit> hits = {{0, {TpdfQuad::FromRect(TpdfRect::Create(10, 80, 30, 90))}},
                                    {0, {TpdfQuad::FromRect(TpdfRect::Create(50, 80, 70, 90))}},
                                    {9, {TpdfQuad::FromRect(TpdfRect::Create(10, 10, 90, 90))}}};
  TzpPaintState s;
  s.Background = 0xFF808080;
  s.Accent = 0xFF0000FF;
  s.Width = 200;
  s.Height = 260;
  s.Pages = &pages;
  s.Visible = {0, 1};
  s.Hits = &hits;
  s.HitIndex = 1;
  s.SelPage = 0;
  s.SelRects = {TpdfRect::Create(10, 40, 40, 50)};
  TBitmap bmp(200, 260);
  ZpPaintPageView(bmp.Canvas(), s);
  // Lets each channel differ by 2, as blending may round differently from the sums here.
  auto near = [](TAlphaColor a, TAlphaColor b) {
    for (int sh = 0; sh < 32; sh += 8)
      if (std::abs(static_cast<int>((a >> sh) & 255) - static_cast<int>((b >> sh) & 255)) > 2) return false;
    return true;
  };
  // Blends a translucent colour over an opaque one, channel by channel. Blue with alpha 80 over
  // white leaves red and green at 255 * (1 - 80/255) = 175 and blue at 255.
  auto over = [](TAlphaColor top, TAlphaColor under) {
    const double a = (top >> 24) / 255.0;
    TAlphaColor out = 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) {
      const double v = ((top >> sh) & 255) * a + ((under >> sh) & 255) * (1 - a);
      out |= static_cast<TAlphaColor>(std::lround(v)) << sh;
    }
    return out;
  };
  EXPECT_TRUE(near(bmp.Pixel(5, 5), 0xFF808080));
  EXPECT_TRUE(near(bmp.Pixel(70, 70), 0xFFFFFFFF));  // sheet
  EXPECT_TRUE(near(bmp.Pixel(121, 60), over(kZpShadowColor, 0xFF808080)));
  EXPECT_TRUE(near(bmp.Pixel(60, 20), over(kZpBorderColor, 0xFFFFFFFF)));
  EXPECT_TRUE(near(bmp.Pixel(40, 35), over(kZpHitColor, 0xFFFFFFFF)));         // other hit
  EXPECT_TRUE(near(bmp.Pixel(80, 35), over(kZpCurrentHitColor, 0xFFFFFFFF)));  // current hit
  EXPECT_TRUE(near(bmp.Pixel(45, 75), over(ZpWithAlpha(s.Accent, 80), 0xFFFFFFFF)));  // selection
  // Drawn on page 1 by mistake, that hit would cover 30 to 110 across and 142 to 222 down, and so
  // this pixel.
  EXPECT_TRUE(near(bmp.Pixel(70, 180), 0xFFFFFFFF));  // the hit of a page that is gone is not drawn
}

}  // namespace
