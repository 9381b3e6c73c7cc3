/*
 * Renders PDF pages that use gradients, tiling patterns, blend modes, groups and masks, and judges
 * the result. Most cases let cairo or ps2pdf write a PDF, render its page 0 and compare the pixels
 * with a reference image from poppler or mupdf; the comparing helpers return a differing fraction,
 * where 1 also stands for a run that failed. The last test writes its documents by hand, with
 * loops and extreme numbers in them, and asks for an image, a warning and bounded CPU time instead
 * of matching pixels.
 */
#include "pdf/render/zefPdf.Shading.h"

#include <gtest/gtest.h>

#include <chrono>

#include "CairoDraw.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Shading_test {

namespace {

using namespace zef::test;

// Renders page 0 at 72 dpi and compares it with poppler's image; returns the differing fraction.
double AgainstPoppler(TTempDir& dir, const std::string& pdf, const std::string& tag,
                      std::vector<std::string>* warnings = nullptr) {
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  ISkImage img = PdfRenderPageToImage(doc.get(), 0, warnings, 1);
  // The value 1 is above the callers' limit of 0.02, so a missing image or a failed reference tool
  // fails the test instead of passing unseen.
  if (!img) return 1;
  std::string ref = RenderWithPdftoppm(pdf, 0, 72, dir.File("ref-" + tag));
  if (ref.empty()) return 1;
  TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
  // ADD_FAILURE records the error and goes on, which works in a function returning double; the
  // ASSERT macros need a void function.
  if (!d.SameSize) ADD_FAILURE() << tag << ": " << d.Message;
  return d.DifferentFraction;
}

// The same against mupdf's image.
double AgainstMupdf(TTempDir& dir, const std::string& pdf, const std::string& tag) {
  auto doc = TpdfDocument::LoadFromFile(pdf, "");
  ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 1);
  if (!img) return 1;
  std::string ref = dir.File("mu-" + tag + ".png");
  // mutool counts pages from 1, so its page "1" is page 0 of the renderer. The resolution has to
  // stay at 72 dpi, because images of different sizes are reported as a failure below.
  if (RunProgram({"mutool", "draw", "-q", "-r", "72", "-o", ref, pdf, "1"}).ExitCode != 0) return 1;
  TImageDiff d = CompareWithPng(PdfSkImagePixels(img), img->Width(), img->Height(), ref);
  if (!d.SameSize) ADD_FAILURE() << tag << ": " << d.Message;
  return d.DifferentFraction;
}

// cairo's gradients, groups with opacity and masks against poppler and mupdf.
TEST(ShadingOracle, CairoGradientsGroupsAndMasks) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  // mupdf is an extra judge: without mutool the comparison with poppler still runs.
  const bool mupdf = zef::test::HaveOracle("mutool");
  TTempDir dir;
  for (const char* scene : {"linear", "radial", "group", "mask"}) {
    std::string pdf = dir.File(std::string(scene) + ".pdf"), error;
    // ASSERT leaves the whole test when a scene cannot be written, while the EXPECT lines below
    // let the remaining scenes run.
    ASSERT_TRUE(MakeCairoScenePdf(pdf, scene, error)) << error;
    EXPECT_LT(AgainstPoppler(dir, pdf, scene), 0.02) << scene;
    if (mupdf) {
      EXPECT_LT(AgainstMupdf(dir, pdf, scene), 0.02) << scene;
    }
  }
}

// Every cairo operator: blend modes become /BM, the others fall back to images.
TEST(ShadingOracle, CairoOperators) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  for (int op = 0; op < CairoOperatorCount(); ++op) {
    // HSL saturation (/BM /Saturation): poppler and mupdf disagree with each other, so neither judges it.
    if (op == 26) continue;
    // The scene name carries the operator number, as in "operator-3", and also names the PDF and
    // its reference image, so the operators do not overwrite each other's files in the shared
    // directory.
    std::string scene = "operator-" + std::to_string(op), pdf = dir.File(scene + ".pdf"), error;
    ASSERT_TRUE(MakeCairoScenePdf(pdf, scene, error)) << error;
    EXPECT_LT(AgainstPoppler(dir, pdf, scene), 0.02) << scene;
  }
}

