/*
 * Builds small PDF pages in memory and checks which form fields the detector finds on them. Pages
 * come from raw content operators, or from canvas drawing with a real font where text has to be
 * measured. Some tests stop after TFieldDetector's path or text collection. Others take the
 * candidates of Run or the finished fields of PdfDetectFields, and one adds those fields, saves
 * the file and reads it back. The last group feeds extreme pages and limits CPU time. Coordinates
 * are PDF points with y growing upwards.
 */
#include "pdf/forms/zefPdf.FormDesign.Detect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FormOracle.h"

using namespace zef::test;

namespace {

// FlatPage loads this font without checking that it exists, so a test that draws text calls
// ZEF_REQUIRE_FILES on it first.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets the content stream directly and adds no font, so it suits path operators. The detector
// later works on a raw pointer, so the returned document must outlive it.
std::unique_ptr<TpdfDocument> PageWithContent(const std::string& AContent) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  doc->GetPage(0)->SetContentData(ToBytes(AContent), false);
  return doc;
}

// A flat A4 page drawn by ADraw with DejaVu Sans.
std::unique_ptr<TpdfDocument> FlatPage(const std::function<void(TpdfCanvas&, TpdfWriterFont*)>& ADraw,
                                       double AHeight = 842) {
  // The fonts object hands out the font pointer and is passed to the canvas, so it is created
  // before the canvas and outlives it.
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, AHeight));
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.FromFile(kDejaVu, 0);
  {
    // The inner block ends the canvas before fonts.Finish runs. Drawing must be complete before
    // the fonts are finished, and both must be done before a caller runs detection.
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.SetFont(font, 10);
    ADraw(c, font);
    c.Finish();
  }
  fonts.Finish();
  return doc;
}

// Turns a field into one line for failure messages. The kinds table relies on text, check box and
// radio having the enum values 0, 1 and 2; anything above ftRadio prints as "other" instead of
// reading past the array.
std::string Describe(const TpdfNewField& f) {
  const char* kinds[] = {"text", "check", "radio"};
  std::string s = std::string(f.FieldType <= ftRadio ? kinds[f.FieldType] : "other") + " " + f.Name + " [" +
                  PdfFormatReal(f.Rect.Left) + " " + PdfFormatReal(f.Rect.Bottom) + " " + PdfFormatReal(f.Rect.Right) +
                  " " + PdfFormatReal(f.Rect.Top) + "]";
  if (!f.Tooltip.empty()) s += " tip=" + f.Tooltip;
  if (f.Comb) s += " comb=" + std::to_string(f.MaxLen);
  if (!f.Value.empty()) s += " value=" + f.Value;
  if (!f.ExportValue.empty()) s += " export=" + f.ExportValue;
  if (f.Multiline) s += " multiline";
  return s;
}

// One expected field. The members with defaults come last, so a table row can stop after the
// tooltip when no comb, value or export value is expected.
struct TExpect {
  TpdfFieldType Type;
  std::string Name;
  TpdfRect Rect;
  std::string Tooltip;
  // Serves as flag and length together: 0 expects Comb to be false and MaxLen to be 0, while 5
  // expects a comb of five cells.
  int32_t CombLen = 0;
  std::string Value;
  std::string ExportValue;
};

// Compares by index, so the order of detection is part of the expectation. Multiline is not
// compared here; it shows up in the printed text and has its own check in the naming test.
void ExpectFields(const std::vector<TpdfNewField>& AGot, const std::vector<TExpect>& AWant, const std::string& ACase) {
  std::string got;
  for (const TpdfNewField& f : AGot) got += Describe(f) + "\n";
  // Must be an ASSERT: it leaves this function on a size mismatch, before the loop could index
  // past the end of AGot. The calling test carries on with its next case.
  ASSERT_EQ(AGot.size(), AWant.size()) << ACase << "\n" << got;
  for (size_t i = 0; i < AWant.size(); ++i) {
    const TpdfNewField& f = AGot[i];
    const TExpect& w = AWant[i];
    EXPECT_EQ(f.FieldType, w.Type) << ACase << " #" << i << "\n" << got;
    EXPECT_EQ(f.Name, w.Name) << ACase << " #" << i;
    // The tolerance absorbs rounding, since some expected edges are computed from measured text
    // widths while the detector works from the finished page.
    EXPECT_NEAR(f.Rect.Left, w.Rect.Left, 0.01) << ACase << " #" << i << "\n" << got;
    EXPECT_NEAR(f.Rect.Bottom, w.Rect.Bottom, 0.01) << ACase << " #" << i << "\n" << got;
    EXPECT_NEAR(f.Rect.Right, w.Rect.Right, 0.01) << ACase << " #" << i << "\n" << got;
    EXPECT_NEAR(f.Rect.Top, w.Rect.Top, 0.01) << ACase << " #" << i << "\n" << got;
    EXPECT_EQ(f.Tooltip, w.Tooltip) << ACase << " #" << i;
    EXPECT_EQ(f.Comb, w.CombLen > 0) << ACase << " #" << i;
    EXPECT_EQ(f.MaxLen, w.CombLen) << ACase << " #" << i;
    EXPECT_EQ(f.Value, w.Value) << ACase << " #" << i;
    EXPECT_EQ(f.ExportValue, w.ExportValue) << ACase << " #" << i;
    EXPECT_EQ(f.PageIndex, 0);
  }
}

