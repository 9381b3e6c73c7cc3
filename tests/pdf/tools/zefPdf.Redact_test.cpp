/*
 * Tests removing content from a PDF: PdfRedact for rectangles on a page, PdfFindRedactAreas for
 * locating words and patterns, PdfSanitize for whole kinds of hidden data, and
 * PdfRedactDocumentTexts for terms in notes and metadata. Most tests build a one-page document as
 * text, run one call and compare the rewritten content stream, the resources and the returned
 * counts. The rectangles of a found area go straight into PdfRedact. Where it matters that nothing
 * is left in the file, the document is saved and searched as bytes or through qpdf, pdftotext,
 * pdfimages and rendered pixels. Page indices count from 0 and rectangles use PDF coordinates with
 * y upwards.
 */
#include "pdf/tools/zefPdf.Redact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidthlessFont.h"
#include "tests/pdf/PageRaster.h"

namespace zefPdf_Redact_test {

using namespace zef::test;

namespace {

// The dictionary entries come from the caller and Length is added from the data, so the data may
// hold raw bytes such as image samples.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One 600 x 800 page with Helvetica as F1 (object 4), content object 5, more from 6 on.
std::unique_ptr<TpdfDocument> PageDoc(const std::string& content, const std::string& extraRes = "",
                                      const std::vector<std::string>& more = {}, const std::string& pageExtra = "") {
  // The object number is the index plus one. Five objects are fixed, so the first entry of more is
  // object 6; references written in the tests depend on that.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> " + extraRes +
          " >> /Contents 5 0 R " + pageExtra + ">>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", content)};
  objs.insert(objs.end(), more.begin(), more.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

std::string PageContent(TpdfDocument& d, int i = 0) { return ToString(d.GetPage(i)->ContentData()); }

// Leaves out the drawn rectangles, so that the content holds just the rewritten operators and can
// be compared with short expected strings.
TpdfRedactOptions NoBoxes() {
  TpdfRedactOptions o;
  o.DrawBoxes = false;
  return o;
}

// Hits may overlap, since the search goes on one character after the last one. The name RdF4 would
// also be counted inside RdF40, so needles carry a following operator where that matters.
int CountOf(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

// Glyphs go, the rest keep their places: the removed advance becomes a TJ number.
TEST(Redact, TextOperatorsTable) {
  // A in Helvetica is 667 wide, B 667, C 722; at 10 pt from x 100 the B spans 106.67..113.34.
  const TpdfRect underB = TpdfRect::Create(107, 90, 113, 120);
  // Numbers in TJ are thousandths of the font size and are subtracted, so -667 at 10 points moves
  // 6.67 to the right, exactly the width of the lost B. With Tc 1 the removed glyph also took one
  // point of spacing, 100 thousandths, hence -767. The quote operators also move to the next line
  // and set spacing; these effects must be written out as T*, Tw and Tc once the operator becomes
  // TJ.
  struct {
    const char* Name;
    std::string Content;
    TpdfRect Box;
    const char* Expect;  // substring of the new content, or the whole content when unchanged
    int Glyphs;
  } cases[] = {
      {"Tj becomes TJ", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", underB, " [<41> -667 <43>] TJ", 1},
      {"TJ keeps numbers", "BT /F1 10 Tf 100 100 Td [(A) -50 (BC)] TJ ET",
       TpdfRect::Create(107.2, 90, 113.5, 120), "[<41> -50  -667 <43>] TJ", 1},
      {"quote moves first", "BT /F1 10 Tf 14 TL 100 114 Td (ABC) ' ET", underB, " T* [<41> -667 <43>] TJ", 1},
      {"double quote sets spacing", "BT /F1 10 Tf 14 TL 100 114 Td 2 0 (ABC) \" ET", underB,
       " 2 Tw 0 Tc T* [<41> -667 <43>] TJ", 1},
      {"Tc joins the removed advance", "BT /F1 10 Tf 1 Tc 100 100 Td (ABC) Tj ET",
       TpdfRect::Create(108, 90, 114, 120), "[<41> -767 <43>] TJ", 1},
      {"untouched operation stays", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", TpdfRect::Create(300, 300, 400, 400),
       "BT /F1 10 Tf 100 100 Td (ABC) Tj ET", 0},
  };
  // A new document per row, because the redaction rewrites the page it is given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = PageDoc(c.Content);
    TpdfRedactResult r = PdfRedact(doc.get(), 0, {c.Box}, NoBoxes());
    EXPECT_EQ(r.Glyphs, c.Glyphs);
    // For the last row the expected text is the complete old content: an operator without a
    // covered glyph is to be kept as written.
    EXPECT_NE(PageContent(*doc).find(c.Expect), std::string::npos) << PageContent(*doc);
  }
}

// A font without Widths is measured by its program's advances, as it is displayed: the glyph
// under the box is found and its advance (667, not 500) keeps the next glyph in place.
TEST(Redact, FontWithoutWidthsMeasuredByItsProgram) {
  ZEF_REQUIRE_FILES(kWidthlessFontFile);
  const std::vector<std::string> font = WidthlessCffFont(6);
  // The font takes three objects, and the page refers to the first of them as 6. A different
  // number would shift what the references mean.
  ASSERT_EQ(font.size(), 3u);
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 6 0 R >> >> /Contents 4 0 R >>",
      Stream("", "BT /F1 10 Tf 100 100 Td (ABC) Tj ET"), "<< >>"};
  // Five objects come before, the last of them an empty filler, so the font starts at object 6 as
  // announced to WidthlessCffFont.
  objs.insert(objs.end(), font.begin(), font.end());
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
  // B spans 106.67..113.34 by the program (105..110 at 500).
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {TpdfRect::Create(108, 90, 113, 120)}, NoBoxes());
  // This count tells the two measures apart: at 500 per glyph B would span 105..110 and C
  // 110..115, and the box from 108 to 113 would reach into both.
  EXPECT_EQ(r.Glyphs, 1);
  EXPECT_NE(PageContent(*doc).find(" [<41> -667 <43>] TJ"), std::string::npos) << PageContent(*doc);
}

TEST(Redact, CoverageFractions) {
  // Helvetica at 100 pt: "I" is 27.8 wide, its box 0.8 above and 0.207 below the baseline.
  auto doc = PageDoc("BT /F1 100 Tf 100 100 Td (I) Tj ET");
  // Covers 36 percent of the glyph's width and its full height, just over the limit of 35 percent
  // asked below.
  TRedactor one(doc.get(), {TpdfRect::Create(100, 0, 100 + 27.8 * 0.36, 300)});
  // Two neighbouring rectangles of 30 percent each. Together they hide 60 percent of the glyph,
  // yet neither reaches the limit alone.
  TRedactor two(doc.get(), {TpdfRect::Create(100, 0, 100 + 27.8 * 0.3, 300),
                            TpdfRect::Create(100 + 27.8 * 0.3, 0, 100 + 27.8 * 0.6, 300)});
  const TpdfRect glyph = TpdfRect::Create(100, 100 - 20.7, 127.8, 180);
  EXPECT_TRUE(one.Covered(glyph, 0.35));
  EXPECT_FALSE(two.Covered(glyph, 0.35)) << "overlaps of different rectangles are not added";
  // Inside allows a small overhang: 0.4 points beyond the edge still count as inside, 0.6 points
  // do not.
  EXPECT_TRUE(one.Inside(TpdfRect::Create(99.6, 0, 100 + 27.8 * 0.36 + 0.4, 300)));
  EXPECT_FALSE(one.Inside(TpdfRect::Create(99.4, 0, 105, 300)));
}

TEST(Redact, PathsImagesAndNames) {
  // Image 1: 4 x 2 RGB, drawn at 100..200 x 500..550; the rectangle covers its left half.
  const std::string pixels(4 * 2 * 3, '\x80');
  auto doc = PageDoc(
      "0 0 1 rg 10 10 m 20 10 l 20 20 l h f\n"   // inside
      "30 10 50 50 re f\n"                        // sticks out
      "12 12 5 5 re W n\n"                        // a clip is never removed
      "q 100 0 0 50 100 500 cm /Im1 Do Q\n"       // half under the box: cut
      "q 10 0 0 10 40 40 cm /Im1 Do Q\n"          // wholly inside: removed
      "q 10 0 0 10 300 300 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q\n"  // away: stays
      "q 100 0 0 10 100 680 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x7f\x7f EI Q\n",  // half under: cut
      "/XObject << /Im1 6 0 R /Unused 6 0 R >>",
      {Stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
              pixels)});
  // The first rectangle holds the lower left corner up to 60, the second the strip up to x = 150,
  // which is the middle of both images drawn from 100 to 200.
  std::vector<TpdfRect> rects = {TpdfRect::Create(0, 0, 60, 60), TpdfRect::Create(0, 400, 150, 700)};
  TpdfRedactResult r = PdfRedact(doc.get(), 0, rects, NoBoxes());
  // Only the closed shape within 10..20 counts. The rectangle from 30 to 80 reaches past 60 and
  // stays whole, and the clip stays because later drawing would spread without it.
  EXPECT_EQ(r.Paths, 1);
  // Removed and cut images are counted apart: one lay wholly inside, and two were halved, one of
  // them an inline image.
  EXPECT_EQ(r.Images, 1);
  EXPECT_EQ(r.ImagesCut, 2);
  const std::string c = PageContent(*doc);
  EXPECT_EQ(c.find("10 10 m"), std::string::npos);
  EXPECT_NE(c.find("30 10 50 50 re f"), std::string::npos);
  EXPECT_NE(c.find("12 12 5 5 re W n"), std::string::npos);
  // A cut image gets a new name and its own object, so other uses of the original keep their
  // pixels.
  EXPECT_NE(c.find("/Rd1 Do"), std::string::npos) << c;
  EXPECT_EQ(CountOf(c, "BI"), 1) << "the inline image half under the box became an image XObject";
  EXPECT_NE(c.find("/Rd2 Do"), std::string::npos) << c;
  // The page's names now are exactly the ones its content uses.
  TpdfDict* xo = doc->DictDict(doc->GetPage(0)->Resources(), "XObject");
  ASSERT_NE(xo, nullptr);
  // Im1 and Unused are gone from the resources and only the two new images are left. A name that
  // stayed would keep the uncut picture in the file.
  EXPECT_EQ(xo->Count(), 2);
  EXPECT_TRUE(xo->Has("Rd1"));
  // Left two columns black, the others as they were.
  TpdfStream* cut = doc->ResolveStream(xo->Get("Rd1"));
  ASSERT_NE(cut, nullptr);
  // Three bytes for each of the 4 * 2 pixels give 24. The size is checked first because the loop
  // indexes into the data.
  const TBytes data = doc->StreamData(cut);
  ASSERT_EQ(data.size(), 24u);
  // Each column is 25 points wide, with centres at 112.5, 137.5, 162.5 and 187.5. The box ends at
  // 150, so columns 0 and 1 turn black. The index picks the first channel of a pixel.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(data[(y * 4 + x) * 3], x < 2 ? 0 : 0x80) << x << "," << y;
}

