/*
 * Checks image decoding, cubic scaling and SVG rendering by drawing onto small raster surfaces and
 * comparing the pixels read back. Input comes either from Pillow, run as a separate Python process
 * that writes files into a temporary directory, or from bytes put together in the test itself.
 * Sound input goes through the decoder, onto a surface and back through Rgb, with Near allowing
 * for lossy formats. Unsound input must give a null result, and further checks on CPU time, the
 * pixbuf load count or a blank canvas show how it was refused.
 */
#include "platform/skia/zefSkia.Image.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Fixtures in every format from Pillow: a 4 x 2 image, left half red, right half blue.
std::string MakeFixture(const TTempDir& dir, const std::string& format, const std::string& ext) {
  // The stem is fixed, so a second fixture with the same extension in the same directory replaces
  // the first. The SVG test also refers to f.png by this name.
  const std::string path = dir.File("f." + ext);
  auto r = RunProgram({"/usr/bin/python3", "-c",
                       "from PIL import Image\n"
                       "im = Image.new('RGB', (4, 2), (255, 0, 0))\n"
                       "for y in range(2):\n"
                       "  for x in range(2, 4): im.putpixel((x, y), (0, 0, 255))\n"
                       "im.save('" + path + "', '" + format + "'" + (format == "WEBP" ? ", lossless=True" : "") +
                           (format == "JPEG" ? ", quality=100, subsampling=0" : "") + ")\n"});
  // ASSERT_EQ needs a function returning void, so a failed script is only recorded here and the
  // path is returned even when no file was written.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return path;
}

// Pixels lie in memory as blue, green, red, alpha; the result is 0xRRGGBB without alpha, so bytes
// 00 00 FF FF give 0xFF0000. Rows are stepped by Stride, not by width times 4. Nothing checks the
// range, so x and y must lie on the surface.
uint32_t Rgb(const ISkSurface& s, int x, int y) {
  const uint8_t* p = s->Pixels() + y * s->Stride() + x * 4;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

// Channels are compared one at a time, because in the packed number a step of 1 in red weighs
// 65536. The casts to int keep a negative difference from wrapping: 0x10 against 0x20 gives -16,
// which is within 40.
bool Near(uint32_t a, uint32_t b, int tol) {
  for (int sh : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF)) > tol) return false;
  return true;
}

