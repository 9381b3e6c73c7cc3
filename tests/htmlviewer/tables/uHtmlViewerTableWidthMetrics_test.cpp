// Intrinsic cell widths, span distribution, column constraints and the width metrics of
// tables, measured through a fake context with fixed character widths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerTableWidths_test {

using zef::test::html::TFakeTableIntrinsicContext;

constexpr float kAvail = 1200;

THtmlLayoutCell TextCell(std::u16string AText, bool APresentation = false) {
  THtmlLayoutCell c;
  c.Text = std::move(AText);
  c.TableIsPresentation = APresentation;
  return c;
}

THtmlLayoutRun TextRun(std::u16string AText) {
  THtmlLayoutRun r;
  r.Kind = mlrText;
  r.Text = std::move(AText);
  r.PreserveLineBreaks = true;  // a line feed starts a paragraph
  return r;
}

// Rows of single-column cells; each cell's text, widths and flags come from the callback.
THtmlTableModel Model(int32_t ARows, int32_t AColumns,
                      const std::function<void(THtmlLayoutCell&, int, int)>& AFill = {}, bool APresentation = false) {
  std::vector<THtmlLayoutBlock> rows;
  for (int r = 0; r < ARows; ++r) {
    THtmlLayoutBlock b;
    b.Kind = mlbTableRow;
    b.TableKey = u"t";
    b.Table.Mut().TableColumnCount = AColumns;
    b.Table.Mut().TableIsPresentation = APresentation;
    for (int c = 0; c < AColumns; ++c) {
      THtmlLayoutCell cell;
      cell.ColumnIndex = c;
      cell.TableIsPresentation = APresentation;
      if (AFill) AFill(cell, r, c);
      b.CellItems.push_back(cell);
      b.Cells.push_back(cell.Text);
    }
    rows.push_back(b);
  }
  return BuildHtmlTableModel(rows);
}

// The component log lines of the "MAILHTML" category while the guard lives.
class TLogCapture {
 public:
  std::vector<std::u16string> Lines;

 private:
  zef::test::html::TScopedComponentLog FLog{[this](const std::u16string& ACategory, const std::u16string& AText) {
                                              if (ACategory == u"MAILHTML") Lines.push_back(AText);
                                            },
                                            zef::test::html::TScopedComponentLog::tlThisThread};
};

// ---- Intrinsic widths ----

TEST(HtmlTableIntrinsicWidths, CellMinimumAndMaximumContentWidths) {
  THtmlLayoutCell padded = TextCell(u"Hi");
  padded.PaddingLeft = padded.PaddingRight = 10;
  padded.BorderWidth = 1;
  padded.PaddingLeftPercent = 50;  // percent paddings are no chrome
  THtmlLayoutCell noWrap = TextCell(u"Hello world");
  noWrap.NoWrapText = true;
  THtmlLayoutCell defaultImage;
  defaultImage.ImageUrl = u"a.png";
  defaultImage.ImageHeight = 20;  // resolves to the 16 × 16 default
  THtmlLayoutCell unsizedImage;
  unsizedImage.ImageUrl = u"a.png";
  THtmlLayoutCell sizedImage;
  sizedImage.ImageUrl = u"a.png";
  sizedImage.ImageWidth = 300;
  sizedImage.ImageHeight = 100;
  struct TCase {
    const char* Name;
    THtmlLayoutCell Cell;
    float Min, Max;
  };
  const std::vector<TCase> cases = {
      {"empty", THtmlLayoutCell(), 0, 0},  // its chrome alone, as in a browser
      {"empty presentation", TextCell(u"", true), 0, 0},
      // Longest token 50, whole text 110: no pads beyond the text, as in a browser.
      {"text", TextCell(u"Hello world"), 50, 110},
      {"text presentation", TextCell(u"Hello world", true), 50, 110},  // layout tables narrow nothing
      {"long word", TextCell(std::u16string(200, u'x')), 960, kAvail},
      {"chrome", padded, 20 + 22, 20 + 22},
      {"no wrap", noWrap, 110, 110},
      {"default image", defaultImage, 24, 40},
      {"unsized image", unsizedImage, 48, 120},
      {"sized image", sizedImage, 300, 300},
  };
  for (const TCase& c : cases) {
    TFakeTableIntrinsicContext ctx;
    EXPECT_NEAR(ComputeCellMinContentWidth(ctx, c.Cell, kAvail), c.Min, 0.01) << c.Name;
    EXPECT_NEAR(ComputeCellMaxContentWidth(ctx, c.Cell, kAvail), c.Max, 0.01) << c.Name;
    // The auto layout takes all three from one measurement of the fragments.
    float mn = 0, mx = 0, raw = 0;
    ComputeCellAutoWidths(ctx, c.Cell, kAvail, mn, mx, raw);
    EXPECT_NEAR(mn, c.Min, 0.01) << c.Name;
    EXPECT_NEAR(mx, c.Max, 0.01) << c.Name;
    EXPECT_FLOAT_EQ(raw, ComputeCellRawPreferredWidth(ctx, c.Cell, kAvail)) << c.Name;
  }
  TFakeTableIntrinsicContext ctx;
  const std::vector<THtmlCellIntrinsicFragment> frags = BuildCellIntrinsicFragments(ctx, defaultImage, kAvail);
  ASSERT_EQ(frags.size(), 1u);
  EXPECT_EQ(frags[0].Kind, mcfImage);
  EXPECT_FLOAT_EQ(frags[0].MinWidth, 24);
  EXPECT_FLOAT_EQ(frags[0].PreferredWidth, 40);
  EXPECT_TRUE(BuildCellIntrinsicFragments(ctx, THtmlLayoutCell(), kAvail).empty());
}

