#include "pdf/image/zefPdf.ImageDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <jpeglib.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/image/zefPdf.Jbig2.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "pdf/image/zefPdf.Jpx.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/skia/zefSkia.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace zef::test;

// An image stream from dictionary text and sample bytes, added to the document.
TpdfStream* AddImage(TpdfDocument* doc, const std::string& dict, const TBytes& data) {
  TBytes d = ToBytes(dict);
  TpdfParser p(d, 0);
  auto o = p.ParseObject();
  auto s = std::make_unique<TpdfStream>(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(o.release())), data);
  TpdfStream* raw = s.get();
  doc->AddObject(std::move(s));
  return raw;
}

// A test pattern: smooth gradients with some structure, so that codecs and colour paths show.
TBytes Pattern(int w, int h, int comps) {
  TBytes px(static_cast<size_t>(w) * h * comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c)
        px[(static_cast<size_t>(y) * w + x) * comps + c] =
            static_cast<uint8_t>((x * 255 / (w - 1) * (c + 1) + y * 255 / (h - 1) * (3 - c) + ((x / 8 + y / 8) % 2) * 40) & 0xFF);
  return px;
}

void WritePnm(const std::string& path, int w, int h, int comps, const TBytes& px) {
  std::string s = (comps == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(px.begin(), px.end());
  WriteText(path, s);
}

void WritePng(const std::string& path, int w, int h, int comps, const TBytes& px) {
  TBytes rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = px[i * comps + (comps == 1 ? 0 : c)];
    rgba[i * 4 + 3] = 255;
  }
  ISkImage img = TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                          static_cast<size_t>(w) * 4);
  auto png = img->Encode(TSkEncodedImageFormat::PNG, 80);
  WriteText(path, std::string(png.begin(), png.end()));
}

// The first image XObject of page 1.
TpdfStream* FirstImage(TpdfDocument* doc, TpdfDict** res) {
  *res = doc->GetPage(0)->Resources();
  TpdfDict* xo = doc->DictDict(*res, "XObject");
  for (int32_t i = 0; xo && i < xo->Count(); ++i)
    if (auto* s = doc->ResolveStream(xo->Values(i)); s && s->Dict()->NameValue("Subtype", "") == "Image") return s;
  return nullptr;
}

// pdfimages' PNG of the first image, as RGBA.
TBytes PdfimagesPixels(const TTempDir& dir, const std::string& pdf, int& w, int& h) {
  auto r = RunProgram({"pdfimages", "-png", "-f", "1", "-l", "1", pdf, dir.File("img")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::string png = ReadText(dir.File("img-000.png"));
  ISkImage img = TSkImage::MakeFromEncoded(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  if (!img) return {};
  w = img->Width();
  h = img->Height();
  TBytes px(static_cast<size_t>(w) * h * 4);
  img->ReadPixels(TSkColorType::RGBA8888, TSkAlphaType::Unpremul, px.data(), static_cast<size_t>(w) * 4, 0, 0, w, h);
  return px;
}

int MaxDiff(const TpdfBitmap& b, const TBytes& ref) {
  int worst = 0;
  for (size_t i = 0; i < ref.size() && i < b.Pixels->size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int((*b.Pixels)[i]) - int(ref[i])));
  return worst;
}

// Decodes the first image of the PDF and compares it with what pdfimages extracts.
void DecodeAgainstPdfimages(const TTempDir& dir, const std::string& pdf, const std::string& name, TpdfBitmap& b,
                            int& diff) {
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  TpdfDict* res = nullptr;
  TpdfStream* img = FirstImage(doc.get(), &res);
  ASSERT_TRUE(img) << name;
  b = PdfDecodeImage(doc.get(), img, res);
  ASSERT_FALSE(TpdfBitmap::IsEmpty(b)) << name;
  EXPECT_FALSE(b.Placeholder) << name;
  int rw = 0, rh = 0;
  TBytes ref = PdfimagesPixels(dir, pdf, rw, rh);
  ASSERT_EQ(b.Width, rw) << name;
  ASSERT_EQ(b.Height, rh) << name;
  diff = MaxDiff(b, ref);
}

// Images that real tools put into PDFs decode to the same pixels as pdfimages extracts.
TEST(ImageOracle, FiltersAgainstPdfimages) {
  ZEF_REQUIRE_TOOLS("img2pdf", "pdfimages", "cjpeg", "opj_compress");
  TTempDir dir;
  const int w = 64, h = 48;
  struct TCase {
    const char* name;
    int tolerance;
  } cases[] = {{"rgb.png", 0}, {"gray.png", 0}, {"rgb.jpg", 2}, {"gray.jpg", 2}, {"rgb.jp2", 0}, {"prog.jpg", 2}};
  WritePng(dir.File("rgb.png"), w, h, 3, Pattern(w, h, 3));
  WritePng(dir.File("gray.png"), w, h, 1, Pattern(w, h, 1));
  WritePnm(dir.File("rgb.ppm"), w, h, 3, Pattern(w, h, 3));
  WritePnm(dir.File("gray.pgm"), w, h, 1, Pattern(w, h, 1));
  ASSERT_EQ(RunProgram({"cjpeg", "-quality", "90", "-outfile", dir.File("rgb.jpg"), dir.File("rgb.ppm")}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"cjpeg", "-grayscale", "-outfile", dir.File("gray.jpg"), dir.File("gray.pgm")}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"cjpeg", "-progressive", "-outfile", dir.File("prog.jpg"), dir.File("rgb.ppm")}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"opj_compress", "-i", dir.File("rgb.ppm"), "-o", dir.File("rgb.jp2")}).ExitCode, 0);
  for (const auto& c : cases) {
    std::string pdf = dir.File(std::string(c.name) + ".pdf");
    auto r = RunProgram({"img2pdf", "-o", pdf, dir.File(c.name)});
    ASSERT_EQ(r.ExitCode, 0) << c.name << r.Output;
    TpdfBitmap b;
    int diff = 0;
    ASSERT_NO_FATAL_FAILURE(DecodeAgainstPdfimages(dir, pdf, c.name, b, diff));
    EXPECT_LE(diff, c.tolerance) << c.name;
  }
}

