#include "pdf/render/zefPdf.Render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"
#include "tests/tools/CairoPdf.h"

namespace {

using namespace zef::test;

// A one-page document of 200 × 100 points with the given content and resources.
std::unique_ptr<TpdfDocument> OnePage(const std::string& content, const std::string& resources = "<<>>",
                                      const std::string& pageExtra = "", std::vector<std::string> extra = {}) {
  std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " + resources + pageExtra + ">>",
      "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream"};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Records what reaches the device.
class TRecorder : public TpdfDevice {
 public:
  std::vector<std::string> Calls;
  std::vector<TpdfRGBA> Fills;
  void BeginPage(int32_t w, int32_t h, const TpdfRGBA&) override { Calls.push_back("page " + std::to_string(w) + "x" + std::to_string(h)); }
  void Save() override { Calls.push_back("save"); }
  void Restore() override { Calls.push_back("restore"); }
  void ClipPath(const TpdfPath&, const TpdfMatrix&, bool eo) override { Calls.push_back(eo ? "clip*" : "clip"); }
  void FillPath(const TpdfPath&, const TpdfMatrix&, bool, const TpdfRGBA& c, const std::string&) override {
    Calls.push_back("fill");
    Fills.push_back(c);
  }
  void StrokePath(const TpdfPath&, const TpdfMatrix&, const TpdfStrokeStyle&, const TpdfRGBA&, const std::string&) override {
    Calls.push_back("stroke");
  }
  void DrawImage(const TpdfBitmap&, const TpdfMatrix&, const TpdfRGBA&, double, bool i, const std::string&) override {
    Calls.push_back(i ? "image+i" : "image");
  }
  void FillGradient(const TpdfPath&, const TpdfMatrix&, const TpdfGradient&, double, const std::string&) override {
    Calls.push_back("gradient");
  }
  void BeginGroup(double a, const std::string&, bool) override { Calls.push_back("group " + std::to_string(a).substr(0, 3)); }
  void EndGroup() override { Calls.push_back("endgroup"); }
  size_t Count(const std::string& c) const { return static_cast<size_t>(std::count(Calls.begin(), Calls.end(), c)); }
};

TEST(Renderer, PageSizeAndMatrix) {
  auto doc = OnePage("", "<<>>", " /MediaBox [0 0 612 792] /Rotate 90");
  TpdfRenderer r(doc.get());
  TpdfRenderOptions o;
  int32_t w, h;
  r.PageSize(doc->GetPage(0), o, w, h);
  EXPECT_EQ(w, 792);
  EXPECT_EQ(h, 612);
  doc->GetPage(0)->SetRotate(0);
  r.PageSize(doc->GetPage(0), o, w, h);
  EXPECT_EQ(w, 612);
  EXPECT_EQ(h, 792);
  TpdfPoint p = r.PageMatrix(doc->GetPage(0), o).Apply(0, 792);
  EXPECT_DOUBLE_EQ(p.X, 0);
  EXPECT_DOUBLE_EQ(p.Y, 0);
  o.Rotation = -90;  // 270
  TpdfPoint q = r.PageMatrix(doc->GetPage(0), o).Apply(0, 0);
  EXPECT_DOUBLE_EQ(q.X, 792);
  EXPECT_DOUBLE_EQ(q.Y, 612);
}

TEST(Renderer, InterpreterSemantics) {
  auto doc = OnePage(
      "0.5 g q 1 0 0 rg Q 0 0 10 10 re f "      // the gray survives q/Q
      "Q Q 0 0 5 5 re W n "                      // unbalanced Q ignored; clip without paint
      "q q q "                                   // closed at the end of the stream
      "/OC /L1 BDC 0 0 5 5 re f EMC "            // hidden layer draws nothing
      "BT /F1 12 Tf 3 Tr (Hi) Tj ET");           // render mode 3 draws nothing
  TpdfDict* res = doc->GetPage(0)->ResourcesForWrite();
  auto ocg = std::make_unique<TpdfDict>();
  ocg->PutName("Type", "OCG");
  auto ref = doc->AddRef(std::move(ocg));
  int32_t ocgNum = ref->Num();
  auto props = std::make_unique<TpdfDict>();
  props->Put("L1", std::move(ref));
  res->Put("Properties", std::move(props));
  auto font = std::make_unique<TpdfDict>();
  font->PutName("Type", "Font");
  font->PutName("Subtype", "Type1");
  font->PutName("BaseFont", "Helvetica");
  auto fonts = std::make_unique<TpdfDict>();
  fonts->Put("F1", std::move(font));
  res->Put("Font", std::move(fonts));
  TpdfRenderer r(doc.get());
  r.SetLayerVisible(doc->GetObject(ocgNum), false);
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  ASSERT_EQ(rec.Fills.size(), 1u);
  EXPECT_NEAR(rec.Fills[0].R, 0.5, 0.01);
  EXPECT_NEAR(rec.Fills[0].G, 0.5, 0.01);
  EXPECT_EQ(rec.Count("clip"), 2u);  // crop box and W n
  EXPECT_EQ(rec.Count("save"), rec.Count("restore"));
  EXPECT_TRUE(r.Warnings().empty());
}

TEST(Renderer, BrokenContentAndAnnotationsGiveWarnings) {
  // A form that draws itself, an annotation with an appearance, and a Popup that is skipped.
  auto doc = OnePage("0 0 1 1 re f /X Do", "<</XObject <</X 5 0 R>>>>", " /Annots [6 0 R 7 0 R]",
                     {"<</Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</XObject <</X 5 0 R>>>> /Length 9>>stream\n/X Do /X Do\nendstream",
                      "<</Type /Annot /Subtype /Square /Rect [0 0 20 20] /AP <</N 8 0 R>>>>",
                      "<</Type /Annot /Subtype /Popup /Rect [0 0 20 20] /AP <</N 8 0 R>>>>",
                      "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 14>>stream\n0 0 1 1 re f\n\nendstream"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  double start = zef::test::CpuSeconds();
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(rec.Count("fill"), 2u);  // the page's square and one annotation
  ASSERT_EQ(r.Warnings().size(), 1u);
  EXPECT_EQ(r.Warnings()[0], "Formular zeichnet sich selbst: Wiederholung nicht gezeichnet.");
  EXPECT_EQ(rec.Count("save"), rec.Count("restore"));
}

TEST(Renderer, AbortedContentClosesItsSaves) {
  // The first appearance opens saves in nested forms and then runs out of budget (a chain
  // of 24 forms each drawing the next twice); the second still draws, and every device
  // save is matched by a restore.
  std::vector<std::string> extra = {
      "<</Type /Annot /Subtype /Square /Rect [0 0 20 20] /AP <</N 7 0 R>>>>",
      "<</Type /Annot /Subtype /Square /Rect [0 0 20 20] /AP <</N 8 0 R>>>>",
      "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources <</XObject <</N 9 0 R>>>> /Length 19>>stream\n"
      "q q 1 0 0 rg /N Do\nendstream",
      "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 12>>stream\n0 0 1 1 re f\nendstream"};
  for (int i = 0; i < 24; ++i)
    extra.push_back("<</Type /XObject /Subtype /Form /Resources <</XObject <</N " + std::to_string(10 + i) +
                    " 0 R>>>> /Length 15>>stream\nq /N Do /N Do Q\nendstream");
  auto doc = OnePage("", "<<>>", " /Annots [5 0 R 6 0 R]", extra);
  TpdfRenderer r(doc.get());
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_EQ(rec.Count("save"), rec.Count("restore"));
  ASSERT_EQ(rec.Fills.size(), 1u);
  EXPECT_EQ(rec.Fills[0].R, 0);  // the second appearance starts from the default state
  ASSERT_EQ(r.Warnings().size(), 1u);
  EXPECT_EQ(r.Warnings()[0].rfind("Anmerkung fehlerhaft: Seite zu aufwendig", 0), 0u) << r.Warnings()[0];
}

// One operator may show a string of thousands of glyphs: each glyph counts against the page's
// budget, so a form of one long string drawn a thousand times (ten million glyphs in 1,003
// operators) stops at the budget. Invisible text (3 Tr) is still counted, and draws nothing.
TEST(Renderer, GlyphsCountAgainstTheBudget) {
  const std::string text = "BT 3 Tr /F 1 Tf (" + std::string(10000, 'a') + ") Tj ET";
  std::string draws;
  for (int i = 0; i < 1000; ++i) draws += "/X Do\n";
  auto doc = OnePage(draws, "<</XObject <</X 5 0 R>>>>", "",
                     {"<</Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</Font <</F 6 0 R>>>> /Length " +
                          std::to_string(text.size()) + ">>stream\n" + text + "\nendstream",
                      "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  const double start = zef::test::CpuSeconds();
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_TRUE(zef::test::NoHang(start));
  EXPECT_EQ(rec.Count("fill"), 0u);
  ASSERT_EQ(r.Warnings().size(), 1u);
  EXPECT_EQ(r.Warnings()[0].rfind("Seiteninhalt fehlerhaft: Seite zu aufwendig", 0), 0u) << r.Warnings()[0];
}

TEST(Renderer, UndecodableImageSaysWhy) {
  auto doc = OnePage("q 10 0 0 10 0 0 cm /Im Do Q", "<</XObject <</Im 5 0 R>>>>", "",
                     {"<</Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Filter /JPXDecode /Length 4>>stream\nnone\nendstream"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"Bild nicht dekodierbar (JPEG 2000/JBIG2): Platzhalter.",
                                                    "Bild nicht dekodierbar: JPEG 2000: kein SOC"}));
}

// A Flate picture drawn as a placeholder (too large to decode) is no JPEG 2000 or JBIG2 one.
TEST(Renderer, PlaceholderOfAFlateImageNamesNoOtherCodec) {
  auto doc = OnePage("q 10 0 0 10 0 0 cm /Im Do Q", "<</XObject <</Im 5 0 R>>>>", "",
                     {"<</Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Filter /FlateDecode /Length 4>>stream\nnone\nendstream"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"Bild nicht dekodierbar: Platzhalter."}));
}

TEST(Renderer, WarningsHaveABudget) {
  // 1500 fonts with distinct names share one unreadable program: each would add a line.
  std::string fonts, content;
  for (int i = 0; i < 1500; ++i) {
    fonts += "/F" + std::to_string(i) + " << /Type /Font /Subtype /TrueType /BaseFont /Broken" + std::to_string(i) +
             " /FontDescriptor 5 0 R >> ";
    content += "BT /F" + std::to_string(i) + " 10 Tf (a) Tj ET ";
  }
  auto doc = OnePage(content, "<< /Font << " + fonts + ">> >>", "",
                     {"<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>",
                      "<< /Length 8 >>stream\nnot sfnt\nendstream"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  ASSERT_EQ(r.Warnings().size(), 1001u);
  EXPECT_EQ(r.Warnings().back(), "Weitere Warnungen unterdrückt.");
  EXPECT_EQ(r.Warnings().front().rfind("Schrift \"Broken", 0), 0u) << r.Warnings().front();
}

TEST(Renderer, HostileContentIsBounded) {
  std::string deepQ;
  for (int i = 0; i < 1000000; ++i) deepQ += "q ";
  struct {
    std::string content;
  } cases[] = {{deepQ + "0 0 10 10 re f"}, {"0 0 m 1000000000 1000000000 l 0 50 l f"}, {"BT /F9 12 Tf (x) Tj ET"}};
  for (const auto& c : cases) {
    auto doc = OnePage(c.content);
    double start = zef::test::CpuSeconds();
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
    EXPECT_TRUE(img);
    EXPECT_TRUE(zef::test::NoHang(start));
  }
  // 200 × 200 inches at 600 dpi is beyond the raster limit: an error, not an allocation.
  auto big = OnePage("", "<<>>", " /MediaBox [0 0 14400 14400]");
  EXPECT_THROW(PdfRenderPageToImage(big.get(), 0, nullptr, 600.0 / 72), EpdfError);
}

// Our page images against poppler's on files that ghostscript writes.
TEST(RenderOracle, GhostscriptVectorsAndText) {
  ZEF_REQUIRE_TOOLS("ps2pdf", "pdftoppm", "qpdf");
  TTempDir dir;
  WriteText(dir.File("t.ps"),
            "%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
            "0.9 0.2 0.2 setrgbcolor 20 20 100 60 rectfill\n"
            "0 0 1 setrgbcolor 8 setlinewidth 1 setlinejoin 2 setlinecap\n"
            "newpath 30 150 moveto 120 180 lineto 200 120 lineto stroke\n"
            "[12 6] 0 setdash 3 setlinewidth 0 setlinecap 0 0 0 setrgbcolor\n"
            "newpath 20 100 moveto 280 100 lineto stroke [] 0 setdash\n"
            "gsave newpath 160 20 moveto 280 20 lineto 220 90 lineto closepath\n"
            "180 30 moveto 260 30 lineto 220 80 lineto closepath eoclip\n"
            "0 0.6 0 setrgbcolor 150 10 140 90 rectfill grestore\n"
            "/Times-Roman findfont 18 scalefont setfont 20 165 moveto (Gr\\374ne \\304pfel) show\n"
            "/Helvetica-Bold findfont 14 scalefont setfont 140 150 moveto (Helvetica) show\n"
            "/Courier findfont 12 scalefont setfont 20 5 moveto (Courier 123) show\n"
            "showpage\n");
  // Embedded fonts, so that both renderers draw the same font programs.
  ASSERT_EQ(RunProgram({"ps2pdf", "-dPDFSETTINGS=/prepress", dir.File("t.ps"), dir.File("t.pdf")}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"qpdf", "--rotate=+90", dir.File("t.pdf"), dir.File("r.pdf")}).ExitCode, 0);
  for (const char* name : {"t.pdf", "r.pdf"}) {
    std::string pdf = dir.File(name);
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    std::vector<std::string> warnings;
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, &warnings, 1);
    ASSERT_TRUE(img);
    std::string ref = RenderWithPdftoppm(pdf, 0, 72, dir.File(std::string("ref-") + name));
    ASSERT_FALSE(ref.empty());
    TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.02) << name;
    if (zef::test::HaveOracle("mutool")) {
      std::string mu = RenderWithMutool(pdf, 0, 72, dir.File(std::string("mu-") + name));
      ASSERT_FALSE(mu.empty());
      TImageDiff m = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), mu);
      ASSERT_TRUE(m.SameSize) << m.Message;
      EXPECT_LT(m.DifferentFraction, 0.02) << name << " against mutool";
    }
  }
}