// A table's width passes ask for the same model cell at the same width many times, on the pool's
// threads too: under the model's memo a text cell is measured once per context and width, and a
// cell with an image each time; the widths are those measured without the memo.
TEST(HtmlTableIntrinsicWidths, AutoWidthsMemoMeasuresEachModelCellOncePerWidth) {
  THtmlLayoutBlock row;
  row.CellItems = {TextCell(u"alpha beta gamma"), TextCell(u"pic")};
  row.CellItems[1].ImageUrl = u"cid:pic";
  const THtmlTableModel model = BuildHtmlTableModel({row});
  ASSERT_EQ(model.Cells.size(), 2u);
  const THtmlLayoutCell& text = model.Cells[0].Cell;
  const THtmlLayoutCell& image = model.Cells[1].Cell;
  TFakeTableIntrinsicContext ctx, other;
  struct TWidths {
    float Min = 0, Max = 0, Raw = 0;
  };
  auto widths = [](IHtmlTableIntrinsicContext& c, const THtmlLayoutCell& cell, float avail) {
    TWidths w;
    ComputeCellAutoWidths(c, cell, avail, w.Min, w.Max, w.Raw);
    return w;
  };
  const TWidths alone300 = widths(ctx, text, 300), alone100 = widths(ctx, text, 100);

  const int64_t before = CellAutoWidthsMeasured();
  {
    const THtmlCellAutoWidthsMemoScope memo(model);
    for (int i = 0; i < 3; ++i) {
      const TWidths w = widths(ctx, text, 300);
      EXPECT_EQ(w.Min, alone300.Min);
      EXPECT_EQ(w.Max, alone300.Max);
      EXPECT_EQ(w.Raw, alone300.Raw);
    }
    TWidths there;
    std::thread([&] { there = widths(ctx, text, 100); }).join();
    EXPECT_EQ(widths(ctx, text, 100).Max, alone100.Max);
    EXPECT_EQ(there.Max, alone100.Max);
    widths(other, text, 300);
    widths(ctx, image, 300);
    widths(ctx, image, 300);
    EXPECT_EQ(CellAutoWidthsMeasured() - before, 5);  // 300, 100, the other context, the image twice
  }
  widths(ctx, text, 300);
  EXPECT_EQ(CellAutoWidthsMeasured() - before, 6);
}