// The order is left, bottom, right, top. The double parameters let callers pass int loop sums,
// which would be a narrowing error directly inside the braces.
TpdfRect R(double l, double b, double r, double t) { return TpdfRect{l, b, r, t}; }

}  // namespace

TEST(FormDetectLabels, CleanLabelAndSafeNames) {
  // A trailing colon or star goes, a question mark stays. The 41-character label is reduced to the
  // part after its colon, and the 42-character sentence without a colon to its last three words.
  const std::pair<const char*, const char*> clean[] = {
      {"Vorname: *", "Vorname"},
      {"Angaben zur antragstellenden Person: Name", "Name"},
      {"Bitte tragen Sie hier den vollen Namen ein", "vollen Namen ein"},
      {"Ein Text mit genau dreißig Ze:", "Ein Text mit genau dreißig Ze"},  // 30 code points, ß counts once
      {"  Straße / Hausnr.:  ", "Straße / Hausnr"},
      {"Haben Sie Kinder?", "Haben Sie Kinder?"},
      {"", ""},
  };
  for (const auto& [in, out] : clean) EXPECT_EQ(CleanLabel(in), out) << in;
  // Runs of other characters become one underscore, and none is left at either end. The limit is
  // 40 code points, not bytes: the umlaut row has 6 x 7 = 42 letters and keeps 40, which take 80
  // bytes in UTF-8. A name with nothing usable becomes empty.
  const std::pair<std::string, std::string> safe[] = {
      {"  Straße / Hausnr. ", "Straße_Hausnr"},
      {"***", ""},
      {std::string(50, 'a'), std::string(40, 'a')},
      {"Größe in cm²", "Größe_in_cm"},
      {"ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüß", "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäö"},
      {"_a__b_", "a_b"},
  };
  for (const auto& [in, out] : safe) EXPECT_EQ(PdfSafeFieldName(in), out) << in;
  // The squares share x and y from 5 to 10, so the area is 5 x 5 = 25. In the next check they only
  // touch at x = 10, which must count as no overlap.
  EXPECT_DOUBLE_EQ(OverlapArea(R(0, 0, 10, 10), R(5, 5, 20, 20)), 25);
  EXPECT_DOUBLE_EQ(OverlapArea(R(0, 0, 10, 10), R(10, 0, 20, 10)), 0);
}

TEST(FormDetectSort, ToleranceComparerStaysInRangeAndKeepsTies) {
  // A comparer with a 3 pt tolerance is not transitive; the sort must neither crash nor lose items.
  std::mt19937 rng(7);
  // The generator is seeded, but the standard leaves the distribution's algorithm to the library,
  // so the checks below compare properties and not particular values.
  std::uniform_real_distribution<double> d(0, 50);
  std::vector<std::pair<double, int>> v;
  for (int i = 0; i < 5000; ++i) v.emplace_back(d(rng), i);
  // Example of the broken transitivity: 0 ties with 2 and 2 ties with 4, yet 0 sorts before 4.
  // std::sort has undefined behaviour with such a comparer.
  auto fuzzy = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
    return std::fabs(a.first - b.first) > 3 && a.first < b.first;
  };
  auto sorted = v;
  zef::pdf::detail::DetSort(sorted, fuzzy);
  ASSERT_EQ(sorted.size(), v.size());
  // The second member is the item's original index, so a count of exactly 1 per index proves that
  // nothing was lost or duplicated.
  std::vector<int> seen(v.size());
  for (const auto& p : sorted) ++seen[static_cast<size_t>(p.second)];
  for (int n : seen) EXPECT_EQ(n, 1);
  auto again = v;
  zef::pdf::detail::DetSort(again, fuzzy);
  EXPECT_EQ(again, sorted);  // deterministic
  // With an ordinary comparer the sort must be stable: the three items with key 1 keep their order
  // 0, 1, 3 behind the item with key 0.
  std::vector<std::pair<double, int>> ties = {{1, 0}, {1, 1}, {0, 2}, {1, 3}};
  zef::pdf::detail::DetSort(ties, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(ties, (std::vector<std::pair<double, int>>{{0, 2}, {1, 0}, {1, 1}, {1, 3}}));
}

