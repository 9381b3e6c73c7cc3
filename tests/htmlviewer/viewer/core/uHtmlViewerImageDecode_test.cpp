// Image decoding of the viewer: formats against Pillow, SVG against rsvg-convert, the size limit
// of cached bitmaps, inline and local images with the origin rule, and hostile bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Image.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Exact float comparison works because the sizes here are whole pixel counts, which a float holds
// without rounding.
bool SameSize(const TSizeF& a, const TSizeF& b) { return a.Width == b.Width && a.Height == b.Height; }

TBytes FileBytes(const std::string& path) { return ToBytes(ReadText(path)); }

// Pixels run row by row with red in the top byte and alpha in the lowest. TAlphaColor keeps alpha
// on top, so the two cannot be compared as whole numbers.
struct TPilPicture {
  int W = 0, H = 0;
  std::vector<uint32_t> Rgba;
};

// Expects the width, the height and then one unbroken run of hex digits, eight per pixel.
// WorstDifference indexes W x H entries, so the dump has to hold that many.
TPilPicture ReadPilDump(const std::string& path) {
  TPilPicture p;
  std::istringstream in(ReadText(path));
  std::string hex;
  in >> p.W >> p.H >> hex;
  for (size_t i = 0; i + 8 <= hex.size(); i += 8) p.Rgba.push_back(std::stoul(hex.substr(i, 8), nullptr, 16));
  return p;
}

// The worst channel difference, alpha-weighted so that premultiplied storage of faint pixels
// does not count as a fault.
int WorstDifference(const TBitmap& bmp, const TPilPicture& pil) {
  int worst = 0;
  // The loops follow the reference's size, so callers first assert that the bitmap has the same
  // width and height.
  for (int y = 0; y < pil.H; ++y)
    for (int x = 0; x < pil.W; ++x) {
      const uint32_t e = pil.Rgba[size_t(y) * pil.W + x];
      const TAlphaColor got = bmp.Pixel(x, y);
      const int ea = e & 0xFF;
      const int ga = got >> 24;
      // Alpha is compared without any slack, unlike the colours below.
      worst = std::max(worst, std::abs(ea - ga));
      // A fully transparent pixel has no meaningful colour, and the division below needs a nonzero
      // alpha.
      if (ea == 0) continue;
      // Premultiplied colours lose precision as alpha falls: the slack is 25 at alpha 10 and 1 at
      // alpha 128. It is also 1 for opaque pixels, so a result of 0 still permits colours one step
      // apart.
      const int slack = 255 / ea;
      const int er[3] = {int(e >> 24), int((e >> 16) & 0xFF), int((e >> 8) & 0xFF)};
      const int gr[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::max(0, std::abs(er[c] - gr[c]) - slack));
    }
  return worst;
}

// GoogleTest builds a new fixture object for each test, so the script runs again and writes its
// pictures into a fresh folder every time.
class ViewerImageDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_PYTHON_MODULE("PIL");
    const TRunResult r = RunProgram({"/usr/bin/python3",
                                     std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/viewer_image_fixtures.py",
                                     Dir.Path()});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read
    // pictures that were not written.
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }
  TTempDir Dir;
};

// Builds a red left half on a background of 0xFF336699. PNG is lossless, so tests can compare the
// corner pixels exactly; an odd width puts the colour border inside the middle column, which they
// do not probe.
TBytes PngOfSize(int w, int h) {
  TBitmap b(w, h);
  b.Canvas().Clear(0xFF336699);
  b.Canvas().Fill.Color = 0xFFFF0000;
  b.Canvas().FillRect({0, 0, float(w) / 2, float(h)}, 0, 0, 1);
  return b.EncodePng();
}

}  // namespace

