// PDF/UA-1 validation of a tagged 500-page document: per page a heading, three paragraphs
// and a 4 x 5 table. Pages per second are the figure to watch.
#include <benchmark/benchmark.h>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.PdfUAValidate.h"
#include "pdf/zefPdf.StructTree.h"

namespace {

constexpr int kPages = 500;

const TBytes& TaggedFile() {
  static const TBytes file = [] {
    auto doc = TpdfDocument::Create();
    for (int i = 0; i < kPages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    {
      TpdfStructTree tree(doc.get());
      TpdfStructElement* top = tree.Root()->AddElement("Document");
      for (int page = 0; page < kPages; ++page) {
        int32_t mcid = 0;
        top->AddElement(page == 0 ? "H1" : "H2")->AddContent(page, mcid++, 0);
        for (int p = 0; p < 3; ++p) top->AddElement("P")->AddContent(page, mcid++, 0);
        TpdfStructElement* table = top->AddElement("Table");
        for (int r = 0; r < 5; ++r) {
          TpdfStructElement* row = table->AddElement("TR");
          for (int c = 0; c < 4; ++c) row->AddElement("TD")->AddContent(page, mcid++, 0);
        }
      }
      tree.Save();
    }
    return doc->SaveToBytes();
  }();
  return file;
}

void BM_PdfValidateUA1(benchmark::State& state) {
  const TBytes& file = TaggedFile();
  size_t issues = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(file);
    state.ResumeTiming();
    issues = PdfValidateUA1(doc.get()).size();
    benchmark::DoNotOptimize(issues);
  }
  state.counters["issues"] = static_cast<double>(issues);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfValidateUA1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
