/*
 * Builds small DOCX packages in memory from XML fragments and checks what the reader makes of
 * them. One group of tests calls PdfReadDocx and compares the resulting flow blocks, runs, labels
 * and lengths directly. The other runs PdfImportDocx into a new document, saves the PDF and
 * inspects it with external programs, after a guard that names the tools needed. The helpers nest:
 * paragraph and list fragments are joined into a body, which is wrapped and zipped together with
 * optional styles, numbering and relationship parts. Tests build their own packages and share only
 * constant text, so they can run in any order.
 */
#include "pdf/office/zefPdf.Docx.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FlowOracle.h"

using namespace zef::test;
using namespace zef::test::flow;

namespace {

// Goes into the root element of the parts built here so that the prefixes w and r are bound. The
// space that ends the first literal separates the two attributes; without it the XML would not be
// well formed.
const char* kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

struct TPart {
  // Path inside the package, such as word/styles.xml.
  std::string Name;
  std::string Text;
};

// A package with the body XML and further parts; "word/document.xml" is built from ABody.
TBytes Docx(const std::string& ABody, const std::vector<TPart>& AParts = {}) {
  TZipWriter z;
  // ABody is inserted as it stands, so callers can append a w:sectPr after the paragraphs, and any
  // text in it must already be escaped for XML. Without further parts the package has no styles or
  // numbering, and the reader has to use its defaults.
  z.Add("word/document.xml", std::string("<w:document ") + kW + "><w:body>" + ABody + "</w:body></w:document>");
  for (const TPart& p : AParts) z.Add(p.Name, p.Text);
  return z.Finish();
}

std::string Styles(const std::string& AInner) { return std::string("<w:styles ") + kW + ">" + AInner + "</w:styles>"; }

// APPr takes raw property elements such as w:jc or w:ind. The w:pPr element is written even when
// APPr is empty, and xml:space="preserve" marks blanks at the ends of AText as significant.
std::string Para(const std::string& AText, const std::string& APPr = {}) {
  return "<w:p><w:pPr>" + APPr + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + AText + "</w:t></w:r></w:p>";
}

// Flattens a paragraph so that one comparison covers text and structure: a run holding B, a line
// break and C gives "B|C", and a tab gives a tab character.
std::string TextOf(const TpdfFlowBlock& b) {
  std::string s;
  for (const TpdfFlowRun& r : b.Runs) s += r.Kind == frBreak ? std::string("|") : r.Kind == frTab ? "\t" : r.Text;
  return s;
}

// One letter per block: P paragraph, T table, B page break.
std::string Kinds(const TpdfFlowBlockList& ABlocks) {
  std::string s;
  // A block of any other kind becomes R instead of being skipped, so an unexpected block shows up
  // as a mismatch in the compared string.
  for (const auto& b : ABlocks) s += b->Kind == fbParagraph ? 'P' : b->Kind == fbTable ? 'T' : b->Kind == fbPageBreak ? 'B' : 'R';
  return s;
}

// Two lists, reached through w:num: number 1 uses definition 5 (decimal, decimal with its parent's
// number, lower-case letter), number 2 uses definition 6 (two bullet levels). Only level 0 of list
// 1 states an indentation, and neither list goes beyond level 2; the label and indentation tests
// depend on both gaps.
std::string Numbering() {
  return std::string("<w:numbering ") + kW +
         "><w:abstractNum w:abstractNumId=\"5\">"
         "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
         "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
         "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/></w:lvl>"
         "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%3)\"/></w:lvl>"
         "</w:abstractNum>"
         "<w:abstractNum w:abstractNumId=\"6\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
         "<w:lvlText w:val=\"\xEF\x82\xB7\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/>"
         "<w:lvlText w:val=\"o\"/></w:lvl></w:abstractNum>"
         "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"5\"/></w:num>"
         "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"6\"/></w:num></w:numbering>";
}

// Levels count from 0, and num must be 1 or 2 to name a list that Numbering() defines.
std::string Item(int num, int lvl, const std::string& text) {
  return Para(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(lvl) + "\"/><w:numId w:val=\"" + std::to_string(num) +
                        "\"/></w:numPr>");
}

}  // namespace

TEST(Docx, RecognisesOnlyPackagesWithDocumentPart) {
  EXPECT_TRUE(PdfIsDocx(Docx(Para("x"))));
  TZipWriter z;
  z.Add("xl/workbook.xml", "<workbook/>");
  EXPECT_FALSE(PdfIsDocx(z.Finish()));
  // Begins like a ZIP local file header but ends after seven bytes. The answer has to be false,
  // not an exception, since an exception would fail the test as well.
  EXPECT_FALSE(PdfIsDocx(TBytes{'P', 'K', 3, 4, 0, 0, 0}));
  EXPECT_FALSE(PdfIsDocx(TBytes{'%', 'P', 'D', 'F'}));
}

