// Text of a 1,000-page document: our extraction against pdftotext -raw on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/BenchPdf.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Text.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr int kPages = 1000;
constexpr int kLines = 55;

const char* kWords[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "Gr\xfc\xdf" "e", "Stra\xdf" "e", "\xc4rger",
                        "consectetur", "adipiscing", "elit,", "sed", "do", "eiusmod", "tempor", "\xfc" "ber"};

// A classic PDF: every page has its own content stream of kerned TJ lines in Helvetica
// and Times (WinAnsiEncoding), like a typeset report.
std::string MakeDocument() {
  TBenchPdf pdf;
  auto obj = [&](const std::string& body) { pdf.Add(body); };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  obj("<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids +
      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /MediaBox [0 0 595 842] >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  unsigned seed = 1;
  for (int p = 0; p < kPages; ++p) {
    std::string c = "BT 12 TL 56 790 Td\n";
    for (int l = 0; l < kLines; ++l) {
      c += (l % 10 == 0) ? "/F2 11 Tf\n" : (l % 10 == 1 ? "/F1 10 Tf\n" : "");
      c += "[(";
      for (int w = 0; w < 11; ++w) {
        seed = seed * 1103515245 + 12345;
        c += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        c += (w % 3 == 2) ? ") -20 (" : " ";
      }
      c += ")] TJ T*\n";
    }
    c += "ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  return pdf.Finish();
}

// The document file, removed when the program ends.
const std::string& DocumentPath() {
  static TBenchFile file("text_bench", MakeDocument);
  return file.Path();
}

void BM_ZefDocumentText(benchmark::State& state) {
  const std::string& path = DocumentPath();
  size_t chars = 0;
  for (auto _ : state) {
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
      break;
    }
  }
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
