// Reading and writing the outline of a 5,000-page document whose every page has a bookmark
// going to a named destination, and listing 5,000 layers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Layers.h"
#include "pdf/write/zefPdf.Outline.h"

namespace {

// Each benchmark here builds its document in memory once and then times a single library call, so
// the setup stays out of the figures. The two outline benchmarks share a builder that writes plain
// page bookmarks through the library and afterwards patches them into named ones. The layer
// benchmark writes its catalog entries by hand instead of going through a writer.
constexpr int kPages = 5000;

std::unique_ptr<TpdfDocument> BookmarkedDocument() {
  auto doc = TpdfDocument::Create();
  std::vector<TBytes> keys;
  std::vector<TpdfObjectPtr> values;
  TpdfOutlineItem root("", -1);
  for (int i = 0; i < kPages; ++i) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    auto dest = std::make_unique<TpdfArray>();
    // The destination is the array [page /Fit], with the page given as an indirect reference of
    // generation 0.
    dest->Add(std::make_unique<TpdfRef>(page->Num(), 0));
    dest->AddName("Fit");
    keys.push_back(PdfBytes("Seite" + std::to_string(i)));
    values.push_back(std::move(dest));
    // Titles count from 1 but page indices and destination keys from 0: page 0 is titled "Seite 1"
    // and has the key "Seite0".
    root.Add("Seite " + std::to_string(i + 1), i, std::nan(""));
  }
  // This has to come before the patching loop below, which finds the items through the catalog's
  // Outlines entry.
  PdfWriteOutline(doc.get(), &root);
  auto names = std::make_unique<TpdfDict>();
  names->Put("Dests", PdfBuildNameTree(keys, std::move(values)));
  doc->Catalog()->Put("Names", std::move(names));
  // Every item goes to its page by name.
  TpdfDict* item = doc->DictDict(doc->DictDict(doc->Catalog(), "Outlines"), "First");
  // Follows the sibling chain until Next is missing. Items were added in page order, so the
  // running index i rebuilds the right key for each one.
  for (int i = 0; item; ++i, item = doc->DictDict(item, "Next"))
    item->Put("Dest", std::make_unique<TpdfName>("Seite" + std::to_string(i)));
  return doc;
}

void BM_ReadOutlineNamedDests(benchmark::State& state) {
  auto doc = BookmarkedDocument();
  for (auto _ : state) benchmark::DoNotOptimize(PdfReadOutline(doc.get())->Count());
}
BENCHMARK(BM_ReadOutlineNamedDests)->Unit(benchmark::kMillisecond);

void BM_WriteOutline(benchmark::State& state) {
  auto doc = BookmarkedDocument();
  auto root = PdfReadOutline(doc.get());
  for (auto _ : state) PdfWriteOutline(doc.get(), root.get());
}
BENCHMARK(BM_WriteOutline)->Unit(benchmark::kMillisecond);

void BM_ReadLayers(benchmark::State& state) {
  auto doc = TpdfDocument::Create();
  auto ocgs = std::make_unique<TpdfArray>();
  auto off = std::make_unique<TpdfArray>();
  for (int i = 0; i < kPages; ++i) {
    auto g = std::make_unique<TpdfDict>();
    g->PutText("Name", "Ebene " + std::to_string(i));
    const int32_t n = doc->AddObject(std::move(g));
    ocgs->Add(std::make_unique<TpdfRef>(n, 0));
    // Odd layers are listed as off, which makes 2,500 of the 5,000.
    if (i % 2) off->Add(std::make_unique<TpdfRef>(n, 0));
  }
  auto d = std::make_unique<TpdfDict>();
  // The clone must be taken before ocgs is moved into props further down.
  d->Put("Order", ocgs->Clone());
  d->Put("OFF", std::move(off));
  auto props = std::make_unique<TpdfDict>();
  props->Put("OCGs", std::move(ocgs));
  props->Put("D", std::move(d));
  doc->Catalog()->Put("OCProperties", std::move(props));
  for (auto _ : state) benchmark::DoNotOptimize(PdfReadLayers(doc.get()).size());
}
BENCHMARK(BM_ReadLayers)->Unit(benchmark::kMillisecond);

}  // namespace