TEST(Redact, ImageTouchedWithoutPixelCentreStays) {
  const std::string pixels(2 * 2 * 3, '\x40');
  auto doc = PageDoc("q 100 0 0 100 100 100 cm /Im1 Do Q", "/XObject << /Im1 6 0 R >>",
                     {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8",
                             pixels)});
  // The pixels are 50 points wide with centres at 125 and 175. A box from 190 covers a strip of
  // the image but no centre, so no pixel would change, and the content stays byte for byte.
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {TpdfRect::Create(190, 100, 240, 200)}, NoBoxes());
  EXPECT_EQ(r.Images + r.ImagesCut, 0);
  EXPECT_EQ(PageContent(*doc), "q 100 0 0 100 100 100 cm /Im1 Do Q");
}

// Nothing under a box stays silently, not even text that cannot be measured.
TEST(Redact, UnmeasurableTextAndDeepFormsGoWhole) {
  // F9 is missing from the resources, and the second text never sets a font. Neither can be
  // measured, so it cannot be told which letters lie under the box, and both strings go whole: 6 +
  // 6 letters.
  auto doc = PageDoc("BT /F9 10 Tf 100 100 Td (HIDDEN) Tj ET BT 100 300 Td (NOFONT) Tj ET");
  TpdfRedactResult r =
      PdfRedact(doc.get(), 0, {TpdfRect::Create(120, 95, 130, 105), TpdfRect::Create(110, 295, 115, 305)}, NoBoxes());
  const std::string c = PageContent(*doc);
  EXPECT_EQ(c.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(c.find("NOFONT"), std::string::npos);
  EXPECT_EQ(r.Glyphs, 12);
  // Stops here when there are no notes, since the next line reads the first one.
  ASSERT_FALSE(r.Notes.empty());
  EXPECT_EQ(r.Notes[0], "Text ohne messbare Schrift reichte unter eine Fläche und wurde ganz entfernt.");

  // Forms 1..5 each draw the next; form 6 holds the text, six levels below the page.
  std::vector<std::string> forms;
  // The forms become objects 6 to 11. Form i names object 7 + i, which is the one after it, and
  // the last one shows the text instead.
  for (int i = 0; i < 6; ++i) {
    const std::string body = i < 5 ? "/X Do" : "BT /F1 10 Tf 0 0 Td (DEEP) Tj ET";
    const std::string res = i < 5 ? "/Resources << /XObject << /X " + std::to_string(7 + i) + " 0 R >> >>"
                                  : "/Resources << /Font << /F1 4 0 R >> >>";
    forms.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] " + res, body));
  }
  auto deep = PageDoc("q 1 0 0 1 100 100 cm /X Do Q", "/XObject << /X 6 0 R >>", forms);
  TpdfRedactResult d = PdfRedact(deep.get(), 0, {TpdfRect::Create(90, 90, 200, 130)}, NoBoxes());
  // The depth limit is reported once for this chain, so the note can be counted exactly.
  EXPECT_EQ(std::count(d.Notes.begin(), d.Notes.end(),
                       "Eine zu tief verschachtelte Form reichte unter eine Fläche und wurde ganz entfernt."),
            1);
  // Follow the copies down: the innermost rewritten level no longer draws anything.
  TpdfDict* res = deep->GetPage(0)->Resources();
  std::string content = PageContent(*deep);
  // Goes from the page through four nested copies. The resources must advance together with the
  // content, because each copy looks up its names in its own dictionary.
  for (int level = 0; level < 4; ++level) {
    const size_t at = content.find("/RdF");
    ASSERT_NE(at, std::string::npos) << level << ": " << content;
    // Takes the name from after the slash up to the next blank, for example RdF4 out of "/RdF4
    // Do".
    const std::string name = content.substr(at + 1, content.find(' ', at) - at - 1);
    TpdfStream* s = deep->ResolveStream(deep->DictDict(res, "XObject")->Get(name));
    ASSERT_NE(s, nullptr);
    content = ToString(deep->StreamData(s));
    res = deep->DictDict(s->Dict(), "Resources");
  }
  // The fourth copy no longer draws the form below it. What cannot be examined for depth is
  // dropped, not passed on with its text.
  EXPECT_EQ(content.find("Do"), std::string::npos) << content;
}