TEST(Docx, MissingPartsGiveGermanErrors) {
  TZipWriter z;
  z.Add("word/other.xml", "<x/>");
  try {
    PdfReadDocx(z.Finish());
    // Reached only when nothing was thrown. FAIL() records the failure and returns from the test,
    // so the second case is then not run.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DOCX ohne word/document.xml.");
  }
  TZipWriter z2;
  // The part exists here but its root is empty, so the error must be the one about the missing
  // w:body and not the one about the missing part.
  z2.Add("word/document.xml", std::string("<w:document ") + kW + "/>");
  try {
    PdfReadDocx(z2.Finish());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DOCX ohne Textkörper.");
  }
}

TEST(Docx, DefaultsStylesAndRunProperties) {
  // Without styles: Calibri 11, 8 points after, line spacing 1.08.
  auto plain = PdfReadDocx(Docx(Para("a")));
  // Stops the test before Blocks[0] is accessed on an empty list.
  ASSERT_EQ(plain->Blocks.size(), 1u);
  EXPECT_EQ(plain->Blocks[0]->Runs[0].Style.Font, "Calibri");
  EXPECT_DOUBLE_EQ(plain->Blocks[0]->Runs[0].Style.Size, 11);
  EXPECT_DOUBLE_EQ(plain->Blocks[0]->SpaceAfter, 8);
  EXPECT_DOUBLE_EQ(plain->Blocks[0]->LineSpacing, 1.08);

  // H2 takes centring, line spacing, size and font from Base, but its own w:b with the value false
  // must beat the inherited bold. C1 and C2 name each other as base, and only C2 is italic.
  const std::string styles = Styles(
      "<w:style w:styleId=\"Base\"><w:pPr><w:jc w:val=\"center\"/><w:spacing w:line=\"120\"/></w:pPr>"
      "<w:rPr><w:b/><w:sz w:val=\"30\"/><w:rFonts w:ascii=\"Courier New\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"H2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Base\"/>"
      "<w:rPr><w:b w:val=\"false\"/><w:color w:val=\"FF0000\"/></w:rPr></w:style>"
      // A cycle of basedOn and a character style naming itself stop at the depth limit.
      "<w:style w:styleId=\"C1\"><w:basedOn w:val=\"C2\"/></w:style>"
      "<w:style w:styleId=\"C2\"><w:basedOn w:val=\"C1\"/><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:styleId=\"Self\"><w:rPr><w:rStyle w:val=\"Self\"/><w:u w:val=\"single\"/></w:rPr></w:style>");
  const std::string body = Para("h", "<w:pStyle w:val=\"H2\"/>") + Para("c", "<w:pStyle w:val=\"C1\"/>") +
                           "<w:p><w:r><w:rPr><w:rStyle w:val=\"Self\"/><w:strike/></w:rPr><w:t>s</w:t></w:r></w:p>";
  // The three blocks follow the body: 0 uses H2, 1 uses C1, and 2 uses the character style Self
  // plus a directly set strike.
  auto flow = PdfReadDocx(Docx(body, {{"word/styles.xml", styles}}));
  ASSERT_EQ(flow->Blocks.size(), 3u);
  const TpdfFlowBlock& h = *flow->Blocks[0];
  EXPECT_EQ(h.Align, faCenter);
  EXPECT_DOUBLE_EQ(h.LineSpacing, 0.8);  // 120/240 is raised to the minimum
  EXPECT_EQ(h.HeadingLevel, 2);
  const TpdfFlowStyle& hs = h.Runs[0].Style;
  EXPECT_FALSE(hs.Bold);
  // w:sz counts half-points, so the inherited 30 gives 15.
  EXPECT_DOUBLE_EQ(hs.Size, 15);
  EXPECT_TRUE(hs.Monospace);
  ASSERT_EQ(hs.Color.size(), 3u);
  // Colour components run from 0 to 1, so FF in the red byte becomes 255/255 = 1.
  EXPECT_DOUBLE_EQ(hs.Color[0], 1);
  // C1 has no run properties of its own. The italic comes from C2, so the base style must still be
  // applied once before the cycle is cut.
  EXPECT_TRUE(flow->Blocks[1]->Runs[0].Style.Italic);
  EXPECT_TRUE(flow->Blocks[2]->Runs[0].Style.Underline);
  // Set on the run itself, while the underline comes from its character style; both must survive
  // the merge.
  EXPECT_TRUE(flow->Blocks[2]->Runs[0].Style.Strike);
}