TEST(HtmlTableIntrinsicWidths, LayoutTableCellsKeepTheirContentWidthsAndCompactActions) {
  TFakeTableIntrinsicContext ctx;
  // In a layout table as in any other: one text fragment of minimum 100 would like its 300.
  const THtmlLayoutCell one = TextCell(u"aaaaaaaaaa bbbbbbbbb ccccccccc", true);
  float mn = 0, pref = 0;
  ComputeCellIntrinsicWidths(ctx, one, mn, pref, kAvail);
  EXPECT_FLOAT_EQ(mn, 100);
  EXPECT_FLOAT_EQ(pref, 300);
  // Two text paragraphs would like the wider one, 280.
  THtmlLayoutCell two = TextCell(u"", true);
  two.Runs = {TextRun(u"aaaaaaaaaa\nbbbbbbbbb ccccccccc dddddddd")};
  ComputeCellIntrinsicWidths(ctx, two, mn, pref, kAvail);
  EXPECT_EQ(BuildCellIntrinsicFragments(ctx, two, kAvail).size(), 2u);
  EXPECT_FLOAT_EQ(mn, 100);
  EXPECT_FLOAT_EQ(pref, 280);
  // A declared size changes neither; the raw preferred width is the same.
  THtmlLayoutCell declared = one;
  declared.MaxWidthPx = 900;
  ComputeCellIntrinsicWidths(ctx, declared, mn, pref, kAvail);
  EXPECT_FLOAT_EQ(pref, 300);
  EXPECT_FLOAT_EQ(ComputeCellRawPreferredWidth(ctx, declared, kAvail), 300);
  // A compact action cell keeps its label on one line (70) and asks no room beyond it, as a
  // browser's column asks only its content and the cell's sides (a +16 made rating scales drift).
  TFakeTableIntrinsicContext compact;
  compact.CompactAction = true;
  for (bool presentation : {false, true}) {
    THtmlLayoutCell button = TextCell(u"Buy now", presentation);
    button.SectionKind = mlsCta;
    ComputeCellIntrinsicWidths(compact, button, mn, pref, kAvail);
    EXPECT_FLOAT_EQ(pref, 70);
    EXPECT_FLOAT_EQ(mn, 30);
  }
}

TEST(HtmlTableIntrinsicWidths, LargestDeclaredTableWidth) {
  const std::vector<std::pair<std::u16string, float>> cases = {
      {u"<table width=\"600\"><tr><td>x</td></tr></table>", 600},
      {u"<TABLE WIDTH='600.5'>", 600.5f},
      {u"<table width=600px>", 600},
      {u"<table width=\"50%\">", 0},
      {u"<table width=\" 50 %\">", 0},
      // A width declaration in the style attribute, alone or after others.
      {u"<table style=\"width:600px\">", 600},
      {u"<table style='width: 600px !important'>", 600},
      {u"<table style=\"margin:0 auto;width:600px\">", 600},
      {u"<table style=\"max-width:600px\">", 0},
      {u"<table style=\"width:80%\">", 0},
      {u"<table width=\"300\"></table><div><table style=\"width:640px\"></table></div>", 640},
      {u"<tablex width=\"600\">", 0},
      {u"<p width=\"600\">", 0},
      {u"", 0},
      // Two markups of one length, each with its own answer.
      {u"<table width=\"640\">", 640},
      {u"<table width=\"64%\">", 0},
  };
  // Asked again, each markup gives its own width, not one remembered for another.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [html, want] : cases) EXPECT_FLOAT_EQ(ExtractMaxHtmlTableWidth(html), want) << pass;
  // A nested 600 px table holds its cell at 600 even though the nested layout answers less.
  TFakeTableIntrinsicContext ctx;
  ctx.NestedMinWidth = 120;
  ctx.NestedPreferredWidth = 300;
  THtmlLayoutCell cell;
  cell.NestedHtml = u"<table style=\"width:600px\"><tr><td>x</td></tr></table>";
  EXPECT_FLOAT_EQ(ComputeCellMinContentWidth(ctx, cell, kAvail), 600);
  EXPECT_FLOAT_EQ(ComputeCellMaxContentWidth(ctx, cell, kAvail), 600);
  EXPECT_FLOAT_EQ(ComputeCellMinContentWidth(ctx, cell, 500), 500);  // capped by the available width
}

// ---- Span distribution ----

