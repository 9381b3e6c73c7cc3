// Validation of a generated 10,000-line invoice (also one with 10,000 VAT rates) (every field the CII writer carries), and
// the same invoice read from its CII text and validated, as the --validate command does; and
// small invoices one after another, invoices per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/CiiTestInvoice.h"
#include "tests/einvoice/RuleTestInvoice.h"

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
  inv.GuidelineId = "urn:cen.eu:en16931:2017";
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

// Small invoices as they come, read from their bytes and validated: the files of the folder
// that ZEF_BENCH_INVOICES names (for a run beside the official artefacts on the same files,
// e.g. the differential test's ZEF_ARTEFACTS_KEEP folder), else a few written here.
std::vector<std::string> SmallInvoices() {
  std::vector<std::string> out;
  if (const char* dir = std::getenv("ZEF_BENCH_INVOICES")) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".xml" &&
          e.path().parent_path().filename().string().find("svrl") == std::string::npos) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        out.push_back(text.str());
      }
    return out;
  }
  for (int variant = 0; variant < 8; ++variant) {
    auto inv = variant < 4 ? zef::test::MakeRuleTestInvoice("urn:cen.eu:en16931:2017") : zef::test::MakeFullInvoice(false);
    if (variant % 4 == 1) inv->Id.clear();
    if (variant % 4 == 2) inv->Lines()[0]->UnitCode = "XXX";
    if (variant % 4 == 3) inv->PayableAmount = TeiDecimal::FromInt(1);
    // ZEF_BENCH_SYNTAX=cii or ubl measures one syntax alone.
    const char* only = std::getenv("ZEF_BENCH_SYNTAX");
    if (!only || std::string_view(only) != "ubl") out.push_back(EiWriteCii(*inv, csEN16931, nullptr)->SaveToString(true));
    if (!only || std::string_view(only) != "cii") out.push_back(EiWriteUbl(*inv, false)->SaveToString(true));
  }
  return out;
}

void BM_ValidateSmallInvoices(benchmark::State& state) {
  const auto files = SmallInvoices();
  std::vector<TBytes> bytes;
  for (const std::string& f : files) bytes.emplace_back(f.begin(), f.end());
  for (auto _ : state)
    for (const TBytes& b : bytes) benchmark::DoNotOptimize(EiValidate(*EiLoadInvoice(b))->ErrorCount());
  state.counters["invoices/s"] =
      benchmark::Counter(double(bytes.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValidateSmallInvoices)->Unit(benchmark::kMillisecond);
// A fixed number of rounds (ZEF_ITERS, else 1), so that instruction counts under callgrind of
// two builds compare: the difference of two round counts leaves out the one-time set-up.
BENCHMARK(BM_ValidateSmallInvoices)
    ->Name("BM_ValidateSmallInvoicesFixed")
    ->Iterations(std::getenv("ZEF_ITERS") ? std::max(1, std::atoi(std::getenv("ZEF_ITERS"))) : 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