// Text that cairo writes with embedded Type 1, TrueType and OpenType (CFF, CID-keyed) fonts.
TEST(RenderOracle, CairoFontTypesAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
  const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";
  ZEF_REQUIRE_FILES(t1, ttf, otf);
  TTempDir dir;
  std::vector<std::vector<TCairoRun>> pages(2);
  for (int i = 0; i < 6; ++i) {
    pages[0].push_back({t1, 10.0 + i * 4, 40, 60.0 + i * 50, "Quick brown fox jumps: Gr\u00fc\u00dfe 0123", true});
    pages[0].push_back({ttf, 9.0 + i * 3, 40, 360.0 + i * 40, "DejaVu Sans \u00c4rger \u20ac 4567 ffi", false});
    pages[0].push_back({otf, 12.0 + i * 5, 40, 620.0 + i * 36, "Nimbus Sans Bold Wg", false});
  }
  pages[1].push_back({ttf, 48, 30, 400, "Large glyphs", false});
  std::string err;
  const std::string pdf = dir.File("cairo.pdf");
  ASSERT_TRUE(MakeCairoPdf(pdf, pages, err)) << err;
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  for (int page = 0; page < 2; ++page) {
    std::vector<std::string> warnings;
    ISkImage img = PdfRenderPageToImage(doc.get(), page, &warnings, 1);
    ASSERT_TRUE(img);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const TBytes px = PdfSkImagePixels(img);
    for (int tool = 0; tool < 2; ++tool) {
      std::string prefix = dir.File("ref" + std::to_string(page) + "-" + std::to_string(tool));
      std::string ref = tool ? RenderWithMutool(pdf, page, 72, prefix) : RenderWithPdftoppm(pdf, page, 72, prefix);
      ASSERT_FALSE(ref.empty());
      TImageDiff d = CompareWithPng(px, img->Width(), img->Height(), ref);
      ASSERT_TRUE(d.SameSize) << d.Message;
      EXPECT_LT(d.DifferentFraction, 0.02) << "page " << page << (tool ? " mutool" : " pdftoppm");
    }
  }
}

