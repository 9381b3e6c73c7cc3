// The page view's hot paths on a generated 500-page text document: showing the first page at fit
// width (load, layout and rendering the visible page) and one 512 × 512 tile at zoom 8, each side
// by side with pdftoppm making the same pixels (counter "ratio": ours / poppler's, CPU time).
#include <benchmark/benchmark.h>

#include <ctime>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

const TBenchFile& Document() {
  static TBenchFile file("pageview", [] { return BenchTextDocument(500); });
  return file;
}

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_FirstPageAtFitWidth(benchmark::State& state) {
  Application().Initialize();
  const TBytes data = ReadAllBytes(Document().Path());
  double ours = 0;
  int32_t width = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    TForm form(nullptr);
    form.SetClientWidth(800);
    form.SetClientHeight(1000);
    auto* view = new TzpPageView(&form);
    view->SetParent(&form);
    view->SetAlign(TAlignLayout::Client);
    TzpDocument doc;
    doc.LoadPdf("bench.pdf", data, "");
    view->SetDocument(&doc);
    view->RenderVisibleNow();
    benchmark::DoNotOptimize(view->RenderedCount());
    width = static_cast<int32_t>(view->PageRect(0).Width());
    ours += CpuNow() - t0;
  }
  // The same first page at the same width from poppler.
  const double poppler = ToolCpuSeconds({"pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", std::to_string(width),
                                         "-scale-to-y", "-1", "-png", Document().Path(), "/tmp/zefpdf_pv_bench"});
  std::remove("/tmp/zefpdf_pv_bench-001.png");
  std::remove("/tmp/zefpdf_pv_bench-1.png");
  if (poppler > 0) state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / poppler;
}
BENCHMARK(BM_FirstPageAtFitWidth)->Unit(benchmark::kMillisecond);

void BM_TileAtZoomEight(benchmark::State& state) {
  TzpDocument doc;
  doc.LoadPdf("bench.pdf", ReadAllBytes(Document().Path()), "");
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 8 * 4.0 / 3;
  const TRect tile{1024, 1024, 1536, 1536};
  double ours = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    benchmark::DoNotOptimize(PdfRenderPageRect(doc.Renderer(), 0, o, tile));
    ours += CpuNow() - t0;
  }
  const double poppler = ToolCpuSeconds({"pdftoppm", "-f", "1", "-l", "1", "-r", "768", "-x", "1024", "-y", "1024",
                                         "-W", "512", "-H", "512", "-png", Document().Path(), "/tmp/zefpdf_pv_tile"});
  std::remove("/tmp/zefpdf_pv_tile-001.png");
  std::remove("/tmp/zefpdf_pv_tile-1.png");
  if (poppler > 0) state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / poppler;
}
BENCHMARK(BM_TileAtZoomEight)->Unit(benchmark::kMillisecond);

}  // namespace