// shfill of every shading type and tiling patterns, written by ghostscript.
TEST(ShadingOracle, GhostscriptShfillAndPatterns) {
  ZEF_REQUIRE_TOOLS("ps2pdf", "pdftoppm");
  const std::string head = "%!PS\n<< /PageSize [200 150] >> setpagedevice\n";
  const std::string rgb = "/ColorSpace /DeviceRGB ";
  // The mesh arrays must match their type. A type 4 vertex is flag, x, y, r, g, b, and the fourth
  // one has flag 1 to share an edge with the triangle before it. Type 5 has no flags: 6 vertices
  // of 5 numbers make 2 rows of 3. Type 6 takes 12 control points and type 7 takes 16, each
  // followed by 4 corner colours. In the tiling case "4 -1 roll" lifts the pattern above the three
  // colour numbers, the order setcolor expects.
  struct {
    const char* name;
    std::string body;
    bool mupdf = false;  // poppler places the cells of small scaled patterns by whole pixels
  } cases[] = {
      {"type1", "<< /ShadingType 1 " + rgb + "/Domain [0 1 0 1] /Matrix [160 0 0 110 20 20] /Function"
                " << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8"
                " /DataSource <ff0000 00ff00 0000ff ffff00> >> >> shfill\n"},
      {"type2", "<< /ShadingType 2 " + rgb + "/Coords [50 0 150 0] /Extend [true true] /Background [0 0 0]"
                " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill\n"},
      {"type3", "<< /ShadingType 3 " + rgb + "/Coords [80 70 5 110 75 60] /Extend [true false]"
                " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >> shfill\n"},
      {"type4", "<< /ShadingType 4 " + rgb + "/DataSource [0 20 20 1 0 0  0 180 30 0 1 0  0 100 140 0 0 1"
                "  1 20 130 1 1 0] >> shfill\n"},
      {"type5", "<< /ShadingType 5 " + rgb + "/VerticesPerRow 3 /DataSource [10 10 1 0 0  100 10 0 1 0"
                "  190 10 0 0 1  10 140 1 1 0  100 100 0 1 1  190 140 1 0 1] >> shfill\n"},
      {"type6", "<< /ShadingType 6 " + rgb + "/DataSource [0  20 20  20 60  20 100  20 140  60 160  120 120"
                "  180 140  160 100  180 60  180 20  120 0  60 40  1 0 0  0 1 0  0 0 1  1 1 0] >> shfill\n"},
      {"type7", "<< /ShadingType 7 " + rgb + "/DataSource [0  20 20  20 60  20 100  20 140  60 160  120 120"
                "  180 140  160 100  180 60  180 20  120 0  60 40  70 60  70 100  130 100  130 60"
                "  1 0 0  0 1 0  0 0 1  1 1 0] >> shfill\n"},
      {"tiling",
       "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 25 /YStep 20"
       " /PaintProc { pop 1 0 0 setrgbcolor 0 0 10 10 rectfill 0 0 1 setrgbcolor 10 10 10 10 rectfill } >>"
       " matrix makepattern setpattern 10 10 180 60 rectfill\n"
       "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12"
       " /PaintProc { pop 2 2 6 6 rectfill } >> [1.5 0 0 1.5 0 0] makepattern"
       " [/Pattern /DeviceRGB] setcolorspace 0 0.6 0 4 -1 roll setcolor 10 80 180 60 rectfill\n",
       true},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    std::string ps = dir.File(std::string(c.name) + ".ps"), pdf = dir.File(std::string(c.name) + ".pdf");
    // The page setup has to come first, because setpagedevice erases the page and resets the
    // graphics state.
    WriteText(ps, head + c.body + "showpage\n");
    ASSERT_EQ(RunProgram({"ps2pdf", ps, pdf}).ExitCode, 0) << c.name;
    std::vector<std::string> warnings;
    // A flagged case is judged by mupdf alone; without mutool it checks only that ps2pdf succeeds.
    if (c.mupdf) {
      if (zef::test::HaveOracle("mutool")) {
        EXPECT_LT(AgainstMupdf(dir, pdf, c.name), 0.02) << c.name;
      }
      continue;
    }
    // The warnings are collected too, because a warning about a well-formed shading counts as a
    // failure even if the pixels are close enough.
    EXPECT_LT(AgainstPoppler(dir, pdf, c.name, &warnings), 0.02) << c.name;
    EXPECT_TRUE(warnings.empty()) << c.name << ": " << (warnings.empty() ? "" : warnings[0]);
  }
}

