// EiRecognize on generated German invoice layouts of 3 and 300 pages (letterhead, heading,
// labelled header values, 20 item lines, payment sentence and total on every page).
#include <benchmark/benchmark.h>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

void BM_Recognize(benchmark::State& state) {
  zef::test::TLayoutBuilder b;
  const auto pages = static_cast<int32_t>(state.range(0));
  for (int32_t p = 0; p < pages; ++p) zef::test::AddGermanInvoicePage(b, p, "RE-2024-" + std::to_string(p));
  const auto layout = b.Build();
  for (auto _ : state) {
    auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(draft);
  }
  // Shown as the time per page.
  state.counters["Seite"] =
      benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Recognize)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
