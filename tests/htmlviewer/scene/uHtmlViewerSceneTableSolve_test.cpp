// Solving table groups: the single-column fast path and its placement, reuse of group metrics as
// they are or as a seed, the presentation-table floor, cell rectangles and metadata with break
// tokens for clipped text, the column-width helpers, and hostile tables that must still end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableSolve.h"
#include "tests/htmlviewer/HtmlLayoutTestSupport.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"
#include "tests/htmlviewer/HtmlTableSolveTestSupport.h"

namespace uHtmlViewerSceneTableSolve_test {

using namespace zef::test::html;

bool SameRect(const TRectF& A, const TRectF& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// A presentation stack of a spacer, an image of known natural width and another spacer.
std::vector<THtmlLayoutBlock> ImageStack(const char16_t* AKey, const char16_t* AImage) {
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(AKey, 0, {u""}), TableRowBlock(AKey, 1, {u""}),
                                        TableRowBlock(AKey, 2, {u""})};
  rows[0].Table.Mut().TableIsPresentation = true;
  rows[0].CellItems[0].HeightPx = 10;
  rows[1].CellItems[0].ImageUrl = AImage;
  rows[2].CellItems[0].HeightPx = 30;
  return rows;
}

TEST(HtmlSceneTableSolve, SingleColumnStacksTakeTheFastPath) {
  TFakeTableSolveHost host;
  host.Context.NaturalSizes[u"narrow.png"] = {200, 50};
  host.Context.NaturalSizes[u"wide.png"] = {700, 70};
  const THtmlTableSolveArea area{0, 20, 100, 600, 0, 800};

  const THtmlSolvedTableLayout narrow = ComputeAutoTableMetrics(host, ImageStack(u"fast-1", u"narrow.png"), {}, area);
  EXPECT_EQ(narrow.SolverTrace.WidthSource, u"single-column-fast-path");
  EXPECT_TRUE(SameRect(narrow.Rect, TRectF{20, 100, 620, 190}));  // placement width; 10 + 50 + 30 tall
  EXPECT_EQ(narrow.SolverTrace.RowHeights, (std::vector<float>{10, 50, 30}));
  EXPECT_TRUE(narrow.SolverTrace.UsedMeasuredHeights);
  ASSERT_EQ(narrow.CellRects.size(), 3u);
  EXPECT_TRUE(SameRect(narrow.CellRects[1], TRectF{20, 110, 620, 160}));
  EXPECT_EQ(narrow.TableColumnWidths, std::vector<float>{600});

  // Wider than the area: intrinsic, and placed against the outer box whatever its own margins.
  auto wideRows = ImageStack(u"fast-2", u"wide.png");
  wideRows[0].MarginLeft = 20;
  wideRows[0].MarginRight = 30;
  const THtmlSolvedTableLayout wide = ComputeAutoTableMetrics(host, wideRows, {}, area);
  EXPECT_EQ(wide.SolverTrace.WidthSource, u"single-column-fast-path-intrinsic");
  EXPECT_EQ(wide.SolverTrace.UsedWidth, 700);
  EXPECT_FLOAT_EQ(wide.Rect.Width(), 700);
  EXPECT_FLOAT_EQ(wide.Rect.Left, 40);  // the placement left, margins included by the placement
  wideRows[0].MarginLeftAuto = wideRows[0].MarginRightAuto = true;
  const THtmlSolvedTableLayout centred = ComputeAutoTableMetrics(host, wideRows, {}, area);
  // Room = outer 800 less the left margin 20 and the right 30; centred in it from x = 20.
  EXPECT_FLOAT_EQ(centred.Rect.Left, 20 + (750 - 700) / 2.0f);

  // Two cells in a row leave the fast path.
  auto twoColumns = ImageStack(u"fast-3", u"narrow.png");
  twoColumns[1].CellItems.push_back(twoColumns[1].CellItems[0]);
  twoColumns[1].CellItems[1].ColumnIndex = 1;
  THtmlSolvedTableLayout solved;
  EXPECT_FALSE(ComputeSingleColumnTableMetrics(host, twoColumns, solved, area));
  EXPECT_EQ(ComputeAutoTableMetrics(host, twoColumns, {}, area).SolverTrace.WidthSource, u"computed");
  EXPECT_TRUE(SameRect(ComputeAutoTableMetrics(host, {}, {}, area).Rect, TRectF()));
}

TEST(HtmlSceneTableSolve, GroupMetricsAreUsedCachedOrAsSeed) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 0, 0, 600, 0, 600};
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"seed-1", 0, {u"alpha beta", u"gamma"}),
                                        TableRowBlock(u"seed-1", 1, {u"delta", u"epsilon zeta eta"})};
  rows[0].Rare.Mut().TableCellSpacing = 2;
  const THtmlSolvedTableLayout plain = ComputeAutoTableMetrics(host, rows, {}, area);
  ASSERT_EQ(plain.SolverTrace.WidthSource, u"computed");
  ASSERT_EQ(plain.TableColumnWidths.size(), 2u);
  const float target = plain.SolverTrace.PreferredWidth - 2 * 2 - 2;  // inner width less one spacing

  THtmlTableGroupMetricsIndex index;
  index[u"seed-1"].ColumnWidths = {target * 0.3f + 1, target * 0.7f};  // within 1.5 px
  const THtmlSolvedTableLayout cached = ComputeAutoTableMetrics(host, rows, index, area);
  EXPECT_EQ(cached.SolverTrace.WidthSource, u"metrics-cached");
  // Taken as they are, but fitted to the grid's width: the cells end at the table's frame.
  std::vector<float> fitted = index[u"seed-1"].ColumnWidths;
  ScaleColumnWidthsToTotal(fitted, target);
  ASSERT_EQ(cached.TableColumnWidths.size(), 2u);
  EXPECT_NEAR(cached.TableColumnWidths[0], fitted[0], 0.01);
  EXPECT_NEAR(cached.TableColumnWidths[1], fitted[1], 0.01);

  index[u"seed-1"].ColumnWidths = {target * 0.33f, target * 0.77f};  // 10 % too wide
  const THtmlSolvedTableLayout seeded = ComputeAutoTableMetrics(host, rows, index, area);
  EXPECT_EQ(seeded.SolverTrace.WidthSource, u"computed+seed");
  std::vector<float> seed = index[u"seed-1"].ColumnWidths;
  ScaleColumnWidthsToTotal(seed, target);
  const std::vector<float> blended = BlendColumnWidths(plain.TableColumnWidths, seed, 0.25f);
  ASSERT_EQ(seeded.TableColumnWidths.size(), 2u);
  EXPECT_NEAR(seeded.TableColumnWidths[0], blended[0], 0.01);
  EXPECT_NEAR(seeded.TableColumnWidths[1], blended[1], 0.01);

  index[u"seed-1"].ColumnWidths = {target * 0.5f, target};  // 50 % drift: ignored
  EXPECT_EQ(ComputeAutoTableMetrics(host, rows, index, area).SolverTrace.WidthSource, u"computed");
  index[u"seed-1"].ColumnWidths = {target / 3, target / 3, target / 3};  // another column count
  EXPECT_EQ(ComputeAutoTableMetrics(host, rows, index, area).SolverTrace.WidthSource, u"computed");

  // The document-wide model of the group (here with a later row of long words) sizes the columns.
  std::vector<THtmlLayoutBlock> document = rows;
  document.push_back(TableRowBlock(u"seed-1", 2, {u"extraordinarily-long-unbreakable-word", u"x"}));
  index[u"seed-1"] = THtmlTableGroupMetrics{};
  index[u"seed-1"].Model = std::make_shared<const THtmlTableModel>(BuildHtmlTableModel(document));
  const THtmlSolvedTableLayout modelled = ComputeAutoTableMetrics(host, rows, index, area);
  EXPECT_EQ(modelled.TableModel.Rows.size(), 3u);
  EXPECT_GT(modelled.TableColumnWidths[0], plain.TableColumnWidths[0] + 100);
  EXPECT_EQ(modelled.TableCells.size(), 4u);  // only the cells of the rows being solved
}

