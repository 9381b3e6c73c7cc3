// TIFF reader against libtiff's tools (tiffcp writes, tifftopnm decodes) and the TIFF writer.
#include "pdf/image/zefPdf.Tiff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_Tiff_test {

using namespace zef::test;

namespace {

TBytes ReadBytes(const std::string& path) { return ToBytes(ReadText(path)); }

int Sh(const std::string& cmd) { return RunProgram({"sh", "-c", cmd}).ExitCode; }

// netpbm's P4/P5/P6 output as 8-bit samples per pixel (P4 expands to 0 black / 255 white).
bool ReadPnm(const std::string& s, int& w, int& h, int& comps, TBytes& px) {
  if (s.size() < 3 || s[0] != 'P') return false;
  const char kind = s[1];
  comps = kind == '6' ? 3 : 1;
  size_t pos = 2;
  auto num = [&] {
    while (pos < s.size() && (isspace(uint8_t(s[pos])) || s[pos] == '#'))
      if (s[pos] == '#')
        while (pos < s.size() && s[pos] != '\n') ++pos;
      else
        ++pos;
    int v = 0;
    while (pos < s.size() && isdigit(uint8_t(s[pos]))) v = v * 10 + (s[pos++] - '0');
    return v;
  };
  w = num();
  h = num();
  const int maxval = kind == '4' ? 1 : num();
  ++pos;
  px.clear();
  if (kind == '4') {
    const size_t rb = (size_t(w) + 7) / 8;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.push_back((uint8_t(s[pos + y * rb + x / 8]) >> (7 - x % 8)) & 1 ? 0 : 255);
    return true;
  }
  if (maxval != 255) return false;
  // A multi-page file gives one image after the other: take the first.
  const size_t n = size_t(w) * h * comps;
  if (s.size() < pos + n) return false;
  px.assign(s.begin() + ptrdiff_t(pos), s.begin() + ptrdiff_t(pos + n));
  return true;
}

// Our page as 8-bit samples of 1 or 3 components, for comparison with tifftopnm.
TBytes Samples(const TpdfImage& img) {
  TBytes out;
  const size_t px = size_t(img.Width) * img.Height;
  if (!img.Palette.empty()) {
    for (size_t p = 0; p < px; ++p) {
      const size_t i = img.BitsPerComponent == 8 ? img.Data[p] : 0;
      out.insert(out.end(), img.Palette.begin() + i * 3, img.Palette.begin() + i * 3 + 3);
    }
    return out;
  }
  if (img.BitsPerComponent == 1) {
    const size_t rb = (size_t(img.Width) + 7) / 8;
    for (int y = 0; y < img.Height; ++y)
      for (int x = 0; x < img.Width; ++x) out.push_back((img.Data[y * rb + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
    return out;
  }
  return img.Data;
}

TEST(TiffReader, TiffcpCompressionsAndLayoutsDecodeLikeLibtiff) {
  ZEF_REQUIRE_TOOLS("tiffcp", "pnmtotiff", "tifftopnm", "tiff2rgba");
  TTempDir dir;
  const std::string cd = "cd '" + dir.Path() + "' && ";
  // A colour, a grey and a bilevel source picture of odd sizes.
  const int w = 45, h = 29;
  std::string ppm = "P6\n45 29\n255\n", pgm = "P5\n45 29\n255\n", pbm = "P4\n45 29\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ppm += char(x * 5), ppm += char(y * 8), ppm += char((x ^ y) * 3);
      pgm += char((x * 3 + y * 5) & 255);
    }
  for (int y = 0; y < h; ++y)
    for (int b = 0; b < 6; ++b) pbm += char(((y * 37 + b * 11) & 0xFF) & (b == 5 ? 0xF8 : 0xFF));
  WriteText(dir.File("c.ppm"), ppm);
  WriteText(dir.File("g.pgm"), pgm);
  WriteText(dir.File("b.pbm"), pbm);
  ASSERT_EQ(Sh(cd + "pnmtotiff -none c.ppm > c.tif && pnmtotiff -none g.pgm > g.tif && pnmtotiff -none b.pbm > b.tif"), 0);

  struct TCase {
    const char* Src;
    const char* Opts;
  };
  const std::vector<TCase> cases = {
      {"c", "-c none"},         {"c", "-c packbits"},        {"c", "-c lzw"},
      {"c", "-c lzw:2"},        {"c", "-c zip:2"},           {"c", "-c zip -t -w 16 -l 16"},
      {"c", "-c none -p separate"}, {"c", "-c lzw -r 5"},    {"c", "-c jpeg:r:90"},
      {"c", "-c jpeg -r 16"},    {"g", "-c lzw -r 3"},        {"g", "-c jpeg -t -w 16 -l 16"},
      {"b", "-c g3"},           {"b", "-c g3:2d"},           {"b", "-c g4"},
      {"b", "-c g4 -f lsb2msb"}, {"b", "-c packbits"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Src) + " " + c.Opts);
    const std::string out = "t" + std::to_string(n++) + ".tif";
    ASSERT_EQ(Sh(cd + "tiffcp " + c.Opts + " " + c.Src + ".tif " + out), 0);
    // libtiff's own decoding to RGBA is the reference.
    const TRunResult ref =
        RunProgram({"sh", "-c", cd + "tiff2rgba -c none " + out + " r.tif && tifftopnm -quiet r.tif 2>/dev/null"});
    int rw, rh, rc;
    TBytes rpx;
    ASSERT_TRUE(ReadPnm(ref.Output, rw, rh, rc, rpx));
    const std::vector<TpdfTiffPage> pages = PdfReadTiff(ReadBytes(dir.File(out)));
    ASSERT_EQ(pages.size(), 1u);
    const TpdfImage& img = pages[0].Image;
    ASSERT_EQ(img.Width, w);
    ASSERT_EQ(img.Height, h);
    if (img.Kind == ikJpeg) {
      // A one-strip JPEG page is kept whole for DCTDecode.
      EXPECT_EQ(std::string(c.Opts).find("-r"), std::string::npos);
      EXPECT_EQ(img.Data[0], 0xFF);
      EXPECT_EQ(img.Data[1], 0xD8);
      continue;
    }
    const TBytes got = Samples(img);
    if (got.size() * 3 == rpx.size()) {  // grey pages against RGB: every channel is equal
      TBytes grey;
      for (size_t i = 0; i < rpx.size(); i += 3) grey.push_back(rpx[i]);
      rpx = grey;
    }
    ASSERT_EQ(got.size(), rpx.size());
    const bool lossy = std::string(c.Opts).find("jpeg") != std::string::npos;
    int worst = 0;
    int64_t sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const int d = std::abs(int(got[i]) - int(rpx[i]));
      worst = std::max(worst, d);
      sum += d;
    }
    if (lossy)  // libjpeg interpolates subsampled chroma, our decoder replicates it
      EXPECT_LE(double(sum) / double(got.size()), 4.0);
    else
      EXPECT_EQ(worst, 0);
  }
}

TEST(TiffReader, PagesResolutionAndHostileChains) {
  ZEF_REQUIRE_TOOLS("tiffcp");
  TTempDir dir;
  // Two pages written by us, joined by tiffcp: the reader sees both with their resolutions.
  TpdfTiffSource a{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, 72.5};
  TpdfTiffSource b{1, 1, {1, 2, 3, 255}, 0};
  const TBytes two = PdfWriteTiff({a, b}, tcRgb, tzNone);
  WriteText(dir.File("two.tif"), ToString(two));
  auto pages = PdfReadTiff(two);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_DOUBLE_EQ(pages[0].DpiX, 72.5);
  EXPECT_DOUBLE_EQ(pages[1].DpiY, 150);
  EXPECT_EQ(pages[0].Image.Data, (TBytes{255, 0, 0, 0, 0, 255}));
  EXPECT_EQ(pages[1].Image.Data, (TBytes{1, 2, 3}));
  ASSERT_EQ(Sh("cd '" + dir.Path() + "' && tiffcp -c lzw two.tif joined.tif"), 0);
  EXPECT_EQ(PdfReadTiff(ReadBytes(dir.File("joined.tif"))).size(), 2u);

  // An IFD that points back to itself gives its page once.
  TBytes loop = PdfWriteTiff({b}, tcGray, tzNone);
  const size_t ifd = loop[4] | (loop[5] << 8);
  const size_t nextAt = ifd + 2 + 12 * 12;
  for (int i = 0; i < 4; ++i) loop[nextAt + i] = uint8_t(ifd >> (8 * i));
  EXPECT_EQ(PdfReadTiff(loop).size(), 1u);

  // Centimetre and missing units.
  TBytes cm = PdfWriteTiff({b}, tcGray, tzNone);
  const size_t unitAt = ifd + 2 + 11 * 12 + 8;  // value of ResolutionUnit (the 12th entry)
  cm[unitAt] = 3;
  EXPECT_NEAR(PdfReadTiff(cm)[0].DpiX, 150 * 2.54, 1e-9);
  cm[unitAt] = 1;
  EXPECT_EQ(PdfReadTiff(cm)[0].DpiX, 0);

  // A forged 100,000 x 100,000 page fails at once without allocating.
  TBytes big = PdfWriteTiff({b}, tcGray, tzNone);
  const size_t widthAt = ifd + 2 + 8, heightAt = ifd + 2 + 12 + 8;
  for (size_t at : {widthAt, heightAt}) {
    big[at] = 0xA0, big[at + 1] = 0x86, big[at + 2] = 0x01;  // 100,000
  }
  const double t0 = zef::test::CpuSeconds();
  EXPECT_THROW(PdfReadTiff(big), EpdfError);
  EXPECT_TRUE(zef::test::NoHang(t0));

  // The fixed messages.
  auto message = [](const TBytes& d) {
    try {
      PdfReadTiff(d);
    } catch (const EpdfError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message({'I', 'I', 0x2A, 0, 8, 0, 0, 0}), "Keine TIFF-Datei.");
  EXPECT_EQ(message({'I', 'I', 0x2A, 0, 0, 0, 0, 0, 0}), "TIFF: keine lesbare Seite.");
  EXPECT_EQ(message({'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 5}), "TIFF: unerwartetes Ende.");
  TBytes odd = PdfWriteTiff({b}, tcGray, tzNone);
  const size_t compAt = ifd + 2 + 3 * 12 + 8;
  odd[compAt] = 0x98, odd[compAt + 1] = 0x87;  // 34712, JPEG 2000
  EXPECT_EQ(message(odd), "TIFF: Kompression 34712 wird nicht unterstützt.");
}

TEST(TiffWriter, LayoutLzwAndLibtiffReadsOurFiles) {
  // The fixed layout of a 1 x 1 RGB page and the LZW encoder's exact output.
  const TBytes one = PdfWriteTiff({TpdfTiffSource{1, 1, {9, 8, 7, 0}, 0}}, tcRgb, tzNone);
  EXPECT_EQ(one.size(), 178u);
  EXPECT_EQ(one[4], 28);  // IFD after strip, alignment, bits and resolution
  EXPECT_EQ(PdfLzwEncode({}), (TBytes{0x80, 0x40, 0x40}));
  EXPECT_EQ(PdfLzwEncode(ToBytes("abc")), (TBytes{0x80, 0x18, 0x4C, 0x46, 0x38, 0x08}));
  // Long inputs pass the table reset and decode back, through our decoder.
  TBytes noise(300000);
  uint32_t seed = 7;
  for (auto& v : noise) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24) & 0x3F;
  EXPECT_EQ(PdfLzwDecode(PdfLzwEncode(noise), 1), noise);

  ZEF_REQUIRE_TOOLS("tifftopnm", "tiffinfo");
  TTempDir dir;
  const int w = 23, h = 9;
  TpdfTiffSource src{w, h, TBytes(size_t(w) * h * 4), 300};
  for (size_t i = 0; i < src.Pixels.size(); ++i) src.Pixels[i] = uint8_t(i * 13 + i / 7);
  for (TpdfTiffColor color : {tcRgb, tcGray, tcBilevel})
    for (TpdfTiffCompression z : {tzNone, tzDeflate, tzLzw}) {
      SCOPED_TRACE(int(color) * 10 + int(z));
      WriteText(dir.File("o.tif"), ToString(PdfWriteTiff({src, src}, color, z)));
      const TRunResult info = RunProgram({"tiffinfo", dir.File("o.tif")});
      EXPECT_EQ(info.ExitCode, 0) << info.Output;
      EXPECT_NE(info.Output.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info.Output;
      const TRunResult ref = RunProgram({"sh", "-c", "tifftopnm -quiet '" + dir.File("o.tif") + "' 2>/dev/null"});
      int rw, rh, rc;
      TBytes rpx;
      ASSERT_TRUE(ReadPnm(ref.Output, rw, rh, rc, rpx));
      ASSERT_EQ(rw, w);
      for (int p = 0; p < w * h; ++p) {
        const uint8_t* s = &src.Pixels[size_t(p) * 4];
        const int lum = (s[0] * 299 + s[1] * 587 + s[2] * 114) / 1000;
        if (color == tcRgb)
          for (int c = 0; c < 3; ++c) ASSERT_EQ(rpx[size_t(p) * 3 + c], s[c]);
        else if (color == tcGray)
          ASSERT_EQ(rpx[size_t(p)], lum);
        else
          ASSERT_EQ(rpx[size_t(p)], lum <= 127 ? 0 : 255) << p;
      }
    }
}

// Pictures read by us go into a page as image XObjects that poppler extracts unchanged.
TEST(PictureImport, PngAndTiffPagesBecomeImageXObjects) {
  ZEF_REQUIRE_TOOLS("pnmtopng", "pdfimages", "qpdf");
  TTempDir dir;
  const int w = 19, h = 6;
  std::string ppm = "P6\n19 6\n255\n", pgm = "P5\n19 6\n255\n";
  for (int i = 0; i < w * h; ++i) {
    ppm += char(i * 2), ppm += char(255 - i), ppm += char(i * 7);
    pgm += char(i % 3 == 0 ? 0 : 200);
  }
  WriteText(dir.File("c.ppm"), ppm);
  WriteText(dir.File("a.pgm"), pgm);
  const std::string cd = "cd '" + dir.Path() + "' && ";
  ASSERT_EQ(Sh(cd + "pnmtopng -force -alpha=a.pgm c.ppm > c.png && pnmtotiff -none c.ppm > c0.tif && tiffcp -c lzw:2 c0.tif c.tif"), 0);
  const TpdfImage png = PdfLoadImage(ReadBytes(dir.File("c.png")));
  const std::vector<TpdfTiffPage> tif = PdfReadTiff(ReadBytes(dir.File("c.tif")));
  ASSERT_EQ(tif.size(), 1u);

  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 100));
  TpdfWriterFonts fonts;
  {
    TpdfCanvas canvas(&fonts, doc->GetPage(0));
    canvas.Image(png, TpdfRect::Create(10, 10, 90, 50));
    canvas.Image(tif[0].Image, TpdfRect::Create(100, 10, 180, 50));
    canvas.Finish();
  }
  fonts.Finish();
  const std::string pdf = dir.File("p.pdf");
  doc->SaveToFile(pdf);
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"pdfimages", "-png", pdf, dir.File("x")}).ExitCode, 0);
  // x-000 is the PNG's colour, x-001 its soft mask, x-002 the TIFF page.
  for (const auto& [file, comps, expect] : {std::tuple{"x-000.png", 3, ppm}, std::tuple{"x-001.png", 1, pgm},
                                            std::tuple{"x-002.png", 3, ppm}}) {
    SCOPED_TRACE(file);
    const TRunResult pnm = RunProgram({"sh", "-c", cd + "pngtopnm " + file});
    int rw, rh, rc;
    TBytes px;
    ASSERT_TRUE(ReadPnm(pnm.Output, rw, rh, rc, px));
    EXPECT_EQ(rc, comps);
    EXPECT_EQ(ToString(px), expect.substr(expect.size() - size_t(w * h * comps)));
  }
}

