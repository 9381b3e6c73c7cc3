// Table group keys, the process-wide metrics cache, column counts and the width heuristics,
// judged by the rules' own figures.
#include <gtest/gtest.h>

#include <functional>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace uHtmlViewerSceneTableMetrics_test {

using zef::test::html::TableRowBlock;

struct TGenerationHost : IHtmlContentSignatureHost {
  int64_t Generation = 1;
  std::string EmbeddedStyleDigest() override { return "s"; }
  bool HasIntrinsicImageElements(const std::u16string&) override { return false; }
  int64_t NestedHtmlImageGeneration(const std::u16string&) override { return 0; }
  int64_t CurrentImageGeneration() override { return Generation; }
};

TEST(HtmlSceneTableMetrics, GroupKeysFollowContentAndImageGenerations) {
  EXPECT_EQ(BuildTableGroupKey({}), "");
  const std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"t1", 0, {u"a", u"b"}),
                                              TableRowBlock(u"t1", 1, {u"c", u"d"})};
  const std::string key = BuildTableGroupKey(rows);
  EXPECT_EQ(key.size(), 16u);
  const struct { const char* Name; std::function<void(std::vector<THtmlLayoutBlock>&)> Change; bool Moves;
  } cases[] = {
      {"later row's table settings", [](auto& r) { r[1].Rare.Mut().TableCellSpacing = 4; }, false},
      {"first row's spacing", [](auto& r) { r[0].Rare.Mut().TableCellSpacing = 4; }, true},
      {"cell text", [](auto& r) { r[1].CellItems[1].Text = u"e"; }, true},
      {"hint list", [](auto& r) { r[0].Table.Mut().TableColumnPercentHints = {50}; }, true},
      {"section", [](auto& r) { r[1].Table.Mut().TableSectionKind = mtsFoot; }, true},
      {"padded key", [](auto& r) { r[0].TableKey = u" t1 "; }, false},
  };
  for (const auto& c : cases) {
    auto changed = rows;
    c.Change(changed);
    EXPECT_EQ(BuildTableGroupKey(changed) != key, c.Moves) << c.Name;
  }

  TGenerationHost host;
  THtmlContentSignatureHostScope scope(&host);
  auto imaged = rows;
  imaged[1].CellItems[0].ImageUrl = u"logo.png";
  const std::string plain1 = TableGroupMetricsCacheKey(rows, 600), imaged1 = TableGroupMetricsCacheKey(imaged, 600);
  EXPECT_EQ(plain1, "table-metrics|" + key + "|w=60000");
  host.Generation = 2;
  EXPECT_EQ(TableGroupMetricsCacheKey(rows, 600), plain1);
  EXPECT_NE(TableGroupMetricsCacheKey(imaged, 600), imaged1);
  EXPECT_EQ(imaged1.substr(imaged1.size() - 6), "|img=1");
}

// Without a signature host (as the viewer builds) a local picture that fails or loads still moves
// the keys of the cells and tables that show it, so their measures are taken again.
TEST(HtmlSceneTableMetrics, KeysWithoutHostMoveWhenAPictureFails) {
  ResetViewerImageState();
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"t1", 0, {u"a"})};
  rows[0].CellItems[0].ImageUrl = u"cid:logo-fails";
  THtmlLayoutCell nested;
  nested.NestedHtml = u"<div><img src=\"cid:logo-fails\" width=\"100\" height=\"300\"></div>";
  const std::string table = TableGroupMetricsCacheKey(rows, 600);
  const std::string paragraphs = BuildCellParagraphsCacheKey(rows[0].CellItems[0], 600);
  const std::string html = BuildCellContentSignature(nested, u"");
  ASSERT_TRUE(MarkLocalImageLoadFailed(u"cid:logo-fails"));
  EXPECT_NE(TableGroupMetricsCacheKey(rows, 600), table);
  EXPECT_NE(BuildCellParagraphsCacheKey(rows[0].CellItems[0], 600), paragraphs);
  EXPECT_NE(BuildCellContentSignature(nested, u""), html);
  ResetViewerImageState();
}

