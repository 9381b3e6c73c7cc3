/*
 * Checks the chart drawing of the report renderer, from the axis scale up to printed pixels. The
 * first tests call the scale and the number format directly. The next ones draw sample or
 * hand-built data into lists of draw items, which are compared with a reference file or searched
 * by kind, text and colour. The last test writes two charts to a PDF and inspects it with external
 * programs, working out the pie's geometry again to find its probe points. TChartFixture supplies
 * a fresh default report with one chart. Lengths are in thousandths of a millimetre.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Classes.h"
#include "report/rendering/zefReport.Rendering.Chart.h"
#include "report/rendering/zefReport.Rendering.Objects.h"
#include "report/rendering/zefReport.Rendering.Skia.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The scale takes in zero and rounds its ends outwards to multiples of the step. For 3 to 42 the
// step is 10, so the axis runs from 0 to 50; for -7 to 3 the step is 2, which gives -8 to 4. When
// both ends are zero it falls back to 0 to 1.
TEST(ReportChart, NiceScale) {
  struct TCase {
    double Lo, Hi, Min, Max, Step;
  } cases[] = {
      {0, 0, 0, 1, 0.2},         {3, 42, 0, 50, 10},      {-7, 3, -8, 4, 2},
      {5, 5, 0, 5, 1},           {0, 1234567, 0, 1500000, 500000},
      // Data that is not finite counts as 0.
      {kNaN, kNaN, 0, 1, 0.2},   {-kInf, kInf, 0, 1, 0.2}, {kNaN, 42, 0, 50, 10},
  };
  for (const TCase& c : cases) {
    const TzrChartScale s = ZrNiceScale(c.Lo, c.Hi);
    EXPECT_DOUBLE_EQ(s.Min, c.Min) << c.Lo << " " << c.Hi;
    EXPECT_DOUBLE_EQ(s.Max, c.Max) << c.Lo << " " << c.Hi;
    EXPECT_DOUBLE_EQ(s.Step, c.Step) << c.Lo << " " << c.Hi;
  }
  // A range wider than the largest double still gives a finite scale with a usable step.
  const TzrChartScale wide = ZrNiceScale(-1e308, 1e308);
  // Subtracting the ends gives 2e308, more than a double holds, so a step taken from a plain Hi -
  // Lo would be infinite.
  EXPECT_TRUE(std::isfinite(wide.Min) && std::isfinite(wide.Max) && std::isfinite(wide.Step));
  EXPECT_GT(wide.Step, 0);
  EXPECT_LE(wide.Min, -1e308);
  EXPECT_GE(wide.Max, 1e308);
}

// German notation with at most two decimals: dots between thousands, a comma before the decimals
// and no trailing zeros. 0.125 is an exact tie and goes to the even 0,12; 999.999 is rounded
// before it is grouped, giving 1.000; -0.001 rounds to zero and must lose its sign.
TEST(ReportChart, NumberLabels) {
  const std::pair<double, const char*> cases[] = {
      {1234567, "1.234.567"}, {2.5, "2,5"}, {0.2, "0,2"}, {-1234.5, "-1.234,5"}, {1e-12, "0"},
      {0.125, "0,12"},        {999.999, "1.000"}, {kNaN, "0"}, {-0.001, "0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(ZrFormatChartNumber(v), text) << v;
}

struct TChartFixture {
  std::unique_ptr<TzrReport> Report = TzrReport::CreateDefault();
  TzrChartObject& Chart() {
    // Created on the first call and then reused, so a test can set one property after another
    // through Chart(). The bounds have height 0 because the drawing calls are given the height
    // themselves.
    if (!FChart) {
      FChart = static_cast<TzrChartObject*>(Report->GetPage(0)->GetBand(0)->AddObject(&TzrChartObject::Create, "diagramm"));
      FChart->SetBounds(0, 0, 120000, 0);
    }
    return *FChart;
  }

 private:
  TzrChartObject* FChart = nullptr;
};

std::string DumpOf(const std::vector<TzrDrawItem>& AItems) {
  TzrRenderedPage page(0, 0, 1);
  for (const TzrDrawItem& it : AItems) page.Add(it);
  return page.Dump();
}

TEST(ReportChart, SamplesOfEveryKind) {
  std::string dump;
  // Counts through the enum, so the kinds from ctColumn to ctDoughnut must keep consecutive
  // values; reordering them also reorders the reference file.
  for (int k = ctColumn; k <= ctDoughnut; ++k) {
    TChartFixture f;
    f.Chart().FChartType = static_cast<TzrChartType>(k);
    f.Chart().FTitle = "Umsatz";
    f.Chart().FShowValues = k == ctColumn || k == ctLine;
    f.Chart().SetSeriesExpr(1, "[Menge]");
    f.Chart().SetSeriesName(0, "Nord");
    std::vector<TzrDrawItem> items;
    ASSERT_TRUE(ZrDrawExtObject(f.Chart(), 0, 70000, {}, true, items, nullptr));
    dump += ZrChartTypeKey(f.Chart().FChartType) + "\n" + DumpOf(items);
  }
  const std::string path = std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/report/objects/charts.txt";
  const char* write = std::getenv("ZEF_WRITE_REFERENCES");
  // In write mode the comparison reads back what was just written, so such a run passes whatever
  // was drawn; the changed file has to be looked at.
  if (write != nullptr && std::string(write) == "1") WriteText(path, dump);
  EXPECT_EQ(ReadText(path), dump);
}

TEST(ReportChart, SampleSeriesFollowUsedSlots) {
  TChartFixture f;
  f.Chart().SetSeriesExpr(2, "[Wert]");
  f.Chart().SetSeriesName(2, "Dritte");
  f.Chart().SetSeriesColor(2, 0xFF112233u);
  std::vector<TzrDrawItem> items;
  ZrDrawExtObject(f.Chart(), 0, 60000, {}, true, items, nullptr);
  std::vector<std::string> legend;
  int bars = 0;
  for (const TzrDrawItem& it : items) {
    // The chart is 120000 wide and its legend stands at the right, so texts beyond 80000 are taken
    // as legend entries.
    if (it.Kind == zdkText && it.Left > 80000) legend.push_back(it.Text);
    if (it.Kind == zdkRect && it.FillColor == 0xFF112233u) ++bars;
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"Reihe 1", "Dritte"}));
  EXPECT_EQ(bars, 5);  // four columns and the legend swatch
  // One unnamed series: no legend even when asked for; no data: only the message.
  TChartFixture single;
  items.clear();
  ZrDrawExtObject(single.Chart(), 0, 60000, {}, true, items, nullptr);
  TzrChartData one = ZrSampleChartData(1, {}, {});
  one.Series[0].Name.clear();
  std::vector<TzrDrawItem> plain;
  ZrDrawChart(one, ZrChartStyle(single.Chart()), 0, 0, 120000, 60000, "d", plain);
  for (const TzrDrawItem& it : plain) EXPECT_FALSE(it.Kind == zdkText && it.Text.empty());
  EXPECT_LT(plain.size(), items.size());
  std::vector<TzrDrawItem> none;
  ZrDrawChart(TzrChartData{}, ZrChartStyle(single.Chart()), 0, 0, 120000, 60000, "d", none);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Text, "Keine Daten");
}

TEST(ReportChart, HostileValuesStayBounded) {
  TzrChartStyle style;
  for (TzrChartType type : {ctColumn, ctBar, ctLine, ctArea, ctPie, ctDoughnut}) {
    style.ChartType = type;
    style.ShowValues = true;
    TzrChartData d;
    d.Categories = {"a", "b", "c", "d", "e", "f"};
    d.Series.push_back({"x", 0xFF000000u, {kNaN, kInf, -kInf, 1e308, -1e308, 5}});
    std::vector<TzrDrawItem> items;
    // Turning NaN, infinity or a huge double into an integer coordinate is undefined in C++, so
    // the drawing has to bound the values before it converts them. A bad axis step would show as a
    // runaway item count.
    ZrDrawChart(d, style, 0, 0, 100000, 60000, "d", items);
    EXPECT_LT(items.size(), 200u) << type;
    for (const TzrDrawItem& it : items) {
      EXPECT_LT(std::abs(it.Left), 1000000) << type;
      EXPECT_LT(std::abs(it.Top), 1000000) << type;
      EXPECT_LT(std::abs(it.Height), 1000000) << type;
      EXPECT_EQ(it.Text.find("nan"), std::string::npos);
      EXPECT_EQ(it.Text.find("inf"), std::string::npos);
    }
  }
  // 100,000 categories: drawn item by item, without quadratic work.
  TzrChartData many;
  many.Series.push_back({"x", 0xFF000000u, {}});
  for (int i = 0; i < 100000; ++i) {
    many.Categories.push_back(std::to_string(i));
    many.Series[0].Values.push_back(i % 7);
  }
  for (TzrChartType type : {ctColumn, ctLine, ctPie}) {
    // ShowValues is still true from the loop above, so value labels are part of the load.
    style.ChartType = type;
    std::vector<TzrDrawItem> items;
    ZrDrawChart(many, style, 0, 0, 100000, 60000, "d", items);
    EXPECT_GT(items.size(), 100000u);
  }
}

// As printed: axis labels, values and legend come out as text; pie slices carry the palette.
TEST(ReportChart, PrintedChartTextsAndSlices) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdftoppm");
  TTempDir dir;
  TzrRenderedReport report("Diagramme");
  TChartFixture f;
  f.Chart().FShowValues = true;
  f.Chart().SetSeriesExpr(1, "[b]");
  f.Chart().SetSeriesName(1, "Süd");
  ZrDrawExtObject(f.Chart(), 10000, 70000, {}, true, report.AddPage(150000, 100000)->Items(), nullptr);
  TChartFixture pie;
  pie.Chart().FChartType = ctPie;
  TzrRenderedPage* p2 = report.AddPage(150000, 100000);
  TzrChartData d;
  d.Categories = {"eins", "zwei"};
  d.Series.push_back({"x", 0, {25, 75}});
  ZrDrawChart(d, ZrChartStyle(pie.Chart()), 0, 0, 150000, 100000, "torte", p2->Items());
  TMemoryStream s;
  ZrSkiaWritePdf(report, {0, 1}, s);
  const std::string pdf = dir.File("chart.pdf");
  WriteText(pdf, std::string(s.Bytes().begin(), s.Bytes().end()));
  const std::string text = RunProgram({"pdftotext", "-f", "1", "-l", "1", pdf, "-"}).Output;
  for (const char* word : {"80", "65", "Reihe 1", "Süd", "60", "D"}) EXPECT_NE(text.find(word), std::string::npos) << word << text;
  const std::string pieText = RunProgram({"pdftotext", "-f", "2", "-l", "2", pdf, "-"}).Output;
  for (const char* word : {"25 %", "75 %", "eins", "zwei"}) EXPECT_NE(pieText.find(word), std::string::npos) << word;

  // Probe the pie at 3 o'clock (first slice, 0 … 90°) and 9 o'clock (second slice).
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "72", "-f", "2", "-l", "2", pdf, dir.File("pie")}).ExitCode, 0);
  const std::string ppm = ReadText(dir.File("pie-2.ppm"));
  // Binary PPM: "P6", width, height, 255, one white space, then RGB triples.
  size_t pos = 0;
  std::vector<int> header;
  // The P6 mark is stored as 0, which puts the width at header[1] and the maximum value at
  // header[3].
  while (header.size() < 4 && pos < ppm.size()) {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    const size_t start = pos;
    while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    header.push_back(header.empty() ? 0 : std::atoi(ppm.substr(start, pos - start).c_str()));
  }
  // Just one byte is skipped: the pixel data begins right after it and may itself contain white
  // space values.
  ++pos;
  ASSERT_EQ(header.size(), 4u);
  const size_t width = static_cast<size_t>(header[1]);
  // Legend 45 mm, so the plot is 103 mm wide and starts half a line below the top.
  const double k = 72.0 / 25400;
  // 8 pt is 2822.2 units, and times 1.35 this gives a line of 3810. The plot height is then 100000
  // - 1905 = 98095 and the radius 49047; at 72 dpi the centre lands near pixel (146, 144) with a
  // radius of 139.
  const int64_t lh = std::llround(8.0 * 25400 / 72 * 1.35);
  const int64_t ph = 100000 - lh / 2, radius = std::min<int64_t>(103000, ph) / 2;
  const double cx = static_cast<double>(103000 / 2) * k, cy = static_cast<double>(lh / 2 + ph / 2) * k;
  const double r = static_cast<double>(radius) * k;
  // Image rows run downwards, so positive angles turn clockwise from 3 o'clock. -20 degrees hits
  // about (257, 104) in the upper right quarter.
  auto probe = [&](double ADegrees) {
    const double a = ADegrees * std::numbers::pi / 180;
    const size_t x = static_cast<size_t>(cx + 0.85 * r * std::cos(a)), y = static_cast<size_t>(cy + 0.85 * r * std::sin(a));
    const size_t at = pos + (y * width + x) * 3;
    return std::vector<int>{static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]), static_cast<uint8_t>(ppm[at + 2])};
  };
  // Allows a difference of 3 per channel for colour rounding and ignores the alpha byte.
  auto near = [](const std::vector<int>& APixel, uint32_t AColor) {
    const int rgb[3] = {static_cast<int>((AColor >> 16) & 0xFF), static_cast<int>((AColor >> 8) & 0xFF),
                        static_cast<int>(AColor & 0xFF)};
    for (int i = 0; i < 3; ++i)
      if (std::abs(APixel[static_cast<size_t>(i)] - rgb[i]) > 3) return false;
    return true;
  };
  // Clockwise from 12 o'clock: the 25 % slice is the upper right quarter.
  for (const auto& [degrees, slice] : {std::pair{-20.0, 0}, std::pair{170.0, 1}, std::pair{80.0, 1}}) {
    const std::vector<int> px = probe(degrees);
    EXPECT_TRUE(near(px, ZrChartPaletteColor(static_cast<size_t>(slice))))
        << degrees << ": " << px[0] << "," << px[1] << "," << px[2];
  }
}

}  // namespace
