// Preflight of a generated thousand-page file with images: the checks alone (the image scan)
// and with the total ink check at 50 dpi. The yardsticks run on the same file:
// `gs -sDEVICE=inkcov -r50` for the ink part and `pdfimages -list` for the image scan.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

const char* kFile = "/tmp/zef_prepress_bench_1000.pdf";

// 1,000 A4 pages, each with its own 64 × 64 CMYK image, a gray image mask, CMYK text-like
// fills and a hairline.
const TBytes& ThousandPages() {
  static TBytes bytes;
  if (!bytes.empty()) return bytes;
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < 1000; ++i) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfDict* res = page->ResourcesForWrite();
    auto image = std::make_unique<TpdfStream>(nullptr, TBytes(64 * 64 * 4, static_cast<uint8_t>(i)));
    image->Dict()->PutName("Subtype", "Image");
    image->Dict()->PutInt("Width", 64);
    image->Dict()->PutInt("Height", 64);
    image->Dict()->PutName("ColorSpace", "DeviceCMYK");
    image->Dict()->PutInt("BitsPerComponent", 8);
    auto mask = std::make_unique<TpdfStream>(nullptr, TBytes(32 * 32 / 8, 0x55));
    mask->Dict()->PutName("Subtype", "Image");
    mask->Dict()->PutInt("Width", 32);
    mask->Dict()->PutInt("Height", 32);
    mask->Dict()->PutBool("ImageMask", true);
    auto xo = std::make_unique<TpdfDict>();
    xo->Put("Im1", doc->AddRef(std::move(image)));
    xo->Put("Mk1", doc->AddRef(std::move(mask)));
    res->Put("XObject", std::move(xo));
    std::string content = "q 200 0 0 200 50 550 cm /Im1 Do Q q 50 0 0 50 300 600 cm /Mk1 Do Q 0.1 w 0 0 m 595 842 l S\n";
    for (int line = 0; line < 40; ++line)
      content += "0.2 0.4 0.6 0.1 k 72 " + std::to_string(500 - line * 12) + " 300 8 re f\n";
    page->SetContentData(TBytes(content.begin(), content.end()), true);
  }
  bytes = doc->SaveToBytes();
  WriteAllBytes(kFile, bytes);
  return bytes;
}

void BM_PreflightChecks(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(PdfPreflight(doc.get(), TpdfPreflightOptions::Create(pxX4), nullptr));
  }
}
BENCHMARK(BM_PreflightChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreflightWithInk(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(
        PdfPreflight(doc.get(), TpdfPreflightOptions::Create(pxX4), PdfSkiaPlateRaster(doc.get(), {})));
  }
}
BENCHMARK(BM_PreflightWithInk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The yardsticks, run as programs on the same file (fixed command lines, no input in them).
void BM_GhostscriptInkcov(benchmark::State& state) {
  ThousandPages();
  for (auto _ : state)
    benchmark::DoNotOptimize(std::system("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=inkcov -r50 -o /dev/null "
                                         "/tmp/zef_prepress_bench_1000.pdf > /dev/null"));
}
BENCHMARK(BM_GhostscriptInkcov)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PdfimagesList(benchmark::State& state) {
  ThousandPages();
  for (auto _ : state)
    benchmark::DoNotOptimize(std::system("pdfimages -list /tmp/zef_prepress_bench_1000.pdf > /dev/null"));
}
BENCHMARK(BM_PdfimagesList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