// Stencil masks, colour-key masks, soft masks, Decode arrays and Indexed images in files we write.
TEST(ImageDecode, MasksDecodeAndIndexed) {
  auto doc = TpdfDocument::Create();
  auto make = [&](const std::string& dict, const TBytes& data) { return AddImage(doc.get(), dict, data); };
  // Stencil 8 × 1 with Decode [1 0]: paints where samples are 1.
  TpdfStream* st = make("<</Width 8 /Height 1 /ImageMask true /Decode [1 0]>>", {0xF0});
  TpdfBitmap s = PdfDecodeImage(doc.get(), st, nullptr);
  ASSERT_TRUE(s.IsStencil);
  EXPECT_EQ((*s.Pixels)[3], 255);
  EXPECT_EQ((*s.Pixels)[7 * 4 + 3], 0);
  TpdfStream* notStencil = make("<</Width 1 /Height 1 /ImageMask 1 /ColorSpace /DeviceGray /BitsPerComponent 8>>", {9});
  EXPECT_FALSE(PdfDecodeImage(doc.get(), notStencil, nullptr).IsStencil);
  // RGB with a colour-key mask and an inverting Decode array.
  TpdfStream* ck = make("<</Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 0 255 255 0 0]>>",
                        {0, 255, 0, 0, 254, 0});
  TpdfBitmap k = PdfDecodeImage(doc.get(), ck, nullptr);
  EXPECT_EQ((*k.Pixels)[3], 0);
  EXPECT_EQ((*k.Pixels)[7], 255);
  TpdfStream* inv = make("<</Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]>>", {255, 0, 10});
  TpdfBitmap i = PdfDecodeImage(doc.get(), inv, nullptr);
  EXPECT_EQ((*i.Pixels)[0], 0);
  EXPECT_EQ((*i.Pixels)[1], 255);
  EXPECT_EQ((*i.Pixels)[2], 245);
  // 16-bit samples are big-endian; BitsPerComponent 3 reads as 8.
  TpdfStream* s16 = make("<</Width 1 /Height 1 /ColorSpace /DeviceGray /BPC 16>>", {0x80, 0x00});
  EXPECT_NEAR((*PdfDecodeImage(doc.get(), s16, nullptr).Pixels)[0], 128, 1);
  TpdfStream* b3 = make("<</Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3>>", {77});
  EXPECT_EQ((*PdfDecodeImage(doc.get(), b3, nullptr).Pixels)[0], 77);
  // Indexed with samples beyond hival, and a soft mask of half the size.
  TpdfStream* idx = make("<</Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 8 "
                         "/SMask 99 0 R>>", {0, 1, 200, 1});
  TpdfStream* sm = make("<</Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8>>", {128});
  idx->Dict()->PutRef("SMask", doc->ObjectNumber(sm), 0);
  TpdfBitmap x = PdfDecodeImage(doc.get(), idx, nullptr);
  EXPECT_EQ((*x.Pixels)[0], 255);      // index 0: red
  EXPECT_EQ((*x.Pixels)[4 + 1], 255);  // index 1: green
  EXPECT_EQ((*x.Pixels)[8 + 1], 255);  // 200 clamps to hival 1
  EXPECT_EQ((*x.Pixels)[3], 128);      // the soft mask covers all four pixels
  // A soft mask of a depth no sample reader takes reads its samples as 0, mapped by its Decode.
  for (const auto& [decode, alpha] : {std::pair<std::string, int>{"", 0}, {"/Decode [1 0]", 255}}) {
    TpdfStream* odd = make("<</Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 99 0 R>>", {50});
    TpdfStream* oddMask = make("<</Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3 " + decode + ">>", {0xE0});
    odd->Dict()->PutRef("SMask", doc->ObjectNumber(oddMask), 0);
    EXPECT_EQ((*PdfDecodeImage(doc.get(), odd, nullptr).Pixels)[3], alpha) << decode;
  }
}

