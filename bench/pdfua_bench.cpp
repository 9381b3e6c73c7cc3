// PDF/UA-1 and PDF/UA-2 validation of a tagged 500-page document: per page a heading, three
// paragraphs and a 4 x 5 table; for PDF/UA-2 a PDF 2.0 file with every element in the PDF 2.0
// namespace. Pages per second are the figure to watch.
#include <benchmark/benchmark.h>

#include "pdf/access/zefPdf.PdfUA2Validate.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.StructTree.h"

namespace {

// One tagged file is generated per PDF version and then validated repeatedly by the matching
// validator. The builder writes the structure tree with the library and, for PDF 2.0, goes over
// the finished objects once more to add the namespace. Validator and version are template
// parameters of one benchmark body, so each pairing keeps its own static file.
constexpr int kPages = 500;

TBytes MakeTaggedFile(bool APdf20) {
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < kPages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  {
    TpdfStructTree tree(doc.get());
    TpdfStructElement* top = tree.Root()->AddElement("Document");
    for (int page = 0; page < kPages; ++page) {
      // Marked-content numbers restart on each page: 0 for the heading, 1 to 3 for the paragraphs
      // and 4 to 23 for the 20 cells.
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
  if (APdf20) {
    auto ns = std::make_unique<TpdfDict>();
    ns->PutName("Type", "Namespace");
    ns->PutText("NS", "http://iso.org/pdf2/ssn");
    const int32_t nsNum = doc->AddObject(std::move(ns));
    // Runs after the tree is saved, because it recognises structure elements among the document's
    // objects by their having both S and P. The cast gives null for anything that is not a
    // dictionary.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n)
      if (auto* d = PdfCast<TpdfDict>(doc->GetObject(n)); d && d->Has("S") && d->Has("P")) d->PutRef("NS", nsNum, 0);
    doc->SetVersion("2.0");
  }
  return doc->SaveToBytes();
}

template <std::vector<TpdfAIssue> (*Validate)(TpdfDocument*), bool Pdf20>
void BM_Validate(benchmark::State& state) {
  static const TBytes file = MakeTaggedFile(Pdf20);
  size_t issues = 0;
  for (auto _ : state) {
    // Loading is left out of the timing, but freeing the document at the end of the iteration is
    // not.
    state.PauseTiming();
    auto doc = TpdfDocument::LoadFromBytes(file);
    state.ResumeTiming();
    issues = Validate(doc.get()).size();
    benchmark::DoNotOptimize(issues);
  }
  // Shows the last run's issue count, so a change in what the validator finds is visible beside
  // its speed.
  state.counters["issues"] = static_cast<double>(issues);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Validate<PdfValidateUA1, false>)->Name("BM_PdfValidateUA1")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Validate<PdfValidateUA2, true>)->Name("BM_PdfValidateUA2")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
