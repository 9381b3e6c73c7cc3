// The steps of "--erfassen" on a printed invoice of 3 pages: layout of the PDF text, recognition,
// and the export per target (XRechnung UBL, CII, ZUGFeRD on the original pages).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "tests/app/CaptureTestSupport.h"

namespace {

// A settings folder of its own, so that no user's templates take part.
void UseBenchSettings() {
  static const bool once = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "zefpdf-capture-bench").string();
    std::filesystem::create_directories(dir);
    ZpSetProgramArgs({"zefPDF", "--config=" + dir});
    ZpSettings();
    return true;
  }();
  (void)once;
}

const TBytes& ThreePages() {
  static const TBytes pdf = [] {
    TzpInvoiceDraft d = zef::test::CompleteEditorDraft();
    d.Lines.clear();
    for (int32_t i = 1; i <= 90; ++i) d.Lines += "Position " + std::to_string(i) + "; 1; C62; 10,00; 19\n";
    return zef::test::PrintedInvoicePdf(d);
  }();
  return pdf;
}

void BM_CaptureLayout(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(ThreePages(), "");
  state.counters["Seiten"] = doc->PageCount();
  for (auto _ : state) benchmark::DoNotOptimize(EiPdfLayout(doc.get()));
}
BENCHMARK(BM_CaptureLayout)->Unit(benchmark::kMillisecond);

void BM_CaptureRecognize(benchmark::State& state) {
  UseBenchSettings();
  auto doc = TpdfDocument::LoadFromBytes(ThreePages(), "");
  auto layout = EiPdfLayout(doc.get());
  std::string note;
  for (auto _ : state) benchmark::DoNotOptimize(ZpRecognizeLayout(*layout, "rechnung.pdf", note));
}
BENCHMARK(BM_CaptureRecognize)->Unit(benchmark::kMillisecond);

void BM_CaptureExport(benchmark::State& state) {
  UseBenchSettings();
  auto draft = zef::test::CompleteCapture();
  const auto target = static_cast<TeiTarget>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ZpExportCapturedInvoice(*draft, target, ThreePages(), ""));
}
BENCHMARK(BM_CaptureExport)->Arg(etXRechnungUbl)->Arg(etXRechnungCii)->Arg(etZugferd)->Unit(benchmark::kMillisecond);

}  // namespace