// A one-page document of 200 × 100 points.
std::unique_ptr<TpdfDocument> OnePage(const std::string& content, const std::string& resources,
                                      std::vector<std::string> extra) {
  // The position in this list gives the object number, starting at 1: catalog 1, page tree 2, page
  // 3, content 4. The objects in extra therefore start at 5, which is why the cases refer to "5 0
  // R" and "6 0 R".
  std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " + resources + ">>",
      "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream"};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Builds the text of a stream object. Length counts the bytes of data only, not the line break
// before endstream, and data may hold zero bytes because its size comes from the string and not
// from a terminator.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// Damaged or malicious structures end quickly with a warning and still give a page.
TEST(ShadingHostile, BoundedWithWarning) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 100 100]";
  // The form calls itself twice, so unchecked nesting would double the work at each level: 20
  // levels are about a million draws. The tiny step is written out because PDF numbers have no
  // exponent form. The mesh claims a billion vertices per row but holds 15 bytes, enough for 3
  // vertices of 5 bytes; the explicit length keeps its zero bytes. In the mask case, state 5 uses
  // group 6, whose resources name state 5 again.
  struct {
    const char* name;
    std::string content, resources;
    std::vector<std::string> extra;
  } cases[] = {
      {"form draws itself", "/X Do", "<</XObject <</X 5 0 R>>>>",
       {Stream(form + " /Resources <</XObject <</X 5 0 R>>>>", "0 0 10 10 re f /X Do /X Do")}},
      {"pattern step 0", "/Pattern cs /P scn 0 0 200 100 re f", "<</Pattern <</P 5 0 R>>>>",
       {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10", "0 0 5 5 re f")}},
      {"pattern step 1e-30", "/Pattern cs /P scn 0 0 200 100 re f", "<</Pattern <</P 5 0 R>>>>",
       {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0.000000000000000000000000000001"
               " /YStep 0.000000000000000000000000000001",
               "0 0 5 5 re f")}},
      {"billion vertices", "/S sh", "<</Shading <</S 5 0 R>>>>",
       {Stream("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 1000000000 /BitsPerCoordinate 8"
               " /BitsPerComponent 8 /Decode [0 200 0 100 0 1 0 1 0 1]",
               std::string("\x00\x00\xff\x00\x00\xff\x00\xff\x00\x00\x00\xff\xff\xff\x00", 15))}},
      {"mask of its own group", "/G gs 0 0 200 100 re f", "<</ExtGState <</G 5 0 R>>>>",
       {"<</Type /ExtGState /SMask <</S /Luminosity /G 6 0 R>>>>",
        Stream(form + " /Group <</S /Transparency>> /Resources <</ExtGState <</G 5 0 R>>>>",
               "/G gs 1 g 0 0 50 50 re f 0 0 20 20 re f")}},
  };
  for (const auto& c : cases) {
    auto doc = OnePage(c.content, c.resources, c.extra);
    std::vector<std::string> warnings;
    // Taken after loading, so the time limit covers the rendering alone.
    double start = zef::test::CpuSeconds();
    ISkImage img = PdfRenderPageToImage(doc.get(), 0, &warnings, 1);
    EXPECT_TRUE(img) << c.name;
    EXPECT_TRUE(zef::test::NoHang(start)) << c.name;
    // An image without any warning is a failure as well: the renderer has to report that it cut
    // something short.
    EXPECT_FALSE(warnings.empty()) << c.name;
  }
}

}  // namespace

}  // namespace zefPdf_Shading_test
