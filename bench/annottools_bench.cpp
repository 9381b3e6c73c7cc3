// The freehand thinning over a long stroke and over a spiral that splits unevenly, and the pointer's annotation hit test on a page
// with 5,000 annotations (every point misses but the last annotation, the worst case).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.PageViewTools.h"

namespace {

void BM_SimplifyPoints(benchmark::State& AState) {
  std::vector<TpdfPoint> stroke;
  stroke.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    const double t = i * 0.01;
    stroke.push_back({100 + 80 * std::cos(t) + (i % 7) * 0.3, 400 + 80 * std::sin(t * 1.3) + (i % 5) * 0.3});
  }
  size_t kept = 0;
  for (auto _ : AState) {
    kept = ZpSimplifyPoints(stroke, 3).size();
    benchmark::DoNotOptimize(kept);
  }
  AState.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_SimplifyPoints)->Unit(benchmark::kMillisecond);

// A slowly widening spiral of 200,000 points: the farthest point of a span lies near its end
// again and again, so most spans are long.
void BM_SimplifySpiral(benchmark::State& AState) {
  std::vector<TpdfPoint> stroke;
  stroke.reserve(200000);
  for (int i = 0; i < 200000; ++i) stroke.push_back({i * 0.01 * std::cos(i * 0.001), i * 0.01 * std::sin(i * 0.001)});
  size_t kept = 0;
  for (auto _ : AState) {
    kept = ZpSimplifyPoints(stroke, 3).size();
    benchmark::DoNotOptimize(kept);
  }
  AState.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_SimplifySpiral)->Unit(benchmark::kMillisecond);

void BM_AnnotHitTest(benchmark::State& AState) {
  std::vector<TpdfAnnotation> list(5000);
  for (int i = 0; i < 5000; ++i) {
    const double x = 20 + (i % 50) * 11, y = 20 + (i / 50) * 7;
    list[static_cast<size_t>(i)].Kind = akSquare;
    list[static_cast<size_t>(i)].Rect = TpdfRect::Create(x, y, x + 8, y + 5);
  }
  int32_t hit = 0;
  for (auto _ : AState) {
    hit = ZpAnnotIndexAt(list, {24, 22});
    benchmark::DoNotOptimize(hit);
  }
  AState.counters["hit"] = hit;
}
BENCHMARK(BM_AnnotHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
