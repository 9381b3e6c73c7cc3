// Full-text search: one 1,000-page document and a folder of 200 files of 20 pages, with and
// without the folder index, beside pdfgrep on the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/BenchPdf.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Search.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Times text search in one long PDF and in a folder of PDFs through the library, then the same
// jobs through pdfgrep as a shell command. Both sides take their paths from one fixture that is
// built on first use. Without an index, opening or listing the files falls inside the timed loop,
// as it does for the external tool. The two index benchmarks write to the same index file, but the
// searching one builds its own first and so does not rely on the other having run.
void Write(const std::string& APath, const std::string& AData) { WriteAllBytes(APath, TBytes(AData.begin(), AData.end())); }

// The long document and the folder, removed when the program ends.
struct TBenchFiles {
  // Root must stay the first member, because Long and Folder are initialised from it. The process
  // id keeps two runs at the same time apart.
  std::string Root = "/tmp/zefpdf_search_bench_" + std::to_string(getpid());
  std::string Long = Root + "/long.pdf";
  std::string Folder = Root + "/folder";
  TBenchFiles() {
    // Creates Root and Folder on the way, so the write of the long file finds its directory.
    fs::create_directories(Folder + "/sub");
    Write(Long, BenchTextDocument(1000));
    std::string small = BenchTextDocument(20);
    // Even numbers land in the folder itself and odd ones in sub (0.pdf, sub/1.pdf), 100 files in
    // each, so a search has to descend to see all 200.
    for (int i = 0; i < 200; ++i) Write(Folder + (i % 2 ? "/sub/" : "/") + std::to_string(i) + ".pdf", small);
  }
  ~TBenchFiles() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing; an exception leaving a
    // destructor would end the program.
    fs::remove_all(Root, ec);
  }
};

const TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

void BM_SearchDocument(benchmark::State& state) {
  size_t hits = 0;
  TpdfSearchOptions o;
  o.MaxHits = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromFile(Files().Long);
    hits = PdfSearchDocument(doc.get(), "strasse", o, Files().Long).size();
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfgrepDocument(benchmark::State& state) {
  const std::string cmd = "pdfgrep -c -i 'straße' " + Files().Long + " > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) > 1) state.SkipWithError("pdfgrep failed");
}
BENCHMARK(BM_PdfgrepDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchFolderWithoutIndex(benchmark::State& state) {
  std::vector<std::string> errors;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PdfSearchFiles(PdfFindPdfFiles(Files().Folder, true), "strasse", TpdfSearchOptions::Default(), nullptr, errors));
}
BENCHMARK(BM_SearchFolderWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfgrepFolder(benchmark::State& state) {
  const std::string cmd = "pdfgrep -r -c -i 'straße' " + Files().Folder + " > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) > 1) state.SkipWithError("pdfgrep failed");
}
BENCHMARK(BM_PdfgrepFolder)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildIndex(benchmark::State& state) {
  int32_t words = 0;
  for (auto _ : state) {
    TpdfSearchIndex index(Files().Folder);
    index.Update();
    index.SaveToFile(TpdfSearchIndex::DefaultFileName(Files().Folder));
    words = index.WordCount();
  }
  state.counters["words"] = words;
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchFolderWithIndex(benchmark::State& state) {
  std::string file = TpdfSearchIndex::DefaultFileName(Files().Folder);
  {
    // This index goes out of scope before the timing starts, so the loop can get its data from the
    // saved file alone.
    TpdfSearchIndex index(Files().Folder);
    index.Update();
    index.SaveToFile(file);
  }
  for (auto _ : state) {
    // What the panel does: load, bring up to date (nothing changed), save, search.
    TpdfSearchIndex index(Files().Folder);
    index.LoadFromFile(file);
    index.Update();
    index.SaveToFile(file);
    benchmark::DoNotOptimize(index.Search("strasse"));
  }
}
BENCHMARK(BM_SearchFolderWithIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
