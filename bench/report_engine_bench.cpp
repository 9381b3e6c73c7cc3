// The render engine over a grouped report of 100,000 CSV rows, without and with the Skia text
// measurer (pages per second in the "pages" counter).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "platform/rtl/zefRtl.Classes.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

namespace {

// Writes a CSV file of orders once, describes a report that groups it by customer, and times the
// rendering of that report. Run is shared by both benchmarks, which differ only in the text
// measurer they pass, null or Skia. The report definition is built before the loop and reused by
// each iteration.
const std::string& CsvFile() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "zef_report_engine_bench.csv").string();
    std::string text = "kunde;datum;betrag\n";
    for (int i = 0; i < 100000; ++i) {
      char line[64];
      // Row 501 gives "Kunde 001;26.10.2025;3537,01". Dividing by 500 keeps a customer's rows
      // together, 200 customers with 500 rows each, as grouping needs. Days stop at 28, so each
      // date exists in its month.
      std::snprintf(line, sizeof line, "Kunde %03d;%02d.%02d.2025;%d,%02d\n", i / 500, 1 + i % 28, 1 + i % 12,
                    (i * 37) % 5000, i % 100);
      text += line;
    }
    // The stream is a local of the initializer and is gone before the path is handed out, so the
    // report opens a finished file.
    TFileStream out(p, fmCreate);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return p;
  }();
  return path;
}

std::unique_ptr<TzrReport> GroupedReport() {
  auto r = std::make_unique<TzrReport>();
  // The name "orders" is repeated in the group condition, in the data source of the band and in
  // the bracketed expressions; rename them together.
  r->AddCsvSource("orders", CsvFile());
  TzrPage* page = r->AddPage("seite");
  auto text = [](TzrBand* ABand, const std::string& AText, int64_t ALeft, int64_t AWidth) {
    // The cast holds because the object comes from TzrTextObject::Create. The pointer is returned
    // so that callers can set bold type or a number format on it.
    auto* t = static_cast<TzrTextObject*>(ABand->AddObject(&TzrTextObject::Create));
    t->SetBounds(ALeft, 0, AWidth, 5000);
    t->SetText(AText);
    t->FCanGrow = true;
    return t;
  };
  text(page->AddBand(bkPageHeader, 8000), "[Title] [Date]", 0, 120000);
  TzrBand* group = page->AddBand(bkGroupHeader, 7000);
  group->FCondition = "orders.kunde";
  text(group, "Kunde [orders.kunde]", 0, 120000)->FBold = true;
  TzrBand* data = page->AddBand(bkMasterData, 5000);
  data->FDataSource = "orders";
  text(data, "[orders.datum]", 0, 40000);
  text(data, "[orders.betrag]", 50000, 40000)->FDisplayFormat = "#,##0.00";
  TzrBand* footer = page->AddBand(bkGroupFooter, 6000);
  text(footer, "Summe [SUM(orders.betrag)]", 0, 120000)->FDisplayFormat = "#,##0.00";
  text(page->AddBand(bkPageFooter, 6000), "Seite [Page] von [TotalPages]", 0, 120000);
  text(page->AddBand(bkReportSummary, 6000), "Gesamt [SUM(orders.betrag)]", 0, 120000)->FDisplayFormat = "#,##0.00";
  return r;
}

void Run(benchmark::State& state, TzrTextMeasurer* AMeasurer) {
  auto report = GroupedReport();
  int64_t pages = 0;
  for (auto _ : state) {
    auto result = TzrRenderEngine::Render(report.get(), 46000, AMeasurer);
    // Pages add up over the iterations, and the rate counter turns the sum into pages per second.
    pages += result->Count();
    benchmark::DoNotOptimize(result);
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

void BM_GroupedReport(benchmark::State& state) { Run(state, nullptr); }

void BM_GroupedReportMeasured(benchmark::State& state) {
  // Lives on this frame for the whole of Run, which receives only a pointer to it.
  TzrSkiaTextMeasurer m;
  Run(state, &m);
}

}  // namespace

// One iteration is one complete rendering of all the rows, so the figure is not averaged over
// several passes.
BENCHMARK(BM_GroupedReport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupedReportMeasured)->Unit(benchmark::kMillisecond)->Iterations(1);
