// Export of page content. The writers are judged by independent readers: html5lib (strict),
// python-docx, openpyxl, zipfile with lxml, xmllint and pdftotext.
#include "pdf/prepress/zefPdf.Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/prepress/zefPdf.Export.Detail.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;
using namespace zef::pdf::exporter;

namespace {

// ---- fixtures -------------------------------------------------------------------------------

TpdfLayoutBlock Block(TpdfLayoutKind kind, const std::string& text, double top, double bottom = -1, double left = 50,
                      double right = 300) {
  // A negative bottom means "not given" and makes the box 12 points high: a top of 790 gives 778
  // to 790. Tests that need a picture of a certain size must pass the bottom themselves.
  TpdfLayoutBlock b;
  b.Kind = kind;
  b.Text = Utf8ToUtf16(text);
  b.Box = TpdfRect{left, bottom < 0 ? top - 12 : bottom, right, top};
  b.FontSize = 10;
  return b;
}

// Row and column count from 0. Left and right stay at the defaults of Block, so the cells of a
// table overlap horizontally and their place in the grid comes from Row and Col alone.
TpdfLayoutBlock Cell(int32_t table, int32_t row, int32_t col, const std::string& text, double top, int32_t rowSpan = 1,
                     int32_t colSpan = 1) {
  TpdfLayoutBlock b = Block(lkCell, text, top);
  b.Table = table;
  b.Row = row;
  b.Col = col;
  b.RowSpan = rowSpan;
  b.ColSpan = colSpan;
  return b;
}

// A renderer that records its calls and answers a tiny fake PNG of the region's width.
struct TFakeRenderer {
  // Shared, because the function handed out is copied into the options; the test still sees the
  // calls recorded by such a copy.
  std::shared_ptr<std::vector<std::string>> Calls = std::make_shared<std::vector<std::string>>();
  TpdfRegionRenderer Fn() const {
    // The lambda takes its own reference to the list, not "this", so it may outlive the fixture.
    auto calls = Calls;
    return [calls](int32_t page, const TpdfRect& r, int32_t dpi) {
      // A call on page 3 at 150 dpi for a region 8 points wide is recorded as "3@150:8". Fractions
      // of the width are cut off.
      calls->push_back(std::to_string(page) + "@" + std::to_string(dpi) + ":" + std::to_string(int(r.Right - r.Left)));
      // Four signature bytes and the width are no decodable picture, which is enough as long as
      // the code under test passes the bytes on unread.
      return TBytes{0x89, 'P', 'N', 'G', uint8_t(r.Right - r.Left)};
    };
  }
};

TExItem Para(const std::string& text, bool bold = false) {
  TExItem it;
  it.Kind = xkPara;
  it.Text = text;
  it.Bold = bold;
  return it;
}

TExItem ListItem(const std::string& text) {
  TExItem it = Para(text);
  it.Kind = xkListItem;
  return it;
}

TExItem Heading(int32_t level, const std::string& text) {
  TExItem it = Para(text);
  it.Kind = xkHeading;
  it.Level = level;
  return it;
}

// The grid size is given apart from the cells, so a test can leave positions uncovered or let
// cells overlap.
TExItem Table(int32_t rows, int32_t cols, std::vector<TExCell> cells) {
  TExItem it;
  it.Kind = xkTable;
  it.Rows = rows;
  it.Cols = cols;
  it.Cells = std::move(cells);
  return it;
}

TExItem Picture(double width, double height, TBytes png) {
  TExItem it;
  it.Kind = xkImage;
  it.WidthPt = width;
  it.HeightPt = height;
  it.Png = std::move(png);
  return it;
}

TExItem PageBreak() { return TExItem{.Kind = xkPageBreak}; }

// Length counts the data alone; the line breaks around it belong to the stream syntax.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string FontDict(const std::string& base) {
  std::string w;
  // 91 widths for the codes 32 to 122, each 500 thousandths of the font size. A character at 10
  // points is therefore 5 points wide, which makes gaps between words easy to work out. Codes
  // above "z" have no width here.
  for (int i = 32; i <= 122; ++i) w += "500 ";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " /FirstChar 32 /LastChar 122 /Widths [" + w + "] >>";
}

// The text goes into a PDF literal string as it is, so it must not hold backslashes or unbalanced
// parentheses.
std::string Txt(double x, double y, const std::string& s, double size = 10, bool bold = false) {
  return "BT /" + std::string(bold ? "F2 " : "F1 ") + std::to_string(size) + " Tf " + std::to_string(x) + " " +
         std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

// Draws each y as a line across the full width and each x over the full height. Three values in
// both lists give the border and inner lines of a 2 x 2 table. The lists are passed with x
// ascending and y descending, and need at least one value each.
std::string Rules(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::string out;
  auto n = [](double v) { return std::to_string(v); };
  for (double y : ys) out += n(xs.front()) + " " + n(y) + " m " + n(xs.back()) + " " + n(y) + " l S\n";
  for (double x : xs) out += n(x) + " " + n(ys.back()) + " m " + n(x) + " " + n(ys.front()) + " l S\n";
  return out;
}

// Pages of 600 x 800 with the fonts F1 (regular) and F2 (bold); an image Im1 on every page.
std::unique_ptr<TpdfDocument> Doc(const std::vector<std::string>& contents, const std::string& info = "") {
  // Objects are numbered from 1 in list order, so the entry at index i is object i + 1. Inserting
  // a fixed object before the pages shifts the numbers written into the page resources. The second
  // entry starts empty because its kids and count are known only after the loop.
  const size_t n = contents.size();
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  // 3: F1, 4: F2, 5: Im1, then per page the page and its content.
  objs.push_back(FontDict("Helvetica"));
  objs.push_back(FontDict("Helvetica-Bold"));
  objs.push_back(Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        "\x80"));
  for (size_t i = 0; i < n; ++i) {
    // The number the page gets when it is pushed next; its content follows directly. The first
    // page is object 6 and its content object 7.
    const size_t page = objs.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> "
                   "/XObject << /Im1 5 0 R >> >> /Contents " +
                   std::to_string(page + 1) + " 0 R >>");
    objs.push_back(Stream("", contents[i]));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
  std::string trailer;
  if (!info.empty()) {
    // Pushed last, so the size of the list is its object number: 8 for a document of one page.
    objs.push_back("<< /Title (" + info + ") >>");
    trailer = "/Info " + std::to_string(objs.size()) + " 0 R";
  }
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs, trailer)), "");
}

