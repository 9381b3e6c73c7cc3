// Document comparison: two 1,000-page versions with 1 % of their lines changed, compared
// whole (text and pages, no rasters) and in the text alignment alone, beside diff --minimal
// over pdftotext dumps of the same files. On a busy eight-core machine the text alignment
// took about twice the CPU time of diff --minimal (64 ms against 32 ms, 500 changes found);
// the whole comparison (2.1 s) is mostly the text extraction of the 2,000 pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Compare.h"

namespace {

// 1,000 pages of 50 lines in Helvetica; with AChanged every hundredth line has one more word.
std::string Version(bool AChanged) {
  TBenchPdf pdf;
  pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < 1000; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  pdf.Add("<< /Type /Pages /Count 1000 /Kids [" + kids +
          "] /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 595 842] >>");
  pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  unsigned seed = 1;
  for (int p = 0; p < 1000; ++p) {
    std::string c = "BT /F1 10 Tf 14 TL 56 800 Td\n";
    for (int l = 0; l < 50; ++l) {
      c += "(" + std::to_string(p + 1) + "." + std::to_string(l + 1);
      for (int w = 0; w < 9; ++w) {
        seed = seed * 1103515245 + 12345;
        c += std::string(" ") + kBenchWords[(seed >> 16) % 5];  // ASCII words only
      }
      if (AChanged && p % 2 == 0 && l == 25) c += " neu";  // one line in a hundred
      c += ") Tj T*\n";
    }
    c += "ET\n";
    pdf.Add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * p) + " 0 R >>");
    pdf.Add("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  return pdf.Finish();
}

struct TFiles {
  TBenchFile Old{"compare_old", [] { return Version(false); }};
  TBenchFile New{"compare_new", [] { return Version(true); }};
  std::string OldText = Old.Path() + ".txt", NewText = New.Path() + ".txt";
  TFiles() {
    std::system(("pdftotext " + Old.Path() + " " + OldText).c_str());
    std::system(("pdftotext " + New.Path() + " " + NewText).c_str());
  }
  ~TFiles() {
    std::filesystem::remove(OldText);
    std::filesystem::remove(NewText);
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

void BM_CompareDocuments(benchmark::State& state) {
  auto oldDoc = TpdfDocument::LoadFromFile(Files().Old.Path());
  auto newDoc = TpdfDocument::LoadFromFile(Files().New.Path());
  TpdfCompareResult r;
  for (auto _ : state) r = PdfCompare(oldDoc.get(), newDoc.get(), nullptr);
  state.counters["changes"] = static_cast<double>(r.Text.size());
  state.counters["pairs"] = static_cast<double>(r.Pages.size());
}
BENCHMARK(BM_CompareDocuments)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CompareTextOnly(benchmark::State& state) {
  auto oldDoc = TpdfDocument::LoadFromFile(Files().Old.Path());
  auto newDoc = TpdfDocument::LoadFromFile(Files().New.Path());
  auto oldWords = PdfCollectWords(oldDoc.get()), newWords = PdfCollectWords(newDoc.get());
  size_t changes = 0;
  for (auto _ : state) changes = PdfCompareText(*oldWords, *newWords).size();
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_CompareTextOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MatchPagesOnly(benchmark::State& state) {
  auto oldDoc = TpdfDocument::LoadFromFile(Files().Old.Path());
  auto newDoc = TpdfDocument::LoadFromFile(Files().New.Path());
  auto oldWords = PdfCollectWords(oldDoc.get()), newWords = PdfCollectWords(newDoc.get());
  for (auto _ : state) benchmark::DoNotOptimize(PdfMatchPages(*oldWords, *newWords, 1000, 1000));
}
BENCHMARK(BM_MatchPagesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Page matching alone over 5,000 pages a side, each with 50 words of its own and 5 found on
// every page; the new version lost one page, gained one and changed every other page.
void BM_MatchPages5000(benchmark::State& state) {
  const int n = 5000;
  zef::pdf::compare::TDocWords oldWords, newWords;
  const char* common[] = {"der", "die", "und", "Seite", "Kopf"};
  for (int p = 0, q = 0; p < n; ++p) {
    std::vector<std::string> page(std::begin(common), std::end(common));
    for (int w = 0; w < 50; ++w) page.push_back(std::to_string(p) + "." + std::to_string(w));
    for (const std::string& w : page) oldWords.Words.push_back({w, p, 0, 1, 0});
    if (p == n / 3) continue;  // dropped
    if (p == n / 2) newWords.Words.push_back({"neu", q++, 0, 1, 0});  // a page of its own
    if (p % 2 == 0) page.push_back("geändert");
    for (const std::string& w : page) newWords.Words.push_back({w, q, 0, 1, 0});
    ++q;
  }
  size_t pairs = 0;
  for (auto _ : state) pairs = PdfMatchPages(oldWords, newWords, n, n).size();
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_MatchPages5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// diff --minimal over the text dumps, in the CPU time of the tool.
void BM_DiffMinimalOnDumps(benchmark::State& state) {
  for (auto _ : state) {
    const double s = ToolCpuSeconds({"diff", "--minimal", Files().OldText, Files().NewText});
    if (s < 0) state.SkipWithError("diff not found");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_DiffMinimalOnDumps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
