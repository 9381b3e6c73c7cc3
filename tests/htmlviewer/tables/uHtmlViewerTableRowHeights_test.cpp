// Row heights: base heights, cell measures at their spanned widths, the ways a row span's
// surplus is spread and recorded, spans past the table's end, and the stretch to a table height.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"

namespace uHtmlViewerTableRowHeights_test {

// Answers each cell's Text as its height ("" is 0) and records the widths asked for.
class TTextHeightMeasure : public IHtmlTableCellHeightMeasure {
 public:
  std::vector<float> Widths;
  // The answer ignores the width, so expected row heights follow from the cell texts alone; the
  // width passed in is checked through the recorded list.
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth) override {
    Widths.push_back(AWidth);
    // The empty case needs its own branch because std::stof throws on a string without a number.
    return ACell.Text.empty() ? 0 : std::stof(std::string(ACell.Text.begin(), ACell.Text.end()));
  }
};

THtmlLayoutCell Cell(int32_t AColumn, float AHeight, int32_t ARowSpan = 1) {
  THtmlLayoutCell c;
  c.ColumnIndex = AColumn;
  c.RowSpan = ARowSpan;
  const std::string h = AHeight > 0 ? std::to_string(AHeight) : "";
  c.Text = std::u16string(h.begin(), h.end());
  return c;
}

// The height of 999 is a marker: if a continuation's measure counted toward its row, the small
// expected heights would fail at once.
THtmlLayoutCell Continuation(int32_t AColumn) {
  THtmlLayoutCell c = Cell(AColumn, 999);
  c.IsSpanContinuation = true;
  return c;
}

// A height of 0 stands for an automatic row; a positive one is a set height, which changes how
// span surplus is shared.
THtmlLayoutBlock Row(std::vector<THtmlLayoutCell> ACells, float AHeight = 0) {
  THtmlLayoutBlock b;
  b.Kind = mlbTableRow;
  b.HeightPx = AHeight;
  b.CellItems = std::move(ACells);
  return b;
}

// Keeps the measure beside the results so that a test can read the requested widths after the
// solve.
struct TSolved {
  std::vector<float> Heights;
  std::vector<THtmlPaintTableRowSpanAdjustment> Adjustments;
  std::shared_ptr<TTextHeightMeasure> Measure = std::make_shared<TTextHeightMeasure>();
};

TSolved Solve(const std::vector<THtmlLayoutBlock>& ARows, const std::vector<float>& AColumns, float ASpacing) {
  TSolved s;
  SolveTableRowHeights(s.Measure, ARows, AColumns, ASpacing, s.Heights, s.Adjustments);
  return s;
}