TEST(Docx, ListLabelsCountPerLevel) {
  // Trace for list 1: a and b give 1. and 2., b1 and b2 count below 2 as 2.1. and 2.2., and c
  // moves level 0 to 3., which restarts level 1, so c1 is 3.1. and not 3.3. List 2 keeps its own
  // labels.
  const std::string body = Item(1, 0, "a") + Item(1, 0, "b") + Item(1, 1, "b1") + Item(1, 1, "b2") + Item(1, 0, "c") +
                           Item(1, 1, "c1") + Item(1, 2, "x") + Item(2, 0, "dot") + Item(2, 1, "circle");
  std::string letters;
  // The item x above was already the first of this level, so these 27 make 28. The two bullet
  // items in between belong to another list and must not restart the letters.
  for (int i = 0; i < 27; ++i) letters += Item(1, 2, "l");
  auto flow = PdfReadDocx(Docx(body + letters, {{"word/numbering.xml", Numbering()}}));
  const char* expected[] = {"1.", "2.", "2.1.", "2.2.", "3.", "3.1.", "a)", "\xE2\x80\xA2", "\xE2\x97\xA6"};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(flow->Blocks[i]->ListLabel, expected[i]) << i;
  EXPECT_EQ(flow->Blocks.back()->ListLabel, "b)");  // 28th item of that level: a) again after z), then b)
  // Indentation from the level without own ind; a level without ind gets 36 per level plus 36.
  EXPECT_DOUBLE_EQ(flow->Blocks[0]->IndentLeft, 36);
  // Lengths in the XML are twentieths of a point: left 720 gives 36 points and hanging 360 gives
  // 18.
  EXPECT_DOUBLE_EQ(flow->Blocks[0]->ListHanging, 18);
  // Level 1 has no w:ind, so the fallback applies: 36 * 1 + 36 = 72.
  EXPECT_DOUBLE_EQ(flow->Blocks[2]->IndentLeft, 72);
  // Own indentation wins; a negative first line becomes 0.
  auto own = PdfReadDocx(Docx(Para("x", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                                        "<w:ind w:left=\"1440\" w:hanging=\"360\"/>"),
                              {{"word/numbering.xml", Numbering()}}));
  // 1440 / 20 = 72 from the paragraph, replacing the 36 of list level 0.
  EXPECT_DOUBLE_EQ(own->Blocks[0]->IndentLeft, 72);
  EXPECT_DOUBLE_EQ(own->Blocks[0]->FirstLine, 0);
}

TEST(Docx, PageBreaksSplitParagraphs) {
  // Expected block sequences in the letters of Kinds(). A paragraph holding just a page break must
  // leave no empty paragraph beside the B, and the value 0 switches pageBreakBefore off although
  // the element is present.
  struct TCase {
    const char* What;
    std::string Body;
    const char* Kinds;
  } cases[] = {
      {"only a break", "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>", "B"},
      {"A break B",
       "<w:p><w:pPr><w:ind w:left=\"720\"/><w:spacing w:before=\"240\" w:after=\"100\"/></w:pPr>"
       "<w:r><w:t>A</w:t><w:br w:type=\"page\"/><w:t>B</w:t><w:br/><w:t>C</w:t></w:r></w:p>",
       "PBP"},
      {"break before", Para("x", "<w:pageBreakBefore/>"), "BP"},
      {"break before off", Para("x", "<w:pageBreakBefore w:val=\"0\"/>"), "P"},
  };
  for (const TCase& c : cases) {
    auto flow = PdfReadDocx(Docx(c.Body));
    EXPECT_EQ(Kinds(flow->Blocks), c.Kinds) << c.What;
  }
  auto flow = PdfReadDocx(Docx(cases[1].Body));
  EXPECT_EQ(TextOf(*flow->Blocks[0]), "A");
  // Only the w:br of type page splits the paragraph; the plain w:br between B and C stays inside
  // it as a line break.
  EXPECT_EQ(TextOf(*flow->Blocks[2]), "B|C");
  // The piece after the break drops the indentation (720, or 36 points) and the space before (240,
  // or 12 points).
  EXPECT_DOUBLE_EQ(flow->Blocks[2]->IndentLeft, 0);
  EXPECT_DOUBLE_EQ(flow->Blocks[2]->SpaceBefore, 0);
  // The space after belongs to the end of the paragraph, so the last piece keeps it: 100 / 20 = 5
  // points.
  EXPECT_DOUBLE_EQ(flow->Blocks[2]->SpaceAfter, 5);
}

