// The installed-font catalogue: a full scan of the machine's font folders (what the
// first lookup of a process pays once) and a lookup afterwards.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "pdf/text/zefPdf.SystemFonts.h"
#include "platform/os/zefOs.Fonts.h"

namespace {

void BM_ScanFontFolders(benchmark::State& state) {
  size_t faces = 0;
  for (auto _ : state) {
    TpdfSystemFonts fonts(OsFontFolders());
    faces = fonts.Faces().size();
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_ScanFontFolders)->Unit(benchmark::kMillisecond);

// What every later start pays: the same folders through a cache file that is up to date.
void BM_CachedFontFolders(benchmark::State& state) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("zef-fonts-bench-" + std::to_string(::getpid()) + ".cache")).string();
  TpdfSystemFonts(OsFontFolders(), file).Faces();
  size_t faces = 0;
  for (auto _ : state) {
    TpdfSystemFonts fonts(OsFontFolders(), file);
    faces = fonts.Faces().size();
    benchmark::DoNotOptimize(faces);
  }
  std::filesystem::remove(file);
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_CachedFontFolders)->Unit(benchmark::kMillisecond);

void BM_FindWithFallback(benchmark::State& state) {
  TpdfSystemFonts fonts(OsFontFolders());
  fonts.Faces();
  TpdfFontFace face;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fonts.FindWithFallback("Helvetica-Bold", true, false, face));
    benchmark::DoNotOptimize(fonts.FindWithFallback("Palatino-Roman", false, false, face));
  }
}
BENCHMARK(BM_FindWithFallback)->Unit(benchmark::kMicrosecond);

}  // namespace
