/*
 * Draws shapes, check boxes, barcodes, tables, subreport placeholders and cross tables, and checks
 * the draw items that come out. A test builds an object in a report of its own, calls the drawing
 * function with a top and a height, and then inspects the items directly or compares their dump
 * with a stored snapshot. Barcodes additionally go through a real PDF and two external scanners.
 * Lengths are in thousandths of a millimetre.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Classes.h"
#include "report/rendering/zefReport.Rendering.Barcode.h"
#include "report/rendering/zefReport.Rendering.Objects.h"
#include "report/rendering/zefReport.Rendering.Skia.h"
#include "tests/common/TestSupport.h"

namespace RenderObjects_test {

namespace {

using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

const std::string kSnapshots = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/report/objects/";

// The page dump with the polygon points and colours, which the dump itself leaves out.
std::string DumpItems(const std::vector<TzrDrawItem>& AItems) {
  TzrRenderedPage page(0, 0, 1);
  std::string out;
  for (const TzrDrawItem& it : AItems) {
    // Every item gets a page of its own, so the dump holds one header line and one item line; the
    // header is cut off and the final line break dropped, which lets the colours follow on the
    // same line.
    TzrRenderedPage one(0, 0, 1);
    one.Add(it);
    std::string line = one.Dump();
    line = line.substr(line.find('\n') + 1);
    line.pop_back();
    out += line + Format(" fill %.8X stroke %.8X/%d text %.8X", {it.FillColor, it.StrokeColor,
                                                                  static_cast<int32_t>(it.StrokeWidth), it.TextColor});
    out += '\n';
    if (!it.Points.empty()) {
      out += "   ";
      for (const TzrLengthPoint& p : it.Points) out += Format(" %d,%d", {static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y)});
      out += '\n';
    }
  }
  return out;
}

// Compares with a committed snapshot; ZEF_WRITE_REFERENCES=1 writes it anew.
void ExpectSnapshot(const std::string& AName, const std::string& AText) {
  const std::string path = kSnapshots + AName;
  const char* write = std::getenv("ZEF_WRITE_REFERENCES");
  // In write mode the file is written first and then read back, so the comparison below passes by
  // construction. Only a run without the variable tests the drawing against the stored text.
  if (write != nullptr && std::string(write) == "1") WriteText(path, AText);
  EXPECT_EQ(ReadText(path), AText) << AName;
}

// A named object in a band of its own report (names need a report).
template <class T>
T& New(const std::string& AName = "") {
  // The static list keeps the reports alive until the program ends, so the returned references
  // stay valid after this call. A new report per call also lets several tests reuse a name such as
  // "code" without a clash.
  static std::vector<std::unique_ptr<TzrReport>> reports;
  reports.push_back(TzrReport::CreateDefault());
  TzrBand* band = reports.back()->GetPage(0)->GetBand(0);
  return *static_cast<T*>(band->AddObject(&T::Create, AName));
}

TEST(ReportObjectDrawing, ShapesOfEveryKind) {
  std::string dump;
  // The loop relies on the enum values being consecutive from skEllipse to skArrowDown; a kind
  // added after the last one is not covered until the bound is moved.
  for (int k = skEllipse; k <= skArrowDown; ++k) {
    auto& shape = New<TzrShapeObject>("form" + std::to_string(k));
    // The object's own height stays 0 because the drawing call receives the height to use, here
    // 10000, as an argument of its own.
    shape.SetBounds(1000, 0, 20000, 0);
    shape.FKind = static_cast<TzrShapeKind>(k);
    shape.FFillColor = 0xFF3366CCu;
    shape.FStrokeStyle = k == skStar ? lsDot : lsSolid;
    std::vector<TzrDrawItem> items;
    EXPECT_TRUE(ZrDrawExtObject(shape, 500, 10000, {}, false, items, nullptr));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].Closed);
    dump += DumpItems(items);
  }
  ExpectSnapshot("shapes.txt", dump);
  // Regular shapes start at the top centre and run clockwise (y grows downwards).
  for (TzrShapeKind kind : {skPentagon, skHexagon, skStar}) {
    auto& shape = New<TzrShapeObject>();
    shape.SetBounds(0, 0, 20000, 0);
    shape.FKind = kind;
    std::vector<TzrDrawItem> items;
    ZrDrawShape(shape, 0, 10000, items);
    // Half of the width 20000 is 10000, the top centre; a second point further right proves the
    // clockwise direction.
    EXPECT_EQ(items[0].Points[0].X, 10000);
    EXPECT_EQ(items[0].Points[0].Y, 0);
    EXPECT_GT(items[0].Points[1].X, 10000) << kind;
  }
}

TEST(ReportObjectDrawing, CheckBoxStylesAndValues) {
  std::string dump;
  for (int s = cksCheck; s <= cksFilled; ++s) {
    for (bool checked : {false, true}) {
      auto& box = New<TzrCheckBoxObject>("haken" + std::to_string(s));
      box.SetBounds(2000, 0, 5000, 0);
      box.FCheckStyle = static_cast<TzrCheckStyle>(s);
      box.FMarkColor = 0xFF008000u;
      std::vector<TzrDrawItem> items;
      ZrDrawCheckBox(box, 100, 4000, checked, items);
      dump += DumpItems(items);
    }
  }
  ExpectSnapshot("checkboxes.txt", dump);

  // The value decides: expanded at run time, any "[" ticks the box at design time.
  auto& box = New<TzrCheckBoxObject>();
  box.SetBounds(0, 0, 5000, 0);
  box.FValue = "[Bezahlt]";
  const TzrExpandFunc no = [](const std::string&) { return std::string("nein"); };
  const TzrExpandFunc yes = [](const std::string&) { return std::string("1"); };
  // One item is the empty box, two are box and tick. Expanding to "nein" leaves it empty and "1"
  // ticks it. In design mode the "[" is enough even though the function would answer "nein", and
  // without a function the literal "[Bezahlt]" does not count as true.
  struct TCase {
    const TzrExpandFunc* Expand;
    bool Design;
    size_t Items;
  } cases[] = {{&no, false, 1}, {&yes, false, 2}, {&no, true, 2}, {nullptr, false, 1}};
  for (const TCase& c : cases) {
    std::vector<TzrDrawItem> items;
    ZrDrawExtObject(box, 0, 5000, c.Expand ? *c.Expand : TzrExpandFunc{}, c.Design, items, nullptr);
    EXPECT_EQ(items.size(), c.Items);
  }
  // Small boxes keep a mark of at least 0.2 mm; cross lines carry signed offsets.
  box.FCheckStyle = cksCross;
  std::vector<TzrDrawItem> items;
  ZrDrawCheckBox(box, 0, 1000, true, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].StrokeWidth, 200);
  // The second cross line starts at the right, 3900, and runs 2800 back to 1100 while going down
  // 560. The mark thus keeps 1100 free on both sides of the 5000 width, and taking the absolute
  // value of the width would lose the slant.
  EXPECT_EQ(items[2].Left, 3900);
  EXPECT_EQ(items[2].Width, -2800);
  EXPECT_EQ(items[2].Height, 560);
}

TzrBarcodeObject& MakeBarcode(TzrBarcodeType AType, int64_t AWidth) {
  auto& code = New<TzrBarcodeObject>("code");
  code.SetBounds(10000, 0, AWidth, 0);
  code.FBarcodeType = AType;
  // The sample text fits the type, so a test that leaves it in place gets an encodable barcode;
  // tests of failing input overwrite it afterwards.
  code.FText = ZrBarcodeSampleText(AType);
  return code;
}

TEST(ReportObjectDrawing, BarcodesOfEveryTypeWithTexts) {
  std::string dump;
  for (int t = btCode128; t <= btQr; ++t) {
    const TzrBarcodeObject& code = MakeBarcode(static_cast<TzrBarcodeType>(t), 60000);
    std::vector<TzrDrawItem> items;
    std::vector<std::string> warnings;
    ZrDrawExtObject(code, 0, 20000, {}, false, items, &warnings);
    EXPECT_TRUE(warnings.empty()) << t;
    std::vector<TzrDrawItem> texts;
    for (const TzrDrawItem& it : items)
      if (it.Kind == zdkText) texts.push_back(it);
    // Only the texts are dumped in detail. The bars enter the snapshot through the total item
    // count, which keeps the stored file short.
    dump += ZrBarcodeTypeKey(code.FBarcodeType) + " " + std::to_string(items.size()) + " items\n" + DumpItems(texts);
  }
  ExpectSnapshot("barcodes.txt", dump);
}

TEST(ReportObjectDrawing, Ean13DesignSampleGuardsAndTexts) {
  TzrBarcodeObject& code = MakeBarcode(btEan13, 40000);
  // In design mode a text with a placeholder cannot be encoded as it stands, so the sample
  // 4006381333931 is drawn, as the digits expected below show.
  code.FText = "[Artikel.EAN]";
  code.FFillColor = 0xFFFFFFFFu;
  std::vector<TzrDrawItem> items;
  ASSERT_TRUE(ZrDrawExtObject(code, 1000, 15000, {}, true, items, nullptr));
  ASSERT_EQ(items[0].FillColor, 0xFFFFFFFFu);  // background first
  // 95 modules plus 20 quiet: 347 per module, bars centred.
  const int64_t m = 40000 / 115, x0 = 10000 + (40000 - 95 * m) / 2;
  EXPECT_EQ(items[1].Left, x0);
  std::vector<std::string> texts;
  int64_t guardHeight = 0, barHeight = INT64_MAX;
  for (const TzrDrawItem& it : items) {
    if (it.Kind == zdkText) texts.push_back(it.Text + "@" + std::to_string(it.Left) + "/" + ZrHAlignKey(it.Align));
    // The colour test limits the measuring to bars. The background is also a rectangle and as high
    // as the whole object, so it would otherwise pass for the tallest guard bar.
    if (it.Kind == zdkRect && it.FillColor == code.FBarColor) {
      guardHeight = std::max(guardHeight, it.Height);
      barHeight = std::min(barHeight, it.Height);
    }
  }
  // The digit groups start after the 3 modules of the left guard and after module 50, behind the
  // centre guard. The leading digit stands 9 modules left of the bars, right-aligned, and is drawn
  // last.
  const std::vector<std::string> expected{"006381@" + std::to_string(x0 + 3 * m) + "/center",
                                          "333931@" + std::to_string(x0 + 50 * m) + "/center",
                                          "4@" + std::to_string(x0 - 9 * m) + "/right"};
  EXPECT_EQ(texts, expected);
  const int64_t th = 3528;  // 8 pt × 1.25
  // Normal bars give up the full text height, 15000 - 3528 = 11472, while guard bars give up half
  // of it and reach 13236, down between the digits.
  EXPECT_EQ(barHeight, 15000 - th);
  EXPECT_EQ(guardHeight, 15000 - th / 2);

  // Without text the guard bars are as long as the others and no text follows.
  code.FShowText = false;
  items.clear();
  ZrDrawExtObject(code, 0, 15000, {}, true, items, nullptr);
  for (const TzrDrawItem& it : items) {
    EXPECT_NE(it.Kind, zdkText);
    EXPECT_EQ(it.Height, 15000);
  }
}

TEST(ReportObjectDrawing, TooNarrowBarcodeBecomesTheErrorBox) {
  TzrBarcodeObject& code = MakeBarcode(btCode128, 200);
  code.FText = std::string(30, 'a');
  // Thirty characters of 11 modules plus start (11), check (11) and stop (13) make 365. A width of
  // 200 leaves less than one unit per module, so the whole-number module size would be 0.
  EXPECT_EQ(ZrBarcode1D(btCode128, code.FText).Modules.size(), 365u);
  std::vector<TzrDrawItem> items;
  std::vector<std::string> warnings;
  ZrDrawExtObject(code, 0, 10000, {}, false, items, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"code: Strichcode zu schmal für den Inhalt."});
  ExpectSnapshot("barcode-error.txt", DumpItems(items));
  // The expanded text is encoded; its encoding error also lands in the box.
  items.clear();
  warnings.clear();
  code.FBarcodeType = btEan13;
  code.SetWidth(40000);
  ZrDrawExtObject(code, 0, 10000, [](const std::string&) { return std::string("12ab"); }, false, items, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  ASSERT_EQ(items.size(), 2u);
  // The warning carries the object name in front, "code: ", which is 6 characters long; the box
  // shows the message without it.
  EXPECT_EQ(items[1].Text, warnings[0].substr(6));
  EXPECT_EQ(items[0].LineStyle, lsDash);
  // Wide enough: 25 per module, centred.
  code.FBarcodeType = btCode128;
  code.SetWidth(10000);
  items.clear();
  ZrDrawExtObject(code, 0, 10000, {}, false, items, nullptr);
  // 10000 divided by 365 plus 20 quiet modules gives 25, whereas 365 alone would give 27. The bars
  // take 9125, and half of the remaining 875, rounded down, goes to the left.
  EXPECT_EQ(items[0].Left, 10000 + (10000 - 25 * 365) / 2);
  EXPECT_EQ(items[0].Width % 25, 0);
}

TEST(ReportObjectDrawing, QrQuietZoneAndTinyBox) {
  TzrBarcodeObject& code = MakeBarcode(btQr, 30000);
  auto moduleSize = [&](bool quiet) {
    code.FQuietZone = quiet;
    std::vector<TzrDrawItem> items;
    ZrDrawExtObject(code, 0, 30000, {}, false, items, nullptr);
    // The height of the first rectangle is the module size, and 0 stands for nothing drawn. The
    // lambda changes the quiet zone on the shared object, so the setting stays in force after the
    // call.
    return items.empty() ? 0 : items[0].Height;
  };
  const int64_t n = static_cast<int64_t>(ZrEncodeQr(code.FText, code.FQrLevel).size());
  EXPECT_EQ(moduleSize(false), 30000 / n);
  // The quiet zone adds four modules on each side, hence n + 8.
  EXPECT_EQ(moduleSize(true), 30000 / (n + 8));
  // Even the smallest QR code has 21 modules a side, so a width of 10 cannot give a module one
  // whole unit.
  code.SetWidth(10);
  EXPECT_EQ(moduleSize(true), 0);
}

TEST(ReportObjectDrawing, TableWithSpansAndSubreportPlaceholder) {
  auto& table = New<TzrTableObject>("tabelle");
  table.SetBounds(5000, 0, 100000, 0);
  table.CellsFromText(R"({"cols":[1000,1000,1000],"rows":[1000,1000],"cells":[[{"text":"Kopf","align":"center","bold":true,)"
                      R"("fill":"#FFE8ECF1","span":2},{"text":"verdeckt"},{"text":"[Preis]","align":"right"}],)"
                      R"([{"text":"a"},{"text":"b"},{"text":""}]]})");
  // These widths replace the equal ones from the JSON. The 0 is weighed as 1, so the shares are
  // 10, 1 and 30 of 41, and 10 / 41 of 100000 is 24390.
  table.FColWidths = {10, 0, 30};
  std::vector<TzrDrawItem> items;
  ASSERT_TRUE(ZrDrawExtObject(table, 2000, 12000, {}, false, items, nullptr));
  // Widths spread over the object's width (10, 0 → 1, 30 over 100 mm); texts are not expanded.
  const TzrGrid grid = ZrTableGrid(table, 12000);
  EXPECT_EQ(grid.ColWidths, (std::vector<int64_t>{24390, 2439, 73171}));
  EXPECT_EQ(grid.RowHeights, (std::vector<int64_t>{6000, 6000}));
  auto& sub = New<TzrSubreportObject>("unter");
  sub.SetBounds(0, 0, 1500, 0);
  // The items are not cleared between the calls, so one snapshot covers the table and the
  // placeholder both without and with a page name.
  ZrDrawExtObject(sub, 0, 8000, {}, false, items, nullptr);
  sub.FPageName = "Positionen";
  ZrDrawExtObject(sub, 0, 8000, {}, false, items, nullptr);
  ExpectSnapshot("table-subreport.txt", DumpItems(items));
}

TEST(ReportObjectDrawing, CrossTableSample) {
  auto& cross = New<TzrCrossTabObject>("kreuz");
  cross.SetBounds(1000, 0, 5000, 0);
  cross.FCorner = "Region";
  std::vector<TzrDrawItem> items;
  ASSERT_TRUE(ZrDrawExtObject(cross, 0, 3000, {}, true, items, nullptr));
  ExpectSnapshot("crosstab.txt", DumpItems(items));
  // Without totals: the 3 × 3 sample with absolute widths, not fitted to the object.
  cross.FRowTotals = false;
  cross.FColumnTotals = false;
  const TzrGrid grid = ZrCrossTabGrid(cross, {"a", "b"}, {"x", "y"}, {{"1", "2"}, {"3", "4"}}, {}, {}, "");
  // One label column of 35000 and two value columns of 25000 add up to 85000, far beyond the
  // object's width of 5000. The height is three rows of 6000: the header and two data rows.
  EXPECT_EQ(grid.ColWidths, (std::vector<int64_t>{35000, 25000, 25000}));
  EXPECT_EQ(grid.Cells.size(), 3u);
  EXPECT_EQ(grid.Height(), 18000);
}

TEST(ReportObjectDrawing, OtherClassesAreNotDrawn) {
  auto& text = New<TzrTextObject>();
  std::vector<TzrDrawItem> items;
  // The result false tells the caller that the class is not handled here, and the item list stays
  // untouched.
  EXPECT_FALSE(ZrDrawExtObject(text, 0, 1000, {}, false, items, nullptr));
  EXPECT_TRUE(items.empty());
}

// Each barcode as printed: written to PDF, rasterised at 300 dpi and read back by two scanners.
TEST(ReportObjectDrawing, PrintedBarcodesDecode) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "zbarimg", "ZXingReader");
  TTempDir dir;
  TzrRenderedReport report("Strichcodes");
  struct TCase {
    TzrBarcodeType Type;
    std::string Decoded;
  };
  const std::vector<TCase> cases{
      {btCode128, "Code 128"},         {btGs1_128, "010950110153000310ABC"}, {btCode39, "CODE39"},
      {btEan13, "4006381333931"},      {btEan8, "96385074"},                 {btUpcA, "036000291452"},
      {btItf, "12345678"},             {btItf14, "15400141288763"},          {btQr, "https://zefpdf.example/"},
  };
  // One page per case in the same order, so that the page number leads back to the case. At 10000
  // from the left, a 60000 wide code leaves 10000 free on the right of the 80000 page.
  for (const TCase& c : cases) {
    TzrBarcodeObject& code = MakeBarcode(c.Type, c.Type == btQr ? 30000 : 60000);
    TzrRenderedPage* page = report.AddPage(80000, 40000);
    ZrDrawExtObject(code, 5000, c.Type == btQr ? 30000 : 25000, {}, false, page->Items(), nullptr);
  }
  TMemoryStream s;
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < report.Count(); ++i) pages.push_back(i);
  ZrSkiaWritePdf(report, pages, s);
  const std::string pdf = dir.File("codes.pdf");
  WriteText(pdf, std::string(s.Bytes().begin(), s.Bytes().end()));
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "300", "-png", pdf, dir.File("p")}).ExitCode, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    // pdftoppm counts pages from 1 and pads the numbers to equal length once there are ten or
    // more. With nine cases the names are p-1 to p-9; a tenth case would need "p-%02d.png".
    const std::string png = dir.File(Format("p-%d.png", {static_cast<int32_t>(i + 1)}));
    // UPC-A has to be switched on, because zbar otherwise reports it as EAN-13 with a leading
    // zero, and the expected 036000291452 would not match.
    const auto zbar = RunProgram({"zbarimg", "--nodbus", "-q", "--raw", "-Supca.enable", "-Si25.min-length=4", png});
    // Only the beginning is compared, since the output ends with a line break. The other scanner
    // is stricter: the closing quote in its search text rules out extra characters.
    EXPECT_EQ(zbar.Output.substr(0, cases[i].Decoded.size()), cases[i].Decoded) << i << zbar.Output;
    const auto zxing = RunProgram({"ZXingReader", png});
    EXPECT_NE(zxing.Output.find("Text:       \"" + cases[i].Decoded + "\""), std::string::npos) << i << zxing.Output;
  }
}

}  // namespace

}  // namespace RenderObjects_test
