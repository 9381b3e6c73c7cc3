// The print dialog's preview on a generated 500-page text document: the time from opening the
// dialog to its first drawn sheet, and one refresh when the pages-per-sheet choice changes
// (planning every sheet, rendering only the shown one's pages at 48 dpi).
//
// Measured on the shared build machine (load about 3, RelWithDebInfo): 80 ms from opening the
// dialog to the first drawn sheet; 249 ms a refresh when the pages-per-sheet choice changes
// (2, 4, 6, 9, 16 in turn; 250 sheets at 2 a sheet).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/document/zefPDFApp.Document.h"
#include "app/print/zefPDFApp.PrintForm.h"
#include "app/services/zefPDFApp.Settings.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

const TBenchFile& Document() {
  static TBenchFile file("printpreview", [] { return BenchTextDocument(500); });
  return file;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Prepare() {
  static const std::string dir = "/tmp/zef-printpreview-bench-" + std::to_string(getpid());
  static bool once = [] {
    std::filesystem::create_directories(dir);
    ZpSetProgramArgs({"zefPDF", "--config=" + dir});
    ZpSettings();
    Application().Initialize();
    return true;
  }();
  (void)once;
}

void BM_OpenToFirstSheet500Pages(benchmark::State& state) {
  Prepare();
  const TBytes data = ReadAllBytes(Document().Path());
  for (auto _ : state) {
    TzpDocument doc;
    doc.LoadPdf("bench.pdf", data, "");
    const double t0 = Now();
    ZpShowPrintDialog(&doc, 0, nullptr, true, paNormal);
    const bool ok = ZpPrintDialog()->TestPreviewOk();
    state.SetIterationTime(Now() - t0);
    if (!ok) state.SkipWithError("no sheet drawn");
    ZpPrintDialog()->CancelClick();
    Application().ProcessMessages();
  }
}
BENCHMARK(BM_OpenToFirstSheet500Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_RefreshOnPagesPerSheet500Pages(benchmark::State& state) {
  Prepare();
  TzpDocument doc;
  doc.LoadPdf("bench.pdf", ReadAllBytes(Document().Path()), "");
  ZpShowPrintDialog(&doc, 0, nullptr, true, paMultiple);
  TzpPrintForm* f = ZpPrintDialog();
  int32_t choice = 0;
  for (auto _ : state) {
    choice = (choice + 1) % 5;  // 2, 4, 6, 9, 16 a sheet in turn
    const double t0 = Now();
    f->TestSet("problatt", std::to_string(choice));
    state.SetIterationTime(Now() - t0);
  }
  state.counters["sheets"] = f->SheetCount();
  f->CancelClick();
  Application().ProcessMessages();
}
BENCHMARK(BM_RefreshOnPagesPerSheet500Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