// Heading, paragraph, list item, page number, a 2 x 2 table with a head row and an image.
std::string RichPage(const std::string& heading = "Bericht") {
  // The layout analysis has to recognise the parts by geometry. The heading is set at 20 points
  // against 10, the two lines of the paragraph are 12 points apart, and the small filled square
  // left of "Punkt eins" acts as its bullet. "Seite 1" at the foot is expected to be taken as an
  // artifact and is missing from the expected outputs. The image covers 200 x 100 points below the
  // table.
  return Txt(100, 760, heading, 20, true) + Txt(100, 730, "Erste Zeile des Absatzes") +
         Txt(100, 718, "zweite Zeile des Absatzes") + "88 691 4 4 re f\n" + Txt(100, 690, "Punkt eins") +
         Txt(290, 20, "Seite 1", 8) + Rules({100, 200, 300}, {600, 570, 540}) + Txt(105, 580, "Name", 10, true) +
         Txt(205, 580, "Wert", 10, true) + Txt(105, 550, "A & B") + Txt(205, 550, "1.234,56") +
         "q 200 0 0 100 100 300 cm /Im1 Do Q\n";
}

// Built from iterators, so zero bytes in the package do not cut the string short.
void Save(const std::string& path, const TBytes& b) { WriteText(path, std::string(b.begin(), b.end())); }

// Runs Debian's python on a script with the file as its argument; the output is returned.
std::string Python(const std::string& script, const std::string& file) {
  // The script finds the file in sys.argv[1]. A nonzero exit is recorded as a failure, but the
  // output is still returned, so the caller's own comparison runs as well.
  const auto r = RunProgram({"/usr/bin/python3", "-c", script, file});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.Output;
}

// Every part of a package must be well-formed XML for xmllint (pictures aside).
void ExpectPartsWellFormed(const TBytes& package) {
  // Without xmllint the check passes silently, so callers need no guard of their own.
  if (!HaveOracle("xmllint")) return;
  TTempDir dir;
  TZipFile zip(package);
  for (int32_t i = 0; i < zip.Count(); ++i) {
    const std::string name = zip.FileName(i);
    if (name.ends_with(".png")) continue;
    // Entry names contain slashes, so the index names the temporary file instead.
    const std::string file = dir.File("part" + std::to_string(i) + ".xml");
    Save(file, zip.Read(i));
    // The huge option lifts the parser's built-in size limits, which the ten-megabyte paragraph of
    // a later test would otherwise run into.
    const auto r = RunProgram({"xmllint", "--noout", "--huge", file});
    EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Output;
  }
}

// Keeps the order of the archive, which some tests compare as well as the names.
std::vector<std::string> EntryNames(const TBytes& package) {
  TZipFile zip(package);
  std::vector<std::string> names;
  for (int32_t i = 0; i < zip.Count(); ++i) names.push_back(zip.FileName(i));
  return names;
}

std::string Entry(const TBytes& package, const std::string& name) {
  TZipFile zip(package);
  const TBytes b = zip.Read(name);
  return std::string(b.begin(), b.end());
}

}  // namespace

// ---- items ----------------------------------------------------------------------------------

TEST(ExportItems, BlocksBecomeItems) {
  TFakeRenderer render;
  TpdfExportOptions o = TpdfExportOptions::Default();
  o.Render = render.Fn();
  // Carries two cases at once: the blanks around the text are trimmed, and level 0 is raised to 1.
  // The next heading has level 9, which is lowered to 6.
  TpdfLayoutBlock h0 = Block(lkHeading, " Titel ", 790);
  h0.Level = 0;
  TpdfLayoutBlock h9 = Block(lkHeading, "Tief", 780);
  h9.Level = 9;
  h9.Bold = true;
  const std::vector<TpdfLayoutBlock> blocks = {
      h0,
      h9,
      Block(lkParagraph, " \n  ", 770),          // only blanks: no item
      Cell(4, 0, 0, "K1", 700),                    // the table stands here
      Block(lkParagraph, "Zwischen", 690),
      Cell(4, 1, 1, " \n ", 710, 2, 3),          // empty text, spans grow the grid; higher top
      Block(lkArtifact, "Seite 1", 20),
      Block(lkFigure, "", 600, 520, 50, 57.9),     // 7.9 wide: never rendered
      Block(lkImage, "", 600, 592, 50, 58),        // 8 x 8: rendered
      Block(lkPath, "", 500),
      Block(lkListItem, "Punkt", 400),
  };
  // Eleven blocks leave six items. The blank paragraph, the artifact, the narrow figure and the
  // path drop out, and the two cells merge into one table.
  const std::vector<TExItem> items = BlockItems(blocks, 3, o);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].Kind, xkHeading);
  EXPECT_EQ(items[0].Level, 1);
  EXPECT_EQ(items[0].Text, "Titel");
  EXPECT_EQ(items[1].Level, 6);
  EXPECT_TRUE(items[1].Bold);
  EXPECT_EQ(items[2].Kind, xkTable);
  // The grid reaches as far as the furthest span: row 1 + 2 rows = 3 and column 1 + 3 columns = 4,
  // although only two cells exist.
  EXPECT_EQ(items[2].Rows, 3);
  EXPECT_EQ(items[2].Cols, 4);
  // The table takes the highest top of its cells, 710 from the second one, yet stays in the flow
  // where its first cell stood.
  EXPECT_EQ(items[2].Top, 710);
  ASSERT_EQ(items[2].Cells.size(), 2u);
  // A blank cell is kept with empty text, unlike a blank paragraph, since dropping it would lose
  // its place and spans.
  EXPECT_EQ(items[2].Cells[1].Text, "");
  EXPECT_EQ(items[3].Text, "Zwischen");
  // The 8-point picture sorts in by its top (600) after the paragraph at 690.
  EXPECT_EQ(items[4].Kind, xkImage);
  EXPECT_EQ(items[4].WidthPt, 8);
  EXPECT_EQ(items[5].Kind, xkListItem);
  // A single call shows that the 7.9-point figure was skipped before rendering, not discarded
  // afterwards. The 150 is the resolution of the default options.
  EXPECT_EQ(*render.Calls, std::vector<std::string>{"3@150:8"});
}

TEST(ExportItems, PicturesJoinTheFlowByTop) {
  TFakeRenderer render;
  TpdfExportOptions o;
  o.Render = render.Fn();
  // Tops less than a point apart count as level, and then the paragraph goes first. With the
  // picture at 500, a paragraph at 499.5 stays ahead, while one at 498.9 is 1.1 lower and follows
  // the picture.
  struct {
    const char* Name;
    double ParaTop;
    bool PictureFirst;
  } cases[] = {{"level within 1 point", 499.5, false}, {"paragraph 1.1 lower", 498.9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TpdfLayoutBlock> blocks = {Block(lkParagraph, "P", c.ParaTop), Block(lkFigure, "", 500, 400)};
    const auto items = BlockItems(blocks, 0, o);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind == xkImage, c.PictureFirst);
  }
  // Without a renderer, or with pictures off, no picture and no error.
  const std::vector<TpdfLayoutBlock> fig = {Block(lkFigure, "", 500, 400)};
  EXPECT_TRUE(BlockItems(fig, 0, TpdfExportOptions::Default()).empty());
  o.Images = false;
  EXPECT_TRUE(BlockItems(fig, 0, o).empty());
  // A renderer that fails or gives nothing loses only that picture.
  o.Images = true;
  // The first call throws and the second returns no bytes. The count of 2 checked below proves
  // that the exception did not keep the second picture from being tried.
  int calls = 0;
  o.Render = [&](int32_t, const TpdfRect&, int32_t) -> TBytes {
    if (++calls == 1) throw EpdfError("kaputt");
    return {};
  };
  const std::vector<TpdfLayoutBlock> two = {Block(lkFigure, "", 500, 400), Block(lkFigure, "", 300, 200),
                                            Block(lkParagraph, "bleibt", 100)};
  const auto items = BlockItems(two, 0, o);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Text, "bleibt");
  EXPECT_EQ(calls, 2);
}

