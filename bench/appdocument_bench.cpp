// One outermost change of the application document (its undo snapshot is a full save of the
// PDF) on a generated 500-page file, beside qpdf rewriting the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"

namespace {

constexpr int kPages = 500;

// Each page with its own text content, the file as loaded from disk.
const TBytes& FiveHundredPages() {
  static const TBytes bytes = [] {
    auto pdf = TpdfDocument::Create();
    for (int i = 0; i < kPages; ++i) {
      TpdfPage* page = pdf->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
      const std::string ops = "BT /Helv 12 Tf 72 720 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
      page->SetContentData(TBytes(ops.begin(), ops.end()), true);
    }
    return pdf->SaveToBytes();
  }();
  return bytes;
}

void BM_OutermostChange(benchmark::State& state) {
  TzpDocument doc;
  doc.LoadPdf("bench.pdf", FiveHundredPages(), "");
  int32_t turn = 0;
  for (auto _ : state) {
    // Snapshot at BeginChange, undo push and notification at EndChange.
    ZpRotatePages(doc, {turn++ % kPages}, 90);
  }
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_OutermostChange)->Unit(benchmark::kMillisecond);

// `qpdf in.pdf out.pdf` on the same bytes: its CPU time, process start included; compare
// with the CPU column above.
void BM_QpdfRewrite(benchmark::State& state) {
  const std::string in = "/tmp/zefpdf-bench-appdoc-in.pdf", out = "/tmp/zefpdf-bench-appdoc-out.pdf";
  WriteAllBytes(in, FiveHundredPages());
  for (auto _ : state) {
    const double seconds = ToolCpuSeconds({"qpdf", in, out});
    if (seconds < 0) {
      state.SkipWithError("qpdf not found");
      break;
    }
    state.SetIterationTime(seconds);
  }
  ::unlink(in.c_str());
  ::unlink(out.c_str());
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
