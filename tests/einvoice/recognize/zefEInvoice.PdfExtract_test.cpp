#include "einvoice/recognize/zefEInvoice.PdfExtract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Ocr.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/EInvoiceTestSupport.h"
#include "tests/pdf/HostileContent.h"

namespace {

using zef::test::ToBytes;

struct TPageSpec {
  TPageSpec(std::string AContent, int32_t ARotate = 0, std::string ACropBox = "", std::string AXObjects = "")
      : Content(std::move(AContent)), Rotate(ARotate), CropBox(std::move(ACropBox)), XObjects(std::move(AXObjects)) {}
  std::string Content;
  int32_t Rotate;
  std::string CropBox;   // "" for none
  std::string XObjects;  // entries of the page's XObject dictionary
};

// Helvetica's ascender and descender, as producers write them: the glyph boxes of every reader
// then have the same height.
std::string Descriptor(const std::string& AName) {
  return "/FontDescriptor << /Type /FontDescriptor /FontName /" + AName +
         " /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 "
         "/StemV 88 >>";
}

// Objects 1 catalog, 2 page tree, 3 Helvetica, 4 Helvetica-Bold, then the extra objects
// (5, 6, ...), then a page and its content per page.
std::string MakeDoc(const std::vector<TPageSpec>& APages, const std::vector<std::string>& AExtra = {}) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + Descriptor("Helvetica") + " >>",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold " +
                                       Descriptor("Helvetica-Bold") + " >>"};
  for (const auto& e : AExtra) objs.push_back(e);
  std::string kids;
  for (const auto& p : APages) {
    const size_t pageNum = objs.size() + 1;
    kids += std::to_string(pageNum) + " 0 R ";
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]";
    if (!p.CropBox.empty()) page += " /CropBox [" + p.CropBox + "]";
    if (p.Rotate != 0) page += " /Rotate " + std::to_string(p.Rotate);
    page += " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> /XObject << " + p.XObjects + " >> >> /Contents " +
            std::to_string(pageNum + 1) + " 0 R >>";
    objs.push_back(page);
    objs.push_back("<< /Length " + std::to_string(p.Content.size()) + " >>\nstream\n" + p.Content + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + " >>";
  return zef::test::MakePdf(objs);
}

std::string FormObject(const std::string& AContent, const std::string& AExtra = "") {
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 600 900] " + AExtra + " /Length " +
         std::to_string(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream";
}

std::unique_ptr<TpdfDocument> Load(const std::string& APdf) { return TpdfDocument::LoadFromBytes(ToBytes(APdf)); }

std::string RuleText(const TeiRule& R) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s %.2f %.2f %.2f %.2f", R.Horizontal ? "H" : "V", R.R.Left, R.R.Bottom, R.R.Right,
                R.R.Top);
  std::string s = buf;
  // "-0.00" and "0.00" are the same place.
  for (size_t p; (p = s.find("-0.00")) != std::string::npos;) s.erase(p, 1);
  return s;
}

std::set<std::string> RulesOf(TpdfDocument* ADoc, int32_t APage = 0) {
  TpdfPage* page = ADoc->GetPage(APage);
  std::set<std::string> r;
  for (const auto& rule : PageRules(ADoc, page, EiPageMatrix(page))) r.insert(RuleText(rule));
  return r;
}

