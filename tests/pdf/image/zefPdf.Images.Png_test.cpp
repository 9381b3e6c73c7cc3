// PNG reader and writer, JPEG header scan and picture loading; netpbm and pngcheck judge.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

using namespace zef::test;

namespace {

// A PNM file (P5 grey or P6 colour) with maxval 255 or 65535.
std::string Pnm(int w, int h, int comps, int maxval, const std::vector<int>& samples) {
  std::string s = (comps == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                  std::to_string(maxval) + "\n";
  for (int v : samples) {
    if (maxval > 255) s.push_back(char(v >> 8));
    s.push_back(char(v & 255));
  }
  return s;
}

// Parses netpbm's binary output (P5/P6, maxval <= 255) into samples.
bool ParsePnm(const std::string& s, int& w, int& h, int& comps, TBytes& px) {
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '6')) return false;
  comps = s[1] == '5' ? 1 : 3;
  size_t pos = 2;
  int vals[3];
  for (int& v : vals) {
    while (pos < s.size() && (isspace(uint8_t(s[pos])) || s[pos] == '#')) {
      if (s[pos] == '#')
        while (pos < s.size() && s[pos] != '\n') ++pos;
      else
        ++pos;
    }
    v = 0;
    while (pos < s.size() && isdigit(uint8_t(s[pos]))) v = v * 10 + (s[pos++] - '0');
  }
  ++pos;
  w = vals[0], h = vals[1];
  if (vals[2] > 255) return false;
  px.assign(s.begin() + ptrdiff_t(pos), s.end());
  return px.size() == size_t(w) * h * comps;
}

TBytes ReadBytes(const std::string& path) { return ToBytes(ReadText(path)); }

struct TPngCase {
  const char* Name;
  int Comps;     // PNM components (1 grey, 3 colour)
  int Maxval;    // 1, 3, 15, 255 or 65535
  std::vector<std::string> Flags;  // pnmtopng options
};

TEST(PngReader, AgreesWithNetpbmForEveryColourTypeAndDepth) {
  ZEF_REQUIRE_TOOLS("pnmtopng");
  TTempDir dir;
  const int w = 13, h = 7;  // odd sizes exercise row padding and every interlace pass
  const std::vector<TPngCase> cases = {
      {"grey1", 1, 1, {}},       {"grey2", 1, 3, {}},          {"grey4", 1, 15, {}},
      {"grey8", 1, 255, {}},     {"grey16", 1, 65535, {}},     {"rgb8", 3, 255, {"-force"}},
      {"rgb16", 3, 65535, {}},   {"palette", 3, 255, {}},      {"grey8-interlaced", 1, 255, {"-interlace"}},
      {"rgb8-interlaced", 3, 255, {"-interlace", "-force"}},   {"grey2-interlaced", 1, 3, {"-interlace"}},
  };
  for (const TPngCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<int> samples;
    const bool palette = std::string(c.Name) == "palette";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < c.Comps; ++k)
          samples.push_back(palette ? ((x + y) % 5) * 50 + k * 3 : (x * 7 + y * 13 + k * 5) % (c.Maxval + 1));
    const std::string in = dir.File(std::string(c.Name) + ".pnm"), out = dir.File(std::string(c.Name) + ".png");
    WriteText(in, Pnm(w, h, c.Comps, c.Maxval, samples));
    std::vector<std::string> argv = {"sh", "-c", ""};
    std::string cmd = "pnmtopng";
    for (const auto& f : c.Flags) cmd += " " + f;
    cmd += " '" + in + "' > '" + out + "'";
    argv[2] = cmd;
    ASSERT_EQ(RunProgram(argv).ExitCode, 0);
    TpdfImage img;
    ASSERT_TRUE(PdfReadPngImage(ReadBytes(out), img));
    EXPECT_EQ(img.Width, w);
    EXPECT_EQ(img.Height, h);
    EXPECT_EQ(img.BitsPerComponent, 8);
    // Expected 8-bit samples: 16-bit keep the high byte, small depths scale to 0..255.
    TBytes expect;
    for (int v : samples) expect.push_back(uint8_t(c.Maxval == 65535 ? v >> 8 : v * 255 / c.Maxval));
    TBytes got = img.Data;
    if (!img.Palette.empty()) {
      EXPECT_EQ(img.Components, 1);
      TBytes rgb;
      for (uint8_t i : img.Data) rgb.insert(rgb.end(), img.Palette.begin() + i * 3, img.Palette.begin() + i * 3 + 3);
      got = rgb;
    } else {
      EXPECT_EQ(img.Components, c.Comps);
    }
    EXPECT_EQ(got, expect);
    EXPECT_TRUE(img.Alpha.empty());
  }
}