// Faults seen on real files, each on a small page judged by poppler or MuPDF: text in the
// standard 14 fonts without embedding (URW's faces, as both draw them, not the heavier
// metric twins; Symbol and ZapfDingbats through URW faces whose cmaps are keyed by code),
// and stencil masks filled with a shading or a tiling pattern (the pattern shows through
// the mask instead of solid black; poppler paints the empty parts of tiling cells black).
TEST(RenderOracle, RealWorldFaultsAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  std::string std14Fonts, std14Text;
  const char* names[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
                         "Times-Bold", "Times-Italic", "Times-BoldItalic", "Courier", "Courier-Bold",
                         "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"};
  for (int i = 0; i < 14; ++i) {
    std14Fonts += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type1 /BaseFont /" + names[i] + " >> ";
    std14Text += "BT /F" + std::to_string(i) + " 14 Tf 20 " + std::to_string(560 - i * 38) + " Td (abcABC123) Tj ET\n";
  }
  // An 8 × 8 stencil: a ring of set bits (0 paints).
  std::string ring;
  for (int y = 0; y < 8; ++y) ring += (y == 0 || y == 7) ? '\x00' : '\x7E';
  const std::string stencil = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
                              "/BitsPerComponent 1 /Length 8 >>\nstream\n" + ring + "\nendstream";
  const std::string shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                              "/Coords [0 0 300 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                              "/C1 [0 0 1] /N 1 >> /Extend [true true] >> >>";
  const std::string tile = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                           "/Resources << >> /Length 51 >>\nstream\n0 0.6 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f"
                           "\nendstream";
  const std::string masks = "q 200 0 0 200 50 340 cm /Pattern cs /P0 scn /Im Do Q "
                            "q 200 0 0 200 50 60 cm /Pattern cs /P1 scn /Im Do Q";
  struct {
    const char* Name;
    std::string Content, Resources;
    std::vector<std::string> More;  // objects 5 and on
    std::vector<const char*> Judges;
  } cases[] = {
      {"standard 14 fonts", std14Text, "<< /Font << " + std14Fonts + ">> >>", {}, {"pdftoppm", "mutool"}},
      {"stencil masks with patterns", masks, "<< /XObject << /Im 5 0 R >> /Pattern << /P0 6 0 R /P1 7 0 R >> >>",
       {stencil, shading, tile}, {"mutool"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 580] /Contents 4 0 R /Resources " + c.Resources + " >>",
        "<< /Length " + std::to_string(c.Content.size()) + " >>\nstream\n" + c.Content + "\nendstream"};
    objs.insert(objs.end(), c.More.begin(), c.More.end());
    TTempDir dir;
    const std::string pdf = dir.File("t.pdf");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
    ASSERT_TRUE(img);
    for (const std::string judge : c.Judges) {
      const std::string ref = judge == "mutool" ? RenderWithMutool(pdf, 0, 72, dir.File("mu"))
                                                : RenderWithPdftoppm(pdf, 0, 72, dir.File("ref"));
      ASSERT_FALSE(ref.empty());
      TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
      ASSERT_TRUE(d.SameSize) << d.Message;
      EXPECT_LT(d.DifferentFraction, 0.01) << judge;
    }
  }
}

// A Type 1 program as a FontFile stream cut inside its CharStrings, in the glyph named N (the
// glyphs from there on are lost): the clear part, then the first part of the encrypted one.
// Empty when the font is missing.
std::string TruncatedType1(const std::string& AFile, int32_t& ALength1) {
  const TBytes font = ReadAllBytes(AFile);
  const std::string text(font.begin(), font.end());
  const size_t eexec = text.find("eexec");
  if (eexec == std::string::npos) return {};
  size_t start = eexec + 5;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  std::string plain;
  uint16_t r = 55665;
  for (size_t i = start; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    plain += static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  const size_t charStrings = plain.find("/CharStrings");
  const size_t n = charStrings == std::string::npos ? charStrings : plain.find("\n/N ", charStrings);
  if (n == std::string::npos) return {};
  ALength1 = static_cast<int32_t>(start);
  return text.substr(0, start + n + 12);
}

// The Widths array of codes 32 to 126 from an AFM file.
std::string AfmWidths(const std::string& AFile) {
  std::vector<std::string> widths(95, "0");
  std::istringstream in(ReadText(AFile));
  for (std::string line; std::getline(in, line);) {
    int code = 0, wx = 0;
    if (std::sscanf(line.c_str(), "C %d ; WX %d", &code, &wx) == 2 && code >= 32 && code <= 126)
      widths[static_cast<size_t>(code - 32)] = std::to_string(wx);
  }
  std::string out = "[";
  for (const std::string& w : widths) out += w + " ";
  return out + "]";
}

// Faults found beside poppler and MuPDF, each on a small page of its own: a transparency group
// without knockout inside a knockout group composites its own objects (two rectangles at 50 %
// mix to (127, 64, 190), as both peers draw); a Type 1 program cut inside its CharStrings draws
// the glyphs it lost with an installed face, as MuPDF does; WinAnsiEncoding's unused codes 127,
// 129, 141, 143, 144 and 157 show the bullet, unless Differences name them otherwise; text
// filled with a tiling pattern shows the pattern through its glyphs.
TEST(RenderOracle, GroupsTruncatedFontsAndUnusedCodesAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
  ZEF_REQUIRE_FILES(t1, "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm");
  int32_t length1 = 0;
  const std::string cut = TruncatedType1(t1, length1);
  ASSERT_FALSE(cut.empty());
  const std::string knockout =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /K true >> "
      "/Resources << /XObject << /G 6 0 R >> >> /Length 5 >>\nstream\n/G Do\nendstream";
  const std::string inner =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /K false >> "
      "/Resources << /ExtGState << /H << /ca 0.5 >> >> >> /Length 68 >>\nstream\n"
      "/H gs 1 0 0 rg 20 20 100 60 re f 0 0 1 rg 70 30 100 60 re f\nendstream";
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 "
                           "/LastChar 126 /Widths " + AfmWidths("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm") +
                           " /FontDescriptor 6 0 R >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 "
                                 "/FontBBox [-168 -281 1000 924] /ItalicAngle 0 /Ascent 683 /Descent -217 "
                                 "/CapHeight 662 /StemV 84 /FontFile 7 0 R >>";
  const std::string program = "<< /Length " + std::to_string(cut.size()) + " /Length1 " + std::to_string(length1) +
                              " /Length2 " + std::to_string(cut.size() - static_cast<size_t>(length1)) +
                              " /Length3 0 >>\nstream\n" + cut + "\nendstream";
  const std::string lines = "BT /F1 26 Tf 10 60 Td (ABCDEFGHIJKLMNOPQRSTUVWXYZ) Tj 0 -40 Td "
                            "(abcdefghijklmnopqrstuvwxyz) Tj ET";
  const std::string bullets = "BT /F1 30 Tf 10 60 Td (a\x7F\x81\x8D\x8F\x90\x9D b) Tj /F2 30 Tf 0 -40 Td "
                              "(a\x7F\x81\x8D\x8F\x90\x9D b) Tj ET";
  struct {
    const char* Name;
    std::string Content, Resources;
    std::vector<std::string> More;  // objects 5 and on
    std::vector<const char*> Judges;
    double Share;            // of pixels that may differ from a judge, both images blurred
    int ProbeX, ProbeY;      // a pixel whose colour is known, x < 0 for none
    uint8_t Probe[3];
  } cases[] = {
      {"group inside a knockout group", "/K Do", "<< /XObject << /K 5 0 R >> >>", {knockout, inner},
       {"pdftoppm", "mutool"}, 0.01, 95, 45, {127, 64, 190}},
      {"Type 1 program cut in its CharStrings", lines, "<< /Font << /F1 5 0 R >> >>", {font, descriptor, program},
       {"pdftoppm", "mutool"}, 0.01, -1, 0, {}},
      {"unused codes of WinAnsiEncoding", bullets,
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
       "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
       "/Differences [127 /A 141 /B] >> >> >> >>",
       {}, {"pdftoppm", "mutool"}, 0.01, -1, 0, {}},
      {"text filled with a tiling pattern", "/Pattern cs /P scn BT /F1 80 Tf 10 20 Td (HWMH) Tj ET",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> /Pattern << /P 5 0 R >> >>",
       {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >> "
        "/Length 39 >>\nstream\n1 0 0 rg 0 0 4 8 re f 0 0 1 rg 4 0 4 8 re f\nendstream"},
       {"pdftoppm", "mutool"}, 0.01, -1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R /Resources " + c.Resources + " >>",
        "<< /Length " + std::to_string(c.Content.size()) + " >>\nstream\n" + c.Content + "\nendstream"};
    objs.insert(objs.end(), c.More.begin(), c.More.end());
    TTempDir dir;
    const std::string pdf = dir.File("t.pdf");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
    ASSERT_TRUE(img);
    const TBytes px = PdfSkImagePixels(img);
    if (c.ProbeX >= 0) {
      const size_t at = (static_cast<size_t>(c.ProbeY) * static_cast<size_t>(img->Width()) + c.ProbeX) * 4;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[at + k], c.Probe[k], 3) << "channel " << k;
    }
    for (const std::string judge : c.Judges) {
      const std::string ref = judge == "mutool" ? RenderWithMutool(pdf, 0, 72, dir.File("mu"))
                                                : RenderWithPdftoppm(pdf, 0, 72, dir.File("ref"));
      ASSERT_FALSE(ref.empty());
      TImageDiff d = CompareWithPng(px, img->Width(), img->Height(), ref, 32, true);
      ASSERT_TRUE(d.SameSize) << d.Message;
      EXPECT_LT(d.DifferentFraction, c.Share) << judge;
    }
  }
}