// A table of a declared width with spacing around its grid: the group metrics share the width
// inside that spacing among the columns, as the rows' own solve does, so the rows take them as
// they are; measured for the whole width they only seeded a blend, which took a fraction of a
// pixel from a 600 px column.
TEST(HtmlSceneTableSolve, GroupMetricsOfADeclaredWidthMatchTheRows) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 0, 0, 800, 0, 800};
  for (float padding : {0.0f, 10.0f}) {
    std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"declared-1", 0, {u"", u"middle", u""})};
    rows[0].TableKey = padding > 0 ? u"declared-2" : u"declared-1";
    rows[0].Rare.Mut().TableCellSpacing = 2;
    rows[0].Table.Mut().TablePaddingLeft = rows[0].Table.Mut().TablePaddingRight = padding;
    rows[0].WidthPercent = 100;
    rows[0].CellItems[1].WidthPx = 600;
    const THtmlTableGroupMetricsIndex index = BuildTableGroupMetricsIndex(host.Context, rows, true, 800);
    const THtmlSolvedTableLayout solved = ComputeAutoTableMetrics(host, rows, index, area);
    EXPECT_EQ(solved.SolverTrace.WidthSource, u"metrics-cached") << padding;
    ASSERT_EQ(solved.TableColumnWidths.size(), 3u) << padding;
    EXPECT_NEAR(solved.TableColumnWidths[1], 600, 0.01) << padding;
    EXPECT_NEAR(SumColumnWidths(solved.TableColumnWidths), 800 - 2 * padding - 4 * 2, 0.01) << padding;
  }
}