TEST(HtmlTableSpanDistribution, SharesGrowOnlyAsNeeded) {
  auto column = [](float AMin) {
    THtmlTableColumnConstraint c;
    c.MinWidth = AMin;
    return c;
  };
  THtmlTableColumnConstraints two = {column(50), column(100)};
  DistributeSpanLevelWidth(two, 0, 2, 0, 300);
  EXPECT_FLOAT_EQ(two[0].MinWidth, 100);
  EXPECT_FLOAT_EQ(two[1].MinWidth, 200);
  DistributeSpanLevelWidth(two, 0, 2, 0, 250);  // already reached: nothing changes
  EXPECT_FLOAT_EQ(two[0].MinWidth, 100);

  // A fixed column is spared while an auto column can take the width.
  THtmlTableColumnConstraints mixed = {column(50), column(100)};
  mixed[1].HasFixedWidth = true;
  mixed[1].FixedWidth = 100;
  DistributeSpanLevelWidth(mixed, 0, 2, 0, 300);
  EXPECT_FLOAT_EQ(mixed[0].MinWidth, 200);
  EXPECT_FLOAT_EQ(mixed[1].MinWidth, 100);

  // A start beyond the last column lands on it; a span of 0 counts as 1.
  THtmlTableColumnConstraints clamp = {column(10), column(10)};
  DistributeSpanLevelWidth(clamp, 7, 0, 3, 90);
  EXPECT_FLOAT_EQ(clamp[1].MaxContentWidth, 90);
  EXPECT_FLOAT_EQ(clamp[0].MaxContentWidth, 0);

  // 50 percent over columns declaring 20 and 10: the missing 20 goes by the deficits.
  THtmlTableColumnConstraints pct = {column(24), column(24)};
  pct[0].PercentWidth = 20, pct[1].PercentWidth = 10;
  DistributeSpanPercent(pct, 0, 2, 50, 1000);
  EXPECT_NEAR(pct[0].PercentWidth + pct[1].PercentWidth, 50, 1e-4);
  EXPECT_NEAR(pct[0].PercentWidth, 25, 1e-4);
  EXPECT_NEAR(pct[1].IntrinsicPercentWidth, 250, 1e-3);
  DistributeSpanPercent(pct, 0, 2, 40, 1000);  // already reached
  EXPECT_NEAR(pct[0].PercentWidth, 25, 1e-4);

  // Even px shares; make-fixed only turns a one-column range into a fixed column.
  THtmlTableColumnConstraints px = {column(0), column(0)};
  DistributeSpanWidth(px, 0, 2, false, true, 300);
  EXPECT_FLOAT_EQ(px[0].MinWidth, 150);
  EXPECT_TRUE(px[0].Seeded && px[1].Seeded);
  EXPECT_FALSE(px[0].HasFixedWidth);
  DistributeSpanWidth(px, 1, 1, false, true, 200);
  EXPECT_TRUE(px[1].HasFixedWidth);
  EXPECT_FLOAT_EQ(px[1].FixedWidth, 200);
  EXPECT_FLOAT_EQ(px[1].MinWidth, 200);
}

TEST(HtmlTableSpanDistribution, SpanningCellTakesItsWidestFragment) {
  TFakeTableIntrinsicContext ctx;
  THtmlLayoutCell cell;
  cell.Runs = {TextRun(u"aaaaaaaaaaaaaaaaaaaa\nbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")};  // 200 and 300 wide
  cell.PaddingLeft = cell.PaddingRight = 5;
  THtmlTableColumnConstraints columns(2);
  DistributeCellFragmentsOverSpan(ctx, columns, 0, 2, cell, 0, false, kAvail);
  // The widest fragment (300) with the chrome of 10, not the sum of both.
  EXPECT_NEAR(columns[0].MinWidth + columns[1].MinWidth, 310, 0.01);
  THtmlTableColumnConstraints single(2);
  DistributeCellFragmentsOverSpan(ctx, single, 0, 1, cell, 0, false, kAvail);  // only for spans
  EXPECT_FLOAT_EQ(single[0].MinWidth, 0);
}

// ---- Column constraints ----

