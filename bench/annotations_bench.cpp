// Writing 10,000 annotations with appearances over 100 pages and reading them back; the
// reading beside mutool listing the annotations of the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Annotations.h"

namespace {

constexpr int kPages = 100;
// With kPages this gives the 10,000 annotations in the benchmark names, and the reading benchmark
// checks its count against the product.
constexpr int kPerPage = 100;

// A mix of path and text appearances, one font collection for the whole job.
TBytes WriteAnnotations() {
  auto doc = TpdfDocument::Create();
  for (int p = 0; p < kPages; ++p) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  // Holds a plain pointer to the document, so it is declared after doc and destroyed before it.
  TpdfAnnotator an(doc.get(), nullptr);
  an.SetAuthor("Bench");
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < kPerPage; ++k) {
      // A grid of ten columns and ten rows: k = 37 lands at x 405, y 280. The last cell starts at
      // 515, 760, so even a 50 by 40 box stays inside the 595 by 842 page.
      const double x = 20 + (k % 10) * 55, y = 40 + (k / 10) * 80;
      // Five kinds in turn, 20 of each per page. Ten columns are a multiple of five, so a column
      // holds one kind; shapes fall on k = 2, 7, 12 and so on, which makes the k % 2 flag
      // alternate.
      switch (k % 5) {
        case 0: an.AddNote(p, {x, y + 20}, "Notiz " + std::to_string(k), TpdfColor::Yellow()); break;
        case 1: an.AddMarkup(p, akHighlight, {TpdfRect::Create(x, y, x + 50, y + 12)}, TpdfColor::Yellow(), ""); break;
        case 2: an.AddShape(p, TpdfRect::Create(x, y, x + 50, y + 40), k % 2 == 0, TpdfColor::Red(), 1.5); break;
        case 3: an.AddInk(p, {{{x, y}, {x + 20, y + 30}, {x + 45, y + 5}}}, TpdfColor::Blue(), 2); break;
        default: an.AddFreeText(p, TpdfRect::Create(x, y, x + 50, y + 40), "Text " + std::to_string(k), 9, TpdfColor::Black(), true);
      }
    }
  // Called once after the last annotation and before the document is saved.
  an.Finish();
  return doc->SaveToBytes();
}

// Built on the first call and kept, so both readers work on the same bytes.
const TBytes& Annotated() {
  static const TBytes bytes = WriteAnnotations();
  return bytes;
}

// Writes the PDF and, beside it, the script mutool runs; the temporary streams close at the end of
// their statements, so both files are complete on return.
std::string AnnotatedFile() {
  const std::string path = (std::filesystem::temp_directory_path() / "zef_annotations_bench.pdf").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Annotated().data()),
                                              static_cast<std::streamsize>(Annotated().size()));
  const std::string js = path + ".js";
  std::ofstream(js) << "var doc = new Document(scriptArgs[0]); var n = 0;\n"
                       "for (var p = 0; p < doc.countPages(); p++) {\n"
                       "  var as = doc.loadPage(p).getAnnotations();\n"
                       "  for (var i = 0; i < as.length; i++) { as[i].getType(); as[i].getContents(); n++; }\n"
                       "}\nprint(n);\n";
  return path;
}

// Times the whole job, from creating the pages to saving the bytes.
void BM_Write10000Annotations(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WriteAnnotations());
}
BENCHMARK(BM_Write10000Annotations)->Unit(benchmark::kMillisecond);

void BM_PdfReadAnnotations(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(Annotated());
    size_t n = 0;
    for (int p = 0; p < doc->PageCount(); ++p) n += PdfReadAnnotations(doc.get(), p).size();
    // Guards the figure: a reader that lost annotations would otherwise merely look faster.
    if (n != size_t(kPages) * kPerPage) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_PdfReadAnnotations)->Unit(benchmark::kMillisecond);

void BM_MutoolListAnnotations(benchmark::State& state) {
  const std::string path = AnnotatedFile();
  const std::string cmd = "mutool run " + path + ".js " + path + " > /dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Waits for the command, so the manual time is wall time including process start; a non-zero
    // status, as when mutool is not found, marks the run as failed.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("mutool failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_MutoolListAnnotations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
