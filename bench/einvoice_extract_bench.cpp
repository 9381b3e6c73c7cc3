// Invoice drafts of 10,000 lines: the issue list, the conversion with its totals, and the
// JSON round trip.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"

namespace {

// Fills a draft through manual fields and times the operations on it, with the draft built before
// each timed loop. Saving is measured both alone and together with loading, so the cost of loading
// can be judged from the difference.
constexpr int kLines = 10000;

std::unique_ptr<TeiExtractedInvoice> MakeDraft() {
  auto X = std::make_unique<TeiExtractedInvoice>();
  X->SetManual(fkDocumentType, "380");
  X->SetManual(fkNumber, "RE-1");
  X->SetManual(fkIssueDate, "2024-03-01");
  X->SetManual(fkNetTotal, "1");
  const char* rates[] = {"19", "7", "0"};
  for (int i = 0; i < kLines; ++i) {
    TeiExtractedLine* L = X->AddLine();
    L->Fields[lkDescription] = TeiField::Manual("Artikel " + std::to_string(i));
    L->Fields[lkQuantity] = TeiField::Manual(std::to_string(1 + i % 7));
    L->Fields[lkUnit] = TeiField::Manual("C62");
    L->Fields[lkUnitPrice] = TeiField::Manual(std::to_string(i % 1000) + ".99");
    L->Fields[lkVatRate] = TeiField::Manual(rates[i % 3]);
  }
  return X;
}

void BM_Issues(benchmark::State& state) {
  const auto X = MakeDraft();
  for (auto _ : state) benchmark::DoNotOptimize(X->Issues(etXRechnungUbl));
}
BENCHMARK(BM_Issues)->Unit(benchmark::kMillisecond);

void BM_ToInvoice(benchmark::State& state) {
  const auto X = MakeDraft();
  for (auto _ : state) benchmark::DoNotOptimize(X->ToInvoice(etXRechnungCii));
}
BENCHMARK(BM_ToInvoice)->Unit(benchmark::kMillisecond);

void BM_JsonRoundTrip(benchmark::State& state) {
  const auto X = MakeDraft();
  // Y lives across passes, so each load after the first goes into a draft that already holds
  // 10,000 lines.
  TeiExtractedInvoice Y;
  for (auto _ : state) Y.LoadFromString(X->SaveToString());
}
BENCHMARK(BM_JsonRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// MakeDraft is visible here because all unnamed namespaces of one source file are the same
// namespace.
void BM_JsonSave(benchmark::State& state) {
  const auto X = MakeDraft();
  for (auto _ : state) benchmark::DoNotOptimize(X->SaveToString());
}
BENCHMARK(BM_JsonSave)->Unit(benchmark::kMillisecond);

}  // namespace
