// PDF/A validation and conversion of a generated thousand-page document, beside loading it
// alone; `pdffonts`, `qpdf --check` and Ghostscript's PDF/A output on the same file as outside
// yardsticks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

namespace {

// 1,000 pages under a flat page tree; every page has its own content stream (an image, an
// ICC colour, 40 lines of text in a standard font, a filled path), an RGB image and an ICC
// colour space whose profile all pages share, behind an sRGB-like output intent.
const TBytes& ThousandPages() {
  static TBytes bytes;
  if (!bytes.empty()) return bytes;
  auto doc = TpdfDocument::Create();
  TBytes profile(512, 0);
  profile[8] = 2;
  const std::string hdr = "mntrRGB XYZ ";
  for (size_t i = 0; i < hdr.size(); ++i) profile[12 + i] = static_cast<uint8_t>(hdr[i]);
  auto ps = std::make_unique<TpdfStream>(nullptr, profile);
  ps->Dict()->PutInt("N", 3);
  const int32_t profileNum = doc->AddObject(std::move(ps));
  auto intent = std::make_unique<TpdfDict>();
  intent->PutName("S", "GTS_PDFA1");
  intent->PutRef("DestOutputProfile", profileNum, 0);
  auto intents = std::make_unique<TpdfArray>();
  intents->Add(doc->AddRef(std::move(intent)));
  doc->Catalog()->Put("OutputIntents", std::move(intents));
  for (int i = 0; i < 1000; ++i) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfDict* res = page->ResourcesForWrite();
    auto image = std::make_unique<TpdfStream>(nullptr, TBytes(300, static_cast<uint8_t>(i)));
    image->Dict()->PutName("Subtype", "Image");
    image->Dict()->PutInt("Width", 10);
    image->Dict()->PutInt("Height", 10);
    image->Dict()->PutName("ColorSpace", "DeviceRGB");
    image->Dict()->PutInt("BitsPerComponent", 8);
    auto xo = std::make_unique<TpdfDict>();
    xo->Put("Im1", doc->AddRef(std::move(image)));
    res->Put("XObject", std::move(xo));
    auto cs = std::make_unique<TpdfDict>();
    auto icc = cs->Put("CS0", std::make_unique<TpdfArray>());
    icc->AddName("ICCBased");
    icc->Add(std::make_unique<TpdfRef>(profileNum, 0));
    res->Put("ColorSpace", std::move(cs));
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Helvetica");
    auto fonts = std::make_unique<TpdfDict>();
    fonts->Put("F1", std::move(font));
    res->Put("Font", std::move(fonts));
    // A realistic walk: image, colour, text and paths on every page.
    std::string content = "q 100 0 0 100 50 600 cm /Im1 Do Q /CS0 cs 0.2 0.4 0.6 sc BT /F1 12 Tf 72 700 Td\n";
    for (int line = 0; line < 40; ++line) content += "(Zeile " + std::to_string(line) + " der Seite) Tj 0 -14 Td\n";
    content += "ET 72 72 200 100 re f\n";
    page->SetContentData(TBytes(content.begin(), content.end()), true);
  }
  bytes = doc->SaveToBytes();
  return bytes;
}

void BM_LoadOnly(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(doc->PageCount());
  }
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);

void BM_LoadAndValidate2b(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(PdfValidateA(doc.get(), TpdfAFlavour::Make(2, u'B')));
  }
}
BENCHMARK(BM_LoadAndValidate2b)->Unit(benchmark::kMillisecond);

// Part 1 also reads the whole file for cross-reference streams.
void BM_LoadAndValidate1b(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(PdfValidateA(doc.get(), TpdfAFlavour::Make(1, u'B')));
  }
}
BENCHMARK(BM_LoadAndValidate1b)->Unit(benchmark::kMillisecond);

// An outside tool over the same file; the reported time is the child's CPU time, process
// start included, to compare with the CPU column of BM_LoadAndValidate2b.
void RunTool(benchmark::State& state, const std::vector<std::string>& AArgs) {
  const std::string path = "/tmp/zef_pdfa_bench_tool.pdf";
  WriteAllBytes(path, ThousandPages());
  std::vector<std::string> args = AArgs;
  args.push_back(path);
  for (auto _ : state) {
    const double cpu = ToolCpuSeconds(args);
    if (cpu < 0) {
      state.SkipWithError("tool not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  std::remove(path.c_str());
}

void BM_Pdffonts(benchmark::State& state) { RunTool(state, {"pdffonts"}); }
BENCHMARK(BM_Pdffonts)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_QpdfCheck(benchmark::State& state) { RunTool(state, {"qpdf", "--check"}); }
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseManualTime();

// The conversion of the same thousand pages to PDF/A-2b, saved as a whole file.
void BM_LoadConvertSave2b(benchmark::State& state) {
  const TBytes& data = ThousandPages();
  for (auto _ : state) {
    auto doc = TpdfDocument::LoadFromBytes(data);
    benchmark::DoNotOptimize(PdfConvertA(doc.get(), TpdfAFlavour::Make(2, u'B')));
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
}
BENCHMARK(BM_LoadConvertSave2b)->Unit(benchmark::kMillisecond);

// Ghostscript's PDF/A-2 output of the same file as the outside yardstick (the process start
// is included; it is small beside the work).
void BM_GhostscriptPdfA2(benchmark::State& state) {
  WriteAllBytes("/tmp/zef_pdfa_bench_1000.pdf", ThousandPages());
  for (auto _ : state) {
    const int rc = std::system(
        "gs -q -dBATCH -dNOPAUSE -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB "
        "-sDEVICE=pdfwrite -o /tmp/zef_pdfa_bench_gs.pdf /tmp/zef_pdfa_bench_1000.pdf >/dev/null 2>&1");
    if (rc != 0) state.SkipWithError("gs failed");
  }
}
BENCHMARK(BM_GhostscriptPdfA2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
