// Reading the fields of a form with 5,000 text fields on 500 pages, and filling 1,000 of
// them with new appearances; beside the same work done by qpdf on the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.FormDesign.h"
#include "pdf/zefPdf.Forms.h"
#include "pdf/zefPdf.Objects.h"

namespace {

constexpr int kPages = 500;
constexpr int kPerPage = 10;
constexpr int kFilled = 1000;

// The form; with ANeedAppearances the first 1,000 fields carry values without appearances,
// for qpdf to generate them.
TBytes FormBytes(bool ANeedAppearances) {
  auto doc = TpdfDocument::Create();
  TpdfDict* acro = PdfEnsureAcroForm(doc.get());
  TpdfArray* fields = doc->DictArray(acro, "Fields");
  int n = 0;
  for (int p = 0; p < kPages; ++p) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfArray* annots = page->Annotations(true);
    for (int k = 0; k < kPerPage; ++k, ++n) {
      auto w = std::make_unique<TpdfDict>();
      w->PutName("Type", "Annot");
      w->PutName("Subtype", "Widget");
      w->PutText("T", "f" + std::to_string(n));
      w->PutName("FT", "Tx");
      w->Put("Rect", TpdfRect::Create(50, 780 - 70 * k, 300, 800 - 70 * k).ToArray());
      w->PutInt("F", 4);
      w->PutRef("P", page->Num(), 0);
      w->PutText("DA", "/Helv 0 Tf 0 g");
      auto mk = std::make_unique<TpdfDict>();
      mk->Put("BC", TpdfArray::FromNumbers({0.45, 0.45, 0.5}));
      w->Put("MK", std::move(mk));
      if (ANeedAppearances && n < kFilled) w->PutText("V", "Wert " + std::to_string(n));
      const int32_t num = doc->AddObject(std::move(w));
      annots->Add(std::make_unique<TpdfRef>(num, 0));
      fields->Add(std::make_unique<TpdfRef>(num, 0));
    }
  }
  if (ANeedAppearances) acro->PutBool("NeedAppearances", true);
  return doc->SaveToBytes();
}

const TBytes& Form() {
  static const TBytes bytes = FormBytes(false);
  return bytes;
}

std::string FormFile(bool ANeedAppearances) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            (ANeedAppearances ? "zef_forms_bench_need.pdf" : "zef_forms_bench.pdf"))
                               .string();
  if (!std::filesystem::exists(path)) {
    const TBytes b = FormBytes(ANeedAppearances);
    WriteAllBytes(path, b);
  }
  return path;
}

void RunTimed(benchmark::State& state, const std::string& ACommand) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(ACommand.c_str()) != 0) state.SkipWithError("qpdf failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_PdfReadFields(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(Form());
    benchmark::DoNotOptimize(PdfReadFields(doc.get()));
  }
}
BENCHMARK(BM_PdfReadFields)->Unit(benchmark::kMillisecond);

void BM_QpdfJsonAcroForm(benchmark::State& state) {
  RunTimed(state, "qpdf --json --json-key=acroform " + FormFile(false) + " > /dev/null");
}
BENCHMARK(BM_QpdfJsonAcroForm)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fill1000TextFields(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(Form());
    TpdfFormFiller filler(doc.get(), nullptr);
    for (int i = 0; i < kFilled; ++i) filler.SetText("f" + std::to_string(i), "Wert " + std::to_string(i));
    filler.Finish();
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_Fill1000TextFields)->Unit(benchmark::kMillisecond);

void BM_QpdfGenerateAppearances(benchmark::State& state) {
  const std::string in = FormFile(true);
  RunTimed(state, "qpdf --generate-appearances " + in + " " + in + ".out.pdf");
}
BENCHMARK(BM_QpdfGenerateAppearances)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