TEST(ImageDecode, HostileSizesAndData) {
  auto doc = TpdfDocument::Create();
  auto make = [&](const std::string& dict, const TBytes& data) { return AddImage(doc.get(), dict, data); };
  EXPECT_TRUE(TpdfBitmap::IsEmpty(PdfDecodeImage(doc.get(), make("<</Width 0 /Height 5>>", {}), nullptr)));
  EXPECT_TRUE(TpdfBitmap::IsEmpty(PdfDecodeImage(doc.get(), make("<</Width 5>>", {}), nullptr)));
  TpdfBitmap huge = PdfDecodeImage(doc.get(), make("<</Width 2000000000 /Height 2000000000 /ColorSpace /DeviceRGB>>", {}), nullptr);
  EXPECT_TRUE(huge.Placeholder);
  EXPECT_EQ(huge.Width, 64);
  // Sizes at the points where 32-bit products wrap, and depths of 0 and 64: a placeholder or
  // nothing, never a short buffer that the samples overrun.
  for (const char* dict : {"<</Width 65536 /Height 65536 /ColorSpace /DeviceRGB /BitsPerComponent 8>>",
                           "<</Width 2147483647 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 16>>",
                           "<</Width 4294967295 /Height 4294967295 /ColorSpace /DeviceGray /BitsPerComponent 1>>",
                           "<</Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 0>>",
                           "<</Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 64>>",
                           "<</Width 4 /Height 4 /ImageMask true /Decode [1 0] /SMask 99 0 R>>",
                           "<</Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                           "/DecodeParms <</K -1 /Columns 4294967295 /Rows 4294967295>>>>",
                           "<</Width 8 /Height 8 /ImageMask true /Filter /CCITTFaxDecode "
                           "/DecodeParms <</K 0 /Columns 2147483648 /Rows 2>>>>",
                           "<</Width 65536 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                           "/DecodeParms <</K -1 /Columns 65536 /Rows 65536>>>>"}) {
    TpdfBitmap w = PdfDecodeImage(doc.get(), make(dict, TBytes(64, 0x5A)), nullptr);
    if (!TpdfBitmap::IsEmpty(w)) {
      ASSERT_TRUE(w.Pixels) << dict;
      EXPECT_GE(w.Pixels->size(), size_t(w.Width) * size_t(w.Height)) << dict;
    }
  }
  TpdfBitmap p = PdfDecodeImage(doc.get(), make("<</Width 1000 /Height 20 /Filter /Nonsense>>", {1, 2}), nullptr);
  EXPECT_TRUE(p.Placeholder);
  EXPECT_EQ(p.Width, 64);
  EXPECT_EQ(p.Height, 20);
  // A JPEG whose header claims 60000 × 60000 inside a 10 × 10 image: placeholder, no huge allocation.
  TBytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0, 0xFF, 0xD9};
  TpdfBitmap j = PdfDecodeImage(doc.get(), make("<</Width 10 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode>>", jpeg), nullptr);
  EXPECT_TRUE(j.Placeholder);
  // A Decode array of the wrong length falls back to the default ranges; short data reads as 0.
  TpdfBitmap d = PdfDecodeImage(doc.get(), make("<</Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0]>>", {255, 0, 0}), nullptr);
  EXPECT_EQ((*d.Pixels)[0], 255);
  EXPECT_EQ((*d.Pixels)[4], 0);
}


// 8-bit grey and RGB samples go to the bitmap row by row: a stream that ends inside a row or a
// pixel leaves what it lacks black and opaque, whatever the width.
TEST(ImageDecode, EightBitRowsAndShortStreams) {
  auto doc = TpdfDocument::Create();
  for (const auto& [space, comps] : {std::pair{"DeviceRGB", 3}, std::pair{"DeviceGray", 1}}) {
    for (const int w : {1, 5, 7}) {
      const int h = 4;
      const TBytes all = Pattern(std::max(w, 2), h, comps);
      TBytes full(all.begin(), all.begin() + static_cast<ptrdiff_t>(w * h * comps));
      for (const size_t have : {full.size(), full.size() - 1, static_cast<size_t>(w * comps + 1), size_t{2}}) {
        SCOPED_TRACE(std::string(space) + " w=" + std::to_string(w) + " bytes=" + std::to_string(have));
        const TBytes data(full.begin(), full.begin() + static_cast<ptrdiff_t>(have));
        const std::string dict = "<</Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /ColorSpace /" +
                                 space + " /BitsPerComponent 8>>";
        const TpdfBitmap b = PdfDecodeImage(doc.get(), AddImage(doc.get(), dict, data), nullptr);
        ASSERT_EQ(b.Pixels->size(), static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
          const bool whole = (i + 1) * comps <= have;
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ((*b.Pixels)[i * 4 + c], whole ? data[i * comps + (comps == 1 ? 0 : c)] : 0) << i;
          ASSERT_EQ((*b.Pixels)[i * 4 + 3], 255) << i;
        }
      }
    }
  }
}