TEST(HtmlTableRowHeights, RowSpanSurplusIsSpreadAndRecorded) {
  struct TCase {
    const char* Name;
    std::vector<THtmlLayoutBlock> Rows;
    std::vector<float> Heights;
    const char16_t* Mode;  // nullptr: no adjustment
    // Current is the spanned height before the surplus, with the gaps between rows included; Added
    // is what the span still lacks. For the first case that is 10 + 30 + 4 = 44, and 64 - 44 = 20.
    float Current, Added;
  };
  const std::vector<float> columns{100, 100};
  // In the first case the 20 is split 10 : 30, so the rows gain 5 and 15. In the originating-rows
  // case the inner span's 10 is not in the base height of its row, hence 10 + 0 + 0 + 2 × 4 = 18,
  // and the missing 82 goes to that row.
  const TCase cases[] = {
      {"proportional over non-empty rows",
       {Row({Cell(0, 64, 2), Cell(1, 10)}), Row({Continuation(0), Cell(1, 30)})},
       {15, 45},
       u"proportional-nonempty",
       44,
       20},
      {"rows of an automatic height take it before a row of a set height",
       {Row({Cell(0, 64, 2), Cell(1, 10)}, 10), Row({Continuation(0), Cell(1, 30)})},
       {10, 50},
       u"proportional-unconstrained",
       44,
       20},
      {"empty rows: the last row takes it",
       {Row({Cell(0, 64, 2)}), Row({Continuation(0)})},
       {0, 60},
       u"last-row",
       4,
       60},
      {"a row starting another span takes it all",
       {Row({Cell(0, 100, 3), Cell(1, 10)}), Row({Continuation(0), Cell(1, 10, 2)}), Row({Continuation(0), Continuation(1)})},
       {10, 82, 0},
       u"originating-rows",
       18,
       82},
      {"already fits", {Row({Cell(0, 40, 2), Cell(1, 30)}), Row({Continuation(0), Cell(1, 30)})}, {30, 30}, nullptr, 0, 0},
      {"past the table's end", {Row({Cell(0, 10)}), Row({Cell(0, 500, 3)})}, {10, 0}, nullptr, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSolved s = Solve(c.Rows, columns, 4);
    EXPECT_EQ(s.Heights, c.Heights);
    if (c.Mode == nullptr) {
      EXPECT_TRUE(s.Adjustments.empty());
      continue;
    }
    // Must stop the test here, since reading element 0 of an empty vector is undefined.
    ASSERT_FALSE(s.Adjustments.empty());
    const THtmlPaintTableRowSpanAdjustment& a = s.Adjustments[0];
    EXPECT_EQ(a.StartRow, 0);
    EXPECT_EQ(a.CurrentSpanHeight, c.Current);
    EXPECT_EQ(a.AddedHeight, c.Added);
    EXPECT_EQ(a.DistributionMode, c.Mode);
  }
  const TSolved s = Solve(cases[0].Rows, columns, 4);
  ASSERT_EQ(s.Adjustments.size(), 1u);
  EXPECT_EQ(s.Adjustments[0].SpanRows, 2);
  EXPECT_EQ(s.Adjustments[0].DesiredHeight, 64);
}

TEST(HtmlTableRowHeights, BaseHeightsWidthsAndContinuations) {
  // The declared height of 30 is cut to the maximum of 20, but the copy below shows that a 25 px
  // cell still raises the row past that maximum.
  THtmlLayoutBlock capped = Row({}, 30);
  capped.HasMaxHeightPx = true;
  capped.Rare.Mut().MaxHeightPx = 20;
  THtmlLayoutBlock cappedRaised = capped;
  cappedRaised.CellItems = {Cell(0, 25)};
  // Row paddings act as a least height and are not added to the cell: the result is max(5, 8 + 4)
  // = 12, not 17.
  THtmlLayoutBlock padded = Row({Cell(0, 5)});
  padded.PaddingTop = 8;
  padded.PaddingBottom = 4;
  THtmlLayoutCell wide = Cell(0, 7);
  wide.ColSpan = 3;  // two columns and one cut off: 10 + 5 + 2 × spacing
  const TSolved s =
      Solve({capped, cappedRaised, padded, Row({wide}), Row({Continuation(0), Cell(1, 9)})}, {10, 5}, 3);
  EXPECT_EQ(s.Heights, (std::vector<float>{20, 25, 12, 7, 9}));
  // Continuations are measured too; narrow spans are measured at 24.
  EXPECT_EQ(s.Measure->Widths, (std::vector<float>{24, 24, 24, 24, 24}));

  const TSolved none = Solve({}, {10}, 0);
  EXPECT_TRUE(none.Heights.empty());
  EXPECT_TRUE(none.Measure->Widths.empty());
  EXPECT_EQ(SumTableSpanSize({100, 50, 30}, 0, 3, 4), 188);
  // The columns stop at the table's end but the spacing follows the requested span: 50 + 30 + 4 ×
  // 4 = 96.
  EXPECT_EQ(SumTableSpanSize({100, 50, 30}, 1, 5, 4), 96);
  // A span of 0 counts as one column and brings no spacing.
  EXPECT_EQ(SumTableSpanSize({100, 50, 30}, 2, 0, -4), 30);
}

// RowSpan and ColSpan far beyond the table.
TEST(HtmlTableRowHeights, HostileSpans) {
  THtmlLayoutCell tall = Cell(0, 300, INT_MAX);
  tall.ColSpan = INT_MAX;
  // A negative column index must still be measured without reading outside the single column.
  THtmlLayoutCell negative = Cell(-5, 20);
  const TSolved s = Solve({Row({tall}), Row({negative}), Row({Cell(0, 10)})}, {50}, 2);
  ASSERT_EQ(s.Heights.size(), 3u);
  ASSERT_EQ(s.Adjustments.size(), 1u);
  // The span is cut to the three rows that exist, so its 300 px has to be met by those rows and
  // their two gaps.
  EXPECT_EQ(s.Adjustments[0].SpanRows, 3);
  EXPECT_FLOAT_EQ(s.Heights[0] + s.Heights[1] + s.Heights[2] + 2 * 2, 300);
}

TEST(HtmlTableRowHeights, ExtraSizeStretchesRows) {
  struct TCase {
    std::vector<float> Sizes;
    float Target, Spacing;
    std::vector<float> Expected;
  };
  // Zero sizes share the extra evenly; otherwise it goes by size. In the second case -5 counts as
  // 0, the total is 0 + 10 + 5 = 15, and the missing 15 goes to the row of 10.
  const TCase cases[] = {
      {{0, 0, 0}, 30, 0, {10, 10, 10}},
      {{-5, 10}, 30, 5, {0, 25}},
      {{10, 30}, 60, 0, {15, 45}},
      {{-5, 40}, 30, 5, {-5, 40}},  // the target is below the total: left exactly as it was
      {{10}, 0, 0, {10}},
  };
  for (const TCase& c : cases) {
    // The function changes its vector in place, so it gets a copy of the constant case.
    std::vector<float> sizes = c.Sizes;
    DistributeTableExtraSize(sizes, c.Target, c.Spacing);
    EXPECT_EQ(sizes, c.Expected) << c.Target;
  }
}

}  // namespace uHtmlViewerTableRowHeights_test