TEST_F(ViewerImageDecode, FormatsMatchPillow) {
  const struct {
    const char* File;
    // Only JPEG gets a tolerance, as decoders may round its lossy transform differently. The
    // others must match in alpha exactly and in colour within the slack of WorstDifference.
    int Tolerance;
  } cases[] = {{"a.png", 0}, {"i.png", 0}, {"a.jpg", 3}, {"a.webp", 0}, {"a.bmp", 0}, {"a.gif", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TSizeF natural;
    TViewerBitmap bmp = DecodeViewerImageBytes(FileBytes(Dir.File(c.File)), natural);
    ASSERT_TRUE(bmp);
    const TPilPicture pil = ReadPilDump(Dir.File(std::string(c.File) + ".txt"));
    // Both sizes must agree before WorstDifference reads the bitmap at the reference's
    // coordinates.
    ASSERT_EQ(bmp->Width(), pil.W);
    ASSERT_EQ(bmp->Height(), pil.H);
    EXPECT_TRUE(SameSize(natural, TSizeF{float(pil.W), float(pil.H)}));
    EXPECT_LE(WorstDifference(*bmp, pil), c.Tolerance);
  }
}

// The longer side is brought down to 2048 and the other follows: 1000 x 5000 scales by 0.4096, and
// 409.6 rounds to 410. A side of exactly 2048 is kept, and 3 x 2 is not enlarged.
TEST(ViewerImageDecodeLimits, LargeImagesArriveAtMost2048AsideWithTheirNaturalSize) {
  const struct {
    int W, H, ExpectW, ExpectH;
  } cases[] = {{4000, 1000, 2048, 512}, {2048, 2048, 2048, 2048}, {1000, 5000, 410, 2048}, {3, 2, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TSizeF natural;
    TViewerBitmap bmp = DecodeViewerImageBytes(PngOfSize(c.W, c.H), natural);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->Width(), c.ExpectW);
    EXPECT_EQ(bmp->Height(), c.ExpectH);
    // The natural size is that of the source, not of the reduced bitmap.
    EXPECT_TRUE(SameSize(natural, TSizeF{float(c.W), float(c.H)}));
    // The averaged copy keeps the picture: red on the left half, blue on the right.
    EXPECT_EQ(bmp->Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bmp->Pixel(bmp->Width() - 1, bmp->Height() - 1), 0xFF336699u);
  }
}

TEST(ViewerImageDecodeLimits, LargeJpegDecodesAtAFractionAndKeepsItsPicture) {
  TBitmap src(6000, 800);
  src.Canvas().Clear(0xFF00FF00);
  const TBytes jpeg = src.Image()->Encode(TSkEncodedImageFormat::JPEG, 90);
  TSizeF natural;
  TViewerBitmap bmp = DecodeViewerImageBytes(jpeg, natural);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Width(), 2048);
  // 800 * 2048 / 6000 is 273.07, so the height rounds to 273.
  EXPECT_EQ(bmp->Height(), 273);
  EXPECT_TRUE(SameSize(natural, TSizeF{6000, 800}));
  const TAlphaColor p = bmp->Pixel(1000, 100);
  // JPEG does not return pure green exactly, so the channels are checked against bounds.
  EXPECT_GT((p >> 8) & 0xFF, 240u);
  EXPECT_LT((p >> 16) & 0xFF, 16u);
}

TEST_F(ViewerImageDecode, GifPosterReplacesAFlatFirstFrame) {
  TSizeF natural;
  TViewerBitmap poster = DecodeViewerImageBytes(FileBytes(Dir.File("poster.gif")), natural);
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->Width(), 40);
  EXPECT_TRUE(IsMeaningfulBitmap(poster.get()));
  // The mask drops alpha and compares the colour alone.
  EXPECT_EQ(poster->Pixel(20, 15) & 0xFFFFFF, 0xC81414u);
  TViewerBitmap flat = DecodeViewerImageBytes(FileBytes(Dir.File("flat.gif")), natural);
  ASSERT_TRUE(flat);
  // A GIF with no meaningful picture still yields its flat one; being flat is no reason to return
  // nothing.
  EXPECT_FALSE(IsMeaningfulBitmap(flat.get()));
  EXPECT_EQ(flat->Pixel(20, 15) & 0xFFFFFF, 0xC8C8C8u);
}

TEST(ViewerImageDecodeChecks, SignatureAndMeaningfulTest) {
  EXPECT_TRUE(IsGifSignature(ToBytes("GIF89a...")));
  EXPECT_TRUE(IsGifSignature(ToBytes("GIF87a")));
  // Four bytes are too short for the six-byte signature, and the next case has the length but an
  // unknown version.
  EXPECT_FALSE(IsGifSignature(ToBytes("GIF8")));
  EXPECT_FALSE(IsGifSignature(ToBytes("GIF88a")));
  EXPECT_FALSE(IsMeaningfulBitmap(nullptr));
  TBitmap b(96, 48);
  b.Canvas().Clear(0xFF808080);
  EXPECT_FALSE(IsMeaningfulBitmap(&b));
  // A luminance step of 12 is meaningful, 11 is not (pixels at sampled columns).
  b.Canvas().Fill.Color = 0xFF8C8C8C;
  // The patch is 0x8C = 140 on a ground of 0x80 = 128, a step of 12. It covers only 2 x 2 pixels
  // at the corner, so the result depends on that corner being sampled.
  b.Canvas().FillRect({0, 0, 2, 2}, 0, 0, 1);
  EXPECT_TRUE(IsMeaningfulBitmap(&b));
  // Clearing removes the first patch; otherwise its step of 12 would still be there when the step
  // of 11 (0x8B = 139) is tried.
  b.Canvas().Clear(0xFF808080);
  b.Canvas().Fill.Color = 0xFF8B8B8B;
  b.Canvas().FillRect({0, 0, 2, 2}, 0, 0, 1);
  EXPECT_FALSE(IsMeaningfulBitmap(&b));
}