// Every codec fails with an engine error that says why; the placeholder carries the reason.
TEST(ImageDecode, CodecFailuresSayWhy) {
  struct TCase {
    const char* Filter;
    TBytes Data;
    std::function<void(const TBytes&)> Decode;
    const char* Message;
  };
  const TBytes noFrame = {0xFF, 0xD8, 0xFF, 0xD9};
  const TBytes noSoc = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
  const TBytes truncatedSegment = {0, 0, 0, 1, 48, 0, 1, 0, 0, 0, 0x40};
  const std::vector<TCase> cases = {
      {"DCTDecode", noFrame, [](const TBytes& d) { PdfJpegDecodeImage(d, -1); }, "JPEG: kein Bildkopf"},
      {"JPXDecode", noSoc, [](const TBytes& d) { DecodeJpxImage(d); }, "JPEG 2000: kein SOC"},
      {"JBIG2Decode", truncatedSegment, [](const TBytes& d) { PdfJbig2Decode(d, {}); }, "JBIG2: Daten zu kurz"},
  };
  auto doc = TpdfDocument::Create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    std::string msg;
    try {
      c.Decode(c.Data);
    } catch (const EpdfError& e) {
      msg = e.Message();
    }
    EXPECT_EQ(msg, c.Message);
    TpdfBitmap b = PdfDecodeImage(
        doc.get(),
        AddImage(doc.get(), std::string("<</Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /") +
                                c.Filter + ">>",
                 c.Data),
        nullptr);
    EXPECT_TRUE(b.Placeholder);
    EXPECT_EQ(b.Failure, c.Message);
  }
}

// A one-page PDF of AW × AH points that paints image object 4 over the whole page.
std::string ImagePdf(int pw, int ph, const std::string& imageDict, const std::string& data) {
  const std::string content = "q " + std::to_string(pw) + " 0 0 " + std::to_string(ph) + " 0 0 cm /Im Do Q";
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pw) + " " + std::to_string(ph) +
                      "] /Resources <</XObject <</Im 4 0 R>> >> /Contents 5 0 R>>",
                  "<<" + imageDict + " /Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream",
                  "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream"});
}

// The one strip of a TIFF file (written with a single strip).
std::string TiffStrip(const std::string& tiff) {
  if (tiff.size() < 8) return {};
  const bool le = tiff[0] == 'I';
  auto u = [&](size_t at, int n) -> uint32_t {
    if (at + n > tiff.size()) return 0;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(tiff[at + (le ? i : n - 1 - i)])) << (8 * i);
    return v;
  };
  const uint32_t ifd = u(4, 4);
  uint32_t offset = 0, count = 0;
  for (uint32_t i = 0, n = u(ifd, 2); i < n; ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u(e, 2), type = u(e + 2, 2);
    const uint32_t value = type == 3 ? u(e + 8, 2) : u(e + 8, 4);
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  if (offset == 0 || offset + static_cast<uint64_t>(count) > tiff.size()) return {};
  return tiff.substr(offset, count);
}