TEST(HtmlTableConstraints, HintsInEveryMode) {
  TFakeTableIntrinsicContext ctx;
  const THtmlTableModel two = Model(1, 2, {}, true), three = Model(1, 3, {}, true);
  const THtmlTableColumnConstraints hinted =
      BuildTableColumnConstraints(ctx, two, {}, {}, {300}, {50}, false, true, 600, kAvail);
  EXPECT_FLOAT_EQ(hinted[0].MaxContentWidth, 270);
  // A percent is the share of the table in layout tables too, whatever their column count.
  EXPECT_FLOAT_EQ(hinted[0].PercentWidth, 50);
  EXPECT_FLOAT_EQ(hinted[0].IntrinsicPercentWidth, 300);
  EXPECT_FLOAT_EQ(hinted[0].LayoutMinWidthFloor, 1);
  EXPECT_FLOAT_EQ(
      BuildTableColumnConstraints(ctx, three, {}, {}, {}, {50}, false, true, 600, kAvail)[0].PercentWidth, 50);
  // Ordinary tables take hints as they are; fixed layout makes a hinted column fixed.
  const THtmlTableModel plain = Model(1, 2);
  const THtmlTableColumnConstraints ordinary =
      BuildTableColumnConstraints(ctx, plain, {40}, {}, {300}, {50}, false, false, 600, kAvail);
  EXPECT_FLOAT_EQ(ordinary[0].MaxContentWidth, 300);
  EXPECT_FLOAT_EQ(ordinary[0].PercentWidth, 50);
  EXPECT_FLOAT_EQ(ordinary[0].MinWidth, 40);
  // A pixel hint alone is what the column would like; a cell's declared pixel width is what its
  // column would like even where longer text would like more.
  EXPECT_FLOAT_EQ(BuildTableColumnConstraints(ctx, plain, {}, {}, {300}, {}, false, false, 600, kAvail)[0]
                      .MaxContentWidth,
                  300);
  const THtmlTableModel declared = Model(2, 1, [](THtmlLayoutCell& c, int r, int) {
    if (r == 0) c.WidthPx = 200;
    else c.Text = u"long text that would like a much wider column than the two hundred pixels declared";
  });
  const THtmlTableColumnConstraints capped =
      BuildTableColumnConstraints(ctx, declared, {}, {}, {}, {}, false, false, 600, kAvail);
  EXPECT_FLOAT_EQ(capped[0].MaxContentWidth, std::max(200.0f, capped[0].MinWidth));
  const THtmlTableColumnConstraints fixed =
      BuildTableColumnConstraints(ctx, plain, {}, {}, {300}, {}, true, false, 600, kAvail);
  EXPECT_TRUE(fixed[0].HasFixedWidth);
  EXPECT_FLOAT_EQ(fixed[0].FixedWidth, 300);
  EXPECT_FLOAT_EQ(fixed[1].MaxContentWidth, 300);  // unseeded: W / n
  // Hostile hint arrays: 100,000 entries, NaN and negative values.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> many(100000, 50);
  many[0] = nan, many[1] = -70;
  const THtmlTableColumnConstraints bounded =
      BuildTableColumnConstraints(ctx, plain, many, many, many, many, false, false, 600, kAvail);
  ASSERT_EQ(bounded.size(), 2u);
  // The NaN hint is no hint: the empty cell's own minimum, below the other columns' hint of 50.
  EXPECT_TRUE(std::isfinite(bounded[0].MinWidth));
  EXPECT_LT(bounded[0].MinWidth, 50);
  EXPECT_FLOAT_EQ(bounded[1].PercentWidth, 0);
}

TEST(HtmlTableConstraints, FixedLayoutReadsTheReferenceRow) {
  TFakeTableIntrinsicContext ctx;
  std::vector<THtmlLayoutBlock> rows(2);
  for (THtmlLayoutBlock& b : rows) b.Kind = mlbTableRow, b.Table.Mut().TableColumnCount = 3;
  rows[1].Table.Mut().TableSectionKind = mtsHead;
  THtmlLayoutCell wide;
  wide.WidthPx = 500;
  rows[0].CellItems = {wide};
  THtmlLayoutCell narrow;
  narrow.WidthPx = 120;
  THtmlLayoutCell span;
  span.ColumnIndex = 1;
  span.ColSpan = 2;
  span.WidthPx = 300;
  rows[1].CellItems = {narrow, span};
  const THtmlTableColumnConstraints c =
      BuildTableColumnConstraints(ctx, BuildHtmlTableModel(rows), {}, {}, {}, {}, true, false, 600, kAvail);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].HasFixedWidth);  // the head row's 120, not the body's 500
  EXPECT_FLOAT_EQ(c[0].FixedWidth, 120);
  EXPECT_FLOAT_EQ(c[0].MinWidth, 120);
  for (size_t i : {1u, 2u}) {
    EXPECT_FLOAT_EQ(c[i].MinWidth, 150);
    EXPECT_TRUE(c[i].Seeded);
    EXPECT_FALSE(c[i].HasFixedWidth);
    EXPECT_FALSE(c[i].IsPhantom);
  }
  EXPECT_EQ(SolveColumnConstraintWidths(c, true, 600), (THtmlTableColumnWidths{120, 240, 240}));
}