TEST(Docx, WrappersLinksAndDeletions) {
  // The last literal uses the delimiter x because its text contains a closing parenthesis followed
  // by a quote, after alert(1, which would end a plain raw string too early.
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rWeb" Type="h" Target="https://example.org/" TargetMode="External"/>)"
      R"x(<Relationship Id="rJs" Type="h" Target="javascript:alert(1)" TargetMode="External"/></Relationships>)x";
  // One paragraph with runs inside several wrapper elements. The relationship rNone is left
  // undefined on purpose, and its run has a colour of its own.
  const std::string body =
      "<w:p><w:hyperlink r:id=\"rWeb\"><w:r><w:t>web</w:t></w:r></w:hyperlink>"
      "<w:hyperlink r:id=\"rJs\"><w:r><w:t>js</w:t></w:r></w:hyperlink>"
      "<w:hyperlink r:id=\"rNone\"><w:r><w:rPr><w:color w:val=\"00FF00\"/></w:rPr><w:t>none</w:t></w:r></w:hyperlink>"
      "<w:ins><w:r><w:t>ins</w:t></w:r></w:ins><w:del><w:r><w:delText>del</w:delText></w:r></w:del>"
      "<w:sdt><w:sdtContent><w:r><w:t>sdt</w:t></w:r></w:sdtContent></w:sdt>"
      "<w:fldSimple><w:r><w:t>fld</w:t></w:r></w:fldSimple><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>";
  auto flow = PdfReadDocx(Docx(body, {{"word/_rels/document.xml.rels", rels}}));
  ASSERT_EQ(flow->Blocks.size(), 1u);
  const TpdfFlowBlock& b = *flow->Blocks[0];
  // Inserted text, content controls and simple fields contribute their runs in document order,
  // while the deleted run leaves no trace.
  EXPECT_EQ(TextOf(b), "webjsnoneinssdtflda\tb");
  EXPECT_EQ(b.Runs[0].Style.Link, "https://example.org/");
  EXPECT_TRUE(b.Runs[0].Style.Underline);
  // The run states no colour, so this blue component comes from the look that links are given.
  EXPECT_NEAR(b.Runs[0].Style.Color[2], 0.76, 1e-9);
  EXPECT_EQ(b.Runs[1].Style.Link, "");  // only http, https and mailto become links
  EXPECT_EQ(b.Runs[2].Style.Link, "");
  EXPECT_FALSE(b.Runs[2].Style.Underline);
  // Without a resolved target the run gets no link look, and its own 00FF00 stays.
  EXPECT_DOUBLE_EQ(b.Runs[2].Style.Color[1], 1);
}

TEST(Docx, TablesSpansMergesAndBorders) {
  // The first table has one border set to none and one set to single, the second has both set to
  // none. The second row of the first table carries an unreadable span, a huge span and a cell
  // that continues the vertical merge begun above.
  const std::string body =
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"none\"/><w:insideH w:val=\"single\"/></w:tblBorders></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:shd w:fill=\"FFFF00\"/></w:tcPr>" + Para("wide") +
      "</w:tc><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + Para("top") + "</w:tc></w:tr>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"x\"/></w:tcPr>" + Para("a") +
      "</w:tc><w:tc><w:tcPr><w:gridSpan w:val=\"2147483647\"/></w:tcPr>" + Para("b") +
      "</w:tc><w:tc><w:tcPr><w:vMerge/></w:tcPr>" + Para("hidden") + "</w:tc></w:tr></w:tbl>"
      "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"none\"/><w:insideH w:val=\"none\"/></w:tblBorders></w:tblPr>"
      "<w:tr><w:tc>" + Para("n") + "</w:tc></w:tr></w:tbl>";
  auto flow = PdfReadDocx(Docx(body));
  ASSERT_EQ(Kinds(flow->Blocks), "TT");
  const TpdfFlowBlock& t = *flow->Blocks[0];
  // One visible border line is enough for the whole table to count as bordered.
  EXPECT_TRUE(t.Borders);
  EXPECT_FALSE(flow->Blocks[1]->Borders);
  ASSERT_EQ(t.ColumnWidths.size(), 3u);
  // 3000 twentieths of a point are 150 points.
  EXPECT_DOUBLE_EQ(t.ColumnWidths[1], 150);
  const auto& rows = *t.Rows;
  EXPECT_EQ(rows[0][0]->ColSpan, 2);
  ASSERT_EQ(rows[0][0]->Shading.size(), 3u);
  // Cells are indexed by their position in the row, not by grid column: the first cell spans two
  // columns, so index 1 is the cell in the third column.
  EXPECT_EQ(TextOf(*rows[0][1]->Blocks[0]), "top");
  // A span that is not a number counts as 1.
  EXPECT_EQ(rows[1][0]->ColSpan, 1);
  EXPECT_EQ(rows[1][1]->ColSpan, 1000);
  // The continuing cell keeps its place in the row but loses its content, so the paragraph
  // "hidden" is not read.
  EXPECT_TRUE(rows[1][2]->Blocks.empty());
}