TEST(ViewerImageSvg, RasterisedAtItsSizeLikeRsvgConvert) {
  ZEF_REQUIRE_TOOLS("rsvg-convert");
  ZEF_REQUIRE_PYTHON_MODULE("PIL");
  TTempDir dir;
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
      "<rect x='4' y='3' width='20' height='12' fill='#c03020'/>"
      "<circle cx='28' cy='20' r='8' fill='#2040c0' fill-opacity='0.5'/></svg>";
  WriteText(dir.File("a.svg"), svg);
  ASSERT_EQ(RunProgram({"rsvg-convert", "-o", dir.File("a.png"), dir.File("a.svg")}).ExitCode, 0);
  // Writes the layout that ReadPilDump reads: the size, a line break, then each pixel as RGBA hex.
  ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c",
                        "import sys;from PIL import Image;im=Image.open(sys.argv[1]).convert('RGBA');"
                        "open(sys.argv[2],'w').write('%d %d\\n'%im.size+''.join('%02x%02x%02x%02x'%p for p in "
                        "im.getdata()))",
                        dir.File("a.png"), dir.File("a.txt")})
                .ExitCode,
            0);
  TViewerBitmap bmp = RasterizeSvgBytes(ToBytes(svg));
  ASSERT_TRUE(bmp);
  const TPilPicture ref = ReadPilDump(dir.File("a.txt"));
  ASSERT_EQ(bmp->Width(), ref.W);
  ASSERT_EQ(bmp->Height(), ref.H);
  // This comes on top of the alpha slack. In the half-transparent circle, where the slack is 1, a
  // colour may therefore differ by 3.
  EXPECT_LE(WorstDifference(*bmp, ref), 2);
}

// Fractional sizes round up so that no edge is cut off: 10.2 x 3.1 becomes 11 x 4. An inch counts
// as 96 pixels, and sizes beyond the limit stop at 2048.
TEST(ViewerImageSvg, SizesPercentsLimitsAndNoExternalReferences) {
  const struct {
    const char* Attrs;
    int W, H;
  } cases[] = {
      {"width='50%' height='50%'", 150, 75},  // percent of 300 x 150
      {"viewBox='0 0 10 10'", 300, 150},      // no size: 100% of the viewport
      {"width='1in' height='0.5in'", 96, 48},
      {"width='10000' height='10000'", 2048, 2048},
      {"width='10.2' height='3.1'", 11, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Attrs);
    TViewerBitmap bmp = RasterizeSvgBytes(
        ToBytes(std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.Attrs + "><rect width='5' height='5'/></svg>"));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->Width(), c.W);
    EXPECT_EQ(bmp->Height(), c.H);
  }
  // Input that is not SVG, or is empty, gives an empty result and no exception.
  EXPECT_FALSE(RasterizeSvgBytes(ToBytes("not svg")));
  EXPECT_FALSE(RasterizeSvgBytes({}));

  // An <image> that points at a file or the network draws nothing.
  TTempDir dir;
  TBitmap red(8, 8);
  red.Canvas().Clear(0xFFFF0000);
  // The encoded bytes are a temporary that lives until the end of the full statement, so the
  // pointer stays valid during the write.
  std::ofstream(dir.File("red.png"), std::ios::binary).write(
      reinterpret_cast<const char*>(red.EncodePng().data()), std::streamsize(red.EncodePng().size()));
  for (const std::string& href : {"file://" + dir.File("red.png"), std::string("http://127.0.0.1:9/red.png"),
                                 std::string("red.png")}) {
    SCOPED_TRACE(href);
    TViewerBitmap bmp = RasterizeSvgBytes(ToBytes(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
        "<image width='8' height='8' xlink:href='" + href + "'/></svg>"));
    ASSERT_TRUE(bmp);
    // The document itself still rasterises; alpha 0 shows that only the referenced picture is left
    // out.
    EXPECT_EQ(bmp->Pixel(4, 4) >> 24, 0u);
  }
}