// A table that its rows rule out as a one-column stack builds no model of its rows where the
// group's model replaces it; a stack candidate still builds one for the fast path's test, and
// the solve comes out as the group's model sizes it either way.
TEST(HtmlSceneTableSolve, TheRowsModelIsBuiltOnlyWhereItIsUsed) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 0, 0, 600, 0, 600};
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"model-1", 0, {u"alpha beta", u"gamma"}),
                                        TableRowBlock(u"model-1", 1, {u"delta", u"epsilon"})};
  std::vector<THtmlLayoutBlock> document = rows;
  document.push_back(TableRowBlock(u"model-1", 2, {u"extraordinarily-long-unbreakable-word", u"x"}));
  THtmlTableGroupMetricsIndex grouped;
  grouped[u"model-1"].Model = std::make_shared<const THtmlTableModel>(BuildHtmlTableModel(document));
  // Presentational or full width, so the first row allows a stack: two cells in a row rule it
  // out, one cell per row leaves it to the model (which finds text cells, no spacers or images).
  std::vector<THtmlLayoutBlock> presentation = rows, fullWidth = rows;
  for (THtmlLayoutBlock& r : presentation) r.Table.Mut().TableIsPresentation = true;
  for (THtmlLayoutBlock& r : fullWidth) r.WidthPercent = 100;
  std::vector<THtmlLayoutBlock> candidate = {TableRowBlock(u"model-1", 0, {u"alpha beta"}),
                                             TableRowBlock(u"model-1", 1, {u"delta"})};
  candidate[0].Table.Mut().TableIsPresentation = true;
  const struct {
    const char* Name;
    const std::vector<THtmlLayoutBlock>* Rows;
    const THtmlTableGroupMetricsIndex* Metrics;
    int64_t Built;
    size_t Cells;
  } cases[] = {{"no group metrics", &rows, nullptr, 1, 4},
               {"the group's model", &rows, &grouped, 0, 4},
               {"a presentation table of two columns", &presentation, &grouped, 0, 4},
               {"a full-width table of two columns", &fullWidth, &grouped, 0, 4},
               {"a stack candidate", &candidate, &grouped, 1, 4}};
  const THtmlTableGroupMetricsIndex none;
  for (const auto& c : cases) {
    const int64_t before = TableSolveRowModelsBuilt();
    const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, *c.Rows, c.Metrics ? *c.Metrics : none, area);
    EXPECT_EQ(TableSolveRowModelsBuilt() - before, c.Built) << c.Name;
    EXPECT_EQ(s.TableCells.size(), c.Cells) << c.Name;
    EXPECT_EQ(s.TableModel.Rows.size(), c.Metrics ? 3u : 2u) << c.Name;
  }
  // Both solves with the group's model size the first column for its long word alike.
  const THtmlSolvedTableLayout skipped = ComputeAutoTableMetrics(host, rows, grouped, area);
  const THtmlSolvedTableLayout stacked = ComputeAutoTableMetrics(host, presentation, grouped, area);
  EXPECT_GT(skipped.TableColumnWidths[0], ComputeAutoTableMetrics(host, rows, none, area).TableColumnWidths[0] + 100);
  EXPECT_GT(stacked.TableColumnWidths[0], 200);
}