// Spans, list levels and numbers at the 32-bit wrap points: a span stays between 1 and the
// grid's limit, a level between 0 and 8, and a number past 32 bits names no list.
TEST(Docx, WrapPointRowsStayInRange) {
  // The largest signed 32-bit value is still read and cut to 1000. One more, 2147483648, no longer
  // fits and gives 1, just like text that is not a number.
  const struct {
    const char* Span;
    int32_t ColSpan;
  } spans[] = {{"2147483647", 1000}, {"2147483648", 1}, {"4294967297", 1}, {"-2147483648", 1}, {"-4294967295", 1}};
  for (const auto& c : spans) {
    auto flow = PdfReadDocx(Docx("<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"" + std::string(c.Span) +
                                 "\"/></w:tcPr>" + Para("a") + "</w:tc></w:tr></w:tbl>"));
    ASSERT_EQ(flow->Blocks.size(), 1u) << c.Span;
    EXPECT_EQ((*flow->Blocks[0]->Rows)[0][0]->ColSpan, c.ColSpan) << c.Span;
  }
  // The number 4294967297 is 2^32 + 1 and would wrap to list 1, which exists; the empty label
  // shows that it does not. Levels out of range are instead brought back to a usable level, so
  // those items still get a label.
  const struct {
    const char* Level;
    const char* Num;
    const char* Label;
  } items[] = {{"2147483647", "1", "\xE2\x80\xA2"},  // level 8, which the list does not define
               {"-2147483648", "1", "1."}, {"4294967296", "1", "1."},
               {"0", "4294967297", ""},   {"0", "-2147483648", ""}};
  for (const auto& c : items) {
    // A new package for each case, so the counters start afresh and a decimal label is 1. again.
    auto flow = PdfReadDocx(Docx(Para("x", std::string("<w:numPr><w:ilvl w:val=\"") + c.Level + "\"/><w:numId w:val=\"" +
                                               c.Num + "\"/></w:numPr>"),
                                 {{"word/numbering.xml", Numbering()}}));
    ASSERT_EQ(flow->Blocks.size(), 1u);
    EXPECT_EQ(flow->Blocks[0]->ListLabel, c.Label) << c.Level << " " << c.Num;
  }
}

TEST(Docx, PageSetupIsClamped) {
  // Expected values are in points. 12240 / 20 = 612, and a missing height or margin keeps its
  // default. A width of 1 would be 0.05 points and is raised to 3, the huge height is cut to
  // 14400, and an unreadable width ends at the minimum 3, not at the default.
  struct TCase {
    const char* Sect;
    double W, H, Left;
  } cases[] = {
      {"<w:pgSz w:w=\"12240\"/>", 612, 841.9, 70.87},
      {"<w:pgSz w:w=\"1\" w:h=\"999999999\"/><w:pgMar w:left=\"720\"/>", 3, 14400, 36},
      {"<w:pgSz w:w=\"x\" w:h=\"16838\"/>", 3, 841.9, 70.87},
  };
  for (const TCase& c : cases) {
    // w:sectPr has to follow the paragraphs as a child of w:body, which works because the body
    // text is inserted unchanged.
    auto flow = PdfReadDocx(Docx(Para("x") + "<w:sectPr>" + c.Sect + "</w:sectPr>"));
    EXPECT_NEAR(flow->PageWidth, c.W, 0.01) << c.Sect;
    EXPECT_NEAR(flow->PageHeight, c.H, 0.01) << c.Sect;
    EXPECT_NEAR(flow->MarginLeft, c.Left, 0.01) << c.Sect;
  }
}

