// EiRecognize over the generated corpus of ordinary PDF invoices (tests/einvoice/invoice_corpus.py:
// 50 invoices of the first family and 30 of the parties and payments family). The page layouts are
// read once beforehand; the counter gives invoices per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Generates invoice PDFs with a Python script, turns each into a page layout and times the
// recogniser over the whole set. CorpusLayouts does the slow work in a temporary folder and hands
// back only the layouts, so generating and loading stay out of the measurement. An empty list
// stands for failure, and BM_RecognizeCorpus then reports an error.
std::vector<std::unique_ptr<TeiDocumentLayout>> CorpusLayouts() {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X in place, so the path must be a writable string; afterwards it
  // holds the real folder name.
  std::string folder = (fs::temp_directory_path() / "zefpdf-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return {};
  const std::string cmd = "/usr/bin/python3 '" ZEF_SOURCE_DIR "/tests/einvoice/invoice_corpus.py' '" + folder +
                          "' --seed=93 --count=50 --parties=30";
  std::vector<std::unique_ptr<TeiDocumentLayout>> layouts;
  if (std::system(cmd.c_str()) == 0) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".pdf") files.push_back(e.path().string());
    for (const std::string& f : files) {
      // The document lives for one pass of this loop while its layout is kept, so a layout must
      // not depend on the document.
      auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(f), "");
      layouts.push_back(EiPdfLayout(doc.get()));
    }
  }
  // Also reached when the script fails. The error_code overload reports a failed removal without
  // throwing.
  std::error_code ec;
  fs::remove_all(folder, ec);
  return layouts;
}

void BM_RecognizeCorpus(benchmark::State& state) {
  // The library may call this function several times to settle the iteration count; the static
  // runs the script just once.
  static const auto layouts = CorpusLayouts();
  if (layouts.empty()) {
    state.SkipWithError("Korpus nicht erzeugt (python3 mit reportlab und stdnum nötig)");
    return;
  }
  for (auto _ : state)
    for (const auto& layout : layouts) {
      auto draft = EiRecognize(*layout, nullptr, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(draft);
    }
  state.counters["Rechnungen/s"] = benchmark::Counter(static_cast<double>(layouts.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecognizeCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
