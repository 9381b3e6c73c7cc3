/*
 * Builds flow documents in memory, has them typeset and checks the outcome. Most tests go through
 * Typeset, which writes a PDF into a temporary folder; the file is then read back with command
 * line tools as words, links, page sizes or fonts, and compared with positions worked out from
 * margins, indents and font widths. The frame setter tests use measured heights directly, and one
 * of them also draws onto a page it made itself. Word heights count downwards from the top of the
 * page, and page indices start at 0.
 */
#include "pdf/office/zefPdf.Flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FlowOracle.h"

using namespace zef::test;
using namespace zef::test::flow;

namespace {

// Left margin the expectations are based on. With the same margin on the right, the text width
// below is 595.28 - 141.74 = 453.54 points.
constexpr double kLeft = 70.87;
constexpr double kTextW = 595.28 - 2 * 70.87;

// Adds a paragraph with one run in the default style. The document keeps the block; the returned
// pointer lets a test set indents, a label or further runs before typesetting.
TpdfFlowBlock* Para(TpdfFlowDocument& f, const std::string& text, TpdfFlowAlign align = faLeft) {
  TpdfFlowBlock* b = f.AddParagraph();
  b->Align = align;
  b->AddText(text, TpdfFlowStyle::Default());
  return b;
}

// Typesets the flow into a new document and returns the path of the saved file, which the command
// line tools then read.
std::string Typeset(TpdfFlowDocument& f, const TTempDir& dir) {
  auto doc = TpdfDocument::Create();
  PdfTypesetFlow(f, *doc);
  return SavePdf(*doc, dir);
}

// Measures with the font itself, so expected positions need no hard-coded widths. The default of
// 11 is the size of the default style; another size in the text needs the argument.
double HelveticaWidth(const std::string& s, double size = 11) {
  TpdfWriterFonts fonts;
  return fonts.System("Helvetica", false, false)->TextWidth(s, size);
}

// Returns width and height of each page in page order. Without the -l option pdfinfo prints a
// single size line that carries no page number, and the pattern would not match it; pages after
// the 1000th are not listed.
std::vector<std::pair<double, double>> PageSizes(const std::string& pdf) {
  const TRunResult r = RunProgram({"pdfinfo", "-l", "1000", pdf});
  static const std::regex kSize(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
  std::vector<std::pair<double, double>> out;
  // A default-built iterator marks the end. The matches point into r.Output, so r has to live as
  // long as the loop.
  for (std::sregex_iterator it(r.Output.begin(), r.Output.end(), kSize), end; it != end; ++it)
    out.emplace_back(Num((*it)[1]), Num((*it)[2]));
  return out;
}

// Makes a plain grey, opaque picture whose pixel size is all the tests care about.
TBytes Png(int w, int h) {
  // The cast comes first so that the whole product is computed as size_t; 40 x 20 pixels give 3200
  // bytes.
  TBytes rgba(static_cast<size_t>(w) * h * 4, 0x80);
  // Every fourth byte, starting at index 3, is alpha; 255 makes the pixel opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return PdfPngEncode(w, h, rgba, 0);
}

}  // namespace

TEST(FlowModel, DefaultsAndEmptiness) {
  // The kind passed to the constructor decides the defaults: a table starts with borders and an
  // empty row list, a paragraph with neither, so Rows is null there and must be tested before use.
  TpdfFlowBlock table(fbTable), para(fbParagraph);
  EXPECT_TRUE(table.Borders);
  ASSERT_TRUE(table.Rows);
  EXPECT_TRUE(table.Rows->empty());
  EXPECT_FALSE(para.Borders);
  EXPECT_FALSE(para.Rows);
  EXPECT_DOUBLE_EQ(para.LineSpacing, 1.15);
  EXPECT_DOUBLE_EQ(para.ListHanging, 18);
  // Adding empty text leaves no run behind, so code that walks the runs does not meet an empty one
  // from this call.
  para.AddText("", TpdfFlowStyle::Default());
  EXPECT_TRUE(para.Runs.empty());

  struct TCase {
    const char* What;
    TpdfFlowRunKind Kind;
    std::string Text;
    std::string Label;
    bool Empty;
  };
  // Blanks and tabs alone count as empty. A forced break or a list label makes the block count as
  // filled even without visible text, since both show on the page.
  const TCase cases[] = {
      {"blanks and tab", frText, "  \t", "", true},
      {"forced break", frBreak, "", "", false},
      {"label only", frText, " ", "•", false},
      {"a word", frText, " x ", "", false},
  };
  for (const TCase& c : cases) {
    // A new block for each case, with the run pushed directly, because the case also sets the
    // run's kind, which AddText does not take.
    TpdfFlowBlock b(fbParagraph);
    TpdfFlowRun r;
    r.Kind = c.Kind;
    r.Text = c.Text;
    b.Runs.push_back(r);
    b.ListLabel = c.Label;
    EXPECT_EQ(b.IsEmpty(), c.Empty) << c.What;
  }
  TpdfFlowDocument d;
  EXPECT_DOUBLE_EQ(d.PageWidth, 595.28);
  EXPECT_DOUBLE_EQ(d.MarginBottom, 56.69);
  EXPECT_EQ(TpdfFlowStyle::Default().Font, "Helvetica");
  EXPECT_DOUBLE_EQ(TpdfFlowStyle::Default().Size, 11);
}

TEST(FlowTypesetter, PagesAndPageSizes) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf");
  TTempDir dir;
  {
    // The inner scope keeps this empty document apart from the one with page breaks below.
    TpdfFlowDocument f;
    const std::string pdf = Typeset(f, dir);
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u) << "no blocks: one empty page";
    EXPECT_NEAR(sizes[0].first, 595.28, 0.01);
    EXPECT_NEAR(sizes[0].second, 841.89, 0.01);
    EXPECT_EQ(QpdfCheck(pdf), 0);
  }
  // Page breaks: a leading one leaves an empty first page; sizes are clamped to
  // 3..14400 points, and a break with an unreadable size keeps the current one.
  TpdfFlowDocument f;
  // Adds a page break carrying the size of the page it opens. A size of 0 x 0 means none was
  // given, and the page before it sets the size.
  auto brk = [&](double w, double h) {
    auto b = std::make_unique<TpdfFlowBlock>(fbPageBreak);
    b->PageWidth = w;
    b->PageHeight = h;
    f.Blocks.push_back(std::move(b));
  };
  brk(0, 0);
  Para(f, "zwei");
  brk(300, 400);
  Para(f, "drei");
  // Both sides are out of range, one each way: the width drops to 14400 and the height rises to 3.
  brk(1e9, 1);
  // Only the width is unreadable here and in the next break; the checks below expect the 14400 of
  // the page before.
  brk(std::numeric_limits<double>::quiet_NaN(), 500);
  brk(std::numeric_limits<double>::infinity(), 500);
  const std::string pdf = Typeset(f, dir);
  const auto sizes = PageSizes(pdf);
  // Five breaks make six pages: the empty first one, "zwei" at the default size, "drei" at 300 x
  // 400, the clamped page and the two that inherit its width.
  ASSERT_EQ(sizes.size(), 6u);
  EXPECT_NEAR(sizes[1].first, 595.28, 0.01);
  EXPECT_NEAR(sizes[2].first, 300, 0.01);
  EXPECT_NEAR(sizes[2].second, 400, 0.01);
  EXPECT_NEAR(sizes[3].first, 14400, 0.01);
  EXPECT_NEAR(sizes[3].second, 3, 0.01);
  EXPECT_NEAR(sizes[4].first, 14400, 0.01) << "NaN keeps the page size";
  EXPECT_NEAR(sizes[5].first, 14400, 0.01) << "infinity keeps the page size";
  const auto words = Words(pdf);
  // Stops the test here if the word is missing, as the next line follows the pointer.
  ASSERT_TRUE(FindWord(words, "zwei"));
  EXPECT_EQ(FindWord(words, "zwei")->Page, 1);
  EXPECT_EQ(FindWord(words, "drei")->Page, 2);
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowTypesetter, LinePositions) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  TpdfFlowDocument f;
  Para(f, "Mitte", faCenter);
  Para(f, "Rechts", faRight);
  TpdfFlowBlock* ind = Para(f, "Einzug");
  // Left indent and first line indent add up: the first line starts at 36 + 20 = 56 points from
  // the margin, the line after the forced break at 36.
  ind->IndentLeft = 36;
  ind->FirstLine = 20;
  // The fields are kind, text, style, picture bytes, picture width and picture height; a break
  // uses only the first.
  ind->Runs.push_back({frBreak, "", TpdfFlowStyle::Default(), {}, 0, 0});
  ind->AddText("Folgezeile", TpdfFlowStyle::Default());
  TpdfFlowBlock* item = Para(f, "Punkt");
  item->IndentLeft = 40;
  // The label hangs to the left of the text by the default ListHanging of 18, so it starts 40 - 18
  // = 22 points from the margin while the text stays at 40.
  item->ListLabel = "7.";
  std::string many;
  // Numbered words make each one findable, and 41 of them are enough to fill several lines. ENDE
  // marks the last line, which must not be stretched.
  for (int i = 0; i < 40; ++i) many += "wort" + std::to_string(i) + " ";
  many += "ENDE";
  Para(f, many, faJustify);
  // A forced break ends a justified line that is stretched too.
  TpdfFlowBlock* jb = Para(f, "links a b c", faJustify);
  jb->Runs.push_back({frBreak, "", TpdfFlowStyle::Default(), {}, 0, 0});
  jb->AddText("letzte", TpdfFlowStyle::Default());
  const std::string pdf = Typeset(f, dir);
  const auto words = Words(pdf);

  // Each case compares one edge of one word: the left edge for text that starts at a known place,
  // the right edge for text that ends at the margin.
  struct TCase {
    const char* Word;
    bool Right;  // compare xMax instead of xMin
    double Expected;
  };
  // The centred word starts after half of the space it leaves free. For "c", the right edge shows
  // that the short line before the forced break was stretched to the full width.
  const TCase cases[] = {
      {"Mitte", false, kLeft + (kTextW - HelveticaWidth("Mitte")) / 2},
      {"Rechts", true, kLeft + kTextW},
      {"Einzug", false, kLeft + 56},
      {"Folgezeile", false, kLeft + 36},
      {"Punkt", false, kLeft + 40},
      {"7.", false, kLeft + 40 - 18},
      {"wort0", false, kLeft},
      {"c", true, kLeft + kTextW},
      {"letzte", false, kLeft},
  };
  for (const TCase& c : cases) {
    const TWord* w = FindWord(words, c.Word);
    ASSERT_TRUE(w) << c.Word;
    EXPECT_NEAR(c.Right ? w->XMax : w->XMin, c.Expected, 0.6) << c.Word;
  }
  // The justified paragraph: full lines end at the right margin, the last one does not.
  const TWord* first = FindWord(words, "wort0");
  // Takes the rightmost edge among the words at the height of "wort0". The page is not compared,
  // so this needs the document to stay on one page.
  double lineEnd = 0;
  for (const TWord& w : words)
    if (std::fabs(w.YMin - first->YMin) < 0.5) lineEnd = std::max(lineEnd, w.XMax);
  EXPECT_NEAR(lineEnd, kLeft + kTextW, 0.6);
  // Twenty points short of the margin is enough to tell a line left at its natural width from a
  // stretched one.
  EXPECT_LT(FindWord(words, "ENDE")->XMax, kLeft + kTextW - 20);
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowTypesetter, PageFlowKeepsTheMarginsAndTheOrder) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  TpdfFlowDocument f;
  // The number in each word lets the check below prove that none of the 120 paragraphs is lost,
  // doubled or out of order.
  for (int i = 0; i < 120; ++i) {
    TpdfFlowBlock* b = Para(f, "Absatz" + std::to_string(i) + " mit etwas Text");
    b->SpaceAfter = 6;
  }
  // A row taller than the page runs over the bottom margin; the next row starts a page.
  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  // The first row holds 52 lines in one cell: "hoch", fifty times "z" and "unten". The space
  // between the margins is 841.89 - 70.87 - 56.69 = 714.33 points, and the row has to be taller
  // than that for the checks below.
  for (int r = 0; r < 2; ++r) {
    table->Rows->emplace_back();
    auto c = std::make_unique<TpdfFlowCell>();
    auto p = std::make_unique<TpdfFlowBlock>(fbParagraph);
    p->AddText(r == 0 ? "hoch" : "zeile2", TpdfFlowStyle::Default());
    if (r == 0) {
      for (int k = 0; k < 50; ++k) {
        p->Runs.push_back({frBreak, "", TpdfFlowStyle::Default(), {}, 0, 0});
        p->AddText("z", TpdfFlowStyle::Default());
      }
      p->Runs.push_back({frBreak, "", TpdfFlowStyle::Default(), {}, 0, 0});
      p->AddText("unten", TpdfFlowStyle::Default());
    }
    c->Blocks.push_back(std::move(p));
    table->Rows->back().push_back(std::move(c));
  }
  f.Blocks.push_back(std::move(table));
  // A word wider than the text width is broken over lines of its own, within the margin.
  Para(f, "a " + std::string(120, 'W') + " b");
  const std::string pdf = Typeset(f, dir);
  const auto words = Words(pdf);
  // next is the number the following paragraph must carry, and at the end the count of those
  // found; lastPage may only grow.
  int lastPage = 0, next = 0;
  for (const TWord& w : words) {
    if (w.Text.rfind("Absatz", 0) == 0) {
      EXPECT_EQ(w.Text, "Absatz" + std::to_string(next++)) << "reading order";
      // The text area reaches from 70.87 to 785.20 points below the top edge, with half a point of
      // tolerance at either end.
      EXPECT_GE(w.YMin, 70.87 - 0.5);
      EXPECT_LE(w.YMax, 841.89 - 56.69 + 0.5) << w.Text << " below the bottom margin";
      EXPECT_GE(w.Page, lastPage);
      lastPage = w.Page;
    }
  }
  EXPECT_EQ(next, 120);
  // Indices start at 0, so this asks for at least three pages, which proves that the paragraphs
  // really crossed page ends.
  EXPECT_GE(lastPage, 2);
  const TWord* hoch = FindWord(words, "hoch");
  const TWord* unten = FindWord(words, "unten");
  const TWord* row2 = FindWord(words, "zeile2");
  ASSERT_TRUE(hoch && unten && row2);
  // First and last line of the tall row share a page, and the last one lies below the bottom
  // margin: the row was not split.
  EXPECT_EQ(unten->Page, hoch->Page);
  EXPECT_GT(unten->YMax, 841.89 - 56.69);
  EXPECT_EQ(row2->Page, hoch->Page + 1);
  // The second row starts at the top margin of its page plus a small inset; anything from 69.87 to
  // 77.87 passes.
  EXPECT_NEAR(row2->YMin, 70.87 + 3, 4);
  const TWord* a = FindWord(words, "a");
  const TWord* b = FindWord(words, "b");
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->YMin + 1, 0);
  // Heights are compared without the page, so both words have to be on the same page for this to
  // mean anything.
  EXPECT_LT(a->YMax, b->YMin) << "the long word has lines of its own";
  // Runs over every word of the document, including the pieces of the broken one; none may pass
  // 524.41 points plus the tolerance.
  for (const TWord& w : words) EXPECT_LE(w.XMax, 595.28 - 70.87 + 0.5) << w.Text;
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowTypesetter, LinksOnePerWordWithSafeSchemes) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  TTempDir dir;
  TpdfFlowDocument f;
  TpdfFlowBlock* b = f.AddParagraph();
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  s.Link = "https://example.org/x";
  // One run with three words must give three links, each with the same target.
  b->AddText("eins zwei drei", s);
  // A script address in mixed case, a local file, a relative page and a jump within the page: none
  // of them may become a link in the PDF.
  for (const char* uri : {"JavaScript:alert(1)", "file:///etc/passwd", "seite.html", "#oben"}) {
    TpdfFlowStyle bad = TpdfFlowStyle::Default();
    bad.Link = uri;
    b->AddText(" frei", bad);
  }
  TpdfFlowStyle mail = TpdfFlowStyle::Default();
  // The scheme is matched whatever its case, but the target is written as it was given, which the
  // comparison below relies on.
  mail.Link = "MAILTO:a@b.de";
  b->AddText(" post", mail);
  const std::string pdf = Typeset(f, dir);
  const auto links = Links(pdf);
  const auto words = Words(pdf);
  // Three words of the web link and one of the mail link; the four refused targets add nothing.
  ASSERT_EQ(links.size(), 4u);
  const char* names[] = {"eins", "zwei", "drei", "post"};
  for (int i = 0; i < 4; ++i) {
    const TWord* w = FindWord(words, names[i]);
    ASSERT_TRUE(w);
    const TLink* l = nullptr;
    // Pairs a link with its word by the left edge alone, to within one point. That is enough
    // because the words looked for stand at different places across the line.
    for (const TLink& k : links)
      if (std::fabs(k.X1 - w->XMin) < 1) l = &k;
    ASSERT_TRUE(l) << names[i];
    EXPECT_EQ(l->Uri, i == 3 ? "MAILTO:a@b.de" : "https://example.org/x");
    EXPECT_NEAR(l->X2, w->XMax, 1) << "the space after the word is not part of the link";
    // Link rectangles count upwards from the bottom edge and word boxes downwards from the top, so
    // the word's middle is turned over with the page height of 841.89.
    const double mid = 841.89 - (w->YMin + w->YMax) / 2;
    EXPECT_LT(l->Y1, mid);
    EXPECT_GT(l->Y2, mid);
  }
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowTypesetter, TablesCellsAndPadding) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  TpdfFlowDocument f;
  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  table->ColumnWidths = {100};  // wrong length: equal columns
  // Fills whatever block table points to at the time of the call, as the pointer is captured by
  // reference. Each pair is a cell's text and its column span.
  auto addRow = [&](std::vector<std::pair<std::string, int>> cells) {
    table->Rows->emplace_back();
    for (auto& [text, span] : cells) {
      auto c = std::make_unique<TpdfFlowCell>();
      c->ColSpan = span;
      auto p = std::make_unique<TpdfFlowBlock>(fbParagraph);
      p->AddText(text, TpdfFlowStyle::Default());
      c->Blocks.push_back(std::move(p));
      table->Rows->back().push_back(std::move(c));
    }
  };
  addRow({{"A1", 1}, {"B1", 1}});
  // One cell over both columns; it must start where A1 does.
  addRow({{"Breit", 2}});
  f.Blocks.push_back(std::move(table));
  // Spans that would overflow: the grid is capped, the first cell still starts at the left.
  auto huge = std::make_unique<TpdfFlowBlock>(fbTable);
  // The earlier move left table null. Swapping the new block in lets addRow fill it, and the
  // second swap hands it back before it goes into the document.
  std::swap(huge, table);
  // Two spans of 2147483647 add up to 4294967294, more than an int holds, so the sum has to be
  // limited before columns are laid out.
  addRow({{"Riesig", 2147483647}, {"Danach", 2147483647}});
  std::swap(huge, table);
  f.Blocks.push_back(std::move(huge));
  // Widths twice the text width are scaled to half.
  auto wide = std::make_unique<TpdfFlowBlock>(fbTable);
  // Together 907.08 points for 453.54 of space, a factor of one half. Each column becomes 226.77
  // wide, and "R" starts at 70.87 + 226.77 + 4 = 301.64.
  wide->ColumnWidths = {kTextW, kTextW};
  wide->Rows->emplace_back();
  for (const char* t : {"L", "R"}) {
    auto c = std::make_unique<TpdfFlowCell>();
    auto p = std::make_unique<TpdfFlowBlock>(fbParagraph);
    p->AddText(t, TpdfFlowStyle::Default());
    c->Blocks.push_back(std::move(p));
    wide->Rows->back().push_back(std::move(c));
  }
  f.Blocks.push_back(std::move(wide));
  const std::string pdf = Typeset(f, dir);
  const auto words = Words(pdf);
  struct TCase {
    const char* Word;
    double X;
  };
  // The 4 points are the padding between a cell's left wall and its text. B1 starts at the middle
  // of the text width because the unusable width list gave equal columns.
  const TCase cases[] = {{"A1", kLeft + 4}, {"B1", kLeft + kTextW / 2 + 4}, {"Breit", kLeft + 4},
                         {"Riesig", kLeft + 4}, {"L", kLeft + 4}, {"R", kLeft + kTextW / 2 + 4}};
  for (const TCase& c : cases) {
    const TWord* w = FindWord(words, c.Word);
    ASSERT_TRUE(w) << c.Word;
    EXPECT_NEAR(w->XMin, c.X, 0.6) << c.Word;
  }
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowTypesetter, PicturesAtTheirSizeAndForeignFormatsLeftOut) {
  ZEF_REQUIRE_TOOLS("pdfimages", "pdftotext", "qpdf");
  TTempDir dir;
  TpdfFlowDocument f;
  TpdfFlowBlock* b = f.AddParagraph();
  b->AddText("vor ", TpdfFlowStyle::Default());
  TpdfFlowRun img;
  img.Kind = frImage;
  img.Image = Png(40, 20);
  img.ImageWidth = 0;
  // The given height of 50 does not count while the width is 0: the picture of 40 x 20 pixels
  // comes out at 30 x 15 points.
  img.ImageHeight = 50;  // one side missing: pixel size × 0.75
  b->Runs.push_back(img);
  TpdfFlowRun gif;
  gif.Kind = frImage;
  const std::string g = "GIF89a\x01\x00\x01\x00";
  // Picture data that starts with the GIF signature, a format that is left out; it must add no
  // width between the words.
  gif.Image.assign(g.begin(), g.end());
  b->Runs.push_back(gif);
  b->AddText(" nach", TpdfFlowStyle::Default());
  const std::string pdf = Typeset(f, dir);
  const TRunResult list = RunProgram({"pdfimages", "-list", pdf});
  // The listing prints width and height in padded columns, so the blanks belong to the text
  // searched for.
  EXPECT_NE(list.Output.find("   40    20"), std::string::npos) << list.Output;
  const auto words = Words(pdf);
  const TWord* vor = FindWord(words, "vor");
  const TWord* nach = FindWord(words, "nach");
  // Both pointers are followed in the distance check below.
  ASSERT_TRUE(vor && nach);
    // The space after a picture is dropped.
  EXPECT_NEAR(nach->XMin - vor->XMax, HelveticaWidth(" ") + 30, 0.8);
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

// Text asked for in Calibri must come out in Carlito. The test needs that font file on the
// machine.
TEST(FlowTypesetter, CalibriIsSetInCarlitoAsEmbeddedSubset) {
  ZEF_REQUIRE_TOOLS("pdffonts");
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf");
  TTempDir dir;
  TpdfFlowDocument f;
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  s.Font = "Calibri";
  f.AddParagraph()->AddText("Hallo", s);
  const std::string out = RunProgram({"pdffonts", Typeset(f, dir)}).Output;
  // The six capitals and the plus sign are the tag of a font subset. The two yes columns at the
  // end say that the font is embedded and that it is a subset.
  static const std::regex kCarlito(R"([A-Z]{6}\+Carlito\S*\s+CID TrueType\s+Identity-H\s+yes\s+yes)");
  EXPECT_TRUE(std::regex_search(out, kCarlito)) << out;
}

TEST(FlowTypesetter, TitleGoesIntoTheMetadata) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  TTempDir dir;
  TpdfFlowDocument f;
  // The first letter lies outside ASCII, so the title also has to survive the encoding of the
  // metadata.
  f.Title = "Über uns";
  Para(f, "x");
  EXPECT_EQ(InfoField(Typeset(f, dir), "Title"), "Über uns");
}

