// The ribbon's text caches: a width lookup that hits, one that misses (measures), and a repaint
// of 300 cached captions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/ribbon/zefRibbon.Types.h"

// Times the ribbon's text caches with a repeated lookup, with lookups of texts not seen before,
// and with painting many captions. The call before the loop uses the same arguments as the timed
// one, so its result is already cached when timing starts.
static void BM_RibbonTextWidthHit(benchmark::State& state) {
  ZefRibbonTextWidth("Seite einfügen", 0, 12, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(ZefRibbonTextWidth("Seite einfügen", 0, 12, 0, 0));
}
BENCHMARK(BM_RibbonTextWidthHit);

static void BM_RibbonTextWidthMiss(benchmark::State& state) {
  int i = 0;
  // The counter grows before each call, so no text repeats; building the string is part of the
  // measured time.
  for (auto _ : state) benchmark::DoNotOptimize(ZefRibbonTextWidth("Beschriftung " + std::to_string(++i), 0, 12, 0, 0));
}
BENCHMARK(BM_RibbonTextWidthMiss);

static void BM_RibbonFillText300Cached(benchmark::State& state) {
  TBitmap b(1200, 800);
  TCanvas& c = b.Canvas();
  c.Fill.Color = 0xFF252528;
  std::vector<std::string> captions;
  for (int i = 0; i < 300; ++i) captions.push_back("Befehl " + std::to_string(i));
  for (auto _ : state)
    for (int i = 0; i < 300; ++i) {
      // Ten columns by thirty rows: caption 299 lands at x 1080, y 754 and ends at 1196 by 778,
      // inside the bitmap of 1200 by 800.
      const float x = static_cast<float>(i % 10) * 120, y = static_cast<float>(i / 10) * 26;
      ZefRibbonFillText(&c, {x, y, x + 116, y + 24}, captions[static_cast<size_t>(i)], false, 1, 0, taCenter, taCenter);
    }
}
BENCHMARK(BM_RibbonFillText300Cached)->Unit(benchmark::kMillisecond);