// A glyph of a Type 3 font whose procedure shows two glyphs of another Type 3 font (green
// squares) and then draws a blue box and a red triangle; the page shows it twice.
std::vector<std::string> NestedType3Objects() {
  const std::string outer = "1000 0 d0 0 0.6 0 rg BT /T2 400 Tf 0 0 Td (bb) Tj ET 0 0 1 rg 0 500 300 300 re f "
                            "1 0 0 rg 400 500 m 800 500 l 600 900 l f";
  const std::string inner = "1000 0 d0 0 0 500 500 re f";
  auto stream = [](const std::string& c) {
    return "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream";
  };
  return {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
          "/Widths [1000] /Resources << /Font << /T2 7 0 R >> >> >>",
          stream(outer),
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /b 8 0 R >> /Encoding << /Differences [98 /b] >> /FirstChar 98 /LastChar 98 "
          "/Widths [1000] >>",
          stream(inner)};
}

// Faults found beside poppler and MuPDF on real files, each on a page of its own: a knockout
// group whose objects are drawn through soft masks on a DeviceCMYK page group, a blend mode
// under a soft mask (it blends with the backdrop, not inside the masked layer), vertical
// writing in a CIDFontType2 font under Identity-V (columns from W2 and the DW2 defaults, TJ
// moving down), CJK text of a CID font that is not embedded (GBKp-EUC-H, Adobe-GB1) in a face
// of its collection, a Type 3 glyph that shows text in another Type 3 font, damaged numbers in
// content, and an embedded CFF program with its own encoding and no Widths, spaced by its
// glyphs (also as a CIDFontType0C stream in a simple font). Each page is judged by the share of
// the content both peers draw alike that ours draws otherwise (where they differ, MuPDF's own
// serif CJK face or its substitute for the nested Type 3 font, the content is not theirs alike)
// and by poppler over the whole page.
TEST(RenderOracle, WritingModesFontsAndNumbersAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  ZEF_REQUIRE_FILES(dejavu, nimbus, "/usr/share/poppler/cMap/Adobe-GB1/GBKp-EUC-H");
  const TBytes ttf = ReadAllBytes(dejavu);
  const TBytes cff = TpdfTrueType::LoadFromFile(nimbus)->TableData("CFF ");
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string ttfStream = stream("", std::string(ttf.begin(), ttf.end()));
  const std::string vertical =
      "BT /F1 30 Tf 40 180 Td <002400250026> Tj ET BT /F1 30 Tf 120 180 Td [<005B> 500 <005C005D>] TJ ET";
  const std::string verticalFont =
      "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V /DescendantFonts [6 0 R] >>";
  const std::string verticalCid =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity "
      "/W [36 [684 686 698] 91 [592 592 525]] /W2 [91 [-700 296 800] 92 92 -1200 296 880] >>";
  const std::string dejavuDescriptor =
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
      "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>";
  // "中文字体" in GBK, then ABC.
  const std::string cjk = "BT /F1 30 Tf 10 40 Td <D6D0CEC4D7D6CCE5414243> Tj ET";
  const std::string cjkFont = "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /GBKp-EUC-H /DescendantFonts [6 0 R] >>";
  const std::string cjkCid = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe) "
                             "/Ordering (GB1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>";
  const std::string cjkDescriptor = "<< /Type /FontDescriptor /FontName /SimSun /Flags 4 /FontBBox [0 -141 996 855] "
                                    "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 859 /StemV 91 >>";
  // Damaged numbers: ". .59 .84" is blue, "-. +.5 ." green; "1.0.5 0" is orange to poppler
  // (MuPDF refuses the word and draws black).
  const std::string numbers = ". .59 .84 rg 10 10 80 80 re f -. +.5 . rg 110 10 80 80 re f";
  const std::string dots = "1.0.5 0 rg 10 10 80 80 re f 0..5 1 rg 110 10 80 80 re f";
  const std::string issue = "BT /F1 30 Tf 10 40 Td <0102020304050606070805> Tj ET";
  const std::string customFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor 6 0 R /Encoding "
                                 "<< /Differences [1 /I /S /U /E /space /nine /one /five] >> >>";
  const std::string customDescriptor = "<< /Type /FontDescriptor /FontName /Custom /Flags 32 /FontBBox [-200 -300 1000 1000] "
                                       "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>";
  // A knockout group on a page whose group is DeviceCMYK: a white card, text and an image, each
  // drawn through a soft mask of the group's graphics state, over a gradient of the page.
  const std::string light = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
                            "/Domain [0 1] /C0 [0.8 0.9 1] /C1 [0.6 0.7 0.9] /N 1 >> /Extend [true true] >>";
  const std::string card = "/G1 gs 1 1 1 rg 20 20 160 60 re f 0 0 0.5 rg BT /F1 20 Tf 30 40 Td (Card) Tj ET "
                           "q 30 0 0 30 130 30 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FFFFFF00> EI Q";
  const std::string knockoutForm = stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /K true /CS /DeviceCMYK >> "
      "/Resources << /ExtGState << /G1 << /SMask << /S /Luminosity /G 6 0 R >> >> >> /Font << /F1 << /Type /Font "
      "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
      card);
  const std::string maskForm = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency "
                                      "/CS /DeviceGray >>",
                                      "0.9 g 0 0 200 100 re f");
  // A group and a fill drawn through a soft mask with the blend mode Multiply: a white card
  // multiplied onto the gradient leaves the gradient, the black square stays black.
  const std::string multiplied = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>",
                                        "1 1 1 rg 20 20 70 60 re f 0 g 40 40 20 20 re f");
  const std::string maskedBlend = "<< /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R >> /BM /Multiply >> >> "
                                  "/Shading << /Sh " + light + " >> /XObject << /F 5 0 R >> >>";
  struct {
    const char* Name;
    double Width, Height;
    std::string Content, Resources;
    std::vector<std::string> More;  // objects 5 and on
    bool MuPdfJudges;  // false: the peers read the page differently, poppler judges alone
    std::string PageExtra = {};
  } cases[] = {
      {"blend mode under a soft mask", 200, 100, "/Sh sh q /M gs /F Do Q q /M gs 1 1 1 rg 110 20 70 60 re f Q",
       maskedBlend, {multiplied, maskForm}, true},
      {"knockout group with soft masks", 200, 100, "/Sh sh /K Do",
       "<< /Shading << /Sh " + light + " >> /XObject << /K 5 0 R >> >>", {knockoutForm, maskForm}, true,
       " /Group << /S /Transparency /CS /DeviceCMYK >>"},
      {"vertical writing", 200, 200, vertical, "<< /Font << /F1 5 0 R >> >>",
       {verticalFont, verticalCid, dejavuDescriptor, ttfStream}, true},
      {"CJK without embedded font", 300, 100, cjk, "<< /Font << /F1 5 0 R >> >>", {cjkFont, cjkCid, cjkDescriptor},
       true},
      {"Type 3 glyph showing Type 3 text", 250, 200, "BT /T1 100 Tf 20 20 Td (aa) Tj ET",
       "<< /Font << /T1 5 0 R >> >>", NestedType3Objects(), true},
      {"damaged numbers", 200, 100, numbers, "<<>>", {}, true},
      {"numbers with two dots", 200, 100, dots, "<<>>", {}, false},
      {"CFF without Widths", 300, 100, issue, "<< /Font << /F1 5 0 R >> >>",
       {customFont, customDescriptor, stream("/Subtype /Type1C", std::string(cff.begin(), cff.end()))}, true},
      {"CFF as CIDFontType0C in a simple font", 300, 100, issue, "<< /Font << /F1 5 0 R >> >>",
       {customFont, customDescriptor, stream("/Subtype /CIDFontType0C", std::string(cff.begin(), cff.end()))}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(c.Width) + " " + std::to_string(c.Height) +
            "] /Contents 4 0 R /Resources " + c.Resources + c.PageExtra + " >>",
        "<< /Length " + std::to_string(c.Content.size()) + " >>\nstream\n" + c.Content + "\nendstream"};
    objs.insert(objs.end(), c.More.begin(), c.More.end());
    TTempDir dir;
    const std::string pdf = dir.File("t.pdf");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
    ASSERT_TRUE(img);
    const TBytes px = PdfSkImagePixels(img);
    const std::string pop = RenderWithPdftoppm(pdf, 0, 72, dir.File("pop"));
    ASSERT_FALSE(pop.empty());
    if (c.MuPdfJudges) {
      const std::string mu = RenderWithMutool(pdf, 0, 72, dir.File("mu"));
      ASSERT_FALSE(mu.empty());
      EXPECT_LT(PeerContentShare(px, img->Width(), img->Height(), pop, mu), 0.03);
      EXPECT_GE(PeerContentShare(px, img->Width(), img->Height(), pop, mu), 0);
    } else {
      // Poppler against itself: all of its content.
      EXPECT_LT(PeerContentShare(px, img->Width(), img->Height(), pop, pop), 0.03);
    }
    TImageDiff d = CompareWithPng(px, img->Width(), img->Height(), pop, 32, true);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, 0.01) << "poppler";
  }
}

