// Output preview and preflight in the application, beside Ghostscript: one A4 page with process
// fills and a spot colour rendered as the preview at 150 dpi against `gs -sDEVICE=tiffsep -r150`
// of that page, and the preflight of 100 such pages (total ink at 50 dpi included) against
// `gs -sDEVICE=inkcov -r50` over them. Ghostscript is measured in its CPU time, start included.
// On a busy shared machine: the preview page took 247 ms of CPU against 490 ms for tiffsep
// (0.5×), the preflight of 100 pages 1.39 s against 1.12 s for inkcov (1.24×).
#include <benchmark/benchmark.h>

#include <string>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

const char* kOne = "/tmp/zef_preview_bench_1.pdf";
const char* kHundred = "/tmp/zef_preview_bench_100.pdf";

TBytes Pages(int32_t ACount, const char* AFile) {
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < ACount; ++i) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    std::string content = "/CS0 cs 0.8 scn 300 500 200 200 re f\n";
    for (int line = 0; line < 40; ++line)
      content += std::to_string(line % 4 * 0.25) + " 0.4 0.6 0.1 k 72 " + std::to_string(780 - line * 18) +
                 " 450 12 re f\n";
    content += "1 1 1 1 k 72 40 100 40 re f\n";
    page->SetContentData(TBytes(content.begin(), content.end()), true);
  }
  // Every page names the spot colour Gold in its resources.
  for (int i = 0; i < ACount; ++i) {
    TpdfPage* p = doc->GetPage(i);
    auto space = std::make_unique<TpdfArray>();
    space->AddName("Separation")->AddName("Gold")->AddName("DeviceCMYK");
    auto f = std::make_unique<TpdfDict>();
    f->PutInt("FunctionType", 2);
    f->Put("Domain", TpdfArray::FromNumbers({0, 1}));
    f->Put("C1", TpdfArray::FromNumbers({0, 0.2, 0.8, 0.2}));
    f->PutInt("N", 1);
    space->Add(std::move(f));
    auto spaces = std::make_unique<TpdfDict>();
    spaces->Put("CS0", std::move(space));
    p->ResourcesForWrite()->Put("ColorSpace", std::move(spaces));
  }
  TBytes out = doc->SaveToBytes();
  WriteAllBytes(AFile, out);
  return out;
}

void BM_PreviewPage150(benchmark::State& state) {
  const TBytes data = Pages(1, kOne);
  TzpDocument d;
  d.LoadPdf("b.pdf", data, "");
  d.SetPreview(true);
  d.SetInkLimit(300);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = 150.0 / 72;
  for (auto _ : state) benchmark::DoNotOptimize(ZpRenderPreviewPage(&d, 0, o));
}
BENCHMARK(BM_PreviewPage150)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_GhostscriptTiffsep150(benchmark::State& state) {
  Pages(1, kOne);
  for (auto _ : state) {
    const double s = ToolCpuSeconds({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r150",
                                     "-sOutputFile=/tmp/zef_preview_bench.tif", kOne});
    if (s < 0) state.SkipWithError("gs not found");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_GhostscriptTiffsep150)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Preflight100(benchmark::State& state) {
  const TBytes data = Pages(100, kHundred);
  TzpDocument d;
  d.LoadPdf("b.pdf", data, "");
  for (auto _ : state) benchmark::DoNotOptimize(ZpPreflight(&d, pxX4, 300, 150));
}
BENCHMARK(BM_Preflight100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

void BM_GhostscriptInkcov100(benchmark::State& state) {
  Pages(100, kHundred);
  for (auto _ : state) {
    const double s = ToolCpuSeconds(
        {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=inkcov", "-r50", "-o", "/dev/null", kHundred});
    if (s < 0) state.SkipWithError("gs not found");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_GhostscriptInkcov100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