// A bilevel test picture: text-like strokes, a circle and a frame.
std::string Pbm(int w, int h) {
  std::string s = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  const int stride = (w + 7) / 8;
  std::string bits(static_cast<size_t>(stride) * h, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const bool on = x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || std::abs(dx * dx + dy * dy - 400) < 40 ||
                      ((x / 3 + y / 5) % 7 == 0 && y > h / 2 + 24) || (x > 10 && x < 20 && y % 9 < 4);
      if (on) bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  return s + bits;
}

// CCITT group 4 data that libtiff writes, in a CCITTFaxDecode image and as the MMR generic region
// of a JBIG2Decode image, against pdfimages.
TEST(ImageOracle, CcittAndJbig2MmrAgainstPdfimages) {
  ZEF_REQUIRE_TOOLS("ppm2tiff", "tiffcp", "pdfimages");
  TTempDir dir;
  const int w = 77, h = 61;
  WriteText(dir.File("a.pbm"), Pbm(w, h));
  ASSERT_EQ(RunProgram({"ppm2tiff", dir.File("a.pbm"), dir.File("a.tif")}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"tiffcp", "-c", "g4", "-r", "100000", dir.File("a.tif"), dir.File("g4.tif")}).ExitCode, 0);
  const std::string g4 = TiffStrip(ReadText(dir.File("g4.tif")));
  ASSERT_FALSE(g4.empty());
  const std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
  // JBIG2 embedded stream: page information, then an immediate lossless generic region coded with MMR.
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto segment = [&](uint32_t number, int type, const std::string& data) {
    return be32(number) + char(type) + std::string(1, '\0') + char(1) + be32(static_cast<uint32_t>(data.size())) + data;
  };
  const std::string jbig2 = segment(0, 48, be32(w) + be32(h) + be32(0) + be32(0) + std::string(1, '\0') + std::string(2, '\0')) +
                            segment(1, 38, be32(w) + be32(h) + be32(0) + be32(0) + std::string(1, '\0') + char(1) + g4);
  struct TCase {
    const char* name;
    std::string dict, data;
  } cases[] = {
      {"ccitt", size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns " +
                    std::to_string(w) + " /Rows " + std::to_string(h) + ">>",
       g4},
      {"ccitt-black1", size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns " +
                           std::to_string(w) + " /BlackIs1 true>>",
       g4},
      {"jbig2", size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode", jbig2},
  };
  // The picture itself: black where the PBM has a 1 (CCITT default and JBIG2 both paint 1-bits black).
  const std::string pbm = Pbm(w, h);
  const size_t header = pbm.size() - static_cast<size_t>((w + 7) / 8) * h;
  for (const auto& c : cases) {
    const std::string pdf = dir.File(std::string(c.name) + ".pdf");
    WriteText(pdf, ImagePdf(w, h, "/Type /XObject /Subtype /Image " + c.dict, c.data));
    TpdfBitmap b;
    int diff = 0;
    ASSERT_NO_FATAL_FAILURE(DecodeAgainstPdfimages(dir, pdf, c.name, b, diff));
    EXPECT_EQ(diff, 0) << c.name;
    const bool inverted = std::string(c.name) == "ccitt-black1";
    size_t wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool one = static_cast<uint8_t>(pbm[header + static_cast<size_t>(y) * ((w + 7) / 8) + x / 8]) & (0x80 >> (x % 8));
        const bool black = (*b.Pixels)[(static_cast<size_t>(y) * w + x) * 4] < 128;
        wrong += black != (one != inverted);
      }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

// Indexed images that ghostscript writes (large enough not to be inlined).
TEST(ImageOracle, GhostscriptIndexed) {
  ZEF_REQUIRE_TOOLS("ps2pdf", "pdfimages");
  TTempDir dir;
  std::string hex;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", (x / 4 + y / 3) % 5);
      hex += b;
    }
  WriteText(dir.File("idx.ps"),
            "%!PS\n<< /PageSize [100 60] >> setpagedevice\n"
            "[/Indexed /DeviceRGB 4 <ff0000 00c000 0000ff e0e020 303030>] setcolorspace\n"
            "gsave 100 60 scale << /ImageType 1 /Width 100 /Height 60 /BitsPerComponent 8 /Decode [0 255]"
            " /ImageMatrix [100 0 0 -60 0 60] /DataSource <" + hex + "> >> image grestore showpage\n");
  ASSERT_EQ(RunProgram({"ps2pdf", "-dAutoFilterColorImages=false", "-dColorImageFilter=/FlateEncode",
                        "-dDownsampleColorImages=false", dir.File("idx.ps"), dir.File("idx.pdf")})
                .ExitCode,
            0);
  auto doc = TpdfDocument::LoadFromFile(dir.File("idx.pdf"), "");
  TpdfDict* res = nullptr;
  TpdfStream* img = FirstImage(doc.get(), &res);
  ASSERT_TRUE(img);
  TpdfBitmap b = PdfDecodeImage(doc.get(), img, res);
  ASSERT_FALSE(TpdfBitmap::IsEmpty(b));
  int rw = 0, rh = 0;
  TBytes ref = PdfimagesPixels(dir, dir.File("idx.pdf"), rw, rh);
  ASSERT_EQ(b.Width, rw);
  ASSERT_EQ(b.Height, rh);
  EXPECT_EQ(MaxDiff(b, ref), 0);
}

// A stencil mask that ghostscript writes (large enough not to be inlined).
TEST(ImageOracle, GhostscriptStencilMask) {
  ZEF_REQUIRE_TOOLS("ps2pdf", "pdfimages");
  TTempDir dir;
  TpdfDict* res = nullptr;
  int rw = 0, rh = 0;
  TBytes ref;
  std::unique_ptr<TpdfDocument> doc;
  TpdfStream* img = nullptr;
  // A stencil mask: painted samples have full alpha; pdfimages shows them black.
  std::string maskHex;
  for (int i = 0; i < 256 / 8 * 160; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", (i * 37 + i / 32 * 11) & 0xFF);
    maskHex += b;
  }
  WriteText(dir.File("mask.ps"),
            "%!PS\n<< /PageSize [100 60] >> setpagedevice 0 0 1 setrgbcolor\n"
            "gsave 100 60 scale 256 160 true [256 0 0 -160 0 160] <" + maskHex + "> imagemask grestore showpage\n");
  ASSERT_EQ(RunProgram({"ps2pdf", dir.File("mask.ps"), dir.File("mask.pdf")}).ExitCode, 0);
  doc = TpdfDocument::LoadFromFile(dir.File("mask.pdf"), "");
  img = FirstImage(doc.get(), &res);
  ASSERT_TRUE(img);
  TpdfBitmap m = PdfDecodeImage(doc.get(), img, res);
  ASSERT_TRUE(m.IsStencil);
  TTempDir dir2;
  ref = PdfimagesPixels(dir2, dir.File("mask.pdf"), rw, rh);
  ASSERT_EQ(m.Width, rw);
  ASSERT_EQ(m.Height, rh);
  size_t wrong = 0;
  for (size_t i = 0; i < ref.size() / 4; ++i) wrong += ((*m.Pixels)[i * 4 + 3] > 127) != (ref[i * 4] < 128);
  EXPECT_EQ(wrong, 0u);
}

// Rendered pages show their images, as poppler draws them (1:1 and enlarged).
TEST(ImageOracle, RenderedPageShowsImage) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  const int w = 64, h = 48;
  // Smooth colours: poppler smooths even unscaled images, so sharp detail would
  // measure its filter rather than whether the image is there and placed right.
  TBytes px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(c == 0 ? x * 4 : c == 1 ? y * 5 : 255 - x * 2 - y * 2);
  const std::string pdf = dir.File("img.pdf");
  WriteText(pdf, ImagePdf(w, h, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                          std::string(px.begin(), px.end())));
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  for (int dpi : {72, 144}) {
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, dpi / 72.0);
    ASSERT_TRUE(img);
    std::string ref = RenderWithPdftoppm(pdf, 0, dpi, dir.File("ref" + std::to_string(dpi)));
    ASSERT_FALSE(ref.empty());
    TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.02) << dpi;
  }
}

