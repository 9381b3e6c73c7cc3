// Embedded files and metadata on documents with many attachments.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"

namespace {

// Builds a one-page document with n attachments of 1,000 bytes under distinct names, which the
// benchmarks use in different ways. Adding is timed as the whole construction, listing and
// extracting run on a copy that was saved and loaded again, and the metadata round trip needs only
// a single attachment.
std::unique_ptr<TpdfDocument> WithAttachments(int n) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TBytes data(1000, 'x');
  for (int i = 0; i < n; ++i)
    PdfAddAttachment(doc.get(), "datei-" + std::to_string(i) + ".txt", data, "text/plain", "", afrData, i % 2 == 0);
  return doc;
}

void BM_AddAttachments(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WithAttachments(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_AddAttachments)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListAndExtract(benchmark::State& state) {
  // The round trip through bytes makes the loop read attachments from a parsed file instead of the
  // objects just created.
  auto doc = TpdfDocument::LoadFromBytes(WithAttachments(static_cast<int>(state.range(0)))->SaveToBytes());
  for (auto _ : state) {
    auto list = PdfListAttachments(doc.get());
    TBytes data;
    benchmark::DoNotOptimize(PdfExtractAttachment(doc.get(), list.back().FileName, data));
  }
}
BENCHMARK(BM_ListAndExtract)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MetadataLoadSave(benchmark::State& state) {
  auto doc = WithAttachments(1);
  TpdfMetadata m;
  m.Title = "Titel";
  m.XmpExtra = "  <rdf:Description rdf:about=\"\" xmlns:a=\"urn:a\"><a:b>x</a:b></rdf:Description>";
  // Saved once before the loop so that the first Load already finds this title and the extra XMP
  // block.
  m.Save(doc.get(), true);
  for (auto _ : state) {
    TpdfMetadata r;
    r.Load(doc.get());
    r.Save(doc.get(), true);
  }
}
BENCHMARK(BM_MetadataLoadSave)->Unit(benchmark::kMicrosecond);

}  // namespace
