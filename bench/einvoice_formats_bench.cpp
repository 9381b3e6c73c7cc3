// Dispatch: a 1,000-line invoice written in every catalogue profile (EiInvoiceToXml) and
// loaded back from the bytes (EiLoadInvoice); one benchmark per profile.
#include <benchmark/benchmark.h>

#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

// Times writing and loading separately, with the profile number as the benchmark argument and the
// profile's name as the label in the results. The load benchmark first writes its own input, so it
// depends on the writer for the same profile.
constexpr int kLines = 1000;

void BM_InvoiceToXml(benchmark::State& state) {
  auto inv = zef::test::MakeFullInvoice(false, kLines);
  const TeiProfile p = static_cast<TeiProfile>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(EiInvoiceToXml(*inv, p, nullptr));
  state.SetLabel(EiProfileInfo(p).Name);
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
// DenseRange includes both ends, hence the count minus one. The profiles have to be numbered from
// 0 without gaps for the cast to reach each of them.
BENCHMARK(BM_InvoiceToXml)->DenseRange(0, kEiProfileCount - 1)->Unit(benchmark::kMillisecond);

void BM_LoadInvoice(benchmark::State& state) {
  auto inv = zef::test::MakeFullInvoice(false, kLines);
  const TeiProfile p = static_cast<TeiProfile>(state.range(0));
  // Written before the loop, so only the loading is timed.
  const TBytes xml = EiInvoiceToXml(*inv, p, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(EiLoadInvoice(xml));
  state.SetLabel(EiProfileInfo(p).Name);
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadInvoice)->DenseRange(0, kEiProfileCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
