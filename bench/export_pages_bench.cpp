// Export and conversion: one A4 page at 300 dpi into the page-by-page TIFF writer, and a long
// text file made into A4 pages.
#include <benchmark/benchmark.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Tiff.h"
#include "pdf/prepress/zefPdf.Export.Pages.h"
#include "pdf/render/zefPdf.Render.Skia.h"

namespace {

// Times two ways of producing pages: packing a rendered page into a compressed TIFF, and laying
// out a long text as A4 pages and saving the PDF. The TIFF benchmark renders its page once before
// the loop, at 300 / 72 pixels per point, or about 2480 x 3508 pixels, so rendering stays out of
// the figure. The text benchmark builds a new document in each pass.
void BM_TiffPageA4At300(benchmark::State& state) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(0, TpdfRect::Create(0, 0, 595.28, 841.89));
  const ISkImage img = PdfRenderPageToImage(doc.get(), 0, nullptr, 300.0 / 72);
  const TBytes px = PdfSkImagePixels(img);
  for (auto _ : state) {
    TpdfTiffWriter writer(tcRgb, tzDeflate);
    writer.AddPage(img->Width(), img->Height(), px, 300);
    benchmark::DoNotOptimize(writer.Finish());
  }
}
BENCHMARK(BM_TiffPageA4At300)->Unit(benchmark::kMillisecond);

void BM_TextPages(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i)
    text += "Zeile " + std::to_string(i) + " einer langen Protokolldatei mit etwas Text darin, der umbricht\n";
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    PdfAddTextPages(doc.get(), text, ipA4, 11);
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  // Items are input lines, so the rate reads as lines per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextPages)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