TEST(ExportItems, ArtifactsOnlyWhenAsked) {
  const std::vector<TpdfLayoutBlock> blocks = {Block(lkArtifact, "7", 20), Block(lkArtifact, "  ", 10)};
  TpdfExportOptions o;
  EXPECT_TRUE(BlockItems(blocks, 0, o).empty());
  // The option turns an artifact into an ordinary paragraph; the blank one is still dropped like
  // other blank text.
  o.Artifacts = true;
  const auto items = BlockItems(blocks, 0, o);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Kind, xkPara);
  EXPECT_EQ(items[0].Text, "7");
}

TEST(ExportItems, PageSelectionAndPageBreaks) {
  auto doc = Doc({Txt(100, 700, "Null"), Txt(100, 700, "Eins"), Txt(100, 700, "Zwei")});
  // Flattens the items to one string with "|" for a page break, so order, repeats and breaks show
  // in a single comparison. No break comes before the first or after the last page.
  auto texts = [&](const TpdfExportOptions& o) {
    std::string s;
    for (const TExItem& it : DocumentItems(doc.get(), o)) s += it.Kind == xkPageBreak ? "|" : it.Text;
    return s;
  };
  TpdfExportOptions o;
  EXPECT_EQ(texts(o), "Null|Eins|Zwei");
  // Page numbers count from 0, and the selection is taken as given: the order is kept and a
  // repeated page is exported twice.
  o.Pages = {2, 0, 2};
  EXPECT_EQ(texts(o), "Zwei|Null|Zwei");
  // The first number past the end of three pages. It is an error rather than a page left out, both
  // for the items and for the export built on them.
  o.Pages = {3};
  EXPECT_THROW(DocumentItems(doc.get(), o), EpdfError);
  EXPECT_THROW(PdfExportText(doc.get(), o), EpdfError);
}

TEST(ExportItems, CellGridLaterCellsWin) {
  const TExItem t = Table(2, 3, {{"a", 0, 0, 2, 2, false}, {"b", 0, 2, 1, 1, false}, {"c", 1, 1, 1, 1, false}});
  // The grid runs row by row and holds the index of the covering cell, or -1 where there is none.
  // Cell 0 first takes the left 2 x 2 block, then cell 2 overwrites the position at row 1, column
  // 1; the last position stays uncovered.
  EXPECT_EQ(CellGrid(t), (std::vector<int32_t>{0, 0, 1, 0, 2, -1}));
}

// ---- escaping and plain text ----------------------------------------------------------------

