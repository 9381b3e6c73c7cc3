// The column solve of tables through a fake intrinsic context of fixed cost: a 500-row,
// 6-column mail table (text cells, one spanning header) and a presentation table whose 20 cells
// each hold a nested table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTableWidthMetrics.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace {

// Builds two table models by hand and times the column width solver on them, one wide in rows and
// one made of nested tables. Blocks are filled row by row and turned into a model before timing
// starts, so the loops contain the solve alone. A fake context stands in for real text
// measurement, and its call counter shows how much measuring one solve asks for.
THtmlTableModel MailTable() {
  std::vector<THtmlLayoutBlock> rows;
  for (int r = 0; r < 500; ++r) {
    THtmlLayoutBlock b;
    b.Kind = mlbTableRow;
    b.TableKey = u"mail";
    b.Table.Mut().TableColumnCount = 6;
    b.Table.Mut().TableSectionKind = r == 0 ? mtsHead : mtsBody;
    // The head row holds one cell spanning all 6 columns, while the other 499 rows hold six cells
    // of span 1.
    const int cells = r == 0 ? 1 : 6;
    for (int c = 0; c < cells; ++c) {
      THtmlLayoutCell cell;
      cell.ColumnIndex = c;
      cell.ColSpan = r == 0 ? 6 : 1;
      cell.Text = r == 0 ? u"Order summary for your recent purchase"
                         : u"Item " + std::u16string(static_cast<size_t>(c + 3), u'x');
      cell.PaddingLeft = cell.PaddingRight = 8;
      b.CellItems.push_back(cell);
      // Cells repeats the text of CellItems at the same index; both lists must grow together.
      b.Cells.push_back(cell.Text);
    }
    rows.push_back(b);
  }
  return BuildHtmlTableModel(rows);
}

THtmlTableModel NestedPresentationTable() {
  std::vector<THtmlLayoutBlock> rows;
  for (int r = 0; r < 10; ++r) {
    THtmlLayoutBlock b;
    b.Kind = mlbTableRow;
    b.TableKey = u"layout";
    b.Table.Mut().TableColumnCount = 2;
    b.Table.Mut().TableIsPresentation = true;
    for (int c = 0; c < 2; ++c) {
      THtmlLayoutCell cell;
      cell.ColumnIndex = c;
      cell.TableIsPresentation = true;
      // The 40 letters form one unbroken word inside a table that declares 280 px.
      cell.NestedHtml = u"<table width=\"280\" style=\"width:280px\"><tr><td>Nested " + std::u16string(40, u'n') +
                        u"</td></tr></table>";
      b.CellItems.push_back(cell);
    }
    rows.push_back(b);
  }
  return BuildHtmlTableModel(rows);
}

void BM_MailTable500x6(benchmark::State& state) {
  const THtmlTableModel model = MailTable();
  zef::test::html::TFakeTableIntrinsicContext ctx;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolveHtmlTableColumnWidths(ctx, model, 6, {}, false, false, 600, 2, 1200));
  }
  // One context serves the whole loop and its counter keeps adding up, so the total is divided by
  // the iterations.
  const double perTable = static_cast<double>(ctx.Calls) / static_cast<double>(state.iterations());
  state.counters["calls_per_table"] = benchmark::Counter(perTable);
}
BENCHMARK(BM_MailTable500x6)->Unit(benchmark::kMicrosecond);

void BM_NestedPresentation20(benchmark::State& state) {
  const THtmlTableModel model = NestedPresentationTable();
  zef::test::html::TFakeTableIntrinsicContext ctx;
  // Sets the nested widths on the fake up front; the preferred 280 matches the width declared in
  // the markup of the cells.
  ctx.NestedMinWidth = 120;
  ctx.NestedPreferredWidth = 280;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolveHtmlTableColumnWidths(ctx, model, 2, {}, false, true, 600, 0, 1200));
  }
}
BENCHMARK(BM_NestedPresentation20)->Unit(benchmark::kMicrosecond);

}  // namespace