TEST(SkDecodeImage, EveryFormatDecodes) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  struct TCase {
    const char* Format;
    const char* Ext;
  };
  for (const TCase& c : {TCase{"PNG", "png"}, TCase{"JPEG", "jpg"}, TCase{"WEBP", "webp"}, TCase{"GIF", "gif"},
                         TCase{"BMP", "bmp"}}) {
    const TBytes data = ToBytes(ReadText(MakeFixture(dir, c.Format, c.Ext)));
    ISkImage img = SkDecodeImage(data);
    ASSERT_TRUE(img) << c.Format;
    EXPECT_EQ(img->Width(), 4);
    EXPECT_EQ(img->Height(), 2);
    auto s = TSkSurface::MakeRaster(4, 2);
    s->Canvas()->DrawImageRect(img, {0, 0, 4, 2}, {0, 0, 4, 2}, {}, nullptr);
    // The two corners lie farthest from the colour edge between columns 1 and 2. The tolerance of
    // 40 leaves room for what JPEG loses even at quality 100.
    EXPECT_TRUE(Near(Rgb(s, 0, 0), 0xFF0000, 40)) << c.Format << std::hex << Rgb(s, 0, 0);
    EXPECT_TRUE(Near(Rgb(s, 3, 1), 0x0000FF, 40)) << c.Format << std::hex << Rgb(s, 3, 1);
    // Cut in half: nothing, or a picture, never a crash.
    (void)SkDecodeImage(std::span<const uint8_t>(data).first(data.size() / 2));
  }
  // An animation with its loop and frame-delay extensions: the first frame is the picture.
  const std::string anim = dir.File("anim.gif");
  auto r = RunProgram({"/usr/bin/python3", "-c",
                       "from PIL import Image\n"
                       "a = Image.new('RGB', (4, 2), (255, 0, 0))\n"
                       "for y in range(2):\n"
                       "  for x in range(2, 4): a.putpixel((x, y), (0, 0, 255))\n"
                       "a.save('" + anim + "', save_all=True, append_images=[Image.new('RGB', (4, 2), (0, 255, 0))], "
                       "loop=0, duration=100)\n"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ISkImage img = SkDecodeImage(ToBytes(ReadText(anim)));
  ASSERT_TRUE(img);
  auto s = TSkSurface::MakeRaster(4, 2);
  s->Canvas()->DrawImageRect(img, {0, 0, 4, 2}, {0, 0, 4, 2}, {}, nullptr);
  // The second frame is plain green, so showing it instead of the first would be off by 255 in two
  // channels and fail both checks.
  EXPECT_TRUE(Near(Rgb(s, 0, 0), 0xFF0000, 40)) << std::hex << Rgb(s, 0, 0);
  EXPECT_TRUE(Near(Rgb(s, 3, 1), 0x0000FF, 40)) << std::hex << Rgb(s, 3, 1);
}

// Row by row, a progressive JPEG gives the pixels libjpeg gives holding its coefficients whole,
// while they wait packed: a logo, a noisy photograph at full chroma, grey, a file cut short.
// A file of one scan keeps libjpeg's own (no packed bytes).
TEST(SkDecodeImage, ProgressiveRowsHoldTheirCoefficientsPacked) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  struct TCase {
    const char* Name;
    const char* Mode;
    bool Noise, Progressive;
    // Pillow's numbering: 0 keeps chroma at full size, 2 halves it in both directions.
    int Subsampling;
    double Kept;         // share of the file's bytes
    double MostPacked;   // most coefficient bytes against libjpeg's whole arrays
  } cases[] = {
      {"logo", "RGB", false, true, 2, 1.0, 0.25},       {"photo 4:4:4", "RGB", true, true, 0, 1.0, 0.9},
      {"grey logo", "L", false, true, 0, 1.0, 0.25},   {"cut logo", "RGB", false, true, 2, 0.5, 0.25},
      {"baseline", "RGB", false, false, 2, 1.0, 0.0},
  };
  // Neither side is a multiple of 8 or 16 (1500 / 8 = 187.5, 1100 / 16 = 68.75), so the blocks at
  // the right and bottom edges are only partly filled.
  const int w = 1500, h = 1100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".jpg");
    auto r = RunProgram({"/usr/bin/python3", "-c",
                         std::string("from PIL import Image, ImageDraw\n"
                                     "im = Image.new('") + c.Mode + "', (" + std::to_string(w) + ", " +
                             std::to_string(h) + "), 'white')\n"
                             "d = ImageDraw.Draw(im)\n"
                             "for i in range(12):\n"
                             "  d.ellipse((60 + i * 90, 100 + i * 40, 400 + i * 90, 500 + i * 40), outline='navy', width=9)\n"
                             "d.rectangle((200, 700, 1300, 900), fill='orange')\n" +
                             (c.Noise ? "im = Image.blend(im, Image.effect_noise(im.size, 60).convert(im.mode), 0.5)\n" : "") +
                             "im.save('" + path + "', 'JPEG', quality=90, progressive=" + (c.Progressive ? "True" : "False") +
                             ", subsampling=" + std::to_string(c.Subsampling) + ")\n"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    TBytes file = ReadAllBytes(path);
    file.resize(static_cast<size_t>(file.size() * c.Kept));

    std::vector<uint8_t> whole;
    int32_t ww = 0, wh = 0;
    // The whole-image decoder is the reference for the row decoder, for success as well as for
    // size and pixels.
    const bool wholeOk = SkDecodeJpegRgba(file, whole, ww, wh);
    std::vector<uint8_t> rows;
    int32_t rw = 0, rh = 0, next = 0;
    // Starts at 1 so that the baseline case, whose limit is 0, passes only if the decoder really
    // writes a zero.
    uint64_t packed = 1;
    const bool rowsOk = SkDecodeJpegRows(
        file,
        [&](int32_t AW, int32_t AH) {
          // The size has to arrive before the first row, since the row callback takes its length
          // from rw. With rw still 0 it would copy nothing and the comparison with the whole image
          // would fail.
          rw = AW;
          rh = AH;
          return true;
        },
        [&](const uint8_t* ARow, int32_t AY) {
          // Rows must come as 0, 1, 2 and so on, with no gap or repeat; the macro evaluates next++
          // once per row.
          EXPECT_EQ(AY, next++);
          rows.insert(rows.end(), ARow, ARow + static_cast<size_t>(rw) * 4);
          return true;
        },
        &packed);
    ASSERT_EQ(rowsOk, wholeOk);
    // Both decoders refusing the file counts as agreement, and there are then no pixels or sizes
    // to compare.
    if (!wholeOk) continue;
    EXPECT_EQ(rw, ww);
    EXPECT_EQ(rh, wh);
    EXPECT_TRUE(rows == whole);
    // libjpeg's arrays: 128 bytes a block of each component, chroma at the subsampled size.
    const double blocks = std::ceil(w / 8.0) * std::ceil(h / 8.0);
    const double chroma = std::string(c.Mode) == "L" ? 0 : c.Subsampling == 2 ? 2 * std::ceil(w / 16.0) * std::ceil(h / 16.0)
                                                                            : 2 * blocks;
    // For the colour logo: 188 * 138 = 25944 luma blocks and 2 * 94 * 69 = 12972 chroma blocks
    // make 4,981,248 bytes, so a share of 0.25 allows 1,245,312 packed bytes.
    const double arrays = (blocks + chroma) * 128;
    EXPECT_LE(static_cast<double>(packed), c.MostPacked * arrays) << packed << " of " << arrays;
    // Without a lower bound, a decoder that reported 0 for a progressive file would pass the limit
    // above.
    if (c.Progressive) EXPECT_GT(packed, 0u);
  }
}

