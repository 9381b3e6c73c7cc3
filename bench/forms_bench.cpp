// Reading the fields of a form with 5,000 text fields on 500 pages, and filling 1,000 of
// them with new appearances; beside the same work done by qpdf on the same file. Adding
// 3,000 fields one by one, and with one field adder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"

namespace {

// Measures reading, filling and adding form fields, with qpdf runs on comparable files beside the
// first two. FormBytes generates the form; the library benchmarks take it from memory through
// Form, while qpdf gets it from disk through FormFile. The two adding benchmarks share RunAdds,
// which prepares empty pages, lets a callback add the fields, then saves and hashes the result.
// Equal hash and refused counters show that both ways of adding gave the same output.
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
    // n runs on across pages and makes the names unique, f0 to f4999.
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
      // These fields get a value but no appearance stream, which leaves that work to qpdf's
      // --generate-appearances.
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
  // An existing file is reused and is left in the temp directory afterwards. After a change to
  // FormBytes the old files must be deleted, or qpdf still runs on the former content.
  if (!std::filesystem::exists(path)) {
    const TBytes b = FormBytes(ANeedAppearances);
    WriteAllBytes(path, b);
  }
  return path;
}

void RunTimed(benchmark::State& state, const std::string& ACommand) {
  for (auto _ : state) {
    // Work in a child process does not show in the benchmark's own CPU time, so the wall-clock
    // time is set by hand. Registrations that use RunTimed therefore need UseManualTime.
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
    // A fresh load per pass keeps the fields empty at the start; the load and the save count
    // towards the time.
    auto doc = TpdfDocument::LoadFromBytes(Form());
    TpdfFormFiller filler(doc.get(), nullptr);
    for (int i = 0; i < kFilled; ++i) filler.SetText("f" + std::to_string(i), "Wert " + std::to_string(i));
    filler.Finish();
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_Fill1000TextFields)->Unit(benchmark::kMillisecond);

// 3,000 fields added one after another on 20 pages: text fields, check boxes, choice
// fields, radio buttons joining 40 groups, and every tenth a name already taken. "hash"
// is over the saved file up to its random ID, so runs can be compared byte for byte.
constexpr int kAdded = 3000;

TpdfNewField AddedField(int I) {
  // Five columns and 38 rows fit the page: the last field ends at x = 560 and y = 815. As the page
  // is I % 20 and the kind I % 5, a page holds fields of one kind.
  const double x = 20 + (I % 5) * 110, y = 20 + (I / 5 % 38) * 21;
  TpdfNewField f = TpdfNewField::Create(ftText, "feld" + std::to_string(I), I % 20, TpdfRect::Create(x, y, x + 100, y + 18));
  switch (I % 5) {
    case 1:
      f.FieldType = ftCheckBox;
      f.Value = I % 2 ? "On" : "";
      break;
    case 2:
      f.FieldType = ftRadio;
      // With I % 5 equal to 2, the group names are gruppe2, gruppe7 and so on up to gruppe37.
      // Buttons 2, 42 and 82 join gruppe2 with the values 3, 1 and 2.
      f.Name = "gruppe" + std::to_string(I % 40);
      f.Value = std::to_string(I % 3 + 1);
      break;
    case 3:
      f.FieldType = ftCombo;
      f.Options = {"eins", "zwei"};
      f.Value = "zwei";
      break;
    default:
      f.Value = "Wert " + std::to_string(I);
  }
  // Field 9 takes the name feld0 and field 19 the name feld10. Those are text fields added nine
  // steps earlier, so the name is in use by then.
  if (I % 10 == 9) f.Name = "feld" + std::to_string(I - 9);  // taken: refused
  return f;
}

template <typename TAdd>
void RunAdds(benchmark::State& state, TAdd AAdd) {
  uint32_t hash = 0;
  int refused = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    for (int p = 0; p < 20; ++p) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    refused = AAdd(doc.get());
    const TBytes bytes = doc->SaveToBytes();
    const std::string text(bytes.begin(), bytes.end());
    // If the text has no /ID, find returns npos and the minimum selects the whole file.
    const size_t end = std::min(text.size(), text.find("/ID"));
    hash = 2166136261u;
    // This is FNV-1a, which relies on 32-bit unsigned wraparound. The result fits a double
    // exactly, so the counter loses no digits.
    for (size_t i = 0; i < end; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
  }
  state.counters["hash"] = static_cast<double>(hash);
  state.counters["refused"] = refused;
}

void BM_AddFieldsOneByOne(benchmark::State& state) {
  RunAdds(state, [](TpdfDocument* ADoc) {
    int refused = 0;
    for (int i = 0; i < kAdded; ++i) {
      // The try block sits inside the loop, so a refused field is counted and the remaining ones
      // are still added.
      try {
        PdfAddField(ADoc, AddedField(i));
      } catch (const EpdfError&) {
        ++refused;
      }
    }
    return refused;
  });
}
BENCHMARK(BM_AddFieldsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddFieldsWithAdder(benchmark::State& state) {
  RunAdds(state, [](TpdfDocument* ADoc) {
    int refused = 0;
    // One adder serves the 3,000 fields and is destroyed when the lambda returns, before RunAdds
    // saves the document.
    TpdfFieldAdder adder(ADoc);
    for (int i = 0; i < kAdded; ++i) {
      try {
        adder.Add(AddedField(i));
      } catch (const EpdfError&) {
        ++refused;
      }
    }
    return refused;
  });
}
BENCHMARK(BM_AddFieldsWithAdder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QpdfGenerateAppearances(benchmark::State& state) {
  // The input file is prepared here, outside the timed command.
  const std::string in = FormFile(true);
  RunTimed(state, "qpdf --generate-appearances " + in + " " + in + ".out.pdf");
}
BENCHMARK(BM_QpdfGenerateAppearances)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
