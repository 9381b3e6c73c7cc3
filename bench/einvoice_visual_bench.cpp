// The visual invoice of 2,000 lines rendered, and rendered and made hybrid (PDF/A-3b with the
// CII attached); counters give pages per second.
#include <benchmark/benchmark.h>

#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

// Times drawing a long invoice as a PDF and, separately, producing the hybrid file from the same
// kind of invoice. Both benchmarks build the invoice before the loop and report pages per second.
constexpr int kLines = 2000;

void BM_VisualRender(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  int64_t pages = 0;
  for (auto _ : state) {
    auto doc = EiRenderInvoice(*inv);
    // Sums over the rounds, so the counter is a plain rate without the iteration factor.
    pages += doc->PageCount();
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VisualRender)->Unit(benchmark::kMillisecond);

void BM_HybridCreate(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  // An extra untimed render supplies the page count, which is multiplied by the iterations below:
  // 50 pages in 4 rounds count as 200.
  const int64_t perRun = EiRenderInvoice(*inv)->PageCount();
  for (auto _ : state) benchmark::DoNotOptimize(EiCreateHybridPdf(*inv, hvFacturX, nullptr));
  state.counters["pages/s"] = benchmark::Counter(double(perRun) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HybridCreate)->Unit(benchmark::kMillisecond);

}  // namespace
