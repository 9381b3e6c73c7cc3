// One outermost change of the application document (its undo snapshot is a full save of the
// PDF) on a generated 500-page file, beside qpdf rewriting the same file; and search redaction
// of one term over 100 pages of 40 lines each, the term once per page, as one undo step.
// Measured on a shared, busy machine: search redaction of the 100 pages (100 areas) 63 to 81 ms CPU.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Redact.h"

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

const TBytes& HundredTextPages() {
  static const TBytes bytes = [] {
    TBenchPdf pdf;
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < 100; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    pdf.Add("<< /Type /Pages /Kids [" + kids + "] /Count 100 >>");
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < 100; ++i) {
      std::string ops = "BT /F1 10 Tf 12 TL 72 800 Td";
      for (int l = 0; l < 40; ++l)
        ops += l == 20 ? " (Vertrag mit der Firma Vertraulich GmbH, Seite " + std::to_string(i + 1) + ") '"
                       : " (Eine gewoehnliche Zeile Text ohne das gesuchte Wort, Nummer " + std::to_string(l) + ") '";
      ops += " ET";
      pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
              "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
      pdf.Add("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
    }
    const std::string file = pdf.Finish();
    return TBytes(file.begin(), file.end());
  }();
  return bytes;
}

void BM_SearchRedactHundredPages(benchmark::State& state) {
  int32_t areas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TzpDocument doc;
    doc.LoadPdf("bench.pdf", HundredTextPages(), "");
    state.ResumeTiming();
    areas = ZpSearchRedact(doc, {"vertraulich"}, {});  // the undo snapshot included
  }
  state.counters["pages"] = 100;
  state.counters["areas"] = areas;
}
BENCHMARK(BM_SearchRedactHundredPages)->Unit(benchmark::kMillisecond);

}  // namespace