TEST(EiPdfExtract, PageMatrixAndRectangleMappings) {
  {
    auto doc = Load(MakeDoc({{"", 90, "0 0 595 842"}}));
    const TpdfPoint p = EiPageMatrix(doc->GetPage(0)).Apply(100, 700);
    EXPECT_NEAR(p.X, 700, 1e-9);
    EXPECT_NEAR(p.Y, 495, 1e-9);
    auto layout = EiEmptyLayout(doc.get());
    ASSERT_EQ(layout->Pages().size(), 1u);
    EXPECT_EQ(layout->Pages()[0]->Width, 842);
    EXPECT_EQ(layout->Pages()[0]->Height, 595);
  }
  struct {
    int32_t Rotate;
    double X, Y;  // where user (100, 700) lands, crop box [10 20 585 832]
  } cases[] = {{0, 90, 680}, {90, 680, 485}, {180, 485, 132}, {270, 132, 90}, {-90, 132, 90}};
  const TpdfRect r = TpdfRect::Create(100, 200, 300, 250);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rotate);
    auto doc = Load(MakeDoc({{"", c.Rotate, "10 20 585 832"}}));
    const TpdfPoint p = EiPageMatrix(doc->GetPage(0)).Apply(100, 700);
    EXPECT_NEAR(p.X, c.X, 1e-9);
    EXPECT_NEAR(p.Y, c.Y, 1e-9);
    const TeiRect l = EiPdfToLayoutRect(doc.get(), 0, r);
    EXPECT_LE(l.Left, l.Right);
    EXPECT_LE(l.Bottom, l.Top);
    const TpdfRect back = EiLayoutToPdfRect(doc.get(), 0, l);
    EXPECT_NEAR(back.Left, r.Left, 1e-9);
    EXPECT_NEAR(back.Bottom, r.Bottom, 1e-9);
    EXPECT_NEAR(back.Right, r.Right, 1e-9);
    EXPECT_NEAR(back.Top, r.Top, 1e-9);
  }
}

TEST(EiPdfExtract, BoldFontNames) {
  struct {
    const char* Name;
    bool Bold;
  } cases[] = {{"ABCDEF+Arial-BoldMT", true}, {"Helvetica,B", true},  {"TimesNewRoman", false}, {"Arial,Bold", true},
               {"ArialMT", false},            {"Roboto-Black", true}, {"Futura-Heavy", true},   {"Frutiger-BD", true},
               {"Inter-SemiBold", true},      {"Bodoni", false},      {"", false}};
  for (const auto& c : cases) EXPECT_EQ(EiIsBoldFontName(c.Name), c.Bold) << c.Name;
}

TEST(EiPdfExtract, RulesFromPathOperators) {
  struct {
    const char* Content;
    std::set<std::string> Rules;
  } cases[] = {
      {"50 400 m 64 400 l S", {}},
      {"50 400 m 65 400 l S", {"H 50.00 399.50 65.00 400.50"}},
      {"100 100 m 100 107.9 l S", {}},
      {"100 100 m 100 108 l S", {"V 99.50 100.00 100.50 108.00"}},
      {"100 100 100 1.5 re f", {"H 100.00 100.25 200.00 101.25"}},
      {"100 100 100 20 re f",
       {"H 100.00 99.50 200.00 100.50", "H 100.00 119.50 200.00 120.50", "V 99.50 100.00 100.50 120.00",
        "V 199.50 100.00 200.50 120.00"}},
      {"100 100 100 5 re f", {"H 100.00 99.50 200.00 100.50", "H 100.00 104.50 200.00 105.50"}},
      {"100 100 m 300 100 l n", {}},
      {"100 100 200 50 re W n 0 0 m 0 0 l S", {}},
      {"0 0 m 100 100 l S", {}},
      {"10 10 m 200 10 l 200 300 l h S", {"H 10.00 9.50 200.00 10.50", "V 199.50 10.00 200.50 300.00"}},
      {"10 10 m 200 10 l 200 300 l s", {"H 10.00 9.50 200.00 10.50", "V 199.50 10.00 200.50 300.00"}},
      {"200 0 l S", {"H 0.00 -0.50 200.00 0.50"}},  // before any m the current point is the origin
      {"2 0 0 2 0 0 cm 10 10 m 30 10 l S", {"H 20.00 19.50 60.00 20.50"}},
      {"q 1 0 0 1 0 50 cm Q Q 10 10 m 30 10 l S", {"H 10.00 9.50 30.00 10.50"}},
      {"10 10 m 30 10 l 1 0 0 1 0 5 cm S", {"H 10.00 14.50 30.00 15.50"}},  // the painting CTM counts
            // A curve leaves the current point where it was.
      {"10 10 m 50 10 l 60 20 70 20 80 10 c 120 10 l S", {"H 10.00 9.50 50.00 10.50", "H 50.00 9.50 120.00 10.50"}},
      {"10 10 m 30 10 l S 1 1 1 1 re x y z 5 5 m S", {"H 10.00 9.50 30.00 10.50"}},
  };
  for (const auto& c : cases) {
    auto doc = Load(MakeDoc({{c.Content}}));
    EXPECT_EQ(RulesOf(doc.get()), c.Rules) << c.Content;
  }
  // A line inside a form translated by (0, 100) lies 100 points higher; forms without a
  // subtype of Form, and missing names, add nothing.
  auto doc = Load(MakeDoc({{"/X1 Do /X2 Do /Nix Do", 0, "", "/X1 5 0 R /X2 6 0 R"}},
                          {FormObject("72 300 m 400 300 l S", "/Matrix [1 0 0 1 0 100]"),
                           "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 3 >>\nstream\nabc\nendstream"}));
  EXPECT_EQ(RulesOf(doc.get()), (std::set<std::string>{"H 72.00 399.50 400.00 400.50"}));
}

