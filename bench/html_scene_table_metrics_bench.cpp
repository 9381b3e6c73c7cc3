// The table-group metrics index of a mail-style block list (200 tables of 2 to 6 columns with
// text, image and spacer cells) through a fake intrinsic context: cold, every group computed,
// and warm, every group served from the process-wide metrics cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "tests/htmlviewer/HtmlTableTestSupport.h"

namespace {

constexpr int kTables = 200;

std::vector<THtmlLayoutBlock> MailBlocks() {
  std::vector<THtmlLayoutBlock> blocks;
  for (int t = 0; t < kTables; ++t) {
    const int columns = 2 + t % 5;
    for (int r = 0; r < 4; ++r) {
      THtmlLayoutBlock b;
      b.Kind = mlbTableRow;
      b.TableKey = u"mail-" + std::u16string(1, static_cast<char16_t>(u'A' + t % 26)) +
                   std::u16string(static_cast<size_t>(t / 26 + 1), u'x');
      b.TableRowIndex = r;
      b.Table.Mut().TableColumnCount = columns;
      b.Table.Mut().TableIsPresentation = t % 2 == 0;
      for (int c = 0; c < columns; ++c) {
        THtmlLayoutCell cell;
        cell.ColumnIndex = c;
        if (r == 0 && c == 0) {
          cell.ImageUrl = u"logo.png";
          cell.ImageWidth = 120;
        } else if (r == 3) {
          cell.HeightPx = 12;  // spacer row
        } else {
          cell.Text = u"Cell text of table " + std::u16string(static_cast<size_t>(t % 7 + c + 3), u'w');
        }
        cell.PaddingLeft = cell.PaddingRight = 8;
        b.CellItems.push_back(cell);
        b.Cells.push_back(cell.Text);
      }
      blocks.push_back(b);
    }
    THtmlLayoutBlock p;
    p.Kind = mlbParagraph;
    blocks.push_back(p);
  }
  return blocks;
}

void BM_TableMetricsIndexCold(benchmark::State& state) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  const auto blocks = MailBlocks();
  float width = 600;
  for (auto _ : state) {
    width += 0.5f;  // a new width is a new key for every group
    benchmark::DoNotOptimize(BuildTableGroupMetricsIndex(ctx, blocks, true, width));
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_TableMetricsIndexCold)->Unit(benchmark::kMillisecond);

void BM_TableMetricsIndexWarm(benchmark::State& state) {
  zef::test::html::TFakeTableIntrinsicContext ctx;
  const auto blocks = MailBlocks();
  BuildTableGroupMetricsIndex(ctx, blocks, true, 640);
  for (auto _ : state) benchmark::DoNotOptimize(BuildTableGroupMetricsIndex(ctx, blocks, true, 640));
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_TableMetricsIndexWarm)->Unit(benchmark::kMillisecond);

}  // namespace