// A JPEG drawn far smaller than its pixels is decoded smaller on the page's own surface (libjpeg
// scales while decoding), still looks as mutool draws it, and a finer drawing decodes it anew.
TEST(ImageDecode, JpegDrawnSmallIsDecodedSmaller) {
  ZEF_REQUIRE_TOOLS("mutool");
  const int w = 400, h = 320;
  const TBytes rgb = Pattern(w, h, 3);
  TBytes rgba(static_cast<size_t>(w) * h * 4, 255);
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c];
  const TBytes jpeg = TSkImage::MakeRasterCopy(w, h, TSkColorType::RGBA8888, TSkAlphaType::Unpremul, rgba.data(),
                                               static_cast<size_t>(w) * 4)
                          ->Encode(TSkEncodedImageFormat::JPEG, 92);
  const std::string dict = "/Width 400 /Height 320 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";

  auto doc = TpdfDocument::Create();
  TpdfStream* plain = AddImage(doc.get(), "<<" + dict + ">>", jpeg);
  TpdfStream* masked = AddImage(doc.get(), "<<" + dict + " /SMask 99 0 R>>", jpeg);
  TpdfStream* decoded = AddImage(doc.get(), "<<" + dict + " /Decode [0 1 0 1 0 1]>>", jpeg);
  struct TCase {
    TpdfStream* Image;
    int32_t Reduce, Width, Height, Got;
  };
  // Only 2, 4 and 8 reduce; masks work at the image's own size, a decode array at the reduced one.
  for (const TCase& c : std::vector<TCase>{{plain, 1, 400, 320, 1}, {plain, 2, 200, 160, 2}, {plain, 8, 50, 40, 8},
                                           {plain, 3, 400, 320, 1}, {plain, 16, 400, 320, 1}, {masked, 8, 400, 320, 1},
                                           {decoded, 8, 50, 40, 8}}) {
    const TpdfBitmap b = PdfDecodeImage(doc.get(), c.Image, nullptr, c.Reduce);
    EXPECT_EQ(b.Width, c.Width) << c.Reduce;
    EXPECT_EQ(b.Height, c.Height) << c.Reduce;
    EXPECT_EQ(b.Reduce, c.Got) << c.Reduce;
    EXPECT_FALSE(b.Placeholder);
  }
  // The reduction keeps at least one image pixel per device pixel each way.
  EXPECT_EQ(PdfImageReduction(400, 320, 48, 38), 8);
  EXPECT_EQ(PdfImageReduction(400, 320, 51, 38), 4);
  EXPECT_EQ(PdfImageReduction(400, 320, 200, 10), 2);
  EXPECT_EQ(PdfImageReduction(400, 320, 201, 10), 1);
  EXPECT_EQ(PdfImageReduction(400, 320, 0.001, -5), 8);
  EXPECT_EQ(PdfImageReduction(400, 320, std::nan(""), 10), 1);

  // The renderer's cache hands out a coarse bitmap only where coarse is enough.
  TpdfRenderer renderer(doc.get());
  EXPECT_EQ(renderer.DecodeImage(plain, nullptr, true, 8).Width, 50);
  EXPECT_EQ(renderer.DecodeImage(plain, nullptr, true, 1).Width, 400);
  EXPECT_EQ(renderer.DecodeImage(plain, nullptr, true, 8).Width, 400);

  // On a page, drawn into 48 x 38 points at 72 dpi and at 4 x that: as mutool draws it.
  TTempDir dir;
  const std::string pdf = dir.File("small.pdf");
  const std::string content = "1 0 0 1 6 5 cm q 48 0 0 38 0 0 cm /Im Do Q";
  WriteText(pdf, MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                          "<</Type /Page /Parent 2 0 R /MediaBox [0 0 60 48] /Resources <</XObject <</Im 4 0 R>> >> "
                          "/Contents 5 0 R>>",
                          "<</Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(jpeg.size()) +
                              ">>stream\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream",
                          "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream"}));
  auto page = TpdfDocument::LoadFromFile(pdf, "");
  for (int dpi : {72, 288}) {
    ISkImage img = PdfRenderPageToImage(page.get(), 0, nullptr, dpi / 72.0);
    ASSERT_TRUE(img);
    const std::string ref = RenderWithMutool(pdf, 0, dpi, dir.File("mu" + std::to_string(dpi)));
    ASSERT_FALSE(ref.empty());
    const TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref, 24);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.02) << dpi;
  }
}

// A CMYK JPEG made by libjpeg (the engine's encoder writes RGB and grey only).
TBytes CmykJpeg(const TBytes& cmyk, int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(cmyk.data()) + static_cast<size_t>(c.next_scanline) * w * 4;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  TBytes out(mem, mem + size);
  free(mem);
  return out;
}

