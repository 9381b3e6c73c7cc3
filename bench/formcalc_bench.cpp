// Form calculations over forms of 1,000 to 8,000 calculated fields (each sums its input
// and the field before it, in CO order), through the script host and through the
// built-in evaluator; and form data export and import of 5,000 fields beside pdftk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"

namespace {

// Generates forms in memory and times calculation, data export and data import on them, with pdftk
// as an outside comparison. FormBytes produces two kinds of form: a chain of sums for the
// calculation benchmarks and plain text fields for the data benchmarks. The results are cached in
// function-local statics, so a form or data set is built once per process and then shared as
// bytes. Benchmarks that change a document load a fresh one from those bytes in each pass, and
// that loading is part of their time.
constexpr int kPerPage = 20;
constexpr int kDataFields = 5000;

std::unique_ptr<TpdfDict> JsAction(const std::string& AScript) {
  auto a = std::make_unique<TpdfDict>();
  a->PutName("S", "JavaScript");
  a->PutText("JS", AScript);
  return a;
}

// Text fields built directly (the designer looks each new name up in the whole form); with
// ACalculated every second field sums the one before it and the calculated one before that.
TBytes FormBytes(int AFields, bool ACalculated) {
  auto doc = TpdfDocument::Create();
  TpdfDict* acro = PdfEnsureAcroForm(doc.get());
  TpdfArray* fields = doc->DictArray(acro, "Fields");
  // The CO array exists just for calculated forms; the later use of co is guarded by calc, which
  // implies ACalculated.
  TpdfArray* co = ACalculated ? acro->Put("CO", std::make_unique<TpdfArray>()) : nullptr;
  TpdfPage* page = nullptr;
  for (int n = 0; n < AFields; ++n) {
    // A new page starts after 20 fields. With a step of 38 points the last field of a page sits at
    // y = 78, still on the page.
    if (n % kPerPage == 0) page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    const int k = n % kPerPage;
    auto w = std::make_unique<TpdfDict>();
    w->PutName("Type", "Annot");
    w->PutName("Subtype", "Widget");
    w->PutName("FT", "Tx");
    w->Put("Rect", TpdfRect::Create(50, 800 - 38 * k, 300, 820 - 38 * k).ToArray());
    w->PutInt("F", 4);
    w->PutRef("P", page->Num(), 0);
    w->PutText("DA", "/Helv 0 Tf 0 g");
    // Odd n are sums and even n inputs, so a form of 1,000 fields has 500 of each. Field n = 5 is
    // sum2 and adds in2 and sum1.
    const bool calc = ACalculated && n % 2 == 1;
    w->PutText("T", ACalculated ? (calc ? "sum" : "in") + std::to_string(n / 2) : "in" + std::to_string(n));
    if (calc) {
      auto aa = std::make_unique<TpdfDict>();
      std::string ops = "\"in" + std::to_string(n / 2) + "\"";
      // The first sum, n = 1, has no predecessor and adds in0 alone.
      if (n > 1) ops += ", \"sum" + std::to_string(n / 2 - 1) + "\"";
      aa->Put("C", JsAction("AFSimple_Calculate(\"SUM\", new Array(" + ops + "));"));
      aa->Put("F", JsAction("AFNumber_Format(2, 2, 0, 0, \" EUR\", false);"));
      w->Put("AA", std::move(aa));
    } else {
      // Values use a decimal comma and run from 0,5 to 96,5 before they repeat.
      w->PutText("V", std::to_string(n % 97) + ",5");
    }
    // Field and widget are one dictionary, so the same object number goes into the page's
    // annotations and the form's field list.
    const int32_t num = doc->AddObject(std::move(w));
    page->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
    fields->Add(std::make_unique<TpdfRef>(num, 0));
    // Sums enter CO in creation order, which puts sum1 before sum2; a single pass in that order
    // finds each predecessor already up to date.
    if (calc) co->Add(std::make_unique<TpdfRef>(num, 0));
  }
  return doc->SaveToBytes();
}

const TBytes& CalcForm(int AFields) {
  static std::map<int, TBytes> forms;
  // The returned reference stays valid when other sizes are added later, since std::map does not
  // move its elements.
  auto [it, fresh] = forms.try_emplace(AFields);
  if (fresh) it->second = FormBytes(AFields, true);
  return it->second;
}

void BM_SimpleCalculations(benchmark::State& state) {
  const TBytes& form = CalcForm(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Reloading brings back the form without computed sums; a second pass over the same document
    // would start from finished results.
    auto doc = TpdfDocument::LoadFromBytes(form);
    state.counters["changed"] = PdfRunSimpleCalculations(doc.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SimpleCalculations)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ScriptHostCalculations(benchmark::State& state) {
  const TBytes& form = CalcForm(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(form);
    state.counters["changed"] = PdfRunFormCalculations(doc.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScriptHostCalculations)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond)->Complexity();

const TBytes& DataForm() {
  static const TBytes bytes = FormBytes(kDataFields, false);
  return bytes;
}

// The form's values as FDF or XFDF, every field with a value of its own.
const TBytes& Data(TpdfFormDataFormat AFormat) {
  static std::map<int, TBytes> data;
  auto [it, fresh] = data.try_emplace(AFormat);
  if (fresh) {
    auto doc = TpdfDocument::LoadFromBytes(DataForm());
    TpdfFormFiller filler(doc.get(), nullptr);
    for (int i = 0; i < kDataFields; ++i) filler.SetText("in" + std::to_string(i), "Wert Nr. " + std::to_string(i));
    // Filling is completed before the export reads the values back from the document.
    filler.Finish();
    it->second = PdfExportFormData(doc.get(), AFormat, "form.pdf");
  }
  return it->second;
}

void BM_ExportFormData(benchmark::State& state) {
  auto doc = TpdfDocument::LoadFromBytes(DataForm());
  // The form is given its values before the loop, so that the timed export has 5,000 of them to
  // write in either format.
  PdfImportFormData(doc.get(), Data(fdXfdf));
  for (auto _ : state)
    benchmark::DoNotOptimize(PdfExportFormData(doc.get(), static_cast<TpdfFormDataFormat>(state.range(0)), "form.pdf"));
}
BENCHMARK(BM_ExportFormData)->Arg(fdXfdf)->Arg(fdFdf)->Unit(benchmark::kMillisecond);

// Import with its appearances and the save, as pdftk's fill_form does.
void BM_ImportFormData(benchmark::State& state) {
  const TBytes& data = Data(static_cast<TpdfFormDataFormat>(state.range(0)));
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(DataForm());
    benchmark::DoNotOptimize(PdfImportFormData(doc.get(), data));
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_ImportFormData)->Arg(fdXfdf)->Arg(fdFdf)->Unit(benchmark::kMillisecond);

void BM_PdftkFillForm(benchmark::State& state) {
  const auto format = static_cast<TpdfFormDataFormat>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string form = (dir / "zef_formcalc_bench.pdf").string();
  const std::string data = (dir / (format == fdFdf ? "zef_formcalc_bench.fdf" : "zef_formcalc_bench.xfdf")).string();
  // Both input files are written before the loop and stay outside the measured time.
  WriteAllBytes(form, DataForm());
  WriteAllBytes(data, Data(format));
  const std::string command = "pdftk " + form + " fill_form " + data + " output " + form + ".out.pdf 2>/dev/null";
  for (auto _ : state) {
    // Wall-clock time around std::system includes starting the shell and pdftk, besides the
    // filling itself.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftk failed or is not installed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_PdftkFillForm)->Arg(fdXfdf)->Arg(fdFdf)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
