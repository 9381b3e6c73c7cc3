/*
 * Checks the conversion of PDF text into vector outlines, from single operator strings up to whole
 * files judged by external tools. Small documents are assembled from object strings with
 * predictable numbers. They go either through TConverter::ConvertContent, which handles one
 * content stream, or through PdfTextToPaths, which edits a loaded document in place. The tests
 * then compare the resulting streams, the report counters and the German notes. Object numbers
 * written into the PDF strings depend on the layout Doc produces, so a change there must be
 * carried through the tests.
 */
#include "pdf/prepress/zefPdf.TextToPaths.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/text/zefPdf.Path.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidthlessFont.h"
#include "tests/pdf/PageRaster.h"

namespace zefPdf_TextToPaths_test {

using namespace zef::test;

namespace {

// Helvetica in the hand-built documents is not embedded, so its outlines come from a substitute
// font; tests that count or compare outlines therefore name this file as a requirement. The last
// test embeds it directly.
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Builds the body of a stream object. /Length counts the data alone, not the line break before
// endstream, so the data may hold any text without escaping.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A vertical font: its text can never become outlines.
const char* const kVertical =
    "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V /DescendantFonts [<< /Type /Font "
    "/Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
    "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 >> >>] >>";

// Pages of 600 x 800 sharing resources object 3 (F1 Helvetica as object 4, F2 vertical as
// object 5); page i has content object 6 + i; further objects follow the contents.
std::unique_ptr<TpdfDocument> Doc(const std::vector<std::string>& contents, const std::string& extraRes = "",
                                  const std::vector<std::string>& more = {}, const std::string& extraFonts = "") {
  // With n pages the contents take objects 6 to 5 + n, the pages 6 + n to 5 + 2n, and the first
  // entry of more is object 6 + 2n. That is 8 for one page, 10 for two and 26 for ten; the
  // references in the tests rely on it.
  const int n = static_cast<int>(contents.size());
  const int firstPage = 6 + n;
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(firstPage + i) + " 0 R ";
  // The position in this vector fixes the object number, starting at 1. A new entry here would
  // shift every number the tests spell out.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>",
      "<< /Font << /F1 4 0 R /F2 5 0 R " + extraFonts + " >> " + extraRes + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      kVertical,
  };
  // All contents come before all pages, since the page loop below refers to content 6 + i and the
  // Kids array was built from firstPage.
  for (const auto& c : contents) objs.push_back(Stream("", c));
  for (int i = 0; i < n; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources 3 0 R /Contents " +
                   std::to_string(6 + i) + " 0 R >>");
  objs.insert(objs.end(), more.begin(), more.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Collects what one ConvertContent call hands back through its return value, its reference
// parameters and the converter itself, so that a test can check them after the converter is gone.
struct TConverted {
  std::string Content;
  bool Changed = false, Kept = false;
  TpdfTextToPathsReport Report;
};

// Converts one content stream without going through PdfTextToPaths. The document mainly supplies
// the resources of its page; the stream is passed in directly, starting from the default text
// state. A depth above 0 makes the stream look as if it were nested in that many forms.
TConverted Convert(const std::string& content, int32_t depth = 0) {
  auto doc = Doc({content});
  TConverter c(doc.get(), true);
  TConverted r;
  TTextFields reads;
  TBytes out = c.ConvertContent(ToBytes(content), doc->DictDict(doc->GetPage(0)->Dict(), "Resources"),
                                DefaultTextState(), depth, r.Changed, r.Kept, reads);
  // The notes are fetched separately and put into the copied report, so that tests find them in
  // the same place as after PdfTextToPaths.
  r.Content = ToString(out);
  r.Report = c.Report();
  r.Report.Notes = c.Notes();
  return r;
}

// The search resumes one character after each hit, so overlapping matches count too. The needles
// are plain text: " f" matches wherever a space is followed by f, not only at an operator.
int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

// Fixes the exact spelling of the operator strings, including the trailing space that lets the
// next operator follow directly.
TEST(TextToPaths, TextForms) {
  TTState s = DefaultTextState();
  s.FontRes = "F1";
  s.FontSize = 12;
  EXPECT_EQ(TextStateOperators(s, true), "/F1 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr ");
  TpdfPath p;
  p.MoveTo(10.5, 20);
  // With three decimals 12.00049 rounds to 12 and loses its point, while -0.0004 further down
  // becomes 0 without a minus sign.
  p.LineTo(12.00049, 20);
  p.CurveTo(1, 2, 3, 4, -0.0004, 22.25);
  p.Close();
  EXPECT_EQ(PathOperators(p, 3), "10.5 20 m 12 20 l 1 2 3 4 0 22.25 c h ");
  EXPECT_EQ(MatrixOperands(TpdfMatrix::Create(1, 0, 0, 1, 72.5, -3)), "1 0 0 1 72.5 -3");
  // After d1 the colour operator is dropped together with the metrics, since such a glyph takes
  // the colour of the text; after d0 in the next check the glyph sets its own colour and rg stays.
  EXPECT_EQ(ToString(StripGlyphMetrics(ToBytes("500 0 0 0 400 700 d1 1 0 0 rg 0 0 400 700 re f"))),
            " 0 0 400 700 re f");
  EXPECT_EQ(ToString(StripGlyphMetrics(ToBytes("500 0 d0 1 0 0 rg 0 0 400 700 re f"))), " 1 0 0 rg 0 0 400 700 re f");
}

// One row per way a text object can end up. Clip modes give one clip for the whole text object,
// not one per glyph: mode 4 with two glyphs makes two fills and one clip. One vertical string
// keeps its entire text object, so "Hi" plus <0001> counts as three kept glyphs and none
// converted.
TEST(TextToPaths, ContentConversionTable) {
  ZEF_REQUIRE_FILES(kSans);
  struct {
    const char* Name;
    std::string Content;
    int Fills, Clips;  // " f" paths and "W n" clips in the result
    int Glyphs, Invisible, Kept;
    // Has lists pieces the result must contain and HasNot pieces that must be gone. The kept rows
    // spell out the whole text object, with the prefix that restores the text state in front of
    // it.
    std::vector<std::string> Has, HasNot;
  } cases[] = {
      {"two glyphs", "BT /F1 12 Tf 72 700 Td (Hi) Tj ET", 2, 0, 2, 0, 0, {}, {"BT", "ET", "Tf", "Td", "Tj"}},
      {"invisible text goes", "q BT /F1 12 Tf 3 Tr 72 700 Td (Hi) Tj ET Q", 0, 0, 0, 2, 0, {"q", "Q"}, {"Tj", "BT"}},
      {"mode 7 is a clip only", "BT /F1 12 Tf 7 Tr 72 700 Td (Hi) Tj ET", 0, 1, 2, 0, 0, {}, {" f"}},
      {"mode 4 fills and clips", "BT /F1 12 Tf 4 Tr 72 700 Td (Hi) Tj ET", 2, 1, 2, 0, 0, {}, {}},
      {"vertical text stays whole", "BT /F1 12 Tf 72 700 Td (Hi) Tj /F2 12 Tf <0001> Tj ET", 0, 0, 0, 0, 3,
       {" BT 0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr  /F1 12 Tf 72 700 Td (Hi) Tj /F2 12 Tf <0001> Tj ET"}, {}},
      {"outer font goes into the prefix", "/F2 12 Tf BT <0001> Tj ET", 0, 0, 0, 0, 1,
       {" BT /F2 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr  <0001> Tj ET"}, {}},
      {"BT without ET, BT in BT", "BT /F1 12 Tf 1 0 0 1 72 700 Tm (H) Tj BT 1 0 0 1 72 600 Tm (i) Tj", 2, 0, 2, 0, 0, {},
       {"BT", "ET"}},
      {"Tj outside text objects stays", "/F2 10 Tf 1 0 0 1 50 50 Tm <0001> Tj", 0, 0, 0, 0, 1, {"<0001> Tj"}, {"Tf"}},
  };
  for (const auto& c : cases) {
    // Names the row in failure messages, as all rows share the same expectations.
    SCOPED_TRACE(c.Name);
    TConverted r = Convert(c.Content);
    EXPECT_EQ(Count(r.Content, " f"), c.Fills) << r.Content;
    EXPECT_EQ(Count(r.Content, "W n"), c.Clips) << r.Content;
    EXPECT_EQ(r.Report.Glyphs, c.Glyphs);
    EXPECT_EQ(r.Report.Invisible, c.Invisible);
    EXPECT_EQ(r.Report.KeptGlyphs, c.Kept);
    // The flag and the counter must agree: Kept is set exactly when at least one glyph stayed
    // text.
    EXPECT_EQ(r.Kept, c.Kept > 0);
    for (const auto& h : c.Has) EXPECT_NE(r.Content.find(h), std::string::npos) << h << " in " << r.Content;
    for (const auto& h : c.HasNot) EXPECT_EQ(r.Content.find(h), std::string::npos) << h << " in " << r.Content;
  }
  // Notes: substitute and vertical, each once, sorted by the ASCII fold.
  TConverted r = Convert("BT /F1 12 Tf (a) Tj /F2 9 Tf <0001> Tj ET BT /F1 5 Tf (b) Tj ET");
  EXPECT_EQ(r.Report.Notes,
            (std::vector<std::string>{
                "Schrift „Helvetica“ ist nicht eingebettet: Umrisse aus der Ersatzschrift wie in der Anzeige.",
                "Schrift „Helvetica“ mit senkrechter Schreibrichtung: Text bleibt stehen."}));
  EXPECT_EQ(r.Report.Substituted, 1);
}

// What a stream reads of the state it inherits decides how its forms are shared.
TEST(TextToPaths, ReadsAndInheritedState) {
  ZEF_REQUIRE_FILES(kSans);
  auto doc = Doc({""}, "/XObject << /V 8 0 R /Im 9 0 R >>",
                 {Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "BT <0001> Tj ET"),
                  Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         "a")});
  // Forms without resources of their own, such as /V here, find their fonts in this dictionary,
  // which is also where the names in the streams below are looked up.
  TpdfDict* res = doc->DictDict(doc->GetPage(0)->Dict(), "Resources");
  TConverter c(doc.get(), true);
  bool changed = false, kept = false;
  TTextFields reads;
  // The font is set between q and Q only, so the text after Q depends on the font inherited from
  // outside, and the stream must report that it read it.
  c.ConvertContent(ToBytes("q /F1 12 Tf Q BT (x) Tj ET"), res, DefaultTextState(), 0, changed, kept, reads);
  EXPECT_TRUE(reads.Contains(tfFont)) << "Q gave the font back";
  c.ConvertContent(ToBytes("BT /F1 12 Tf 2 Tc (x) Tj ET"), res, DefaultTextState(), 0, changed, kept, reads);
  // The set still held the font from the call before, so this passes only if each call starts it
  // afresh. Font and character spacing are set before the text shows and are not read from
  // outside; word spacing is not set and is.
  EXPECT_FALSE(reads.Contains(tfFont) || reads.Contains(tfCharSpace));
  EXPECT_TRUE(reads.Contains(tfWordSpace));
  // The form shows vertical text in the font of the page: it stays text and gets the state.
  const TBytes out = c.ConvertContent(ToBytes("/F2 7 Tf 3 Tc /V Do /Im Do"), res, DefaultTextState(), 0, changed,
                                      kept, reads);
  EXPECT_TRUE(kept);
  // Tf and Tc are not copied where they stood but gathered into one full state before the Do. The
  // form is drawn under the new name TP1, and the image keeps its name because it holds no text.
  EXPECT_EQ(ToString(out), " /F2 7 Tf 3 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr /TP1 Do /Im Do");
}

// Notes sort by a fixed ASCII case fold: "abc" before "Xyz", unlike a byte order.
TEST(TextToPaths, NotesSortedByCaseFold) {
  // Makes a vertical font with another name. The 20 characters replaced are exactly "/BaseFont
  // /Helvetica", and find hits the outer Type0 font first, so the descendant font keeps its name.
  auto vertical = [](const std::string& name) {
    std::string f = kVertical;
    return f.replace(f.find("/BaseFont /Helvetica"), 20, "/BaseFont /" + name);
  };
  // Fx (Xyz) is shown first and twice, so neither the order of use nor repeated use may show in
  // the notes.
  auto doc = Doc({"BT /Fx 9 Tf <0001> Tj /Fa 9 Tf <0001> Tj /Fx 9 Tf <0002> Tj ET"}, "",
                 {vertical("Xyz"), vertical("abc")}, "/Fx 8 0 R /Fa 9 0 R");
  EXPECT_EQ(PdfTextToPaths(doc.get(), {}).Notes,
            (std::vector<std::string>{"Schrift „abc“ mit senkrechter Schreibrichtung: Text bleibt stehen.",
                                      "Schrift „Xyz“ mit senkrechter Schreibrichtung: Text bleibt stehen."}));
}

TEST(TextToPaths, PrecisionAndSpacing) {
  ZEF_REQUIRE_FILES(kSans);
  // Returns the longest run of digits after a decimal point in the converted stream, which is the
  // precision the converter chose.
  auto decimals = [](const std::string& content) {
    TConverted r = Convert(content);
    size_t best = 0;
    for (size_t p = r.Content.find('.'); p != std::string::npos; p = r.Content.find('.', p + 1)) {
      size_t e = p + 1;
      while (e < r.Content.size() && std::isdigit(static_cast<unsigned char>(r.Content[e]))) ++e;
      // e stands on the first non-digit and p on the point, so ".125" gives 3.
      best = std::max(best, e - p - 1);
    }
    return best;
  };
  // The precision follows the scale of the page: enlarged 20 times, the coordinates need five
  // decimals, while at half size three are enough.
  EXPECT_EQ(decimals("20 0 0 20 0 0 cm BT /F1 0.77 Tf 0.1234567 0.1234567 Td (o) Tj ET"), 5u);
  EXPECT_EQ(decimals("0.5 0 0 0.5 0 0 cm BT /F1 0.77 Tf 0.1234567 0.1234567 Td (o) Tj ET"), 3u);
  // A TJ adjustment of 1000 moves back one em times the scaling: both glyphs coincide.
  TConverted tj = Convert("BT /F1 10 Tf 50 Tz [(l) 222 (l)] TJ ET");
  const size_t second = tj.Content.find(" f", 3);
  ASSERT_NE(second, std::string::npos);
  // Everything up to the first fill must equal everything after it, so the two glyphs are written
  // with identical coordinates and nothing follows the second.
  EXPECT_EQ(tj.Content.substr(0, tj.Content.find(" f") + 2), tj.Content.substr(tj.Content.find(" f") + 2));
  // Word spacing only after a code flagged as a word space.
  TConverted ws = Convert("BT /F1 10 Tf 100 Tw (l l) Tj ET");
  TConverted nows = Convert("BT /F1 10 Tf 0 Tw (l l) Tj ET");
  EXPECT_NE(ws.Content, nows.Content);
  EXPECT_EQ(Convert("").Content, "");
  // Depth 13 is the first level past the limit of 12: the stream comes back byte for byte and
  // counts as unchanged.
  const TConverted deep = Convert("BT /F1 12 Tf (Hi) Tj ET", 13);
  EXPECT_FALSE(deep.Changed);
  EXPECT_EQ(deep.Content, "BT /F1 12 Tf (Hi) Tj ET");
}

TEST(TextToPaths, FormsOncePerTextState) {
  ZEF_REQUIRE_FILES(kSans);
  // Form 26 selects its own font: ten pages, one conversion in its own stream.
  std::vector<std::string> pages(10, "q 1 0 0 1 50 50 cm /Own Do Q");
  // The form brings its own resources and sets its own font, so nothing it reads depends on the
  // page, and one result serves all ten pages.
  auto doc = Doc(pages, "/XObject << /Own 26 0 R >>",
                 {Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 3 0 R",
                         "BT /F1 10 Tf (own) Tj ET")});
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {});
  EXPECT_EQ(r.Forms, 1);
  EXPECT_EQ(r.Pages, 10);
  // The letters o, w and n give one fill each. They are found in object 26 itself, so the form was
  // rewritten in place rather than copied.
  EXPECT_EQ(Count(ToString(doc->StreamData(doc->ResolveStream(doc->GetObject(26)))), " f"), 3);

  // Form 8 uses the font the page set before the Do: one copy per font.
  auto inh = Doc({"BT /F1 10 Tf ET /In Do BT /F3 10 Tf ET /In Do"}, "/XObject << /In 8 0 R >>",
                 {Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "BT (x) Tj ET"),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
                 "/F3 9 0 R");
  TpdfTextToPathsReport ri = PdfTextToPaths(inh.get(), {});
  EXPECT_EQ(ri.Forms, 2);
  const std::string page = ToString(inh->GetPage(0)->ContentData());
  EXPECT_NE(page.find("/TP1 Do"), std::string::npos) << page;
  EXPECT_NE(page.find("/TP2 Do"), std::string::npos) << page;
  // With two copies in use, the original form object keeps its text.
  EXPECT_EQ(ToString(inh->StreamData(inh->ResolveStream(inh->GetObject(8)))), "BT (x) Tj ET");
}