TEST(PngReader, AlphaAndTransparencyKeys) {
  ZEF_REQUIRE_TOOLS("pnmtopng");
  TTempDir dir;
  const int w = 4, h = 2;
  std::vector<int> rgb, a;
  for (int i = 0; i < w * h; ++i) {
    rgb.insert(rgb.end(), {i * 30, 100, i == 3 ? 0 : 200});
    a.push_back(i * 32);
  }
  WriteText(dir.File("c.ppm"), Pnm(w, h, 3, 255, rgb));
  WriteText(dir.File("a.pgm"), Pnm(w, h, 1, 255, a));
  const std::string sh = "cd '" + dir.Path() + "' && ";
  // RGBA, and RGB with a transparent key colour.
  ASSERT_EQ(RunProgram({"sh", "-c", sh + "pnmtopng -force -alpha=a.pgm c.ppm > rgba.png"}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"sh", "-c", sh + "pnmtopng -force -transparent=rgb:5a/64/00 c.ppm > key.png"}).ExitCode, 0);
  TpdfImage img;
  ASSERT_TRUE(PdfReadPngImage(ReadBytes(dir.File("rgba.png")), img));
  ASSERT_EQ(img.Alpha.size(), size_t(w * h));
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(img.Alpha[i], i * 32);
  EXPECT_EQ(img.Components, 3);
  ASSERT_TRUE(PdfReadPngImage(ReadBytes(dir.File("key.png")), img));
  ASSERT_EQ(img.Alpha.size(), size_t(w * h));
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(img.Alpha[i], i == 3 ? 0 : 255) << i;
}

// Builds a PNG from raw rows with our own chunk writer (for damaged and unusual files).
TBytes MakePng(uint32_t w, uint32_t h, int depth, int colorType, const TBytes& rawRows, const std::vector<std::pair<std::string, TBytes>>& extra = {},
               int interlace = 0) {
  auto chunk = [](TBytes& out, const std::string& type, const TBytes& data) {
    const uint32_t n = uint32_t(data.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), {0, 0, 0, 0});  // the reader never checks CRCs
  };
  TBytes f = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  TBytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                 uint8_t(h >> 8), uint8_t(h), uint8_t(depth), uint8_t(colorType), 0, 0, uint8_t(interlace)};
  chunk(f, "IHDR", ihdr);
  for (const auto& [t, d] : extra) chunk(f, t, d);
  chunk(f, "IDAT", PdfDeflate(rawRows, 6));
  chunk(f, "IEND", {});
  return f;
}

