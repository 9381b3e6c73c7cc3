// FindTable and FindTotals on a generated 100-page table invoice: the header on the first page
// and again on every later one, 50 item rows per page (every fifth with a wrapped description)
// and the totals after the last row. The counter gives rows per second.
#include <benchmark/benchmark.h>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

constexpr int32_t kRowsPerPage = 50;

std::unique_ptr<TeiDocumentLayout> TableInvoice(int32_t APages) {
  zef::test::TLayoutBuilder b;
  zef::test::AddTableInvoice(b, APages, kRowsPerPage);
  return b.Build();
}

void BM_FindTable(benchmark::State& state) {
  const auto layout = TableInvoice(static_cast<int32_t>(state.range(0)));
  size_t rows = 0;
  for (auto _ : state) {
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FStyle = dsComma;
    r.FindTable();
    rows = r.FInv->Lines().size();
    benchmark::DoNotOptimize(r.FInv);
  }
  if (rows != static_cast<size_t>(state.range(0) * kRowsPerPage)) state.SkipWithError("rows missing");
  state.counters["Zeilen"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindTable)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_FindTableAndTotals(benchmark::State& state) {
  const auto layout = TableInvoice(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FStyle = dsComma;
    r.FindTable();
    r.FindTotals();
    if (!r.FInv->Fields[fkGrossTotal].IsSet()) state.SkipWithError("no gross total");
    benchmark::DoNotOptimize(r.FInv);
  }
  state.counters["Zeilen"] = benchmark::Counter(static_cast<double>(state.range(0) * kRowsPerPage),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindTableAndTotals)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
