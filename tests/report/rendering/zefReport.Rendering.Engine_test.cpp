/*
 * Checks report rendering, from small reports built in code up to finished PDF files.
 * TReportBuilder makes a report, fills it with bands, texts and rows, and renders it with a fixed
 * clock; the tests then compare the page dump with snapshots, collect texts by source name, or
 * look at warnings and positions. Other tests drive the engine directly to evaluate expressions,
 * lay out one band or split it. The measurer decides how far text heights matter: there is none, a
 * small fake with known answers, or the Skia one for real text, whose PDFs are checked with
 * external programs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>

#include "tests/common/TestSupport.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

namespace {

using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

const std::string kSnapshots = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/report/engine/";
constexpr TDateTime kClock = 46000.75;  // 9 December 2025, 18:00

int64_t Mm(double AMm) { return ZrMmToLength(AMm); }

// A report with one small page (100 × 60 mm, 5 mm margins) and helpers to fill it.
struct TReportBuilder {
  std::unique_ptr<TzrReport> Report = std::make_unique<TzrReport>();
  TzrPage* Page;

  // The margins leave 90 × 50 mm for content. The page breaks expected below follow from these 50
  // mm less the page header and footer.
  TReportBuilder() {
    Report->SetTitle("Test");
    Page = Report->AddPage("blatt");
    Page->SetSize(Mm(100), Mm(60));
    Page->SetMargins(Mm(5), Mm(5), Mm(5), Mm(5));
  }
  TzrBand* Band(TzrBandKind AKind, double AHeightMm, const std::string& AName, TzrPage* APage = nullptr) {
    return (APage ? APage : Page)->AddBand(AKind, Mm(AHeightMm), AName);
  }
  static TzrTextObject* Text(TzrBand* ABand, const std::string& AName, const std::string& AText, double ALeft,
                             double ATop, double AWidth, double AHeight) {
    auto* t = static_cast<TzrTextObject*>(ABand->AddObject(&TzrTextObject::Create, AName));
    t->SetBounds(Mm(ALeft), Mm(ATop), Mm(AWidth), Mm(AHeight));
    t->SetText(AText);
    return t;
  }
  // Rows of "n" (1 ..) and "k" (ACount values cycling over AGroups letters).
  void Numbers(const std::string& AName, int ACount, int AGroups = 1) {
    // The letters come in blocks: for 6 rows and 2 groups, (i - 1) * 2 / 6 is 0 for rows 1 to 3
    // and 1 for rows 4 to 6, giving AAABBB. Group tests depend on equal letters lying together.
    // With one group k is A in every row.
    auto src = std::make_shared<TzrMemoryDataSource>(Utf8ToUtf16(AName));
    src->AddField(u"n", zftInteger).AddField(u"k", zftText);
    for (int i = 1; i <= ACount; ++i)
      src->AddRow({TzrHostValue(i), TzrHostValue(std::string(1, static_cast<char>('A' + (i - 1) * AGroups / ACount)))});
    Report->RegisterDataSource(src);
  }
  std::unique_ptr<TzrRenderedReport> Render(TzrTextMeasurer* AMeasurer = nullptr) {
    return TzrRenderEngine::Render(Report.get(), kClock, AMeasurer);
  }
};

// Warnings follow the page dump, so a snapshot also fails when a warning appears, disappears or
// changes its place.
std::string DumpWithWarnings(const TzrRenderedReport& AResult) {
  std::string out = AResult.Dump();
  for (const std::string& w : AResult.Warnings()) out += "warning " + w + "\n";
  return out;
}

// Compares with a committed snapshot; ZEF_WRITE_REFERENCES=1 writes it anew.
void ExpectSnapshot(const std::string& AName, const std::string& AText) {
  const std::string path = kSnapshots + AName + ".txt";
  const char* write = std::getenv("ZEF_WRITE_REFERENCES");
  // The file is written before it is read, so a run in write mode compares the text with itself.
  if (write != nullptr && std::string(write) == "1") WriteText(path, AText);
  EXPECT_EQ(ReadText(path), AText) << AName;
}

std::vector<std::string> TextsOf(const TzrRenderedReport& AResult, const std::string& ASource) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < AResult.Count(); ++p)
    for (const TzrDrawItem& it : AResult.GetPage(p)->Items())
      if (it.Kind == zdkText && it.Source == ASource) out.push_back(it.Text);
  return out;
}

// Counts the measured texts: one title field is measured once per pass.
class TCountingMeasurer : public TzrTextMeasurer {
 public:
  int64_t MeasureHeight(const TzrDrawItem&) override {
    ++Calls;
    return 1000;
  }
  int Calls = 0;
};

// ---- Snapshots without a measurer ----------------------------------------------------------

using TBuild = void (*)(TReportBuilder&);

struct TSnapshotCase {
  const char* Name;
  TBuild Build;
};

// Header and footer leave 38 mm, room for two 15 mm rows, so five rows take three pages. The total
// is known only after the layout, which makes the footer need a second pass.
void PageTotals(TReportBuilder& b) {
  b.Numbers("d", 5);
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "[Title] [Date]", 0, 0, 60, 5);
  b.Text(b.Band(bkMasterData, 15, "daten"), "wert", "Zeile [Line]: [d.n]", 0, 0, 60, 5)->Band()->FDataSource = "d";
  b.Text(b.Band(bkPageFooter, 6, "fuss"), "seite", "Seite [Page] von [TotalPages]", 0, 0, 60, 5);
}

void StartNewPage(TReportBuilder& b) {
  b.Numbers("d", 2);
  b.Text(b.Band(bkReportTitle, 8, "titel"), "titeltext", "Titel", 0, 0, 60, 5);
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "Kopf", 0, 0, 60, 5);
  TzrBand* data = b.Band(bkMasterData, 10, "daten");
  data->FDataSource = "d";
  data->FStartNewPage = true;
  b.Text(data, "wert", "[d.n]", 0, 0, 30, 5);
}

void TallBands(TReportBuilder& b) {
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "Kopf", 0, 0, 60, 5);
  b.Text(b.Band(bkReportTitle, 5, "titel"), "titeltext", "Titel", 0, 0, 60, 5);
  // 80 mm: more than the 44 mm a page offers under its header.
  TzrBand* whole = b.Band(bkMasterData, 80, "ganz");
  b.Text(whole, "ganztext", "ohne Teilen", 0, 0, 60, 5);
  // Cut at the page ends, the frame has to continue in each part, while the text at 70 mm and the
  // rule on the lower edge belong to a later part than the text at 2 mm.
  TzrBand* split = b.Band(bkMasterData, 80, "geteilt");
  split->FAllowSplit = true;
  auto* frame = static_cast<TzrRectObject*>(split->AddObject(&TzrRectObject::Create, "rahmen"));
  frame->SetBounds(0, 0, Mm(90), Mm(80));
  b.Text(split, "oben", "oben", 0, 2, 60, 5);
  b.Text(split, "unten", "unten", 0, 70, 60, 5);
  auto* rule = static_cast<TzrLineObject*>(split->AddObject(&TzrLineObject::Create, "schluss"));
  rule->SetBounds(0, Mm(80), Mm(90), 0);
}

// Seven rows in three columns end with a line that holds one cell. The summary has to start below
// that line, not beside the cell.
void Columns(TReportBuilder& b) {
  b.Numbers("d", 7);
  TzrBand* data = b.Band(bkMasterData, 5, "spalten");
  data->FDataSource = "d";
  data->FColumns = 3;
  data->FColumnGap = Mm(3);
  b.Text(data, "zahl", "[d.n]", 0, 0, 20, 5);
  b.Text(b.Band(bkReportSummary, 5, "ende"), "endtext", "danach", 0, 0, 40, 5);
}

// One page without and one with FWatermarkFront. The order of the items in the dump tells the two
// apart, so both pages carry a title and a footer.
void Watermarks(TReportBuilder& b) {
  b.Page->FWatermarkText = "ENTWURF [Page]";
  b.Text(b.Band(bkReportTitle, 5, "titel"), "titeltext", "Titel", 0, 0, 60, 5);
  b.Text(b.Band(bkPageFooter, 5, "fuss"), "fusstext", "Fuß", 0, 0, 60, 5);
  TzrPage* front = b.Report->AddPage("vorn");
  front->SetSize(Mm(100), Mm(60));
  front->FWatermarkText = "VORN";
  front->FWatermarkFront = true;
  b.Text(b.Band(bkReportTitle, 5, "titel2", front), "titeltext2", "Titel 2", 0, 0, 60, 5);
  b.Text(b.Band(bkPageFooter, 5, "fuss2", front), "fusstext2", "Fuß 2", 0, 0, 60, 5);
}

// Joins two sources and sums at several levels. Sorting by d.n desc puts group B (6, 5, 4, sum 15)
// before A (3, 2, 1, sum 6); the overall figures are sum 21, average 3.5 and minimum 1. Of the
// detail rows, n = 1 has 1.5 + 2.25 = 3.75 and n = 4 has 10, while the other numbers have none.
void GroupsAndSums(TReportBuilder& b) {
  b.Numbers("d", 6, 2);
  auto items = std::make_shared<TzrMemoryDataSource>(u"pos");
  items->AddField(u"n", zftInteger).AddField(u"menge", zftDecimal);
  items->AddRow({TzrHostValue(1), TzrHostValue(1.5)});
  items->AddRow({TzrHostValue(1), TzrHostValue(2.25)});
  items->AddRow({TzrHostValue(4), TzrHostValue(10)});
  b.Report->RegisterDataSource(items);
  TzrBand* gh = b.Band(bkGroupHeader, 5, "gruppe");
  gh->FCondition = "d.k";
  b.Text(gh, "gruppentext", "Gruppe [d.k]", 0, 0, 60, 5);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "d";
  data->FSort = "d.n desc";
  b.Text(data, "wert", "[d.n]", 0, 0, 30, 5);
  TzrBand* detail = b.Band(bkDetailData, 5, "pos");
  // The source was registered as pos; the lookup folds case.
  detail->FDataSource = "POS";
  detail->FFilter = "pos.n = d.n";
  b.Text(detail, "menge", "Menge [pos.menge]", 10, 0, 40, 5);
  b.Text(b.Band(bkDetailFooter, 5, "posfuss"), "possumme", "Posten [COUNT()] zu [SUM(pos.menge)]", 10, 0, 60, 5);
  b.Text(b.Band(bkGroupFooter, 5, "gruppenfuss"), "gruppensumme", "Summe [SUM(d.n)] Zeile [Line]", 0, 0, 60, 5);
  b.Text(b.Band(bkPageHeader, 5, "kopf"), "bisher", "Übertrag [SUM(d.n)]", 0, 0, 60, 5);
  b.Text(b.Band(bkPageFooter, 5, "fuss"), "seitensumme", "Seite [SUM(d.n)]", 0, 0, 60, 5);
  b.Text(b.Band(bkReportSummary, 5, "gesamt"), "gesamtsumme", "Gesamt [SUM(d.n)] [AVG(d.n)] [MIN(d.n)]", 0, 0, 80, 5);
}

// The page unter contains a subreport that names unter again, so a plain recursive layout would
// not end; the engine has to cut it off. The summary shows that printing goes on afterwards.
void SelfSubreport(TReportBuilder& b) {
  TzrPage* sub = b.Report->AddPage("unter");
  sub->FSubreport = true;
  TzrBand* band = b.Band(bkMasterData, 6, "unterband", sub);
  b.Text(band, "untertext", "Ebene", 0, 0, 30, 5);
  auto* self = static_cast<TzrSubreportObject*>(band->AddObject(&TzrSubreportObject::Create, "selbst"));
  self->SetBounds(Mm(2), Mm(6), Mm(80), Mm(5));
  self->FPageName = "unter";
  TzrBand* title = b.Band(bkReportTitle, 6, "titel");
  auto* outer = static_cast<TzrSubreportObject*>(title->AddObject(&TzrSubreportObject::Create, "aussen"));
  outer->SetBounds(0, 0, Mm(90), Mm(5));
  outer->FPageName = "unter";
  b.Text(b.Band(bkReportSummary, 5, "ende"), "endtext", "danach", 0, 0, 30, 5);
}

// One table and one cross table fed from the rows (1, A), (2, A), (3, B), (4, B). The table's
// filter keeps 2, 3 and 4, whose sum is 9; the cross table puts odd and even numbers in separate
// columns.
void DataObjects(TReportBuilder& b) {
  b.Numbers("d", 4, 2);
  TzrBand* title = b.Band(bkReportTitle, 10, "titel");
  auto* table = static_cast<TzrTableObject*>(title->AddObject(&TzrTableObject::Create, "tabelle"));
  table->SetBounds(0, 0, Mm(60), Mm(12));
  table->SetColCount(2);
  table->SetRowCount(4);
  table->SetCell(0, 0, TzrTableCell::Create("Kopf"));
  table->SetCell(1, 0, TzrTableCell::Create("[d.n]"));
  table->SetCell(1, 1, TzrTableCell::Create("[d.k]"));
  table->SetCell(2, 0, TzrTableCell::Create("Summe [SUM(d.n)]"));
  table->SetCell(3, 0, TzrTableCell::Create("Ende"));
  table->FDataSource = "d";
  // Counts from 1: the second row, index 1 in SetCell, is the one repeated for the data.
  table->FDataRow = 2;
  table->FFilter = "d.n > 1";
  auto* cross = static_cast<TzrCrossTabObject*>(title->AddObject(&TzrCrossTabObject::Create, "kreuz"));
  cross->SetBounds(0, Mm(14), Mm(80), Mm(10));
  cross->FDataSource = "d";
  cross->FRowExpr = "d.k";
  cross->FColumnExpr = "d.n mod 2";
  cross->FValueExpr = "d.n";
  cross->FHeaderWidth = Mm(20);
  cross->FCellWidth = Mm(15);
}

const TSnapshotCase kSnapshotCases[] = {
    {"page-totals", PageTotals},       {"start-new-page", StartNewPage}, {"tall-bands", TallBands},
    {"columns", Columns},              {"watermarks", Watermarks},       {"groups-sums", GroupsAndSums},
    {"self-subreport", SelfSubreport}, {"data-objects", DataObjects},
};

// Each case is built afresh and rendered twice from the same report. The second dump catches a
// render that leaves changes behind in the report, such as a hidden band or a moved object.
TEST(RenderEngine, SnapshotsWithoutMeasurer) {
  for (const TSnapshotCase& c : kSnapshotCases) {
    TReportBuilder b;
    c.Build(b);
    const auto result = b.Render();
    const std::string dump = DumpWithWarnings(*result);
    ExpectSnapshot(c.Name, dump);
    // Without a measurer the layout is deterministic.
    EXPECT_EQ(DumpWithWarnings(*b.Render()), dump) << c.Name;
  }
}

// A second pass is needed when something reads the page total. The third footer spells the name in
// small letters, so the detection must ignore case.
TEST(RenderEngine, PassesFollowThePageTotal) {
  struct TCase {
    const char* Footer;
    int Passes;
  } cases[] = {{"Seite [Page]", 1}, {"Seite [Page] von [TotalPages]", 2}, {"[totalpages]", 2}};
  for (const TCase& c : cases) {
    TReportBuilder b;
    b.Numbers("d", 5);
    TzrBand* title = b.Band(bkReportTitle, 5, "titel");
    // The one text that can grow, so it alone is sent to the measurer and the call count equals
    // the number of passes.
    b.Text(title, "t", "x", 0, 0, 20, 5)->FCanGrow = true;
    TzrBand* data = b.Band(bkMasterData, 15, "daten");
    data->FDataSource = "d";
    b.Text(b.Band(bkPageFooter, 5, "fuss"), "seite", c.Footer, 0, 0, 60, 5);
    TCountingMeasurer m;
    b.Render(&m);
    EXPECT_EQ(m.Calls, c.Passes) << c.Footer;
  }
}

TEST(RenderEngine, PageTotalChangingEveryPassStopsAfterThreePasses) {
  // Pass 1 sees the placeholder text (no row passes), pass 2 the total 1 (99 rows), pass 3
  // the total 99 (one row); a fourth pass would flip back.
  TReportBuilder b;
  b.Numbers("d", 100);
  // With the footer 45 mm remain, so a 40 mm row fills a page by itself and the page count equals
  // the number of rows that pass the filter, or 1 if none does.
  TzrBand* data = b.Band(bkMasterData, 40, "daten");
  data->FDataSource = "d";
  data->FFilter = "d.n > TotalPages";
  b.Text(data, "wert", "Zeile [d.n]", 0, 0, 30, 5);
  b.Text(b.Band(bkPageFooter, 5, "fuss"), "seite", "von [TotalPages]", 0, 0, 60, 5);
  TCountingMeasurer m;
  const auto result = b.Render(&m);
  EXPECT_EQ(result->Count(), 1);
  EXPECT_EQ(TextsOf(*result, "wert"), std::vector<std::string>{"Zeile 100"});
  // The footer keeps the total that pass 3 was given: the passes stop, they do not converge.
  EXPECT_EQ(TextsOf(*result, "seite"), std::vector<std::string>{"von 99"});
}

// Previews single expressions in the context of the first row. Names are matched without regard to
// case, a field needs its source in front (d.n, not n), and parameter texts are converted by type:
// "12,50" becomes the number 12,5, and a text parameter without a value shows as (leer).
TEST(RenderEngine, RunContextNamesAndAggregates) {
  TReportBuilder b;
  b.Numbers("d", 3);
  b.Report->FParameters = {{"betrag", "", ptNumber, "", {}, false},
                           {"anzahl", "", ptInteger, "", {}, false},
                           {"leer", "", ptText, "", {}, false},
                           {"ja", "", ptBoolean, "", {}, false}};
  b.Report->SetParameterValue("betrag", "12,50");
  b.Report->SetParameterValue("anzahl", "12");
  b.Report->SetParameterValue("ja", "TRUE");
  struct TCase {
    const char* Expr;
    bool Ok;
    const char* Text;
  } cases[] = {
      {"PAGE", true, "1"},
      {"page + Line", true, "2"},
      {"Param.betrag", true, "12,5"},
      {"PARAM.anzahl", true, "12"},
      {"Param.leer", true, "(leer)"},
      {"Param.ja", true, "Ja"},
      {"Param.fehlt", false, "Unbekannter Name \"Param.fehlt\"."},
      {"n", false, "Unbekannter Name \"n\"."},
      {"D.N", true, "1"},
      {"Title", true, "Test"},
      {"SUM(d.n)", false, ""},
      {"  ", false, "Kein Ausdruck."},
  };
  for (const TCase& c : cases) {
    std::string text;
    EXPECT_EQ(TzrRenderEngine::PreviewExpression(b.Report.get(), c.Expr, text), c.Ok) << c.Expr;
    // An empty expected text means that the message itself is left open; the success flag has been
    // compared already.
    if (*c.Text) {
      EXPECT_EQ(text, c.Text) << c.Expr;
    }
  }
  std::string total;
  // No pass has counted pages during a preview, so the name yields the placeholder text.
  ASSERT_TRUE(TzrRenderEngine::PreviewExpression(b.Report.get(), "TotalPages", total));
  EXPECT_EQ(total, std::string(kZrPageTotalPlaceholderUtf8));
}

TEST(RenderEngine, AggregatesOverRowsKeepTheCurrentRow) {
  auto src = std::make_shared<TzrMemoryDataSource>(u"v");
  src->AddField(u"i", zftInteger).AddField(u"f", zftFloat);
  for (int64_t i : {1, 1, 2}) src->AddRow({TzrHostValue(static_cast<long long>(i)), TzrHostValue(0.5)});
  src->AddRow({TzrHostValue(INT64_MAX), TzrHostValue(nullptr)});
  TzrReport report;
  report.RegisterDataSource(src);
  TzrRenderEngine engine;
  engine.SetReport(&report);
  TzrDataTable* table = engine.Table("V");
  ASSERT_NE(table, nullptr);
  TzrRunContext& c = engine.Context();
  auto eval = [&](const char* AText) { return TzrExpression(Utf8ToUtf16(AText)).Evaluate(&c); };
  c.FAggTable = table;
  c.FAggFrom = 0;
  // An end before the start is the empty range: sums and counts give integer 0, while average and
  // maximum have no answer and give null.
  c.FAggTo = -1;
  EXPECT_EQ(eval("SUM(v.i)").Kind, vkInt);
  EXPECT_EQ(eval("SUM(v.i)").I, 0);
  EXPECT_EQ(eval("COUNT()").I, 0);
  EXPECT_TRUE(eval("AVG(v.i)").IsNull());
  EXPECT_TRUE(eval("MAX(v.i)").IsNull());
  // Rows 0 to 2: (1 + 1 + 2) / 3 = 1,3333. The average of integers is a decimal, not a float,
  // whereas adding the float field turns the sum into a float.
  c.FAggTo = 2;
  EXPECT_EQ(Utf16ToUtf8(eval("AVG(v.i)").AsText()), "1,3333");
  EXPECT_EQ(eval("AVG(v.i)").Kind, vkDecimal);
  EXPECT_EQ(eval("SUM(v.i + v.f)").Kind, vkFloat);
  // Evaluating over rows must leave no current row behind where there was none.
  EXPECT_FALSE(c.HasRow(table));
  c.SetRow(table, 1);
  // A filled row list takes precedence over the range 0 to 2 that is still set: rows 0 and 2 give
  // (1 + 2) / 2 = 1,5. The current row set before has to be 1 again afterwards.
  c.FAggRows = {0, 2};
  EXPECT_EQ(Utf16ToUtf8(eval("AVG(v.i)").AsText()), "1,5");
  EXPECT_EQ(c.CurrentRow(table), 1);
  // Integer sums wrap around like integer "+".
  c.FAggRows = {2, 3};
  // 2 + INT64_MAX passes the top by two steps and lands on INT64_MIN + 1. COUNT(v.f) skips the
  // null in row 3 and counts row 2 only.
  EXPECT_EQ(eval("SUM(v.i)").I, INT64_MIN + 1);
  EXPECT_EQ(eval("COUNT(v.f)").I, 1);
}

// Ä lies outside ASCII, so folding byte by byte in the C locale would not match Ärzte, ÄRZTE and
// ärzte. The band x names an unknown source, which costs a warning but not the rest of the report.
TEST(RenderEngine, SourceNamesFoldCaseWithoutTheLocale) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"Ärzte");
  src->AddField(u"name", zftText);
  src->AddRow({TzrHostValue("Dr. Ökel")});
  b.Report->RegisterDataSource(src);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "ÄRZTE";
  b.Text(data, "name", "[ärzte.name]", 0, 0, 40, 5);
  b.Band(bkDetailData, 5, "x")->FDataSource = "fehlt";
  const auto result = b.Render();
  EXPECT_EQ(TextsOf(*result, "name"), std::vector<std::string>{"Dr. Ökel"});
  EXPECT_EQ(result->Warnings(), std::vector<std::string>{"x: Datenquelle \"fehlt\" ist nicht verfügbar."});
}

TEST(RenderEngine, HtmlFieldsEscapeTheirValues) {
  TReportBuilder b;
  b.Report->FParameters = {{"p", "", ptText, "", {}, false}};
  b.Report->SetParameterValue("p", "x < y and y > z & q");
  TzrBand* title = b.Band(bkReportTitle, 5, "titel");
  // Field values are escaped before they go into the HTML, while the tags of the design stay;
  // unescaped, the "<" of the value could open a tag. The plain text object gets the same value
  // unchanged.
  b.Text(title, "html", "<b>[Param.p]</b>", 0, 0, 60, 5)->FHtml = true;
  b.Text(title, "plain", "[Param.p]", 0, 0, 60, 5);
  const auto result = b.Render();
  EXPECT_EQ(TextsOf(*result, "html")[0], "<b>x &lt; y and y &gt; z &amp; q</b>");
  EXPECT_EQ(TextsOf(*result, "plain")[0], "x < y and y > z & q");
}

TEST(RenderEngine, TableDataRowBeyondItsRowsPrintsTheDesignOnce) {
  TReportBuilder b;
  b.Numbers("d", 3);
  auto* table = static_cast<TzrTableObject*>(b.Band(bkReportTitle, 5, "t")->AddObject(&TzrTableObject::Create, "tab"));
  table->SetBounds(0, 0, Mm(40), Mm(10));
  table->SetColCount(1);
  table->SetRowCount(2);
  table->SetCell(0, 0, TzrTableCell::Create("a"));
  table->SetCell(1, 0, TzrTableCell::Create("[d.n]"));
  table->FDataSource = "d";
  // The table has two rows, so row 7 does not exist and nothing is repeated. The table prints once
  // as designed, and [d.n] reads the first data row, hence one "1" instead of 1, 2, 3.
  table->FDataRow = 7;
  EXPECT_EQ(TextsOf(*b.Render(), "tab"), (std::vector<std::string>{"a", "1"}));
}

// ---- Sorting -------------------------------------------------------------------------------

TEST(RenderEngine, StableSortStaysInBoundsWhateverTheComparison) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> v(1 + rng() % 300);
    std::iota(v.begin(), v.end(), 0);
    // Answers at random with -1, 0 or 1 and throws in about a quarter of the calls. std::sort has
    // undefined behaviour with such a comparison; ZrStableSort must end, stay inside the vector
    // and keep the exception from escaping.
    ZrStableSort<int>(v, [&](const int&, const int&) -> int {
      const unsigned r = rng() % 4;
      if (r == 3) throw EzrExpressionError("kein Vergleich");
      return static_cast<int>(r) - 1;
    });
    // The order is arbitrary, but sorted again the values must be 0, 1, 2 and so on: no element
    // was lost or doubled, even when a comparison threw halfway through.
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], static_cast<int>(i));
  }
  // Equal first values must keep their input order: the pairs with 1 stay 1 before 3, those with 2
  // stay 0 before 2.
  std::vector<std::pair<int, int>> pairs{{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
  ZrStableSort<std::pair<int, int>>(pairs, [](const auto& a, const auto& b) { return a.first - b.first; });
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2}}));
}

TEST(RenderEngine, SortColumnMixingNumbersTextsAndDates) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"m");
  src->AddField(u"v", zftText);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "m";
  data->FSort = "m.v; m.v desc";
  b.Text(data, "wert", "[m.v]", 0, 0, 40, 5);
  // 10 < "9" < 9.5 < 10 is not transitive, and a date against a text raises.
  const char* values[] = {"10", "9", "9.5", "x", "01.02.2024", "", "10", "abc", "9,5", "31.12.1999"};
  // Cycles of 3 and 10 mix the kinds: i = 0 gives an integer, 1 the text "9", 2 the float 2/7 and
  // 5 a date.
  for (int i = 0; i < 400; ++i) {
    TzrRow row;
    const std::string text = values[i % 10];
    if (i % 3 == 0) row.push_back(TzrValue::FromInt(i % 17));
    else if (i % 3 == 1) row.push_back(TzrValue::FromString(Utf8ToUtf16(text)));
    else row.push_back(i % 2 ? TzrValue::FromDate(45000 + i) : TzrValue::FromFloat(i / 7.0));
    src->AddValues(row);
  }
  b.Report->RegisterDataSource(src);
  const auto result = b.Render();
  // There is no right order for such values, so the test asks just that all 400 rows arrive.
  EXPECT_EQ(TextsOf(*result, "wert").size(), 400u);
}

// ---- Hostile reports -----------------------------------------------------------------------

TEST(RenderEngine, FilterRaisingOnEveryRowWarnsOnce) {
  TReportBuilder b;
  b.Numbers("d", 50);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "d";
  // Raises for each of the 50 rows with the same message, which is reported once; a row whose
  // filter fails counts as filtered out.
  data->FFilter = "d.n / 0 > 1";
  b.Text(data, "wert", "[d.n]", 0, 0, 40, 5);
  const auto result = b.Render();
  EXPECT_TRUE(TextsOf(*result, "wert").empty());
  ASSERT_EQ(result->Warnings().size(), 1u);
  EXPECT_EQ(result->Warnings()[0].rfind("daten: Filter \"d.n / 0 > 1\": ", 0), 0u) << result->Warnings()[0];
}

// A 200 mm text that cannot be divided does not fit into the 44 mm under the header on any page.
// Moving it on would repeat without end, so it is placed on the first page and runs past the lower
// edge.
TEST(RenderEngine, UnsplittableBandUnderPageHeadersStaysBounded) {
  TReportBuilder b;
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "Kopf", 0, 0, 60, 5);
  b.Text(b.Band(bkReportTitle, 6, "titel"), "titeltext", "Titel", 0, 0, 60, 5);
  TzrBand* big = b.Band(bkMasterData, 200, "riesig");
  big->FAllowSplit = true;
  b.Text(big, "block", "ein Block", 0, 0, 60, 200);
  const auto result = b.Render();
  EXPECT_EQ(result->Count(), 1);
  EXPECT_TRUE(result->Warnings().empty());
  EXPECT_EQ(TextsOf(*result, "block").size(), 1u);
}

TEST(RenderEngine, SubreportPageStartsAreIgnored) {
  TReportBuilder b;
  b.Numbers("d", 3);
  TzrPage* sub = b.Report->AddPage("unter");
  sub->FSubreport = true;
  TzrBand* data = b.Band(bkMasterData, 5, "unterdaten", sub);
  data->FDataSource = "d";
  // On a main page this flag starts new pages. Inside a subreport it has no effect, and the three
  // rows print one after the other.
  data->FStartNewPage = true;
  b.Text(data, "zeile", "[d.n]", 0, 0, 20, 5);
  auto* obj = static_cast<TzrSubreportObject*>(
      b.Band(bkReportTitle, 5, "titel")->AddObject(&TzrSubreportObject::Create, "unterbericht"));
  obj->SetBounds(0, 0, Mm(50), Mm(5));
  obj->FPageName = "unter";
  const auto result = b.Render();
  EXPECT_EQ(TextsOf(*result, "zeile"), (std::vector<std::string>{"1", "2", "3"}));
}

// ---- With the measurer ---------------------------------------------------------------------

std::string LongText(int AWords) {
  std::string out;
  for (int i = 0; i < AWords; ++i) out += (i ? " " : "") + std::string("wort") + std::to_string(i);
  return out;
}

// Strict comparisons: items that merely touch do not overlap, for instance one ending at 5 mm and
// the next starting there.
bool Overlap(const TzrDrawItem& a, const TzrDrawItem& b) {
  return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
         b.Top < a.Top + a.Height;
}

TEST(RenderEngineMeasured, GrownItemsNeverOverlap) {
  TReportBuilder b;
  TzrBand* band = b.Band(bkReportTitle, 20, "titel");
  b.Text(band, "a", LongText(30), 0, 0, 40, 5)->FCanGrow = true;
  b.Text(band, "b", LongText(12), 45, 0, 40, 5)->FCanGrow = true;
  // c lies in the way of a alone, d in the way of both a and b, so d has to clear whichever
  // reaches lower.
  b.Text(band, "c", "unter a", 0, 6, 40, 5);
  b.Text(band, "d", "unter beiden", 0, 12, 80, 5);
  TzrSkiaTextMeasurer m;
  const auto result = b.Render(&m);
  const auto& items = result->GetPage(0)->Items();
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      EXPECT_FALSE(Overlap(items[i], items[j])) << items[i].Source << " / " << items[j].Source;
  // Without this the test would also pass if nothing had grown.
  EXPECT_GT(items[0].Height, Mm(5));
}

TEST(RenderEngineMeasured, SplitTextFitsAndEveryWordAppearsOnce) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TReportBuilder b;
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "Kopf", 0, 0, 60, 5);
  b.Text(b.Band(bkPageFooter, 6, "fuss"), "fusstext", "Seite [Page] von [TotalPages]", 0, 0, 60, 5);
  TzrBand* band = b.Band(bkReportTitle, 10, "lang");
  band->FAllowSplit = true;
  const int words = 400;
  b.Text(band, "text", LongText(words), 0, 0, 90, 10)->FCanGrow = true;
  TzrSkiaTextMeasurer m;
  const auto result = b.Render(&m);
  ASSERT_GT(result->Count(), 2);
  // Page height less bottom margin and footer: the text may reach down to 49 mm on a page.
  const int64_t limit = Mm(60 - 5 - 6);
  for (int32_t p = 0; p < result->Count(); ++p)
    for (const TzrDrawItem& it : result->GetPage(p)->Items())
      if (it.Source == "text" && p + 1 < result->Count()) {
        EXPECT_LE(it.Top + it.Height, limit) << "page " << p + 1;
        // Pages before the last are checked, where the text was cut; measured again, each part
        // must fit the height it was given.
        EXPECT_LE(m.MeasureHeight(it), it.Height) << "page " << p + 1;
      }
  TTempDir dir;
  const std::string pdf = dir.File("lang.pdf");
  {
    std::vector<int32_t> pages(static_cast<size_t>(result->Count()));
    std::iota(pages.begin(), pages.end(), 0);
    // The stream lives in its own block so that the file is closed before qpdf and pdftotext read
    // it.
    TFileStream out(pdf, fmCreate);
    ZrSkiaWritePdf(*result, pages, out);
  }
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0);
  const auto text = RunProgram({"pdftotext", pdf, "-"});
  ASSERT_EQ(text.ExitCode, 0);
  for (int i = 0; i < words; ++i) {
    const std::string w = "wort" + std::to_string(i);
    size_t count = 0;
    for (size_t pos = text.Output.find(w); pos != std::string::npos; pos = text.Output.find(w, pos + 1)) {
      const char next = pos + w.size() < text.Output.size() ? text.Output[pos + w.size()] : ' ';
      // A digit behind the match means a longer word: wort1 is also found in wort10 and wort123,
      // which must not count.
      if (next < '0' || next > '9') ++count;
    }
    EXPECT_EQ(count, 1u) << w;
  }
}

// ---- Totals against an independent computation ---------------------------------------------

const char* kTotalsScript = R"PY(
import csv, sys
from decimal import Decimal
orders, text = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
def german(d):
    s = "{:,.2f}".format(d)
    return s.replace(",", "_").replace(".", ",").replace("_", ".")
sums, total = {}, Decimal(0)
with open(orders, encoding="utf-8", newline="") as f:
    for row in csv.DictReader(f, delimiter=";"):
        amount = Decimal(row["betrag"].replace(".", "").replace(",", "."))
        sums[row["kunde"]] = sums.get(row["kunde"], Decimal(0)) + amount
        total += amount
pages = text.rstrip("\f").split("\f")
lines = [l.strip() for l in text.replace("\f", "\n").splitlines() if l.strip()]
expected = ["Summe %s: %s" % (k, german(sums[k])) for k in sorted(sums)]
found = [l for l in lines if l.startswith("Summe ")]
if found != expected:
    sys.exit("group sums differ: %r != %r" % (found, expected))
if lines.count("Gesamt: " + german(total)) != 1:
    sys.exit("report sum missing: " + german(total))
for i, page in enumerate(pages, 1):
    if "Seite %d von %d" % (i, len(pages)) not in page:
        sys.exit("page %d lacks its number" % i)
print("ok", len(pages))
)PY";

// A Python script adds up the same CSV with Decimal and compares the result with the text of the
// PDF, so the engine's sums are tested against a separate computation. It also checks the order of
// the groups, the single report total and the page numbers.
TEST(RenderEngineMeasured, OrderTotalsMatchPythonDecimal) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "python3");
  TTempDir dir;
  const std::string csvPath = dir.File("orders.csv");
  const char* customers[] = {"Müller", "Abel", "Zorn", "Becker", "Dorn"};
  std::string csv = "kunde;datum;betrag\n";
  std::mt19937 rng(108);
  for (int i = 0; i < 120; ++i) {
    const int cents = static_cast<int>(rng() % 250000);
    // Amounts are put together from whole cents, for example 1205 becomes 12,05, so no floating
    // point error enters the file.
    csv += std::string(customers[rng() % 5]) + ";" + std::to_string(10 + i % 18) + ".0" + std::to_string(1 + i % 9) +
           ".2025;" + std::to_string(cents / 100) + "," + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100) +
           "\n";
  }
  WriteText(csvPath, csv);

  TReportBuilder b;
  b.Report->AddCsvSource("orders", csvPath);
  b.Text(b.Band(bkPageHeader, 6, "kopf"), "kopftext", "Bestellungen", 0, 0, 60, 5);
  TzrBand* group = b.Band(bkGroupHeader, 6, "kunde");
  group->FCondition = "orders.kunde";
  b.Text(group, "kundentext", "Kunde [orders.kunde]", 0, 0, 60, 5);
  TzrBand* data = b.Band(bkMasterData, 5, "zeile");
  data->FDataSource = "orders";
  // A group ends when orders.kunde changes, so unsorted rows would open several groups for one
  // customer. The script expects the names in code point order.
  data->FSort = "orders.kunde";
  b.Text(data, "datum", "[orders.datum]", 0, 0, 30, 5);
  b.Text(data, "betrag", "[orders.betrag]", 40, 0, 30, 5)->FDisplayFormat = "#,##0.00";
  // The footer must name the customer whose group it closes, and its format has to match the
  // german() text of the script, such as 1.234,50.
  b.Text(b.Band(bkGroupFooter, 6, "summe"), "summentext", "Summe [orders.kunde]: [SUM(orders.betrag)]", 0, 0, 90, 5)
      ->FDisplayFormat = "#,##0.00";
  b.Text(b.Band(bkReportSummary, 6, "gesamt"), "gesamttext", "Gesamt: [SUM(orders.betrag)]", 0, 0, 90, 5)
      ->FDisplayFormat = "#,##0.00";
  b.Text(b.Band(bkPageFooter, 6, "fuss"), "seite", "Seite [Page] von [TotalPages]", 0, 0, 60, 5);
  TzrSkiaTextMeasurer m;
  const auto result = b.Render(&m);
  ASSERT_GT(result->Count(), 5);
  EXPECT_TRUE(result->Warnings().empty());

  const std::string pdf = dir.File("orders.pdf");
  {
    std::vector<int32_t> pages(static_cast<size_t>(result->Count()));
    std::iota(pages.begin(), pages.end(), 0);
    TFileStream out(pdf, fmCreate);
    ZrSkiaWritePdf(*result, pages, out);
  }
  EXPECT_EQ(RunProgram({"qpdf", "--check", pdf}).ExitCode, 0);
  ASSERT_EQ(RunProgram({"pdftotext", pdf, dir.File("orders.txt")}).ExitCode, 0);
  WriteText(dir.File("totals.py"), kTotalsScript);
  const auto check = RunProgram({"/usr/bin/python3", dir.File("totals.py"), csvPath, dir.File("orders.txt")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_EQ(check.Output, "ok " + std::to_string(result->Count()) + "\n");
}

// ---- Band layout and splitting with a measurer of known answers ------------------------------

// One millimetre per character, one character per millimetre when splitting.
class TCharMeasurer : public TzrTextMeasurer {
 public:
  int64_t MeasureHeight(const TzrDrawItem& AItem) override { return static_cast<int64_t>(AItem.Text.size()) * 1000; }
  // Cuts after as many characters as whole millimetres are available: 50000 allows 50 of 105. With
  // no room, or when everything fits, the base class decides. Characters are bytes here, so a text
  // cut this way should stay within ASCII.
  bool SplitText(const TzrDrawItem& AItem, int64_t AMaxHeight, std::string& AFirst, std::string& ARest) override {
    const size_t n = static_cast<size_t>(std::max<int64_t>(0, AMaxHeight / 1000));
    if (n == 0 || n >= AItem.Text.size()) return TzrTextMeasurer::SplitText(AItem, AMaxHeight, AFirst, ARest);
    AFirst = AItem.Text.substr(0, n);
    ARest = AItem.Text.substr(n);
    return true;
  }
};

// Returns the first match or nullptr. The pointer leads into AInstance.Items, so the instance must
// be kept in a variable while the result is used.
const TzrDrawItem* Find(const TzrBandInstance& AInstance, const std::string& ASource, TzrDrawKind AKind = zdkText) {
  for (const TzrDrawItem& it : AInstance.Items)
    if (it.Source == ASource && it.Kind == AKind) return &it;
  return nullptr;
}

TEST(RenderEngineLayout, GrowingAndShrinkingMoveOnlyWhatLiesBelow) {
  TReportBuilder b;
  TzrBand* band = b.Band(bkMasterData, 30, "band");
  b.Text(band, "grows5", std::string(10, 'x'), 0, 0, 20, 5)->FCanGrow = true;      // 5 → 10 mm
  b.Text(band, "grows8", std::string(13, 'y'), 50, 0, 20, 5)->FCanGrow = true;     // 5 → 13 mm
  b.Text(band, "beside", "", 25, 0, 20, 5);
  b.Text(band, "below", "z", 0, 6, 80, 4);
  TzrBand* shrinking = b.Band(bkMasterData, 20, "schrumpf");
  b.Text(shrinking, "shrinks", "ab", 0, 0, 20, 10)->FCanShrink = true;              // 10 → 2 mm
  b.Text(shrinking, "under", "u", 0, 10, 20, 5);
  TCharMeasurer m;
  TzrRenderEngine engine(&m, kClock);
  engine.SetReport(b.Report.get());
  const TzrBandInstance grown = engine.LayoutBand(*band);
  EXPECT_EQ(Find(grown, "grows5")->Height, Mm(10));
  EXPECT_EQ(Find(grown, "beside")->Top, 0);
  // The largest change above counts (8 mm), the two changes do not add up.
  EXPECT_EQ(Find(grown, "below")->Top, Mm(14));
  EXPECT_EQ(grown.Height, Mm(38));
  const TzrBandInstance shrunk = engine.LayoutBand(*shrinking);
  EXPECT_EQ(Find(shrunk, "shrinks")->Height, Mm(2));
  EXPECT_EQ(Find(shrunk, "under")->Top, Mm(2));
  EXPECT_EQ(shrunk.Height, Mm(20));  // never below the design height
}

// Covers what leaves no draw item behind: a fill with alpha 0, borders of width 0, a hidden object
// and an image without a picture.
TEST(RenderEngineLayout, ConditionalFormatsFillsBordersAndImages) {
  TReportBuilder b;
  TzrBand* band = b.Band(bkMasterData, 20, "band");
  TzrTextObject* colored = b.Text(band, "farbe", "x", 0, 0, 20, 5);
  TzrHighlight red = TzrHighlight::Create("1 = 1");
  red.SetColor = true;
  red.Color = 0xFFFF0000u;
  TzrHighlight blue = TzrHighlight::Create("Page = 0");
  blue.SetColor = true;
  blue.Color = 0xFF0000FFu;
  colored->FHighlights = {red, blue};
  colored->FFillColor = 0x00FF0000u;
  colored->FBorderSides = TzrBorderSides{bsLeft, bsTop, bsRight, bsBottom};
  colored->FBorderWidth = 0;
  TzrTextObject* hidden = b.Text(band, "weg", std::string(30, 'h'), 0, 0, 20, 5);
  // Would grow to 30 mm and stretch the 20 mm band if hidden objects took part in the layout; the
  // height checked at the end shows that they do not.
  hidden->FCanGrow = true;
  TzrHighlight hide = TzrHighlight::Create("true");
  hide.Hide = true;
  hidden->FHighlights = {hide};
  TzrTextObject* framed = b.Text(band, "rahmen", "r", 0, 10, 20, 5);
  framed->FFillColor = 0xFF00FF00u;
  framed->FBorderSides = TzrBorderSides{bsLeft, bsBottom};
  band->AddObject(&TzrImageObject::Create, "bild")->SetBounds(0, 0, Mm(5), Mm(5));
  TCharMeasurer m;
  TzrRenderEngine engine(&m, kClock);
  engine.SetReport(b.Report.get());
  const TzrBandInstance inst = engine.LayoutBand(*band);
  std::vector<std::string> kinds;
  for (const TzrDrawItem& it : inst.Items) kinds.push_back(it.Source + ":" + std::to_string(it.Kind));
  // The numbers are kinds: 0 rectangle, 1 line, 2 text. The entries of rahmen show the drawing
  // order: the fill, then the text, then its two border lines.
  EXPECT_EQ(kinds, (std::vector<std::string>{"farbe:2", "rahmen:0", "rahmen:2", "rahmen:1", "rahmen:1"}));
  // Page = 0 is true only in this bare engine, so the later blue format wins.
  EXPECT_EQ(Find(inst, "farbe")->TextColor, 0xFF0000FFu);
  EXPECT_EQ(Find(inst, "rahmen", zdkLine)->Height, Mm(5));
  EXPECT_EQ(inst.Height, Mm(20));
}

// A band of 100 mm is cut at 60 mm, with one item for each way of dividing: the frame and the
// vertical line continue in the rest, the text is cut by the measurer, and the image moves on
// whole.
TEST(RenderEngineLayout, SplittingFramesRulesTextsAndImages) {
  TCharMeasurer m;
  TzrRenderEngine engine(&m, kClock);
  auto item = [](TzrDrawKind AKind, const std::string& ASource, double ATop, double AWidth, double AHeight) {
    TzrDrawItem it;
    it.Kind = AKind;
    it.Source = ASource;
    it.Top = Mm(ATop);
    it.Width = Mm(AWidth);
    it.Height = Mm(AHeight);
    return it;
  };
  TzrBandInstance inst;
  inst.Height = Mm(100);
  inst.Items.push_back(item(zdkRect, "frame", 0, 90, 100));
  inst.Items.push_back(item(zdkLine, "rule", 100, 90, 0));
  inst.Items.push_back(item(zdkLine, "vertical", 0, 0, 100));
  // Reaches from 55 to 65 mm across the cut, so the image goes into the rest and starts at its
  // top.
  inst.Items.push_back(item(zdkImage, "image", 55, 10, 10));
  TzrDrawItem text = item(zdkText, "text", 10, 80, 60);
  text.Text = std::string(105, 't');  // 50 characters fit above the cut, 55 go on
  text.VAlign = vaBottom;
  inst.Items.push_back(text);
  TzrBandInstance first, rest;
  ASSERT_TRUE(engine.SplitInstance(inst, Mm(60), first, rest));
  EXPECT_EQ(first.Height, Mm(60));
  EXPECT_EQ(Find(first, "frame", zdkRect)->Height, Mm(60));
  EXPECT_EQ(Find(first, "text")->Text.size(), 50u);
  EXPECT_EQ(Find(first, "text")->VAlign, vaTop);
  // 40 mm of the design are left, but the remaining 55 characters need 55 mm. The rest grows to
  // that height, and the frame, the vertical line and the closing rule follow it.
  EXPECT_EQ(rest.Height, Mm(55));
  EXPECT_EQ(Find(rest, "frame", zdkRect)->Height, Mm(55));
  EXPECT_EQ(Find(rest, "vertical", zdkLine)->Height, Mm(55));
  EXPECT_EQ(Find(rest, "rule", zdkLine)->Top, Mm(55));
  EXPECT_EQ(Find(rest, "image", zdkImage)->Top, 0);
  EXPECT_EQ(Find(rest, "text")->Text.size(), 55u);
  EXPECT_EQ(Find(first, "image", zdkImage), nullptr);

  // A text that cannot be divided moves whole; with nothing above the cut nothing is placed.
  TzrBandInstance lone;
  lone.Height = Mm(50);
  lone.Items.push_back(item(zdkText, "lone", 0, 80, 50));
  TzrRenderEngine bare(nullptr, kClock);
  // first and rest still hold the earlier split, so the call has to replace the contents of rest
  // even when it returns false.
  EXPECT_FALSE(bare.SplitInstance(lone, Mm(20), first, rest));
  EXPECT_EQ(Find(rest, "lone")->Height, Mm(50));
}

// The sources of the printed texts, in page order, with their texts.
std::vector<std::string> Printed(const TzrRenderedReport& AResult) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < AResult.Count(); ++p)
    for (const TzrDrawItem& it : AResult.GetPage(p)->Items())
      if (it.Kind == zdkText) out.push_back(it.Source + " " + it.Text);
  return out;
}

// The rows are (x, 1), (x, 1), (x, 2), (y, 2). At the fourth row b stays 2, but the change of a
// closes both groups: first the inner sum 2, then the outer count 3, and then both headers print
// anew. The 400 mm page keeps page breaks out of the result.
TEST(RenderEngineData, NestedGroupsCloseInnerFirst) {
  TReportBuilder b;
  b.Page->SetSize(Mm(100), Mm(400));
  auto src = std::make_shared<TzrMemoryDataSource>(u"g");
  src->AddField(u"a", zftText).AddField(u"b", zftInteger);
  for (auto [a, bb] : std::vector<std::pair<const char*, int>>{{"x", 1}, {"x", 1}, {"x", 2}, {"y", 2}})
    src->AddRow({TzrHostValue(a), TzrHostValue(bb)});
  b.Report->RegisterDataSource(src);
  TzrBand* ga = b.Band(bkGroupHeader, 5, "ga");
  ga->FCondition = "g.a";
  b.Text(ga, "ta", "[g.a]", 0, 0, 20, 5);
  TzrBand* gb = b.Band(bkGroupHeader, 5, "gb");
  gb->FCondition = "g.b";
  b.Text(gb, "tb", "[g.b]", 0, 0, 20, 5);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "g";
  b.Text(data, "row", "[Line]", 0, 0, 20, 5);
  // The first footer belongs to the last group header: footers are declared from the inside out.
  b.Text(b.Band(bkGroupFooter, 5, "fb"), "tfb", "[SUM(g.b)]", 0, 0, 20, 5);
  b.Text(b.Band(bkGroupFooter, 5, "fa"), "tfa", "[COUNT()]", 0, 0, 20, 5);
  b.Text(b.Band(bkReportSummary, 5, "ende"), "ts", "[SUM(g.b)] [COUNT()]", 0, 0, 20, 5);
  EXPECT_EQ(Printed(*b.Render()),
            (std::vector<std::string>{"ta x", "tb 1", "row 1", "row 2", "tfb 2", "tb 2", "row 3", "tfb 2", "tfa 3",
                                      "ta y", "tb 2", "row 4", "tfb 2", "tfa 1", "ts 6 4"}));

  // No rows: no group bands, no footers; the summary still prints its zero sums.
  auto empty = std::make_shared<TzrMemoryDataSource>(u"g");
  empty->AddField(u"a", zftText).AddField(u"b", zftInteger);
  // Takes the place of the source registered before under the same name.
  b.Report->RegisterDataSource(empty);
  EXPECT_EQ(Printed(*b.Render()), std::vector<std::string>{"ts 0 0"});
}

// Each message quotes its own value, x0, x1 and so on, so merging equal warnings does not help
// here. Without a limit 5000 bad rows would make 5000 warnings; the list stops at 1000.
TEST(RenderEngine, WarningsQuotingDataStopAtTheirBudget) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"d");
  src->AddField(u"s", zftText);
  for (int i = 0; i < 5000; ++i) src->AddRow({TzrHostValue("x" + std::to_string(i))});
  b.Report->RegisterDataSource(src);
  TzrBand* data = b.Band(bkMasterData, 5, "daten");
  data->FDataSource = "d";
  data->FFilter = "d.s * 2 > 0";
  const auto result = b.Render();
  ASSERT_EQ(result->Warnings().size(), 1000u);
  EXPECT_EQ(result->Warnings()[0], "daten: Filter \"d.s * 2 > 0\": \"x0\" ist keine Zahl.");
}

// A stand-in for the script binding: a variable, a band hidden by its print routine, counters.
class TFakeScript : public TzrScriptHooks {
 public:
  explicit TFakeScript(int& AMains) : FMains(AMains) {}
  void RunMain() override { ++FMains; }
  void SetPage(int32_t, int32_t) override {}
  void BeforePrint(TzrElement& AElement) override {
    // Goes by the handler name and hides the band it is handed; the engine passes its render copy,
    // so the designed band stays visible.
    if (auto* band = dynamic_cast<TzrBand*>(&AElement); band && band->FOnBeforePrint == "Verstecken")
      band->FVisible = false;
  }
  void AfterPrint(TzrBand&) override {}
  bool TryGetVariable(const std::u16string& AName, TzrValue& AValue) override {
    // False hands the name back to the engine, which is how TotalPages is still resolved in the
    // same text.
    if (AName != u"Gruss") return false;
    AValue = TzrValue::FromString(u"Hallo");
    return true;
  }

 private:
  int& FMains;
};

TEST(RenderEngine, ScriptBindingPlugsIntoEveryPass) {
  int mains = 0;
  std::u16string seen;
  ZrSetScriptFactory([&](TzrReport&, const TzrScriptCallbacks& ACallbacks) {
    seen = ACallbacks.Value(u"Title + \" \" + Line").AsText();
    return std::make_unique<TFakeScript>(mains);
  });
  TReportBuilder b;
  b.Report->FScript = "begin end.";
  TzrBand* title = b.Band(bkReportTitle, 5, "titel");
  b.Text(title, "gruss", "[Gruss] von [TotalPages]", 0, 0, 40, 5);
  TzrBand* hidden = b.Band(bkReportSummary, 5, "weg");
  hidden->FOnBeforePrint = "Verstecken";
  b.Text(hidden, "wegtext", "nie", 0, 0, 40, 5);
  struct TReset {
    // Runs on every way out of the test, including a failed ASSERT. A factory left behind would
    // refer to mains and seen after they are gone.
    ~TReset() { ZrSetScriptFactory(nullptr); }
  } reset;
  const auto result = b.Render();
  EXPECT_EQ(Printed(*result), std::vector<std::string>{"gruss Hallo von 1"});
  EXPECT_EQ(mains, 2);  // one main block per pass
  EXPECT_EQ(seen, u"Test 0");
  EXPECT_TRUE(hidden->FVisible);  // the passes changed their render copies only
}

TEST(RenderEngineData, CrossTableCountsAndChartCategories) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"v");
  src->AddField(u"r", zftText).AddField(u"c", zftInteger).AddField(u"x", zftDecimal);
  src->AddRow({TzrHostValue("b"), TzrHostValue(10), TzrHostValue(nullptr)});
  src->AddRow({TzrHostValue("a"), TzrHostValue(9), TzrHostValue(1.5)});
  src->AddRow({TzrHostValue("b"), TzrHostValue(9), TzrHostValue(2.25)});
  b.Report->RegisterDataSource(src);
  TzrBand* title = b.Band(bkReportTitle, 30, "titel");
  auto* cross = static_cast<TzrCrossTabObject*>(title->AddObject(&TzrCrossTabObject::Create, "kreuz"));
  cross->SetBounds(0, 0, Mm(80), Mm(10));
  cross->FDataSource = "v";
  cross->FRowExpr = "v.r";
  cross->FColumnExpr = "v.c";
  cross->FAggregate = akCount;
  cross->FRowTotals = false;
  cross->FColumnTotals = false;
  auto texts = [&] {
    std::vector<std::string> out;
    for (const std::string& t : TextsOf(*b.Render(), "kreuz")) out.push_back(t);
    return out;
  };
  // Counting takes the row whose value is null; headings sort as numbers (9 before 10).
  EXPECT_EQ(texts(), (std::vector<std::string>{"9", "10", "a", "1", "b", "1", "1"}));
  // The same report is changed and rendered again. With the null row gone, column 10 has no entry
  // left and its heading goes too.
  cross->FAggregate = akSum;
  cross->FValueExpr = "v.x";
  // A sum skips the null row, which then makes no heading; 1.5 + 2.25 shows as 3,75.
  EXPECT_EQ(texts(), (std::vector<std::string>{"9", "a", "1,5", "b", "2,25"}));
}

// Cells of decimals add up exactly: 1,2 + 0,015 is 1,215 and shows as 1,22 with "0.00" (as
// doubles it was 1,2149999999999999 and showed as 1,21); so does their average.
TEST(RenderEngineData, CrossTableSumsDecimalsExactly) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"v");
  src->AddField(u"r", zftText).AddField(u"x", zftDecimal);
  src->AddRow({TzrHostValue("a"), TzrHostValue(1.2)});
  src->AddRow({TzrHostValue("a"), TzrHostValue(0.015)});
  b.Report->RegisterDataSource(src);
  TzrBand* title = b.Band(bkReportTitle, 30, "titel");
  auto* cross = static_cast<TzrCrossTabObject*>(title->AddObject(&TzrCrossTabObject::Create, "kreuz"));
  cross->SetBounds(0, 0, Mm(80), Mm(10));
  cross->FDataSource = "v";
  cross->FRowExpr = "v.r";
  cross->FColumnExpr = "'s'";
  cross->FValueExpr = "v.x";
  cross->FAggregate = akSum;
  cross->FDisplayFormat = "0.00";
  cross->FRowTotals = false;
  cross->FColumnTotals = false;
  EXPECT_EQ(TextsOf(*b.Render(), "kreuz"), (std::vector<std::string>{"s", "a", "1,22"}));
  // 1.215 / 2 = 0.6075, an exact tie at three places that rounds up to 0,608; a double slightly
  // below it would give 0,607.
  cross->FAggregate = akAvg;
  cross->FDisplayFormat = "0.000";
  EXPECT_EQ(TextsOf(*b.Render(), "kreuz"), (std::vector<std::string>{"s", "a", "0,608"}));
}

TEST(RenderEngineData, KeepTogetherAndKeepWithData) {
  // Page content: 50 mm. A group of three 10 mm rows with a 5 mm header and footer needs 40 mm.
  auto build = [](bool AKeepTogether, int ARows) {
    auto b = std::make_unique<TReportBuilder>();
    b->Numbers("d", ARows);
    b->Text(b->Band(bkReportTitle, 20, "titel"), "t", "Titel", 0, 0, 40, 5);
    TzrBand* gh = b->Band(bkGroupHeader, 5, "kopf");
    gh->FCondition = "d.k";
    gh->FKeepTogether = AKeepTogether;
    b->Text(gh, "gruppe", "[d.k]", 0, 0, 40, 5);
    TzrBand* data = b->Band(bkMasterData, 10, "daten");
    data->FDataSource = "d";
    b->Text(data, "wert", "[d.n]", 0, 0, 40, 5);
    b->Band(bkGroupFooter, 5, "fuss");
    return b;
  };
  auto firstPageOfGroup = [](TReportBuilder& b) {
    const auto result = b.Render();
    for (int32_t p = 0; p < result->Count(); ++p)
      for (const TzrDrawItem& it : result->GetPage(p)->Items())
        if (it.Source == "gruppe") return p + 1;
    return 0;
  };
  // 30 mm remain under the title. The group's 5 + 3 × 10 + 5 = 40 mm exceed them but fit on an
  // empty page; without keeping together, 5 + 10 mm are enough to start. Thirty rows need 310 mm,
  // so a new page would gain nothing.
  EXPECT_EQ(firstPageOfGroup(*build(true, 3)), 2);    // 20 + 40 mm do not fit: the group moves
  EXPECT_EQ(firstPageOfGroup(*build(false, 3)), 1);   // header and first row fit
  EXPECT_EQ(firstPageOfGroup(*build(true, 30)), 1);   // higher than a page: no break
}

// Zeta comes first in the data and must stay before Alpha, so the categories are not sorted. Slot
// 1 is left empty between two used slots.
TEST(RenderEngineData, ChartCategoriesKeepTheirFirstOrder) {
  TReportBuilder b;
  auto src = std::make_shared<TzrMemoryDataSource>(u"v");
  src->AddField(u"cat", zftText).AddField(u"x", zftInteger);
  for (auto [c, x] : std::vector<std::pair<const char*, int>>{{"Zeta", 1}, {"Alpha", 2}, {"Zeta", 3}})
    src->AddRow({TzrHostValue(c), TzrHostValue(x)});
  b.Report->RegisterDataSource(src);
  auto* chart = static_cast<TzrChartObject*>(
      b.Band(bkReportTitle, 40, "titel")->AddObject(&TzrChartObject::Create, "diagramm"));
  chart->SetBounds(0, 0, Mm(90), Mm(40));
  chart->FDataSource = "v";
  chart->FCategoryExpr = "v.cat";
  chart->SetSeriesExpr(0, "v.x");
  chart->SetSeriesName(0, "Erste");
  chart->SetSeriesExpr(2, "v.x * 10");
  chart->SetSeriesName(2, "Dritte");
  std::vector<std::string> texts = TextsOf(*b.Render(), "diagramm");
  // Gives the size of texts for a missing text, so a comparison with that size tests whether it
  // was printed.
  auto pos = [&](const std::string& AText) {
    return std::find(texts.begin(), texts.end(), AText) - texts.begin();
  };
  ASSERT_LT(pos("Zeta"), static_cast<std::ptrdiff_t>(texts.size()));
  EXPECT_LT(pos("Zeta"), pos("Alpha"));
  EXPECT_LT(pos("Erste"), pos("Dritte"));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Zweite"), 0);
  EXPECT_LT(pos("Dritte"), static_cast<std::ptrdiff_t>(texts.size()));
}

}  // namespace
