// The main window opening a generated 500-page document: from OpenBytes (busy panel, worker,
// new tab with its view in the dock manager) to the first page painted, side by side with
// pdftoppm rendering page 1 (counter "ratio": ours / poppler's, CPU time).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.Main.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

const TBenchFile& Document() {
  static TBenchFile file("mainwindow", [] { return BenchTextDocument(500); });
  return file;
}

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_OpenBytesToFirstPagePainted(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application().Initialize();
  const TBytes data = ReadAllBytes(Document().Path());
  TzpMainForm form(nullptr);
  double ours = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    form.OpenBytes("bench.pdf", data, "");
    TzpPageView* view = form.ActiveTab()->View;
    view->RenderVisibleNow();
    benchmark::DoNotOptimize(view->RenderedCount());
    ours += CpuNow() - t0;
    state.PauseTiming();
    form.CloseTab(form.ActiveTab());
    while (TThread::CheckSynchronize()) {
    }
    state.ResumeTiming();
  }
  const double poppler = ToolCpuSeconds({"pdftoppm", "-f", "1", "-l", "1", "-png", Document().Path(),
                                         "/tmp/zefpdf_mw_bench"});
  std::remove("/tmp/zefpdf_mw_bench-001.png");
  std::remove("/tmp/zefpdf_mw_bench-1.png");
  if (poppler > 0) state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / poppler;
}
BENCHMARK(BM_OpenBytesToFirstPagePainted)->Unit(benchmark::kMillisecond);

}  // namespace
