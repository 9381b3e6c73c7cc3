// Render copies of a report: every script pass copies the whole report.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "report/core/zefReport.Core.Model.h"

namespace {

// 200 pages, each with a title, a data band of ten text fields and a 30 KB image.
std::unique_ptr<TzrReport> MakeReport() {
  auto r = std::make_unique<TzrReport>();
  TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(30 * 1024, 0x5A);
  for (int p = 0; p < 200; ++p) {
    TzrPage* page = r->AddPage();
    page->AddBand(bkReportTitle, 20000)->AddObject(&TzrTextObject::Create)->SetProperty("text", "Titel");
    TzrBand* data = page->AddBand(bkMasterData, 8000);
    for (int t = 0; t < 10; ++t) {
      auto* text = static_cast<TzrTextObject*>(data->AddObject(&TzrTextObject::Create));
      text->SetText("[Kunde.Name] " + std::to_string(t));
      text->SetProperty("highlights", R"([{"condition":"Kunde.Umsatz < 0","color":"#FFFF0000"}])");
    }
    static_cast<TzrImageObject*>(data->AddObject(&TzrImageObject::Create))->LoadFromBytes(png, "logo.png");
  }
  return r;
}

void BM_CreateRenderCopy200Pages(benchmark::State& state) {
  const auto report = MakeReport();
  for (auto _ : state) {
    auto copy = report->CreateRenderCopy();
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_CreateRenderCopy200Pages)->Unit(benchmark::kMillisecond);

}  // namespace
