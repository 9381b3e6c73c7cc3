// A calculation pass over a form of 1,000 text fields chained by AFSimple_Calculate:
// each field sums the one before it, so every field changes and is stored once.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/script/zefPdf.FormScript.h"

namespace {

constexpr int kFields = 1000;
constexpr int kPerPage = 20;

std::unique_ptr<TpdfDocument> ChainedForm() {
  auto doc = TpdfDocument::Create();
  for (int p = 0; p < kFields / kPerPage; ++p) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  for (int i = 0; i < kFields; ++i) {
    const double y = 20 + 40 * (i % kPerPage);
    TpdfNewField f = TpdfNewField::Create(ftText, "f" + std::to_string(i), i / kPerPage, TpdfRect::Create(50, y, 300, y + 20));
    if (i == 0) {
      f.Value = "1";
    } else {
      f.Calc = fcSum;
      f.CalcFields = {"f" + std::to_string(i - 1)};
    }
    PdfAddField(doc.get(), f);
  }
  return doc;
}

void BM_CalculateChain(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = ChainedForm();
    state.ResumeTiming();
    TpdfFormScript host(doc.get());
    benchmark::DoNotOptimize(host.Calculate());
  }
  state.counters["fields/s"] = benchmark::Counter(double(kFields) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalculateChain)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