// A form shared with a page that is not converted stays as it was there.
TEST(TextToPaths, SharedFormOfPageNotChosen) {
  ZEF_REQUIRE_FILES(kSans);
  // Two pages put the form at object 10. Both pages also share resources object 3, so the copy
  // must reach page 0 without changing what /Own means on page 1.
  auto doc = Doc({"/Own Do", "/Own Do"}, "/XObject << /Own 10 0 R >>",
                 {Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 4 0 R >> >>",
                         "BT /F1 10 Tf 10 10 Td (own) Tj ET")});
  // Page numbers in the list count from 0; an empty list, as used in other tests, converts all
  // pages.
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {0});
  EXPECT_EQ(r.Pages, 1);
  EXPECT_EQ(ToString(doc->StreamData(doc->ResolveStream(doc->GetObject(10)))), "BT /F1 10 Tf 10 10 Td (own) Tj ET");
  // Page 0 draws a converted copy under a new name, while the text extractor still finds "own" on
  // page 1.
  EXPECT_NE(ToString(doc->GetPage(0)->ContentData()).find("/TP1 Do"), std::string::npos);
  TpdfTextExtractor x(doc.get());
  EXPECT_EQ(Trim(x.PageText(doc->GetPage(0))), "");
  EXPECT_EQ(Trim(x.PageText(doc->GetPage(1))), "own");
}