TEST(ExportText, XmlEscapeDropsWhatXmlCannotCarry) {
  // Control characters go except tab, line feed and carriage return; 0x7F stays because XML 1.0
  // permits it. The apostrophe is left alone, so escaped text is fit for attributes in double
  // quotes, not single ones. The explicit length 3 keeps the zero byte inside the string.
  const std::pair<std::string, std::string> cases[] = {
      {"a\vb\fc&d", "abc&amp;d"},
      {"\"<x>'", "&quot;&lt;x&gt;'"},
      {"t\tl\nr\r", "t\tl\nr\r"},
      {std::string("n\0u", 3) + "\x1F\x7F", "nu\x7F"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFE and U+FFFF go, U+FFFD stays
      {"Grüße €", "Grüße €"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(XmlEscape(in), want) << in;
  // Line breaks become tags after escaping; the other way round the new tags would be escaped too.
  EXPECT_EQ(HtmlText("a\n<b>\n"), "a<br>&lt;b&gt;<br>");
}

TEST(ExportText, WritesItems) {
  // Headings, paragraphs and tables are followed by a blank line, list items are not, and trailing
  // blank lines shrink to one line break. A table row has a tab between columns, so three columns
  // give two tabs even where a span or gap leaves a field empty. A line break inside a cell
  // becomes a space, as it would otherwise start a new row.
  struct {
    const char* Name;
    std::vector<TExItem> Items;
    std::string Want;
  } cases[] = {
      {"nothing", {}, "\n"},
      {"one paragraph", {Para("abc")}, "abc\n"},
      {"list and page break", {Heading(1, "H"), ListItem("a"), ListItem("b"), PageBreak(), Para("p")},
       "H\n\n\u2022 a\n\u2022 b\n\f\np\n"},
      {"table with span and two-line cell",
       {Table(2, 3, {{"x\ny", 0, 0, 1, 2, true}, {"z", 0, 2, 1, 1, false}, {"u", 1, 1, 1, 1, false}}), Para("n")},
       "x y\t\tz\n\tu\t\n\nn\n"},
      {"pictures never", {Picture(10, 10, {1}), Para("p")}, "p\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextFromItems(c.Items), c.Want) << c.Name;
}

TEST(ExportText, RealPageAgreesWithPdftotext) {
  auto doc = Doc({RichPage(), Txt(100, 700, "Zweite Seite")});
  // The expected text also shows what is left out: no page number and no picture. The blank line
  // before the form feed belongs to the table that ends the first page.
  const std::string text = PdfExportText(doc.get(), TpdfExportOptions::Default());
  EXPECT_EQ(text,
            "Bericht\n\nErste Zeile des Absatzes zweite Zeile des Absatzes\n\n\u2022 Punkt eins\nName\tWert\nA & B\t1.234,56\n"
            "\n\f\nZweite Seite\n");
  if (!HaveOracle("pdftotext")) return;
  TTempDir dir;
  Save(dir.File("a.pdf"), doc->SaveToBytes());
  const auto r = RunProgram({"pdftotext", dir.File("a.pdf"), "-"});
  ASSERT_EQ(r.ExitCode, 0);
  // A loose check: every word of ours appears in poppler's text, in the same order.
  size_t at = 0;
  // The search continues from the last hit, so a word that appears in a different order is not
  // found. Line breaks and spacing may differ between the two tools.
  for (const char* word : {"Bericht", "Erste", "Absatzes", "Punkt", "Name", "Wert", "1.234,56", "Zweite"}) {
    const size_t p = r.Output.find(word, at);
    ASSERT_NE(p, std::string::npos) << word << " in " << r.Output;
    at = p;
  }
}

// Producers often set words apart by kerning inside one TJ instead of a space character.
// pdftotext judges where the words are; every format we write must hold the same words.
TEST(ExportText, KernedWordsAgreeWithPdftotextInEveryFormat) {
  ZEF_REQUIRE_TOOLS("pdftotext");
  ZEF_REQUIRE_PYTHON_MODULE("docx");
  ZEF_REQUIRE_PYTHON_MODULE("openpyxl");
  // Numbers in a TJ array are thousandths of the font size, and negative ones widen the gap. At 10
  // points -300 opens 3 points and has to count as a word gap, while -30 opens 0.3 and has to stay
  // within a word; the positive 40 moves letters closer together.
  auto tj = [](double x, double y, const std::string& parts, bool bold = false, double size = 10) {
    return "BT /" + std::string(bold ? "F2 " : "F1 ") + std::to_string(size) + " Tf " + std::to_string(x) + " " +
           std::to_string(y) + " Td [" + parts + "] TJ ET\n";
  };
  const std::string page = tj(100, 740, "(Kerning) -250 (im) -250 (Titel)", true, 20) +
                           tj(100, 700, "(Hello) -400 (World) -400 (und) -300 (mehr)") +
                           tj(100, 686, "(Ke) 40 (rn) -30 (ing) -300 (bleibt)") + Rules({100, 250, 400}, {600, 570, 540}) +
                           tj(105, 580, "(netto) -300 (Summe)", true) + tj(255, 580, "(ohne) -300 (Abzug)", true) +
                           tj(105, 550, "(erste) -300 (Zelle)") + tj(255, 550, "(zweite) -300 (Zelle)");
  auto doc = Doc({page});
  TTempDir dir;
  Save(dir.File("k.pdf"), doc->SaveToBytes());
  // Splits at blanks and control characters and sorts the result, since the tools may read tables
  // and text in different orders. The appended blank flushes the last word. The cast matters where
  // char is signed: bytes of UTF-8 letters would otherwise be negative and count as blanks.
  auto words = [](const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text + " ") {
      if (static_cast<unsigned char>(c) > ' ') {
        w += c;
      } else if (!w.empty()) {
        out.push_back(w);
        w.clear();
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto poppler = RunProgram({"pdftotext", "-enc", "UTF-8", dir.File("k.pdf"), "-"});
  ASSERT_EQ(poppler.ExitCode, 0) << poppler.Output;
  const std::vector<std::string> want = words(poppler.Output);
  // Guards the reference itself: if pdftotext found nothing, an export that lost its text would
  // agree with it.
  ASSERT_NE(std::find(want.begin(), want.end(), "Kerning"), want.end()) << poppler.Output;

  EXPECT_EQ(words(PdfExportText(doc.get(), TpdfExportOptions::Default())), want);
  const std::string html = PdfExportHtml(doc.get(), TpdfExportOptions::Default());
  EXPECT_NE(html.find("Hello World und mehr"), std::string::npos) << html;

  Save(dir.File("k.docx"), PdfExportDocx(doc.get(), TpdfExportOptions::Default()));
  // In python-docx the paragraphs of the document leave out those inside tables, so the cells are
  // printed separately.
  EXPECT_EQ(words(Python("import sys, docx\n"
                         "d = docx.Document(sys.argv[1])\n"
                         "for p in d.paragraphs: print(p.text)\n"
                         "for t in d.tables:\n"
                         "  for r in t.rows: print(' '.join(c.text for c in r.cells))\n",
                         dir.File("k.docx"))),
            want);
  Save(dir.File("k.xlsx"), PdfExportXlsx(doc.get(), TpdfExportOptions::Default()));
  // All sheets are read, because text outside tables has a sheet of its own. Empty cells are
  // skipped, as they would print the extra word "None".
  EXPECT_EQ(words(Python("import sys, openpyxl\n"
                         "for ws in openpyxl.load_workbook(sys.argv[1]):\n"
                         "  for row in ws.iter_rows(values_only=True):\n"
                         "    print(' '.join(str(v) for v in row if v is not None))\n",
                         dir.File("k.xlsx"))),
            want);
}

// ---- HTML -----------------------------------------------------------------------------------

TEST(ExportHtml, WritesItems) {
  // Covers the grouping rules in one run. Neighbouring list items share one list, which the next
  // other item closes. Bold makes a paragraph strong but turns a table cell into a head cell.
  // Picture widths go from points to pixels by 96 / 72: 72 becomes 96, and 10 becomes 13.33,
  // written as 13.
  const std::vector<TExItem> items = {
      Heading(2, "Ü & <x>"), ListItem("a"), ListItem("b\nc"), Para("fett", true), Para("dünn"),
      Table(2, 2, {{"weit", 0, 0, 1, 2, true}, {"l", 1, 0, 1, 1, false}, {"r", 1, 1, 1, 1, false}}),
      Table(2, 2, {{"hoch", 0, 0, 2, 1, false}}),
      Picture(72, 30, {1, 2, 3}), Picture(10, 10, {0xFF}), PageBreak(), ListItem("z")};
  const std::string html = HtmlFromItems(items, "T\"itel");
  const std::string head =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<meta name=\"generator\" content=\"zefPDF\">\n"
      "<title>T&quot;itel</title>\n<style>";
  // Compares just the start up to the style element, so the style rules can change without
  // touching this test.
  EXPECT_EQ(html.substr(0, head.size()), head);
  // The 7 is the length of the searched text, the body tag and its line break.
  const std::string body = html.substr(html.find("<body>\n") + 7);
  EXPECT_EQ(body,
            "<h2>Ü &amp; &lt;x&gt;</h2>\n<ul>\n<li>a</li>\n<li>b<br>c</li>\n</ul>\n<p><strong>fett</strong></p>\n"
            "<p>dünn</p>\n<table>\n<tr><th colspan=\"2\">weit</th></tr>\n<tr><td>l</td><td>r</td></tr>\n</table>\n"
            "<table>\n<tr><td rowspan=\"2\">hoch</td><td></td></tr>\n<tr><td></td></tr>\n</table>\n"
            "<p><img src=\"data:image/png;base64,AQID\" width=\"96\" alt=\"\"></p>\n"
            "<p><img src=\"data:image/png;base64,/w==\" width=\"13\" alt=\"\"></p>\n<hr class=\"page\">\n"
            "<ul>\n<li>z</li>\n</ul>\n</body></html>\n");
}

TEST(ExportHtml, Html5libParsesTheExportStrictly) {
  ZEF_REQUIRE_PYTHON_MODULE("html5lib");
  auto doc = Doc({RichPage(), Txt(100, 700, "Zweite & letzte Seite")}, "Info-Titel");
  TpdfExportOptions o;
  // A render call carries page, region and resolution but no document, so the renderer must belong
  // to the document being exported.
  o.Render = PdfSkiaRegionRenderer(doc.get());
  const std::string html = PdfExportHtml(doc.get(), o);
  EXPECT_NE(html.find("<title>Info-Titel</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Bericht</h1>"), std::string::npos);
  EXPECT_NE(html.find("<th>Name</th>"), std::string::npos);
  // Base64 of the PNG signature starts with these letters, so a real picture was embedded.
  EXPECT_NE(html.find("<img src=\"data:image/png;base64,iVBOR"), std::string::npos);
  TTempDir dir;
  WriteText(dir.File("a.html"), html);
  // In strict mode html5lib raises on the first parse error, which ends the script with a nonzero
  // exit. The tree uses the XHTML namespace, hence the prefix in each search. Two td are expected
  // because the bold head row is written as th.
  const std::string out = Python(
      "import sys, html5lib\n"
      "p = html5lib.HTMLParser(strict=True)\n"
      "t = p.parse(open(sys.argv[1], 'rb').read())\n"
      "ns = '{http://www.w3.org/1999/xhtml}'\n"
      "print(len(t.findall('.//' + ns + 'td')), len(t.findall('.//' + ns + 'img')), t.find('.//' + ns + 'title').text)\n",
      dir.File("a.html"));
  EXPECT_EQ(out, "2 1 Info-Titel\n");
  // The options' title wins over the document's.
  o.Title = "Eigener";
  EXPECT_NE(PdfExportHtml(doc.get(), o).find("<title>Eigener</title>"), std::string::npos);
}

TEST(ExportHtml, DocumentWithoutPages) {
  auto doc = TpdfDocument::Create();
  // No pages is no error for text and HTML: the frame is written without content. The presentation
  // export refuses the same document.
  EXPECT_EQ(PdfExportText(doc.get(), {}), "\n");
  const std::string html = PdfExportHtml(doc.get(), {});
  EXPECT_TRUE(html.ends_with("</head><body>\n</body></html>\n"));
}

// ---- DOCX -----------------------------------------------------------------------------------

TEST(ExportDocx, Runs) {
  // Sizes are in half points: 10.5 becomes 21 and 11 becomes 22. A size of 3 is raised to 4
  // points, written as 8, and 0 leaves the size to the style. Each line break separates two text
  // elements, so a trailing one is followed by an empty element, while empty text gives a run
  // without any.
  const std::pair<std::string, std::string> cases[] = {
      {DocxRun("a", false, 3), "<w:r><w:rPr><w:sz w:val=\"8\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>"},
      {DocxRun("a", false, 10.5), "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>"},
      {DocxRun("a", true, 0), "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>"},
      {DocxRun("a", true, 11), "<w:r><w:rPr><w:b/><w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>"},
      {DocxRun("x\n<y", false, 0),
       "<w:r><w:t xml:space=\"preserve\">x</w:t><w:br/><w:t xml:space=\"preserve\">&lt;y</w:t></w:r>"},
      {DocxRun("x\n", false, 0), "<w:r><w:t xml:space=\"preserve\">x</w:t><w:br/><w:t xml:space=\"preserve\"></w:t></w:r>"},
      {DocxRun("", false, 0), "<w:r></w:r>"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ExportDocx, TablesMergesAndPictures) {
  const std::vector<TExItem> items = {
      Table(3, 2, {{"lang", 0, 0, 2, 1, false}, {"b", 0, 1, 1, 1, false}, {"d", 1, 1, 1, 1, false},
                   {"breit", 2, 0, 1, 2, true}}),
      Picture(1000, 500, {1}), Picture(100, 50, {2})};
  const TBytes docx = DocxFromItems(items, TpdfRect{0, 0, 595.28, 841.89}, "T");
  const std::string doc = Entry(docx, "word/document.xml");
  // The content width is 595.28 less 72 points on both sides, 451.28. In twips, twentieths of a
  // point, that is 9025.6; two equal columns get 4512.8 each, rounded to 4513.
  EXPECT_NE(doc.find("<w:gridCol w:w=\"4513\"/><w:gridCol w:w=\"4513\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r>"), std::string::npos);
  // A position covered from above still needs its own cell, marked as a continuation and holding
  // an empty paragraph, because a Word table cell must contain one. Horizontal spans need no such
  // filler; they use gridSpan.
  EXPECT_NE(doc.find("<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>"), std::string::npos);
  EXPECT_NE(doc.find("<w:gridSpan w:val=\"2\"/>"), std::string::npos);
  // 1000 points shrink to the content width of 451.28 points; 100 stay.
  EXPECT_NE(doc.find("<wp:extent cx=\"5731256\" cy=\"2865628\"/>"), std::string::npos);
  // One point is 12700 of the drawing units: 100 x 50 points give 1270000 x 635000. The wide
  // picture shrinks by 0.45128 in both directions, so its height falls from 500 to 225.64 points.
  EXPECT_NE(doc.find("<wp:extent cx=\"1270000\" cy=\"635000\"/>"), std::string::npos);
  // Twips again, rounded: 595.28 * 20 = 11905.6 and 841.89 * 20 = 16837.8.
  EXPECT_NE(doc.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos);
  // Order counts here, not just presence: the pictures go into the archive ahead of the parts that
  // refer to them, numbered from 1.
  EXPECT_EQ(EntryNames(docx),
            (std::vector<std::string>{"word/media/bild1.png", "word/media/bild2.png", "[Content_Types].xml", "_rels/.rels",
                                      "word/_rels/document.xml.rels", "word/document.xml", "word/styles.xml",
                                      "word/numbering.xml", "docProps/core.xml"}));
  ExpectPartsWellFormed(docx);
  // Without pages: no body items and A4 in twips.
  auto empty = TpdfDocument::Create();
  const std::string e = Entry(PdfExportDocx(empty.get(), {}), "word/document.xml");
  EXPECT_NE(e.find("<w:body><w:sectPr><w:pgSz w:w=\"11900\" w:h=\"16840\"/>"), std::string::npos);
}

TEST(ExportDocx, PythonDocxReadsTheExport) {
  ZEF_REQUIRE_PYTHON_MODULE("docx");
  auto doc = Doc({RichPage(), Txt(100, 700, "Zweite Seite")}, "Info-Titel");
  TpdfExportOptions o;
  o.Render = PdfSkiaRegionRenderer(doc.get());
  const TBytes docx = PdfExportDocx(doc.get(), o);
  ExpectPartsWellFormed(docx);
  TTempDir dir;
  Save(dir.File("a.docx"), docx);
  const std::string out = Python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "print(d.core_properties.title)\n"
      "for p in d.paragraphs:\n"
      "  if p.text.strip(): print(p.style.name, '|', p.text)\n"
      "t = d.tables[0]\n"
      "print([[c.text for c in r.cells] for r in t.rows])\n"
      "print(len(d.inline_shapes), d.sections[0].page_width.pt)\n",
      dir.File("a.docx"));
  // The list text carries no bullet character, as the numbering of the list style draws it. The
  // title comes from the document information, and the page width of 600 from the media box of the
  // fixture.
  EXPECT_EQ(out,
            "Info-Titel\n"
            "Heading 1 | Bericht\n"
            "Normal | Erste Zeile des Absatzes zweite Zeile des Absatzes\n"
            "List Paragraph | Punkt eins\n"
            "Normal | Zweite Seite\n"
            "[['Name', 'Wert'], ['A & B', '1.234,56']]\n"
            "1 600.0\n");
}

TEST(ExportDocx, PythonDocxSeesMerges) {
  ZEF_REQUIRE_PYTHON_MODULE("docx");
  const TBytes docx = DocxFromItems(
      {Table(3, 2, {{"lang", 0, 0, 2, 1, false}, {"b", 0, 1, 1, 1, false}, {"d", 1, 1, 1, 1, false},
                    {"breit", 2, 0, 1, 2, true}})},
      TpdfRect{0, 0, 595, 842}, "");
  TTempDir dir;
  Save(dir.File("m.docx"), docx);
  // For a merged cell python-docx returns the same text at each covered position. Comparing the
  // underlying elements shows that these are one cell, merged downwards in the first column and
  // across in the last row, not copies with equal text.
  const std::string out = Python(
      "import sys, docx\n"
      "t = docx.Document(sys.argv[1]).tables[0]\n"
      "print([[c.text for c in r.cells] for r in t.rows])\n"
      "print(t.cell(0, 0)._tc is t.cell(1, 0)._tc, t.cell(2, 0)._tc is t.cell(2, 1)._tc)\n",
      dir.File("m.docx"));
  EXPECT_EQ(out, "[['lang', 'b'], ['lang', 'd'], ['breit', 'breit']]\nTrue True\n");
}

// ---- XLSX -----------------------------------------------------------------------------------

TEST(ExportXlsx, NumberRecognition) {
  // Kept in a named string because the table below stores a bare pointer to its characters. 400
  // digits exceed the range of a double and must be refused rather than become infinite.
  const std::string nines(400, '9');
  struct {
    const char* Text;
    bool Number;
    double Value;
  } cases[] = {
      {"1.234,56", true, 1234.56}, {"1,234.56", true, 1234.56}, {"12,5", true, 12.5},
      {"1,234,567", true, 1234567}, {"1.234.567", true, 1234567}, {"1.234", true, 1.234},
      {"12 €", true, 12},           {"EUR 12", true, 12},         {"$ -3", true, -3},
      {"1.234.567,89", true, 1234567.89}, {"+7", true, 7},      {"\u00A01\u00A0000", true, 1000},
      {"1e5", false, 0},            {"01.02.2024", false, 0},     {"12:30", false, 0},
      {"1/2", false, 0},            {"1234567890123456789012345678901", false, 0},
      {"1.2.3.4", false, 0},        {"1,2,3", false, 0},          {"12.3456.789", false, 0},
      {"inf", false, 0},            {"nan", false, 0},            {"-", false, 0},
      {".", false, 0},              {"", false, 0},               {"1.5.", false, 0},
      {"9", true, 9},               {nines.c_str(), false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a function that reports success without setting the value fails.
    double v = -1;
    EXPECT_EQ(TryCellNumber(c.Text, v), c.Number) << c.Text;
    if (c.Number) {
      EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    }
  }
  // Columns count from 0 and the letters have no zero digit: after Z comes AA. There are 26 + 676
  // names of one or two letters, so index 701 is ZZ and 702 starts with three.
  const std::pair<int32_t, const char*> columns[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [i, name] : columns) EXPECT_EQ(ColumnName(i), name);
}

TEST(ExportXlsx, CellsNumbersAndTexts) {
  // The cell writer is stricter than the number recognition above: "1.234.567" has nothing but
  // repeated dots and stays text, while the decimal comma in "1.234.567,5" settles that it is a
  // number. Numbers are written with a decimal point whatever the source used, and texts are
  // stored in the cell itself.
  const std::pair<const char*, const char*> cases[] = {
      {"1234.56", "<c r=\"B3\" s=\"0\"><v>1234.56</v></c>"},
      {"0,1", "<c r=\"B3\" s=\"0\"><v>0.1</v></c>"},
      {"0.000001", "<c r=\"B3\" s=\"0\"><v>1E-6</v></c>"},
      {"01.02.2024", "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">01.02.2024</t></is></c>"},
      {"1.2.3.4", "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1.2.3.4</t></is></c>"},
      {"1.234.567", "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1.234.567</t></is></c>"},
      {"1.234.567,5", "<c r=\"B3\" s=\"0\"><v>1234567.5</v></c>"},
      {"a<b", "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;b</t></is></c>"},
  };
  for (const auto& [text, want] : cases) {
    std::string out;
    XlsxCell(out, "B3", text, 0);
    EXPECT_EQ(out, want) << text;
  }
}

TEST(ExportXlsx, SheetsFollowTablesAndText) {
  const TExItem t1 = Table(1, 1, {{"x", 0, 0, 1, 1, false}});
  // Tables are numbered through the document, across page breaks. Other text is gathered in one
  // sheet after them, and a page break alone does not create it. Without items the text sheet is
  // still written, since a workbook needs at least one sheet.
  struct {
    const char* Name;
    std::vector<TExItem> Items;
    std::vector<std::string> Sheets;
  } cases[] = {
      {"two tables", {t1, PageBreak(), t1}, {"Tabelle 1", "Tabelle 2"}},
      {"tables and text", {t1, Para("p"), t1}, {"Tabelle 1", "Tabelle 2", "Text"}},
      {"nothing", {}, {"Text"}},
  };
  for (const auto& c : cases) {
    const TBytes xlsx = XlsxFromItems(c.Items, "");
    const std::string wb = Entry(xlsx, "xl/workbook.xml");
    std::vector<std::string> names;
    // Collects the value of each name attribute in the workbook part, so it works as long as
    // sheets are the only elements that carry one.
    for (size_t p = wb.find("name=\""); p != std::string::npos; p = wb.find("name=\"", p + 1))
      names.push_back(wb.substr(p + 6, wb.find('"', p + 6) - p - 6));
    EXPECT_EQ(names, c.Sheets) << c.Name;
    ExpectPartsWellFormed(xlsx);
  }
  // Row 2 and column 1 count from 0 and become B3; the span of two columns ends at C3.
  const TBytes merged = XlsxFromItems({Table(3, 3, {{"m", 2, 1, 1, 2, false}})}, "");
  EXPECT_NE(Entry(merged, "xl/worksheets/sheet1.xml").find("<mergeCells count=\"1\"><mergeCell ref=\"B3:C3\"/></mergeCells>"),
            std::string::npos);
}

TEST(ExportXlsx, OpenpyxlReadsNumbersTextsAndMerges) {
  ZEF_REQUIRE_PYTHON_MODULE("openpyxl");
  const TBytes xlsx = XlsxFromItems(
      {Heading(1, "Kopf"),
       Table(3, 4, {{"Betrag", 0, 0, 1, 1, true}, {"Datum", 0, 1, 1, 1, true}, {"Zeit", 0, 2, 1, 1, true},
                    {"Version", 0, 3, 1, 1, true}, {"1234.56", 1, 0, 1, 1, false}, {"01.02.2024", 1, 1, 1, 1, false},
                    {"12:30", 1, 2, 1, 1, false}, {"1.2.3.4", 1, 3, 1, 1, false}, {"0.1", 2, 0, 1, 4, false}}),
       Para("Zeile\nzwei")},
      "Mappe");
  TTempDir dir;
  Save(dir.File("a.xlsx"), xlsx);
  // The Python type shows how a cell was stored: a float was written as a number, and date, time
  // and version stayed strings. The last table row is a number merged across four columns. In the
  // text sheet the line break of the paragraph has become a space.
  const std::string out = Python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames, wb.properties.title)\n"
      "ws = wb['Tabelle 1']\n"
      "print([(type(c.value).__name__, c.value) for c in ws[2]])\n"
      "print(ws['A1'].font.b, ws['A2'].font.b, ws['A3'].value, [str(r) for r in ws.merged_cells.ranges])\n"
      "print(wb['Text']['A1'].value, wb['Text']['A2'].value)\n",
      dir.File("a.xlsx"));
  EXPECT_EQ(out,
            "['Tabelle 1', 'Text'] Mappe\n"
            "[('float', 1234.56), ('str', '01.02.2024'), ('str', '12:30'), ('str', '1.2.3.4')]\n"
            "True False 0.1 ['A3:D3']\n"
            "Kopf Zeile zwei\n");
}

// ---- PPTX -----------------------------------------------------------------------------------

TEST(ExportPptx, ErrorsComeFirstInOrder) {
  auto empty = TpdfDocument::Create();
  TpdfExportOptions o;
  try {
    // This document lacks both a renderer and pages, so the message shows which check runs first.
    // Once a renderer is set, the missing pages are reported.
    PdfExportPptx(empty.get(), o);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "PowerPoint-Export braucht einen Darstellungsadapter.");
  }
  TFakeRenderer render;
  o.Render = render.Fn();
  try {
    PdfExportPptx(empty.get(), o);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Keine Seiten.");
  }
  // Both errors come before any page is rendered.
  EXPECT_TRUE(render.Calls->empty());
  // Unlike pictures in the other formats, a failing page renderer stops the presentation.
  auto doc = Doc({Txt(100, 700, "x")});
  o.Render = [](int32_t, const TpdfRect&, int32_t) -> TBytes { throw EpdfError("Seite kaputt"); };
  EXPECT_THROW(PdfExportPptx(doc.get(), o), EpdfError);
  o.Render = render.Fn();
  o.Pages = {5};
  EXPECT_THROW(PdfExportPptx(doc.get(), o), EpdfError);
}

TEST(ExportPptx, SlidesOfRenderedPages) {
  // A landscape first page sets the slide size for all.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
  // An empty region stands for the whole page. The export is expected to ask the same way, which
  // the renderer below checks through the zero width.
  const TBytes png = PdfSkiaRegionRenderer(doc.get())(0, TpdfRect{}, 96);
  ASSERT_FALSE(png.empty());
  std::vector<int32_t> dpis;
  std::vector<std::pair<int32_t, int32_t>> progress;
  // The hook is global and the replacement refers to a local list, so the old one must be back
  // before that list goes out of scope.
  const TpdfProgressProc saved = PdfProgressHook;
  PdfProgressHook = [&](int32_t d, int32_t t) { progress.emplace_back(d, t); };
  TpdfExportOptions o;
  // Below the minimum on purpose: the renderer is asked for 96 dpi, not 72. The last lines show
  // that a higher value is passed through.
  o.ImageDpi = 72;
  o.Title = "Folien";
  o.Render = [&](int32_t page, const TpdfRect& r, int32_t dpi) -> TBytes {
    EXPECT_EQ(r.Right - r.Left, 0);
    dpis.push_back(dpi);
    // No bytes is a milder result than an exception: the slide stays in the presentation without a
    // picture, so the slide count still matches the pages.
    if (page == 1) return {};  // this page cannot be rendered
    return png;
  };
  const TBytes pptx = PdfExportPptx(doc.get(), o);
  PdfProgressHook = saved;
  EXPECT_EQ(dpis, (std::vector<int32_t>{96, 96, 96}));
  // Progress is reported with the number of finished pages, starting at 0; there is no closing
  // call with 3 of 3.
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}}));
  // Picture names follow the slide number, so the page without a picture leaves a gap between
  // seite1 and seite3.
  EXPECT_EQ(EntryNames(pptx),
            (std::vector<std::string>{
                "ppt/media/seite1.png", "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels",
                "ppt/slides/slide2.xml", "ppt/slides/_rels/slide2.xml.rels", "ppt/media/seite3.png",
                "ppt/slides/slide3.xml", "ppt/slides/_rels/slide3.xml.rels", "[Content_Types].xml", "_rels/.rels",
                "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "ppt/slideMasters/slideMaster1.xml",
                "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
                "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml", "docProps/core.xml"}));
  ExpectPartsWellFormed(pptx);
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  Save(dir.File("a.pptx"), pptx);
  const std::string out = Python(
      "import sys, zipfile\n"
      "from lxml import etree\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "ns = {'p': 'http://schemas.openxmlformats.org/presentationml/2006/main',\n"
      "      'a': 'http://schemas.openxmlformats.org/drawingml/2006/main',\n"
      "      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'}\n"
      "pres = etree.fromstring(z.read('ppt/presentation.xml'))\n"
      "sz = pres.find('p:sldSz', ns)\n"
      "print(sz.get('cx'), sz.get('cy'), [s.get('id') for s in pres.iterfind('.//p:sldId', ns)])\n"
      "for k in (1, 2, 3):\n"
      "  s = etree.fromstring(z.read('ppt/slides/slide%d.xml' % k))\n"
      "  rels = etree.fromstring(z.read('ppt/slides/_rels/slide%d.xml.rels' % k))\n"
      "  ext = s.find('.//a:ext', ns)\n"
      "  print(k, len(s.findall('.//p:pic', ns)), ext.get('cx') if ext is not None else '-', len(rels))\n"
      "print(z.read('ppt/media/seite1.png')[:4] == b'\\x89PNG')\n",
      dir.File("a.pptx"));
  // At 12700 units per point, 842 x 595 gives 10693400 x 7556500. Slide ids start at 256, the
  // smallest the format permits. A slide with a picture has two relationships and the empty one
  // has one less. The third page is portrait, yet its picture is as wide as the landscape slide.
  EXPECT_EQ(out,
            "10693400 7556500 ['256', '257', '258']\n"
            "1 1 10693400 2\n"
            "2 0 - 1\n"
            "3 1 10693400 2\n"
            "True\n");
  // 300 dpi stays 300.
  o.ImageDpi = 300;
  dpis.clear();
  o.Pages = {2};
  PdfExportPptx(doc.get(), o);
  EXPECT_EQ(dpis, std::vector<int32_t>{300});
}

// ---- hostile input --------------------------------------------------------------------------

TEST(ExportHostile, HundredThousandOneCharacterBlocks) {
  std::vector<TpdfLayoutBlock> blocks;
  blocks.reserve(100000);
  // The tops fall by a thousandth of a point, so many neighbours lie within the one-point
  // tolerance used for placing pictures. The figure at 100 is below them all and must end up last.
  for (int i = 0; i < 100000; ++i) blocks.push_back(Block(i % 7 == 0 ? lkListItem : lkParagraph, "x", 800 - i * 0.001));
  TFakeRenderer render;
  TpdfExportOptions o;
  o.Render = render.Fn();
  blocks.push_back(Block(lkFigure, "", 100, 50));
  // Timing starts after the input is built, so it covers the exporters and not the fixture.
  const double cpu = CpuSeconds();
  const std::vector<TExItem> items = BlockItems(blocks, 0, o);
  ASSERT_EQ(items.size(), 100001u);
  EXPECT_EQ(items.back().Kind, xkImage);
  // 85,714 paragraphs "x", 14,286 list items "• x"; the last empty line is trimmed.
  EXPECT_EQ(TextFromItems(items).size(), 85714u * 3 + 14286u * 6 - 1);
  const std::string html = HtmlFromItems(items, "");
  // Six lines of frame, one line per paragraph or list item, then two more for each list. Every
  // seventh block is a list item between paragraphs, so each of the 14,286 gets its own list tags.
  // The last two are the picture and the closing line.
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 6 + 100000 + 2 * (100000 / 7 + 1) + 1 + 1);
  const TBytes docx = DocxFromItems(items, TpdfRect{0, 0, 595, 842}, "");
  const TBytes xlsx = XlsxFromItems(items, "");
  // With no table the text sheet is the first one. More than 60 bytes per one-letter cell shows
  // that the rows were written out in full.
  EXPECT_GT(Entry(xlsx, "xl/worksheets/sheet1.xml").size(), 100000u * 60);
  EXPECT_TRUE(NoHang(cpu, 100));
  (void)docx;
}

TEST(ExportHostile, TableOfTenThousandByThousandCells) {
  // Each row is one cell across all 1,000 columns, the last row holds 1,000 single cells:
  // ten million grid positions, written without a quadratic walk.
  std::vector<TExCell> cells;
  for (int32_t r = 0; r < 9999; ++r) cells.push_back({"r" + std::to_string(r), r, 0, 1, 1000, false});
  for (int32_t c = 0; c < 1000; ++c) cells.push_back({std::to_string(c), 9999, c, 1, 1, false});
  const std::vector<TExItem> items = {Table(10000, 1000, std::move(cells))};
  const double cpu = CpuSeconds();
  const std::string text = TextFromItems(items);
  // One line break per row; the blank line that follows a table is trimmed at the end of the text.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10000);
  const std::string html = HtmlFromItems(items, "");
  // Six lines of frame, the opening and closing table tags, one line per row and the closing line.
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 6 + 2 + 10000 + 1);
  const TBytes docx = DocxFromItems(items, TpdfRect{0, 0, 595, 842}, "");
  const TBytes xlsx = XlsxFromItems(items, "");
  const std::string sheet = Entry(xlsx, "xl/worksheets/sheet1.xml");
  // One merge for each row but the last. Column index 999 is ALL, since 1 * 676 + 12 * 26 + 12 =
  // 1000 counted from 1.
  EXPECT_NE(sheet.find("<mergeCells count=\"9999\"><mergeCell ref=\"A1:ALL1\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"ALL10000\" s=\"0\"><v>999</v></c>"), std::string::npos);
  EXPECT_TRUE(NoHang(cpu));
  (void)docx;
}

TEST(ExportHostile, TenMegabytesOnOneLine) {
  std::string line;
  line.reserve(10 << 20);
  while (line.size() < (10u << 20)) line += "Wort & <Zeichen> ";
  const std::vector<TpdfLayoutBlock> blocks = {Block(lkParagraph, line, 700)};
  const double cpu = CpuSeconds();
  const std::vector<TExItem> items = BlockItems(blocks, 0, {});
  ASSERT_EQ(items.size(), 1u);
  // The repeated piece ends in a blank, so the built line does too, and the item holds it trimmed.
  EXPECT_EQ(TextFromItems(items), Trim(line) + "\n");
  const std::string html = HtmlFromItems(items, "");
  EXPECT_GT(html.size(), line.size());
  const TBytes docx = DocxFromItems(items, TpdfRect{0, 0, 595, 842}, "");
  const TBytes xlsx = XlsxFromItems(items, "");
  // Checked before xmllint runs, so the time of the outside tool does not count.
  EXPECT_TRUE(NoHang(cpu, 120));
  ExpectPartsWellFormed(docx);
}

TEST(ExportHostile, ControlCharactersLeaveWellFormedParts) {
  // The length 9 covers the eight characters and the zero byte that ends the literal, so a zero
  // byte is in the data as well. U+FFFE and the characters that need escaping follow.
  const std::string nasty = std::string("a\x01\x02\x0B\x0C\x1F b", 9) + "\xEF\xBF\xBE" + "\t\"&'<>";
  std::vector<TpdfLayoutBlock> blocks = {Block(lkHeading, nasty, 700), Block(lkParagraph, nasty, 600),
                                         Cell(0, 0, 0, nasty, 500)};
  blocks[0].Level = 1;
  const auto items = BlockItems(blocks, 0, {});
  // The same text also serves as the title, which ends up in a different part of the package than
  // the body.
  ExpectPartsWellFormed(DocxFromItems(items, TpdfRect{0, 0, 595, 842}, nasty));
  ExpectPartsWellFormed(XlsxFromItems(items, nasty));
  const std::string html = HtmlFromItems(items, nasty);
  // Searches the entire page, so the title is covered along with the body.
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  EXPECT_NE(html.find("<h1>a b\t&quot;&amp;'&lt;&gt;</h1>"), std::string::npos);
}

TEST(ExportOffice, SameDocumentGivesSameBytes) {
  auto doc = Doc({RichPage()});
  TpdfExportOptions o;
  o.Render = PdfSkiaRegionRenderer(doc.get());
  // Nothing that differs between two runs, such as a current time or a random id, may reach the
  // zip entries or the document properties. Rendered pictures are included, so the renderer must
  // be repeatable too.
  EXPECT_EQ(PdfExportDocx(doc.get(), o), PdfExportDocx(doc.get(), o));
  EXPECT_EQ(PdfExportXlsx(doc.get(), o), PdfExportXlsx(doc.get(), o));
}
