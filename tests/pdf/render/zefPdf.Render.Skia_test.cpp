/*
 * Tests a Skia raster device by drawing small scenes and reading single pixels back from a
 * snapshot. Each test opens a page, which also discards what the device drew before, then issues
 * fills, strokes, images, groups or masks and compares RGBA bytes with values worked out by hand
 * or with a directly drawn surface. Groups, mask captures and masked layers are begin/end pairs,
 * and a captured mask must be ended before it can be applied. Probes sit well inside shapes where
 * exact values are expected, so that antialiased edges do not disturb them.
 */
#include "pdf/render/zefPdf.Render.Skia.h"

#include <gtest/gtest.h>

#include <array>

#include "pdf/core/zefPdf.Objects.h"

namespace {

using TPx = std::array<int, 4>;

// Finds the pixel in tightly packed rows of four bytes: (5, 30) on a page 100 wide starts at byte
// (30 * 100 + 5) * 4 = 12020. The coordinates are not checked, so they must lie on the page.
TPx At(TpdfSkiaDevice& d, int x, int y) {
  TBytes px = PdfSkImagePixels(d.Snapshot());
  ISkImage img = d.Snapshot();
  size_t i = (static_cast<size_t>(y) * img->Width() + x) * 4;
  return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

void Near(const TPx& a, const TPx& b, int tol, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

TpdfPath Rect(double x, double y, double w, double h) {
  TpdfPath p;
  p.Rect(x, y, w, h);
  return p;
}

const TpdfRGBA kWhite{1, 1, 1, 1}, kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1};
const TpdfMatrix kId = TpdfMatrix::Identity();

TEST(SkiaDevice, ConversionsAndBlendNames) {
  EXPECT_EQ(RgbaToAlphaColor({1, 0.5, 0, 1}), 0xFFFF8000u);
  // Components are clamped to 0..1 before packing as AARRGGBB: 2 becomes FF, -1 becomes 00, and
  // 0.5 * 255 = 127.5 rounds up to 80.
  EXPECT_EQ(RgbaToAlphaColor({2, -1, 0.5, 0.5}), 0x80FF0080u);
  EXPECT_EQ(SkBlendModeFromName("Multiply"), TSkBlendMode::Multiply);
  // The lookup is case-sensitive, and a name it does not know falls back to SrcOver.
  EXPECT_EQ(SkBlendModeFromName("multiply"), TSkBlendMode::SrcOver);
  for (const char* n : {"Normal", "Compatible", ""}) EXPECT_FALSE(MakeFillPaint(kRed, n).HasBlendMode()) << n;
  EXPECT_TRUE(MakeFillPaint(kRed, "Luminosity").HasBlendMode());
  TMatrix m = MatrixToSk(TpdfMatrix::Create(1, 2, 3, 4, 5, 6));
  // The six PDF values fill the matrix row by row, so the third lands in m21 and the last, the y
  // translation, in m32.
  EXPECT_EQ(m.m21, 3);
  EXPECT_EQ(m.m32, 6);
}

TEST(SkiaDevice, PageBackgroundAndSizeLimit) {
  TpdfSkiaDevice d;
  d.BeginPage(10, 10, {0, 0, 0, 0});
  Near(At(d, 5, 5), {0, 0, 0, 0}, 0, "transparent page");
  d.BeginPage(10, 10, kWhite);
  Near(At(d, 5, 5), {255, 255, 255, 255}, 0, "white page");
  // Only 400,000 pixels in area, far fewer than the 5000 x 4000 page used further down, so it is
  // the side length that is refused.
  EXPECT_THROW(d.BeginPage(40000, 10, kWhite), EpdfError);
}

TEST(SkiaDevice, StrokesAtLeastOnePixelAndDashes) {
  TpdfSkiaDevice d;
  d.BeginPage(100, 40, kWhite);
  TpdfPath line;
  line.MoveTo(0, 10);
  line.LineTo(100, 10);
  TpdfStrokeStyle thin;
  thin.Width = 0;
  d.StrokePath(line, kId, thin, kBlack, "");
  // The line lies on a pixel edge. The limit of 160 accepts a pixel half covered by a one-pixel
  // stroke (about 128) as well as a black one.
  EXPECT_LT(At(d, 50, 10)[0], 160);  // a zero width still paints a device pixel
  TpdfPath l2;
  l2.MoveTo(0, 30);
  l2.LineTo(100, 30);
  TpdfStrokeStyle dash;
  dash.Width = 4;
  dash.Dash = {-10};  // odd count and negative: [10 10]
  d.StrokePath(l2, kId, dash, kBlack, "");
  // The dash is on for x 0 to 10 and off for 10 to 20. A width of 4 covers y 28 to 32, so row 30
  // is fully inside the stroke and needs no tolerance.
  Near(At(d, 5, 30), {0, 0, 0, 255}, 0, "dash on");
  Near(At(d, 15, 30), {255, 255, 255, 255}, 0, "dash off");
  TpdfStrokeStyle zeros;
  zeros.Width = 4;
  zeros.Dash = {0, 0};  // solid
  TpdfPath l3;
  l3.MoveTo(0, 20);
  l3.LineTo(100, 20);
  d.StrokePath(l3, kId, zeros, kBlue, "");
  Near(At(d, 15, 20), {0, 0, 255, 255}, 0, "zero dash strokes solid");
}

TEST(SkiaDevice, GradientExtends) {
  TpdfGradient g;
  g.Kind = gkAxial;
  // The axis runs from x = 25 to x = 75, leaving 25 pixels on either side where only an extend can
  // paint.
  g.Coords[0] = 25;
  g.Coords[2] = 75;
  g.Positions = {0, 1};
  g.Colors = {kRed, kBlue};
  g.ExtendEnd = true;
  TpdfSkiaDevice d;
  d.BeginPage(100, 10, {0, 0, 0, 0});
  d.FillGradient(Rect(0, 0, 100, 10), kId, g, 1, "");
  EXPECT_EQ(At(d, 5, 5)[3], 0);            // transparent before the start
  Near(At(d, 95, 5), {0, 0, 255, 255}, 0, "clamped after the end");
  g.ExtendEnd = false;
  // A fresh page is needed here, or x = 95 would still hold the blue of the extended gradient.
  d.BeginPage(100, 10, {0, 0, 0, 0});
  d.FillGradient(Rect(0, 0, 100, 10), kId, g, 1, "");
  EXPECT_EQ(At(d, 95, 5)[3], 0);
  // Leaves one colour for two positions. The page is not restarted, so the alpha of 255 at the
  // centre comes from the previous fill and shows that the call did not erase it.
  g.Colors.pop_back();
  d.FillGradient(Rect(0, 0, 100, 10), kId, g, 1, "");  // fewer than two colours: nothing
  EXPECT_EQ(At(d, 50, 5)[3], 255);
}

TEST(SkiaDevice, ImagesAndStencils) {
  TpdfBitmap b;
  b.Width = 2;
  b.Height = 1;
  b.Pixels = std::make_shared<const TBytes>(TBytes{0, 0, 0, 255, 255, 255, 255, 255});
  TpdfSkiaDevice d;
  d.BeginPage(40, 10, kWhite);
  // The unit square mapped to 40 × 10 device pixels: 20 × enlargement, nearest neighbour.
  d.DrawImage(b, TpdfMatrix::Create(40, 0, 0, 10, 0, 0), kBlack, 1, false, "");
  // Columns 19 and 20 are the last of the black sample and the first of the white one; smoothing
  // would turn them grey.
  EXPECT_EQ(At(d, 19, 5)[0], 0);
  EXPECT_EQ(At(d, 20, 5)[0], 255);
  TpdfBitmap s;
  s.Width = 1;
  s.Height = 1;
  s.IsStencil = true;
  // Both stencil draws share this Id but differ in colour, so a coloured result remembered by Id
  // alone would show red again in the second.
  s.Id = 77;
  s.Pixels = std::make_shared<const TBytes>(TBytes{0, 0, 0, 255});
  d.DrawImage(s, TpdfMatrix::Create(10, 0, 0, 10, 0, 0), kRed, 1, false, "");
  Near(At(d, 5, 5), {255, 0, 0, 255}, 0, "red stencil");
  d.DrawImage(s, TpdfMatrix::Create(10, 0, 0, 10, 0, 0), kBlue, 1, false, "");
  Near(At(d, 5, 5), {0, 0, 255, 255}, 0, "the same stencil in blue");
  // A bitmap without size or pixels must be accepted without an exception; no pixel is checked
  // afterwards.
  TpdfBitmap empty;
  d.DrawImage(empty, kId, kRed, 1, false, "");
}

// Small fills repeat through the coverage cache: each copy must match the same path filled
// directly (place, colour and fill rule), also when it comes from the cache with another colour.
TEST(SkiaDevice, RepeatedSmallFillsMatchDirectFills) {
  // A self-overlapping star: winding fills its centre, even-odd leaves it empty.
  TpdfPath star;
  star.MoveTo(20, 0);
  star.LineTo(32, 38);
  star.LineTo(0, 14);
  star.LineTo(40, 14);
  star.LineTo(8, 38);
  star.Close();
  // The draws of a row lie 50 whole pixels apart and share their subpixel offset, so the same
  // coverage fits all three. The last draw has an offset of its own.
  struct TDraw {
    double X, Y;  // on quarter pixels, where the cache places exactly
    bool EvenOdd;
    TpdfRGBA Color;
  } draws[] = {{3.25, 2.5, false, kRed},  {53.25, 2.5, false, kBlue}, {103.25, 2.5, false, kBlack},
               {3.75, 52, true, kBlue},   {53.75, 52, true, kRed},    {103.75, 52, true, kBlack},
               {153.5, 52.25, false, kRed}};
  TpdfSkiaDevice d;
  d.BeginPage(200, 100, kWhite);
  ISkSurface ref = TSkSurface::MakeRaster(200, 100);
  ref->Canvas()->Clear(0xFFFFFFFF);
  for (const auto& dr : draws) {
    const TpdfMatrix m = TpdfMatrix::Create(0.9, 0, 0.1, 1, dr.X, dr.Y);
    d.FillPath(star, m, dr.EvenOdd, dr.Color, "");
    // The reference transforms the path first and draws it straight on a canvas, bypassing the
    // device and with it the cache.
    ref->Canvas()->DrawPath(PathToSkPath(star.Transformed(m), dr.EvenOdd), MakeFillPaint(dr.Color, ""));
  }
  TBytes got = PdfSkImagePixels(d.Snapshot()), want = PdfSkImagePixels(ref->MakeImageSnapshot());
  // Must stop the test on a mismatch, because the loop below indexes both buffers by the size of
  // the first.
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 2);
  // The star's centre, about (20, 20), maps to x = 0.9 * 20 + 0.1 * 20 + 53.75 = 73.75 and y = 20
  // + 52 = 72, so this pixel lies in the inner pentagon of the second even-odd star.
  Near(At(d, 73, 74), {255, 255, 255, 255}, 2, "even-odd centre stays empty");
  Near(At(d, 73, 24), {0, 0, 255, 255}, 2, "winding centre filled in the second colour");
}

TEST(SkiaDevice, KnockoutGroupReplacesWithinTheGroup) {
  TpdfSkiaDevice d;
  d.BeginPage(20, 10, kWhite);
  d.BeginGroup(1, "", true);
  d.FillPath(Rect(0, 0, 20, 10), kId, false, kRed, "");
  d.FillPath(Rect(0, 0, 10, 10), kId, false, {0, 0, 1, 0.5}, "");
  d.EndGroup();
  // Half-transparent blue replaces the red inside the group, then composites over white.
  Near(At(d, 5, 5), {128, 128, 255, 255}, 2, "knockout");
  Near(At(d, 15, 5), {255, 0, 0, 255}, 0, "untouched");
  d.BeginPage(20, 10, kWhite);
  d.BeginGroup(1, "", false);
  d.FillPath(Rect(0, 0, 20, 10), kId, false, kRed, "");
  d.FillPath(Rect(0, 0, 10, 10), kId, false, {0, 0, 1, 0.5}, "");
  d.EndGroup();
  // Here the blue mixes with the opaque red below it, half of each, and no white shows through.
  Near(At(d, 5, 5), {128, 0, 128, 255}, 2, "no knockout");
}

TEST(SkiaDevice, SoftMasks) {
  TpdfSkiaDevice d;
  d.BeginPage(20, 10, kWhite);
  // A luminosity mask over a white backdrop with no content lets everything through.
  d.BeginSoftMask(true, kWhite);
  TpdfSoftMask full = d.EndSoftMask({});
  ASSERT_TRUE(full);
  d.BeginMasked(full);
  d.FillPath(Rect(0, 0, 20, 10), kId, false, kRed, "");
  d.EndMasked(full);
  Near(At(d, 5, 5), {255, 0, 0, 255}, 0, "full mask");
  // An alpha mask whose content covers the left half.
  d.BeginPage(20, 10, kWhite);
  d.BeginSoftMask(false, kBlack);
  d.FillPath(Rect(0, 0, 10, 10), kId, false, kBlack, "");
  // Every entry is 255, so if this table were applied the mask would let everything through and
  // the right half would turn blue. The white probe at x = 15 proves that it is not.
  TBytes tooShort(255, 255);
  TpdfSoftMask half = d.EndSoftMask(tooShort);  // 255 entries: ignored
  d.BeginMasked(half);
  d.FillPath(Rect(0, 0, 20, 10), kId, false, kBlue, "");
  d.EndMasked(half);
  Near(At(d, 5, 5), {0, 0, 255, 255}, 0, "inside the mask");
  Near(At(d, 15, 5), {255, 255, 255, 255}, 0, "outside the mask");
  // An inverting transfer function.
  d.BeginPage(20, 10, kWhite);
  d.BeginSoftMask(false, kBlack);
  d.FillPath(Rect(0, 0, 10, 10), kId, false, kBlack, "");
  // The table is indexed by mask value, and it also applies where nothing was drawn: 0 becomes 255
  // on the right half, which therefore shows the fill.
  TBytes invert(256);
  for (int i = 0; i < 256; ++i) invert[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  TpdfSoftMask inv = d.EndSoftMask(invert);
  d.BeginMasked(inv);
  d.FillPath(Rect(0, 0, 20, 10), kId, false, kBlue, "");
  d.EndMasked(inv);
  Near(At(d, 5, 5), {255, 255, 255, 255}, 0, "inverted inside");
  Near(At(d, 15, 5), {0, 0, 255, 255}, 0, "inverted outside");
  EXPECT_EQ(d.EndSoftMask({}), nullptr);  // no capture open
}

TEST(SkiaDevice, LargeMasksAreScaledDown) {
  TpdfSkiaDevice d;
  d.BeginPage(5000, 4000, {0, 0, 0, 0});
  d.BeginSoftMask(false, kBlack);
  d.FillPath(Rect(0, 0, 5000, 4000), kId, false, kBlack, "");
  TpdfSoftMask m = d.EndSoftMask({});
  auto* sm = dynamic_cast<TSkSoftMask*>(m.get());
  ASSERT_TRUE(sm);
  // The page has 20 million pixels and the mask about 16 million: the scale is the square root of
  // 16/20, 0.8944, and 5000 and 4000 times that, rounded up, give 4473 and 3578.
  EXPECT_EQ(sm->Image->Width(), 4473);
  EXPECT_EQ(sm->Image->Height(), 3578);
  EXPECT_NEAR(sm->Scale, 0.894, 0.001);
}

// A mask is captured inside the clip and keeps an image of the part that differs from its
// backdrop only; everywhere else it has the backdrop's value.
TEST(SkiaDevice, MasksKeepOnlyThePartThatDiffers) {
  struct {
    const char* Name;
    bool Luminosity;
    TpdfRGBA Backdrop;
    TPx Outside;  // the blue fill where the mask has its backdrop value
  } cases[] = {
      {"luminosity over white", true, kWhite, {0, 0, 255, 255}},
      {"luminosity over black", true, kBlack, {255, 255, 255, 255}},
      {"alpha", false, kBlack, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TpdfSkiaDevice d;
    d.BeginPage(400, 300, kWhite);
    d.Save();
    d.ClipPath(Rect(100, 100, 40, 30), kId, false);
    d.BeginSoftMask(c.Luminosity, c.Backdrop);
    // Grey for a luminosity mask (half through), opaque for an alpha mask (fully through).
    d.FillPath(Rect(110, 110, 10, 10), kId, false, {0.5, 0.5, 0.5, 1}, "");
    TpdfSoftMask m = d.EndSoftMask({});
    // Lifts the clip before the mask is used, so that the page-wide fill reaches (300, 50) and
    // shows what the mask holds outside the area it was captured in.
    d.Restore();
    auto* sm = dynamic_cast<TSkSoftMask*>(m.get());
    ASSERT_TRUE(sm && sm->Image);
    // The 10 x 10 square and a pixel around it, not the page or the clip.
    EXPECT_LE(sm->Image->Width(), 12);
    EXPECT_LE(sm->Image->Height(), 12);
    // At most 576 bytes, where an RGBA image of the whole page would take 480,000.
    EXPECT_LE(m->Bytes(), 12u * 12 * 4);
    d.BeginMasked(m);
    d.FillPath(Rect(0, 0, 400, 300), kId, false, kBlue, "");
    d.EndMasked(m);
    const int y = 115;
    if (c.Luminosity)
      Near(At(d, 115, y), {128, 128, 255, 255}, 2, "grey square lets half through");
    else
      Near(At(d, 115, y), {0, 0, 255, 255}, 0, "square lets all through");
    Near(At(d, 130, y), c.Outside, 0, "inside the clip, outside the square");
    Near(At(d, 300, 50), c.Outside, 0, "outside the clip");
  }
}

TEST(SkiaDevice, ClipBoundsAndEncoding) {
  TpdfSkiaDevice d;
  d.BeginPage(100, 100, kWhite);
  d.Save();
  d.ClipPath(Rect(10, 20, 30, 40), kId, false);
  TpdfRect r = d.ClipBounds();
  EXPECT_DOUBLE_EQ(r.Left, 10);
  // Bottom is the smaller y, although y grows downwards on the device: the clip spans 20 to 20 +
  // 40 = 60.
  EXPECT_DOUBLE_EQ(r.Bottom, 20);
  EXPECT_DOUBLE_EQ(r.Top, 60);
  d.Restore();
  TBytes png = PdfSkImageEncode(d.Snapshot(), false, 0);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  TBytes jpg = PdfSkImageEncode(d.Snapshot(), true, 85);
  ASSERT_GT(jpg.size(), 2u);
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_TRUE(PdfSkImageEncode(nullptr, false, 0).empty());
  TpdfBitmap bm;
  // Feeds the encoder's own output to the decoder. Only the width is compared, since JPEG does not
  // keep exact pixel values.
  EXPECT_TRUE(SkiaJpegDecode(jpg, bm));
  EXPECT_EQ(bm.Width, 100);
  // Empty or malformed data is reported by a false result, whereas the failed save below throws.
  EXPECT_FALSE(SkiaJpegDecode({}, bm));
  EXPECT_FALSE(SkiaJpegDecode({1, 2, 3}, bm));
  EXPECT_THROW(PdfSkImageSavePng(d.Snapshot(), "/nonexistent-dir/x.png"), Exception);
}

}  // namespace