TEST(HtmlSceneTableSolve, PresentationTablesKeepNinetySixPercentOfTheirUsedWidth) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 0, 0, 700, 0, 700};
  std::vector<THtmlLayoutBlock> rows = {
      TableRowBlock(u"floor-1", 0, {u"a", u"a fairly long text in the second column"})};
  rows[0].Table.Mut().TableIsPresentation = true;
  rows[0].Table.Mut().TableColumnPercentHints = {10, 90};
  const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, rows, {}, area);
  const THtmlTableWidthMetrics m =
      MeasureTableWidthMetrics(host.Context, BuildHtmlTableModel(rows), rows[0], s.SolverTrace.TableAvailableWidth);
  EXPECT_GE(s.SolverTrace.PreferredWidth + 0.01f, std::min(s.SolverTrace.TableAvailableWidth, 0.96f * m.UsedWidth));
  EXPECT_LE(s.SolverTrace.PreferredWidth, 700);
  EXPECT_FLOAT_EQ(s.Rect.Width(), s.SolverTrace.PreferredWidth);
}

TEST(HtmlSceneTableSolve, CellsGetRectanglesSnippetsAndBreakTokens) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 10, 50, 600, 0, 600};
  std::u16string longText;
  for (int i = 0; i < 40; ++i) longText += u"word ";
  longText += u"\U0001F600";  // a surrogate pair at the cut
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"cells-1", 0, {u"short", u""}),
                                        TableRowBlock(u"cells-1", 1, {u"x", u"y"})};
  rows[0].Rare.Mut().TableCellSpacing = 4;
  rows[0].Table.Mut().TablePaddingLeft = 3;
  rows[0].Cells[1] = rows[0].CellItems[1].Text = std::u16string(159, u'a') + u"\U0001F600tail";
  rows[1].CellItems[0].Text = rows[1].Cells[0] = longText;
  rows[1].CellItems[0].HeightPx = 20;  // far too small for the text
  rows[1].CellItems[1].PositionKind = mpRelative;
  rows[1].CellItems[1].HasPositionRight = true;
  rows[1].CellItems[1].PositionRightPx = 5;
  const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, rows, {}, area);
  ASSERT_EQ(s.TableCells.size(), 4u);
  ASSERT_EQ(s.TableColumnWidths.size(), 2u);
  const float w0 = s.TableColumnWidths[0];
  // The first column starts at the table's left + padding + spacing, the second after it + spacing.
  EXPECT_FLOAT_EQ(s.CellRects[0].Left, s.Rect.Left + 3 + 4);
  EXPECT_FLOAT_EQ(s.CellRects[1].Left, s.CellRects[0].Left + w0 + 4);
  EXPECT_FLOAT_EQ(s.CellRects[0].Top, 50 + 4);
  EXPECT_FLOAT_EQ(s.CellRects[2].Top, s.TableRowRects[1].Top);
  EXPECT_FLOAT_EQ(s.CellRects[3].Left, s.CellRects[1].Left - 5);  // relative: minus the right offset
  EXPECT_EQ(s.TableCells[1].TextSnippet.size(), 159u);            // not cut inside the pair
  EXPECT_EQ(s.TableCells[0].TextSnippet, u"short");
  EXPECT_TRUE(s.TableCells[2].HasClippedText);
  EXPECT_TRUE(s.TableCells[2].HasTextBreakToken);
  EXPECT_FALSE(s.TableCells[0].HasClippedText);
  EXPECT_EQ(s.TableCells[2].ContentResumeSignature, U(BuildCellMeasureSignature(s.CellItems[2], s.Cells[2])));

  THtmlPaintItem item;
  ApplySolvedTableToItem(item, s);
  EXPECT_TRUE(SameRect(item.Rect, s.Rect));
  EXPECT_EQ(item.Table().TableRows.size(), 2u);
  EXPECT_EQ(item.Table().TableCells.size(), 4u);
  EXPECT_EQ(item.Table().TableKey, u"cells-1");
  EXPECT_EQ(item.Table().TableSolverTrace.WidthSource, u"computed");
}