// The rule sets of our walk and of mutool's trace (device space, forms and rotation in its
// transforms) agree on pages of every rotation with an offset crop box.
TEST(EiPdfExtract, RulesAgreeWithMutoolTrace) {
  ZEF_REQUIRE_TOOLS("mutool");
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  const std::string content =
      "0.5 w 72 650 m 300 650 l S 50 100 200 50 re f 60 600 100 1.5 re f 300 300 1.2 200 re f "
      "q 100 100 200 300 re W n 20 20 m 500 20 l n Q 80 500 m 80 560 l 300 560 l S "
      "q 1 0 0 1 30 40 cm 100 700 m 200 700 l S Q 400 100 m 410 105 l S /X1 Do";
  const std::vector<std::string> extra = {FormObject("72 300 m 400 300 l S 90 200 100 40 re S", "/Matrix [1 0 0 1 0 100]")};
  zef::test::TTempDir tmp;
  for (int32_t rotate : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotate);
    const std::string pdf = MakeDoc({{content, rotate, "10 20 585 832", "/X1 5 0 R"}}, extra);
    const std::string path = tmp.File("rules" + std::to_string(rotate) + ".pdf");
    zef::test::WriteText(path, pdf);
    auto run = zef::test::RunProgram(
        {"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/trace_rules.py", path, "1"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::set<std::string> expected;
    std::istringstream lines(run.Output);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && (line[0] == 'H' || line[0] == 'V')) expected.insert(line);
    auto doc = Load(pdf);
    EXPECT_EQ(RulesOf(doc.get()), expected);
    EXPECT_GE(expected.size(), 12u);
  }
}

struct TPopplerWord {
  double XMin, YMin, XMax, YMax;
  std::string Text;
};