// Images whose colours are converted after decoding (a Decode array, a forced YCbCr transform,
// CMYK, a profile other than sRGB; JPEG and Flate) drawn smaller come out reduced, JPEG ones
// decoded at that scale: each pixel has the colour of its block of the full-size image. Palette
// indices are not averaged.
TEST(ImageDecode, ImagesDrawnSmallAreReducedBeforeTheirColours) {
  const char* kProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  ZEF_REQUIRE_FILES(kProfile);
  constexpr int w = 200, h = 120;
  // Smooth colours: a block's average then is the colour of its middle.
  auto smooth = [&](int comps) {
    TBytes px(static_cast<size_t>(w) * h * comps);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < comps; ++c)
          px[(static_cast<size_t>(y) * w + x) * comps + c] =
              static_cast<uint8_t>(c == 0 ? 30 + x : c == 1 ? 40 + y : c == 2 ? 220 - x / 2 - y / 2 : 20 + y / 2);
    return px;
  };
  auto jpeg = [&](const TBytes& px, int comps) { return PdfJpegEncode(px, w, h, comps, 95); };
  auto doc = TpdfDocument::Create();
  const TBytes profile = ReadAllBytes(kProfile);
  const int32_t icc = doc->AddObject(std::make_unique<TpdfStream>(
      std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(TpdfParser(ToBytes("<< /N 3 >>"), 0).ParseObject().release())),
      profile));
  const std::string iccSpace = "[/ICCBased " + std::to_string(icc) + " 0 R]";
  const std::string size = "/Width 200 /Height 120 /BitsPerComponent 8 ";
  const struct {
    const char* Name;
    std::string Dict;
    TBytes Data;
    int32_t Got;
  } cases[] = {
      {"JPEG with a Decode array", "/ColorSpace /DeviceRGB /Decode [1 0 0 1 0 1] /Filter /DCTDecode",
       jpeg(smooth(3), 3), 4},
      {"JPEG with the YCbCr transform forced",
       "/ColorSpace /DeviceRGB /Filter /DCTDecode /DecodeParms << /ColorTransform 1 >>", jpeg(smooth(3), 3), 4},
      {"CMYK JPEG", "/ColorSpace /DeviceCMYK /Filter /DCTDecode", CmykJpeg(smooth(4), w, h), 4},
      {"inverted CMYK JPEG", "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode",
       CmykJpeg(smooth(4), w, h), 4},
      {"ICC-based JPEG", "/ColorSpace " + iccSpace + " /Filter /DCTDecode", jpeg(smooth(3), 3), 4},
      {"ICC-based samples", "/ColorSpace " + iccSpace, smooth(3), 4},
      {"CMYK samples", "/ColorSpace /DeviceCMYK", smooth(4), 4},
      {"palette indices", "/ColorSpace [/Indexed /DeviceRGB 255 <" + std::string(1536, '8') + ">]", smooth(1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TpdfStream* image = AddImage(doc.get(), "<< " + size + c.Dict + " >>", c.Data);
    const TpdfBitmap full = PdfDecodeImage(doc.get(), image, nullptr, 1);
    const TpdfBitmap small = PdfDecodeImage(doc.get(), image, nullptr, 4);
    ASSERT_FALSE(TpdfBitmap::IsEmpty(full));
    ASSERT_FALSE(full.Placeholder);
    ASSERT_EQ(small.Reduce, c.Got);
    ASSERT_EQ(small.Width, (w + c.Got - 1) / c.Got);
    ASSERT_EQ(small.Height, (h + c.Got - 1) / c.Got);
    int worst = 0;
    for (int y = 0; y < small.Height; ++y)
      for (int x = 0; x < small.Width; ++x)
        for (int k = 0; k < 3; ++k) {
          int sum = 0, n = 0;
          for (int yy = y * c.Got; yy < std::min(h, (y + 1) * c.Got); ++yy)
            for (int xx = x * c.Got; xx < std::min(w, (x + 1) * c.Got); ++xx, ++n)
              sum += (*full.Pixels)[(static_cast<size_t>(yy) * w + xx) * 4 + k];
          worst = std::max(worst, std::abs((*small.Pixels)[(static_cast<size_t>(y) * small.Width + x) * 4 + k] - sum / n));
        }
    EXPECT_LE(worst, 6);
  }
  // A cut or garbled file drawn small gives what it holds or the placeholder, never nothing.
  TBytes cut = CmykJpeg(smooth(4), w, h);
  cut.resize(cut.size() / 3);
  TBytes garbled = cut;
  for (size_t i = 600; i < garbled.size(); i += 7) garbled[i] = static_cast<uint8_t>(garbled[i] * 31 + 7);
  for (const TBytes& data : {cut, garbled}) {
    const TpdfBitmap b =
        PdfDecodeImage(doc.get(), AddImage(doc.get(), "<< " + size + "/ColorSpace /DeviceCMYK /Filter /DCTDecode >>", data),
                       nullptr, 4);
    EXPECT_FALSE(TpdfBitmap::IsEmpty(b));
  }
}

}  // namespace

namespace {

// A page of 160 × 160 points: blue ground, then the content drawing image object 6 (and its
// mask, object 7, when given).
std::string MaskedPagePdf(const std::string& content, const std::string& image, const std::string& imageData,
                          const std::string& mask = "", const std::string& maskData = "") {
  std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 160 160] /Resources <</XObject <</Im 6 0 R>> >> /Contents 4 0 R>>",
      "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream", "null",
      "<</Type /XObject /Subtype /Image " + image + " /Length " + std::to_string(imageData.size()) + ">>stream\n" +
          imageData + "\nendstream"};
  if (!mask.empty())
    objs.push_back("<</Type /XObject /Subtype /Image " + mask + " /Length " + std::to_string(maskData.size()) +
                   ">>stream\n" + maskData + "\nendstream");
  return MakePdf(objs);
}

