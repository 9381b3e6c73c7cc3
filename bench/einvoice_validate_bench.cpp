// Validation of a generated 10,000-line invoice (every field the CII writer carries), and
// the same invoice read from its CII text and validated, as the --validate command does.
#include <benchmark/benchmark.h>

#include "einvoice/zefEInvoice.Cii.h"
#include "einvoice/zefEInvoice.Model.h"
#include "einvoice/zefEInvoice.Validate.h"
#include "einvoice/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"

namespace {

constexpr int kLines = 10000;

void BM_Validate(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  for (auto _ : state) benchmark::DoNotOptimize(EiValidate(*inv)->ErrorCount());
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_ReadAndValidateCii(benchmark::State& state) {
  const auto inv = zef::test::MakeFullInvoice(false, kLines);
  const std::string xml = EiWriteCii(*inv, csEN16931, nullptr)->SaveToString(false);
  for (auto _ : state) {
    const auto back = EiReadCii(*TeiXmlDocument::ParseString(xml));
    benchmark::DoNotOptimize(EiValidate(*back)->ErrorCount());
  }
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndValidateCii)->Unit(benchmark::kMillisecond);

}  // namespace