TEST(HtmlTableConstraints, ExplicitWidthsArePromotedAndLogged) {
  TFakeTableIntrinsicContext ctx;
  const float widths[3] = {200, 200, 180};
  const THtmlTableModel all = Model(1, 3, [&](THtmlLayoutCell& c, int, int col) { c.WidthPx = widths[col]; }, true);
  {
    TLogCapture log;
    const THtmlTableColumnConstraints c =
        BuildTableColumnConstraints(ctx, all, {}, {}, {}, {}, false, true, 600, kAvail);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0], u"table explicit-span promote target=600.00 total=580.00 cols=3");
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(c[static_cast<size_t>(i)].SpecifiedWidth, widths[i]);
      EXPECT_TRUE(c[static_cast<size_t>(i)].Seeded);
    }
  }
  const THtmlTableModel gap =
      Model(1, 3, [&](THtmlLayoutCell& c, int, int col) { c.WidthPx = col == 2 ? 0 : widths[col]; }, true);
  TLogCapture log;
  BuildTableColumnConstraints(ctx, gap, {}, {}, {}, {}, false, true, 600, kAvail);
  EXPECT_TRUE(log.Lines.empty());
}

TEST(HtmlTableConstraints, PhantomColumnsAndOversizedImages) {
  TFakeTableIntrinsicContext ctx;
  std::vector<THtmlLayoutBlock> rows(1);
  rows[0].Kind = mlbTableRow;
  rows[0].Table.Mut().TableColumnCount = 3;
  const THtmlTableModel empty = BuildHtmlTableModel(rows);
  const THtmlTableColumnConstraints autoLayout =
      BuildTableColumnConstraints(ctx, empty, {}, {}, {100, 0, 100}, {}, false, false, 600, kAvail);
  EXPECT_TRUE(autoLayout[1].IsPhantom);
  EXPECT_FLOAT_EQ(autoLayout[1].LayoutMinWidthFloor, 0);
  EXPECT_FALSE(autoLayout[0].IsPhantom);
  for (const THtmlTableColumnConstraint& c :
       BuildTableColumnConstraints(ctx, empty, {}, {}, {100, 0, 100}, {}, true, false, 600, kAvail))
    EXPECT_FALSE(c.IsPhantom);

  // A presentation cell's declared width cuts a minimum that defaults made up (a picture of no
  // known size), never one its content measures: a 400 px picture or a word of 400 px that
  // cannot break.
  struct TCase {
    const char* Name;
    float Declared;
    const char16_t* Text;
    float ImageWidth;  // -1: a picture of no known size
    float Min;
  };
  for (const TCase& t : {TCase{"picture", 200, u"", 400, 400}, TCase{"picture and word", 200, u"xxxxxxxxxxxxxxxxxxxx"
                                                                                          u"xxxxxxxxxxxxxxxxxxxx", 400, 400},
                         TCase{"word", 200, u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0, 400},
                         TCase{"unsized picture", 20, u"", -1, 20}}) {
    const THtmlTableModel m = Model(
        1, 1,
        [&](THtmlLayoutCell& c, int, int) {
          c.WidthPx = t.Declared;
          c.Text = t.Text;
          if (t.ImageWidth > 0) c.ImageUrl = u"hero.png", c.ImageWidth = t.ImageWidth, c.ImageHeight = 100;
          if (t.ImageWidth < 0) c.ImageUrl = u"hero.png";
        },
        true);
    const THtmlTableColumnConstraints c = BuildTableColumnConstraints(ctx, m, {}, {}, {}, {}, false, true, 600, kAvail);
    EXPECT_FLOAT_EQ(c[0].MinWidth, t.Min) << t.Name;
  }
}