TEST(TextToPaths, FontsRemovedExceptProtected) {
  ZEF_REQUIRE_FILES(kSans);
  // Page 0 has its own resources; page 1 shares object 3 and is not converted; the widget
  // on page 0 and the form's default resources keep their fonts.
  std::vector<std::string> more = {
      "<< /Font << /F1 4 0 R /FX 4 0 R >> >>",  // 10: resources of page 0
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AP << /N 12 0 R >> >>",
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /Fw 4 0 R >> >>",
             "BT /Fw 9 Tf (w) Tj ET"),
  };
  auto doc = Doc({"BT /F1 12 Tf (a) Tj ET", "BT /F1 12 Tf (b) Tj ET"}, "", more);
  // Replaces the shared resources of page 0 with object 10, so its fonts can go without touching
  // page 1, which stays on object 3.
  doc->GetPage(0)->Dict()->PutRef("Resources", 10, 0);
  doc->GetPage(0)->Dict()->Put("Annots", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(11, 0));
  int progress = 0;
  // The hook is global and the lambda refers to a local counter, so it must be cleared after the
  // call; otherwise a later conversion would write to a variable that no longer exists.
  PdfProgressHook = [&](int32_t, int32_t) { ++progress; };
  // The document has only pages 0 and 1, so 7 and -1 name no page and must be passed over.
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {0, 7, -1});
  PdfProgressHook = nullptr;
  EXPECT_EQ(progress, 2);
  // Entries are counted, not font objects: F1 and FX both point to object 4. With both gone,
  // object 10 loses its Font dictionary altogether.
  EXPECT_EQ(r.FontsRemoved, 2);
  EXPECT_FALSE(doc->ResolveDict(doc->GetObject(10))->Has("Font"));
  EXPECT_TRUE(doc->DictDict(doc->ResolveDict(doc->GetObject(3)), "Font")->Has("F2"));
  EXPECT_EQ(r.Notes,
            (std::vector<std::string>{
                "Formularfelder behalten ihre Schrift (1); ihre Darstellung wird beim Ausfüllen neu erzeugt.",
                "Schrift „Helvetica“ ist nicht eingebettet: Umrisse aus der Ersatzschrift wie in der Anzeige."}));
}

