/*
 * Draws small scenes on raster surfaces and checks the result, mostly one pixel at a time. White
 * and Solid supply a ground and a paint, PixelAt reads a pixel back as unpremultiplied RGBA, and
 * ExpectNear compares its channels within a tolerance. The image tests send pixels through reads,
 * subsets and encoders, and one hands the PNG to pngtopnm so that writer and reader are different
 * code. The last test paints its scenes twice, by a direct pixel write and by normal drawing, and
 * wants identical bytes. No state is shared between tests.
 */
#include "platform/skia/zefSkia.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/common/TestSupport.h"

namespace {

using TPixel = std::array<int, 4>;  // r, g, b, a unpremultiplied

// Takes a fresh snapshot per call, so it sees whatever has been drawn up to that moment and can be
// used between drawing steps. The read converts to RGBA, which keeps the tests independent of the
// surface's own byte order. The point must lie inside the surface.
TPixel PixelAt(const ISkSurface& s, int x, int y) {
  ISkImage img = s->MakeImageSnapshot();
  uint8_t p[4];
  EXPECT_TRUE(img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, p, 4, x, y, 1, 1));
  return {p[0], p[1], p[2], p[3]};
}

// A tolerance of 0 demands exact values and is used where a pixel is fully covered by one colour;
// blends and gradients get a few steps for rounding. The check does not stop at the first wrong
// channel, so a failure shows the whole colour.
void ExpectNear(const TPixel& a, const TPixel& b, int tol, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

ISkSurface White(int w, int h) {
  ISkSurface s = TSkSurface::MakeRaster(w, h);
  s->Canvas()->Clear(0xFFFFFFFF);
  return s;
}

// Colours are 0xAARRGGBB: 0xFFFF0000 reads back as {255, 0, 0, 255}. Antialiasing is on, so tests
// that want exact colours sample well inside a shape or put its edges on whole coordinates.
TSkPaint Solid(TAlphaColor c) {
  TSkPaint p;
  p.SetColor(c);
  p.SetAntiAlias(true);
  return p;
}

// The limits apply to the side length: 0 and 32768 give null, 32767 still works. Other tests rely
// on the last check here, since they draw on a new surface without clearing it and expect alpha 0
// where nothing was painted.
TEST(Skia, SurfaceLimits) {
  EXPECT_EQ(TSkSurface::MakeRaster(0, 10), nullptr);
  EXPECT_EQ(TSkSurface::MakeRaster(32768, 1), nullptr);
  EXPECT_NE(TSkSurface::MakeRaster(32767, 1), nullptr);
  ISkSurface s = TSkSurface::MakeRaster(4, 4);
  ExpectNear(PixelAt(s, 0, 0), {0, 0, 0, 0}, 0, "a new surface is transparent");
}

TEST(Skia, FillsStrokesAndFillRules) {
  ISkSurface s = White(100, 100);
  auto& c = s->Canvas();
  TSkPathBuilder b;
  // Two nested squares: even-odd leaves a hole, winding does not.
  b.AddRect({10, 10, 90, 90}).AddRect({30, 30, 70, 70}).SetFillType(TSkPathFillType::EvenOdd);
  // Pixel (20, 20) lies inside one square, an odd count, and is filled; (50, 50) lies inside both,
  // an even count, and stays white.
  c->DrawPath(b.Detach(), Solid(0xFFFF0000));
  ExpectNear(PixelAt(s, 20, 20), {255, 0, 0, 255}, 0, "ring");
  ExpectNear(PixelAt(s, 50, 50), {255, 255, 255, 255}, 0, "hole");

  // The line runs at y = 95, below the red square that ends at 90, and its width of 4 covers y 93
  // to 97. With 10 on and 10 off from x = 0, pixel 5 falls in the first dash and pixel 15 in the
  // first gap.
  TSkPaint stroke = Solid(0xFF0000FF);
  stroke.SetStyle(TSkPaintStyle::Stroke);
  stroke.SetStrokeWidth(4);
  const float dash[] = {10, 10};
  stroke.SetPathEffect(TSkPathEffect::MakeDash(dash, 0));
  TSkPathBuilder l;
  l.MoveTo(0, 95).LineTo(100, 95);
  c->DrawPath(l.Detach(), stroke);
  ExpectNear(PixelAt(s, 5, 95), {0, 0, 255, 255}, 0, "dash on");
  ExpectNear(PixelAt(s, 15, 95), {255, 255, 255, 255}, 0, "dash off");
  // Intervals that add up to nothing and an odd number of intervals are both refused with null
  // instead of an effect that could not advance or pair up.
  EXPECT_EQ(TSkPathEffect::MakeDash(std::array<float, 2>{0, 0}, 0), nullptr);
  EXPECT_EQ(TSkPathEffect::MakeDash(std::array<float, 1>{3}, 0), nullptr);
}

TEST(Skia, HairlineUnderScaling) {
  ISkSurface s = White(50, 50);
  auto& c = s->Canvas();
  c->Save();
  c->Concat(TMatrix::CreateScaling(100, 100));
  TSkPaint p = Solid(0xFF000000);
  p.SetStyle(TSkPaintStyle::Stroke);
  p.SetStrokeWidth(0);  // one device pixel, not 100
  TSkPathBuilder l;
  // Scaled by 100, y = 0.255 becomes 25.5, the middle of pixel row 25, and the line reaches from x
  // = 0 to 50. A width of 1 would cover 100 rows here, so white in row 22 shows that width 0
  // escapes the matrix.
  l.MoveTo(0, 0.255f).LineTo(0.5f, 0.255f);
  c->DrawPath(l.Detach(), p);
  c->Restore();
  // Below 128 rather than exactly black, which leaves room for partial coverage by the antialiased
  // hairline.
  EXPECT_LT(PixelAt(s, 10, 25)[0], 128);
  ExpectNear(PixelAt(s, 10, 22), {255, 255, 255, 255}, 0, "hairline stays thin");
}

TEST(Skia, GeometryFarOutsideTheSurface) {
  ISkSurface s = White(100, 100);
  auto& c = s->Canvas();
  TSkPathBuilder t;
  t.MoveTo(0, 0).LineTo(1e7f, 0).LineTo(0, 1e7f).Close();
  c->DrawPath(t.Detach(), Solid(0xFF00FF00));
  ExpectNear(PixelAt(s, 90, 90), {0, 255, 0, 255}, 0, "huge triangle covers the surface");

  ISkSurface s2 = White(100, 100);
  TSkPaint p = Solid(0xFF000000);
  p.SetStyle(TSkPaintStyle::Stroke);
  p.SetStrokeWidth(4);
  TSkPathBuilder l;
  // Neighbouring floats near 1e9 are 64 apart, far more than the stroke's width of 4, so the ends
  // cannot carry the detail the visible part needs. The stroke must still cover y 48 to 52 and
  // leave row 40 white.
  l.MoveTo(-1e9f, 50).LineTo(1e9f, 50);
  s2->Canvas()->DrawPath(l.Detach(), p);
  ExpectNear(PixelAt(s2, 50, 50), {0, 0, 0, 255}, 0, "line through the surface");
  ExpectNear(PixelAt(s2, 50, 40), {255, 255, 255, 255}, 0, "nothing beside it");

  // Non-finite coordinates draw nothing.
  TSkPathBuilder n;
  // Pixel (2, 3) is still white from the line test before. It would be covered if the NaN were
  // treated as 0, so white there means the whole path was dropped and not just one point.
  n.MoveTo(0, 0).LineTo(NAN, 5).LineTo(5, 5).Close();
  s2->Canvas()->DrawPath(n.Detach(), Solid(0xFFFF0000));
  ExpectNear(PixelAt(s2, 2, 3), {255, 255, 255, 255}, 0, "NaN path");
}

TEST(Skia, LayersBlendAndClip) {
  ISkSurface s = White(100, 100);
  auto& c = s->Canvas();
  c->DrawRect({0, 0, 50, 100}, Solid(0xFFFF0000));
  TSkPaint layer;
  layer.SetAlphaF(0.5f);
  int before = c->SaveCount();
  // The layer's paint takes effect at Restore: the blue is drawn opaque into the layer, then the
  // layer is laid over the surface at half alpha. Over red that gives {128, 0, 128}, over white
  // {128, 128, 255}.
  c->SaveLayer(&layer);
  c->DrawRect({0, 0, 100, 100}, Solid(0xFF0000FF));
  c->Restore();
  EXPECT_EQ(c->SaveCount(), before);
  ExpectNear(PixelAt(s, 25, 50), {128, 0, 128, 255}, 2, "half blue over red");
  ExpectNear(PixelAt(s, 75, 50), {128, 128, 255, 255}, 2, "half blue over white");

  TSkPaint mul;
  mul.SetBlendMode(TSkBlendMode::Multiply);
  // Multiply works on the result of the first layer: grey 128 times {128, 128, 255} over 255 gives
  // about {64, 64, 128}.
  c->SaveLayer(&mul);
  c->DrawRect({0, 0, 100, 100}, Solid(0xFF808080));
  c->Restore();
  ExpectNear(PixelAt(s, 75, 50), {64, 64, 128, 255}, 2, "multiply");

  c->Save();
  c->ClipRect({10, 10, 20, 20});
  TRect r = c->GetDeviceClipBounds();
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Bottom, 20);
  // Clear respects the clip, so it fills x and y from 10 up to but not including 20. Pixel (25,
  // 25) had green 0 from the layers before, so 255 there could only come from a clear that ignored
  // the clip.
  c->Clear(0xFF00FF00);
  c->Restore();
  ExpectNear(PixelAt(s, 15, 15), {0, 255, 0, 255}, 0, "clear inside the clip");
  EXPECT_NE(PixelAt(s, 25, 25)[1], 255);
  // Restore must bring back the clip too, here the full width of the surface.
  EXPECT_EQ(c->GetDeviceClipBounds().Right, 100);
}