// ---- Width metrics and the column solve ----

TEST(HtmlTableWidthMetrics, UsedAndAssignableWidths) {
  TFakeTableIntrinsicContext ctx;
  const THtmlTableModel m = Model(2, 2, [](THtmlLayoutCell& c, int, int) { c.Text = u"word"; });
  THtmlLayoutBlock block;
  block.Kind = mlbTableRow;
  block.WidthPercent = 100;
  block.BoxSizingKind = mbxBorderBox;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, m, block, 700, kAvail).UsedWidth, 700);
  block.BoxSizingKind = mbxContentBox;
  block.PaddingLeft = block.PaddingRight = 10;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, m, block, 700, kAvail).UsedWidth, 700);  // within A
  block.WidthPercent = 50;
  EXPECT_FLOAT_EQ(ComputeTableWidthMetrics(ctx, m, block, 700, kAvail).UsedWidth, 370);  // 350 + chrome

  // A narrow table with wide spacing still leaves 80 to its columns.
  THtmlLayoutBlock narrow;
  narrow.Rare.Mut().TableCellSpacing = 100;
  narrow.Table.Mut().TableIsPresentation = true;
  const THtmlTableWidthMetrics n = ComputeTableWidthMetrics(ctx, Model(1, 3, {}, true), narrow, 100, kAvail);
  EXPECT_FLOAT_EQ(n.AssignableWidth, 80);
  EXPECT_GE(n.UsedWidth, n.UsedMinWidth);

  // Fixed layout: the grid's maximum within the available width.
  THtmlLayoutBlock fixed;
  fixed.Table.Mut().TableLayoutFixed = true;
  fixed.Table.Mut().TableColumnHints = {100, 150};
  const THtmlTableWidthMetrics f = ComputeTableWidthMetrics(ctx, m, fixed, 700, kAvail);
  EXPECT_FLOAT_EQ(f.GridMaxWidth, 250);
  EXPECT_FLOAT_EQ(f.UsedWidth, 250);

  // An auto table of percent columns is as wide as its shares need to hold their content, as in
  // browsers: two columns of a letter each at 50 % stay narrow, far below the room.
  THtmlLayoutBlock wide;
  wide.Table.Mut().TableIsPresentation = true;
  wide.Table.Mut().TableColumnPercentHints = {50, 50};
  const THtmlTableModel pm = Model(1, 2, [](THtmlLayoutCell& c, int, int) { c.Text = u"x"; }, true);
  const THtmlTableWidthMetrics w = ComputeTableWidthMetrics(ctx, pm, wide, 600, kAvail);
  EXPECT_TRUE(w.PercentSized);
  EXPECT_GE(w.UsedWidth, w.UsedMinWidth);
  EXPECT_LE(w.UsedWidth, 60);
}

TEST(HtmlTableWidthMetrics, FullWidthContentRows) {
  const THtmlTableModel table = Model(2, 2, [](THtmlLayoutCell& c, int, int) { c.Text = u"x"; });
  EXPECT_FALSE(HasFullWidthContentRows(table));  // no full-width cell
  std::vector<THtmlLayoutBlock> rows(2);
  for (THtmlLayoutBlock& b : rows) b.Kind = mlbTableRow, b.Table.Mut().TableColumnCount = 2;
  THtmlLayoutCell heading;
  heading.ColSpan = 2;
  rows[0].CellItems = {heading};
  rows[0].Cells = {u"Heading"};
  THtmlLayoutCell left, right;
  right.ColumnIndex = 1;
  rows[1].CellItems = {left, right};
  rows[1].Cells = {u"a", u"b"};
  EXPECT_TRUE(HasFullWidthContentRows(BuildHtmlTableModel(rows)));
  rows.pop_back();
  EXPECT_FALSE(HasFullWidthContentRows(BuildHtmlTableModel(rows)));  // one row
}

