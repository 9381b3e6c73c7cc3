/*
 * Turns transparent PDF content into CMYK images, region by region or as one image of the whole
 * page, and checks what is left of the page afterwards. Small documents are built as text, loaded,
 * flattened in memory and judged by content stream, resources and page boxes. FakeRaster supplies
 * constant plates, so placements and byte order can be worked out by hand. The last two tests
 * instead run the PDF/X-1a conversion through WriteX1a with the real plate renderer and compare
 * poppler's picture of the flattened file with that of an unflattened one. Flattening changes the
 * document in place, so these comparisons start from fresh documents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Prepress_Flatten_test {

namespace {

using namespace zef::test;

// Length counts the data alone, not the line break added before endstream, so "abc" gives /Length
// 3. A wrong length would make the loader cut the stream short or run past its end.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<<" + dict + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// One 300 × 300 page with the given content; object 5 is a soft-masked image, object 6 its
// mask. ExtGState T sets the fill alpha 0.5, O the fill alpha 1, S only the stroke alpha 1,
// M the blend mode Multiply and N the blend mode Normal.
std::unique_ptr<TpdfDocument> OnePage(const std::string& content, const std::string& pageExtra = "") {
  // The position in this list is the object number, starting at 1, and the references in the
  // strings rely on it. A new object therefore belongs at the end, or the numbers in the page and
  // image dictionaries must follow.
  const std::string pdf = MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R " + pageExtra +
           "/Resources <</ExtGState <</T <</ca 0.5>> /O <</ca 1>> /S <</CA 1>> /M <</BM /Multiply>> "
           "/N <</BM /Normal>>>> /XObject <</Im 5 0 R>> "
           "/Font <</F <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>>>>>>",
       Stream("", content),
       Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/SMask 6 0 R",
              "abc"),
       Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "d")});
  return TpdfDocument::LoadFromBytes(ToBytes(pdf), "");
}

// One coverage byte per pixel of the requested size (72 dpi gives one pixel per unit); the
// plates differ per ink so interleaving shows.
TpdfPlateRaster FakeRaster(TpdfDocument* doc, std::vector<std::string>* seen = nullptr) {
  // The raster keeps the bare pointers, so the document and the list must outlive it. Page boxes
  // are read at the time of the call, not when the raster is made, which lets a test see the
  // rotation and crop box that the flattening sets for the duration of the rastering.
  return [doc, seen](int32_t page, const std::string& ink, bool, int32_t& w, int32_t& h, double dpi) {
    const TpdfRect crop = doc->GetPage(page)->CropBox();
    if (seen) seen->push_back(ink + " rot " + std::to_string(doc->GetPage(page)->Rotate()) + " crop " +
                              PdfFormatNum(crop.Width()) + "x" + PdfFormatNum(crop.Height()));
    // A 300-unit side at 72 dpi gives 300 pixels, at 300 dpi 1250. The size is reported through w
    // and h, and the returned plate must hold exactly w × h bytes.
    w = static_cast<int32_t>(std::lround(crop.Width() * dpi / 72));
    h = static_cast<int32_t>(std::lround(crop.Height() * dpi / 72));
    const uint8_t v = ink == "Cyan" ? 10 : ink == "Magenta" ? 20 : ink == "Yellow" ? 30 : 40;
    return TBytes(static_cast<size_t>(w) * h, v);
  };
}

// Reads the page's content as it is now, so a text taken before flattening can be compared with
// one taken after it.
std::string ContentOf(TpdfDocument* doc, int32_t page) { return ToString(doc->GetPage(page)->ContentData()); }

// The page of the content converted to PDF/X-1a at 72 dpi, with or without flattening, written to
// the path; returns the conversion's notes.
std::vector<std::string> WriteX1a(const std::string& content, const std::string& path, bool flatten) {
  // PdfMakeX rewrites the document it gets, so every call starts from a newly built one; the
  // flattened file and its reference then differ in nothing but the flag. The plate renderer works
  // on the same document that is being converted.
  auto doc = OnePage(content);
  TpdfMakeXOptions o = TpdfMakeXOptions::Create(pxX1a);
  o.FlattenDpi = 72;
  o.FlattenTransparency = flatten;
  const std::vector<std::string> notes = PdfMakeX(doc.get(), o, PdfSkiaPlateRaster(doc.get(), {}));
  WriteAllBytes(path, doc->SaveToBytes(PdfXSaveOptions(pxX1a)));
  return notes;
}

}  // namespace

// The catalog entry X merely carries the dictionary under test through the parser. For a blend
// mode array the first entry decides: [/Normal /Multiply] counts as opaque and [/Screen] as
// transparent, and [5 /Screen] is opaque because a number in front is not skipped in favour of the
// name behind it.
TEST(Flatten, TransparentGraphicsStates) {
  auto doc = OnePage("");
  struct TCase {
    std::string Dict;
    bool Transparent;
  } cases[] = {
      {"<<>>", false},
      {"<</ca 0.99>>", true},
      {"<</CA 0.5>>", true},
      {"<</BM /Normal /ca 1>>", false},
      {"<</BM /Compatible>>", false},
      {"<</BM /Multiply>>", true},
      {"<</BM [/Normal /Multiply]>>", false},
      {"<</BM [/Screen]>>", true},
      {"<</BM [5 /Screen]>>", false},
      {"<</SMask /None>>", false},
      {"<</SMask <</S /Luminosity>>>>", true},
  };
  for (const TCase& c : cases) {
    auto parsed = TpdfDocument::LoadFromBytes(
        ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R /X " + c.Dict + ">>", "<</Type /Pages /Kids [] /Count 0>>"})),
        "");
    EXPECT_EQ(PdfGStateIsTransparent(parsed.get(), parsed->DictDict(parsed->Catalog(), "X")), c.Transparent)
        << c.Dict;
  }
  // A missing state dictionary counts as opaque, so callers may pass on the result of a failed
  // lookup.
  EXPECT_FALSE(PdfGStateIsTransparent(doc.get(), nullptr));
}

// At 72 dpi a region is the painted box plus 2 units on each side. The image matrix 100 0 0 50 20
// 30 covers x 20 to 120 and y 30 to 80, which becomes 18 to 122 and 28 to 82, hence "104 0 0 54 18
// 28 cm". A stroke first grows by half its width plus 1: the 10-unit line from 100 to 200 reaches
// 94 to 206, then 92 to 208, hence 116.
TEST(Flatten, RegionsAndTheirPlacement) {
  struct TCase {
    std::string Name, Content;
    bool ByRegions;
    std::vector<std::string> Placements;  // expected "cm" lines of the region images
  } cases[] = {
      {"soft-masked image", "q 100 0 0 50 20 30 cm /Im Do Q", true, {"q 104 0 0 54 18 28 cm /ZpFlat1 Do Q"}},
      {"overlapping fills merge",
       "/T gs 10 10 50 50 re f 40 40 50 50 re f",
       true,
       {"q 84 0 0 84 8 8 cm /ZpFlat1 Do Q"}},
      {"fills far apart stay two",
       "/T gs 10 10 20 20 re f 200 200 20 20 re f",
       true,
       {"q 24 0 0 24 8 8 cm /ZpFlat1 Do Q", "q 24 0 0 24 198 198 cm /ZpFlat2 Do Q"}},
      {"stroke grows by half the line width plus one",
       "/T gs 10 w 100 100 m 200 100 l S",
       true,
       {"q 116 0 0 16 92 92 cm /ZpFlat1 Do Q"}},
      {"scaled stroke", "2 0 0 2 0 0 cm /T gs 5 w 50 50 m 100 50 l S", true, {"q 116 0 0 16 92 92 cm /ZpFlat1 Do Q"}},
      {"unmatched Q keeps the state", "Q Q /T gs 10 10 20 20 re f", true, {"q 24 0 0 24 8 8 cm /ZpFlat1 Do Q"}},
      {"text under transparency", "/T gs BT /F 12 Tf 10 10 Td (x) Tj ET 10 10 20 20 re f", false, {}},
      {"seventy percent of the page", "/T gs 0 0 300 210 re f", false, {}},
      {"opaque state only", "/O gs 10 10 20 20 re f", false, {}},
  };
  for (const TCase& c : cases) {
    auto doc = OnePage(c.Content);
    const std::string before = ContentOf(doc.get(), 0);
    // The start value -1 cannot be a real count, so a successful call that left the counter alone
    // would show up in the comparison below.
    int32_t count = -1;
    const bool done = PdfFlattenRegions(doc.get(), 0, FakeRaster(doc.get()), count, 72);
    // The regions are refused for text under transparency, for a fill of 300 × 210 units on the
    // 300 × 300 page (70 %) and for a page that draws nothing transparent. The caller then has to
    // choose between the whole-page way and leaving the page alone.
    ASSERT_EQ(done, c.ByRegions) << c.Name;
    if (!done) {
      // A refusal must leave the content byte for byte as it was, because the caller may go on to
      // flatten the whole page from it.
      EXPECT_EQ(ContentOf(doc.get(), 0), before) << c.Name;
      continue;
    }
    EXPECT_EQ(count, static_cast<int32_t>(c.Placements.size())) << c.Name;
    const std::string after = ContentOf(doc.get(), 0);
    for (const std::string& line : c.Placements) EXPECT_NE(after.find(line), std::string::npos) << c.Name << after;
    EXPECT_EQ(after.find("/Im Do"), std::string::npos) << c.Name;
    EXPECT_EQ(after.find("/T gs"), std::string::npos) << c.Name;
    // The Multiply state M stays in the resources throughout, so this answer has to follow what
    // the content uses and not what the resources merely hold.
    EXPECT_FALSE(PdfPageHasTransparency(doc.get(), 0)) << c.Name;
    // What only the flattened content drew is gone from the page's resources.
    const bool usedT = c.Content.find("/T gs") != std::string::npos;
    const bool usedIm = c.Content.find("/Im Do") != std::string::npos;
    // The soft-masked image case never selects T, so there the entry has to survive; in the other
    // flattened cases it has to go. The next check treats the image Im the same way round.
    EXPECT_EQ(doc->DictDict(doc->GetPage(0)->Resources(), "ExtGState")->Has("T"), !usedT) << c.Name;
    TpdfDict* x = doc->DictDict(doc->GetPage(0)->Resources(), "XObject");
    EXPECT_EQ(x->Has("Im"), !usedIm) << c.Name;
    // The region images are CMYK, interleaved C M Y K.
    TpdfStream* img = doc->ResolveStream(x->Get("ZpFlat1"));
    ASSERT_TRUE(img) << c.Name;
    EXPECT_EQ(img->Dict()->NameValue("ColorSpace", ""), "DeviceCMYK");
    // The first four bytes tell the layouts apart: interleaved pixels start 10, 20, 30, 40,
    // whereas four plates stored one after another would start with four times 10.
    const TBytes px = doc->StreamData(img);
    ASSERT_GE(px.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  }
}

// Content that follows a flattened drawing may still depend on other entries of the state. The gs
// operator is therefore kept but points to a copy without the alpha, named ZpOpq1, and the
// unrelated state O stays in the resources.
TEST(Flatten, OpaqueCopyKeepsTheRestOfTheState) {
  auto doc = OnePage("/T gs 10 10 20 20 re f");
  int32_t count = 0;
  ASSERT_TRUE(PdfFlattenRegions(doc.get(), 0, FakeRaster(doc.get()), count, 72));
  const std::string content = ContentOf(doc.get(), 0);
  EXPECT_NE(content.find("/ZpOpq1 gs"), std::string::npos) << content;
  TpdfDict* states = doc->DictDict(doc->GetPage(0)->Resources(), "ExtGState");
  TpdfDict* copy = doc->ResolveDict(states->Get("ZpOpq1"));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->Has("ca"));
  EXPECT_TRUE(states->Has("O"));
}

TEST(Flatten, WholePageAndRotatedPage) {
  std::vector<std::string> seen;
  auto doc = OnePage("/T gs BT /F 12 Tf (x) Tj ET", "/Rotate 90 /CropBox [10 10 200 250] ");
  int32_t count = 0;
  // Text under transparency makes the region way refuse, and it does so before any plate is asked
  // for: the list checked below holds only the four calls of PdfFlattenPage.
  ASSERT_FALSE(PdfFlattenRegions(doc.get(), 0, FakeRaster(doc.get(), &seen), count, 72));
  PdfFlattenPage(doc.get(), 0, FakeRaster(doc.get(), &seen), 72);
  // During the rastering the page shows rotation 0 and a crop box equal to the 300 × 300 media
  // box, so the image covers the whole sheet and is not turned twice. Afterwards the 90 degrees
  // and the crop edge at 200 are back.
  EXPECT_EQ(seen, (std::vector<std::string>{"Cyan rot 0 crop 300x300", "Magenta rot 0 crop 300x300",
                                            "Yellow rot 0 crop 300x300", "Black rot 0 crop 300x300"}));
  TpdfPage* page = doc->GetPage(0);
  EXPECT_EQ(page->Rotate(), 90);
  EXPECT_EQ(page->CropBox().Right, 200);
  EXPECT_EQ(ContentOf(doc.get(), 0), "q 300 0 0 300 0 0 cm /ZpFlat Do Q");
  TpdfDict* res = page->Resources();
  // With the old content gone, the old states, fonts and images go too: XObject is the only entry
  // left in the resources.
  ASSERT_EQ(res->Count(), 1);
  EXPECT_TRUE(doc->DictDict(res, "XObject")->Has("ZpFlat"));
  EXPECT_FALSE(PdfPageHasTransparency(doc.get(), 0));
}

TEST(Flatten, UnequalPlatesFailAndRestoreTheBoxes) {
  auto doc = OnePage("/T gs 10 10 20 20 re f", "/Rotate 180 /CropBox [10 10 200 250] ");
  // Black comes back 5 pixels wide and the other plates 4. Each plate matches its own reported
  // size, so only the comparison between the plates can notice the difference.
  TpdfPlateRaster odd = [](int32_t, const std::string& ink, bool, int32_t& w, int32_t& h, double) {
    w = ink == "Black" ? 5 : 4;
    h = 4;
    return TBytes(static_cast<size_t>(w) * h, 0);
  };
  try {
    PdfFlattenPage(doc.get(), 0, odd, 72);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_STREQ(e.what(), "Rastern fehlgeschlagen.");
  }
  // The rotation and the crop box are changed before the plates are made, so the error path has to
  // put them back as well. The content is replaced only after all plates are there, which is why
  // /T gs is still found.
  EXPECT_EQ(doc->GetPage(0)->Rotate(), 180);
  EXPECT_EQ(doc->GetPage(0)->CropBox().Top, 250);
  EXPECT_NE(ContentOf(doc.get(), 0).find("/T gs"), std::string::npos);
}

// Pages sharing one resource dictionary get resources of their own; the shared one stays.
TEST(Flatten, SharedResourcesKeepPagesApart) {
  const std::string pdf = MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Resources 7 0 R>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R /Resources 7 0 R>>",
       Stream("", "/A gs 10 10 20 20 re f"), Stream("", "/B gs 100 100 20 20 re f"),
       "<</ExtGState <</A <</ca 0.5 /LW 3>> /B <</CA 0.5 /LW 7>>>>>>"});
  // The line widths 3 and 7 mark which state a copy was made from. State B lowers only the stroke
  // alpha, yet the fill drawn under it is flattened too.
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf), "");
  for (int32_t i = 0; i < 2; ++i) {
    int32_t count = 0;
    ASSERT_TRUE(PdfFlattenRegions(doc.get(), i, FakeRaster(doc.get()), count, 72)) << i;
  }
  // Changing object 7 in place while flattening the first page would take away a state that the
  // second page still needs.
  EXPECT_EQ(doc->GetObject(7)->ToPdfString(), "<</ExtGState <</A <</ca 0.5/LW 3>>/B <</CA 0.5/LW 7>>>>>>");
  const double lw[2] = {3, 7};
  for (int32_t i = 0; i < 2; ++i) {
    TpdfDict* states = doc->DictDict(doc->GetPage(i)->Resources(), "ExtGState");
    // Both pages number their copies from 1, so the same name ZpOpq1 must lead to width 3 on one
    // page and to 7 on the other.
    EXPECT_EQ(doc->ResolveDict(states->Get("ZpOpq1"))->NumberValue("LW", 0), lw[i]);
    EXPECT_EQ(states->Count(), 2) << i;  // the other page's state and the copy
  }
}

TEST(Flatten, HostilePages) {
  // A transparent form that draws itself: the nesting bound ends the walk.
  const std::string selfForm = MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources <</XObject <</Fm 5 0 R>>>>>>",
       Stream("", "/Fm Do"),
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources <</XObject <</Fm 5 0 R>> "
              "/ExtGState <</T <</ca 0.4>>>>>>",
              "/Fm Do /T gs 0 0 5 5 re f")});
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(selfForm), "");
  // The last argument is the nesting depth at which the walk starts. The alpha is set only inside
  // the form, so the walk has to enter it with the form's own resources to find it.
  EXPECT_TRUE(PdfContentUsesTransparency(doc.get(), doc->GetPage(0)->ContentData(), doc->GetPage(0)->Resources(), 0));
  int32_t count = 0;
  EXPECT_TRUE(PdfFlattenRegions(doc.get(), 0, FakeRaster(doc.get()), count, 72));
  // Each level paints the same 5 × 5 square, and the overlapping boxes merge into one region.
  EXPECT_EQ(count, 1);

  // A 14,400-unit square page is rastered within the plate budget.
  const std::string huge =
      MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
               "<</Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R "
               "/Resources <</ExtGState <</T <</ca 0.5>>>>>>>>",
               Stream("", "/T gs 0 0 14400 14400 re f")});
  auto big = TpdfDocument::LoadFromBytes(ToBytes(huge), "");
  int64_t largest = 0;
  // Passes each call on to FakeRaster and keeps the largest plate in pixels. At the requested 300
  // dpi this page would need 60,000 × 60,000 pixels per plate, so the flattening has to lower the
  // resolution before it calls the raster.
  TpdfPlateRaster budgetRaster = [&](int32_t p, const std::string& ink, bool s, int32_t& w, int32_t& h, double dpi) {
    TBytes b = FakeRaster(big.get())(p, ink, s, w, h, dpi);
    largest = std::max<int64_t>(largest, static_cast<int64_t>(w) * h);
    return b;
  };
  EXPECT_FALSE(PdfFlattenRegions(big.get(), 0, budgetRaster, count, 300));
  PdfFlattenPage(big.get(), 0, budgetRaster, 300);
  // A largest plate of 0 would mean the raster was never called, and the budget check after it
  // would then prove nothing.
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, kPdfFlattenMaxPlatePixels);
  EXPECT_LT(PdfFlattenBudgetDpi(big.get(), 0, 300), 30);
}

// The whole road through PDF/X-1a with the real plate renderer: the transparent square is
// rastered, the page looks as the same conversion without flattening, and the file passes
// qpdf and our own preflight.
TEST(Flatten, MakeX1aRendersTheSame) {
  // The soft-masked image and the red square are the two regions the note counts; the white page
  // and the blue square are opaque and stay vector. The reference goes through the same colour
  // conversion, so the two pictures can differ only by the flattening.
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm");
  const std::string content =
      "1 1 1 rg 0 0 300 300 re f 0 0 1 rg 50 50 100 100 re f q 20 0 0 20 250 250 cm /Im Do Q "
      "/T gs 1 0 0 rg 100 100 100 100 re f";
  TTempDir dir;
  const std::vector<std::string> notes = WriteX1a(content, dir.File("out.pdf"), true);
  WriteX1a(content, dir.File("ref.pdf"), false);
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "Seite 1: Transparenz in 2 Bereichen gerastert (72 dpi), übriger Inhalt bleibt Vektor."),
            notes.end());
  TRunResult check = RunProgram({"qpdf", "--check", dir.File("out.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  TRunResult json = RunProgram({"qpdf", "--json", dir.File("out.pdf")});
  EXPECT_EQ(json.Output.find("\"/ca\": 0.5"), std::string::npos);
  EXPECT_EQ(json.Output.find("/SMask"), std::string::npos);
  auto back = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  // Only findings whose code starts with TRANSP matter here: rfind with position 0 returns 0
  // exactly for such a prefix. No raster is passed, so no ink amounts are judged.
  for (const TpdfPreflightIssue& i : PdfPreflight(back.get(), TpdfPreflightOptions::Create(pxX1a), nullptr))
    EXPECT_NE(i.Code.rfind("TRANSP", 0), 0u) << i.Code << " " << i.Text;
  auto render = [&](const std::string& name) {
    TRunResult r = RunProgram({"pdftoppm", "-r", "72", "-singlefile", dir.File(name + ".pdf"), dir.File(name)});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::string ppm = ReadText(dir.File(name + ".ppm"));
    // The picture is the last 300 × 300 × 3 bytes of the file, which spares parsing the header. A
    // shorter file is replaced by as many zero bytes, so the pixel access below stays in range.
    return ppm.size() < 300 * 300 * 3 ? std::string(300 * 300 * 3, '\0') : ppm.substr(ppm.size() - 300 * 300 * 3);
  };
  const std::string a = render("ref"), b = render("out");
  // Centre of the overlap, of the blue-only and of the red-only part.
  for (auto [x, y] : {std::pair{125, 175}, std::pair{75, 225}, std::pair{175, 125}}) {
    // Picture rows count from the top, PDF units from the bottom: row 175 is y 125, where the blue
    // square (50 to 150) and the red one (100 to 200) overlap. Three bytes per pixel put it at
    // (175 × 300 + 125) × 3 = 157,875.
    const size_t at = (static_cast<size_t>(y) * 300 + x) * 3;
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(static_cast<uint8_t>(a[at + k]), static_cast<uint8_t>(b[at + k]), 40) << x << "," << y << " " << k;
  }
}

// Transparency is graphics state: a later ExtGState changes only the entries it holds, and Q
// brings back what q saved. The square at 100..200 must come out of PDF/X-1a as poppler draws
// it from the unflattened file (half-grey where the fill alpha 0.5 still holds, black where
// it does not); a small transparent square elsewhere makes the page go by regions.
TEST(Flatten, TransparencyStateLastsUntilChangedOrRestored) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  struct TCase {
    const char* Name;
    std::string State;
    int Grey;     // the square's centre as poppler draws the unflattened file
    int Regions;  // 2 when the square is drawn under transparency
  } cases[] = {
      {"stroke alpha alone leaves the fill alpha", "/T gs /S gs", 128, 2},
      {"Normal blend leaves the fill alpha", "/T gs /N gs", 128, 2},
      {"restored by Q", "/T gs q /O gs Q", 128, 2},
      {"blend mode outlasts an opaque alpha", "/M gs /O gs", 0, 2},
      {"fill alpha set back", "/T gs /O gs", 0, 1},
      {"ended by Q", "q /T gs Q", 0, 1},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The small square sits in its own q and Q, so its alpha cannot leak into the state under
    // test. It is one region in every case; the large square adds a second one only if it is drawn
    // under transparency.
    const std::string content = "q /T gs 0 0 0 1 k 250 20 20 20 re f Q " + c.State + " 0 0 0 1 k 100 100 100 100 re f";
    const std::vector<std::string> notes = WriteX1a(content, dir.File("flat.pdf"), true);
    WriteX1a(content, dir.File("ref.pdf"), false);
    const std::string regions = "Seite 1: Transparenz in " + std::to_string(c.Regions) +
                                " Bereichen gerastert (72 dpi), übriger Inhalt bleibt Vektor.";
    EXPECT_NE(std::find(notes.begin(), notes.end(), regions), notes.end());
    auto centre = [&](const std::string& name) {
      const TRunResult r =
          RunProgram({"pdftoppm", "-r", "72", "-gray", "-singlefile", dir.File(name + ".pdf"), dir.File(name)});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      const std::string pgm = ReadText(dir.File(name + ".pgm"));
      // One byte per pixel follows the header, so the centre lies 150 × 300 + 150 = 45,150 bytes
      // into the last 90,000. Output that is too short gives -1.
      return pgm.size() < 300 * 300 ? -1 : static_cast<int>(static_cast<uint8_t>(pgm[pgm.size() - 300 * 300 + 150 * 300 + 150]));
    };
    const int expected = centre("ref"), flat = centre("flat");
    // The reference is first held against the known grey, so a wrong expectation about poppler is
    // told apart from a wrong flattening, which the next line catches.
    EXPECT_NEAR(expected, c.Grey, 40);
    EXPECT_NEAR(flat, expected, 40);
  }
}

}  // namespace zefPdf_Prepress_Flatten_test