TEST(Redact, HostileContent) {
  // A form drawing itself: the rewrite stops at the depth bound.
  auto self = PageDoc("/X Do", "/XObject << /X 6 0 R >>",
                      {Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /XObject << /X 6 0 R "
                              ">> /Font << /F1 4 0 R >> >>",
                              "BT /F1 10 Tf 100 100 Td (LOOP) Tj ET /X Do")});
  TpdfRedactResult r = PdfRedact(self.get(), 0, {TpdfRect::Create(90, 90, 200, 120)}, NoBoxes());
  // LOOP has four letters and is rewritten on four levels before the bound ends the recursion.
  EXPECT_EQ(r.Glyphs, 4 * 4);
  // Forms drawing forms 300 times on four levels: 8 * 10^9 invocations, each copy made once.
  std::vector<std::string> fan;
  // Objects 6 to 9 each draw the next one 300 times, and the last shows the text 300 times.
  // Expanding every call would never finish, so a form that was already rewritten has to be
  // reused.
  for (int i = 0; i < 4; ++i) {
    std::string body;
    for (int k = 0; k < 300; ++k) body += i < 3 ? "/N Do " : "BT /F1 9 Tf 100 100 Td (FAN) Tj ET ";
    fan.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> "
                         "/XObject << /N " + std::to_string(7 + i) + " 0 R >> >>",
                         body));
  }
  std::string page;
  for (int k = 0; k < 300; ++k) page += "/N Do ";
  auto wide = PageDoc(page, "/XObject << /N 6 0 R >>", fan);
  // Read after the document is built, so that only the redaction counts. CPU time is used instead
  // of the clock on the wall, which a busy machine would stretch.
  const double cpu = CpuSeconds();
  TpdfRedactResult w = PdfRedact(wide.get(), 0, {TpdfRect::Create(90, 90, 200, 120)}, NoBoxes());
  EXPECT_TRUE(NoHang(cpu));
  // 300 strings of three letters, counted once for the single copy of the innermost form and not
  // once per call.
  EXPECT_EQ(w.Glyphs, 300 * 3);
  // A form's inner forms are finished before the form itself gets its name. The innermost copy is
  // therefore the first, and the one the page draws is the fourth.
  EXPECT_EQ(CountOf(PageContent(*wide), "/RdF4 Do"), 300) << "one copy per level, named inside out";
  EXPECT_EQ(wide->DictDict(wide->GetPage(0)->Resources(), "XObject")->Count(), 1);
  // A million glyphs in one TJ: linear work.
  std::string tj = "BT /F1 1 Tf 0 100 Td [";
  // A thousand strings of a thousand letters. At 1 point an i is 0.222 wide, so the box of 10
  // points covers just the beginning, but the positions of the whole run have to be computed.
  for (int i = 0; i < 1000; ++i) tj += "(" + std::string(1000, 'i') + ") -1 ";
  tj += "] TJ ET";
  auto big = PageDoc(tj);
  const double cpuBig = CpuSeconds();
  TpdfRedactResult b = PdfRedact(big.get(), 0, {TpdfRect::Create(0, 95, 10, 105)}, NoBoxes());
  EXPECT_GT(b.Glyphs, 0);
  EXPECT_TRUE(NoHang(cpuBig));
}

// Replacement and alternate text around removed glyphs would tell what was there.
TEST(Redact, MarkedContentLosesItsText) {
  auto doc = PageDoc(
      "/Span <</ActualText (ONE) /Lang (de)>> BDC BT /F1 10 Tf 100 100 Td (A) Tj ET EMC "
      "/Span /P1 BDC BT /F1 10 Tf 100 200 Td (B) Tj ET EMC "
      "/Span <</Alt (THREE)>> BDC BT /F1 10 Tf 300 300 Td (C) Tj ET EMC",
      "/Properties << /P1 << /E (TWO) >> >>");
  // The box takes A and B, while C at 300 is out of reach. The second span names its properties
  // through P1, so its text sits in the resources and not in the content.
  PdfRedact(doc.get(), 0, {TpdfRect::Create(90, 90, 120, 220)}, NoBoxes());
  const std::string c = PageContent(*doc);
  EXPECT_EQ(c.find("ONE"), std::string::npos) << c;
  EXPECT_EQ(c.find("TWO"), std::string::npos) << c;
  // Only the entries that repeat the text are taken from the property list; the language remains.
  EXPECT_NE(c.find("/Lang (de)"), std::string::npos) << c;
  EXPECT_NE(c.find("/Span <</Alt (THREE)>> BDC"), std::string::npos) << "untouched span stays as it was";
  // P1 must leave the resources as well, or TWO would still be saved with the page.
  EXPECT_EQ(doc->DictDict(doc->GetPage(0)->Resources(), "Properties")->Count(), 0);
}