// Soft masks, groups and blend modes combined as the transparency variants found them, each on a
// page of its own over a gradient: a form without a group whose content sets a soft mask of its
// own (it replaces the mask of the Do, it does not mask inside it), an image with its own SMask
// under a masked graphics state (the image's mask stands in for the state's), a mask whose BC
// is longer than its group's colour space (read in that space), an isolated group whose objects
// multiply (with its own empty backdrop, so a white card stays white), and a half transparent
// group inside a knockout group (it replaces the red beneath it, not covers it). Judged by the
// share of the content both peers draw alike that ours draws otherwise, and by a pixel.
TEST(RenderOracle, SoftMasksAndGroupsAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string light = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
                            "/Domain [0 1] /C0 [0.8 0.9 1] /C1 [0.6 0.7 0.9] /N 1 >> /Extend [true true] >>";
  // Opaque on the left half, 0.35 on the right.
  const std::string halves = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >> "
                                    "/Resources << /ExtGState << /A << /ca 0.35 >> >> >>",
                                    "0 0 0 rg 0 0 100 100 re f /A gs 0 0 200 100 re f");
  const std::string bright = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency "
                                    "/CS /DeviceGray >>",
                                    "0.9 g 0 0 200 100 re f");
  const std::string alphaHalves = "/ExtGState << /U << /SMask << /S /Alpha /G 6 0 R >> >> >>";
  struct {
    const char* Name;
    std::string Content, Resources;
    std::vector<std::string> More;  // objects 5 and on
    int ProbeX, ProbeY;             // a pixel (from the top) both peers agree on
    uint8_t Probe[3];
    double PopplerShare = 0.01;  // of the page; poppler widens a scaled image by a pixel at its edges
  } cases[] = {
      {"soft mask set inside a form without group", "/Sh sh /U gs /E Do",
       "<< /Shading << /Sh " + light + " >> /XObject << /E 5 0 R >> " + alphaHalves + " >>",
       {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /ExtGState << /L << /SMask << "
               "/S /Luminosity /G 7 0 R >> >> >> >>",
               "q /L gs 0 0 1 rg 110 20 80 60 re f Q 0 0.6 0 rg 10 10 60 30 re f"),
        halves, bright},
       150, 50, {17, 19, 253}},
      {"image with its own soft mask under a masked state", "/Sh sh q /U gs 120 0 0 80 60 10 cm /Im Do Q",
       "<< /Shading << /Sh " + light + " >> /XObject << /Im 5 0 R >> " + alphaHalves + " >>",
       {stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/SMask 7 0 R /Filter /ASCIIHexDecode",
               "FF000000FF000000FFFFFF00>"),
        halves,
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Filter /ASCIIHexDecode",
               "FFFFFFFF>")},
       150, 30, {0, 255, 0}, 0.04},
      {"mask whose BC is longer than its group's space", "/Sh sh /M gs 1 0 0 rg 0 0 200 100 re f",
       "<< /Shading << /Sh " + light + " >> /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R /BC [0 0 0 0] >> "
       ">> >> >>",
       {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >>",
               "1 g 50 25 100 50 re f")},
       10, 10, {204, 229, 255}},
      {"isolated group whose objects multiply", "/Sh sh /F Do",
       "<< /Shading << /Sh " + light + " >> /XObject << /F 5 0 R >> >>",
       {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /I true >> "
               "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
               "/M gs 1 1 1 rg 20 20 100 60 re f 0 0 1 rg 80 40 100 20 re f")},
       40, 40, {255, 255, 255}},
      {"half transparent group inside a knockout group", "/Sh sh /F Do",
       "<< /Shading << /Sh " + light + " >> /XObject << /F 5 0 R >> >>",
       {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /K true /I true >> "
               "/Resources << /ExtGState << /A << /ca 0.5 >> >> /XObject << /G 6 0 R >> >>",
               "1 0 0 rg 0 0 200 100 re f q /A gs /G Do Q"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>",
               "0 0 1 rg 20 20 160 60 re f")},
       100, 50, {89, 102, 249}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " + c.Resources + " >>",
        "<< /Length " + std::to_string(c.Content.size()) + " >>\nstream\n" + c.Content + "\nendstream"};
    objs.insert(objs.end(), c.More.begin(), c.More.end());
    TTempDir dir;
    const std::string pdf = dir.File("t.pdf");
    WriteText(pdf, MakePdf(objs));
    auto doc = TpdfDocument::LoadFromFile(pdf, "");
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
    ASSERT_TRUE(img);
    const TBytes px = PdfSkImagePixels(img);
    const size_t at = (static_cast<size_t>(c.ProbeY) * static_cast<size_t>(img->Width()) + c.ProbeX) * 4;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[at + k], c.Probe[k], 6) << "channel " << k;
    const std::string pop = RenderWithPdftoppm(pdf, 0, 72, dir.File("pop"));
    const std::string mu = RenderWithMutool(pdf, 0, 72, dir.File("mu"));
    ASSERT_FALSE(pop.empty());
    ASSERT_FALSE(mu.empty());
    const double content = PeerContentShare(px, img->Width(), img->Height(), pop, mu);
    EXPECT_LT(content, 0.03);
    EXPECT_GE(content, 0);
    TImageDiff d = CompareWithPng(px, img->Width(), img->Height(), pop, 32, true);
    ASSERT_TRUE(d.SameSize) << d.Message;
    EXPECT_LT(d.DifferentFraction, c.PopplerShare) << "poppler";
  }
}

// A font whose embedded Type 1 program lost its last glyphs is embedded: the renderer says the
// program is incomplete and draws the lost glyphs with an installed face, without calling the
// font not embedded.
TEST(Renderer, TruncatedType1ProgramIsReportedIncompleteOnly) {
  const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
  ZEF_REQUIRE_FILES(t1);
  int32_t length1 = 0;
  const std::string cut = TruncatedType1(t1, length1);
  ASSERT_FALSE(cut.empty());
  auto doc = OnePage("BT /F1 26 Tf 10 60 Td (AZaz) Tj ET", "<< /Font << /F1 5 0 R >> >>", "",
                     {"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FontDescriptor 6 0 R >>",
                      "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontFile 7 0 R >>",
                      "<< /Length " + std::to_string(cut.size()) + " /Length1 " + std::to_string(length1) +
                          " >>\nstream\n" + cut + "\nendstream"});
  TpdfRenderer r(doc.get());
  TRecorder rec;
  r.Render(doc->GetPage(0), &rec, TpdfRenderOptions());
  EXPECT_EQ(r.Warnings(), (std::vector<std::string>{
                              "Schrift \"NimbusRoman-Regular\" nicht lesbar (Schriftprogramm unvollständig): Ersatz."}));
}