TEST(Skia, GradientsDecalAndClamp) {
  const TAlphaColor colors[] = {0xFFFF0000, 0xFF0000FF};
  const float pos[] = {0, 1};
  for (TSkTileMode mode : {TSkTileMode::Decal, TSkTileMode::Clamp}) {
    ISkSurface s = TSkSurface::MakeRaster(100, 10);
    TSkPaint p;
    // The gradient spans x 25 to 75, so pixels 5 and 95 lie outside it and show the tile mode:
    // transparent for Decal, the end colours for Clamp. Pixel 50 has its centre at 50.5, which is
    // 0.51 of the way, so red is about 125 and blue about 130; a tolerance of 3 just admits both.
    p.SetShader(TSkShader::MakeLinearGradient({25, 0}, {75, 0}, colors, pos, mode));
    s->Canvas()->DrawPaint(p);
    TPixel left = PixelAt(s, 5, 5), right = PixelAt(s, 95, 5), mid = PixelAt(s, 50, 5);
    if (mode == TSkTileMode::Decal) {
      EXPECT_EQ(left[3], 0);
      EXPECT_EQ(right[3], 0);
    } else {
      ExpectNear(left, {255, 0, 0, 255}, 0, "clamped start");
      ExpectNear(right, {0, 0, 255, 255}, 0, "clamped end");
    }
    ExpectNear(mid, {128, 0, 127, 255}, 3, "middle");
  }
  ISkSurface s = TSkSurface::MakeRaster(100, 100);
  TSkPaint p;
  // Equal centres and a start radius of 0 make this a plain radial gradient. Pixel (2, 2) is about
  // 67 from the centre, beyond the radius of 40, and must stay transparent.
  p.SetShader(TSkShader::MakeTwoPointConicalGradient({50, 50}, 0, {50, 50}, 40, colors, pos, TSkTileMode::Decal));
  s->Canvas()->DrawPaint(p);
  ExpectNear(PixelAt(s, 50, 50), {255, 0, 0, 255}, 8, "centre");
  EXPECT_EQ(PixelAt(s, 2, 2)[3], 0);
}