// A widget under the box leaves its field; a field left without widgets leaves the form
// (and its value with it); a field with a widget elsewhere keeps its value.
TEST(Redact, WidgetsLeaveTheirFields) {
  // The comments give the object numbers. Field 6 has one widget and sits in group 10; field 8 has
  // two widgets, one under the box and one far from it.
  auto doc = PageDoc("", "",
                     {"<< /FT /Tx /T (one) /V (ONLY) /Kids [7 0 R] /Parent 10 0 R >>",          // 6
                      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 10 50 30] >>",  // 7
                      "<< /FT /Tx /T (two) /V (SHARED) /Kids [9 0 R 11 0 R] >>",                // 8
                      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [10 40 50 60] >>",  // 9
                      "<< /T (group) /Kids [6 0 R] >>",                                         // 10
                      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [300 300 350 320] >>"},
                     "/Annots [7 0 R 9 0 R 11 0 R]");
  // Put returns the object it stored, so the chain goes from the form to its Fields array and adds
  // the first reference there.
  doc->Catalog()->Put("AcroForm", std::make_unique<TpdfDict>())
      ->Put("Fields", TpdfArray::FromNumbers({}))
      ->Add(std::make_unique<TpdfRef>(10, 0));
  doc->DictArray(doc->DictDict(doc->Catalog(), "AcroForm"), "Fields")->Add(std::make_unique<TpdfRef>(8, 0));
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {TpdfRect::Create(0, 0, 100, 100)}, NoBoxes());
  // Widgets 7 and 9 lie below y = 100; widget 11 at 300 is the one annotation left on the page.
  EXPECT_EQ(r.Annotations, 2);
  EXPECT_EQ(doc->ResolveArray(doc->GetPage(0)->Dict()->Get("Annots"))->Count(), 1);
  TpdfArray* fields = doc->DictArray(doc->DictDict(doc->Catalog(), "AcroForm"), "Fields");
  ASSERT_EQ(fields->Count(), 1) << "the empty group went with its only field";
  // Compares the resolved objects themselves, which proves that the field left over is 8 and not a
  // copy of it.
  EXPECT_EQ(doc->ResolveDict(fields->Items(0)), doc->ResolveDict(doc->GetObject(8)));
  // The removed widget is also taken out of Kids, so the field holds no reference to it.
  EXPECT_EQ(doc->DictArray(doc->ResolveDict(doc->GetObject(8)), "Kids")->Count(), 1);
  // The saved bytes decide, not the objects in memory: a value that is still reachable by some
  // reference would show up here.
  const std::string saved = ToString(doc->SaveToBytes());
  EXPECT_EQ(saved.find("ONLY"), std::string::npos);
  EXPECT_NE(saved.find("SHARED"), std::string::npos);
}

// A popup goes only with its parent; any other annotation goes at 0.01 % overlap.
TEST(Redact, AnnotationsUnderTheBox) {
  auto doc = PageDoc("", "",
                     {"<< /Type /Annot /Subtype /Text /Rect [400 400 420 420] /Popup 7 0 R >>",  // 6: away
                      "<< /Type /Annot /Subtype /Popup /Rect [0 0 100 100] /Parent 6 0 R >>",    // 7: under
                      "<< /Type /Annot /Subtype /Square /Rect [99.98 0 200 100] >>",             // 8: 0.02 %
                      "<< /Type /Annot /Subtype /Square /Rect [100.001 0 200 100] >>"},          // 9: apart
                     "/Annots [6 0 R 7 0 R 8 0 R 9 0 R]");
  // The third annotation overlaps by 0.02 of its 100.02 points, about 0.02 percent, and goes. The
  // fourth starts 0.001 beside the box and stays. The popup lies wholly under the box but belongs
  // to a note at 400, so it stays too.
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {TpdfRect::Create(0, 0, 100, 100)}, NoBoxes());
  EXPECT_EQ(r.Annotations, 1);
  TpdfArray* annots = doc->ResolveArray(doc->GetPage(0)->Dict()->Get("Annots"));
  ASSERT_EQ(annots->Count(), 3);
  // Annotations 6, 7 and 9 remain in their old order, so the last one is 9.
  EXPECT_EQ(PdfCast<TpdfRef>(annots->Items(2))->Num(), 9);
}

TEST(Redact, EmptyRectsChangeNothing) {
  auto doc = PageDoc("BT /F1 10 Tf 100 100 Td (ABC) Tj ET");
  // The default options are used on purpose: without rectangles nothing may be drawn either.
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {}, TpdfRedactOptions::Default());
  EXPECT_EQ(r.Glyphs + r.Images + r.Paths + r.Forms + r.Annotations, 0);
  EXPECT_EQ(PageContent(*doc), "BT /F1 10 Tf 100 100 Td (ABC) Tj ET");
  // As nothing was removed, the document may still be saved incrementally.
  EXPECT_FALSE(doc->FullSaveOnly());
}

TEST(Redact, OverlayTextSize) {
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
  // A box 10 high gets 6 point text and one 40 high gets 12, so the size does not grow in step
  // with the height. The blank in front of the number keeps "16 Tf" from passing as 6.
  for (const auto& [height, size] : std::vector<std::pair<double, const char*>>{{10, " 6 Tf"}, {40, " 12 Tf"}}) {
    auto doc = PageDoc("");
    TpdfRedactOptions o;
    o.OverlayText = "X";
    PdfRedact(doc.get(), 0, {TpdfRect::Create(100, 100, 300, 100 + height)}, o);
    EXPECT_NE(PageContent(*doc).find(size), std::string::npos) << PageContent(*doc);
  }
}