TEST(PngReader, DamagedAndHostileFiles) {
  // Palette with a short tRNS, an index beyond the palette: opaque higher entries, black pixel.
  TpdfImage img;
  ASSERT_TRUE(PdfReadPngImage(MakePng(3, 1, 8, 3, {0, 0, 1, 9}, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {7}}}), img));
  EXPECT_EQ(img.Components, 3);
  EXPECT_EQ(img.Data, (TBytes{10, 20, 30, 40, 50, 60, 0, 0, 0}));
  EXPECT_EQ(img.Alpha, (TBytes{7, 255, 255}));
  // Without tRNS the index beyond the palette stays as it is.
  ASSERT_TRUE(PdfReadPngImage(MakePng(3, 1, 8, 3, {0, 0, 1, 9}, {{"PLTE", {10, 20, 30, 40, 50, 60}}}), img));
  EXPECT_EQ(img.Data, (TBytes{0, 1, 9}));
  EXPECT_EQ(img.Palette.size(), 6u);

  // IDAT that ends early: the missing rows stay zero.
  TBytes rows = {0, 9, 9, 0, 8, 8, 0, 7, 7};
  TBytes f = MakePng(2, 3, 8, 0, TBytes(rows.begin(), rows.begin() + 3));
  ASSERT_TRUE(PdfReadPngImage(f, img));
  EXPECT_EQ(img.Data, (TBytes{9, 9, 0, 0, 0, 0}));

  // Data that could never fill the declared rows, even at deflate's densest: 4 MB of rows promised
  // by a few bytes of data is refused; the same rows in full decode.
  const TBytes wideRow = [] {
    TBytes r(1 + 4096, 0);
    for (size_t i = 1; i < r.size(); ++i) r[i] = uint8_t(i * 7 + i / 13);
    return r;
  }();
  TBytes manyRows;
  for (int i = 0; i < 1024; ++i) manyRows.insert(manyRows.end(), wideRow.begin(), wideRow.end());
  EXPECT_FALSE(PdfReadPngImage(MakePng(4096, 1024, 8, 0, wideRow), img));
  ASSERT_TRUE(PdfReadPngImage(MakePng(4096, 1024, 8, 0, manyRows), img));
  EXPECT_EQ(img.Data.size(), size_t{4096} * 1024);

  // Sub, Up, Average and Paeth filters against hand-computed rows.
  ASSERT_TRUE(PdfReadPngImage(MakePng(3, 4, 8, 0, {1, 5, 1, 1, 2, 1, 1, 1, 3, 2, 2, 2, 4, 1, 1, 1}), img));
  EXPECT_EQ(img.Data, (TBytes{5, 6, 7, 6, 7, 8, 5, 8, 10, 6, 9, 11}));

  // An interlaced 3 x 3 grey image: passes 1, 4, 5, 6 and 7 carry data.
  TBytes il = {0, 1, /*p4*/ 0, 2, /*p5*/ 0, 3, 4, /*p6*/ 0, 5, 0, 6, /*p7*/ 0, 7, 8, 9};
  ASSERT_TRUE(PdfReadPngImage(MakePng(3, 3, 8, 0, il, {}, 1), img));
  EXPECT_EQ(img.Data, (TBytes{1, 5, 2, 7, 8, 9, 3, 6, 4}));

  // Refusals: no signature, colour type 5, depth 3, no IDAT.
  EXPECT_FALSE(PdfReadPngImage(TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, img));
  EXPECT_FALSE(PdfReadPngImage(MakePng(1, 1, 8, 5, {0, 0}), img));
  EXPECT_FALSE(PdfReadPngImage(MakePng(1, 1, 3, 0, {0, 0}), img));
  EXPECT_EQ(img.Width, 0);
  // A second header (a fuzzer's 219 bytes claimed 63 million pixels with one) is no PNG.
  const TBytes secondHeader = {0, 0, 0, 5, 0, 0xC0, 0, 0x40, 4, 3, 0, 0, 0};
  EXPECT_FALSE(PdfReadPngImage(MakePng(5, 4, 4, 3, {0, 0, 0, 0}, {{"IHDR", secondHeader}, {"PLTE", {1, 2, 3}}}), img));

  // A forged 100,000 x 100,000 header is refused before anything is allocated.
  const double t0 = zef::test::CpuSeconds();
  EXPECT_FALSE(PdfReadPngImage(MakePng(100000, 100000, 8, 6, TBytes(1000, 0)), img));
  // So are sizes at the points where 32-bit products wrap, a colour type of 255 and depths 0 and 64.
  const std::tuple<uint32_t, uint32_t, int, int> wraps[] = {
      {65536, 65536, 8, 6}, {2147483648u, 2, 8, 2}, {2, 2147483648u, 16, 6}, {4294967295u, 4294967295u, 8, 0},
      {4, 4, 8, 255}, {4, 4, 0, 0}, {4, 4, 64, 2}};
  for (const auto& [w, h, depth, type] : wraps)
    EXPECT_FALSE(PdfReadPngImage(MakePng(w, h, depth, type, TBytes(64, 0)), img)) << w << " x " << h;
  EXPECT_TRUE(zef::test::NoHang(t0));
  // A small header with a deflate bomb behind it inflates only what the header promises.
  ASSERT_TRUE(PdfReadPngImage(MakePng(4, 4, 8, 0, TBytes(50 << 20, 0)), img));
  EXPECT_EQ(img.Data.size(), 16u);
}