TEST(FormDetectCollect, PageDrawingBecomesSegmentsAndCircles) {
  struct TCase {
    const char* Content;
    size_t Segs;
    size_t Circles;
  };
  // The rows sit on both sides of each limit. A line of 1.9 pt is dropped and one of 2 pt is kept.
  // The 500 x 600 fill covers 300,000 of the page's 500,990 square points, more than half. The 45
  // degree matrix makes all four edges slanted. Operator s closes the path and yields a fourth
  // edge, while S leaves three.
  const TCase cases[] = {
      {"", 0, 0},
      {"1 1 1 rg 100 100 200 50 re f", 0, 0},                   // white fill only
      {"1 1 1 rg 100 100 200 50 re B", 4, 0},                   // stroked too
      {"100 100 200 50 re S", 4, 0},
      {"0.5 g 100 100 200 50 re f", 4, 0},
      {"0 0 595 842 re S", 0, 0},                               // covers the page
      {"0 0 500 600 re f", 0, 0},                               // filled, over half the page
      {"0.5 g 100 100 200 0.8 re f", 1, 0},                     // a bar
      {"q 0.7071 0.7071 -0.7071 0.7071 300 300 cm 0 0 100 50 re S Q", 0, 0},
      {"100 100 m 300 100 l 300 150 l 100 150 l s", 4, 0},
      {"100 100 m 300 100 l 300 150 l 100 150 l S", 3, 0},
      {"100 100 m 101.9 100 l S", 0, 0},
      {"100 100 m 102 100 l S", 1, 0},
      {"100 100 m 110 105 l S", 0, 0},                          // slanted
      {"110 105 m 110 110 105 110 105 110 c 100 110 100 105 100 105 c "
       "100 100 105 100 105 100 c 110 100 110 105 110 105 c h S", 0, 1},
      {"100 105 m 100 108 102 110 105 110 c 108 110 110 108 110 105 c 110 102 108 100 105 100 c "
       "102 100 100 102 100 105.4 c S", 0, 1},  // open, ends 0.4 apart
      {"100 100 m 104 104 l 100 104 100 100 100 100 c h S", 0, 0},   // 4 x 4: too small
      {"100 100 m 110 113 l 100 113 100 100 100 100 c h S", 0, 0},   // 10 x 13: not round
      {"100 100 m 122 122 l 100 122 100 100 100 100 c h S", 0, 0},   // 22 x 22: too big
  };
  for (const TCase& c : cases) {
    auto doc = PageWithContent(c.Content);
    // A new document and detector for each row, so nothing collected from one drawing can add to
    // the counts of the next.
    TFieldDetector det(doc.get(), 0);
    det.CollectPaths();
    EXPECT_EQ(det.Segs().size(), c.Segs) << c.Content;
    EXPECT_EQ(det.Circles().size(), c.Circles) << c.Content;
  }
  auto bar = PageWithContent("0.5 g 100 100 200 0.8 re f");
  TFieldDetector det(bar.get(), 0);
  det.CollectPaths();
  ASSERT_EQ(det.Segs().size(), 1u);
  EXPECT_TRUE(det.Segs()[0].Horz);
  // The filled bar reaches from y = 100 to 100.8 and becomes one line along its middle, at 100.4.
  EXPECT_NEAR(det.Segs()[0].Pos, 100.4, 1e-9);
  // Page indexes start at 0, so index 1 is out of range on a one-page document. The constructor
  // itself has to throw, before any collecting.
  EXPECT_THROW(TFieldDetector(bar.get(), 1), EpdfError);
}

