#include "pdf/office/zefPdf.Xlsx.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Zip.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FlowOracle.h"

namespace zefPdf_Xlsx_test {

using namespace zef::test;
using namespace zef::test::flow;

namespace {

const char* kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                  R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

struct TSheet {
  std::string Name;
  std::string Xml;  // inside <worksheet>
  std::string State;
};

// A workbook with the sheets in order, shared strings and styles as given (empty: none).
TBytes Xlsx(const std::vector<TSheet>& ASheets, const std::string& AStrings = {}, const std::string& AStyles = {},
            const std::string& AWorkbookPr = {}) {
  TZipWriter z;
  std::string book = std::string("<workbook ") + kNs + ">" + AWorkbookPr + "<sheets>";
  std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (size_t i = 0; i < ASheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + ASheets[i].Name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
            (ASheets[i].State.empty() ? "" : " state=\"" + ASheets[i].State + "\"") + "/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"ws\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    z.Add("xl/worksheets/sheet" + n + ".xml", std::string("<worksheet ") + kNs + ">" + ASheets[i].Xml + "</worksheet>");
  }
  z.Add("xl/workbook.xml", book + "</sheets></workbook>");
  z.Add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  if (!AStrings.empty()) z.Add("xl/sharedStrings.xml", std::string("<sst ") + kNs + ">" + AStrings + "</sst>");
  if (!AStyles.empty()) z.Add("xl/styles.xml", std::string("<styleSheet ") + kNs + ">" + AStyles + "</styleSheet>");
  return z.Finish();
}

std::string Data(const std::string& ARows) { return "<sheetData>" + ARows + "</sheetData>"; }

std::string TextOf(const TpdfFlowCell& c) {
  std::string s;
  for (const auto& b : c.Blocks)
    for (const TpdfFlowRun& r : b->Runs) s += r.Kind == frBreak ? std::string("|") : r.Text;
  return s;
}

const TpdfFlowBlock* OnlyTable(const TpdfFlowDocument& AFlow) {
  for (const auto& b : AFlow.Blocks)
    if (b->Kind == fbTable) return b.get();
  return nullptr;
}

const TFormatSettings& German() {
  static const TFormatSettings f = TFormatSettings::GermanFull();
  return f;
}

}  // namespace

TEST(XlsxNumberFormat, GermanExamples) {
  struct TCase {
    int32_t Id;
    const char* Code;
    bool Date1904;
    double X;
    const char* Expected;
  } cases[] = {
      {4, "", false, 1234.5, "1.234,50"},
      {10, "", false, 0.125, "12,50%"},
      {14, "", false, 45000, "15.03.2023"},
      {3, "", false, -1234567, "-1.234.567"},
      {164, "hh:mm", false, 0.75, "18:00"},
      {164, "m:ss", false, 90.5 / 86400, "1:30"},
      {164, "mm.yyyy", false, 45000, "03.2023"},
      {164, "[h]:mm", false, 1.5, "36:00"},
      {164, "0.00;(0.00)", false, -2, "(2,00)"},
      {164, "[$\xE2\x82\xAC-407] #,##0.00", false, 3, "\xE2\x82\xAC 3,00"},
      {164, "0.00E+00", false, 12345, "1,23E+04"},
      {164, "d/m/yyyy", false, 60, "1.3.1900"},
      {164, "d/m/yyyy", false, 61, "1.3.1900"},
      {164, "d/m/yyyy", false, 59, "28.2.1900"},
      {164, "d/m/yyyy", false, 1, "1.1.1900"},
      {164, "d/m/yyyy", true, 0, "1.1.1904"},
      {0, "", false, 1e12, "1,00000E+12"},
      {0, "General", false, 0.5, "0,5"},
      {164, "Standard", false, 12345, "12345"},
      {164, "0;-0;\"-\"", false, 0, "-"},
      {49, "", false, 7.25, "7,25"},
      {164, "dddd, d. mmmm yyyy", false, 45000, "Mittwoch, 15. M\xC3\xA4rz 2023"},
      {164, "0.0 \"kg\"", false, 2.26, "2,3 kg"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormatCellValue(c.Id, c.Code, c.Date1904, German(), c.X), c.Expected) << c.Id << " " << c.Code << " " << c.X;
}

TEST(XlsxNumberFormat, SectionsAndTranslation) {
  EXPECT_EQ(SplitFormatSections("0;\"a;b\";[<0]0;\\;x"), (std::vector<std::string>{"0", "\"a;b\"", "[<0]0", "\\;x"}));
  bool date, percent, text, elapsed;
  EXPECT_EQ(TranslateNumFormat("hh:mm AM/PM", date, percent, text, elapsed), "hh:nn ampm");
  EXPECT_TRUE(date);
  TranslateNumFormat("0.00E+00", date, percent, text, elapsed);
  EXPECT_FALSE(date);
  EXPECT_EQ(TranslateNumFormat("[Red]#,##0_)* ?", date, percent, text, elapsed), "#,##0\" \"#");
}

TEST(Xlsx, SheetsStringsStylesAndUsedRange) {
  const std::string strings = "<si><t>Name</t></si><si><r><t>ri</t></r><r><t>ch</t></r></si>";
  const std::string styles =
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>"
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b val=\"0\"/><i/><u val=\"double\"/><sz val=\"14\"/><name val=\"Arial\"/><color rgb=\"FFFF0000\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"solid\">"
      "<fgColor rgb=\"00FF00\"/></patternFill></fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"1234567\"/>"
      "</patternFill></fill></fills>"
      "<borders><border/><border><left style=\"thin\"/><bottom style=\"thin\"/></border></borders>"
      "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
      "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"1\" borderId=\"1\"><alignment horizontal=\"center\" wrapText=\"1\"/></xf>"
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"7\" borderId=\"0\"/><xf fillId=\"2\"/></cellXfs>";
  const std::string a = Data(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>99</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>2.25</v></c><c r=\"B2\" t=\"b\"><v>0</v></c>"
      "<c r=\"C2\" t=\"inlineStr\"><is><t>zwei&#13;\nZeilen</t></is></c><c r=\"D2\" t=\"e\"><v>#DIV/0!</v></c></row>"
      "<row r=\"3\" hidden=\"1\"><c r=\"A3\"><v>9</v></c></row>"
      "<row r=\"5\"><c r=\"E5\" s=\"2\"/><c r=\"F5\" s=\"999\"><v>1</v></c></row>");
  const std::string c = Data("<row r=\"5\"><c r=\"C5\"><v>3</v></c></row>");
  auto flow = PdfReadXlsx(Xlsx({{"A", a, ""}, {"B", Data("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "hidden"},
                                {"C", c, ""}, {"D", "", ""}},
                               strings, styles),
                          German());
  ASSERT_EQ(flow->Blocks.size(), 3u);  // table A, page break, table C
  EXPECT_EQ(flow->Blocks[1]->Kind, fbPageBreak);
  const TpdfFlowBlock& ta = *flow->Blocks[0];
  const auto& rows = *ta.Rows;
  ASSERT_EQ(rows.size(), 4u);  // rows 1, 2, 4, 5: the hidden row is left out
  ASSERT_EQ(rows[0].size(), 6u);
  EXPECT_EQ(TextOf(*rows[0][0]), "Name");
  EXPECT_EQ(TextOf(*rows[0][1]), "rich");
  EXPECT_EQ(TextOf(*rows[0][2]), "");
  const TpdfFlowCell& num = *rows[1][0];
  EXPECT_EQ(TextOf(num), "2,3");
  EXPECT_EQ(num.Borders, 9);
  ASSERT_EQ(num.Shading.size(), 3u);
  EXPECT_DOUBLE_EQ(num.Shading[1], 1);
  const TpdfFlowBlock& np = *num.Blocks[0];
  EXPECT_EQ(np.Align, faCenter);
  EXPECT_FALSE(np.NoWrap);
  EXPECT_EQ(np.Runs[0].Style.Font, "Arial");
  EXPECT_FALSE(np.Runs[0].Style.Bold);
  EXPECT_TRUE(np.Runs[0].Style.Italic);
  EXPECT_TRUE(np.Runs[0].Style.Underline);
  ASSERT_EQ(np.Runs[0].Style.Color.size(), 3u);
  EXPECT_EQ(TextOf(*rows[1][1]), "FALSCH");
  EXPECT_EQ(rows[1][1]->Blocks[0]->Align, faCenter);
  EXPECT_EQ(TextOf(*rows[1][2]), "zwei|Zeilen");
  EXPECT_EQ(TextOf(*rows[1][3]), "#DIV/0!");
  EXPECT_EQ(TextOf(*rows[3][5]), "1");  // style index far out of range: an empty format
  EXPECT_EQ(rows[3][5]->Blocks[0]->Align, faRight);
  // C: only C5 gives 5 rows of 3 columns with text in the last cell.
  const auto& rc = *flow->Blocks[2]->Rows;
  ASSERT_EQ(rc.size(), 5u);
  ASSERT_EQ(rc[4].size(), 3u);
  EXPECT_EQ(TextOf(*rc[4][2]), "3");
}

TEST(Xlsx, EmptyWorkbookAndMissingParts) {
  auto flow = PdfReadXlsx(Xlsx({{"A", Data(""), ""}}), German());
  ASSERT_EQ(flow->Blocks.size(), 1u);
  EXPECT_EQ(flow->Blocks[0]->Kind, fbParagraph);
  TZipWriter z;
  z.Add("xl/other.xml", "<x/>");
  const TBytes noBook = z.Finish();
  EXPECT_FALSE(PdfIsXlsx(noBook));
  try {
    PdfReadXlsx(noBook, German());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Keine Excel-Arbeitsmappe (xl/workbook.xml fehlt).");
  }
  EXPECT_TRUE(PdfIsXlsx(Xlsx({{"A", "", ""}})));
}

TEST(Xlsx, OrientationScaleAndMerges) {
  auto row = [](int columns) {
    std::string s = "<row r=\"1\">";
    for (int i = 0; i < columns; ++i) s += "<c t=\"inlineStr\"><is><t>x</t></is></c>";
    return Data(s + "</row>");
  };
  struct TCase {
    int Columns;
    bool Landscape;
    double Scale;
  } cases[] = {{8, false, 1}, {12, true, 1}, {60, true, 0.35}};
  for (const TCase& c : cases) {
    auto flow = PdfReadXlsx(Xlsx({{"A", row(c.Columns), ""}}), German());
    EXPECT_EQ(flow->PageWidth > flow->PageHeight, c.Landscape) << c.Columns;
    const TpdfFlowBlock* t = OnlyTable(*flow);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->ColumnWidths[0], 48 * c.Scale, 1e-9) << c.Columns;
    EXPECT_NEAR((*t->Rows)[0][0]->Blocks[0]->Runs[0].Style.Size, std::max(5.0, 11 * c.Scale), 1e-9);
  }
  // A merge over a hidden column counts only visible ones; merges of the whole sheet and
  // references beyond the format's limits stay cheap.
  const std::string sheet =
      "<cols><col min=\"2\" max=\"2\" hidden=\"1\"/></cols>" +
      Data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"D1\"><v>4</v></c><c r=\"XFD1048577\"><v>5</v></c>"
           "<c r=\"A9999999999\"><v>6</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><v>3</v></c>"
           "<c r=\"C2\"><v>3</v></c></row><row r=\"2000000000\"><c><v>7</v></c></row>") +
      "<mergeCells><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"C2:D3\"/><mergeCell ref=\"A1\"/></mergeCells>";
  auto flow = PdfReadXlsx(Xlsx({{"A", sheet, ""}}), German());
  const auto& rows = *OnlyTable(*flow)->Rows;
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);  // A1 spanning A and C, then D
  EXPECT_EQ(rows[0][0]->ColSpan, 2);
  EXPECT_EQ(TextOf(*rows[0][1]), "4");
  ASSERT_EQ(rows[1].size(), 2u);  // A2, then C2 spanning C and D
  EXPECT_EQ(rows[1][1]->ColSpan, 2);
  const std::string whole =
      Data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>") +
      "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>";
  auto merged = PdfReadXlsx(Xlsx({{"A", whole, ""}}), German());
  const auto& mrows = *OnlyTable(*merged)->Rows;
  ASSERT_EQ(mrows.size(), 2u);
  ASSERT_EQ(mrows[0].size(), 1u);
  EXPECT_EQ(mrows[0][0]->ColSpan, 2);
  EXPECT_TRUE(mrows[1][0]->Blocks.empty());
}

TEST(Xlsx, OversizedSheetGivesGermanError) {
  const std::string sheet = Data("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>");
  try {
    PdfReadXlsx(Xlsx({{"A", sheet, ""}}), German());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Tabellenblatt zu gro"), std::string::npos) << e.what();
  }
}

// Rows, columns and indexes at the 32- and 64-bit wrap points: each is left out, and the one
// real cell (B2) stays where it is, never moved to a cell its number wraps to.
TEST(Xlsx, WrapPointRowsLeftOut) {
  const std::string good = "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>ok</t></is></c></row>";
  const struct {
    const char* Name;
    std::string Xml;  // inside <worksheet>, before the sheet data or as its first rows
    bool InData;
  } rows[] = {
      {"row -2^63", "<row r=\"-9223372036854775808\"><c><v>7</v></c></row>", true},
      {"row 2^63-1", "<row r=\"9223372036854775807\"><c><v>7</v></c></row>", true},
      {"row 2^32+1", "<row r=\"4294967297\"><c><v>7</v></c></row>", true},
      {"cell row 2^32+1", "<row><c r=\"A4294967297\"><v>7</v></c></row>", true},
      {"cell row 2^64+1", "<row><c r=\"A18446744073709551617\"><v>7</v></c></row>", true},
      {"cell column past 2^64", "<row><c r=\"ZZZZZZZZZZZZZZZZ1\"><v>7</v></c></row>", true},
      {"shared string 2^32", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>4294967296</v></c></row>", true},
      {"style 2^32", "<row r=\"1\"><c r=\"A1\" s=\"4294967296\"/></row>", true},
      {"columns -2^31 to 2^31-1", "<cols><col min=\"-2147483648\" max=\"2147483647\" width=\"1e308\"/></cols>", false},
      {"merge to row 2^32", "<mergeCells><mergeCell ref=\"A1:XFD4294967296\"/></mergeCells>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string sheet = row.InData ? Data(row.Xml + good) : (row.Xml.rfind("<cols>", 0) == 0 ? row.Xml + Data(good) : Data(good) + row.Xml);
    auto flow = PdfReadXlsx(Xlsx({{"A", sheet, ""}}), German());
    const TpdfFlowBlock* t = OnlyTable(*flow);
    ASSERT_NE(t, nullptr);
    const auto& cells = *t->Rows;
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_EQ(cells[1].size(), 2u);
    EXPECT_EQ(TextOf(*cells[1][1]), "ok");
    EXPECT_EQ(TextOf(*cells[0][0]), "");
  }
}

TEST(Xlsx, ConvertsToCheckedPdf) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdfinfo");
  TTempDir dir;
  const std::string styles =
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><cellXfs><xf numFmtId=\"0\" fontId=\"0\"/></cellXfs>";
  const std::string a = Data(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Posten</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Betrag</t></is>"
      "</c><c r=\"C1\" t=\"inlineStr\"><is><t>Bezahlt</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Miete</t></is></c><c r=\"B2\"><v>1234</v></c>"
      "<c r=\"C2\" t=\"b\"><v>1</v></c></row>");
  auto doc = TpdfDocument::Create();
  PdfImportXlsx(*doc, Xlsx({{"A", a, ""}, {"Geheim", Data("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Verborgen</t>"
                                                          "</is></c></row>"), "veryHidden"}},
                           {}, styles));
  const std::string pdf = SavePdf(*doc, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  EXPECT_EQ(InfoField(pdf, "Pages"), "1");
  const std::string text = PlainText(pdf);
  EXPECT_NE(text.find("WAHR"), std::string::npos) << text;
  EXPECT_EQ(text.find("Verborgen"), std::string::npos) << text;
  // Numbers sit at the right edge of their column, booleans in the middle of theirs.
  const auto words = Words(pdf);
  const TWord* amount = FindWord(words, "1234");
  const TWord* head = FindWord(words, "Betrag");
  const TWord* yes = FindWord(words, "WAHR");
  const TWord* paid = FindWord(words, "Bezahlt");
  ASSERT_TRUE(amount && head && yes && paid);
  EXPECT_GT(amount->XMax, head->XMax);
  EXPECT_GT(yes->XMin, paid->XMin + 2);
}

TEST(Xlsx, RealisticFileFromOpenpyxl) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdfinfo");
  ZEF_REQUIRE_PYTHON_MODULE("openpyxl");
  TTempDir dir;
  const char* script = R"py(
import sys, datetime, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Umsatz"
ws.append(["Monat", "Betrag", "Datum", "Gebucht"])
ws["A1"].font = Font(bold=True)
ws.append(["Januar", 1234.5, datetime.date(2023, 3, 15), True])
ws.append(["Februar", 0.125, datetime.date(2023, 3, 16), False])
ws["B2"].number_format = "#,##0.00"
ws["B3"].number_format = "0.00%"
ws.merge_cells("A5:B5")
ws["A5"] = "Summe"
breit = wb.create_sheet("Breit")
breit.append(["Spalte %d" % i for i in range(12)])
geheim = wb.create_sheet("Geheim")
geheim["A1"] = "Verborgen"
geheim.sheet_state = "hidden"
wb.save(sys.argv[1])
)py";
  const TRunResult made = RunProgram({"/usr/bin/python3", "-c", script, dir.File("in.xlsx")});
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  const TBytes data = ReadAllBytes(dir.File("in.xlsx"));
  ASSERT_TRUE(PdfIsXlsx(data));
  auto flow = PdfReadXlsx(data, German());
  auto doc = TpdfDocument::Create();
  PdfTypesetFlow(*flow, *doc);
  const std::string pdf = SavePdf(*doc, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  const std::string text = PlainText(pdf);
  for (const char* piece : {"1.234,50", "12,50%", "2023-03-15", "WAHR", "FALSCH", "Summe", "Spalte 11"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_EQ(text.find("Verborgen"), std::string::npos);
  // Four columns stay portrait; twelve turn the second sheet's page landscape.
  const std::string sizes = RunProgram({"pdfinfo", "-f", "1", "-l", "2", pdf}).Output;
  EXPECT_NE(sizes.find("Page    1 size:  595.28 x 841.89"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("Page    2 size:  841.89 x 595.28"), std::string::npos) << sizes;
}

}  // namespace zefPdf_Xlsx_test
