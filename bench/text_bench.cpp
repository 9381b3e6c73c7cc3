// Text of a 1,000-page document: our extraction against pdftotext -raw on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/BenchPdf.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Compares in-process text extraction with the pdftotext tool on one generated document. Both
// benchmarks get the path from DocumentPath, which creates the file on first use and calls it up
// before their loops start, so generating it is not timed.
constexpr int kPages = 1000;

// The document file, removed when the program ends.
const std::string& DocumentPath() {
  static TBenchFile file("text_bench", [] { return BenchTextDocument(kPages); });
  return file.Path();
}

void BM_ZefDocumentText(benchmark::State& state) {
  const std::string& path = DocumentPath();
  size_t chars = 0;
  for (auto _ : state) {
    // Reading the file belongs to the measured work, since pdftotext has to read it too.
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(path), "");
    std::string text = PdfDocumentText(doc.get());
    chars = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(chars);
}
BENCHMARK(BM_ZefDocumentText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Pdftotext(benchmark::State& state) {
  const std::string cmd = "pdftotext -raw -enc UTF-8 " + DocumentPath() + " /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("pdftotext failed");
      // SkipWithError does not leave the loop by itself, and leaving it early is allowed only
      // after that call.
      break;
    }
  }
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