// Lengths far beyond any page: the PDF stays readable for qpdf, and the text stays on the page
// in lines of several words, as pdftotext sees it.
TEST(Docx, HugeLengthsAreCutBackToThePage) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  // Ten different words without umlauts, so each can be looked up on its own in the extracted
  // text.
  const std::string words = "eins zwei drei vier funf sechs sieben acht neun zehn";
  const std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"1e308\"/><w:gridCol w:w=\"-1e308\"/></w:tblGrid>"
                            "<w:tr><w:tc>" + Para(words) + "</w:tc><w:tc>" + Para("rechts") + "</w:tc></w:tr></w:tbl>";
  // Each case contains the same ten words, so one check fits all. The values from 1e300 to 1e308
  // are still finite as double, but sums or products of them can overflow.
  struct {
    const char* Name;
    std::string Body;
  } cases[] = {
      {"right margin", Para(words) + "<w:sectPr><w:pgMar w:right=\"1e308\"/></w:sectPr>"},
      {"left and top margins", Para(words) + "<w:sectPr><w:pgMar w:left=\"1e308\" w:top=\"1e308\"/></w:sectPr>"},
      {"left indent", Para(words, "<w:ind w:left=\"1e300\"/>")},
      {"right and first-line indents", Para(words, "<w:ind w:right=\"1e300\" w:firstLine=\"1e300\"/>")},
      {"negative indents", Para(words, "<w:ind w:left=\"-1e300\" w:right=\"-1e300\" w:hanging=\"1e300\"/>")},
      {"spacing", Para(words, "<w:spacing w:before=\"1e300\" w:after=\"1e300\" w:line=\"1e308\"/>") + Para("danach")},
      {"column widths", table},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    auto doc = TpdfDocument::Create();
    PdfImportDocx(*doc, Docx(c.Body));
    const std::string pdf = SavePdf(*doc, dir);
    EXPECT_EQ(QpdfCheck(pdf), 0);
    const std::vector<TWord> found = Words(pdf);
    // Distinct upper edges of the words found, which stands for the number of lines used.
    std::vector<double> lines;
    for (const char* w : {"eins", "zwei", "drei", "vier", "funf", "sechs", "sieben", "acht", "neun", "zehn"}) {
      const TWord* at = FindWord(found, w);
      // Reports the missing word and goes on, so one run lists all missing words and the null
      // pointer is not used below.
      if (!at) {
        ADD_FAILURE() << w << " missing";
        continue;
      }
      EXPECT_GE(at->XMin, 0) << w;
      // 595.3 x 841.9 points is an A4 page.
      EXPECT_LE(at->XMax, 595.3) << w;
      EXPECT_GE(at->YMin, 0) << w;
      EXPECT_LE(at->YMax, 841.9) << w;
      if (std::find(lines.begin(), lines.end(), at->YMin) == lines.end()) lines.push_back(at->YMin);
    }
    // Ten words on at most five lines means two or more per line on average. A column squeezed to
    // almost nothing would put each word on its own line and give ten.
    EXPECT_LE(lines.size(), 5u);
  }
}

TEST(Docx, HostileNestingGivesErrorNotCrash) {
  // The tags are balanced, so the XML is well formed and the error must come from the nesting
  // itself: 100,000 rounds open 200,000 elements. Recursion without a limit could exhaust the
  // stack, which no catch would turn into an Exception.
  std::string open, close;
  for (int i = 0; i < 100000; ++i) {
    open += "<w:sdt><w:sdtContent>";
    close += "</w:sdtContent></w:sdt>";
  }
  EXPECT_THROW(PdfReadDocx(Docx(open + Para("deep") + close)), Exception);
}

TEST(Docx, ConvertsToCheckedPdfWithPicturesAndLinks) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdfinfo", "pdffonts", "pdfimages");
  TTempDir dir;
  // 4 x 4 pixels of 4 bytes each, 64 bytes in all.
  TBytes rgba(4 * 4 * 4, 0x80);
  const TBytes png = PdfPngEncode(4, 4, rgba, 0);
  TZipWriter z;
  // Targets are relative to the folder of the document part, so media/p.png stands for the entry
  // word/media/p.png added below.
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rImg" Type="i" Target="media/p.png"/>)"
      R"(<Relationship Id="rWeb" Type="h" Target="https://example.org/x" TargetMode="External"/></Relationships>)";
  // Written out here instead of using Docx(), because the drawing needs the extra prefixes wp and
  // a on the root and the picture part is binary. The extent counts 12,700 units per point, so the
  // picture is to be 100 x 50 points.
  const std::string body =
      std::string("<w:document ") + kW + " xmlns:wp=\"wp\" xmlns:a=\"a\"><w:body>" + Para("Erste Seite") +
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"1270000\" cy=\"635000\"/><a:blip r:embed=\"rImg\"/>"
      "</wp:inline></w:drawing></w:r><w:hyperlink r:id=\"rWeb\"><w:r><w:t>Verweis</w:t></w:r></w:hyperlink></w:p>"
      "<w:p><w:r><w:br w:type=\"page\"/><w:t>Zweite</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\"/></w:sectPr></w:body></w:document>";
  z.Add("word/document.xml", body);
  z.Add("word/_rels/document.xml.rels", rels);
  z.Add("word/media/p.png", std::span<const uint8_t>(png));
  auto doc = TpdfDocument::Create();
  PdfImportDocx(*doc, z.Finish());
  const std::string pdf = SavePdf(*doc, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  EXPECT_EQ(InfoField(pdf, "Pages"), "2");
  const std::string info = RunProgram({"pdfinfo", pdf}).Output;
  // 16838 x 11906 twentieths of a point, a landscape page.
  EXPECT_NE(info.find("841.9 x 595.3"), std::string::npos) << info;
  const std::string text = PlainText(pdf);
  EXPECT_LT(text.find("Erste Seite"), text.find("Zweite"));
  const auto links = Links(pdf);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].Uri, "https://example.org/x");
  // No font is named in the body, so the default Calibri applies, and the PDF carries Carlito for
  // it.
  EXPECT_NE(RunProgram({"pdffonts", pdf}).Output.find("Carlito"), std::string::npos);
  const std::string images = RunProgram({"pdfimages", "-list", pdf}).Output;
  // The picture keeps its own 4 x 4 pixels whatever size it is drawn at. The blanks match the
  // column layout of pdfimages.
  EXPECT_NE(images.find("image       4     4  rgb"), std::string::npos) << images;
}