TEST(HtmlSceneTableMetrics, MetricsCacheKeepsFirstAndEvictsTheOldestOf257) {
  THtmlTableGroupMetrics m;
  m.PreferredWidth = 1;
  StoreCachedTableGroupMetrics("metrics-test|0", m);
  m.PreferredWidth = 2;
  StoreCachedTableGroupMetrics("metrics-test|0", m);
  THtmlTableGroupMetrics got;
  ASSERT_TRUE(TryGetCachedTableGroupMetrics("metrics-test|0", got));
  EXPECT_EQ(got.PreferredWidth, 1);
  for (size_t i = 1; i < kTableGroupMetricsCacheMaxEntries; ++i)
    StoreCachedTableGroupMetrics("metrics-test|" + std::to_string(i), m);
  EXPECT_TRUE(TryGetCachedTableGroupMetrics("metrics-test|0", got));  // 256 held
  StoreCachedTableGroupMetrics("metrics-test|256", m);
  EXPECT_FALSE(TryGetCachedTableGroupMetrics("metrics-test|0", got));
  EXPECT_TRUE(TryGetCachedTableGroupMetrics("metrics-test|1", got));
  EXPECT_TRUE(TryGetCachedTableGroupMetrics("metrics-test|256", got));
}

TEST(HtmlSceneTableMetrics, ColumnCountsStayWithinOneTo96) {
  EXPECT_EQ(ClampTableColumnCount(0), 1);
  EXPECT_EQ(ClampTableColumnCount(200), 96);
  EXPECT_EQ(ClampTableColumnCount(-5), 1);
  THtmlLayoutCell far;
  far.ColumnIndex = 200;
  far.ColSpan = 3;
  EXPECT_EQ(CountCellGridColumns({far}, 0), 96);
  THtmlLayoutCell wide;
  wide.ColumnIndex = 2147483000;
  wide.ColSpan = 2147483000;  // no overflow
  EXPECT_EQ(CountCellGridColumns({wide}, 0), 96);
  THtmlLayoutCell odd;
  odd.ColumnIndex = -4;
  odd.ColSpan = 0;
  EXPECT_EQ(CountCellGridColumns({odd}, 0), 1);
  THtmlLayoutBlock row = TableRowBlock(u"t", 0, {u"a", u"b", u"c"});
  EXPECT_EQ(TableRowColumnCount(row), 3);
  row.Table.Mut().TableColumnCount = 5;
  EXPECT_EQ(TableRowColumnCount(row), 5);
  EXPECT_EQ(TableRowColumnCount(THtmlLayoutBlock{}), 1);

  std::vector<float> widths = {10, 50};
  MergeColumnWidthsMax(widths, {20, 5, 7});
  EXPECT_EQ(widths, (std::vector<float>{20, 50, 7}));
  THtmlTableGroupMetrics empty;
  EXPECT_FALSE(HasTableGroupMetrics(empty));
  empty.ColumnWidths = {0};
  EXPECT_TRUE(HasTableGroupMetrics(empty));
}

