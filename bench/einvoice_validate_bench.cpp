// Validation of a generated 10,000-line invoice (also one with 10,000 VAT rates) (every field the CII writer carries), and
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

// 10,000 lines of category S at 10,000 distinct rates, each with its breakdown entry: the
// covered sums of the VAT-category rules come from one pass grouped by rate.
void BM_ValidateManyRates(benchmark::State& state) {
  TeiInvoice inv;
  inv.Specification = "urn:cen.eu:en16931:2017";
  inv.Seller->VatId = "DE123456789";
  for (int n = 1; n <= kLines; ++n) {
    TeiInvoiceLine* L = inv.AddLine();
    L->Quantity = TeiDecimal::FromInt(1);
    L->NetPrice = TeiDecimal::Create(1000, 2);
    L->VatCategory = "S";
    L->VatRate = TeiDecimal::Create(n, 2);
  }
  inv.Calculate();
  for (auto _ : state) benchmark::DoNotOptimize(EiValidate(inv)->ErrorCount());
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValidateManyRates)->Unit(benchmark::kMillisecond);

}  // namespace