// The region renderer cuts in unrotated page space and turns the region with the page.
// A composite font under Shift-JIS (90ms-RKSJ-H): one- and two-byte codes become the
// collection's CIDs, which pick the glyphs of the embedded program (CIDToGIDMap Identity), as
// poppler draws them. Read as two-byte identity the same bytes would name other glyphs.
TEST(RenderOracle, PredefinedCjkCMapPicksTheGlyphsPopplerDraws) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ZEF_REQUIRE_TOOLS("pdftoppm");
  ZEF_REQUIRE_FILES(font, "/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H");
  const TBytes program = ReadAllBytes(font);
  // "ABC", three two-byte codes and "xyz": CIDs 264-266, 1125-1127 and 319-321.
  const std::string content = "BT /F1 40 Tf 20 100 Td <414243889F88A088A178797A> Tj ET";
  TTempDir dir;
  const std::string pdf = dir.File("rksj.pdf");
  WriteText(pdf, MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 200] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                          "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /90ms-RKSJ-H /DescendantFonts [6 0 R] >>",
                          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                          "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 800 >>",
                          "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                          "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
                          "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" +
                              std::string(program.begin(), program.end()) + "\nendstream"}));
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
  ASSERT_TRUE(img);
  const std::string ref = RenderWithPdftoppm(pdf, 0, 72, dir.File("ref"));
  ASSERT_FALSE(ref.empty());
  TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
  ASSERT_TRUE(d.SameSize) << d.Message;
  EXPECT_LT(d.DifferentFraction, 0.01);
  // Without the CMap (poppler-data elsewhere) the codes read as two-byte identity: other glyphs.
  const std::string before = PdfCjkDataFolder();
  PdfSetCjkDataFolder(dir.Path());
  auto identity = TpdfDocument::LoadFromFile(pdf, "");
  ISkImage other = PdfRenderPageToImage(identity.get(), 0, nullptr, 1);
  PdfSetCjkDataFolder(before);
  ASSERT_TRUE(other);
  EXPECT_GT(CompareWithPng(PdfSkImagePixels(other), other->Width(), other->Height(), ref).DifferentFraction, 0.01);
}

TEST(RenderEntryPoints, RegionHonoursRotationAndPlatesCoverInks) {
  for (int rotate : {0, 90, 180, 270}) {
    auto doc = OnePage("1 0 0 rg 0 0 40 20 re f 0 0 0 1 k 100 50 100 50 re f", "<<>>",
                       " /Rotate " + std::to_string(rotate));
    TpdfRegionRenderer region = PdfSkiaRegionRenderer(doc.get());
    TBytes png = region(0, TpdfRect{0, 0, 40, 20}, 144);
    ISkImage img = TSkImage::MakeFromEncoded(png);
    ASSERT_TRUE(img) << rotate;
    const bool turned = rotate % 180 != 0;
    EXPECT_EQ(img->Width(), turned ? 40 : 80) << rotate;
    EXPECT_EQ(img->Height(), turned ? 80 : 40) << rotate;
    TBytes px = PdfSkImagePixels(img);
    size_t red = 0;
    for (size_t i = 0; i < px.size(); i += 4) red += px[i] > 200 && px[i + 1] < 50 && px[i + 2] < 50;
    EXPECT_EQ(red, px.size() / 4) << "region of rotation " << rotate << " is all red";
    // Empty rectangle: the whole page.
    ISkImage whole = TSkImage::MakeFromEncoded(region(0, TpdfRect{0, 0, 0, 0}, 72));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Width(), turned ? 100 : 200);
  }
  auto doc = OnePage("0 0 0 1 k 100 50 100 50 re f 1 0 0 0 k 0 0 50 50 re f");
  TpdfPlateRaster plate = PdfSkiaPlateRaster(doc.get(), {});
  int32_t w = 0, h = 0;
  TBytes black = plate(0, "Black", false, w, h, 72);
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 100);
  ASSERT_EQ(black.size(), 200u * 100u);
  EXPECT_GT(black[25 * 200 + 150], 240);  // top right: full black
  EXPECT_LT(black[75 * 200 + 25], 15);    // bottom left: cyan only
  TBytes cyan = plate(0, "Cyan", false, w, h, 72);
  ASSERT_EQ(cyan.size(), 200u * 100u);
  EXPECT_GT(cyan[75 * 200 + 25], 240);
  EXPECT_LT(cyan[25 * 200 + 150], 15);
}

}  // namespace

namespace {

// RGBA of a peer's PNG; empty when unreadable.
TBytes PngPixels(const std::string& AFile) {
  const std::string png = ReadText(AFile);
  return PdfSkImagePixels(
      TSkImage::MakeFromEncoded(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size())));
}

// Ink of RGBA pixels: the sum of 255 less the grey of each pixel, in 255ths.
double Ink(const TBytes& ARgba) {
  double ink = 0;
  for (size_t i = 0; i + 3 < ARgba.size(); i += 4)
    ink += 255 - (0.3 * ARgba[i] + 0.59 * ARgba[i + 1] + 0.11 * ARgba[i + 2]);
  return ink / 255;
}

struct TPeerPages {
  TBytes Ours, Poppler, Mutool;
  int Width = 0, Height = 0;
  std::string PopplerPng, MutoolPng;
};

// A page of 200 x 100 points with the content, rendered by us and both peers at ADpi.
TPeerPages RenderThree(TTempDir& ADir, const std::string& AName, const std::string& AContent,
                       const std::string& AResources, int ADpi, std::vector<std::string> AExtra = {}) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " + AResources + " >>",
      "<< /Length " + std::to_string(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream"};
  objs.insert(objs.end(), AExtra.begin(), AExtra.end());
  const std::string pdf = ADir.File(AName + ".pdf");
  WriteText(pdf, MakePdf(objs));
  TPeerPages r;
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, ADpi / 72.0);
  if (!img) return r;
  r.Ours = PdfSkImagePixels(img);
  r.Width = img->Width();
  r.Height = img->Height();
  r.PopplerPng = RenderWithPdftoppm(pdf, 0, ADpi, ADir.File(AName + "-pop"));
  r.MutoolPng = RenderWithMutool(pdf, 0, ADpi, ADir.File(AName + "-mu"));
  r.Poppler = PngPixels(r.PopplerPng);
  r.Mutool = PngPixels(r.MutoolPng);
  return r;
}

}  // namespace

// Text filled and stroked with a stroke thinner than a device pixel is neither bolded nor
// hollowed out by a widened stroke: its ink lies between the peers' (which draw about the plain
// fill), at 72 dpi where the fault showed and at 300 dpi.
TEST(RenderOracle, FillAndStrokeTextWithThinStrokesAgainstPopplerAndMuPdf) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                           "/Encoding /WinAnsiEncoding >> >> >>";
  const struct {
    const char* Name;
    std::string Content;
    int Dpi;
  } cases[] = {
      {"white zero-width stroke", "BT /F1 24 Tf 0 g 1 G 0 w 2 Tr 10 40 Td (Hollow Text) Tj ET", 72},
      {"black stroke of 0.12", "BT /F1 24 Tf 0 g 0 G 0.12 w 2 Tr 10 40 Td (Bold Text) Tj ET", 72},
      {"small text, zero width", "BT /F1 12 Tf 0 g 0 G 0 w 2 Tr 10 40 Td (Small text here) Tj ET", 72},
      {"white zero-width stroke at 300 dpi", "BT /F1 24 Tf 0 g 1 G 0 w 2 Tr 10 40 Td (Hollow Text) Tj ET", 300},
      {"clipping text mode 6", "BT /F1 24 Tf 0 g 1 G 0.2 w 6 Tr 10 40 Td (Clip Text) Tj ET", 72},
      {"outlined text of 0.3", "BT /F1 24 Tf 0 G 0.3 w 1 Tr 10 40 Td (Outline Text) Tj ET", 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const TPeerPages r = RenderThree(dir, "t", c.Content, font, c.Dpi);
    ASSERT_FALSE(r.Ours.empty());
    ASSERT_FALSE(r.Poppler.empty());
    ASSERT_FALSE(r.Mutool.empty());
    const double ours = Ink(r.Ours), pop = Ink(r.Poppler), mu = Ink(r.Mutool);
    EXPECT_GT(ours, 0.95 * std::min(pop, mu)) << ours << " poppler " << pop << " mutool " << mu;
    EXPECT_LT(ours, 1.05 * std::max(pop, mu)) << ours << " poppler " << pop << " mutool " << mu;
    const double content = PeerContentShare(r.Ours, r.Width, r.Height, r.PopplerPng, r.MutoolPng);
    EXPECT_GE(content, 0);
    EXPECT_LT(content, 0.03);
  }
  // Outlined text of zero width, which MuPDF leaves out and poppler draws faintly, shows as the
  // thinnest line, not as a whole pixel around each glyph.
  TTempDir dir;
  const TPeerPages r = RenderThree(dir, "o", "BT /F1 24 Tf 0 G 0 w 1 Tr 10 40 Td (Outline Text) Tj ET", font, 72);
  ASSERT_FALSE(r.Poppler.empty());
  EXPECT_GT(Ink(r.Ours), 0.5 * Ink(r.Poppler));
  EXPECT_LT(Ink(r.Ours), 1.5 * Ink(r.Poppler));
}

