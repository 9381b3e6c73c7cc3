// CMYK conversion of a generated thousand-page RGB file (fills and one image per page),
// beside Ghostscript's conversion of the same file to CMYK through pdfwrite; and flattening
// one transparent A4 page at 300 dpi beside Ghostscript's rasterising pdfwrite.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The Ghostscript command in BM_GhostscriptCmyk spells this path out again, so both must change
// together or the two sides measure different files.
const char* kFile = "/tmp/zef_prepress_convert_bench_1000.pdf";

// Builds the document on the first call and returns the cached bytes afterwards. The same call
// writes those bytes to kFile, so either benchmark can run first or alone.
const TBytes& ThousandRgbPages() {
  static TBytes bytes;
  if (!bytes.empty()) return bytes;
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < 1000; ++i) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfDict* res = page->ResourcesForWrite();
    TBytes px(64 * 64 * 3);
    // The cast wraps modulo 256, so neighbouring pages get different pixels but page 256 repeats
    // page 0: at k = 0 they hold 0 and 256, both stored as 0.
    for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>(k * 7 + i);
    auto image = std::make_unique<TpdfStream>(nullptr, std::move(px));
    image->Dict()->PutName("Subtype", "Image");
    image->Dict()->PutInt("Width", 64);
    image->Dict()->PutInt("Height", 64);
    image->Dict()->PutName("ColorSpace", "DeviceRGB");
    image->Dict()->PutInt("BitsPerComponent", 8);
    auto xo = std::make_unique<TpdfDict>();
    xo->Put("Im1", doc->AddRef(std::move(image)));
    res->Put("XObject", std::move(xo));
    std::string content = "q 200 0 0 200 50 550 cm /Im1 Do Q\n";
    // Blue cycles from 0.0 to 0.9, giving ten distinct fill colours a page. The bars step down
    // from y 500 to 500 - 39 * 12 = 32, still on the page.
    for (int line = 0; line < 40; ++line)
      content += "0.2 0.4 0." + std::to_string(line % 10) + " rg 72 " + std::to_string(500 - line * 12) + " 300 8 re f\n";
    page->SetContentData(TBytes(content.begin(), content.end()), true);
  }
  bytes = doc->SaveToBytes();
  WriteAllBytes(kFile, bytes);
  return bytes;
}

void BM_ConvertCmyk(benchmark::State& state) {
  const TBytes& data = ThousandRgbPages();
  // Each pass loads a fresh document because the conversion changes it in place. Loading and
  // saving count in the time, as Ghostscript also reads and writes the whole file.
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(PdfConvertCmyk(doc.get(), false, {}));
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_ConvertCmyk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The yardstick, a fixed command line on the same file.
void BM_GhostscriptCmyk(benchmark::State& state) {
  ThousandRgbPages();
  for (auto _ : state)
    benchmark::DoNotOptimize(std::system("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite "
                                         "-sColorConversionStrategy=CMYK -o /dev/null "
                                         "/tmp/zef_prepress_convert_bench_1000.pdf > /dev/null"));
}
// Wall time is needed here: Ghostscript works in a child process, whose CPU time is not part of
// this process's own.
BENCHMARK(BM_GhostscriptCmyk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const char* kTransparentFile = "/tmp/zef_prepress_flatten_bench_a4.pdf";

const TBytes& TransparentA4() {
  static TBytes bytes;
  if (!bytes.empty()) return bytes;
  auto doc = TpdfDocument::Create();
  TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TpdfDict* res = page->ResourcesForWrite();
  auto gs = std::make_unique<TpdfDict>();
  auto half = std::make_unique<TpdfDict>();
  half->PutReal("ca", 0.5);
  gs->Put("T", std::move(half));
  res->Put("ExtGState", std::move(gs));
  std::string content;
  for (int line = 0; line < 40; ++line)
    content += "0 0 0 1 k 72 " + std::to_string(800 - line * 12) + " 450 6 re f\n";
  // The bars above come before the /T gs operator and stay opaque. The first square (y 100 to 300)
  // lies below the lowest bar at y 332, while the second (y 400 to 550) blends over the bars from
  // y 548 down to y 404.
  content += "/T gs 0 1 1 0 k 100 100 200 200 re f 300 400 150 150 re f\n";
  page->SetContentData(TBytes(content.begin(), content.end()), true);
  bytes = doc->SaveToBytes();
  WriteAllBytes(kTransparentFile, bytes);
  return bytes;
}

void BM_FlattenA4(benchmark::State& state) {
  const TBytes& data = TransparentA4();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    int32_t count = 0;
    // The whole page is flattened only when the region call returns false. Both calls use 300,
    // matching -r300 in the Ghostscript command.
    if (!PdfFlattenRegions(doc.get(), 0, PdfSkiaPlateRaster(doc.get(), {}), count, 300))
      PdfFlattenPage(doc.get(), 0, PdfSkiaPlateRaster(doc.get(), {}), 300);
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_FlattenA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GhostscriptFlattenA4(benchmark::State& state) {
  // Called for the file it leaves at kTransparentFile, before the loop so that generating it is
  // not timed.
  TransparentA4();
  for (auto _ : state)
    benchmark::DoNotOptimize(std::system("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dHaveTransparency=false "
                                         "-r300 -o /dev/null /tmp/zef_prepress_flatten_bench_a4.pdf > /dev/null"));
}
BENCHMARK(BM_GhostscriptFlattenA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