TEST(HtmlSceneTableMetrics, PreferredWidthRules) {
  THtmlLayoutBlock row = TableRowBlock(u"t", 0, {u"a"});
  row.Table.Mut().TableIsPresentation = true;
  row.Table.Mut().TableColumnPercentHints = {20, 10};
  EXPECT_FLOAT_EQ(TablePercentShare(row), 0.3f);
  EXPECT_TRUE(IsCompactPresentationTable(row, 0.3f));
  EXPECT_FALSE(IsCompactPresentationTable(row, 0.36f));
  row.Table.Mut().TableColumnMinPercentHints = {150};
  EXPECT_FLOAT_EQ(TablePercentShare(row), 1.0f);
  row.Table.Mut().TableColumnMinPercentHints.clear();

  // Compact: a content width well below the grid maximum widens to the grid maximum + 6 %.
  THtmlTableWidthMetrics m;
  m.SoftPreferredWidth = 100;
  m.IntrinsicPreferredWidth = 100;
  m.ContentPreferredWidth = 120;
  m.GridMaxWidth = 300;
  m.UsedWidth = 500;
  const THtmlTableGroupMetrics none;
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(row, m, none, false, 600), 318);
  m.GridMaxWidth = 50;  // the growth is at least 4 px
  m.ContentPreferredWidth = 0;
  m.UsedWidth = 20;
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(row, m, none, false, 600), 100);

  // Hints adding to 80 % or more: at least 96 % of the used width, within the available width.
  THtmlLayoutBlock wide = TableRowBlock(u"t", 0, {u"a"});
  wide.Table.Mut().TableIsPresentation = true;
  wide.Table.Mut().TableColumnPercentHints = {40, 40};
  THtmlTableWidthMetrics used;
  used.SoftPreferredWidth = 100;
  used.IntrinsicPreferredWidth = 100;
  used.ContentPreferredWidth = 100;
  used.UsedWidth = 500;
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(wide, used, none, false, 1000), 480);
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(wide, used, none, false, 450), 450);

  // A floating table is clamped between its floor and the available width.
  THtmlLayoutBlock floating = TableRowBlock(u"t", 0, {u"a"});
  floating.FloatKind = mfLeft;
  EXPECT_FLOAT_EQ(ClampFloatTableWidth(floating, 0, 10, 500), 80);
  EXPECT_FLOAT_EQ(ClampFloatTableWidth(floating, 300, 10, 500), 300);
  EXPECT_FLOAT_EQ(ClampFloatTableWidth(floating, 300, 10, 150), 150);
  floating.Table.Mut().TableIsPresentation = true;
  EXPECT_FLOAT_EQ(ClampFloatTableWidth(floating, 300, 10, 5), 24);

  // Fit-content: the widest measure plus its growth, within the available width.
  THtmlLayoutBlock fit = TableRowBlock(u"t", 0, {u"a"});
  fit.Rare.Mut().WidthIntrinsicSize.Kind = misFitContent;
  THtmlTableWidthMetrics fm;
  fm.GridMaxWidth = 200;
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(fit, fm, none, false, 1000), 212);
  EXPECT_FLOAT_EQ(ResolveTablePreferredWidth(fit, fm, none, false, 150), 150);

  THtmlTableWidthMetrics gm;
  THtmlTableGroupMetrics group;
  group.ContentPreferredWidth = 250;
  EXPECT_FLOAT_EQ(TablePreferredWidthFromMetrics(gm, group, false), 0);
  EXPECT_FLOAT_EQ(TablePreferredWidthFromMetrics(gm, group, true), 250);
}

TEST(HtmlSceneTableMetrics, StretchesTwoToFourColumnPresentationTables) {
  THtmlLayoutBlock row = TableRowBlock(u"t", 0, {u"", u"text"});
  row.Table.Mut().TableIsPresentation = true;
  row.CellItems[0].WidthPx = 200;
  row.CellItems[1].PaddingLeft = 16;
  row.CellItems[1].PaddingRight = 16;
  THtmlTableModel model;
  model.ColumnCount = 2;
  THtmlTableWidthMetrics m;
  m.UsedWidth = 400;
  EXPECT_TRUE(ShouldStretchPresentationTable(row, model, m, 600));
  m.UsedWidth = 520;
  EXPECT_FALSE(ShouldStretchPresentationTable(row, model, m, 600));  // already 85 % wide
  m.UsedWidth = 400;
  row.CellItems[1].PaddingRight = 15;
  EXPECT_FALSE(ShouldStretchPresentationTable(row, model, m, 600));
  row.CellItems[1].PaddingRight = 16;
  model.ColumnCount = 5;
  EXPECT_FALSE(ShouldStretchPresentationTable(row, model, m, 600));
}

THtmlLayoutBlock Paragraph() {
  THtmlLayoutBlock b;
  b.Kind = mlbParagraph;
  return b;
}

