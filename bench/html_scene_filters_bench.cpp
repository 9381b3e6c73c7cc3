// The layer filters of the viewer's scene on a 2048 x 2048 layer bitmap: the box blur at radius
// 4 and 12 (its cost must not grow with the radius) and the colour filter (brightness and
// grayscale on straight colour). Reported in pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"

namespace {

constexpr int kSide = 2048;

// A half-transparent pattern, so the colour filter un-premultiplies every pixel.
TBitmap MakeLayer() {
  std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(128 + (i / 4) % 128);
    px[i] = static_cast<uint8_t>((i * 7) % (a + 1u));
    px[i + 1] = static_cast<uint8_t>((i * 13) % (a + 1u));
    px[i + 2] = static_cast<uint8_t>((i * 3) % (a + 1u));
    px[i + 3] = a;
  }
  return TBitmap::FromPixels(kSide, kSide, px.data(), static_cast<size_t>(kSide) * 4);
}

void BM_BoxBlur(benchmark::State& state) {
  TBitmap layer = MakeLayer();
  for (auto _ : state) ApplyLayerFilters(layer, static_cast<float>(state.range(0)), 1, 0);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BoxBlur)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColourFilter(benchmark::State& state) {
  TBitmap layer = MakeLayer();
  for (auto _ : state) ApplyLayerFilters(layer, 0, 1.2f, 0.5f);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ColourFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