// The word in page text, in a form used on two pages, in an image half under the box,
// in a widget value, in a popup's parent and in an ActualText span: all gone after a save.
TEST(Redact, ReallyGoneWithOracles) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftotext", "pdftoppm", "pdfimages");
  std::string image;
  // 20 by 10 pixels of the same red; the first channel is 0xC8, which the check on the extracted
  // image looks for.
  for (int i = 0; i < 20 * 10; ++i) image += "\xC8\x32\x32";
  // The lines at y = 600 to 700 fall into the box, KEEPME at 100 does not. The image spans 300 to
  // 400, so the right edge of the box at 350 halves it.
  const std::string page1 =
      "BT /F1 12 Tf 72 100 Td (KEEPME) Tj ET\n"
      "BT /F1 12 Tf 72 700 Td (SECRET) Tj ET\n"
      "q 1 0 0 1 72 650 cm /Fm1 Do Q\n"
      "q 100 0 0 50 300 600 cm /Im1 Do Q\n"
      "/Span <</ActualText (ACTUALWORD)>> BDC BT /F1 12 Tf 72 600 Td (XYZ) Tj ET EMC\n";
  const std::string page2 = "q 1 0 0 1 72 650 cm /Fm1 Do Q BT /F1 12 Tf 72 100 Td (PAGETWO) Tj ET";
  // Both pages share the resources in object 5 and with them the form. The redaction of page 1 has
  // to work on copies, or page 2 would lose its words.
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 6 0 R /Annots [10 0 R 11 0 R "
      "12 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R >>",
      "<< /Font << /F1 8 0 R >> /XObject << /Fm1 9 0 R /Im1 13 0 R >> >>",
      Stream("", page1),
      Stream("", page2),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /F1 8 0 R >> >>",
             "BT /F1 12 Tf 0 5 Td (FORMWORD) Tj ET"),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (WIDGETWORD) /Rect [72 550 200 570] /P 3 0 R /AP << /N "
      "14 0 R >> >>",
      "<< /Type /Annot /Subtype /Text /Rect [250 550 270 570] /Contents (POPUPWORD) /Popup 12 0 R >>",
      "<< /Type /Annot /Subtype /Popup /Rect [400 100 550 200] /Parent 11 0 R >>",
      Stream("/Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8", image),
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 128 20] /Resources << /Font << /F1 8 0 R >> >>",
             "BT /F1 10 Tf 2 5 Td (WIDGETWORD) Tj ET"),
  };
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  WriteText(in, MakePdf(objs));
  auto doc = TpdfDocument::LoadFromFile(in);
  // Reaches from the widget at y = 550 up to the line at 700.
  const TpdfRect box = TpdfRect::Create(60, 540, 350, 720);
  TpdfRedactResult r = PdfRedact(doc.get(), 0, {box}, TpdfRedactOptions::Default());
  EXPECT_EQ(r.Glyphs, 6 + 3 + 8);  // SECRET, XYZ and FORMWORD in the form copy
  EXPECT_EQ(r.Forms, 1);
  EXPECT_EQ(r.ImagesCut, 1);
  // The widget and the note lie in the box and make up the count. The popup at 400..550 is
  // outside.
  EXPECT_EQ(r.Annotations, 2);
  // Asked for an incremental update: the old objects must not survive in the file.
  doc->SaveToFile(out, TpdfSaveOptions::Incremental());
  const std::string bytes = ReadText(out);
  // An incremental update appends a section with its own end marker. A single marker proves that
  // the file was written anew, without the old objects in front.
  EXPECT_EQ(CountOf(bytes, "%%EOF"), 1);
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);

  const std::string text = RunProgram({"pdftotext", out, "-"}).Output;
  // Two views are needed: pdftotext shows what can be read on the pages, the unpacked file also
  // strings in dictionaries and objects that no page displays.
  const std::string qdf = RunProgram({"qpdf", "--qdf", "--object-streams=disable", out, "-"}).Output;
  for (const char* word : {"SECRET", "ACTUALWORD", "WIDGETWORD", "POPUPWORD", "XYZ"}) {
    EXPECT_EQ(CountOf(text, word), 0) << word;
    EXPECT_EQ(CountOf(qdf, word), 0) << word;
  }
  EXPECT_EQ(CountOf(text, "FORMWORD"), 1) << "page 2 keeps the form";
  // One copy of the word in the file as well, the one in the original form that page 2 still
  // draws.
  EXPECT_EQ(CountOf(qdf, "FORMWORD"), 1);
  EXPECT_EQ(CountOf(text, "KEEPME"), 1);
  EXPECT_EQ(CountOf(text, "PAGETWO"), 1);

  // The cut image: its left half black, the right half as it was.
  RunProgram({"pdfimages", "-f", "1", "-l", "1", "-png", out, dir.File("img")});
  TpdfImage png;
  ASSERT_TRUE(PdfReadPngImage(ToBytes(ReadText(dir.File("img-000.png"))), png));
  ASSERT_EQ(png.Width, 20);
  ASSERT_EQ(png.Components, 3);
  // Samples row 5 at both edges and on both sides of the cut. A column is 5 points wide, so column
  // 10 starts at 300 + 50 = 350, where the box ends.
  for (int x : {0, 9, 10, 19}) {
    const uint8_t* p = &png.Data[(5 * 20 + x) * 3];
    EXPECT_EQ(p[0], x < 10 ? 0 : 0xC8) << x;
  }

  // Outside the box every pixel stays; inside it is black.
  const TRaster before = RenderPage(in, 1, 72), after = RenderPage(out, 1, 72);
  ASSERT_GT(before.W, 0);
  // At 72 dpi a pixel is a point, and 792 - y turns the row into PDF coordinates. The two points
  // around the box leave room for smoothed edges, which would otherwise count as changes outside.
  auto inBox = [&](int x, int y) { return x >= 58 && x <= 352 && 792 - y >= 538 && 792 - y <= 722; };
  EXPECT_EQ(DifferentPixels(before, after, 0, inBox), 0);
  EXPECT_EQ(after.At(200, 792 - 630)[0], 0);
}

// Another redactor (mupdf) leaves the same words on the page.
TEST(Redact, SameWordsAsMupdf) {
  ZEF_REQUIRE_TOOLS("mutool", "pdftotext");
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), ours = dir.File("ours.pdf"), theirs = dir.File("theirs.pdf");
  WriteText(in, MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
                         ">> /Contents 5 0 R >>",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                         Stream("", "BT /F1 12 Tf 72 700 Td (alpha beta gamma) Tj 0 -20 Td (delta epsilon) Tj "
                                    "0 -20 Td (zeta eta theta) Tj ET")}));
  // "beta" and the whole second line.
  const std::vector<TpdfRect> boxes = {TpdfRect::Create(103.5, 695, 129.5, 712), TpdfRect::Create(60, 675, 300, 692)};
  auto doc = TpdfDocument::LoadFromFile(in);
  PdfRedact(doc.get(), 0, boxes, TpdfRedactOptions::Default());
  doc->SaveToFile(ours);
  // The script repeats the same two boxes. mupdf measures y from the top of the page, so top and
  // bottom are subtracted from 792 and change places.
  const std::string js = dir.File("r.js");
  WriteText(js,
            "var doc = new PDFDocument(scriptArgs[0]);\n"
            "var page = doc.loadPage(0);\n"
            "var a = page.createAnnotation('Redact');\n"
            "a.setRect([103.5, 792 - 712, 129.5, 792 - 695]);\n"
            "var b = page.createAnnotation('Redact');\n"
            "b.setRect([60, 792 - 692, 300, 792 - 675]);\n"
            "page.applyRedactions();\n"
            "doc.save(scriptArgs[1]);\n");
  TRunResult m = RunProgram({"mutool", "run", js, in, theirs});
  ZEF_REQUIRE(m.ExitCode == 0, "mutool run with PDFPage.applyRedactions");
  // Compares words instead of raw text, since the two files may differ in blanks and line breaks.
  auto words = [](const std::string& path) {
    std::string t = RunProgram({"pdftotext", path, "-"}).Output;
    std::vector<std::string> w;
    std::string cur;
    // The added blank ends the last word, which would otherwise be lost. The cast is needed
    // because isalpha is undefined for negative char values.
    for (char c : t + " ") {
      if (std::isalpha(static_cast<unsigned char>(c))) cur += c;
      else if (!cur.empty()) {
        w.push_back(cur);
        cur.clear();
      }
    }
    return w;
  };
  const std::vector<std::string> expected = {"alpha", "gamma", "zeta", "eta", "theta"};
  EXPECT_EQ(words(ours), expected);
  EXPECT_EQ(words(theirs), expected);
}