// Keys lose outer blanks and quotes, inner line breaks and tabs, and backslashes become slashes.
// Any number of slashes after http or https ends up as two, so four backslashes and a single slash
// both give "://". The scheme's case is kept, and a leading "//" gets https.
TEST(ViewerImageUrls, NormalizedKeysAndOrigins) {
  const struct {
    const char16_t* In;
    const char16_t* Key;
  } keys[] = {
      {u"  \"https:\\\\\\\\host/a.png\" ", u"https://host/a.png"},
      {u"//cdn.example/x.png", u"https://cdn.example/x.png"},
      {u"HTTP:/host/\n\ta.png", u"HTTP://host/a.png"},
      {u"'img/a.png'", u"img/a.png"},
      {u"data:image/png;base64,AAAA", u"data:image/png;base64,AAAA"},
      {u"", u""},
  };
  for (const auto& k : keys) EXPECT_EQ(ViewerImageKey(k.In), k.Key) << Utf16ToUtf8(k.In);

  // A page from the web may use web and inline images but no local file. A relative name that was
  // not resolved is refused there too, and the base's scheme is matched in any case. An empty or
  // file base may read local files.
  const struct {
    const char16_t* Base;
    const char16_t* Image;
    bool Allowed;
  } origins[] = {
      {u"https://shop.example/", u"file:///etc/passwd", false},
      {u"http://shop.example/", u"/home/user/a.png", false},
      {u"HTTPS://shop.example/", u"img/a.png", false},
      {u"https://shop.example/", u"https://shop.example/a.png", true},
      {u"https://shop.example/", u"data:image/png;base64,AAAA", true},
      {u"", u"file:///usr/share/help/a.png", true},
      {u"", u"/usr/share/help/a.png", true},
      {u"file:///usr/share/help/index.html", u"a.png", true},
  };
  for (const auto& o : origins)
    EXPECT_EQ(IsImageAllowedForDocument(o.Base, o.Image), o.Allowed) << Utf16ToUtf8(o.Base) << " " << Utf16ToUtf8(o.Image);
}