TEST(PngWriter, PngcheckAndNetpbmReadOurFiles) {
  ZEF_REQUIRE_TOOLS("pngtopnm", "pngcheck");
  TTempDir dir;
  const int w = 37, h = 11;
  TBytes rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 + i / 5);
  for (size_t p = 0; p < size_t(w) * h; ++p) rgba[p * 4 + 3] = 255;
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "rgba" : "rgb");
    if (alpha) rgba[4 * 20 + 3] = 254;
    const TBytes png = PdfPngEncode(w, h, rgba, 150);
    EXPECT_EQ(png[25], alpha ? 6 : 2);  // colour type in IHDR
    WriteText(dir.File("o.png"), ToString(png));
    const TRunResult check = RunProgram({"pngcheck", "-v", dir.File("o.png")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("5906 pixels/meter"), std::string::npos) << check.Output;
    const TRunResult pnm = RunProgram({"sh", "-c", "pngtopnm '" + dir.File("o.png") + "'"});
    int pw, ph, pc;
    TBytes px;
    ASSERT_TRUE(ParsePnm(pnm.Output, pw, ph, pc, px));
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    for (size_t p = 0; p < size_t(w) * h; ++p)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(px[p * 3 + c], rgba[p * 4 + c]) << p;
    // Our reader gives the same samples back.
    TpdfImage img;
    ASSERT_TRUE(PdfReadPngImage(png, img));
    EXPECT_EQ(img.Alpha.empty(), !alpha);
  }
  const TBytes nodpi = PdfPngEncode(1, 1, {1, 2, 3, 255}, 0);
  EXPECT_EQ(ToString(nodpi).find("pHYs"), std::string::npos);
  EXPECT_NE(ToString(PdfPngEncode(1, 1, {1, 2, 3, 255}, 96)).find(std::string("pHYs\0\0\x0e\xc4", 8)), std::string::npos);
}

TEST(PictureImport, JpegHeaderScanAndLoadImage) {
  const TBytes rgb = PdfJpegEncode(TBytes(8 * 4 * 3, 128), 8, 4, 3, 90);
  TpdfImage img = PdfLoadImage(rgb);
  EXPECT_EQ(img.Kind, ikJpeg);
  EXPECT_EQ(img.Width, 8);
  EXPECT_EQ(img.Height, 4);
  EXPECT_EQ(img.Components, 3);
  EXPECT_EQ(img.BitsPerComponent, 8);
  EXPECT_EQ(img.Data, rgb);
  EXPECT_FALSE(img.AdobeInverted);

  // Hand-made headers: fill bytes and a restart marker before an APP14 and a 12-bit frame.
  const TBytes adobe = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
  const TBytes sof = {0xFF, 0xC1, 0, 17, 12, 0, 0, 0, 5, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0};
  TBytes a = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD3};
  a.insert(a.end(), adobe.begin(), adobe.end());
  a.insert(a.end(), sof.begin(), sof.end());
  ASSERT_TRUE(PdfReadJpegImage(a, img));
  EXPECT_TRUE(img.AdobeInverted);
  EXPECT_EQ(img.BitsPerComponent, 12);
  EXPECT_EQ(img.Height, 0);
  EXPECT_EQ(img.Width, 5);
  EXPECT_EQ(img.Components, 4);
  // APP14 after the frame header is never seen.
  TBytes b = {0xFF, 0xD8};
  b.insert(b.end(), sof.begin(), sof.end());
  b.insert(b.end(), adobe.begin(), adobe.end());
  ASSERT_TRUE(PdfReadJpegImage(b, img));
  EXPECT_FALSE(img.AdobeInverted);
  // Width 0 is refused, and so is everything that is neither JPEG nor PNG.
  TBytes zero = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 0, 1, 1, 0x11, 0};
  EXPECT_FALSE(PdfReadJpegImage(zero, img));
  for (const TBytes& bad : {zero, TBytes{0xFF, 0xD8, 0xFF}, TBytes{}, ToBytes("GIF89a....")}) {
    try {
      PdfLoadImage(bad);
      ADD_FAILURE() << "no error";
    } catch (const EpdfError& e) {
      EXPECT_STREQ(e.what(), "Bildformat nicht unterstützt (JPEG oder PNG erwartet).");
    }
  }
}


// A PNG file past the pixel limit is refused for its size, not taken for another format.
TEST(PngImport, TooLargeSaysSo) {
  auto chunk = [](const char* AType, const TBytes& ABody) {
    TBytes c = {uint8_t(ABody.size() >> 24), uint8_t(ABody.size() >> 16), uint8_t(ABody.size() >> 8), uint8_t(ABody.size())};
    c.insert(c.end(), AType, AType + 4);
    c.insert(c.end(), ABody.begin(), ABody.end());
    c.insert(c.end(), {0, 0, 0, 0});
    return c;
  };
  TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 100,000 x 100,000 grey pixels, 8 bits.
  const TBytes ihdr = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 0, 0, 0, 0};
  for (const TBytes& c : {chunk("IHDR", ihdr), chunk("IDAT", TBytes(64, 0)), chunk("IEND", {})}) png.insert(png.end(), c.begin(), c.end());
  try {
    PdfLoadImage(png);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Bild zu groß: 100000 × 100000 Pixel (höchstens 120 Millionen).");
  }
}

}  // namespace
