// Opening and saving a 10,000-page document (full rewrite, object streams, AES-256, incremental
// update after touching every page) and the raw cipher throughput.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"

namespace {

// Generates a large PDF in memory and times opening it, saving it in several ways, and the ciphers
// on their own. The document benchmarks all load the same generated bytes. Some open the document
// once before the loop and time only the save; others open it within the loop. The page count sets
// the size of the generated file and thereby the scale of the document figures.
constexpr int kPages = 10000;

// A classic file: catalog, page tree, then per page a page dictionary and its content.
const TBytes& TenThousandPages() {
  // Built on the first call and then shared. When that call falls inside a timed loop, as it can
  // in BM_OpenPageCount, the first pass includes the building.
  static const TBytes bytes = [] {
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    // Objects are numbered in the order they are added, and the offset is recorded before the text
    // is appended.
    auto add = [&](const std::string& body) {
      offsets.push_back(s.size());
      s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    // The numbers are foretold before the objects exist: page i is 3 + 2i and its content 4 + 2i,
    // so page 0 is 3 and 4, and page 9999 is 20001 and 20002. Adding an object in between would
    // break these references.
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    add("<</Type/Pages/Count " + std::to_string(kPages) + "/Kids[" + kids + "]>>");
    for (int i = 0; i < kPages; ++i) {
      add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents " + std::to_string(4 + 2 * i) + " 0 R>>");
      std::string content = "BT /F1 12 Tf 72 712 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
      add("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[24];
    for (size_t off : offsets) {
      // An entry is 20 bytes, here ending in carriage return and line feed with no space before
      // them; with the closing zero it fits the 24-byte buffer.
      std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", off);
      s += line;
    }
    s += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return TBytes(s.begin(), s.end());
  }();
  return bytes;
}

// Opening is lazy: only the cross-reference table and the page tree are read.
void BM_OpenPageCount(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(TenThousandPages());
    benchmark::DoNotOptimize(doc->PageCount());
  }
}
BENCHMARK(BM_OpenPageCount)->Unit(benchmark::kMillisecond);

void BM_SaveFull(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(TenThousandPages());
  TpdfSaveOptions opt;
  // The benchmark argument switches object streams: 0 is off, 1 is on.
  opt.ObjectStreams = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(doc->SaveToBytes(opt));
}
BENCHMARK(BM_SaveFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveFullAes256(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(TenThousandPages());
  // Set once before the loop; the timed part is the save that follows from it.
  doc->SetEncryption("", "owner", {});
  for (auto _ : state) benchmark::DoNotOptimize(doc->SaveToBytes());
}
BENCHMARK(BM_SaveFullAes256)->Unit(benchmark::kMillisecond);

void BM_SaveIncrementalAllPagesLoaded(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(TenThousandPages());
  // Fetches every page's dictionary before timing starts, so that the save meets a fully loaded
  // document of which only page 0 was changed.
  for (int i = 0; i < doc->PageCount(); ++i) doc->GetPage(i)->Dict();
  doc->GetPage(0)->SetRotate(90);
  // The same document is saved in each pass, so work done only on a first save is spread over all
  // of them.
  for (auto _ : state) benchmark::DoNotOptimize(doc->SaveToBytes(TpdfSaveOptions::Incremental()));
}
BENCHMARK(BM_SaveIncrementalAllPagesLoaded)->Unit(benchmark::kMillisecond);

// What an edit costs from opening to the first incremental save: every page read, one changed.
void BM_OpenEditSaveIncremental(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(TenThousandPages());
    for (int i = 0; i < doc->PageCount(); ++i) doc->GetPage(i)->Dict();
    doc->GetPage(0)->SetRotate(90);
    benchmark::DoNotOptimize(doc->SaveToBytes(TpdfSaveOptions::Incremental()));
  }
}
BENCHMARK(BM_OpenEditSaveIncremental)->Unit(benchmark::kMillisecond);

void BM_AesCbc(benchmark::State& state) {
  // A 32-byte key selects AES-256.
  TpdfAes aes(TBytes(32, 7));
  TBytes data(1 << 20, 0x5A), iv(16, 1);
  for (auto _ : state) benchmark::DoNotOptimize(aes.DecryptCbc(aes.EncryptCbc(data, iv, true), iv, true));
  // Each pass encrypts and then decrypts the 1 MiB block, hence the factor 2; the reported rate is
  // the mean of both directions.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_AesCbc);

void BM_Rc4(benchmark::State& state) {
  TBytes key(16, 3), data(1 << 20, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(PdfRc4(key, data));
  // Only one pass over the data per iteration here, so there is no doubling as for AES.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Rc4);

}  // namespace