// The path function returns an empty string for whatever it refuses. A symbolic link to a regular
// file is accepted and comes back under its own name, not its target's.
TEST(ViewerImageUrls, LocalReadsTakeRegularFilesWithinTheLimit) {
  TTempDir dir;
  const TBytes png = PngOfSize(5, 4);
  WriteText(dir.File("a b.png"), ToString(png));
  ASSERT_EQ(symlink(dir.File("a b.png").c_str(), dir.File("link.png").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("dir.png").c_str(), 0700), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
  // opened it would hang the test.
  ASSERT_EQ(mkfifo(dir.File("fifo.png").c_str(), 0600), 0);
  {
    std::ofstream big(dir.File("big.png"), std::ios::binary);
    // Seeking to the limit and writing one byte makes a file of limit + 1 bytes, the smallest size
    // over it, without writing the rest.
    big.seekp(kMaxViewerImageSourceBytes);
    big.put('x');
  }
  const auto u = [](const std::string& s) { return Utf8ToUtf16(s); };
  EXPECT_EQ(ViewerLocalImagePath(u("file://" + dir.Path() + "/a%20b.png")), dir.File("a b.png"));
  // An empty host and "localhost" both mean this machine; another host name is refused below.
  EXPECT_EQ(ViewerLocalImagePath(u("file://localhost" + dir.Path() + "/a%20b.png")), dir.File("a b.png"));
  EXPECT_EQ(ViewerLocalImagePath(u(dir.File("link.png"))), dir.File("link.png"));
  // Relative names are refused even where they name a file in the working folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // From inside this folder "link.png" does exist, so its refusal comes from being relative and
  // not from being missing.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // The destructor restores the working folder even when an assertion returns early. It is
  // declared after dir, so it runs first and the process has left the temporary folder before that
  // is cleaned up.
  struct TBack {
    const char* Folder;
    ~TBack() { EXPECT_EQ(chdir(Folder), 0); }
  } back{cwd};
  for (const std::string& bad : {dir.File("dir.png"), dir.File("fifo.png"), dir.File("big.png"), dir.File("none.png"),
                                 "file://otherhost" + dir.File("a b.png"), std::string("link.png"),
                                 std::string("file:link.png")})
    EXPECT_EQ(ViewerLocalImagePath(u(bad)), "") << bad;

  TSizeF natural;
  // Starts as true so that the check for false proves the loader wrote it.
  bool durable = true;
  TViewerBitmap bmp = LoadViewerImageBitmap(u("file://" + dir.Path() + "/a%20b.png"), natural, durable, nullptr);
  ASSERT_TRUE(bmp);
  EXPECT_TRUE(SameSize(natural, TSizeF{5, 4}));
  EXPECT_FALSE(durable);
  EXPECT_FALSE(LoadViewerImageBitmap(u(dir.File("fifo.png")), natural, durable, nullptr));
}

TEST(ViewerImageUrls, InlineImages) {
  const TBytes png = PngOfSize(6, 3);
  const std::string b64 = Base64Encode(png);
  std::string spaced;
  // Adds a line break and blanks after every tenth character, which the Base64 reader has to skip.
  for (size_t i = 0; i < b64.size(); ++i) spaced += b64.substr(i, 1) + (i % 10 == 9 ? "\r\n \t" : "");
  const auto load = [](const std::string& url, TSizeF& natural) {
    bool durable = false;
    return LoadViewerImageBitmap(Utf8ToUtf16(url), natural, durable, nullptr);
  };
  TSizeF natural;
  for (const std::string& payload : {b64, spaced}) {
    TViewerBitmap bmp = load("data:image/png;base64," + payload, natural);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->Width(), 6);
    EXPECT_EQ(bmp->Pixel(0, 0), 0xFFFF0000u);
  }
  // Without a comma there is no payload, and the loader answers with an empty result.
  EXPECT_FALSE(load("data:image/png", natural));
  // Without ";base64" the payload is percent-encoded text, which has to be decoded before the SVG
  // is parsed.
  TViewerBitmap svg = load("data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'%20width='15'%20"
                           "height='20'%3E%3Crect%20width='9'%20height='9'%20fill='red'/%3E%3C/svg%3E",
                           natural);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->Width(), 15);
  EXPECT_EQ(svg->Height(), 20);
  EXPECT_TRUE(SameSize(natural, TSizeF{15, 20}));
  EXPECT_EQ(svg->Pixel(3, 3), 0xFFFF0000u);
  // Relative paths and other schemes give nothing.
  EXPECT_FALSE(load("img/none.png", natural));
  EXPECT_FALSE(load("ftp://host/a.png", natural));
}