TEST(HtmlSceneTableMetrics, IndexGroupsRowsComputesOnceAndServesFromTheCache) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  // Same key twice, split by a paragraph: the second group grows the first one's metrics.
  const std::vector<THtmlLayoutBlock> blocks = {TableRowBlock(u"index-a", 0, {u"a much longer first table cell", u"x"}),
                                                TableRowBlock(u"index-a", 1, {u"b", u"y"}),
                                                Paragraph(),
                                                TableRowBlock(u"index-a", 0, {u"short", u"z"}),
                                                TableRowBlock(u"  ", 0, {u"blank key"}),
                                                TableRowBlock(u"index-b", 0, {u"other", u"q"})};
  const int64_t before = TableGroupMetricsComputeCount();
  const THtmlTableGroupMetricsIndex index = BuildTableGroupMetricsIndex(ctx, blocks, false, 600);
  EXPECT_EQ(TableGroupMetricsComputeCount() - before, 3);
  ASSERT_EQ(index.size(), 2u);
  const THtmlTableGroupMetricsIndex firstOnly =
      BuildTableGroupMetricsIndex(ctx, {blocks.begin(), blocks.begin() + 2}, false, 600);
  const THtmlTableGroupMetrics& a = index.at(u"index-a");
  EXPECT_GE(a.PreferredWidth, firstOnly.at(u"index-a").PreferredWidth);
  EXPECT_GT(a.PreferredWidth, 0);
  EXPECT_EQ(a.ColumnCount, 2);
  EXPECT_EQ(a.ColumnWidths.size(), 2u);

  const int64_t warm = TableGroupMetricsComputeCount();
  const THtmlTableGroupMetricsIndex again = BuildTableGroupMetricsIndex(ctx, blocks, false, 600);
  EXPECT_EQ(TableGroupMetricsComputeCount(), warm);  // every group from the cache
  EXPECT_EQ(again.at(u"index-b").PreferredWidth, index.at(u"index-b").PreferredWidth);
}

TEST(HtmlSceneTableMetrics, SingleColumnStacksAreIndexedOnlyWhenForced) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  std::vector<THtmlLayoutBlock> stack = {TableRowBlock(u"stack-1", 0, {u""}), TableRowBlock(u"stack-1", 1, {u""})};
  stack[0].Table.Mut().TableIsPresentation = true;
  stack[0].CellItems[0].HeightPx = 20;  // a spacer
  stack[1].CellItems[0].ImageUrl = u"banner.png";
  stack[1].CellItems[0].ImageWidth = 300;
  const THtmlTableModel model = BuildHtmlTableModel(stack);
  EXPECT_TRUE(IsSingleColumnStackTable(ctx, stack[0], model));
  EXPECT_TRUE(BuildTableGroupMetricsIndex(ctx, stack, false, 600).empty());
  const auto forced = BuildTableGroupMetricsIndex(ctx, stack, true, 600);
  ASSERT_EQ(forced.count(u"stack-1"), 1u);
  EXPECT_FLOAT_EQ(forced.at(u"stack-1").PreferredHeight, 20);  // 20 + an image of no height
  EXPECT_EQ(BuildTableGroupMetricsIndex(ctx, stack, false, 600).count(u"stack-1"), 1u);  // now cached

  auto text = stack;
  text[1].CellItems[0].Text = u"words";  // no longer a bare image
  EXPECT_FALSE(IsSingleColumnStackTable(ctx, text[0], BuildHtmlTableModel(text)));
  text[0].WidthPx = 500;  // a sized table takes any one-cell rows
  EXPECT_TRUE(IsSingleColumnStackTable(ctx, text[0], BuildHtmlTableModel(text)));
  auto two = TableRowBlock(u"stack-2", 0, {u"a", u"b"});
  two.Table.Mut().TableIsPresentation = true;
  EXPECT_FALSE(IsSingleColumnStackTable(ctx, two, BuildHtmlTableModel({two})));
}

TEST(HtmlSceneTableMetrics, FixedLayoutLaterGroupsKeepTheirWidths) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"fixed-1", 3, {u"a", u"bb"})};
  rows[0].Table.Mut().TableLayoutFixed = true;
  rows[0].CellItems[0].HeightPx = 30;
  THtmlTableGroupMetrics m;
  m.PreferredWidth = 77;
  m.ColumnWidths = {11};
  const THtmlTableModel model = BuildHtmlTableModel(rows);
  ComputeTableGroupMetrics(ctx, m, rows, model, rows[0], 600);
  EXPECT_EQ(m.PreferredWidth, 77);
  EXPECT_EQ(m.ColumnWidths, std::vector<float>{11});
  EXPECT_EQ(m.ColumnCount, 2);
  EXPECT_EQ(m.PreferredHeight, 30);
  rows[0].Table.Mut().TableRowIndex = 0;  // the first group measures
  ComputeTableGroupMetrics(ctx, m, rows, model, rows[0], 600);
  EXPECT_EQ(m.ColumnWidths.size(), 2u);
}