// Runs text collection alone. Two underscores or four dots stay ordinary text, while five of
// either, or two ellipsis glyphs, are marked as a place to fill in. Marked characters do not
// appear in the phrases.
TEST(FormDetectCollect, FillRunsBoxGlyphsAndPhrases) {
  ZEF_REQUIRE_FILES(kDejaVu);
  auto doc = FlatPage([](TpdfCanvas& c, TpdfWriterFont*) {
    c.Text(50, 800, "Name:_____");
    c.Text(50, 780, "a__b");
    c.Text(50, 760, "....x.....");
    c.Text(50, 740, "\u2026\u2026");
    c.Text(50, 720, "\u2610 Ja");
    c.Text(50, 700, "eins");
    c.Text(100, 700, "zwei");  // over 15 pt away in 10 pt type: a new phrase
  });
  TFieldDetector det(doc.get(), 0);
  det.CollectText();
  std::string marks;
  // Writes the marks as a string, # for marked and - for unmarked, so that "Name:_____" must show
  // up as five dashes followed by five hashes.
  for (const TDetChar& ch : det.Chars()) marks += ch.Ch == " " ? " " : (ch.Marked ? "#" : "-");
  EXPECT_NE(marks.find("-----#####"), std::string::npos) << marks;
  EXPECT_NE(marks.find("----"), std::string::npos);
  std::vector<std::string> phrases;
  for (const TDetPhrase& p : det.Phrases()) phrases.push_back(p.Text);
  EXPECT_EQ(phrases, (std::vector<std::string>{"Name:", "a__b", "....x", "Ja", "eins", "zwei"}));
  size_t marked = 0;
  for (const TDetChar& ch : det.Chars()) marked += ch.Marked ? 1 : 0;
  // Five underscores, the five dots after the x, two ellipses and one box glyph.
  EXPECT_EQ(marked, 5u + 5u + 2u + 1u);
  // The box is cut from baseline and size.
  EXPECT_NEAR(det.Phrases()[0].R.Bottom, 800 - 1.5, 1e-6);
  // For 10 pt type the box reaches 0.15 x 10 = 1.5 below the baseline and 0.72 x 10 = 7.2 above
  // it. Expected field edges in later tests build on the same 0.15.
  EXPECT_NEAR(det.Phrases()[0].R.Top, 800 + 7.2, 1e-6);
}