// ---- finding areas ------------------------------------------------------------------

namespace {

// One page, one text line per entry, 14 pt apart from the top.
std::unique_ptr<TpdfDocument> LinesDoc(const std::vector<std::string>& lines) {
  // The first line stands at 760 and T* moves down by the leading of 14, so line n has its
  // baseline at 760 - 14 * n. The entries go unescaped into PDF strings, so they must not contain
  // a backslash or a lone parenthesis.
  std::string c = "BT /F1 10 Tf 14 TL 40 760 Td";
  for (const auto& l : lines) c += " (" + l + ") Tj T*";
  return PageDoc(c + " ET");
}

std::vector<std::string> Texts(const std::vector<TpdfRedactArea>& areas) {
  std::vector<std::string> t;
  for (const auto& a : areas) t.push_back(a.Text);
  return t;
}

}  // namespace

TEST(FindRedactAreas, WordsAndPatternsTable) {
  const TpdfRedactPatterns all = {rpEmail, rpIban, rpPhone, rpDate, rpCard};
  // Blanks around a word are ignored, and a word given twice yields each hit once. Where hits
  // overlap, one wins: words come before patterns, IBAN before phone and card, phone before card.
  // So "example" takes the place of the address around it, and 4012 0000 8888 1881 is reported
  // from its 0000 on, as a phone number. Card numbers are taken without a checksum.
  struct {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Words;
    TpdfRedactPatterns Patterns;
    std::vector<std::string> Expect;
  } cases[] = {
      {"word twice, given twice", {"Geheim und geheim"}, {" geheim ", "GEHEIM"}, {}, {"Geheim", "geheim"}},
      {"e-mail", {"Mail an max.muster@example.com heute"}, {}, {rpEmail}, {"max.muster@example.com"}},
      {"IBAN in groups and joined", {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"}, {}, {rpIban},
       {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"}},
      {"IBAN in lower case is no IBAN", {"de89 3704 0044 0532 0130 00"}, {}, {rpIban}, {}},
      {"IBAN wins over phone and card", {"DE89 3704 0044 0532 0130 00"}, {}, all, {"DE89 3704 0044 0532 0130 00"}},
      {"lower-case IBAN: the phone from its third group", {"de89 3704 0044 0532 0130 00"}, {}, all,
       {"0044 0532 0130 00"}},
      {"dates", {"am 12.03.2024 oder 1. 2. 24 oder 2024-03-12"}, {}, {rpDate}, {"12.03.2024", "1. 2. 24", "2024-03-12"}},
      {"cards without checksum", {"4111 1111 1111 1112", "4111-1111-1111-1112", "4111111111111112"}, {}, {rpCard},
       {"4111 1111 1111 1112", "4111-1111-1111-1112", "4111111111111112"}},
      {"phones", {"+49 030 1234567", "030 1234567", "+49 30 1234567"}, {}, {rpPhone},
       {"+49 030 1234567", "030 1234567"}},
      {"phone before card", {"4012 0000 8888 1881"}, {}, {rpPhone, rpCard}, {"0000 8888 1881"}},
      {"word before pattern", {"x@example.org"}, {"example"}, {rpEmail}, {"example"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = LinesDoc(c.Lines);
    // The last argument asks for matching case; false makes "GEHEIM" find both spellings. The
    // comparison covers the order of the areas too.
    EXPECT_EQ(Texts(PdfFindRedactAreas(doc.get(), c.Words, c.Patterns, false)), c.Expect);
  }
}

TEST(FindRedactAreas, LineBreakGivesTwoRectangles) {
  // The date is split over two lines, so it has to be matched across the line end and still be one
  // area.
  auto doc = LinesDoc({"Termin 12.03.", "2024 bitte"});
  auto areas = PdfFindRedactAreas(doc.get(), {}, {rpDate}, false);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].Rects.size(), 2u);
  // Each rectangle holds its glyphs with half a point to spare.
  EXPECT_GT(areas[0].Rects[0].Top, areas[0].Rects[1].Top);
  // Redacting the area removes exactly the date.
  PdfRedact(doc.get(), 0, areas[0].Rects, TpdfRedactOptions::Default());
  // Searching again is the proof that the rectangles were large enough; the next search shows that
  // they did not take the neighbouring words along.
  EXPECT_TRUE(PdfFindRedactAreas(doc.get(), {}, {rpDate}, false).empty());
  EXPECT_EQ(Texts(PdfFindRedactAreas(doc.get(), {"Termin", "bitte"}, {}, true)),
            (std::vector<std::string>{"Termin", "bitte"}));
}

// 80,000 address characters without an address: a backtracking search from every
// position took seconds; the search must stay linear and still find the real address.
TEST(FindRedactAreas, EmailSearchStaysLinearOnHostileText) {
  // A dot after each 1000 characters gives many places where an address could seem to begin or go
  // on. The run ends in "@b", which has no dot after the sign and so is no address.
  std::string run(80000, 'a');
  for (size_t i = 997; i < run.size(); i += 1000) run[i] = '.';
  auto doc = PageDoc("BT /F1 1 Tf 0 700 Td (" + run + "@b) Tj 0 -20 Td (ok@example.de) Tj ET");
  const double cpu = CpuSeconds();
  auto areas = PdfFindRedactAreas(doc.get(), {}, {rpEmail}, false);
  EXPECT_TRUE(NoHang(cpu));
  // The long run yields no hit, and it must not keep the search from reaching the line after it.
  EXPECT_EQ(Texts(areas), std::vector<std::string>{"ok@example.de"});
}

// ---- sanitising ---------------------------------------------------------------------

namespace {

// Builds one page that holds an example of each thing the sanitiser handles. The numbers in the
// comments are object numbers. The metadata text is a parameter because PDF/A documents are
// treated differently; the catalog and the page both refer to it.
std::unique_ptr<TpdfDocument> RichDoc(const std::string& xmp) {
  return TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf(
          {
              // 1 catalog
              "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [] >> /JavaScript << /Names [] >> >> "
              "/AF [] /OpenAction << /S /GoTo /D [3 0 R /Fit] /Next [<< /S /JavaScript /JS (app.alert(1)) >> << /S "
              "/Named /N /NextPage /Next << /S /JavaScript /JS (x) >> >>] >> /AA << /WC << /S /JavaScript /JS (y) >> "
              ">> /AcroForm << /Fields [6 0 R 9 0 R] >> /PieceInfo << >> /OCProperties << /OCGs [] /D << /OFF [10 0 "
              "R] >> >> /Metadata 11 0 R >>",
              // 2 pages, 3 page
              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /AF [] /AA << /O << /S /JavaScript /JS (z) >> >> "
              "/Thumb 5 0 R /PieceInfo << >> /Metadata 11 0 R /Annots [7 0 R 8 0 R 9 0 R 12 0 R 13 0 R 14 0 R] >>",
              // 4 info
              "<< /Title (T) /Author (A) /Producer (P) /CreationDate (D:2024) >>",
              // 5 thumb
              Stream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),
              // 6 text field with a calculation action, its widget 7
              "<< /FT /Tx /T (name) /V (Max) /AA << /C << /S /JavaScript /JS (c) >> >> /Kids [7 0 R] >>",
              "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 0 10 10] /AP << /N 5 0 R >> /A << /S "
              "/JavaScript /JS (a) >> >>",
              // 8 note, 9 check box (field and widget), 10 layer, 11 metadata
              "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (N) >>",
              "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /Rect [0 0 10 10] /AP << /N << /Yes "
              "5 0 R /Off 5 0 R >> >> >>",
              "<< /Type /OCG /Name (L) >>",
              Stream("/Type /Metadata /Subtype /XML", xmp),
              // 12 attachment, 13 link, 14 popup
              "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] >>",
              "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
              "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>",
          },
          " /Info 4 0 R")),
      "");
}

const char* const kPlainXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>application/pdf"
    "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
// The pdfaid entries for part and conformance are what declares a document PDF/A; the other text
// has none.
const char* const kPdfAXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\" "
    "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>";

}  // namespace