TEST(TextToPaths, Type3Glyphs) {
  // Glyph "a" paints a square in red after d1 (the colour goes); glyph "b" shows "a" and
  // itself through its own font: it must end, not recurse.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a "
      "9 0 R /b 10 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] "
      "/Resources << /Font << /T3 8 0 R >> >> >>";
  // Object 8 is the font, 9 the glyph "a" and 10 the glyph "b". The resources of the font name the
  // font itself, which is what lets "b" show itself.
  auto doc = Doc({"1 0 0 rg BT /T3 10 Tf 10 10 Td (aab) Tj ET"}, "",
                 {font, Stream("", "1000 0 0 0 750 750 d1 0 0 1 rg 0 0 750 750 re f"),
                  Stream("", "1000 0 d0 BT /T3 1000 Tf (ab) Tj ET")},
                 "/T3 8 0 R");
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {});
  EXPECT_EQ(r.Type3Glyphs, 3 + 1);  // the page's three and the "a" inside "b"
  const std::string page = ToString(doc->GetPage(0)->ContentData());
  // Each of the three glyphs shown on the page becomes one Do of a glyph form, wrapped in q and Q.
  EXPECT_EQ(Count(page, " Do Q"), 3) << page;
  // The shared resources had no XObject dictionary before; the conversion adds it to hold the
  // glyph forms.
  TpdfDict* xo = doc->DictDict(doc->ResolveDict(doc->GetObject(3)), "XObject");
  ASSERT_NE(xo, nullptr);
  TpdfStream* a = doc->ResolveStream(xo->Get("TP1"));
  ASSERT_NE(a, nullptr);
  // The d1 line and its rg are gone, so the square is painted in the colour set on the page, 1 0 0
  // rg.
  EXPECT_EQ(ToString(doc->StreamData(a)), " 0 0 750 750 re f");
  // The FontMatrix becomes part of the form's Matrix, so the glyph program can keep its units of
  // 1000 per em.
  EXPECT_EQ(doc->DictArray(a->Dict(), "Matrix")->NumberAt(0, 0), 0.001);
}