// A solve copies the group's model: the copy's cells start from the widths the metrics measured
// for the model's, so they are not measured again, and come out as measured afresh. The cache's
// copy of the metrics holds no widths of cells.
TEST(HtmlSceneTableMetrics, ModelCopiesTakeTheAutoWidthsTheMetricsMeasured) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  const std::vector<THtmlLayoutBlock> rows = {
      TableRowBlock(u"auto-widths-copy", 0, {u"several words in the first cell", u"x", u"1234"}),
      TableRowBlock(u"auto-widths-copy", 1, {u"b", u"another longer text", u"5"})};
  const auto index = BuildTableGroupMetricsIndex(ctx, rows, true, 600);
  ASSERT_EQ(index.count(u"auto-widths-copy"), 1u);
  const THtmlTableGroupMetrics& g = index.at(u"auto-widths-copy");
  ASSERT_TRUE(g.Model && g.ModelAutoWidths);
  THtmlTableGroupMetrics cached;
  ASSERT_TRUE(TryGetCachedTableGroupMetrics(TableGroupMetricsCacheKey(rows, 600), cached));
  EXPECT_FALSE(cached.ModelAutoWidths);

  auto measure = [&](bool seeded, int64_t& measured) {
    const THtmlTableModel copy = *g.Model;
    THtmlCellAutoWidthsMemoScope widths(copy);
    if (seeded) widths.Seed(copy, *g.ModelAutoWidths);
    const int64_t before = CellAutoWidthsMeasured();
    const THtmlTableWidthMetrics m = MeasureTableWidthMetrics(ctx, copy, rows[0], 600);
    measured = CellAutoWidthsMeasured() - before;
    return m;
  };
  int64_t fresh = 0, seeded = 0;
  const THtmlTableWidthMetrics a = measure(false, fresh), b = measure(true, seeded);
  EXPECT_EQ(fresh, 6);
  EXPECT_EQ(seeded, 0);
  EXPECT_EQ(a.GridMinWidth, b.GridMinWidth);
  EXPECT_EQ(a.IntrinsicPreferredWidth, b.IntrinsicPreferredWidth);
  EXPECT_EQ(a.ContentPreferredWidth, b.ContentPreferredWidth);
  EXPECT_EQ(a.UsedWidth, b.UsedWidth);

  // A model of other cells takes nothing.
  const THtmlTableModel other = BuildHtmlTableModel({TableRowBlock(u"auto-widths-other", 0, {u"only"})});
  THtmlCellAutoWidthsMemoScope otherWidths(other);
  otherWidths.Seed(other, *g.ModelAutoWidths);
  const int64_t before = CellAutoWidthsMeasured();
  MeasureTableWidthMetrics(ctx, other, rows[0], 600);
  EXPECT_EQ(CellAutoWidthsMeasured() - before, 1);
}

TEST(HtmlSceneTableMetrics, HostileTablesEndWithBoundedMetrics) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  for (const THtmlLayoutBlock& row : zef::test::html::HostileTableRows(u"hostile-wide", u"hostile-span")) {
    const auto index = BuildTableGroupMetricsIndex(ctx, {row}, true, 600);
    ASSERT_EQ(index.size(), 1u);
    const THtmlTableGroupMetrics& m = index.begin()->second;
    EXPECT_LE(m.ColumnCount, kTableMaxColumns);
    EXPECT_LE(m.ColumnWidths.size(), static_cast<size_t>(kTableMaxColumns));
    EXPECT_LE(m.PreferredWidth, 600);
  }
}

}  // namespace uHtmlViewerSceneTableMetrics_test
