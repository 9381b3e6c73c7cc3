// Field detection on a dense A4 page (a 40 x 60 table and 3,000 characters) and on a
// 100-page flat form; the time per page is the figure to watch.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.Detect.h"
#include "pdf/write/zefPdf.Writer.h"

namespace {

// Draws flat pages made of lines, boxes, circles and text, then times how long field detection
// takes to find form fields in them. Build creates the document and calls one of the two drawing
// functions for each page, before timing starts. The timed loops call PdfDetectFields on the
// finished document, which is reused across passes.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void DrawDense(TpdfCanvas& c) {
  // 41 vertical and 61 horizontal lines enclose 40 x 60 cells of 13.5 x 13 points, from 20 to 560
  // across and 20 to 800 up.
  for (int i = 0; i <= 40; ++i) c.Line(20 + 13.5 * i, 20, 20 + 13.5 * i, 800);
  for (int j = 0; j <= 60; ++j) c.Line(20, 20 + 13 * j, 560, 20 + 13 * j);
  // 3,000 characters: 60 rows of 50, half of them in the cells.
  for (int j = 0; j < 60; ++j) c.Text(22, 23 + 13 * j, std::string(25, 'x') + "Name:" + std::string(20, '_'));
}

void DrawForm(TpdfCanvas& c) {
  for (int row = 0; row < 12; ++row) {
    // A row's shapes reach from y - 25 to y + 30, which is 55 of the 60 points between rows, so
    // neighbouring rows do not touch.
    const double y = 760 - 60 * row;
    c.Text(40, y + 3, "Feld " + std::to_string(row) + ":");
    c.Line(120, y, 300, y);
    c.Rectangle(TpdfRect::Create(320, y, 540, y + 30), false, true);
    for (int k = 0; k < 3; ++k) c.Ellipse(TpdfRect::Create(330 + 40 * k, y - 25, 340 + 40 * k, y - 15), false, true);
    // The six boxes are 12 points wide and 12 apart, so they share their edges like a comb field.
    for (int k = 0; k < 6; ++k) c.Rectangle(TpdfRect::Create(40 + 12 * k, y - 25, 52 + 12 * k, y - 13), false, true);
  }
}

std::unique_ptr<TpdfDocument> Build(int APages, void (*ADraw)(TpdfCanvas&)) {
  auto doc = TpdfDocument::Create();
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.FromFile(kFont, 0);
  for (int p = 0; p < APages; ++p) {
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfCanvas c(&fonts, doc->GetPage(p));
    c.SetFont(font, 8);
    ADraw(c);
    // The canvas is finished page by page, but the shared fonts once, after the last page has used
    // them.
    c.Finish();
  }
  fonts.Finish();
  return doc;
}

void BM_DetectDensePage(benchmark::State& state) {
  auto doc = Build(1, DrawDense);
  for (auto _ : state) benchmark::DoNotOptimize(PdfDetectFields(doc.get(), 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectDensePage)->Unit(benchmark::kMillisecond);

void BM_DetectFlatForm100Pages(benchmark::State& state) {
  auto doc = Build(100, DrawForm);
  for (auto _ : state)
    for (int p = 0; p < 100; ++p) benchmark::DoNotOptimize(PdfDetectFields(doc.get(), p));
  // One pass covers 100 pages, so the item rate is pages per second.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DetectFlatForm100Pages)->Unit(benchmark::kMillisecond);

}  // namespace
