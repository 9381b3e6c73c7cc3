// Measuring the words of a long mail text (100,000 words, German with some Arabic, Thai and
// emoji) through the viewer's text metrics: with an empty cache (every word shaped) and with a
// filled one (every word a digest and a lookup). Reported in words per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "HtmlBenchCache.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TMapCache = zef::bench::TMapMeasureCache;

const std::vector<std::u16string>& Words() {
  static const std::vector<std::u16string> words = [] {
    const char* kBase[] = {"Sehr",      "geehrte", "Damen",     "und",   "Herren,", "Ihre",      "Bestellung",
                           "Nr.",       "wurde",   "heute",     "an",    "Größe",   "Lieferung", "versandt.",
                           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA",
                           "\xF0\x9F\x98\x80", "Rechnung"};
    std::vector<std::u16string> out;
    out.reserve(100000);
    // Numbered words keep the cold run from hitting the same key twice too often.
    for (int i = 0; i < 100000; ++i)
      out.push_back(Utf8ToUtf16(kBase[i % std::size(kBase)]) + (i % 3 == 0 ? Utf8ToUtf16(std::to_string(i % 5000)) : u""));
    return out;
  }();
  return words;
}

void Measure(IHtmlTextMeasureCache* cache) {
  for (const std::u16string& w : Words())
    benchmark::DoNotOptimize(MeasureHtmlTextRunsWidth(cache, w, 0, u"Arial, sans-serif", mtdAuto, 13.35f, 0));
}

void BM_WordsColdCache(benchmark::State& state) {
  for (auto _ : state) {
    TMapCache cache;
    Measure(&cache);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Words().size()));
}
BENCHMARK(BM_WordsColdCache)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WordsWarmCache(benchmark::State& state) {
  TMapCache cache;
  Measure(&cache);
  for (auto _ : state) Measure(&cache);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Words().size()));
}
BENCHMARK(BM_WordsWarmCache)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