TEST(HtmlTableWidthMetrics, SolveTakesTheHintPathOnlyForWholeTables) {
  TFakeTableIntrinsicContext ctx;
  const THtmlTableModel m = Model(3, 3, [](THtmlLayoutCell& c, int, int) { c.Text = u"cell"; });
  // T = 610, spacing 5: S = 600 = H, the hints are the widths, and no cell is measured.
  EXPECT_EQ(SolveHtmlTableColumnWidths(ctx, m, 3, {200, 200, 200}, false, false, 610, 5, kAvail),
            (THtmlTableColumnWidths{200, 200, 200}));
  EXPECT_EQ(ctx.Calls, 0u);
  // Within 4 percent the hints are scaled to S.
  const THtmlTableColumnWidths scaled =
      SolveHtmlTableColumnWidths(ctx, m, 3, {190, 200, 200}, false, false, 610, 5, kAvail);
  EXPECT_NEAR(scaled[0], 190 * 600 / 590.0, 1e-3);
  // 150 × 3 is off by more than 24, and a hint of 0 disables the path: the full solve runs.
  for (const std::vector<float>& hints : {std::vector<float>{150, 150, 150}, std::vector<float>{300, 0, 300}}) {
    const THtmlTableColumnWidths w = SolveHtmlTableColumnWidths(ctx, m, 3, hints, false, false, 610, 5, kAvail);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0] + w[1] + w[2], 600, 0.01);
  }
  EXPECT_GT(ctx.Calls, 0u);
  // Hostile hints: 100,000 of them, NaN and negative ones, NaN widths; the answer stays bounded.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> many(100000, 10);
  EXPECT_LE(SolveHtmlTableColumnWidths(ctx, m, 100000, many, false, false, 610, 5, kAvail).size(), 96u);
  for (const std::vector<float>& hints : {std::vector<float>{nan, 200, 200}, std::vector<float>{-200, 200, 200}}) {
    for (float t : {610.0f, nan, -5.0f}) {
      const THtmlTableColumnWidths w = SolveHtmlTableColumnWidths(ctx, m, 3, hints, false, true, t, nan, kAvail);
      ASSERT_EQ(w.size(), 3u);
      for (float v : w) EXPECT_TRUE(std::isfinite(v) && v >= 0);
    }
  }
}

TEST(HtmlTableWidthMetrics, HostileCellsSolveWithinTheGrid) {
  TFakeTableIntrinsicContext ctx;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const THtmlTableModel m = Model(3, 2, [&](THtmlLayoutCell& c, int r, int col) {
    c.Text = u"text";
    if (r == 0 && col == 0) c.ColSpan = INT32_MAX, c.RowSpan = INT32_MAX;
    if (r == 1 && col == 1) c.ColumnIndex = 1000000000, c.WidthPx = nan, c.MinWidthPercent = -5;
    if (r == 2) c.WidthPercent = nan, c.PaddingLeft = nan, c.MinWidthPx = 1e30f;
  });
  for (bool fixed : {false, true}) {
    for (bool presentation : {false, true}) {
      const THtmlTableColumnWidths w = SolveHtmlTableColumnWidths(ctx, m, 0, {}, fixed, presentation, 600, 4, kAvail);
      ASSERT_EQ(w.size(), static_cast<size_t>(m.ColumnCount));
      for (float v : w) EXPECT_TRUE(std::isfinite(v) && v >= 0);
    }
  }
  // Widths near the float limit would overflow once summed or scaled: they count as 10^7.
  const float huge = std::numeric_limits<float>::max();
  THtmlLayoutBlock block;
  block.WidthPercent = huge;
  block.PaddingLeft = block.BorderWidth = huge;
  block.Rare.Mut().TableCellSpacing = huge;
  const THtmlTableWidthMetrics metrics = ComputeTableWidthMetrics(ctx, m, block, huge, huge);
  EXPECT_TRUE(std::isfinite(metrics.UsedWidth) && std::isfinite(metrics.GridMaxWidth));
  EXPECT_TRUE(std::isfinite(metrics.AssignableWidth));
  for (float v : SolveHtmlTableColumnWidths(ctx, m, 2, {huge, huge}, false, false, huge, huge, huge))
    EXPECT_TRUE(std::isfinite(v));
}

}  // namespace uHtmlViewerTableWidths_test