TEST(FormDetectRun, FlatPagesGiveExpectedFields) {
  ZEF_REQUIRE_FILES(kDejaVu);
  // Want receives the canvas because several expected edges depend on TextWidth, which needs the
  // font in place.
  struct TCase {
    const char* Name;
    std::function<void(TpdfCanvas&, TpdfWriterFont*)> Draw;
    std::function<std::vector<TExpect>(TpdfCanvas&)> Want;
  };
  const std::vector<TCase> cases = {
      {"3 x 2 table",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         // Row 0 is the lower row, as y grows upwards, while the expected list starts with the
         // upper one: fields come top to bottom, then left to right.
         for (int row = 0; row < 2; ++row)
           for (int col = 0; col < 3; ++col)
             c.Rectangle(R(100 + 100 * col, 600 + 20 * row, 200 + 100 * col, 620 + 20 * row), false, true);
       },
       [](TpdfCanvas&) {
         // A box field is inset by 1 pt on each side, so the cell from 100 to 200 gives 101 to
         // 199. Without a label the name is "Feld", with _2, _3 and so on for repeats.
         return std::vector<TExpect>{{ftText, "Feld", R(101, 621, 199, 639), ""},
                                     {ftText, "Feld_2", R(201, 621, 299, 639), ""},
                                     {ftText, "Feld_3", R(301, 621, 399, 639), ""},
                                     {ftText, "Feld_4", R(101, 601, 199, 619), ""},
                                     {ftText, "Feld_5", R(201, 601, 299, 619), ""},
                                     {ftText, "Feld_6", R(301, 601, 399, 619), ""}};
       }},
      {"box with the label on top",
       [](TpdfCanvas& c, TpdfWriterFont* f) {
         c.Rectangle(R(100, 500, 300, 540), false, true);
         c.SetFont(f, 9);
         c.Text(103, 530, "Vorname");
       },
       [](TpdfCanvas&) {
         // The field ends below its label: the 9 pt text reaches down to 530 - 0.15 x 9 = 528.65,
         // and a gap of 1.5 leaves 527.15 as the top.
         return std::vector<TExpect>{{ftText, "Vorname", R(101, 501, 299, 530 - 1.35 - 1.5), "Vorname"}};
       }},
      {"box with Name: at its left",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         c.Rectangle(R(100, 400, 300, 430), false, true);
         c.Text(104, 412.15, "Name:");
       },
       [](TpdfCanvas& c) {
         const double right = 104 + c.TextWidth("Name:");
         // The label lies inside the box, so the left edge moves to 3 pt after the end of the
         // text. The other three sides keep the 1 pt inset.
         return std::vector<TExpect>{{ftText, "Name", R(right + 3, 401, 299, 429), "Name"}};
       }},
      {"five touching squares",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         // Five adjoining 12 pt squares form one comb field from 100 to 160 without inset. The
         // next case shows that two such squares remain separate check boxes.
         for (int k = 0; k < 5; ++k) c.Rectangle(R(100 + 12 * k, 300, 112 + 12 * k, 312), false, true);
       },
       [](TpdfCanvas&) { return std::vector<TExpect>{{ftText, "Feld", R(100, 300, 160, 312), "", 5}}; }},
      {"two squares",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         for (int k = 0; k < 2; ++k) c.Rectangle(R(100 + 12 * k, 300, 112 + 12 * k, 312), false, true);
       },
       [](TpdfCanvas&) {
         return std::vector<TExpect>{{ftCheckBox, "Kontrollkaestchen", R(100, 300, 112, 312), ""},
                                     {ftCheckBox, "Kontrollkaestchen_2", R(112, 300, 124, 312), ""}};
       }},
      {"free line of 19 pt", [](TpdfCanvas& c, TpdfWriterFont*) { c.Line(100, 200, 119, 200); },
       [](TpdfCanvas&) { return std::vector<TExpect>{}; }},
      {"free line of 20 pt", [](TpdfCanvas& c, TpdfWriterFont*) { c.Line(100, 200, 120, 200); },
       [](TpdfCanvas&) { return std::vector<TExpect>{{ftText, "Feld", R(100, 200, 120, 216), ""}}; }},
      {"underlined text",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         c.Text(100, 202, "Unterstrichen");
         c.Line(100, 200, 100 + c.TextWidth("Unterstrichen"), 200);
       },
       [](TpdfCanvas&) { return std::vector<TExpect>{}; }},
      {"long rule without label", [](TpdfCanvas& c, TpdfWriterFont*) { c.Line(100, 150, 576, 150); },
       [](TpdfCanvas&) { return std::vector<TExpect>{}; }},
      {"long rule after Unterschrift",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         // The same 476 pt rule as in the case before, which gave no field. The label at its left
         // is what makes it count as a line to write on.
         c.Text(20, 152, "Unterschrift");
         c.Line(100, 150, 576, 150);
       },
       [](TpdfCanvas&) {
         return std::vector<TExpect>{{ftText, "Unterschrift", R(100, 150, 576, 166), "Unterschrift"}};
       }},
      {"runs of underscores, dots and ellipses",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         c.Text(100, 700, "Name:__________");
         c.Text(100, 650, "Ort........");
         c.Text(300, 600, "\u2026\u2026");
       },
       [](TpdfCanvas& c) {
         // The field starts where the label ends and is as wide as the run itself. Its height goes
         // from 2 pt below the baseline to 13 above, so baseline 700 gives 698 to 713.
         const double n = 100 + c.TextWidth("Name:"), o = 100 + c.TextWidth("Ort");
         return std::vector<TExpect>{
             {ftText, "Name", R(n, 698, n + c.TextWidth("__________"), 713), "Name"},
             {ftText, "Ort", R(o, 648, o + c.TextWidth("........"), 663), "Ort"},
             {ftText, "Feld", R(300, 598, 300 + c.TextWidth("\u2026\u2026"), 613), ""}};
       }},
      {"ticked box glyph",
       [](TpdfCanvas& c, TpdfWriterFont* f) {
         c.SetFont(f, 12);
         c.Text(100, 500, "\u2611");
       },
       [](TpdfCanvas& c) {
         // The glyph is drawn at 12 pt but measured at 10 pt, since the loop below resets the font
         // before Want; hence the factor 1.2. The side is the glyph width held between 7.2 and
         // 10.2, and the square is centred on the glyph.
         const double w = 1.2 * c.TextWidth("\u2611"), d = std::min(std::max(w, 7.2), 10.2), cx = 100 + w / 2;
         return std::vector<TExpect>{
             {ftCheckBox, "Kontrollkaestchen", R(cx - d / 2, 498.8, cx + d / 2, 498.8 + d), "", 0, "On"}};
       }},
      {"three circles with labels",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         c.Text(50, 401.5, "Haben Sie Kinder?");
         const char* opts[] = {"Ja", "Nein", "Vielleicht"};
         for (int k = 0; k < 3; ++k) {
           c.Ellipse(R(200 + 60 * k, 400, 210 + 60 * k, 410), false, true);
           c.Text(213 + 60 * k, 401.5, opts[k]);
         }
       },
       [](TpdfCanvas&) {
         // Circles in one row share a field name, taken from the question at their left. The text
         // at the right of each circle becomes its export value.
         return std::vector<TExpect>{{ftRadio, "Haben_Sie_Kinder", R(200, 400, 210, 410), "", 0, "", "Ja"},
                                     {ftRadio, "Haben_Sie_Kinder", R(260, 400, 270, 410), "", 0, "", "Nein"},
                                     {ftRadio, "Haben_Sie_Kinder", R(320, 400, 330, 410), "", 0, "", "Vielleicht"}};
       }},
      {"circles without labels",
       [](TpdfCanvas& c, TpdfWriterFont*) {
         for (int k = 0; k < 3; ++k) c.Ellipse(R(200 + 60 * k, 400, 210 + 60 * k, 410), false, true);
       },
       [](TpdfCanvas&) {
         // With no text nearby the group falls back to the name "Auswahl" and the export values
         // are numbered from left to right.
         return std::vector<TExpect>{{ftRadio, "Auswahl", R(200, 400, 210, 410), "", 0, "", "1"},
                                     {ftRadio, "Auswahl", R(260, 400, 270, 410), "", 0, "", "2"},
                                     {ftRadio, "Auswahl", R(320, 400, 330, 410), "", 0, "", "3"}};
       }},
  };
  for (const TCase& tc : cases) {
    auto doc = TpdfDocument::Create();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfWriterFonts fonts;
    TpdfWriterFont* font = fonts.FromFile(kDejaVu, 0);
    std::vector<TExpect> want;
    {
      TpdfCanvas c(&fonts, doc->GetPage(0));
      c.SetFont(font, 10);
      tc.Draw(c, font);
      // A case may leave the font at 9 or 12 pt. Going back to 10 pt gives Want a fixed size to
      // measure with.
      c.SetFont(font, 10);
      want = tc.Want(c);
      c.Finish();
    }
    fonts.Finish();
    ExpectFields(PdfDetectFields(doc.get(), 0), want, tc.Name);
  }
}