// A table in a table cell of a document is drawn with its text, in order, inside the cell.
TEST(Docx, NestedTableTextIsDrawnInTheCell) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  // Placed between two paragraphs of the outer cell, so both the text before and the text after
  // the inner table are checked.
  const std::string inner = "<w:tbl><w:tr><w:tc>" + Para("Innen links") + "</w:tc><w:tc>" + Para("Innen rechts") +
                            "</w:tc></w:tr></w:tbl>";
  const std::string body = "<w:tbl><w:tr><w:tc>" + Para("Zelle oben") + inner + Para("Zelle unten") +
                           "</w:tc><w:tc>" + Para("Nachbar") + "</w:tc></w:tr></w:tbl>" + Para("Ende");
  auto doc = TpdfDocument::Create();
  PdfImportDocx(*doc, Docx(body));
  const std::string pdf = SavePdf(*doc, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  // Line by line as the page shows it: cells side by side share a line.
  const std::string text = RunProgram({"pdftotext", "-layout", pdf, "-"}).Output;
  // Each search starts at the previous hit, so the loop proves the order of the pieces and not
  // just their presence.
  size_t at = 0;
  for (const char* w : {"Zelle oben", "Innen links", "Innen rechts", "Zelle unten", "Ende"}) {
    const size_t p = text.find(w, at);
    ASSERT_NE(p, std::string::npos) << w << " in\n" << text;
    at = p;
  }
  const auto words = Words(pdf);
  const TWord* top = FindWord(words, "oben");
  const TWord* left = FindWord(words, "links");
  const TWord* bottom = FindWord(words, "unten");
  const TWord* next = FindWord(words, "Nachbar");
  ASSERT_TRUE(top && left && bottom && next);
  // Vertical positions grow downwards: one word ending before the next begins means that it stands
  // above it without overlap.
  EXPECT_LT(top->YMax, left->YMin);
  EXPECT_LT(left->YMax, bottom->YMin);
  // The inner table starts inside the left cell, so its first column must end before the
  // neighbouring cell's text begins.
  EXPECT_LT(left->XMax, next->XMin);
}

TEST(Docx, RealisticFileFromPythonDocx) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  ZEF_REQUIRE_PYTHON_MODULE("docx");
  TTempDir dir;
  const char* script = R"py(
import sys, docx
from docx.enum.text import WD_BREAK
d = docx.Document()
d.core_properties.title = "Quartalsbericht"
d.add_heading("Bericht", 1)
d.add_paragraph("Einleitung mit ").add_run("fettem Text").bold = True
for t in ["Erstens", "Zweitens", "Drittens"]:
    d.add_paragraph(t, style="List Number")
