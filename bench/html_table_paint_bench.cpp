// Painting a 500-row mail table into a bitmap through the recording fake (every service of fixed
// cost): per row a call-to-action cell, a cached hero image, a text cell and a spacer, each row
// with its chrome. The time per iteration is one paint of the whole table.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerTablePaintModel.h"
#include "tests/htmlviewer/HtmlTablePaintTestSupport.h"

namespace {

// Measures repeated paints of a synthetic mail table into one 600 x 600 bitmap. The table, the
// fake context with its hero image and both paint orders are prepared once; the timed loop then
// draws row chrome followed by cells. Rows are folded onto ten bands of the bitmap, so 50 rows
// land on the same band and all drawing stays inside the canvas.
constexpr int kRows = 500;
constexpr float kRowHeight = 60;

// Rects, Metas, Cells and Texts run in parallel: the cell in row r and column c sits at index r *
// 4 + c in all four. Rows is indexed by r alone.
struct TMailTable {
  std::vector<TRectF> Rects;
  std::vector<THtmlPaintTableCellMeta> Metas;
  std::vector<THtmlLayoutCell> Cells;
  std::vector<std::u16string> Texts;
  std::vector<THtmlPaintTableRow> Rows;
};

TMailTable BuildMailTable() {
  TMailTable t;
  for (int r = 0; r < kRows; ++r) {
    THtmlPaintTableRow row;
    row.BackgroundColor = 0xFFF4F4F4;
    row.BorderWidth = 1;
    row.BorderColor = 0xFFDDDDDD;
    t.Rows.push_back(row);
    const float top = static_cast<float>(r % 10) * kRowHeight;  // rows cycle over the bitmap
    // The widths add up to 600, the width of the bitmap; column 2, for example, starts at x = 160
    // + 200 = 360.
    const float widths[] = {160, 200, 220, 20};
    float x = 0;
    for (int c = 0; c < 4; ++c) {
      THtmlLayoutCell cell;
      THtmlPaintTableCellMeta meta;
      meta.RowIndex = r;
      meta.ColumnIndex = c;
      std::u16string text;
      if (c == 0) {
        cell.SectionKind = mlsCta;
        cell.LinkHref = u"https://shop.example.org/buy";
        cell.BackgroundColor = 0xFF1A73E8;
        cell.FontColor = 0xFFFFFFFF;
        cell.BorderRadius = 4;
        cell.HasInlineChrome = true;
        cell.InlineChromeAlign = mtaCenter;
        text = u"Buy now";
      } else if (c == 1) {
        cell.ImageUrl = u"img/hero.png";
        cell.ImageWidth = 180;
        cell.ImageHeight = 50;
      } else if (c == 2) {
        THtmlLayoutRun run;
        run.Text = u"Spring sale: everything must go";
        cell.Runs = {run};
      } else {
        cell.BackgroundColor = 0xFFF4F4F4;
        cell.HeightPx = 2;
      }
      cell.Text = text;
      t.Rects.push_back(TRectF{x, top, x + widths[c], top + kRowHeight});
      x += widths[c];
      t.Metas.push_back(meta);
      t.Cells.push_back(cell);
      t.Texts.push_back(text);
    }
  }
  return t;
}

void BM_PaintMailTable(benchmark::State& state) {
  const TMailTable table = BuildMailTable();
  auto context = std::make_shared<zef::test::html::TFakeTablePaintContext>();
  auto hero = std::make_shared<TBitmap>(180, 50);
  hero->Canvas().Clear(0xFF884422);
  // The key must equal the ImageUrl given to the cells of column 1, or the prepared bitmap does
  // not belong to them.
  context->Bitmaps[u"img/hero.png"] = hero;
  std::vector<int32_t> rowOrder(table.Rows.size()), cellOrder(table.Cells.size());
  // Both lists start as the identity order and are sorted as indexes, so the parallel arrays
  // themselves never move.
  for (size_t i = 0; i < rowOrder.size(); ++i) rowOrder[i] = static_cast<int32_t>(i);
  for (size_t i = 0; i < cellOrder.size(); ++i) cellOrder[i] = static_cast<int32_t>(i);
  SortTablePaintRowOrder(table.Rows, rowOrder);
  SortTablePaintCellOrder(table.Cells, cellOrder);
  TBitmap bitmap(600, 600);
  for (auto _ : state) {
    // The fake records into these containers; emptying them per paint keeps them from growing with
    // the number of iterations.
    context->Log.clear();
    context->Queued.clear();
    TCanvas& canvas = bitmap.Canvas();
    for (int32_t r : rowOrder) {
      // Repeats the band formula of BuildMailTable and must stay equal to it, or chrome and cells
      // drift apart: row 13 gives 3 * 60 = 180 in both places.
      const float top = static_cast<float>(r % 10) * kRowHeight;
      DrawTableRowChrome(context.get(), &canvas, {0, top, 600, top + kRowHeight}, table.Rows[r], {});
    }
    for (int32_t i : cellOrder)
      DrawTableCell(context, &canvas, table.Rects[i], table.Texts[i], table.Cells[i], false, table.Metas[i], i,
                    table.Rects, table.Metas, table.Cells);
  }
}
BENCHMARK(BM_PaintMailTable)->Unit(benchmark::kMillisecond);

}  // namespace
