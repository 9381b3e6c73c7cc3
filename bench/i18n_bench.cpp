// Translation lookups and the language choice (reading and parsing the packs of the languages
// library beside the program's build folder).
#include <benchmark/benchmark.h>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"

namespace {

void Choose(const std::string& code) {
  zef::app::detail::ResetLibrariesForTests(ZEF_BINARY_DIR "/");
  zef::app::detail::ResetLanguageForTests();
  ZpSetProgramArgs({"zefPDF", "--config=/nonexistent-zefpdf-bench", "--sprache=" + code});
  ZpLanguageInit();
}

void BM_ZpTrHit(benchmark::State& state) {
  Choose("en");
  for (auto _ : state) benchmark::DoNotOptimize(ZpTr("Bitte warten …"));
}
BENCHMARK(BM_ZpTrHit);

void BM_ZpTrFallback(benchmark::State& state) {
  Choose("br");  // Breton misses the text, French has it
  for (auto _ : state) benchmark::DoNotOptimize(ZpTr("Bitte warten …"));
}
BENCHMARK(BM_ZpTrFallback);

void BM_ZpTrGerman(benchmark::State& state) {
  Choose("de");
  for (auto _ : state) benchmark::DoNotOptimize(ZpTr("Bitte warten …"));
}
BENCHMARK(BM_ZpTrGerman);

void BM_ZpTrFmt(benchmark::State& state) {
  Choose("en");
  for (auto _ : state) benchmark::DoNotOptimize(ZpTrFmt("%d von %d (%d %%)", {2, 5, 40}));
}
BENCHMARK(BM_ZpTrFmt);

// The whole choice as at start-up: list of 45 packs (parsed, collated) and the chosen pack.
void BM_LanguageChoice(benchmark::State& state) {
  for (auto _ : state) {
    Choose("fr");
    benchmark::DoNotOptimize(ZpLanguageCurrent());
  }
}
BENCHMARK(BM_LanguageChoice)->Unit(benchmark::kMillisecond);

}  // namespace