std::vector<TPopplerWord> PopplerWords(const std::string& APath) {
  auto run = zef::test::RunProgram({"pdftotext", "-cropbox", "-bbox-layout", APath, "-"});
  std::vector<TPopplerWord> words;
  static const std::regex re(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(run.Output.begin(), run.Output.end(), re); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return words;
}

std::string CollapseSpaces(const std::string& AText) {
  std::string r;
  for (char c : AText) {
    if (c == ' ' || c == '\t') {
      if (!r.empty() && r.back() != ' ') r += ' ';
    } else {
      r += c;
    }
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

const char* kInvoiceText =
    "BT /F2 16 Tf 72 540 Td (Rechnung) Tj ET "
    "BT /F1 10 Tf 72 510 Td (Muster GmbH, Hauptstr. 5, 12345 Berlin) Tj ET "
    "BT /F1 10 Tf 72 480 Td (Rechnungsnummer:) Tj 150 0 Td (RE-2024-0815) Tj ET "
    "BT /F1 10 Tf 72 465 Td (Rechnungsdatum:) Tj 150 0 Td (17.12.2024) Tj ET "
    "BT /F1 10 Tf 72 420 Td (Pos) Tj 40 0 Td (Beschreibung) Tj 200 0 Td (Menge) Tj 80 0 Td (Betrag) Tj ET "
    "BT /F1 10 Tf 72 405 Td (1) Tj 40 0 Td (Beratung Projekt) Tj 200 0 Td (10) Tj 80 0 Td (1.500,00) Tj ET "
    "BT /F1 10 Tf 72 390 Td (2) Tj 40 0 Td (Reisekosten) Tj 200 0 Td (1) Tj 80 0 Td (234,50) Tj ET "
    "BT /F1 10 Tf 312 350 Td (Summe netto) Tj 120 0 Td (1.734,50) Tj ET "
    "BT /F1 10 Tf 312 335 Td (MwSt 19%) Tj 120 0 Td (329,56) Tj ET "
    "BT /F2 10 Tf 312 320 Td (Gesamt) Tj 120 0 Td (2.064,06) Tj ET "
    "BT /F1 8 Tf 72 40 Td (IBAN DE02 1203 0000 0000 2020 51) Tj ET ";

// The content of a page of rotation ARotate and crop box [10 20 585 832] that shows AContent
// upright: the displayed page's coordinates turned back into user space.
std::string Upright(int32_t ARotate, const std::string& AContent) {
  const double cl = 10, cb = 20, w = 575, h = 812;
  std::ostringstream cm;
  switch (ARotate) {
    case 90: cm << "0 1 -1 0 " << w + cl << " " << cb; break;
    case 180: cm << "-1 0 0 -1 " << w + cl << " " << h + cb; break;
    case 270: cm << "0 -1 1 0 " << cl << " " << h + cb; break;
    default: cm << "1 0 0 1 " << cl << " " << cb; break;
  }
  return "q " + cm.str() + " cm " + AContent + " Q";
}

// Our words, mapped into the displayed page, sit where poppler puts them, and the lines read
// in pdftotext's layout order, on pages of every rotation.
TEST(EiPdfExtract, WordsAgreeWithPoppler) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  zef::test::TTempDir tmp;
  for (int32_t rotate : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotate);
    const std::string pdf = MakeDoc({{Upright(rotate, kInvoiceText), rotate, "10 20 585 832"}});
    const std::string path = tmp.File("words" + std::to_string(rotate) + ".pdf");
    zef::test::WriteText(path, pdf);
    auto doc = Load(pdf);
    auto layout = EiPdfLayout(doc.get());
    const TeiPageLayout& page = *layout->Pages()[0];
    std::vector<TeiTextWord> ours;
    for (const auto& line : page.Lines())
      for (const auto& w : line->Words) ours.push_back(w);
    std::vector<TPopplerWord> theirs = PopplerWords(path);
    ASSERT_EQ(ours.size(), theirs.size());
    // Match by text and place: every word of ours has a poppler word of the same text within 0.5.
    size_t matched = 0;
    for (const auto& w : ours) {
      const double yMin = page.Height - w.R.Top, yMax = page.Height - w.R.Bottom;
      for (const auto& p : theirs) {
        if (p.Text != w.Text) continue;
        if (std::fabs(p.XMin - w.R.Left) <= 0.5 && std::fabs(p.XMax - w.R.Right) <= 0.5 &&
            std::fabs(p.YMin - yMin) <= 0.5 && std::fabs(p.YMax - yMax) <= 0.5) {
          ++matched;
          break;
        }
      }
    }
    EXPECT_EQ(matched, ours.size());

    auto run = zef::test::RunProgram({"pdftotext", "-cropbox", "-layout", path, "-"});
    std::vector<std::string> theirLines, ourLines;
    std::istringstream in(run.Output);
    for (std::string line; std::getline(in, line);)
      if (!CollapseSpaces(line).empty() && line != "\f") theirLines.push_back(CollapseSpaces(line));
    for (const auto& line : page.Lines()) ourLines.push_back(CollapseSpaces(line->Text));
    EXPECT_EQ(ourLines, theirLines);
  }
}

TEST(EiPdfExtract, RunsAndNoTextPages) {
  // Characters R, e, c of size 10, placed one by one with gaps after each glyph's advance.
  auto place = [](double AGap, double ASecondSize = 10) {
    const double r = 7.22, e = 5.56 * ASecondSize / 10;
    std::ostringstream s;
    s << "BT /F1 10 Tf 1 0 0 1 100 700 Tm (R) Tj /F1 " << ASecondSize << " Tf 1 0 0 1 " << 100 + r + AGap
      << " 700 Tm (e) Tj /F1 10 Tf 1 0 0 1 " << 100 + r + AGap + e + AGap << " 700 Tm (c) Tj ET";
    return s.str();
  };
  struct {
    std::string Content;
    std::vector<std::string> Words;
  } cases[] = {
      {place(0.5), {"Rec"}},
      {place(1.3), {"R", "e", "c"}},
      {place(0.5, 10.005), {"Rec"}},
  };
  for (const auto& c : cases) {
    auto doc = Load(MakeDoc({{c.Content}}));
    auto layout = EiPdfLayout(doc.get());
    ASSERT_EQ(layout->Pages()[0]->Lines().size(), 1u) << c.Content;
    std::vector<std::string> words;
    for (const auto& w : layout->Pages()[0]->Lines()[0]->Words) words.push_back(w.Text);
    EXPECT_EQ(words, c.Words) << c.Content;
  }
  // Sizes 10 and 12 make two runs; the line takes the size of the first class to lead.
  {
    auto doc = Load(MakeDoc({{place(0.5, 12)}}));
    auto layout = EiPdfLayout(doc.get());
    EXPECT_EQ(layout->Pages()[0]->Lines()[0]->FontSize, 10);
  }

  auto doc = Load(MakeDoc({{"BT /F1 10 Tf 300 40 Td (1/3) Tj ET"},
                           {"BT /F2 12 Tf 72 700 Td (Rechnung) Tj ET"},
                           {"BT /F1 10 Tf 72 700 Td (    ) Tj ET"},
                           {"BT /F1 10 Tf 72 700 Td (abcd) Tj 0 -20 Td (e) Tj ET"}}));
  std::vector<int32_t> noText;
  auto layout = EiExtractLayout(doc.get(), noText);
  EXPECT_EQ(noText, (std::vector<int32_t>{0, 2}));
  ASSERT_EQ(layout->Pages()[0]->Lines().size(), 1u);  // the few items stay
  EXPECT_EQ(layout->Pages()[0]->Lines()[0]->Text, "1/3");
  EXPECT_TRUE(layout->Pages()[1]->Lines()[0]->Bold);
  EXPECT_EQ(layout->Pages()[1]->Lines()[0]->FontSize, 12);
  EXPECT_FALSE(layout->Pages()[0]->Lines()[0]->Bold);
  EXPECT_EQ(layout->Pages()[3]->Lines().size(), 2u);
}

TEST(EiPdfExtract, TextSetUprightStaysOutOfTheLines) {
  // A sidebar running up the margin beside three rows would give each row a letter of its own.
  const std::string rows =
      "BT /F1 10 Tf 72 700 Td (Beratung 95,00) Tj 0 -12 Td (Reise 40,00) Tj 0 -12 Td (Material 12,50) Tj ET\n";
  const std::string sidebar = "BT /F1 8 Tf 0 1 -1 0 40 640 Tm (Beispielrechnung) Tj ET";
  // On a page turned a quarter, text set upright in the file reads across the page as shown.
  const std::string turned = "BT /F1 10 Tf 0 1 -1 0 300 100 Tm (Rechnung) Tj ET";
  auto doc = Load(MakeDoc({{rows + sidebar}, {turned, 90}}));
  auto layout = EiPdfLayout(doc.get());
  std::vector<std::string> texts;
  for (const auto& l : layout->Pages()[0]->Lines()) texts.push_back(l->Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Beratung 95,00", "Reise 40,00", "Material 12,50"}));
  ASSERT_EQ(layout->Pages()[1]->Lines().size(), 1u);
  EXPECT_EQ(layout->Pages()[1]->Lines()[0]->Text, "Rechnung");
}

TEST(EiPdfExtract, HostilePages) {
  // 200,000 runs on one page: line grouping looks only at nearby lines.
  {
    std::string content = "BT /F1 1 Tf";
    for (int row = 0; row < 400; ++row) {
      content += " 1 0 0 1 10 " + std::to_string(820 - 2 * row) + " Tm";
      for (int col = 0; col < 500; ++col) content += " (x) Tj 1.1 0 Td";
    }
    content += " ET";
    auto doc = Load(MakeDoc({{content}}));
    auto layout = EiPdfLayout(doc.get());
    size_t words = 0;
    for (const auto& line : layout->Pages()[0]->Lines()) words += line->Words.size();
    EXPECT_EQ(layout->Pages()[0]->Lines().size(), 400u);
    EXPECT_EQ(words, 200000u);
  }
  // Forms nested 9 deep, each calling itself 10 times: the walk budget ends the page, which
  // keeps the rule found before.
  {
    std::string self;
    for (int i = 0; i < 10; ++i) self += "/X1 Do ";
    auto doc = Load(MakeDoc({{"10 10 m 200 10 l S /X1 Do", 0, "", "/X1 5 0 R"}},
                            {FormObject(self, "/Resources << /XObject << /X1 5 0 R >> >>")}));
    auto layout = EiPdfLayout(doc.get());
    EXPECT_EQ(layout->Pages()[0]->Rules.size(), 1u);
    // The same form drawing a line stops at the rule limit instead.
    auto lines = Load(MakeDoc({{"/X1 Do", 0, "", "/X1 5 0 R"}},
                              {FormObject("10 10 m 200 10 l S " + self, "/Resources << /XObject << /X1 5 0 R >> >>")}));
    const size_t n = RulesOf(lines.get()).size();
    EXPECT_EQ(n, 1u);  // one place, many copies
    TpdfPage* page = lines->GetPage(0);
    const size_t copies = PageRules(lines.get(), page, EiPageMatrix(page)).size();
    EXPECT_GT(copies, TeiRuleLimits::kMaxRules);
    EXPECT_LT(copies, TeiRuleLimits::kMaxRules + 20);
  }
}

// ---- OCR ------------------------------------------------------------------------

TpdfPageRgbaRaster FakeRaster(int32_t AWidth, int32_t AHeight, std::vector<int32_t>* ACalls = nullptr) {
  return [=](int32_t APage, double, int32_t& W, int32_t& H) {
    if (ACalls) ACalls->push_back(APage);
    W = AWidth;
    H = AHeight;
    return TBytes(static_cast<size_t>(AWidth) * AHeight * 4 > 64 ? 64 : static_cast<size_t>(AWidth) * AHeight * 4);
  };
}

TpdfOcrEngine FakeEngine(TpdfOcrResult AResult) {
  return [=](const TBytes&, int32_t, int32_t, const std::string&) { return AResult; };
}

TEST(EiOcrLayout, MapsScalesAndRates) {
  const std::string a4 = MakeDoc({{""}});
  // 300 dpi on an unrotated A4 page: pixels (300, 600)-(500, 650) are points (72, 686)-(120, 698).
  {
    auto doc = Load(a4);
    TpdfOcrResult r{2480, 3508, {{"Rechnung", 300, 600, 500, 650}}};
    auto layout = EiOcrLayout(doc.get(), FakeEngine(r), FakeRaster(2480, 3508), "de", false, nullptr, 300);
    ASSERT_EQ(layout->Pages()[0]->Lines().size(), 1u);
    const TeiTextLine& line = *layout->Pages()[0]->Lines()[0];
    EXPECT_NEAR(line.R.Left, 72, 1e-9);
    EXPECT_NEAR(line.R.Right, 120, 1e-9);
    EXPECT_NEAR(line.R.Bottom, 686, 1e-9);
    EXPECT_NEAR(line.R.Top, 698, 1e-9);
    // Capitals above and a descender below: the box is 0.9 em high, the baseline 0.2 em above its foot.
    EXPECT_NEAR(line.Words[0].FontSize, 12 / 0.9, 1e-9);
    EXPECT_NEAR(line.Baseline, 686 + 0.2 * 12 / 0.9, 1e-9);
    EXPECT_TRUE(layout->FromOcr());
    EXPECT_EQ(layout->OcrQuality(), 1.0);
    EXPECT_TRUE(layout->Pages()[0]->Rules.empty());
  }
  // Boxes measured on a raster half the size are doubled; a box 2.4 points high gets size 4.
  {
    auto doc = Load(a4);
    TpdfOcrResult r{1000, 1400, {{"Rechnung", 150, 300, 250, 325}, {"klein", 150, 400, 200, 405}}};
    auto layout = EiOcrLayout(doc.get(), FakeEngine(r), FakeRaster(2000, 2800), "de", false, nullptr, 300);
    const TeiTextLine& line = *layout->Pages()[0]->Lines()[0];
    EXPECT_NEAR(line.R.Left, 72, 1e-9);
    EXPECT_NEAR(line.R.Top, 698, 1e-9);
    EXPECT_NEAR(layout->Pages()[0]->Lines()[1]->Words[0].FontSize, 4, 1e-9);
  }
  // Seven of ten words plausible; blank words count in neither number; digits are repaired.
  {
    auto doc = Load(a4);
    TpdfOcrResult r{0, 0, {}};
    const char* words[] = {"Rechnung", "1.234,56", "DE-123/4", "a.", "&", "Nr.", "(19%)", "x§y", "Ab1", "~~", " ", ""};
    double x = 100;
    for (const char* w : words) {
      r.Words.push_back({w, x, 100, x + 60, 140});
      x += 150;
    }
    auto layout = EiOcrLayout(doc.get(), FakeEngine(r), FakeRaster(3000, 3000), "de", false, nullptr, 300);
    EXPECT_NEAR(layout->OcrQuality(), 0.7, 1e-12);
    TpdfOcrResult digits{0, 0, {{"1O.5O", 100, 100, 200, 140}}};
    auto repaired = EiOcrLayout(doc.get(), FakeEngine(digits), FakeRaster(3000, 3000), "de", false, nullptr, 300);
    EXPECT_EQ(repaired->Pages()[0]->Lines()[0]->Text, "10.50");
  }
}

// A line of 8-point type as Tesseract boxes it at 300 dpi (ink heights, descenders below the
// baseline, word gaps of 0.6 em): it reads as one line with ordinary word gaps, and only the wide
// gap before the amount parts its columns. With the box height taken as the size, every word gap
// parted the line. A word of a sidebar set upright in the margin, crossing the line, stays out.
TEST(EiOcrLayout, SmallTypeReadsAsItsLineWithoutTheSidebar) {
  auto doc = Load(MakeDoc({{""}}));
  const struct {
    const char* Text;
    double Left, Right, Top, Bottom;
  } words[] = {{"Es", 167, 204, 980, 1000},        {"bestehen", 228, 387, 978, 1000},
               {"Rabatt-", 407, 547, 978, 1000},   {"oder", 567, 647, 978, 1000},
               {"Bonusvereinbarungen.", 667, 1067, 978, 1005}, {"1.056,05", 1300, 1440, 980, 1005},
               {"Beispielrechnung", 62, 76, 800, 1190}};
  TpdfOcrResult r{2480, 3508, {}};
  for (const auto& w : words) r.Words.push_back({w.Text, w.Left, w.Top, w.Right, w.Bottom});
  auto layout = EiOcrLayout(doc.get(), FakeEngine(r), FakeRaster(2480, 3508), "de", false, nullptr, 300);
  ASSERT_EQ(layout->Pages()[0]->Lines().size(), 1u);
  const TeiTextLine& line = *layout->Pages()[0]->Lines()[0];
  EXPECT_EQ(line.Text, "Es bestehen Rabatt- oder Bonusvereinbarungen.  1.056,05");
  for (const auto& w : line.Words) EXPECT_NEAR(w.FontSize, 8, 1.5) << w.Text;
}

TEST(EiOcrLayout, PagesProgressAndMissingText) {
  const std::string pdf = MakeDoc({{"BT /F1 10 Tf 72 700 Td (Rechnung Nr. 4711) Tj ET 10 10 m 200 10 l S"},
                                   {""},
                                   {"BT /F1 10 Tf 72 700 Td (Summe 100,00) Tj ET"}});
  auto doc = Load(pdf);
  std::vector<int32_t> rasterCalls;
  std::vector<std::pair<int32_t, int32_t>> progress;
  TpdfOcrResult r{0, 0, {{"Gescannt", 300, 600, 500, 650}}};
  auto layout = EiOcrLayout(doc.get(), FakeEngine(r), FakeRaster(2480, 3508, &rasterCalls), "de", true,
                            [&](int32_t I, int32_t N) { progress.emplace_back(I, N); }, 300);
  EXPECT_EQ(rasterCalls, (std::vector<int32_t>{1}));
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(layout->Pages()[0]->Lines()[0]->Text, "Rechnung Nr. 4711");
  EXPECT_EQ(layout->Pages()[1]->Lines()[0]->Text, "Gescannt");
  EXPECT_EQ(layout->Pages()[2]->Lines()[0]->Text, "Summe 100,00");
  EXPECT_TRUE(layout->Pages()[0]->Rules.empty());
  EXPECT_TRUE(layout->FromOcr());

  // Every page has text: nothing is recognised and the lines come from the PDF words.
  auto text = Load(MakeDoc({{"BT /F1 10 Tf 72 700 Td (Rechnung Nr. 4711) Tj ET"}}));
  rasterCalls.clear();
  auto kept = EiOcrLayout(text.get(), FakeEngine(r), FakeRaster(10, 10, &rasterCalls), "de", true, nullptr, 300);
  EXPECT_TRUE(rasterCalls.empty());
  EXPECT_FALSE(kept->FromOcr());
  EXPECT_EQ(kept->OcrQuality(), 1.0);
  EXPECT_EQ(kept->Pages()[0]->Lines()[0]->Text, "Rechnung Nr. 4711");

  // A raster of zero size leaves the page empty and the engine is not asked.
  bool asked = false;
  auto empty = EiOcrLayout(
      doc.get(), [&](const TBytes&, int32_t, int32_t, const std::string&) { asked = true; return r; },
      FakeRaster(0, 0), "de", false, nullptr, 300);
  EXPECT_FALSE(asked);
  EXPECT_EQ(empty->LineCount(), 0);
  EXPECT_FALSE(empty->FromOcr());
}

// A generated invoice page, drawn by our renderer at 300 dpi and read by Tesseract, gives the
// words of its text layer at their places.
TEST(EiOcrLayout, TesseractReadsRenderedInvoice) {
  ZEF_REQUIRE(OsOcrAvailable("de"), "tesseract-ocr-deu");
  auto doc = Load(MakeDoc({{kInvoiceText}}));
  auto pdfLayout = EiPdfLayout(doc.get());
  auto ocr = EiOcrLayout(doc.get(), OsOcrEngine(300), PdfOcrRenderRaster(doc.get()), "de", false, nullptr, 300);
  EXPECT_TRUE(ocr->FromOcr());
  std::vector<TeiTextWord> recognised;
  for (const auto& line : ocr->Pages()[0]->Lines())
    for (const auto& w : line->Words) recognised.push_back(w);
  size_t total = 0, found = 0;
  for (const auto& line : pdfLayout->Pages()[0]->Lines()) {
    for (const auto& w : line->Words) {
      ++total;
      for (const auto& o : recognised) {
        if (o.Text == w.Text && std::fabs(o.R.CenterX() - w.R.CenterX()) <= 3 &&
            std::fabs(o.R.CenterY() - w.R.CenterY()) <= 3) {
          ++found;
          break;
        }
      }
    }
  }
  EXPECT_GE(static_cast<double>(found), 0.95 * static_cast<double>(total)) << found << " of " << total;
  EXPECT_GT(ocr->OcrQuality(), 0.9);
  EXPECT_EQ(OsOcrLanguages("de+en"), "deu+eng");
  EXPECT_EQ(OsOcrLanguages("deu"), "deu");
}

}  // namespace

// The rule walk and the layout end on the content every reader of content streams must survive
// (the other readers meet the same files in the content walker's test).
TEST(PdfExtract, EndsOnHostileContent) {
  for (const auto& f : zef::test::HostileContentFiles()) {
    SCOPED_TRACE(f.Name);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(f.File), "");
    TpdfPage* page = doc->GetPage(0);
    EXPECT_LE(PageRules(doc.get(), page, EiPageMatrix(page)).size(), TeiRuleLimits::kMaxRules + 1);
    EXPECT_NE(EiPdfLayout(doc.get()), nullptr);
  }
}