TEST(Sanitize, EveryItem) {
  auto doc = RichDoc(kPlainXmp);
  const TpdfSanitizeItems all = {siMetadata,     siAttachments, siComments,   siJavaScript, siFormData,
                                 siHiddenLayers, siHiddenText,  siThumbnails, siPrivateData};
  // The lines are compared in order, and the hint on hidden text comes last although the item
  // stands earlier in the list. The two comments are the note and the popup, since the attachment
  // is already gone by then. Hidden layers and hidden text are only pointed out.
  const std::vector<std::string> expect = {
      "Metadaten (Dokumentinfo und XMP) entfernt.",
      "Dateianhänge entfernt.",
      "2 Kommentare entfernt.",
      "JavaScript und automatische Aktionen entfernt.",
      "Formulareingaben entfernt.",
      "Hinweis: ausgeblendete Ebenen gefunden; ihr Inhalt bleibt in der Datei, bis die Ebene geschwärzt wird.",
      "Vorschaubilder entfernt.",
      "Private Programmdaten (PieceInfo) entfernt.",
      "Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen.",
  };
  EXPECT_EQ(PdfSanitize(doc.get(), all), expect);
  TpdfDict* cat = doc->Catalog();
  TpdfDict* page = doc->GetPage(0)->Dict();
  EXPECT_FALSE(cat->Has("Metadata") || cat->Has("AF") || cat->Has("AA") || cat->Has("PieceInfo"));
  EXPECT_FALSE(page->Has("AF") || page->Has("AA") || page->Has("Thumb") || page->Has("Metadata"));
  // The descriptive entries go, while the creation date stays.
  EXPECT_FALSE(doc->InfoDict(false)->Has("Title"));
  EXPECT_TRUE(doc->InfoDict(false)->Has("CreationDate"));
  // Widgets and links stay; the JavaScript steps of the GoTo's chain are gone, the rest stays.
  EXPECT_EQ(doc->ResolveArray(page->Get("Annots"))->Count(), 3);
  // The jump to a page is harmless in itself and remains. Its chain had a script and a
  // page-turning action with a script behind it; only the page-turning action is left, without a
  // successor.
  TpdfDict* open = doc->DictDict(cat, "OpenAction");
  ASSERT_NE(open, nullptr);
  TpdfArray* next = doc->DictArray(open, "Next");
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->Count(), 1);
  EXPECT_FALSE(doc->ResolveDict(next->Items(0))->Has("Next"));
  // Field actions, values and the appearances that showed them.
  TpdfDict* field = doc->ResolveDict(doc->GetObject(6));
  TpdfDict* widget = doc->ResolveDict(doc->GetObject(7));
  TpdfDict* box = doc->ResolveDict(doc->GetObject(9));
  // The value sits in the field and its picture in the widget. Both must go, or the entered name
  // would still be visible or readable.
  EXPECT_FALSE(field->Has("AA") || field->Has("V"));
  EXPECT_FALSE(widget->Has("A") || widget->Has("AP"));
  // The check box keeps its appearances, because they hold one picture for each state and not what
  // was entered. Switching the state to Off is enough.
  EXPECT_EQ(box->NameValue("AS", ""), "Off");
  EXPECT_EQ(box->NameValue("V", ""), "Off");
  EXPECT_TRUE(box->Has("AP"));
  // An incremental save would leave the removed objects in the front part of the file, so it is
  // ruled out.
  EXPECT_TRUE(doc->FullSaveOnly());
}

TEST(Sanitize, EdgeCases) {
  auto doc = RichDoc(kPlainXmp);
  // Asked for hidden text alone, the call gives its hint and takes nothing away; the metadata is
  // still there.
  EXPECT_EQ(PdfSanitize(doc.get(), {siHiddenText}),
            std::vector<std::string>{"Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen."});
  EXPECT_TRUE(doc->Catalog()->Has("Metadata"));
  // Attachments first: the file attachment is not counted as a comment.
  EXPECT_EQ(PdfSanitize(doc.get(), {siAttachments, siComments}),
            (std::vector<std::string>{"Dateianhänge entfernt.", "2 Kommentare entfernt."}));
  // A PDF/A file must carry its identification in the XMP, so only the document info is removed
  // and the message says so.
  auto pdfa = RichDoc(kPdfAXmp);
  EXPECT_EQ(PdfSanitize(pdfa.get(), {siMetadata}),
            std::vector<std::string>{"Dokumentinfo entfernt; die XMP-Metadaten bleiben, weil das Dokument PDF/A ist."});
  EXPECT_TRUE(pdfa->Catalog()->Has("Metadata"));
  // Has neither metadata nor field entries. The same messages appear as for a full document, and
  // missing parts are no error.
  auto bare = PageDoc("", "", {}, "");
  bare->Catalog()->Put("AcroForm", std::make_unique<TpdfDict>());
  EXPECT_EQ(PdfSanitize(bare.get(), {siMetadata, siFormData}),
            (std::vector<std::string>{"Metadaten (Dokumentinfo und XMP) entfernt.", "Formulareingaben entfernt."}));
  // Tells viewers to draw the fields again, as their stored appearances may have been removed.
  EXPECT_TRUE(doc->DictDict(bare->Catalog(), "AcroForm")->BoolValue("NeedAppearances", false));
}