// Pairs of rules 1.5 points apart at eight heights off the pixel grid, as a table draws double lines.
std::string DoubleRules() {
  std::string c = "0 G 0.5 w";
  for (int i = 0; i < 8; ++i) {
    const double y = 10 + i * 11.13;
    c += " 10 " + std::to_string(y) + " m 190 " + std::to_string(y) + " l 10 " + std::to_string(y + 1.5) + " m 190 " +
         std::to_string(y + 1.5) + " l S";
  }
  return c;
}

// Hairlines of widths 0 to 1 device pixel, on pixel edges and off them, plain, dashed, framing a
// rectangle, under a scaled matrix and at 150 dpi, are one black pixel row or column as poppler's
// stroke adjustment draws them, not two half-grey ones, each in the row where poppler rounds
// its first edge (double rules keep their gap there); MuPDF shades them and is no judge of
// that. Dashes keep their lengths as MuPDF draws them (poppler lengthens each by a pixel).
TEST(RenderOracle, HairlinesCoverOnePixelRowAsPopplerDraws) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const struct {
    const char* Name;
    std::string Content;
    int Dpi;
    bool Dashed = false;
  } cases[] = {
      {"rules of widths 0 to 1 on pixel edges",
       "0 G 0 w 10 90 m 190 90 l S 0.1 w 10 80 m 190 80 l S 0.3 w 10 70 m 190 70 l S "
       "0.5 w 10 60 m 190 60 l S 1 w 10 50 m 190 50 l S",
       72},
      {"frames and verticals", "0 G 0.5 w 120 5 60 30 re S 0 w 20 5 m 20 40 l S 0.3 w 30.5 5 m 30.5 40 l S "
       "0.2 w 40.3 45.7 m 100.3 45.7 l 100.3 5.2 l S", 72},
      {"dashed hairline", "0 G 0 w [4 2] 0 d 10 50 m 190 50 l S [3] 1 d 20 10 m 20 90 l S", 72, true},
      {"scaled matrix", "q 2 0 0 2 0 0 cm 0 G 0.25 w 10 10 40 30 re S Q", 72},
      {"150 dpi", "0 G 0.2 w 10.1 10.1 80 60 re S 0 w 100 50 m 190 50 l S", 150},
      {"double rules 1.5 apart", DoubleRules(), 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const TPeerPages r = RenderThree(dir, "h", c.Content, "<< >>", c.Dpi);
    ASSERT_FALSE(r.Ours.empty());
    ASSERT_FALSE(r.Poppler.empty());
    if (c.Dashed) {
      // Drawn where MuPDF draws (in its shade, over the two rows or columns at a pixel edge).
      ASSERT_EQ(r.Mutool.size(), r.Ours.size());
      auto dark = [&](const TBytes& px, int x, int y, int level) {
        return x >= 0 && y >= 0 && x < r.Width && y < r.Height && px[(static_cast<size_t>(y) * r.Width + x) * 4] < level;
      };
      int apart = 0;
      for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
          if (dark(r.Ours, x, y, 128) && !dark(r.Mutool, x, y, 250) && !dark(r.Mutool, x - 1, y, 250) &&
              !dark(r.Mutool, x, y - 1, 250))
            ++apart;
          if (dark(r.Mutool, x, y, 250) && !dark(r.Ours, x, y, 128) && !dark(r.Ours, x + 1, y, 128) &&
              !dark(r.Ours, x, y + 1, 128))
            ++apart;
        }
      EXPECT_EQ(apart, 0);
    } else {
      // Every pixel as poppler's, but for line ends that fall inside a pixel.
      const TImageDiff d = CompareWithPng(r.Ours, r.Width, r.Height, r.PopplerPng, 64);
      ASSERT_TRUE(d.SameSize) << d.Message;
      EXPECT_LT(d.DifferentFraction, 0.004);
      EXPECT_NEAR(Ink(r.Ours), Ink(r.Poppler), 0.03 * Ink(r.Poppler));
    }
    // The rows and columns drawn are black, not grey.
    int grey = 0, black = 0;
    for (size_t i = 0; i + 3 < r.Ours.size(); i += 4) {
      if (r.Ours[i] < 40) ++black;
      else if (r.Ours[i] < 215) ++grey;
    }
    EXPECT_GT(black, 100);
    EXPECT_LT(grey, black / 10) << black << " black pixels";
  }
}

// A font that lists its widths draws a code outside them (here the space) with its
// MissingWidth, 0 when absent: "Hello World" is set as both peers set it, tight or spaced.
TEST(RenderOracle, CodesOutsideTheWidthsAdvanceByMissingWidth) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  std::string widths;
  for (int code = 72; code <= 114; ++code)
    widths += std::string(code == 72 ? "722" : code == 101 || code == 111 || code == 100 ? "556"
                          : code == 108 ? "222" : code == 87 ? "944" : code == 114 ? "333" : "500") + " ";
  for (const std::string missing : {"", " /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
                                        "/MissingWidth 900 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 718 "
                                        "/Descent -207 /CapHeight 718 /StemV 88 >>"}) {
    SCOPED_TRACE(missing.empty() ? "no MissingWidth" : "MissingWidth 900");
    TTempDir dir;
    const TPeerPages r = RenderThree(dir, "w", "BT /F1 24 Tf 10 40 Td (Hello World) Tj ET",
                                     "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 72 "
                                     "/LastChar 114 /Widths [" + widths + "]" + missing + " >> >> >>",
                                     72);
    ASSERT_FALSE(r.Ours.empty());
    const double content = PeerContentShare(r.Ours, r.Width, r.Height, r.PopplerPng, r.MutoolPng);
    EXPECT_GE(content, 0);
    EXPECT_LT(content, 0.03);
  }
}

