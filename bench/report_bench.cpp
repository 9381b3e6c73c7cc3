// Report expressions over many rows and reading of CSV sources.
#include <benchmark/benchmark.h>

#include <string>

#include "report/core/zefReport.Core.Data.h"
#include "report/core/zefReport.Core.Expr.h"

namespace {

// Evaluates one compiled expression against a changing row value, and parses generated CSV text.
// The context is the link between row and expression: the loop stores a value in Umsatz, and
// Evaluate fetches it through ResolveName, which refuses every name but the one the expression
// uses.
class TRowContext : public TzrExpressionContext {
 public:
  TzrValue Umsatz;
  bool ResolveName(const std::u16string& AName, TzrValue& AValue) override {
    if (AName != u"Kunde.Umsatz") return false;
    AValue = Umsatz;
    return true;
  }
};

// One compiled expression over 1,000,000 rows.
void BM_ExpressionOverRows(benchmark::State& state) {
  // Built once outside the loop, so the timing covers evaluation and not compilation.
  TzrExpression e(u"IF(Kunde.Umsatz > 1000, Kunde.Umsatz * 1.19, Kunde.Umsatz - 1)");
  TRowContext ctx;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t r = 0; r < 1000000; ++r) {
      ctx.Umsatz = TzrValue::FromDecimal(r * 137);
      sum += e.Evaluate(&ctx).D;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ExpressionOverRows)->Unit(benchmark::kMillisecond);

std::u16string CsvText(int rows) {
  std::u16string t = u"Nr;Name;Betrag;Datum\n";
  for (int r = 0; r < rows; ++r) {
    // Row 1234 becomes 1234;"Kunde 257";1234,34;02.03.2025. The day stays within 1 to 9, which is
    // why a fixed 0 can precede it.
    std::string line = std::to_string(r) + ";\"Kunde " + std::to_string(r % 977) + "\";" + std::to_string(r % 10000) +
                       "," + std::to_string(r % 100) + ";0" + std::to_string(1 + r % 9) + ".03.2025\n";
    // Widening char by char is correct only while the line is plain ASCII.
    t.append(line.begin(), line.end());
  }
  return t;
}

// 100,000 rows of four columns, types detected and converted.
void BM_CsvRead(benchmark::State& state) {
  const std::u16string text = CsvText(100000);
  for (auto _ : state) benchmark::DoNotOptimize(TzrCsvDataSource::FromText(u"b", text)->RowCount());
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);

}  // namespace