t = d.add_table(rows=2, cols=3)
t.style = "Table Grid"
t.cell(0, 0).merge(t.cell(0, 1)).text = "Verbunden"
t.cell(0, 2).text = "Rechts"
t.cell(1, 0).text = "Unten"
d.add_paragraph("Vor dem Umbruch").add_run().add_break(WD_BREAK.PAGE)
d.add_paragraph("Nach dem Umbruch")
d.save(sys.argv[1])
)py";
  const TRunResult made = RunProgram({"/usr/bin/python3", "-c", script, dir.File("in.docx")});
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  const TBytes data = ReadAllBytes(dir.File("in.docx"));
  ASSERT_TRUE(PdfIsDocx(data));
  // The title comes from the core properties that the script sets, not from the heading "Bericht".
  EXPECT_EQ(PdfReadDocx(data)->Title, "Quartalsbericht");
  auto doc = TpdfDocument::Create();
  PdfImportDocx(*doc, data);
  const std::string pdf = SavePdf(*doc, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  EXPECT_EQ(InfoField(pdf, "Pages"), "2");
  const std::string text = PlainText(pdf);
  size_t at = 0;
  // The form feed is what pdftotext writes at the end of a page, so finding it between the last
  // two pieces proves that the break falls there. The labels 1. to 3. must each precede their
  // item.
  for (const char* piece : {"Bericht", "Einleitung mit fettem Text", "1.", "Erstens", "2.", "Zweitens", "3.", "Drittens",
                            "Verbunden", "Vor dem Umbruch", "\f", "Nach dem Umbruch"}) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
    at = found + 1;
  }
  // Checked for presence alone, because its place relative to the other cells in the extracted
  // text is not fixed.
  EXPECT_NE(text.find("Rechts"), std::string::npos);
}

TEST(Docx, HostilePackagesAreRefused) {
  ZEF_REQUIRE_TOOLS("python3");
  TTempDir dir;
  // 257 MiB of zeros deflate to a few hundred KB; the second copy claims to unpack to 1 KB.
  const char* script = R"py(
import sys, zipfile, struct
def write(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("word/styles.xml", "<w:styles/>")
        with z.open("word/document.xml", "w") as f:
            block = b"\0" * (1 << 20)
            for _ in range(257):
                f.write(block)
write(sys.argv[1])
data = bytearray(open(sys.argv[1], "rb").read())
name = b"word/document.xml"
for sig, off in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    pos = 0
    while True:
        pos = data.find(sig, pos)
        if pos < 0: break
        hdr_name_off = 30 if sig == b"PK\x03\x04" else 46
        if data[pos + hdr_name_off:pos + hdr_name_off + len(name)] == name:
            data[pos + off:pos + off + 4] = struct.pack("<I", 1024)
        pos += 4
open(sys.argv[2], "wb").write(bytes(data))
)py";
  // The script writes the honest package to the first path. It then overwrites the unpacked size
  // of word/document.xml with 1024 in both the local header and the central directory and saves
  // that copy to the second path, so a reader cannot rely on the stated size.
  const TRunResult made = RunProgram({"/usr/bin/python3", "-c", script, dir.File("big.docx"), dir.File("lying.docx")});
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  for (const char* name : {"big.docx", "lying.docx"}) {
    const TBytes data = ReadAllBytes(dir.File(name));
    // Both are still recognised as DOCX, so the refusal below comes from reading the content and
    // not from this first check.
    EXPECT_TRUE(PdfIsDocx(data)) << name;
    EXPECT_THROW(PdfReadDocx(data), Exception) << name;
  }
  // A picture target climbing out of the package names no entry, so nothing is read.
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rImg" Type="i" Target="../../../etc/passwd"/></Relationships>)";
  const std::string body = Para("erste") + "<w:p><w:r><w:drawing><a:blip xmlns:a=\"a\" r:embed=\"rImg\"/></w:drawing>"
                                             "</w:r></w:p>";
  auto flow = PdfReadDocx(Docx(body, {{"word/_rels/document.xml.rels", rels}, {"../etc/passwd", "x"}}));
  // The picture paragraph stays as a block without runs, so an unusable target costs the picture
  // but not the rest of the document.
  ASSERT_EQ(flow->Blocks.size(), 2u);
  EXPECT_TRUE(flow->Blocks[1]->Runs.empty());
  // Duplicate names: the package is read, by the first entry of that name, or refused.
  const char* dup = R"py(
import sys, zipfile, warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for text in ("erste", "zweite"):
        z.writestr("word/document.xml", '<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>' + text + '</w:t></w:r></w:p></w:body></w:document>')
)py";
  ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c", dup, dir.File("dup.docx")}).ExitCode, 0);
  // Both outcomes pass: reading the first entry, or refusing with EZipException. Any other
  // exception, or the text "zweite", fails the test.
  try {
    auto d = PdfReadDocx(ReadAllBytes(dir.File("dup.docx")));
    ASSERT_EQ(d->Blocks.size(), 1u);
    EXPECT_EQ(TextOf(*d->Blocks[0]), "erste");
  } catch (const EZipException&) {
  }
}