// Compares detection on the same drawing with and without existing fields. These affect the result
// in two ways: their names are taken, and a widget lying on a candidate suppresses it.
TEST(FormDetectNaming, ExistingWidgetsAndNamesAreRespected) {
  ZEF_REQUIRE_FILES(kDejaVu);
  auto draw = [](TpdfCanvas& c, TpdfWriterFont*) {
    // The 42 pt box loses 1 pt at the top and bottom, which leaves 40; the 36 pt box below it
    // leaves 34.
    c.Rectangle(R(100, 600, 300, 642), false, true);  // a field 40 pt high: multi-line
    c.Rectangle(R(100, 500, 300, 536), false, true);  // 34 pt: one line
    c.Rectangle(R(100, 400, 300, 420), false, true);
  };
  auto doc = FlatPage(draw);
  std::vector<TpdfNewField> first = PdfDetectFields(doc.get(), 0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(first[0].Multiline);
  EXPECT_FALSE(first[1].Multiline);
  EXPECT_EQ(first[0].Name, "Feld");
  EXPECT_EQ(first[1].Name, "Feld_2");

  // A field "Feld" moves the names on; "feld" in other case does not collide.
  auto named = FlatPage(draw);
  PdfAddField(named.get(), TpdfNewField::Create(ftText, "Feld", 0, R(400, 100, 500, 120)));
  PdfAddField(named.get(), TpdfNewField::Create(ftText, "feld", 0, R(400, 150, 500, 170)));
  // A widget on the third box removes that candidate; one overlapping by 1 pt does not.
  PdfAddField(named.get(), TpdfNewField::Create(ftText, "w", 0, R(150, 405, 250, 415)));
  // The widget ends at x = 102 and the candidate begins at 101, so they share a strip 1 pt wide
  // and 40 pt high, too little to drop the candidate.
  PdfAddField(named.get(), TpdfNewField::Create(ftText, "edge", 0, R(50, 600, 102, 700)));
  std::vector<TpdfNewField> second = PdfDetectFields(named.get(), 0);
  ASSERT_EQ(second.size(), 2u);
  // "Feld" is taken, so numbering starts at _2. The lower-case "feld" uses up no number, otherwise
  // this name would move on as well.
  EXPECT_EQ(second[0].Name, "Feld_2");
  EXPECT_EQ(second[1].Name, "Feld_3");

  auto empty = PageWithContent("");
  EXPECT_TRUE(PdfDetectFields(empty.get(), 0).empty());
}

// Takes detected fields through PdfAddField and saving, then checks them with qpdf, with
// PdfReadFields and by detecting again on the saved file.
TEST(FormDetectEndToEnd, DetectedFieldsBecomeAWorkingForm) {
  ZEF_REQUIRE_FILES(kDejaVu);
  ZEF_REQUIRE_TOOLS("qpdf");
  auto doc = FlatPage([](TpdfCanvas& c, TpdfWriterFont* f) {
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col)
        c.Rectangle(R(100 + 100 * col, 700 + 20 * row, 200 + 100 * col, 720 + 20 * row), false, true);
    // The same label on two rows must give two radio groups, Geschlecht and Geschlecht_2. If they
    // shared one name, choosing a button in one row would affect the other.
    c.Text(50, 601.5, "Geschlecht:");
    c.Text(50, 571.5, "Geschlecht:");
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 2; ++k) {
        c.Ellipse(R(200 + 60 * k, 600 - 30 * row, 210 + 60 * k, 610 - 30 * row), false, true);
        c.Text(213 + 60 * k, 601.5 - 30 * row, k == 0 ? "m" : "w");
      }
    for (int k = 0; k < 5; ++k) c.Rectangle(R(100 + 12 * k, 500, 112 + 12 * k, 512), false, true);
    c.Text(100, 450, "Straße / Hausnr.:__________");
    c.SetFont(f, 12);
    c.Text(100, 400, "\u2611");
    c.SetFont(f, 10);
    c.Text(115, 401, "Einverstanden");
  });
  std::vector<TpdfNewField> fields = PdfDetectFields(doc.get(), 0);
  std::string names;
  for (const TpdfNewField& f : fields) names += Describe(f) + "\n";
  // Six table cells, four circles, one comb, one underscore run and one ticked box. Each circle
  // counts separately here, although PdfAddField later joins those with equal names.
  ASSERT_EQ(fields.size(), 6u + 4u + 1u + 1u + 1u) << names;
  for (const TpdfNewField& f : fields) PdfAddField(doc.get(), f);

  TTempDir dir;
  const std::string pdf = dir.File("detected.pdf");
  doc->SaveToFile(pdf);
  ExpectQpdfClean(pdf);
  TRunResult q = Python(
      "import json, subprocess, sys\n"
      "js = json.loads(subprocess.run(['qpdf', '--json=1', '--json-key=acroform', sys.argv[1]],"
      " capture_output=True).stdout)\n"
      "for f in js['acroform']['fields']:\n"
      "    print(f['fullname'], f['fieldtype'])\n",
      pdf);
  ASSERT_EQ(q.ExitCode, 0) << q.Output;
  // The comb has no label and follows the six cells as Feld_7. Check boxes and radio groups both
  // have the PDF field type /Btn, so the radio groups are counted separately below.
  for (const char* line : {"Feld /Tx\n", "Feld_6 /Tx\n", "Feld_7 /Tx\n", "Straße_Hausnr /Tx\n",
                           "Einverstanden /Btn\n", "Geschlecht /Btn\n", "Geschlecht_2 /Btn\n"})
    EXPECT_NE(q.Output.find(line), std::string::npos) << line << "\n" << q.Output << names;
  // Reads the document in memory, not the saved file. Two fields with two widgets each show that
  // the four circles were merged by name.
  std::vector<TpdfField> read = PdfReadFields(doc.get());
  int radios = 0;
  for (const TpdfField& f : read)
    if (f.FieldType == ftRadio) {
      ++radios;
      EXPECT_EQ(f.Widgets.size(), 2u) << f.FullName;
    }
  EXPECT_EQ(radios, 2);  // one group per row

  // The added widgets now lie on the drawn shapes, so a second detection must offer nothing and
  // cannot create duplicates.
  auto reopened = TpdfDocument::LoadFromFile(pdf);
  EXPECT_TRUE(PdfDetectFields(reopened.get(), 0).empty());
}