TEST(FlowFrameSetter, MeasureAndDrawIntoTheCallersPage) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  TTempDir dir;
  auto doc = TpdfDocument::Create();
  TpdfWriterFonts fonts;
  // The frame gets plain pointers. Document and fonts are declared before it, so they are
  // destroyed after it.
  TpdfFlowFrameSetter frame(doc.get(), &fonts);
  TpdfFlowBlockList blocks;
  EXPECT_DOUBLE_EQ(frame.Measure(blocks, 200), 0);
  blocks.push_back(std::make_unique<TpdfFlowBlock>(fbRule));
  // A rule alone takes 12 points, and an empty list takes none.
  EXPECT_DOUBLE_EQ(frame.Measure(blocks, 200), 12);
  blocks.clear();
  blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
  // A paragraph without runs still takes one line: the font's line height at 11 points times the
  // default spacing of 1.15.
  const double lh = fonts.System("Helvetica", false, false)->LineHeight(11) * 1.15;
  EXPECT_NEAR(frame.Measure(blocks, 200), lh, 1e-9);

  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  table->Rows->emplace_back();
  // A row with one cell and no content. It stands between the empty paragraph and the text, so any
  // height it took would push the text down.
  table->Rows->back().push_back(std::make_unique<TpdfFlowCell>());
  blocks.push_back(std::move(table));
  auto p = std::make_unique<TpdfFlowBlock>(fbParagraph);
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  s.Link = "https://example.org";
  p->AddText("Rahmen", s);
  blocks.push_back(std::move(p));

  // The frame draws on the second page, so a mix-up of the page index would show in the page of
  // the word.
  doc->InsertPage(0, TpdfRect::Create(0, 0, 400, 300));
  TpdfPage* page = doc->InsertPage(1, TpdfRect::Create(0, 0, 400, 300));
  auto canvas = TpdfCanvas::Create(&fonts, page);
  // After the canvas and the page index come the blocks, the page height of 300, the left edge 50,
  // the top 100 and the width 200. The word's position below is checked against 50 and 100.
  frame.Draw(canvas.get(), 1, blocks, 300, 50, 100, 200);
  // Frame, canvas and fonts are finished in this order and before saving. The canvas was created
  // with the fonts, so it is gone before they are finished.
  frame.Finish();
  canvas->Finish();
  canvas.reset();
  fonts.Finish();
  const std::string pdf = SavePdf(*doc, dir);
  const auto words = Words(pdf);
  const TWord* w = FindWord(words, "Rahmen");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Page, 1);
  EXPECT_NEAR(w->XMin, 50, 0.6);
  // The empty paragraph moves it down one line; the table is skipped without room.
  EXPECT_NEAR(w->YMin, 100 + lh, 4);
  // One linked word gives one link, also when the page belongs to the caller.
  EXPECT_EQ(Links(pdf).size(), 1u);
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

