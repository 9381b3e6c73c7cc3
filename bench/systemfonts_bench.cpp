// The installed-font catalogue: a full scan of the machine's font folders (what the
// first lookup of a process pays once) and a lookup afterwards.
#include <benchmark/benchmark.h>

#include "pdf/text/zefPdf.SystemFonts.h"

namespace {

void BM_ScanFontFolders(benchmark::State& state) {
  size_t faces = 0;
  for (auto _ : state) {
    TpdfSystemFonts fonts;
    faces = fonts.Faces().size();
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_ScanFontFolders)->Unit(benchmark::kMillisecond);

void BM_FindWithFallback(benchmark::State& state) {
  TpdfSystemFonts fonts;
  fonts.Faces();
  TpdfFontFace face;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fonts.FindWithFallback("Helvetica-Bold", true, false, face));
    benchmark::DoNotOptimize(fonts.FindWithFallback("Palatino-Roman", false, false, face));
  }
}
BENCHMARK(BM_FindWithFallback)->Unit(benchmark::kMicrosecond);

}  // namespace
