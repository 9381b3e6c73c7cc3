// 20,000 comments with replies over 100 pages: threads read, exported as XFDF, imported into
// a fresh document and flattened, the flattening beside qpdf's on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Comments.h"

namespace {

constexpr int kPages = 100;
constexpr int kPerPage = 200;  // half roots, half replies

std::unique_ptr<TpdfDocument> Blank() {
  auto doc = TpdfDocument::Create();
  for (int p = 0; p < kPages; ++p) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  return doc;
}

// Built once through the import, which is the path under test anyway.
const TBytes& Sample() {
  static const TBytes data = [] {
    std::string x = "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>\n";
    for (int p = 0; p < kPages; ++p)
      for (int k = 0; k < kPerPage / 2; ++k) {
        const std::string name = std::to_string(p) + "-" + std::to_string(k);
        const std::string rect = std::to_string(20 + (k % 10) * 50) + "," + std::to_string(40 + (k / 10) * 70);
        x += "<square page=\"" + std::to_string(p) + "\" rect=\"" + rect + ",60,100\" color=\"#FF8000\" name=\"r" +
             name + "\" title=\"Anna\" date=\"D:20240102030405Z\"><contents>Kommentar " + name + "</contents></square>\n";
        x += "<text page=\"" + std::to_string(p) + "\" rect=\"" + rect + ",60,100\" name=\"a" + name +
             "\" inreplyto=\"r" + name + "\" title=\"Bo\"><contents>Antwort</contents></text>\n";
      }
    x += "</annots></xfdf>\n";
    return TBytes(x.begin(), x.end());
  }();
  return data;
}

std::unique_ptr<TpdfDocument> Imported() {
  auto doc = Blank();
  PdfImportXfdf(doc.get(), Sample());
  return TpdfDocument::LoadFromBytes(doc->SaveToBytes());
}

void BM_ReadComments(benchmark::State& AState) {
  auto doc = Imported();
  for (auto _ : AState) benchmark::DoNotOptimize(PdfReadComments(doc.get()));
}
BENCHMARK(BM_ReadComments)->Unit(benchmark::kMillisecond);

void BM_ExportXfdf(benchmark::State& AState) {
  auto doc = Imported();
  for (auto _ : AState) benchmark::DoNotOptimize(PdfExportXfdf(doc.get(), "bench.pdf"));
}
BENCHMARK(BM_ExportXfdf)->Unit(benchmark::kMillisecond);

void BM_ImportXfdf(benchmark::State& AState) {
  for (auto _ : AState) {
    auto doc = Blank();
    benchmark::DoNotOptimize(PdfImportXfdf(doc.get(), Sample()));
  }
}
BENCHMARK(BM_ImportXfdf)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Each run flattens a fresh copy; the copy is made outside the timing.
void BM_FlattenAnnotations(benchmark::State& AState) {
  const TBytes saved = Imported()->SaveToBytes();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(saved);
    AState.ResumeTiming();
    benchmark::DoNotOptimize(PdfFlattenAnnotations(doc.get()));
  }
}
BENCHMARK(BM_FlattenAnnotations)->Unit(benchmark::kMillisecond);

// qpdf flattening the same file, for comparison (includes its parse and write).
void BM_QpdfFlattenAnnotations(benchmark::State& AState) {
  const std::string path = (std::filesystem::temp_directory_path() / "zef_comments_bench.pdf").string();
  const TBytes saved = Imported()->SaveToBytes();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), saved.size());
  const std::string cmd = "qpdf --flatten-annotations=all " + path + " " + path + ".out > /dev/null 2>&1";
  for (auto _ : AState)
    if (std::system(cmd.c_str()) != 0) AState.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfFlattenAnnotations)->Unit(benchmark::kMillisecond);

}  // namespace
