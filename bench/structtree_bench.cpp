// Loading and saving structure trees of generated tagged documents (10,000 to 100,000
// elements): the time per element should stay flat.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.StructTree.h"

namespace {

// Times three kinds of work on generated tagged PDFs: building the structure tree, saving it, and
// parsing the plain objects as a baseline. TaggedFile supplies the input for all three and keeps
// it per element count. Each iteration loads a fresh document with the timer paused, so no parsed
// state carries over from the one before. The element count is also handed on as N, from which the
// library fits the growth curve over the three sizes.
constexpr int kPages = 100;

// A file of 100 pages whose tree is Document > Sect (100 elements each) > P, every P with
// one MCID on its page; n elements in all.
const TBytes& TaggedFile(int n) {
  // References into a std::map survive later insertions, so a returned file stays valid when other
  // sizes are added.
  static std::map<int, TBytes> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < kPages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 612, 792));
  {
    TpdfStructTree tree(doc.get());
    TpdfStructElement* top = tree.Root()->AddElement("Document");
    TpdfStructElement* sect = nullptr;
    // Next free MCID per page; an MCID must be unique within its page's content.
    std::vector<int32_t> mcid(kPages, 0);
    for (int i = 1; i < n; ++i) {
      if (!sect || sect->KidCount() == 100) {
        sect = top->AddElement("Sect");
        // A Sect uses up a number of its own, as Document did with 0. So i = 1 opens the first
        // Sect, P elements take 2 to 101, and 102 opens the next Sect.
        ++i;
        if (i >= n) break;
      }
      // Moves on a page every 100 numbers and wraps: 250 gives page 2, 10050 gives page 0 again.
      int page = (i / 100) % kPages;
      TpdfStructElement* p = sect->AddElement("P");
      p->AddContent(page, mcid[static_cast<size_t>(page)]++, 0);
    }
    // Has to run before SaveToBytes, which writes out the document the tree was built on.
    tree.Save();
  }
  return files.emplace(n, doc->SaveToBytes()).first->second;
}

void BM_LoadStructTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TBytes& file = TaggedFile(n);
  size_t elements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(file);
    doc->PageCount();
    state.ResumeTiming();
    TpdfStructTree tree(doc.get());
    elements = tree.AllElements().size();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetComplexityN(n);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_LoadStructTree)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SaveStructTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TBytes& file = TaggedFile(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(file);
    TpdfStructTree tree(doc.get());
    state.ResumeTiming();
    tree.Save();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_SaveStructTree)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// The object layer alone: parsing every object of the same files, for comparison.
void BM_ParseAllObjects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TBytes& file = TaggedFile(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(file);
    doc->PageCount();
    state.ResumeTiming();
    for (int32_t i = 1; i <= doc->MaxObjectNumber(); ++i) benchmark::DoNotOptimize(doc->GetObject(i));
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ParseAllObjects)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
}  // namespace