TEST(FormDetectHostile, TwoThousandLinePositionsSkipTheGrid) {
  {
    // 2,000 distinct line positions: the box search is skipped.
    // With a grid every 10 pt band between the two rules would be a box.
    std::string content = "30 0 m 30 20010 l S 300 0 m 300 20010 l S\n";
    // The lines lie at y = 10, 20, up to 20,000, and each spans the full 270 pt between the two
    // vertical rules. The result must be empty, so the lines may not come back as single write-on
    // lines either.
    for (int i = 0; i < 2000; ++i) {
      const std::string y = std::to_string(10 + 10 * i);
      content += "30 " + y + " m 300 " + y + " l S\n";
    }
    auto doc = PageWithContent(content);
    TFieldDetector det(doc.get(), 0);
    EXPECT_TRUE(det.Run().empty());
  }
}

TEST(FormDetectHostile, SelfDrawingForm) {
  {
    // A form XObject that draws itself, once and fifty times over.
    for (int times : {1, 50}) {
      std::string body;
      // The self-calls come before the rectangle, so the recursion is entered before a level has
      // drawn anything of its own.
      for (int i = 0; i < times; ++i) body += "/Fm0 Do\n";
      body += "10 10 100 20 re S\n";
      // The array position gives the object number: object 4 is the page content and object 5 the
      // form, whose own resources map /Fm0 back to object 5.
      const std::string pdf = MakePdf(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Fm0 5 0 R "
           ">> >> >>",
           "<< /Length 7 >>\nstream\n/Fm0 Do\nendstream",
           "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm0 5 0 R >> >> /Length " +
               std::to_string(body.size()) + " >>\nstream\n" + body + "endstream"});
      auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
      TFieldDetector det(doc.get(), 0);
      // Taken after loading, so the limit covers path collection alone.
      const double before = CpuSeconds();
      det.CollectPaths();
      EXPECT_TRUE(NoHang(before));
      if (times == 1) {
        // Each level adds one rectangle of 4 segments, and 4 x 4 = 16. With fifty calls per level
        // the fourth level alone could mean 50 x 50 x 50 = 125,000 draws, so that round checks
        // time and not a count.
        EXPECT_EQ(det.Segs().size(), 16u);  // four levels of the form
      }
    }
  }
}

