// The thumbnail panel on a generated 1,000-page text document: from the first refresh until
// every thumbnail of the first screen is rendered (the timer driven on the manual clock), side
// by side with pdftoppm making the same pages at 160 wide (counter "ratio": ours / poppler's,
// CPU time).
#include <benchmark/benchmark.h>

#include <ctime>

#include "app/document/zefPDFApp.Document.h"
#include "app/window/zefPDFApp.Panels.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

const TBenchFile& Document() {
  static TBenchFile file("thumbpanel", [] { return BenchTextDocument(1000); });
  return file;
}

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

class THost : public TzpHost {
 public:
  TzpDocument* Doc = nullptr;
  TzpDocument* ActiveDocument() override { return Doc; }
  TzpPageView* ActiveView() override { return nullptr; }
  void Execute(const std::string&) override {}
  void OpenData(const std::string&, const TBytes&) override {}
  void ShowError(const std::string&) override {}
};

void BM_ThumbnailsFirstScreen(benchmark::State& state) {
  Application().Initialize();
  TFmxClock::SetManual(true);
  const TBytes data = ReadAllBytes(Document().Path());
  double ours = 0;
  int32_t shown = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    TzpDocument doc;
    doc.LoadPdf("bench.pdf", data, "");
    THost host;
    host.Doc = &doc;
    TzpThumbPanel panel(nullptr, &host);
    panel.SetBounds(0, 0, 220, 830);
    panel.Refresh(true);
    while (panel.Timer()->Enabled()) TFmxClock::Advance(20);
    shown = panel.RenderedCount();
    ours += CpuNow() - t0;
  }
  TFmxClock::SetManual(false);
  state.counters["pages"] = shown;
  const double poppler = ToolCpuSeconds({"pdftoppm", "-f", "1", "-l", std::to_string(shown), "-scale-to", "160",
                                         "-png", Document().Path(), "/tmp/zefpdf_thumb_bench"});
  for (int32_t i = 1; i <= shown; ++i) {
    for (const char* fmt : {"/tmp/zefpdf_thumb_bench-%d.png", "/tmp/zefpdf_thumb_bench-%02d.png",
                            "/tmp/zefpdf_thumb_bench-%03d.png", "/tmp/zefpdf_thumb_bench-%04d.png"}) {
      char name[64];
      std::snprintf(name, sizeof name, fmt, i);
      std::remove(name);
    }
  }
  if (poppler > 0) state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / poppler;
}
BENCHMARK(BM_ThumbnailsFirstScreen)->Unit(benchmark::kMillisecond);

}  // namespace