TEST(Skia, ImagesRoundtrip) {
  // 2 × 2 RGBA with a half-transparent pixel.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
  ISkImage img = TSkImage::MakeRasterCopy(2, 2, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, 8);
  ASSERT_TRUE(img);
  uint8_t back[16];
  ASSERT_TRUE(img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, back, 8, 0, 0, 2, 2));
  EXPECT_EQ(back[5], 255);
  EXPECT_EQ(back[7], 128);
  // A 2 × 2 rectangle from (1, 1) would leave the image, and the read is refused rather than cut
  // to fit.
  EXPECT_FALSE(img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, back, 8, 1, 1, 2, 2));
  // Grey by Leptonica's weights on the unpremultiplied colour, one byte a pixel; a rectangle
  // from an offset, rows apart by the row length given.
  uint8_t grey[6] = {7, 7, 7, 7, 7, 7};
  // With a row length of 3 for a width of 2, byte 2 is padding and must keep its 7, and the second
  // row starts at byte 3. The pixel with alpha 0 reads as 0, although its source colour 10, 20, 30
  // would weigh 19.
  ASSERT_TRUE(img->ReadPixels(TSkColorType::Gray8, TSkAlphaType::Unpremul, grey, 3, 0, 0, 2, 2));
  // The weights add up to 1024, so the shift by 10 divides by their sum and the added 512 rounds
  // to nearest. White stays 255 and pure red gives 76.
  const auto weigh = [](int r, int g, int b) { return (307 * r + 512 * g + 205 * b + 512) >> 10; };
  EXPECT_EQ(grey[0], weigh(255, 0, 0));
  EXPECT_EQ(grey[1], weigh(back[4], back[5], back[6]));
  EXPECT_EQ(grey[2], 7);
  EXPECT_EQ(grey[3], weigh(0, 0, 255));
  EXPECT_EQ(grey[4], 0);
  uint8_t one = 0;
  ASSERT_TRUE(img->ReadPixels(TSkColorType::Gray8, TSkAlphaType::Unpremul, &one, 1, 0, 1, 1, 1));
  EXPECT_EQ(one, weigh(0, 0, 255));
  // Two refusals: a row length of 1 cannot hold 2 grey bytes, and a 2 × 2 rectangle from (1, 1)
  // runs past the image.
  EXPECT_FALSE(img->ReadPixels(TSkColorType::Gray8, TSkAlphaType::Unpremul, grey, 1, 0, 0, 2, 2));
  EXPECT_FALSE(img->ReadPixels(TSkColorType::Gray8, TSkAlphaType::Unpremul, grey, 2, 1, 1, 2, 2));
  auto png = img->Encode(TSkEncodedImageFormat::PNG, 80);
  ASSERT_GT(png.size(), 8u);
  ISkImage dec = TSkImage::MakeFromEncoded(png);
  ASSERT_TRUE(dec);
  uint8_t again[16];
  ASSERT_TRUE(dec->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, again, 8, 0, 0, 2, 2));
  // Stops after 12 bytes because the fourth pixel has alpha 0, where colour carries no meaning.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(again[i], back[i], 1) << i;
  // A subset is cut to the image: x 1 to 5 of a 2 pixel wide image leaves a width of 1. A
  // rectangle wholly outside gives null.
  ISkImage sub = img->MakeSubset({1, 0, 5, 1});
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->Width(), 1);
  EXPECT_EQ(img->MakeSubset({3, 3, 5, 5}), nullptr);

  ISkSurface s = White(64, 64);
  s->Canvas()->DrawRect({0, 0, 32, 64}, Solid(0xFF204080));
  auto jpg = s->MakeImageSnapshot()->Encode(TSkEncodedImageFormat::JPEG, 90);
  ASSERT_GT(jpg.size(), 100u);
  ISkImage j = TSkImage::MakeFromEncoded(jpg);
  ASSERT_TRUE(j);
  uint8_t p[4];
  ASSERT_TRUE(j->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, p, 4, 10, 10, 1, 1));
  EXPECT_NEAR(p[0], 0x20, 6);
  EXPECT_NEAR(p[2], 0x80, 6);
  const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0, 1, 2};
  EXPECT_EQ(TSkImage::MakeFromEncoded(junk), nullptr);
  EXPECT_EQ(TSkImage::MakeFromEncoded({}), nullptr);
}