TEST(HtmlSceneTableSolve, ClippedTextNeedsAClipAndText) {
  THtmlLayoutCell c;
  c.Text = u"one two three four five six seven eight nine ten eleven twelve";
  THtmlTextLayoutBreakToken token;
  const TRectF narrow{0, 0, 60, 30};
  const struct {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    bool Cut;
  } cases[] = {
      {"no clip height", [](auto&) {}, false},
      {"fixed height", [](auto& x) { x.HeightPx = 20; }, true},
      {"hidden overflow", [](auto& x) { x.OverflowHidden = true; }, true},
      {"padding eats the height",
       [](auto& x) {
         x.HeightPx = 20;
         x.PaddingTop = x.PaddingBottom = 10;
       },
       false},
      {"image cell",
       [](auto& x) {
         x.HeightPx = 20;
         x.ImageUrl = u"a.png";
       },
       false},
      {"nested cell",
       [](auto& x) {
         x.HeightPx = 20;
         x.NestedHtml = u"<p>x</p>";
       },
       false},
  };
  for (const auto& k : cases) {
    THtmlLayoutCell x = c;
    k.Change(x);
    EXPECT_EQ(TryLayoutClippedCellText(x, x.Text, narrow, token), k.Cut) << k.Name;
  }
  c.HeightPx = 20;
  EXPECT_FALSE(TryLayoutClippedCellText(c, u"\u00A0 ", narrow, token));
  EXPECT_FALSE(TryLayoutClippedCellText(c, c.Text, TRectF{0, 0, 0, 30}, token));
  EXPECT_FALSE(TryLayoutClippedCellText(c, u"fits", TRectF{0, 0, 400, 30}, token));
}