// Two-byte codes of an embedded subset (as our writer makes them): the found word goes, its
// neighbours stay where they were.
TEST(Redact, FoundWordInEmbeddedCompositeFont) {
  const std::string sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  ZEF_REQUIRE_FILES(sans);
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  auto doc = TpdfDocument::Create();
  {
    // The canvas keeps a pointer to the fonts, so they are declared first and outlive it. The page
    // is finished before the fonts, when the characters in use are known.
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 200)));
    canvas.SetFont(fonts.FromFile(sans, 0), 14);
    canvas.Text(20, 100, "Konto bei der Bank: vertraulich, Ende.");
    canvas.Finish();
    fonts.Finish();
  }
  // Reads the saved bytes again, so that the search works on a font as it stands in a file and not
  // on the writer's objects.
  auto loaded = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  auto areas = PdfFindRedactAreas(loaded.get(), {"vertraulich"}, {}, false);
  ASSERT_EQ(areas.size(), 1u);
  TpdfRedactResult r = PdfRedact(loaded.get(), 0, areas[0].Rects, TpdfRedactOptions::Default());
  // The word has eleven letters. Glyphs are counted, not bytes, which would be 22 with two-byte
  // codes.
  EXPECT_EQ(r.Glyphs, 11);
  const std::string out = dir.File("out.pdf");
  loaded->SaveToFile(out);
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  const std::string text = RunProgram({"pdftotext", out, "-"}).Output;
  EXPECT_EQ(text.find("vertraulich"), std::string::npos) << text;
  // The words before and after must come out whole: a gap of the wrong width or a code cut in half
  // would break them.
  EXPECT_NE(text.find("Konto bei der Bank:"), std::string::npos) << text;
  EXPECT_NE(text.find("Ende."), std::string::npos) << text;
}

}  // namespace zefPdf_Redact_test

namespace zefPdf_Redact_test {

// Each case redacts one note's Contents: letter case, line ends, overlapping hits merged
// into one mark, patterns, and text that stays.
TEST(RedactDocumentTexts, OccurrencesTable) {
  const std::string mark = kPdfRedactedText;
  // Contents uses PDF string escapes: octal 374 is the letter ü, which the words give in UTF-8,
  // and the escaped n is a line end that matches the blank in the word. "Schmidt" covers
  // characters 0 to 6 and "midt Gm" 3 to 9, so together they leave one mark and "bH". Changes
  // counts texts and not hits: two marks in one note make 1.
  struct TCase {
    const char* Contents;
    std::vector<std::string> Words;
    TpdfRedactPatterns Patterns;
    bool MatchCase;
    std::string Expected;
    int32_t Changes;
  } cases[] = {
      {"Max M\\374ller, m\\374ller", {" M\xC3\xBCLLER "}, {}, false, "Max " + mark + ", " + mark, 1},
      {"Max M\\374ller", {"m\xC3\xBCller"}, {}, true, "Max M\xC3\xBCller", 0},
      {"Max\\nM\\374ller", {"Max M\xC3\xBCller"}, {}, false, mark, 1},
      {"Schmidt GmbH", {"Schmidt", "midt Gm"}, {}, false, mark + "bH", 1},
      {"a@b.de, c@d.de", {}, {rpEmail}, false, mark + ", " + mark, 1},
      {"Nichts davon", {"Schmidt"}, {rpEmail, rpIban}, false, "Nichts davon", 0},
  };
  for (const TCase& c : cases) {
    auto doc = PageDoc("", "",
                       {"<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (" + std::string(c.Contents) + ") >>"},
                       "/Annots [6 0 R]");
    // With true as last argument the call only counts. It must report the same number as the real
    // run and leave the document as it is, which the next line checks.
    EXPECT_EQ(PdfRedactDocumentTexts(doc.get(), c.Words, c.Patterns, c.MatchCase, true), c.Changes) << c.Contents;
    EXPECT_FALSE(doc->FullSaveOnly());
    EXPECT_EQ(PdfRedactDocumentTexts(doc.get(), c.Words, c.Patterns, c.MatchCase, false), c.Changes) << c.Contents;
    // A full save is demanded only when something was replaced; then the old text must not survive
    // in an earlier part of the file.
    EXPECT_EQ(doc->FullSaveOnly(), c.Changes > 0);
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(6))->TextValue("Contents", ""), c.Expected) << c.Contents;
  }
}

// Names of elements and attributes, namespace URIs, processing instructions and the entities
// stay XML; text, attribute values, comments and CDATA lose the term. xmllint judges.
TEST(RedactDocumentTexts, XmpStaysWellFormed) {
  ZEF_REQUIRE_TOOLS("xmllint");
  // The terms rdf and Description appear in each place XML allows: element names, a namespace
  // address, a comment, an attribute value, text with numeric entities and CDATA. A plain search
  // and replace would break the tags.
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><!-- von rdf Description -->"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"Description &amp; "
      "rdf &lt;x&gt;\"><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">RDF &#x3C;Description&#62; "
      "<![CDATA[rdf]]></rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>"
      "<?xpacket end=\"w\"?>";
  auto doc = PageDoc("", "", {Stream("/Type /Metadata /Subtype /XML", xmp)});
  doc->Catalog()->PutRef("Metadata", 6, 0);
  // The metadata stream counts as one changed text, however many terms it contains.
  EXPECT_EQ(PdfRedactDocumentTexts(doc.get(), {"rdf", "description"}, {}, false, false), 1);
  TTempDir dir;
  const std::string out = dir.File("out.pdf");
  // Saved and loaded again, so that the check sees the stream as written to the file.
  doc->SaveToFile(out);
  auto written = TpdfDocument::LoadFromFile(out);
  const std::string redacted = ToString(written->StreamData(written->ResolveStream(written->Catalog()->Get("Metadata"))));
  WriteText(dir.File("x.xml"), redacted);
  const TRunResult lint = RunProgram({"xmllint", "--noout", dir.File("x.xml")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output << redacted;
  const std::string m = kPdfRedactedText;
  // Entities are decoded for the search and written again in their named form: &#x3C; in front of
  // the term comes back as &lt;. Without that a bare bracket would open a tag. The last three
  // parts show names and addresses that had to stay.
  for (const std::string& part :
       {"<!-- von " + m + " " + m + " -->", "dc:format=\"" + m + " &amp; " + m + " &lt;x&gt;\"",
        "\">" + m + " &lt;" + m + "&gt; <![CDATA[" + m + "]]></rdf:li>", std::string("<rdf:Description rdf:about=\"\""),
        std::string("xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""), std::string("<dc:description>")})
    EXPECT_NE(redacted.find(part), std::string::npos) << part << "\n" << redacted;
  // Without a filter the metadata stays readable as plain text in the file, also for programs that
  // look for the packet without parsing the PDF.
  EXPECT_EQ(written->ResolveStream(written->Catalog()->Get("Metadata"))->Dict()->Get("Filter"), nullptr);
}

}  // namespace zefPdf_Redact_test