TEST(SkDecodeImage, HostileHeadersAreRefused) {
  // A BMP claiming 100,000 x 100,000 pixels with almost no data.
  TBytes bmp(64, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  const uint32_t side = 100000;
  for (int i = 0; i < 4; ++i) {
    // Little-endian, lowest byte first: 100000 is 0x186A0 and is stored as A0 86 01 00. At 24 bits
    // a pixel the claimed picture would need 30,000,000,000 bytes.
    bmp[18 + i] = static_cast<uint8_t>(side >> (8 * i));
    bmp[22 + i] = static_cast<uint8_t>(side >> (8 * i));
  }
  bmp[26] = 1;
  bmp[28] = 24;
  // Read once before the decodes, so the check at the end spans all four of them.
  const double t0 = CpuSeconds();
  EXPECT_FALSE(SkDecodeImage(bmp));
  // Truncated GIF and BMP headers.
  const std::string gif = "GIF89a\x04\x00\x02\x00\x80\x00\x00\xff\x00\x00";
  EXPECT_FALSE(SkDecodeImage(ToBytes(gif)));
  // The cut falls inside the width field, which fills bytes 18 to 21.
  EXPECT_FALSE(SkDecodeImage(TBytes(bmp.begin(), bmp.begin() + 20)));
  EXPECT_FALSE(SkDecodeImage(ToBytes("GIF89a\xff\xff\xff\xff\x80\x00\x00")));  // 65535^2 screen
  EXPECT_TRUE(NoHang(t0));
}

TEST(SkDecodeImage, SizesAtTheWrapPointsAreRefusedBeforeDecoding) {
  // Writes the n low bytes of v, lowest first, and drops the rest: 40 in four bytes becomes 28 00
  // 00 00. It overwrites and never grows the buffer, so at + n must lie within it.
  const auto put = [](TBytes& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // A BMP with a 40-byte header (or the 12-byte one) and the given number of pixel bytes.
  const auto bmp = [&](uint32_t w, uint32_t h, uint16_t bits, size_t pixels, uint32_t compression = 0,
                       uint32_t header = 40) {
    // The filler 0x40 stays in every byte not set below, pixels included. With a 40-byte header
    // and 64 pixel bytes the file has 14 + 40 + 64 = 118 bytes, whatever size it claims.
    TBytes b(14 + header + pixels, 0x40);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, static_cast<uint32_t>(b.size()), 4);
    put(b, 10, 14 + header, 4);
    put(b, 14, header, 4);
    // The short header holds width and height in 16 bits each, so 65535 is the largest side it can
    // claim, and the later fields move forward.
    if (header == 12) {
      put(b, 18, w, 2);
      put(b, 20, h, 2);
      put(b, 22, 1, 2);
      put(b, 24, bits, 2);
    } else {
      put(b, 18, w, 4);
      put(b, 22, h, 4);
      put(b, 26, 1, 2);
      put(b, 28, bits, 2);
      put(b, 30, compression, 4);
      // Otherwise the filler would count as header values: the palette colour count at 46 would
      // read 0x40404040, and the sound sizes further down would carry a hostile palette.
      for (size_t i = 34; i < 54; ++i) b[i] = 0;
    }
    return b;
  };
  // A GIF with a two-colour table and 2 x 2 pixels of LZW data per frame.
  const auto gif = [&](uint16_t sw, uint16_t sh, std::initializer_list<std::pair<uint16_t, uint16_t>> frames) {
    TBytes b = ToBytes(std::string("GIF89a") + std::string(7, '\0'));
    put(b, 6, sw, 2);
    put(b, 8, sh, 2);
    // The top bit announces a global colour table and the low bits, being 0, give it two entries,
    // which are the six bytes pushed next.
    b[10] = 0x80;
    for (uint8_t v : {0, 0, 0, 255, 255, 255}) b.push_back(v);
    for (const auto& [fw, fh] : frames) {
      // An index, not a pointer, because the resize and the pushes may move the buffer.
      const size_t at = b.size();
      b.resize(at + 10, 0);
      b[at] = 0x2C;
      put(b, at + 5, fw, 2);
      put(b, at + 7, fh, 2);
      // The frame data is the same five bytes whatever size the descriptor claims, so a frame of
      // 65535 x 65535 costs no more to build than one of 2 x 2.
      for (uint8_t v : {2, 2, 0x44, 0x01, 0}) b.push_back(v);
    }
    b.push_back(0x3B);
    return b;
  };
  struct TCase {
    const char* Name;
    TBytes Data;
  };
  // The sizes sit where 32-bit arithmetic breaks: 65536 * 65536 wraps to 0, 65535 * 65535 still
  // fits but three bytes a pixel do not, and 0x80000000 is the one signed value whose negation
  // does not fit. 10,000 x 12,000 wraps nowhere but needs 360,000,000 bytes against 64.
  const TCase refused[] = {
      {"BMP 2^16 x 2^16", bmp(65536, 65536, 24, 64)},
      {"BMP 2^31 x 2", bmp(0x80000000u, 2, 24, 64)},
      {"BMP 2 x 2^31 top-down", bmp(2, 0x80000000u, 24, 64)},
      {"BMP width 2^32 - 1", bmp(0xFFFFFFFFu, 2, 24, 64)},
      {"BMP 2^32 - 1 x 2^32 - 1", bmp(0xFFFFFFFFu, 0xFFFFFFFFu, 24, 64)},
      {"BMP 0 bits", bmp(4, 2, 0, 64)},
      {"BMP 64 bits", bmp(4, 2, 64, 128)},
      {"BMP JPEG-compressed", bmp(4, 2, 24, 64, 4)},
      {"BMP 10,000 x 12,000 in 64 bytes", bmp(10000, 12000, 24, 64)},
      {"BMP 2^16 - 1 squared, 12-byte header", bmp(65535, 65535, 24, 64, 0, 12)},
      {"BMP 2^31 - 1 x 1 at 32 bits", bmp(0x7FFFFFFFu, 1, 32, 64)},
      {"BMP 2^32 - 1 palette colours", [&] {
         TBytes b = bmp(4, 2, 8, 64);
         // Offset 46 holds the number of palette colours. At four bytes each, 2^32 - 1 of them
         // wrap to 2^32 - 4 in 32 bits.
         put(b, 46, 0xFFFFFFFFu, 4);
         return b;
       }()},
      {"BMP 256 palette colours beyond the data", [&] {
         TBytes b = bmp(4, 2, 8, 16);
         // 256 colours take 1024 bytes, while the whole file has 14 + 40 + 16 = 70.
         put(b, 46, 256, 4);
         return b;
       }()},
      // Run-length pixels may be of any length, so only the header size bounds these.
      {"BMP run-length pixels after a header of 2^32 - 2^24 bytes", [&] {
         TBytes b = bmp(4, 2, 8, 64, 1);
         put(b, 14, 0xFF000000u, 4);
         return b;
       }()},
      {"BMP run-length pixels, a 124-byte header beyond the data", [&] {
         TBytes b = bmp(4, 2, 8, 16, 1);
         // Patched after building, so the buffer keeps its 70 bytes while the header claims to end
         // at 14 + 124 = 138.
         put(b, 14, 124, 4);
         return b;
       }()},
      {"GIF screen 2^16 - 1 squared", gif(65535, 65535, {{2, 2}})},
      {"GIF frame 2^16 - 1 squared on a 1 x 1 screen", gif(1, 1, {{65535, 65535}})},
      {"GIF without an image", gif(2, 2, {})},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Name);
    // A null result could also come from a decode that was tried and failed. The unchanged count
    // shows that the refusal came before any pixbuf load.
    const size_t loads = zef::skia::detail::PixbufLoads();
    EXPECT_FALSE(SkDecodeImage(c.Data));
    EXPECT_EQ(zef::skia::detail::PixbufLoads(), loads);
  }

  // The same builders at sound sizes decode: bottom-up and top-down, a last row without its
  // padding, and a GIF whose second frame is hostile (only the first frame is read).
  const struct {
    const char* Name;
    TBytes Data;
    // The expected size is positive even for the top-down file, whose height field 0xFFFFFFFE
    // reads as -2.
    int W, H;
  } decoded[] = {
      {"BMP 4 x 2", bmp(4, 2, 24, 24), 4, 2},
      {"BMP 4 x 2 top-down", bmp(4, 0xFFFFFFFEu, 24, 24), 4, 2},
      {"BMP 3 x 2, last row unpadded", bmp(3, 2, 24, 12 + 9), 3, 2},
      {"BMP 2 x 2, 12-byte header", bmp(2, 2, 24, 16, 0, 12), 2, 2},
      {"GIF 2 x 2", gif(2, 2, {{2, 2}}), 2, 2},
      {"GIF 2 x 2, then a 2^16 - 1 squared frame", gif(2, 2, {{2, 2}, {65535, 65535}}), 2, 2},
  };
  // BMP rows are padded to four bytes: 4 pixels take 12 bytes, so two rows need 24; 3 pixels take
  // 9, padded to 12, so 12 + 9 leaves out only the last padding; 2 pixels take 6, padded to 8, so
  // two rows need 16.
  for (const auto& c : decoded) {
    SCOPED_TRACE(c.Name);
    ISkImage img = SkDecodeImage(c.Data);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Width(), c.W);
    EXPECT_EQ(img->Height(), c.H);
  }
}