TEST(TextToPaths, HostileStreams) {
  ZEF_REQUIRE_FILES(kSans);
  // A form drawing itself, and forms 13 deep: bounded, and the Do stays.
  std::vector<std::string> forms;
  // Form i is object 8 + i and draws object 9 + i; the last one, object 21, draws itself. The
  // first form is at depth 1, so those at depths 1 to 12 each convert their one glyph and give the
  // expected 12.
  for (int i = 0; i < 14; ++i)
    forms.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X " +
                               std::to_string(i == 13 ? 8 + i : 9 + i) + " 0 R >> /Font << /F1 4 0 R >> >>",
                           "BT /F1 9 Tf (d) Tj ET /X Do"));
  auto doc = Doc({"/X Do"}, "/XObject << /X 8 0 R >>", forms);
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {});
  EXPECT_EQ(r.Glyphs, 12) << "forms below depth 12 stay";
  auto self = Doc({"/X Do"}, "/XObject << /X 8 0 R >>",
                  {Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X 8 0 R >> "
                          "/Font << /F1 4 0 R >> >>",
                          "BT /F1 9 Tf (s) Tj ET /X Do")});
  // A form that draws itself is converted once, not once for each level up to the depth limit.
  EXPECT_EQ(PdfTextToPaths(self.get(), {}).Glyphs, 1);
  // A million glyphs in one TJ stay linear.
  std::string tj = "BT /F1 1 Tf [";
  // Each round adds 1000 spaces and a small adjustment, which makes 1000 * 1000 glyphs in a single
  // array.
  for (int i = 0; i < 1000; ++i) tj += "(" + std::string(1000, ' ') + ") -1 ";
  auto big = Doc({tj + "] TJ ET"});
  // The clock is read after the document is built, so only the conversion and the reading of its
  // result count.
  const double cpu = CpuSeconds();
  PdfTextToPaths(big.get(), {});
  EXPECT_EQ(ToString(big->GetPage(0)->ContentData()).find("TJ"), std::string::npos);
  EXPECT_TRUE(NoHang(cpu));
}