// Our PNG files read back by netpbm's independent decoder: opaque images are written as RGB,
// others as RGBA with unpremultiplied colour, every pixel exactly as drawn.
TEST(Skia, PngReadBackByPngtopnm) {
  ZEF_REQUIRE_TOOLS("pngtopnm");
  zef::test::TTempDir dir;
  auto decode = [&](const std::vector<uint8_t>& png, bool alpha) {
    const std::string in = dir.File("t.png"), out = dir.File("t.pnm");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before pngtopnm opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
    auto r = zef::test::RunProgram({"sh", "-c", std::string("pngtopnm ") + (alpha ? "-alpha " : "") + in + " > " + out});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::string pnm = zef::test::ReadText(out);
    // Header: magic, width, height, maxval, one whitespace, then the samples.
    std::istringstream hs(pnm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    hs >> magic >> w >> h >> maxval;
    // Skips exactly one byte after maxval. Reading on with >> would also swallow samples whose
    // value happens to be that of a space or newline.
    size_t pos = static_cast<size_t>(hs.tellg()) + 1;
    return std::make_tuple(magic, w, h, pnm.substr(pos));
  };
  // 300 × 7 so that rows are longer than any small buffer; colours vary by x and y.
  const int w = 300, h = 7;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y * 30);
      p[2] = static_cast<uint8_t>(255 - x);
      p[3] = 255;
    }
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "with alpha");
    // Changes px in place, so the opaque pass has to come first. Pixel (5, 3) becomes fully and
    // (6, 4) half transparent; one such pixel is enough to need an alpha channel.
    if (!opaque) px[(3 * w + 5) * 4 + 3] = 0, px[(4 * w + 6) * 4 + 3] = 128;
    ISkImage img = TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px.data(), w * 4);
    ASSERT_TRUE(img);
    std::vector<uint8_t> png = img->Encode(TSkEncodedImageFormat::PNG, 80);
    ASSERT_GT(png.size(), 33u);
    // 8 signature bytes, 4 of length, 4 of type, 4 each of width and height and 1 of bit depth put
    // the colour type at offset 25. The size check above covers the complete IHDR, which ends at
    // 33.
    EXPECT_EQ(png[25], opaque ? 2 : 6);  // IHDR colour type: RGB or RGBA
    uint8_t back[4 * 300 * 7];
    // The expected values are read from the image instead of px, since a half-transparent colour
    // may already have been rounded when it was stored.
    ASSERT_TRUE(img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, back, w * 4, 0, 0, w, h));
    auto [magic, dw, dh, rgb] = decode(png, false);
    EXPECT_EQ(magic, "P6");
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    auto [amagic, aw, ah, alpha] = decode(png, true);
    ASSERT_EQ(alpha.size(), static_cast<size_t>(w) * h);
    int bad = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      const bool visible = back[i * 4 + 3] != 0;
      for (int c = 0; c < 3 && visible; ++c)
        if (static_cast<uint8_t>(rgb[i * 3 + c]) != back[i * 4 + c]) ++bad;
      if (static_cast<uint8_t>(alpha[i]) != back[i * 4 + 3]) ++bad;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(Skia, DrawImageRectSampling) {
  const uint8_t px[] = {0, 0, 0, 255, 255, 255, 255, 255};  // black | white
  ISkImage img = TSkImage::MakeRasterCopy(2, 1, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px, 8);
  ISkSurface s = TSkSurface::MakeRaster(40, 10);
  // Each source pixel is stretched to 20 columns. Nearest therefore changes from black to white
  // exactly between columns 19 and 20, while linear filtering gives a mid grey at column 20.
  s->Canvas()->DrawImageRect(img, {0, 0, 2, 1}, {0, 0, 40, 10}, {TSkFilterMode::Nearest, TSkMipmapMode::None}, nullptr);
  EXPECT_EQ(PixelAt(s, 19, 5)[0], 0);
  EXPECT_EQ(PixelAt(s, 20, 5)[0], 255);
  ExpectNear(PixelAt(s, 0, 0), {0, 0, 0, 255}, 0, "edge pixel fully opaque");
  ISkSurface l = TSkSurface::MakeRaster(40, 10);
  l->Canvas()->DrawImageRect(img, {0, 0, 2, 1}, {0, 0, 40, 10}, {TSkFilterMode::Linear, TSkMipmapMode::None}, nullptr);
  int mid = PixelAt(l, 20, 5)[0];
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200);
}