TEST(HtmlSceneTableSolve, ColumnWidthHelpers) {
  std::vector<float> w = {10, 30};
  ScaleColumnWidthsToTotal(w, 80);
  EXPECT_EQ(w, (std::vector<float>{20, 60}));
  w = {0.001f, 100};
  ScaleColumnWidthsToTotal(w, 50);
  EXPECT_EQ(w[0], 1);  // never below 1
  std::vector<float> zero = {0, 0};
  ScaleColumnWidthsToTotal(zero, 50);
  EXPECT_EQ(zero, (std::vector<float>{0, 0}));

  EXPECT_EQ(BlendColumnWidths({100, 200}, {200, 0}, 0.25f), (std::vector<float>{125, 150}));
  EXPECT_EQ(BlendColumnWidths({100, 200}, {200, 0}, 7), (std::vector<float>{200, 1}));
  EXPECT_EQ(BlendColumnWidths({100, 200}, {1}, 0.5f), (std::vector<float>{100, 200}));
  EXPECT_EQ(FormatColumnWidths({10, 2.5f, 1.0f / 3}), "10.00,2.50,0.33");
  EXPECT_EQ(FormatColumnWidths({}), "");

  THtmlLayoutCell c;
  c.Text = u" a\tb\r\nc" + std::u16string(80, u'x');
  EXPECT_EQ(CellDiagnosticText(c).substr(0, 6), u"a b  c");
  EXPECT_EQ(CellDiagnosticText(c).size(), 60u);

  TFakeTableSolveHost host;
  host.Context.NaturalSizes[u"big.png"] = {2000, 100};
  host.Context.NaturalSizes[u"mid.png"] = {300, 100};
  THtmlTableModel model;
  const auto add = [&](const char16_t* AUrl, std::function<void(THtmlLayoutCell&)> AChange) {
    THtmlTableModelCell mc;
    mc.Cell.ImageUrl = AUrl;
    AChange(mc.Cell);
    model.Cells.push_back(mc);
  };
  add(u"unknown.png", [](auto&) {});  // 16 x 16: size not known
  add(u"mid.png", [](auto& x) {
    x.PaddingLeft = 5;
    x.BorderWidth = 2;
  });
  EXPECT_EQ(WidestNaturalImageCellWidth(host.Context, model), 309);
  add(u"big.png", [](auto& x) { x.ImageWidth = 50; });  // hinted: skipped
  EXPECT_EQ(WidestNaturalImageCellWidth(host.Context, model), 309);
  add(u"big.png", [](auto&) {});
  EXPECT_EQ(WidestNaturalImageCellWidth(host.Context, model), 1200);

  EXPECT_FALSE(HasFullWidthCellHtml(host.Context, model));
  for (const char16_t* html : {u"<table WIDTH = \"100%\">", u"<div style=\"Width: 100%\">", u"<td width=100%>"}) {
    THtmlTableModel m;
    m.Cells.resize(1);
    m.Cells[0].Cell.NestedHtml = html;
    EXPECT_TRUE(HasFullWidthCellHtml(host.Context, m)) << U8(html);
  }
}

TEST(HtmlSceneTableSolve, CompactPresentationTablesLogTheirCells) {
  TFakeTableSolveHost host;
  TMailLogSink log;
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"diag-1", 0, {u"a", u"some longer words here"})};
  rows[0].Table.Mut().TableIsPresentation = true;
  ComputeAutoTableMetrics(host, rows, {}, {0, 0, 0, 600, 0, 600});
  std::erase_if(log.Lines, [](const std::string& l) { return l.rfind("auto-table ", 0) != 0; });
  ASSERT_EQ(log.Lines.size(), 3u);
  EXPECT_EQ(log.Lines[0].rfind("auto-table metrics key=diag-1 cols=2 ", 0), 0u) << log.Lines[0];
  EXPECT_NE(log.Lines[2].find("row=0 col=1 span=1 "), std::string::npos) << log.Lines[2];
  EXPECT_NE(log.Lines[2].find("text=\"some longer words here\""), std::string::npos) << log.Lines[2];
}

TEST(HtmlSceneTableSolve, HostileTablesEndSolvedOrEmpty) {
  TFakeTableSolveHost host;
  const THtmlTableSolveArea area{0, 0, 0, 600, 0, 600};
  const std::vector<THtmlLayoutBlock> hostile = HostileTableRows(u"hostile-row", u"hostile-span");
  for (const THtmlLayoutBlock& row : hostile) {
    const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, {row}, {}, area);
    EXPECT_LE(s.TableColumnWidths.size(), static_cast<size_t>(kTableMaxColumns));
    // Ninety-six columns may not fit their minimum widths into 600 px, but stay finite.
    EXPECT_LE(s.Rect.Width(), kTableMaxColumns * kTableIntrinsicLimit);
    EXPECT_EQ(s.TableRowRects.size(), 1u);
    EXPECT_LE(s.TableCells.size(), row.CellItems.size());
    for (const TRectF& r : s.CellRects) EXPECT_LE(r.Right, s.Rect.Right + 0.01f);
  }
  // An area that is not a number solves like an empty one, with finite rectangles.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& rows : {std::vector<THtmlLayoutBlock>{hostile[1]}, ImageStack(u"hostile-nan", u"x.png")}) {
    const THtmlSolvedTableLayout s = ComputeAutoTableMetrics(host, rows, {}, {0, nan, nan, nan, nan, nan});
    EXPECT_TRUE(std::isfinite(s.Rect.Left) && std::isfinite(s.Rect.Right) && std::isfinite(s.Rect.Bottom));
    for (const TRectF& r : s.CellRects) EXPECT_TRUE(std::isfinite(r.Left) && std::isfinite(r.Width()));
  }
  // Rows without any cell still end with a layout.
  const THtmlSolvedTableLayout empty =
      ComputeAutoTableMetrics(host, {TableRowBlock(u"hostile-empty", 0, {})}, {}, area);
  EXPECT_TRUE(empty.TableCells.empty());
}