// Outlines render where the text was; fonts and text are gone from the converted page only.
// A font without Widths becomes outlines where the display shows its glyphs: spaced by the
// program's advances (A 667, C 722), not by 500 each, so the picture stays as poppler draws it.
TEST(TextToPaths, FontWithoutWidthsKeepsItsSpacing) {
  ZEF_REQUIRE_FILES(kWidthlessFontFile);
  ZEF_REQUIRE_TOOLS("pdftoppm");
  // The argument is the number of the first extra object, 8 in a document of one page, and must
  // match the F3 reference below.
  const std::vector<std::string> font = WidthlessCffFont(8);
  ASSERT_EQ(font.size(), 3u);
  auto doc = Doc({"BT /F3 40 Tf 20 100 Td (ABCABCAB) Tj ET"}, "", font, "/F3 8 0 R");
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  // The conversion changes the document in place, so the picture to compare with has to be saved
  // first.
  doc->SaveToFile(in);
  // At size 40 an A advances 26.68 points with the program's 667 units but only 20 with 500, so
  // wrong spacing would drift further with each of the eight glyphs.
  const TpdfTextToPathsReport rep = PdfTextToPaths(doc.get(), {0});
  EXPECT_EQ(rep.Glyphs, 8);
  doc->SaveToFile(out);
  const TRaster before = RenderPage(in, 1, 72), after = RenderPage(out, 1, 72);
  ASSERT_GT(before.W, 0);
  int ink = 0;
  for (size_t i = 0; i < before.Rgb.size(); i += 3) ink += before.Rgb[i] < 128;
  // Guards against an empty page: two blank pictures would match perfectly and prove nothing.
  EXPECT_GT(ink, 500);
  // Comparing in both directions finds lost ink as well as added ink; each may reach one percent
  // of the dark pixels.
  EXPECT_LE(PixelsWithoutNearMatch(before, after, 102, 1), ink / 100);
  EXPECT_LE(PixelsWithoutNearMatch(after, before, 102, 1), ink / 100);
}