TEST(FormDetectHostile, TwoHundredThousandSegments) {
  {
    // 200,000 segments: 2,000 random staircases of 100 steps of 25 to 35 pt.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> x(0, 560), y(0, 800), step(25, 35), sign(0, 1);
    std::string content;
    content.reserve(200000 * 12);
    for (int p = 0; p < 2000; ++p) {
      int cx = x(rng), cy = y(rng);
      content += std::to_string(cx) + " " + std::to_string(cy) + " m";
      for (int k = 0; k < 100; ++k) {
        // Even steps move x and odd steps move y, so every segment is horizontal or vertical and,
        // at 25 pt or more, far above the 2 pt minimum. Coordinates may leave the page or turn
        // negative.
        const int d = sign(rng) ? step(rng) : -step(rng);
        (k % 2 ? cy : cx) += d;
        content += " " + std::to_string(cx) + " " + std::to_string(cy) + " l";
      }
      content += " S\n";
    }
    auto doc = PageWithContent(content);
    const double before = CpuSeconds();
    TFieldDetector det(doc.get(), 0);
    const std::vector<TDetCand> cands = det.Run();
    EXPECT_TRUE(NoHang(before));
    // Only an upper bound, because the number of candidates depends on the random layout, which
    // can differ between standard libraries.
    EXPECT_LT(cands.size(), 200000u);
  }
}

TEST(FormDetectHostile, FiftyThousandCharacters) {
  ZEF_REQUIRE_FILES(kDejaVu);
  auto doc = FlatPage([](TpdfCanvas& c, TpdfWriterFont*) {
    std::string row;
    // Three underscores are enough for a run, so each row of 100 characters holds 20 runs, each
    // with "ab" in front of it.
    for (int k = 0; k < 20; ++k) row += "ab___";
    // The last baseline is 10 + 12 x 499 = 5998, which is why the page is made 6100 pt high.
    for (int i = 0; i < 500; ++i) c.Text(10, 10 + 12 * i, row);
  }, 6100);
  const double before = CpuSeconds();
  TFieldDetector det(doc.get(), 0);
  const std::vector<TDetCand> cands = det.Run();
  EXPECT_EQ(det.Chars().size(), 50000u);
  EXPECT_TRUE(NoHang(before));
  // Each run gives exactly one candidate, 10,000 in all: neighbouring runs are not joined and none
  // is lost.
  EXPECT_EQ(cands.size(), 500u * 20u);
}