std::string Deflated(const std::string& raw) {
  TBytes z = PdfDeflate(ToBytes(raw), 6);
  return std::string(z.begin(), z.end());
}

}  // namespace

// Images with masks finer than themselves or beyond the pixel limit against MuPDF's rendering
// of the same page.
TEST(ImageOracle, MasksAsMuPdfDrawsThem) {
  ZEF_REQUIRE_TOOLS("mutool");
  // A mask of diagonal stripes three pixels wide, one mask pixel per device pixel.
  std::string stripes;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) stripes += ((x + y) / 3) % 2 ? '\xFF' : '\x00';
  // 11000 × 11000 one-bit mask (above the pixel limit of decoded images): top half hides, bottom half shows.
  const int big = 11000, rowBytes = (big + 7) / 8;
  std::string half = std::string(static_cast<size_t>(rowBytes) * (big / 2), '\x00');
  const std::string bigMask = Deflated(half + std::string(half.size(), '\xFF'));
  const std::string wholePage = "0 0 1 rg 0 0 160 160 re f q 160 0 0 160 0 0 cm /Im Do Q";
  struct TCase {
    const char* Name;
    std::string Pdf;
  } cases[] = {
      {"soft mask finer than its image",
       MaskedPagePdf(wholePage, "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R",
                     [] { std::string s; for (int i = 0; i < 4; ++i) s += "\xC0\x10\x10"; return s; }(),
                     "/Width 160 /Height 160 /ColorSpace /DeviceGray /BitsPerComponent 8", stripes)},
      {"soft mask beyond the pixel limit",
       MaskedPagePdf(wholePage, "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R",
                     std::string(8 * 8 * 3, '\xC0'),
                     "/Width " + std::to_string(big) + " /Height " + std::to_string(big) +
                         " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                     bigMask)},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pdf = dir.File("case.pdf");
    WriteText(pdf, c.Pdf);
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1.0);
    ASSERT_TRUE(img);
    std::string ref = RenderWithMutool(pdf, 0, 72, dir.File("ref"));
    ASSERT_FALSE(ref.empty());
    TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.01);
  }
}

// 1-bit images and image masks drawn smaller come out smaller, each pixel the average of the
// block of samples it stands for (blocks cut by the image's edge average what they hold), in
// the colours the image's Decode array and colour space give; at full size they are the samples.
TEST(ImageDecode, OneBitImagesDrawnSmallAreAreaAveraged) {
  // 5 x 3 samples, rows padded to a byte: 1 0 1 1 0 / 0 0 1 1 1 / 1 1 1 1 1.
  const TBytes rows = {0xB0, 0x38, 0xF8};
  auto doc = TpdfDocument::Create();
  TpdfStream* gray = AddImage(doc.get(), "<</Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1>>", rows);
  TpdfStream* inverted =
      AddImage(doc.get(), "<</Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]>>", rows);
  TpdfStream* indexed = AddImage(
      doc.get(), "<</Width 5 /Height 3 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>] /BitsPerComponent 1>>", rows);
  TpdfStream* mask = AddImage(doc.get(), "<</Width 5 /Height 3 /ImageMask true>>", rows);
  TpdfStream* short_ = AddImage(doc.get(), "<</Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1>>", {0xB0});
  struct TCase {
    const char* Name;
    TpdfStream* Image;
    int32_t Reduce, Width, Height;
    std::vector<uint8_t> First;  // the first channel, or alpha for the mask, row by row
  };
  const std::vector<TCase> cases = {
      {"full size", gray, 1, 5, 3, {255, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
      // Blocks: (1 0 / 0 0) (1 1 / 1 1) (0 / 1) over (1 1) (1 1) (1).
      {"halved", gray, 2, 3, 2, {64, 255, 128, 255, 255, 255}},
      {"quartered", gray, 4, 2, 1, {191, 170}},
      {"decode array", inverted, 2, 3, 2, {191, 0, 128, 0, 0, 0}},
      {"palette", indexed, 2, 3, 2, {191, 0, 128, 0, 0, 0}},
      // The mask paints where a sample is 0.
      {"image mask", mask, 2, 3, 2, {191, 0, 128, 0, 0, 0}},
      // Samples missing at the end read as 0, at full size.
      {"short samples", short_, 2, 5, 3, {255, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TpdfBitmap b = PdfDecodeImage(doc.get(), c.Image, nullptr, c.Reduce);
    ASSERT_EQ(b.Width, c.Width);
    ASSERT_EQ(b.Height, c.Height);
    EXPECT_EQ(b.IsStencil, c.Image == mask);
    std::vector<uint8_t> first;
    for (int i = 0; i < b.Width * b.Height; ++i) first.push_back((*b.Pixels)[static_cast<size_t>(i) * 4 + (b.IsStencil ? 3 : 0)]);
    EXPECT_EQ(first, c.First);
    if (c.Image == indexed) EXPECT_EQ((*b.Pixels)[2], 64);  // blue where red is 191
    if (c.Image != mask)
      for (size_t i = 3; i < b.Pixels->size(); i += 4) EXPECT_EQ((*b.Pixels)[i], 255);
  }
}
