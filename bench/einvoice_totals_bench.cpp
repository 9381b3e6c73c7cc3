// FindTotals on a generated 100-page invoice layout: 25 amount lines per page and the totals on
// the last, so the unlabelled amounts far exceed the consistency search's cap.
#include <benchmark/benchmark.h>

#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

// Times the totals search alone on a layout crowded with amounts that are not totals. The function
// lays out the rows and one consistent set of totals, then runs a new recogniser in each round. It
// sets FInv and FStyle itself, since no earlier recognition step runs here.
void BM_FindTotals(benchmark::State& state) {
  zef::test::TLayoutBuilder b;
  const auto pages = static_cast<int32_t>(state.range(0));
  for (int32_t p = 0; p < pages; ++p)
    for (int32_t i = 0; i < 25; ++i) {
      const int32_t n = p * 25 + i;
      b.Add("Position " + std::to_string(n + 1) + " Beratung", 50, 750 - 24 * i, 10, false, p);
      // The remainders keep three digits before the comma and two after: n = 53 gives "153,63".
      // The amounts repeat after 900 rows.
      b.Add(std::to_string(100 + n % 900) + "," + std::to_string(10 + n % 90), 480, 750 - 24 * i, 10, false, p);
    }
  // 100,00 + 19,00 = 119,00 agree with each other, not with the sum of the rows above.
  b.Add("Nettobetrag", 300, 120, 10, false, pages - 1).Add("100,00", 480, 120, 10, false, pages - 1);
  b.Add("MwSt 19 %", 300, 106, 10, false, pages - 1).Add("19,00", 480, 106, 10, false, pages - 1);
  b.Add("Gesamtbetrag", 300, 92, 10, false, pages - 1).Add("119,00", 480, 92, 10, false, pages - 1);
  const auto layout = b.Build();
  if (layout->LineCount() < pages * 25) state.SkipWithError("layout without lines");
  for (auto _ : state) {
    TRecognizer r(*layout, nullptr, nullptr, nullptr);
    // FindTotals writes its findings here, so a fresh invoice keeps one round's result out of the
    // next.
    r.FInv = std::make_unique<TeiExtractedInvoice>();
    r.FStyle = dsComma;
    r.FindTotals();
    benchmark::DoNotOptimize(r.FInv);
    if (!r.FInv->Fields[fkGrossTotal].IsSet()) state.SkipWithError("no gross total");
  }
  state.counters["Zeilen"] = benchmark::Counter(static_cast<double>(layout->LineCount()),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindTotals)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
