// Glyph paths read from SVG path text and captions trimmed with an ellipsis: both run on every
// paint of toolbars and tab strips.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"

namespace {

void BM_ParseGlyphPath(benchmark::State& state) {
  const std::string glyph = "M4 6.5h16M4 12h9.5m-9.5 5.5H12 M17 14a3 3 0 1 0 .01 0zm2.2 5.2 1.8 1.8 M3 3c3-2 6 2 9 0s6-2 9 0";
  for (auto _ : state) benchmark::DoNotOptimize(ParseSvgPathData(glyph));
}
BENCHMARK(BM_ParseGlyphPath);

void BM_ParseLongPath(benchmark::State& state) {
  std::string path = "M0 0";
  while (path.size() < 64 * 1024) path += " l1.5-2e1 c1 2 3 4 5 6 a5 5 0 0010 0";
  for (auto _ : state) benchmark::DoNotOptimize(ParseSvgPathData(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(path.size()));
}
BENCHMARK(BM_ParseLongPath);

void BM_TrimCaption(benchmark::State& state) {
  TTextLayout l;
  l.Text = "Ein ziemlich langer Reitertitel für ein Dokument mit vielen Seiten.pdf";
  l.Trimming = TTextTrimming::Character;
  l.MaxSize = {90, 20};
  for (auto _ : state) benchmark::DoNotOptimize(l.DisplayText());
}
BENCHMARK(BM_TrimCaption);

}  // namespace
