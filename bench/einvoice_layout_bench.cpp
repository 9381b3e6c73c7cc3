// Invoice capture layouts: EiPdfLayout of a 500-page text-heavy document against
// pdftotext -bbox-layout on the same file, and TeiDocumentLayout::Build of 100,000 items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchPdf.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Measures layout extraction in two ways: from a generated PDF file, which is also given to an
// external program, and from text items made directly in memory. The PDF path includes reading and
// parsing the file in each pass, because the external program does that work too. Fixed seeds make
// the pages and the item order the same in every run.
constexpr int kPages = 500;
constexpr int kRows = 50;

// BM_LayoutBuild indexes this list with % 16, so shortening it would read past the end there.
const char* kWords[] = {"Rechnung", "Pos.", "Menge", "1.234,56", "Beratung", "Stunden", "MwSt", "19%",
                        "netto",    "brutto", "Summe", "EUR", "Lieferung", "Artikel", "0815", "Berlin"};

// Invoice-like pages: table rows of four cells in Helvetica with ruling lines between rows.
std::string MakeDocument() {
  TBenchPdf pdf;
  auto obj = [&](const std::string& body) { pdf.Add(body); };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  obj("<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids +
      "] /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  unsigned seed = 7;
  for (int p = 0; p < kPages; ++p) {
    std::string c = "0.5 w\n";
    for (int r = 0; r < kRows; ++r) {
      // Rows run from y = 800 down to 65, and the last ruling line is at 61, so all 50 fit on the
      // page.
      const int y = 800 - 15 * r;
      c += "BT /F1 9 Tf 50 " + std::to_string(y) + " Td (";
      for (int cell = 0; cell < 4; ++cell) {
        for (int w = 0; w < 3; ++w) {
          seed = seed * 1103515245 + 12345;
          // The higher bits are used because the low bits of such a generator repeat after a short
          // period.
          c += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
          c += ' ';
        }
        // Closes the cell's string, moves 130 to the right and opens the next one, giving cells at
        // x = 50, 180, 310 and 440. After the fourth cell an empty string is left open, which the
        // text after the loop closes.
        c += ") Tj 130 0 Td (";
      }
      c += ") Tj ET\n50 " + std::to_string(y - 4) + " m 560 " + std::to_string(y - 4) + " l S\n";
    }
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  return pdf.Finish();
}

const std::string& DocumentPath() {
  // The static file is set up at the first call and then shared by both benchmarks. Each asks for
  // the path before its loop, so the setup is not timed.
  static TBenchFile file("layout_bench", MakeDocument);
  return file.Path();
}

void BM_EiPdfLayout(benchmark::State& state) {
  const std::string& path = DocumentPath();
  int32_t lines = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(path), "");
    auto layout = EiPdfLayout(doc.get());
    lines = layout->LineCount();
    benchmark::DoNotOptimize(layout.get());
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_EiPdfLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftotextBboxLayout(benchmark::State& state) {
  // The work happens in a child process, which the benchmark's CPU time does not count, so real
  // time is the figure to compare.
  const std::string cmd = "pdftotext -bbox-layout " + DocumentPath() + " /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("pdftotext failed");
      break;
    }
  }
}
BENCHMARK(BM_PdftotextBboxLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 word items on 20 pages of 100 lines, in shuffled order.
void BM_LayoutBuild(benchmark::State& state) {
  std::vector<TeiTextItem> items;
  unsigned seed = 3;
  for (int p = 0; p < 20; ++p)
    for (int l = 0; l < 100; ++l)
      for (int w = 0; w < 50; ++w) {
        TeiTextItem it;
        it.Page = p;
        it.Text = kWords[(w + l) % 16];
        const double x = 20 + 11 * w, y = 800 - 7.5 * l;
        // Boxes are 9 wide at a pitch of 11, leaving gaps of 2 between words. They are 7.5 high at
        // a line pitch of 7.5, so neighbouring lines just touch.
        it.R = TeiRect::Create(x, y - 1.5, x + 9, y + 6);
        it.Baseline = y;
        it.FontSize = 7;
        items.push_back(it);
      }
  // A Fisher-Yates shuffle: each item swaps with one at position 0 to i. Shifting by 8 leaves 24
  // bits, enough to reach all 100,000 positions.
  for (size_t i = items.size() - 1; i > 0; --i) {
    seed = seed * 1103515245 + 12345;
    std::swap(items[i], items[(seed >> 8) % (i + 1)]);
  }
  for (auto _ : state) {
    TeiDocumentLayout layout;
    for (int p = 0; p < 20; ++p) layout.AddPage(595, 842);
    layout.Build(items);
    benchmark::DoNotOptimize(layout.LineCount());
  }
}
BENCHMARK(BM_LayoutBuild)->Unit(benchmark::kMillisecond);

}  // namespace
