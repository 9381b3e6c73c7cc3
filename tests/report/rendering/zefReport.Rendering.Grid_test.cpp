/*
 * Checks how a report grid turns rows, column widths and spans into flat draw items, and how sizes
 * are spread over a total. A shared helper supplies three styled columns, the tests add rows and
 * draw, and a second helper flattens the items to strings so that order and geometry are compared
 * in one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/rendering/zefReport.Rendering.Grid.h"

namespace {

TzrGrid TwoByThree() {
  TzrGrid g;
  g.ColWidths = {10000, 20000, 30000};
  g.Style.FontFamily = "Roboto";
  g.Style.FontSize = 9;
  g.Style.BorderColor = 0xFF808080u;
  g.Style.BorderWidth = 200;
  g.Style.Padding = 1000;
  return g;
}

std::vector<std::string> Kinds(const std::vector<TzrDrawItem>& AItems) {
  std::vector<std::string> r;
  for (const TzrDrawItem& it : AItems)
    r.push_back(std::string(it.Kind == zdkText ? "text " + it.Text : it.StrokeWidth > 0 ? "border" : "fill") + " " +
                std::to_string(it.Left) + "," + std::to_string(it.Top) + " " + std::to_string(it.Width) + "x" +
                std::to_string(it.Height));
  return r;
}

TEST(ReportGrid, SpansSkipCoveredCellsAndClip) {
  TzrGrid g = TwoByThree();
  TzrGridCell wide = TzrGridCell::Create("A", haCenter, true, 0xFFE8ECF1u);
  wide.ColSpan = 2;
  // The span of 2 makes the first cell 10000 + 20000 wide and swallows "covered", so the third
  // cell starts at 5000 + 30000. An empty text yields no text item, and a colour with zero alpha
  // yields no fill.
  g.AddRow({wide, TzrGridCell::Create("covered", haLeft, false, 0), TzrGridCell::Create("", haLeft, false, 0)}, 6000);
  TzrGridCell huge = TzrGridCell::Create("B", haLeft, false, 0x00FFFFFFu);
  // A span of 9 is clipped to the columns that remain: 20000 + 30000 = 50000.
  huge.ColSpan = 9;
  g.AddRow({TzrGridCell::Create("x", haLeft, false, 0), huge}, 1500);
  g.AddRow({TzrGridCell::Create("y", haLeft, false, 0xFFFFFFFFu)}, 4000);  // ends early
  EXPECT_EQ(g.Width(), 60000);
  EXPECT_EQ(g.Height(), 11500);
  EXPECT_EQ(g.CellWidth(0, 0), 30000);
  EXPECT_EQ(g.CellWidth(1, 1), 50000);
  EXPECT_EQ(g.CellWidth(1, 5), 0);

  std::vector<TzrDrawItem> items;
  ZrDrawGrid(g, 5000, 2000, "Tabelle", items);
  const std::vector<std::string> expected{
      "fill 5000,2000 30000x6000",  "text A 6000,3000 28000x4000", "border 5000,2000 30000x6000",
      "border 35000,2000 30000x6000",
      // Padding above half the row height leaves a text of height 0, still drawn.
      "text x 6000,9000 8000x0",    "border 5000,8000 10000x1500", "text B 16000,9000 48000x0",
      "border 15000,8000 50000x1500",
      "fill 5000,9500 10000x4000",  "text y 6000,10500 8000x2000", "border 5000,9500 10000x4000"};
  EXPECT_EQ(Kinds(items), expected);
  for (const TzrDrawItem& it : items) EXPECT_EQ(it.Source, "Tabelle");
  EXPECT_TRUE(items[1].Bold);
  EXPECT_EQ(items[1].Align, haCenter);
  EXPECT_EQ(items[1].VAlign, vaCenter);
  EXPECT_TRUE(items[1].WordWrap);

  // Without borders only backgrounds and texts remain; an empty grid draws nothing.
  g.Style.BorderWidth = 0;
  items.clear();
  ZrDrawGrid(g, 0, 0, "", items);
  EXPECT_EQ(items.size(), 6u);
  items.clear();
  ZrDrawGrid(TzrGrid{}, 0, 0, "", items);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(TzrGrid{}.Width(), 0);
}

TEST(ReportGrid, DistributeSizes) {
  struct TCase {
    std::vector<int64_t> Sizes;
    int64_t Total;
    std::vector<int64_t> Expected;
  } cases[] = {
      {{10, 0, 30}, 100, {24, 2, 74}},
      {{30000, 30000, 30000}, 60000, {20000, 20000, 20000}},
      {{1, 1}, 3, {2, 1}},  // 1.5 rounds to even
      {{5}, 7, {7}},
      {{}, 100, {}},
      {{1, 1, 1}, 0, {0, 0, 0}},
  };
  // A size of 0 counts as 1, so 10, 0, 30 are weighed against 41: 24.39 becomes 24, 2.44 becomes
  // 2, and the last entry takes the rest, 74, which keeps the sum exact.
  for (const TCase& c : cases) EXPECT_EQ(ZrDistributeSizes(c.Sizes, c.Total), c.Expected) << c.Total;
}

}  // namespace