// Hostile bytes: each is refused or decoded within bounds, never allocated from its header.
TEST(ViewerImageHostile, HugeHeadersAreRefusedBeforeDecoding) {
  // A PNG that declares 30000 x 30000 pixels (3.6 GB decoded) in a few bytes.
  TBytes bomb = PngOfSize(2, 2);
  const auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bomb[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  // In a PNG the width lies at byte 16 and the height at 20, after the 8-byte signature and the
  // length and type of the first chunk. The chunk's checksum stays that of the 2 x 2 picture, so
  // the expected message has to come from the size check.
  be32(16, 30000);
  be32(20, 30000);
  // A GIF whose logical screen and first image are 65535 x 65535.
  TBytes gif = ToBytes(std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00", 13));
  // The explicit length is needed because the bytes contain zeros, at which a plain string literal
  // would end.
  const std::string desc("\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00\x3b", 16);
  gif.insert(gif.end(), desc.begin(), desc.end());
  for (const TBytes* bytes : {&bomb, &gif}) {
    // The decode runs in a child so that its memory peak is measured apart from what this process
    // has used. The lambda turns the outcome into text, which the parent reads from peak.Text.
    const TChildPeak peak = RunInChildMeasuringPeak([&] {
      TSizeF natural;
      try {
        DecodeViewerImageBytes(*bytes, natural);
        return std::string("decoded");
      } catch (const EViewerImageDecodeError& e) {
        return std::string(e.what());
      }
    });
    ASSERT_TRUE(peak.Ok);
    EXPECT_NE(peak.Text.find("exceeds the decoding limit"), std::string::npos) << peak.Text;
    // The bound is 64 MiB, far below the 3.6 GB of the PNG, so allocating the declared picture
    // before refusing it would fail here.
    EXPECT_LT(peak.PeakGrowth, int64_t{64} << 20);
  }
}

// Each cut must end in a bitmap of the full declared width or in EViewerImageDecodeError. An empty
// result or another exception fails the test.
TEST(ViewerImageHostile, TruncatedJpegNeverCrashes) {
  TBitmap src(64, 48);
  src.Canvas().Clear(0xFF2080F0);
  TBytes jpeg = src.Image()->Encode(TSkEncodedImageFormat::JPEG, 90);
  for (size_t cut : {jpeg.size() / 2, size_t(200), size_t(20), size_t(3)}) {
    SCOPED_TRACE(cut);
    // No cut may exceed jpeg.size(), or the range would run past the buffer.
    const TBytes part(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(cut));
    TSizeF natural;
    try {
      TViewerBitmap bmp = DecodeViewerImageBytes(part, natural);
      ASSERT_TRUE(bmp);
      EXPECT_EQ(bmp->Width(), 64);
    } catch (const EViewerImageDecodeError&) {
    }
  }
}

TEST(ViewerImageHostile, JpegDeclaringFarMorePixelsThanItsDataHoldsIsRefused) {
  TBitmap src(64, 48);
  src.Canvas().Clear(0xFF2080F0);
  const TBytes jpeg = src.Image()->Encode(TSkEncodedImageFormat::JPEG, 90);
  size_t sof = 2;
  // Walks the segments after the two-byte start marker until it finds a baseline (C0) or
  // progressive (C2) frame header. A segment's big-endian length counts its own two bytes but not
  // the marker, hence the step of 2 plus the length.
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && (jpeg[sof + 1] == 0xC0 || jpeg[sof + 1] == 0xC2)))
    sof += 2 + ((size_t(jpeg[sof + 2]) << 8) | jpeg[sof + 3]);
  ASSERT_LT(sof + 9, jpeg.size());
  // The same data as 65000 x 64000 pixels: about a bit for every 8 x 8 block would be needed.
  TBytes bomb = jpeg;
  // The frame header holds the height at offset 5 and the width at 7, high byte first. 65000 x
  // 64000 pixels are 8125 x 8000 = 65 million blocks, so a bit for each would already take about 8
  // MB.
  bomb[sof + 5] = 64000 >> 8;
  bomb[sof + 6] = 64000 & 0xFF;
  bomb[sof + 7] = 65000 >> 8;
  bomb[sof + 8] = 65000 & 0xFF;
  const TChildPeak peak = RunInChildMeasuringPeak([&] {
    TSizeF natural;
    try {
      return std::string(DecodeViewerImageBytes(bomb, natural) ? "decoded" : "nothing");
    } catch (const EViewerImageDecodeError& e) {
      return std::string("refused");
    }
  });
  ASSERT_TRUE(peak.Ok);
  // Both an empty result and an exception count as a refusal.
  EXPECT_NE(peak.Text, "decoded");
  EXPECT_LT(peak.PeakGrowth, int64_t{64} << 20);
  TSizeF natural;
  // The unchanged data still decodes, so the refusal above is due to the declared size alone.
  EXPECT_TRUE(DecodeViewerImageBytes(jpeg, natural));
}

TEST(ViewerImageHostile, InlineImageOf50MegabytesIsRefused) {
  const double start = CpuSeconds();
  std::u16string url = u"data:image/png;base64,";
  // 50 << 20 is 52,428,800 characters, which would decode to about 39 MB.
  url.append(size_t{50} << 20, u'A');
  TSizeF natural;
  bool durable = false;
  EXPECT_THROW(LoadViewerImageBitmap(url, natural, durable, nullptr), EViewerImageDecodeError);
  EXPECT_TRUE(NoHang(start));
}

TEST(ViewerImageHostile, GifOfTenThousandFramesKeepsItsFirstFrame) {
  // 2 x 2 pixels, a global palette of two colours, 10,000 one-colour frames.
  std::string g("GIF89a\x02\x00\x02\x00\x80\x00\x00\x80\x80\x80\xff\x00\x00", 19);
  // Each frame adds 8 + 15 = 23 bytes, so the whole file is only about 230 KB; the cost lies in
  // the number of frames.
  for (int i = 0; i < 10000; ++i) {
    g += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    g += std::string("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00", 15);
  }
  g += '\x3b';
  const double start = CpuSeconds();
  TSizeF natural;
  TViewerBitmap bmp = DecodeViewerImageBytes(ToBytes(g), natural);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Width(), 2);
  // All frames are the same single colour, so none can serve as a poster and the decoder keeps the
  // first frame.
  EXPECT_FALSE(BuildAnimatedGifPoster(ToBytes(g)));
  // Bounds the time for both calls together, the decode and the direct search for a poster.
  EXPECT_TRUE(NoHang(start));
}