// A little-endian one-page file from (tag, value) pairs, every value a LONG; StripOffsets and
// StripByteCounts name Strips pieces of StripBytes bytes each behind the directory.
TBytes ForgedTiff(std::vector<std::pair<uint16_t, uint32_t>> tags, uint32_t strips, uint32_t stripBytes) {
  const uint32_t n = uint32_t(tags.size()) + 2;
  const uint32_t arrays = 8 + 2 + 12 * n + 4;
  const uint32_t data = arrays + 8 * strips;
  TBytes f{'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  tags.push_back({273, strips == 1 ? data : arrays});
  tags.push_back({279, strips == 1 ? stripBytes : arrays + 4 * strips});
  std::sort(tags.begin(), tags.end());
  u16(n);
  for (const auto& [id, v] : tags) u16(id), u16(4), u32(id == 273 || id == 279 ? strips : 1), u32(v);
  u32(0);
  if (strips > 1) {
    for (uint32_t i = 0; i < strips; ++i) u32(data + i * stripBytes);
    for (uint32_t i = 0; i < strips; ++i) u32(stripBytes);
  }
  f.resize(f.size() + size_t(strips) * stripBytes, 0x5A);
  return f;
}

}  // namespace

// Sizes at the points where 32- and 64-bit products wrap: each is refused or gives no page,
// never a short buffer. The first two rows are the crash file of a JPEG-compressed CMYK page
// and its uncompressed twin (width × height passes 2^63).
TEST(TiffReader, SizesAtTheWrapPointsAreRefused) {
  struct TCase {
    uint32_t W, H, Samples, Bits, Compression, Photometric, TileW, TileH;
    const char* Error;
  };
  const std::string big = "TIFF: Bild zu groß", data = "TIFF: Bilddaten zu groß.", none = "TIFF: keine lesbare Seite.";
  const TCase cases[] = {
      {4294836226u, 2147549185u, 4, 8, 7, 5, 0, 0, "TIFF: Bild zu groß (4294836226 x 2147549185 Pixel)."},
      {4294836226u, 2147549185u, 4, 8, 1, 5, 0, 0, big.c_str()},
      {65536, 65536, 1, 8, 1, 1, 0, 0, big.c_str()},
      {65536, 65536, 4, 8, 7, 5, 0, 0, big.c_str()},
      {2147483648u, 2, 3, 8, 1, 2, 0, 0, big.c_str()},
      {2, 2147483648u, 3, 8, 8, 2, 0, 0, big.c_str()},
      {4294967295u, 4294967295u, 1, 1, 4, 0, 0, 0, big.c_str()},
      // Tiles larger than any page, on a small page.
      {4, 4, 1, 8, 1, 1, 4294967295u, 4294967295u, big.c_str()},
      {4, 4, 1, 8, 1, 1, 65536, 65536, big.c_str()},
      {4, 4, 3, 16, 1, 2, 2147483648u, 2, big.c_str()},
      // A page within the pixel limit whose samples are not: 64 samples of 16 bits.
      {10000, 10000, 64, 16, 1, 2, 0, 0, data.c_str()},
      // Counts and depths the page mapping does not know give no page.
      {4, 4, 255, 8, 1, 2, 0, 0, none.c_str()},
      {4, 4, 1, 0, 1, 1, 0, 0, none.c_str()},
      {4, 4, 1, 64, 1, 1, 0, 0, none.c_str()},
      {4, 4, 3, 64, 1, 2, 0, 0, none.c_str()},
  };
  const double t0 = zef::test::CpuSeconds();
  for (const TCase& c : cases) {
    std::vector<std::pair<uint16_t, uint32_t>> tags = {
        {256, c.W}, {257, c.H}, {258, c.Bits}, {259, c.Compression}, {262, c.Photometric}, {277, c.Samples},
        {278, 8}};
    if (c.TileW) tags.insert(tags.end(), {{322, c.TileW}, {323, c.TileH}});
    std::string got;
    try {
      PdfReadTiff(ForgedTiff(tags, 2, 64));
    } catch (const EpdfError& e) {
      got = e.what();
    }
    EXPECT_EQ(got.substr(0, std::strlen(c.Error)), c.Error) << c.W << " x " << c.H << ", " << c.Samples << " x " << c.Bits;
  }
  EXPECT_TRUE(zef::test::NoHang(t0));
}

TEST(TiffWriter, PageByPageAndShortPixels) {
  TpdfTiffSource a{3, 2, TBytes(24, 77), 200}, b{2, 2, TBytes(16, 5), 0};
  TpdfTiffWriter writer(tcRgb, tzDeflate);
  writer.AddPage(a.Width, a.Height, a.Pixels, a.Dpi);
  writer.AddPage(b.Width, b.Height, b.Pixels, b.Dpi);
  EXPECT_EQ(writer.PageCount(), 2);
  EXPECT_EQ(writer.Finish(), PdfWriteTiff({a, b}, tcRgb, tzDeflate));
  EXPECT_EQ(writer.PageCount(), 0);
  // Fewer pixels than the size states: an error, never a read past the buffer.
  EXPECT_THROW(writer.AddPage(3, 3, a.Pixels, 0), EpdfError);
  EXPECT_THROW(PdfWriteTiff({TpdfTiffSource{4, 1, TBytes(15), 0}}, tcGray, tzNone), EpdfError);
}

}  // namespace zefPdf_Tiff_test
