// Report script events: calls per second of a one-line before-print routine, straight through the
// binding and within a rendering of 10,000 data rows (the "events" counter).
// Measured on the shared 8-core build machine under load: about 610,000 event calls per second
// through the binding and 130,000 rendered rows with their event per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/rtl/zefRtl.Classes.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.Engine.h"
#include "report/rendering/zefReport.Rendering.Script.h"

namespace {

constexpr int kRows = 10000;
const char* const kScript = "var n: Integer;\nprocedure Zaehlen(B: Variant); begin n := n + 1 end;\nbegin end.";

std::unique_ptr<TzrReport> RowReport() {
  auto r = std::make_unique<TzrReport>();
  auto src = std::make_shared<TzrMemoryDataSource>(u"d");
  src->AddField(u"n", zftInteger);
  for (int i = 1; i <= kRows; ++i) src->AddRow({TzrHostValue(i)});
  r->RegisterDataSource(src);
  TzrPage* page = r->AddPage("seite");
  TzrBand* data = page->AddBand(bkMasterData, 5000, "daten");
  data->FDataSource = "d";
  data->FOnBeforePrint = "Zaehlen";
  auto* t = static_cast<TzrTextObject*>(data->AddObject(&TzrTextObject::Create, "zahl"));
  t->SetBounds(0, 0, 40000, 5000);
  t->SetText("[d.n]");
  r->FScript = kScript;
  return r;
}

void BM_EventCalls(benchmark::State& state) {
  auto report = RowReport();
  TzrBand* band = report->GetPage(0)->GetBand(0);
  int64_t events = 0;
  for (auto _ : state) {
    TzrReportScript script(
        *report, [](const std::u16string&) { return TzrValue::Null(); }, [] { return 1; }, [] { return 1; },
        [] { return 0; }, true);
    script.RunMain();
    for (int i = 0; i < kRows; ++i) script.BeforePrint(*band);
    events += kRows;
  }
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

void BM_RenderWithEvents(benchmark::State& state) {
  ZrUseReportScript();
  auto report = RowReport();
  int64_t events = 0;
  for (auto _ : state) {
    auto result = TzrRenderEngine::Render(report.get(), 46000);
    benchmark::DoNotOptimize(result);
    events += kRows;
  }
  ZrSetScriptFactory(nullptr);
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_EventCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWithEvents)->Unit(benchmark::kMillisecond)->Iterations(3);
