// Optimising and linearising a 1,000-page file with one shared font and a repeated footer
// stream per page. For comparison on the same file (written next to the program by the
// first run): `qpdf --linearize` and `qpdf --object-streams=generate --compress-streams=y
// --recompress-flate --compression-level=9`.
// Measured on 2 busy cores: optimise 21 ms CPU, 399,012 -> 107,993 bytes (qpdf: 120 ms CPU,
// 267,506 bytes); linearise 29 ms CPU, 415,597 bytes (qpdf --linearize: 220 ms CPU, 485,702).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Linearize.h"
#include "pdf/tools/zefPdf.Optimize.h"

namespace {

constexpr int kPages = 1000;

const TBytes& ThousandPages() {
  static const TBytes bytes = [] {
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body) {
      offsets.push_back(s.size());
      s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += std::to_string(4 + 3 * i) + " 0 R ";
    add("<</Type/Pages/Count " + std::to_string(kPages) + "/Kids[" + kids + "]>>");
    add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    const std::string footer = "BT /F1 8 Tf 72 30 Td (Vertraulich - nur intern) Tj ET";
    for (int i = 0; i < kPages; ++i) {
      add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</Font<</F1 3 0 R/F2 3 0 R>>>>/Contents[" +
          std::to_string(5 + 3 * i) + " 0 R " + std::to_string(6 + 3 * i) + " 0 R]>>");
      std::string content = "BT /F1 12 Tf 72 712 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
      add("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
      add("<</Length " + std::to_string(footer.size()) + ">>\nstream\n" + footer + "\nendstream");
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[24];
    for (size_t off : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", off);
      s += line;
    }
    s += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    if (FILE* f = std::fopen("optimize_bench_input.pdf", "wb")) {
      std::fwrite(s.data(), 1, s.size(), f);
      std::fclose(f);
    }
    return TBytes(s.begin(), s.end());
  }();
  return bytes;
}

void BM_Optimize1000Pages(benchmark::State& state) {
  const TBytes& in = ThousandPages();
  size_t size = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(in);
    TpdfOptimizeReport report;
    size = PdfOptimize(doc.get(), TpdfOptimizeOptions::Default(), report).size();
  }
  state.counters["bytes_in"] = static_cast<double>(in.size());
  state.counters["bytes_out"] = static_cast<double>(size);
}
BENCHMARK(BM_Optimize1000Pages)->Unit(benchmark::kMillisecond);

void BM_Linearize1000Pages(benchmark::State& state) {
  const TBytes& in = ThousandPages();
  size_t size = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(in);
    size = PdfLinearize(doc.get()).size();
  }
  state.counters["bytes_out"] = static_cast<double>(size);
}
BENCHMARK(BM_Linearize1000Pages)->Unit(benchmark::kMillisecond);

}  // namespace