TEST(SkDrawImageCubic, MitchellUpscalingBlendsSmoothly) {
  const uint32_t px[2] = {0xFF000000, 0xFFFFFFFF};  // BGRA premultiplied: black, white
  ISkImage img = TSkImage::MakeRasterCopy(2, 1, TSkColorType::BGRA8888, TSkAlphaType::Premul, px, 8);
  auto s = TSkSurface::MakeRaster(100, 4);
  // Each source pixel covers 50 columns, which puts the sample centres at 25 and 75 and the
  // midpoint between black and white at 50.
  SkDrawImageCubic(*s->Canvas(), img, {0, 0, 100, 4}, TSkCubicResampler::Mitchell());
  // Below any channel value, so the first sample passes even when it is 0.
  int prev = -1;
  for (int x = 0; x < 100; x += 5) {
    const int v = Rgb(s, x, 2) & 0xFF;
    EXPECT_GE(v, prev) << x;  // monotonic: no ringing from Mitchell's filter
    prev = v;
  }
  EXPECT_LT(Rgb(s, 2, 2) & 0xFF, 20);
  EXPECT_GT(Rgb(s, 97, 2) & 0xFF, 235);
  EXPECT_NEAR(static_cast<int>(Rgb(s, 50, 2) & 0xFF), 128, 20);
  // Catmull-Rom shares the cubic and passes through the samples.
  EXPECT_FLOAT_EQ(TSkCubicResampler::CatmullRom().Weight(0), 1);
  EXPECT_FLOAT_EQ(TSkCubicResampler::CatmullRom().Weight(1), 0);
  // Mitchell's weight at 0 is 1 - B/3 with B = 1/3, hence 8/9. Being below 1, it smooths the
  // samples instead of passing through them.
  EXPECT_NEAR(TSkCubicResampler::Mitchell().Weight(0), 8.0 / 9, 1e-6);
}