// A CIDFontType0 font whose FontFile3 Subtype names another kind of program than the data holds
// (a bare CFF program filed as OpenType, an OpenType font filed as CIDFontType0C or Type1C),
// also under a damaged encoding CMap and with W giving every CID 719 units: the embedded glyphs
// are drawn, spaced by W, as both peers draw them, not an installed face stretched to the widths.
TEST(RenderOracle, FontProgramsAreReadAsTheirDataSays) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  ZEF_REQUIRE_FILES(otf);
  const auto face = TpdfTrueType::LoadFromFile(otf);
  const TBytes sfntData = ReadAllBytes(otf), cffData = face->TableData("CFF ");
  const std::string sfnt(sfntData.begin(), sfntData.end()), cff(cffData.begin(), cffData.end());
  std::string codes, unicode;
  for (char ch : std::string("ISSUE 9915")) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", face->GlyphIndex(static_cast<uint8_t>(ch)));
    codes += hex;
    unicode += "<" + std::string(hex) + "> <00" + [&] {
      char u[4];
      std::snprintf(u, sizeof u, "%02X", static_cast<uint8_t>(ch));
      return std::string(u);
    }() + ">\n";
  }
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                                "<0000> <FFFF> endcodespacerange 10 beginbfchar\n" + unicode + "endbfchar endcmap";
  // Its cidrange is complete, but the program ends there, without endcmap and the resource's end.
  const std::string damaged = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Broken def "
                              "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 "
                              "endcidrange";
  const struct {
    const char* Name;
    std::string Subtype, Program, Encoding;
  } cases[] = {
      {"bare CFF filed as OpenType", "OpenType", cff, "/Identity-H"},
      {"OpenType filed as CIDFontType0C", "CIDFontType0C", sfnt, "/Identity-H"},
      {"OpenType filed as Type1C", "Type1C", sfnt, "/Identity-H"},
      {"bare CFF filed as OpenType, damaged encoding CMap", "OpenType", cff, "9 0 R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const TPeerPages r = RenderThree(
        dir, "f", "BT /F1 20 Tf 10 40 Td <" + codes + "> Tj ET",
        "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NimbusSans /Encoding " + c.Encoding +
            " /DescendantFonts [5 0 R] /ToUnicode 8 0 R >> >> >>",
        72,
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+NimbusSans /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [0 65535 719] >>",
         "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
         "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
         "<< /Subtype /" + c.Subtype + " /Length " + std::to_string(c.Program.size()) + " >>\nstream\n" + c.Program +
             "\nendstream",
         "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream",
         "<< /Type /CMap /Length " + std::to_string(damaged.size()) + " >>\nstream\n" + damaged + "\nendstream"});
    ASSERT_FALSE(r.Ours.empty());
    ASSERT_FALSE(r.Poppler.empty());
    const double content = PeerContentShare(r.Ours, r.Width, r.Height, r.PopplerPng, r.MutoolPng);
    EXPECT_GE(content, 0);
    EXPECT_LT(content, 0.03);
    EXPECT_NEAR(Ink(r.Ours), Ink(r.Poppler), 0.1 * Ink(r.Poppler));
  }
}

// A rounded box with corner radius R as path text.
std::string RoundedBox(double x, double y, double w, double h, double r) {
  const double k = 0.5523 * r;
  std::ostringstream o;
  o << x + r << ' ' << y << " m " << x + w - r << ' ' << y << " l " << x + w - r + k << ' ' << y << ' ' << x + w << ' '
    << y + r - k << ' ' << x + w << ' ' << y + r << " c " << x + w << ' ' << y + h - r << " l " << x + w << ' '
    << y + h - r + k << ' ' << x + w - r + k << ' ' << y + h << ' ' << x + w - r << ' ' << y + h << " c " << x + r
    << ' ' << y + h << " l " << x + r - k << ' ' << y + h << ' ' << x << ' ' << y + h - r + k << ' ' << x << ' '
    << y + h - r << " c " << x << ' ' << y + r << " l " << x << ' ' << y + r - k << ' ' << x + r - k << ' ' << y
    << ' ' << x + r << ' ' << y << " c h ";
  return o.str();
}

// Thin strokes with curves (rounded boxes, a double rounded frame, circles), thinner than a
// device pixel, have about the peers' ink: a shade in proportion to their width, not a whole
// black pixel, and a rounded box's straight sides are not snapped to pixel rows beside its
// smooth corners (poppler adjusts only paths of straight lines; MuPDF none).
TEST(RenderOracle, ThinCurvedStrokesHaveThePeersInk) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  const std::string circle = "100 80 m 100 91.05 91.05 100 80 100 c 68.95 100 60 91.05 60 80 c 60 68.95 68.95 60 "
                             "80 60 c 91.05 60 100 68.95 100 80 c S";
  const struct {
    const char* Name;
    std::string Content;
    int Dpi;
  } cases[] = {
      {"rounded box of 0.6 at 96 dpi", "0 G 0.6 w " + RoundedBox(10.3, 10.4, 120, 50, 8) + "S", 96},
      {"rounded box of 0.3 at 96 dpi", "0 G 0.3 w " + RoundedBox(10.3, 10.4, 120, 50, 8) + "S", 96},
      {"double rounded frame", "0 G 0.4 w " + RoundedBox(20, 20, 150, 60, 10) + RoundedBox(21.5, 21.5, 147, 57, 8.5) + "S",
       72},
      {"circle of 0.25", "0 G 0.25 w " + circle, 72},
      {"circle of 0.5 at 96 dpi", "0 G 0.5 w " + circle, 96},
      {"circle of 0.75 at 96 dpi", "0 G 0.75 w " + circle, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const TPeerPages r = RenderThree(dir, "c", c.Content, "<< >>", c.Dpi);
    ASSERT_FALSE(r.Ours.empty());
    ASSERT_FALSE(r.Poppler.empty());
    ASSERT_FALSE(r.Mutool.empty());
    const double ours = Ink(r.Ours), pop = Ink(r.Poppler), mu = Ink(r.Mutool);
    EXPECT_GT(ours, 0.8 * std::min(pop, mu)) << ours << " poppler " << pop << " mutool " << mu;
    EXPECT_LT(ours, 1.1 * std::max(pop, mu)) << ours << " poppler " << pop << " mutool " << mu;
  }
}

// Black-and-white scans drawn smaller are area averages of their samples: the page has the
// shade of both peers', for a 1-bit image, one with a Decode array and an image mask, at 150 dpi
// (halved) and at 72 dpi.
TEST(RenderOracle, ScansDrawnSmallHaveThePeersShade) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "mutool");
  // 800 x 400 samples of 0 for ink, drawn over 192 x 96 points: lines of strokes as typed text has.
  constexpr int w = 800, h = 400;
  std::string bits(static_cast<size_t>(w / 8) * h, '\xFF');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int line = y % 40, col = x % 23;
      const bool ink = (line >= 8 && line < 30 && (col < 3 || (col < 15 && (line < 11 || line >= 27)))) ||
                       ((x * 7 + y * 13) % 97 == 0);
      if (ink) bits[static_cast<size_t>(y) * (w / 8) + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    }
  auto image = [&](const std::string& dict) {
    return "<< /Type /XObject /Subtype /Image /Width 800 /Height 400 " + dict + " /Length " +
           std::to_string(bits.size()) + " >>\nstream\n" + bits + "\nendstream";
  };
  const struct {
    const char* Name;
    std::string Dict, Content;
  } cases[] = {
      {"1-bit image", "/ColorSpace /DeviceGray /BitsPerComponent 1", "q 192 0 0 96 4 2 cm /Im Do Q"},
      {"Decode array", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", "q 192 0 0 96 4 2 cm /Im Do Q"},
      {"image mask", "/ImageMask true", "0.1 0.2 0.6 rg q 192 0 0 96 4 2 cm /Im Do Q"},
  };
  for (const auto& c : cases)
    for (int dpi : {150, 72}) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(dpi) + " dpi");
      TTempDir dir;
      const TPeerPages r =
          RenderThree(dir, "s", c.Content, "<< /XObject << /Im 5 0 R >> >>", dpi, {image(c.Dict)});
      ASSERT_FALSE(r.Ours.empty());
      ASSERT_FALSE(r.Poppler.empty());
      ASSERT_FALSE(r.Mutool.empty());
      // The mean grey inside the image, off its edges (which the peers round each their way),
      // within a level of each peer's.
      const double k = dpi / 72.0;
      const int x0 = static_cast<int>(4 * k) + 3, x1 = static_cast<int>(196 * k) - 3;
      const int y0 = static_cast<int>(2 * k) + 3, y1 = static_cast<int>(98 * k) - 3;
      auto inner = [&](const TBytes& px) {
        TBytes part;
        for (int y = y0; y < y1; ++y)
          part.insert(part.end(), px.begin() + (static_cast<ptrdiff_t>(y) * r.Width + x0) * 4,
                      px.begin() + (static_cast<ptrdiff_t>(y) * r.Width + x1) * 4);
        return Ink(part) * 255 / (static_cast<double>(x1 - x0) * (y1 - y0));
      };
      ASSERT_EQ(r.Poppler.size(), r.Ours.size());
      ASSERT_EQ(r.Mutool.size(), r.Ours.size());
      const double ours = inner(r.Ours), pop = inner(r.Poppler), mu = inner(r.Mutool);
      EXPECT_NEAR(ours, pop, 1) << "poppler";
      EXPECT_NEAR(ours, mu, 1) << "mutool";
      const double content = PeerContentShare(r.Ours, r.Width, r.Height, r.PopplerPng, r.MutoolPng);
      EXPECT_GE(content, 0);
      EXPECT_LT(content, 0.03);
    }
}