// A table solved ahead is kept for exactly the inputs it was solved with; the build taking it
// with any other input solves afresh, and what it did not take is gone.
TEST(HtmlSceneTableSolve, SolvedTableMemoHandsOutOnlyItsOwnInputs) {
  const std::vector<THtmlLayoutBlock> blocks(3), other(3);
  THtmlSolvedTableMemo memo(&blocks);
  EXPECT_TRUE(memo.Covers(&blocks));
  EXPECT_FALSE(memo.Covers(&other));
  const THtmlSolvedTableKey key{1, 2, nullptr, nullptr, nullptr, 8, 600, 800};
  auto kept = [] {
    THtmlPaintItem item;
    item.Rect = TRectF{8, 0, 400, 90};
    item.EditTable().TableRowRects = {TRectF{8, 0, 400, 45}};
    return item;
  };
  struct TCase {
    const char* Name;
    THtmlSolvedTableKey Asked;
    bool Found;
  };
  THtmlSolvedTableKey wider = key, later = key, otherLast = key;
  wider.Width = 601;
  later.Left = 9;
  otherLast.Last = 1;
  for (const TCase& c : {TCase{"same", key, true}, TCase{"wider", wider, false}, TCase{"moved", later, false},
                         TCase{"fewer rows", otherLast, false}}) {
    SCOPED_TRACE(c.Name);
    memo.Keep(key, kept());
    THtmlPaintItem item;
    EXPECT_EQ(memo.Take(c.Asked, item), c.Found);
    if (c.Found) EXPECT_TRUE(SameRect(item.Rect, TRectF{8, 0, 400, 90}));
    EXPECT_FALSE(memo.Take(key, item));  // taken or dropped: never handed out twice
  }
}

// The solve places a table at the top of its area as a table solved at 0 moved there: a table
// solved ahead and placed later comes out the same to the bit, far down a long page too.
TEST(HtmlSceneTableSolve, TablesSolvedAtTopZeroMoveToTheirTopExactly) {
  TFakeTableSolveHost host;
  std::vector<THtmlLayoutBlock> rows = {TableRowBlock(u"move-1", 0, {u"one", u"a longer cell that wraps"}),
                                        TableRowBlock(u"move-1", 1, {u"two", u"x"})};
  rows[0].Rare.Mut().TableCellSpacing = 2.3f;
  rows[0].Table.Mut().TablePaddingTop = 1.7f;
  for (const float top : {0.0f, 13.1f, 262139.7f, 3.0e6f}) {
    SCOPED_TRACE(top);
    const THtmlSolvedTableLayout direct = ComputeAutoTableMetrics(host, rows, {}, {0, 5, top, 500, 5, 500});
    THtmlSolvedTableLayout moved = ComputeAutoTableMetrics(host, rows, {}, {0, 5, 0, 500, 5, 500});
    OffsetSolvedTableLayout(moved, top);
    ASSERT_EQ(direct.CellRects.size(), moved.CellRects.size());
    EXPECT_TRUE(SameRect(direct.Rect, moved.Rect));
    for (size_t k = 0; k < direct.CellRects.size(); ++k) {
      EXPECT_TRUE(SameRect(direct.CellRects[k], moved.CellRects[k]));
      EXPECT_TRUE(SameRect(direct.TableCells[k].Rect, moved.TableCells[k].Rect));
    }
    for (size_t k = 0; k < direct.TableRowRects.size(); ++k)
      EXPECT_TRUE(SameRect(direct.TableRowRects[k], moved.TableRowRects[k]));
  }
}

}  // namespace uHtmlViewerSceneTableSolve_test