TEST(SkSvgDocument, RendersAndNeverReadsLocalFiles) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  const std::string red = MakeFixture(dir, "PNG", "png");
  WriteText(dir.File("secret.txt"), "GEHEIMNIS GEHEIMNIS GEHEIMNIS");
  // Returns whether a document was made together with the surface. A refused document leaves the
  // surface white, so the pixel checks can run in either case.
  auto render = [](const std::string& svg) {
    auto doc = TSkSvgDocument::Make(ToBytes(svg));
    auto s = TSkSurface::MakeRaster(40, 20);
    s->Canvas()->Clear(0xFFFFFFFF);
    if (doc) doc->Render(*s->Canvas(), 40, 20);
    return std::make_pair(doc != nullptr, s);
  };
  const std::string head =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
      "height=\"20\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"20\" fill=\"#00ff00\"/>";
  // A picture from a local file: the document draws, the picture does not.
  auto [made, s] = render(head + "<image x=\"20\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"file://" + red +
                          "\"/><image x=\"10\" y=\"0\" width=\"10\" height=\"20\" xlink:href=\"f.png\"/></svg>");
  // Needed before the pixel checks: a refused document would leave the picture area white too and
  // prove nothing about the images.
  ASSERT_TRUE(made);
  auto doc = TSkSvgDocument::Make(ToBytes(head + "</svg>"));
  float w = 0, h = 0;
  ASSERT_TRUE(doc && doc->IntrinsicSize(w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 20);
  // The green bar shows that the document was really drawn, so white beside it means the images
  // were left out.
  EXPECT_EQ(Rgb(s, 5, 10), 0x00FF00u);
  // Columns 10 to 39 take in both image rectangles, the file URL at 20 to 39 and the relative name
  // at 10 to 19.
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 40; ++x) EXPECT_EQ(Rgb(s, x, y), 0xFFFFFFu) << x << "," << y;
  // An external entity: refused, or drawn without the file's text.
  auto [made2, s2] = render("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY geheim SYSTEM \"file://" +
                            dir.File("secret.txt") + "\">]>\n" + head +
                            "<text x=\"10\" y=\"15\" font-size=\"16\" fill=\"black\">&geheim;</text></svg>");
  // made2 appears only in the message, since refusing the document and drawing it without the
  // entity are both accepted. Text starting at x = 10 would leave dark pixels in these columns.
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 40; ++x) EXPECT_EQ(Rgb(s2, x, y), 0xFFFFFFu) << made2 << " " << x << "," << y;
  EXPECT_FALSE(TSkSvgDocument::Make(ToBytes("<svg")));
  EXPECT_FALSE(TSkSvgDocument::Make(ToBytes("kein svg")));
}

}  // namespace