TEST(TextToPaths, OraclesOnEmbeddedFont) {
  ZEF_REQUIRE_FILES(kSans);
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftotext", "pdftoppm");
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  {
    auto doc = TpdfDocument::Create();
    // Both pages draw with the same font collection, so it is finished once, after the last canvas
    // and before the file is saved.
    TpdfWriterFonts fonts;
    for (int p = 0; p < 2; ++p) {
      TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 400, 300));
      TpdfCanvas canvas(&fonts, page);
      canvas.SetFont(fonts.FromFile(kSans, 0), 28);
      canvas.Text(30, 200, p == 0 ? "Umrisse statt Text" : "Seite 2 bleibt");
      canvas.SetFont(fonts.FromFile(kSans, 0), 11);
      canvas.Text(30, 100, "Kleine Schrift, quick brown fox");
      canvas.Finish();
    }
    fonts.Finish();
    doc->SaveToFile(in);
  }
  // The document is loaded again from the file, so the conversion works on embedded fonts as a
  // reader finds them, not on the writer's objects.
  auto doc = TpdfDocument::LoadFromFile(in);
  // A form field on page 1 keeps its font: its appearance is made again when it is filled.
  {
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Courier");
    auto res = std::make_unique<TpdfDict>();
    res->Put("Font", std::make_unique<TpdfDict>())->Put("Cr", doc->AddRef(std::move(font)));
    auto apDict = std::make_unique<TpdfDict>();
    apDict->PutName("Subtype", "Form");
    apDict->Put("BBox", TpdfArray::FromNumbers({0, 0, 100, 20}));
    apDict->Put("Resources", std::move(res));
    auto ap = std::make_unique<TpdfStream>(std::move(apDict), ToBytes("BT /Cr 10 Tf 2 5 Td (Feld) Tj ET"));
    auto widget = std::make_unique<TpdfDict>();
    widget->PutName("Type", "Annot");
    widget->PutName("Subtype", "Widget");
    widget->PutName("FT", "Tx");
    widget->PutText("T", "feld");
    widget->Put("Rect", TpdfArray::FromNumbers({30, 30, 130, 50}));
    // The appearance is its own object with its own Courier resource. It is not part of the page
    // content, so page fonts can be removed while this one stays.
    widget->Put("AP", std::make_unique<TpdfDict>())->Put("N", doc->AddRef(std::move(ap)));
    doc->GetPage(0)->Annotations(true)->Add(doc->AddRef(std::move(widget)));
  }
  // The baseline for the picture needs the field too; in.pdf was written before the field was
  // added and serves only for the text of page 2.
  const std::string withField = dir.File("field.pdf");
  doc->SaveToFile(withField);
  TpdfTextToPathsReport r = PdfTextToPaths(doc.get(), {0});
  // The two lines on page 1 hold 43 characters even without spaces, so 30 is a loose lower bound.
  // No font is substituted, since the embedded one supplies the outlines.
  EXPECT_GT(r.Glyphs, 30);
  EXPECT_EQ(r.Substituted, 0);
  doc->SaveToFile(out);
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  // The tools count pages from 1, so their page 1 is index 0 in the conversion call.
  const std::string fonts1 = RunProgram({"pdffonts", "-f", "1", "-l", "1", out}).Output;
  const std::string fonts2 = RunProgram({"pdffonts", "-f", "2", "-l", "2", out}).Output;
  EXPECT_EQ(fonts1.find("LiberationSans"), std::string::npos) << fonts1;
  EXPECT_NE(fonts1.find("Courier"), std::string::npos) << fonts1;
  EXPECT_NE(fonts2.find("LiberationSans"), std::string::npos) << fonts2;
  // Only the text of the form field is left on page 1; the lines drawn on the canvas can no longer
  // be extracted.
  EXPECT_EQ(Trim(RunProgram({"pdftotext", "-f", "1", "-l", "1", out, "-"}).Output), "Feld");
  EXPECT_EQ(RunProgram({"pdftotext", "-f", "2", "-l", "2", out, "-"}).Output,
            RunProgram({"pdftotext", "-f", "2", "-l", "2", in, "-"}).Output);
  // The same picture but for antialiasing and hinting at the edges of the glyphs (poppler
  // hints text, not paths: stems come out up to a pixel apart and in other greys); text
  // moved by two points would not pass.
  const TRaster before = RenderPage(withField, 1, 72), after = RenderPage(out, 1, 72);
  ASSERT_GT(before.W, 0);
  int ink = 0;
  for (size_t i = 0; i < before.Rgb.size(); i += 3) ink += before.Rgb[i] < 128;
  EXPECT_GT(ink, 500);
  EXPECT_LE(PixelsWithoutNearMatch(before, after, 102, 1), ink / 100);
  EXPECT_LE(PixelsWithoutNearMatch(after, before, 102, 1), ink / 100);
  // Tests the comparison itself: the same picture moved right by two pixels, two points at 72 dpi,
  // must miss by over ten times the allowance used above.
  TRaster shifted = before;
  for (int y = 0; y < before.H; ++y)
    for (int x = 0; x < before.W; ++x)
      for (int c = 0; c < 3; ++c) shifted.Rgb[(static_cast<size_t>(y) * before.W + x) * 3 + c] =
          x >= 2 ? before.At(x - 2, y)[c] : 255;
  EXPECT_GT(PixelsWithoutNearMatch(shifted, after, 102, 1), ink / 10);
}

}  // namespace zefPdf_TextToPaths_test