TEST(FlowFrameSetter, ForcedBreaksAndWrappingCountLines) {
  auto doc = TpdfDocument::Create();
  TpdfWriterFonts fonts;
  TpdfFlowFrameSetter frame(doc.get(), &fonts);
  TpdfWriterFont* helv = fonts.System("Helvetica", false, false);
  const double lh = helv->LineHeight(11) * 1.15;
  // An empty line has no words: the font's ascent and descent without the line gap.
  const double empty = (helv->Ascent(11) + std::fabs(helv->Descent(11))) * 1.15;
  const TpdfFlowRun brk{frBreak, "", TpdfFlowStyle::Default(), {}, 0, 0};
  const TpdfFlowRun tab{frTab, "", TpdfFlowStyle::Default(), {}, 0, 0};
  // Builds a text run directly, so the case decides exactly what stands in it.
  auto text = [](const std::string& s) { return TpdfFlowRun{frText, s, TpdfFlowStyle::Default(), {}, 0, 0}; };
  // The expected height is Lines times lh plus EmptyLines times the smaller height; EmptyLines is
  // 0 unless a case sets it.
  struct TCase {
    const char* What;
    std::vector<TpdfFlowRun> Runs;
    bool NoWrap;
    int Lines;
    int EmptyLines = 0;
  };
  const std::string long_ = "ein zwei drei vier fünf sechs sieben acht neun zehn elf zwölf";
  // Breaks end a line that has something in it: "a", break, break, "b" measures two lines and not
  // three. A break after the last text leaves one empty line, so "a", break measures lh plus
  // empty.
  const TCase cases[] = {
      {"no runs", {}, false, 1},
      {"blank text", {text("   ")}, false, 1},
      {"two breaks in a row end one line", {text("a"), brk, brk, text("b")}, false, 2},
      {"a trailing break adds an empty line", {text("a"), brk}, false, 1, 1},
      {"a leading break adds nothing", {brk, text("a")}, false, 1},
      {"a tab is a gap, not a line", {text("a"), tab, text("b")}, false, 1},
      {"wrapped at the width", {text(long_)}, false, 3},
      {"never wrapped", {text(long_)}, true, 1},
      {"a line feed inside a run is part of a word", {text("a\nb")}, false, 1},
  };
  for (const TCase& c : cases) {
    TpdfFlowBlockList blocks;
    blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
    blocks.back()->Runs = c.Runs;
    blocks.back()->NoWrap = c.NoWrap;
    // All cases are measured at a width of 150, where the long text needs three lines unless
    // NoWrap holds it on one.
    EXPECT_NEAR(frame.Measure(blocks, 150), c.Lines * lh + c.EmptyLines * empty, 0.01) << c.What;
  }
}