// Opaque pixels written straight into the target give the bytes the image drawn there would
// give; every placement that is not one to one, a clip that is no pixel rectangle, a layer and
// a pixel that is not opaque go to the drawing.
TEST(Skia, OpaquePixelsWrittenAsTheDrawingPaintsThem) {
  // X and Y are the offset on the surface, the scales multiply the image's own size, and Direct is
  // the answer expected from WriteOpaquePixels.
  struct TCase {
    const char* Name;
    float X, Y, ScaleX, ScaleY;
    int Clip;  // 0 none, 1 a pixel rectangle, 2 a rectangle across pixels
    bool Ground, Layer, Translucent, Direct;
  };
  const TCase cases[] = {
      {"page", 0, 0, 1, 1, 0, false, false, false, true},
      {"on drawn ground", 5, 3, 1, 1, 0, true, false, false, true},
      {"partly outside", -4, 12, 1, 1, 0, true, false, false, true},
      {"pixel clip", 2, 1, 1, 1, 1, true, false, false, true},
      {"clip across pixels", 2, 1, 1, 1, 2, true, false, false, false},
      {"half pixel", 2.5f, 1, 1, 1, 0, true, false, false, false},
      {"scaled", 0, 0, 1.5f, 1, 0, true, false, false, false},
      {"mirrored", 0, 10, 1, -1, 0, true, false, false, false},
      {"layer", 1, 1, 1, 1, 0, true, true, false, false},
      {"translucent row", 1, 2, 1, 1, 0, true, false, true, false},
  };
  constexpr int W = 12, H = 10, SW = 24, SH = 18;
  std::vector<uint8_t> px(static_cast<size_t>(W) * H * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 37 % 251);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> img = px;
    if (c.Translucent) img[(4 * W + 5) * 4 + 3] = 128;
    ISkImage image = TSkImage::MakeRasterCopy(W, H, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, img.data(), W * 4);
    auto paint = [&](bool AWrite, bool& ADirect) {
      ISkSurface s = TSkSurface::MakeRaster(SW, SH);
      const ISkCanvas& cv = s->Canvas();
      if (c.Ground) cv->DrawRect({3, 2, 20, 15}, Solid(0x80C02010));
      if (c.Clip == 1) cv->ClipRect({3, 2, 15, 9});
      if (c.Clip == 2) cv->ClipRect({3.5f, 2, 15, 9.25f}, TSkClipOp::Intersect, true);
      if (c.Layer) cv->SaveLayer(nullptr);
      cv->Save();
      // Maps the unit square to the image's place, so scale 1 means exactly 12 × 10 pixels. The
      // mirrored case has m22 = -10 and m32 = 10, which covers the same rows upside down.
      TMatrix m;
      m.m11 = W * c.ScaleX;
      m.m22 = H * c.ScaleY;
      m.m31 = c.X;
      m.m32 = c.Y;
      cv->Concat(m);
      ADirect = AWrite && cv->WriteOpaquePixels(img.data(), W * 4, W, H);
      TSkPaint p = Solid(0xFF000000);
      // When the write is refused, the same scene is drawn normally. The byte comparison then also
      // proves that a refused call left nothing behind on the surface.
      if (!ADirect)
        cv->DrawImageRect(image, {0, 0, W, H}, {0, 0, 1, 1}, {TSkFilterMode::Linear, TSkMipmapMode::None}, &p);
      cv->Restore();
      // Closes the layer after the inner Save, in reverse order of opening; until then its content
      // has not reached the surface whose bytes are copied next.
      if (c.Layer) cv->Restore();
      return std::vector<uint8_t>(s->Pixels(), s->Pixels() + static_cast<size_t>(s->Stride()) * SH);
    };
    bool direct = false, drawn = false;
    const std::vector<uint8_t> written = paint(true, direct), expected = paint(false, drawn);
    EXPECT_EQ(direct, c.Direct);
    // Compared as a bool so that a mismatch does not print both buffers.
    EXPECT_TRUE(written == expected);
  }
}

}  // namespace
