// Text recognition: the skew estimate alone on an A4 raster at 300 dpi, and one A4 page of
// text recognised with its invisible layer written, beside the tesseract command making a PDF
// from the same raster (tesseract-ocr).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/document/zefPDFApp.Ocr.h"
#include "bench/BenchPdf.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"

namespace {

// An A4 page with the given content in Helvetica as /F1.
std::unique_ptr<TpdfDocument> HelveticaPage(const std::string& content) {
  TBenchPdf pdf;
  pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
  pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const std::string s = pdf.Finish();
  return TpdfDocument::LoadFromBytes(TBytes(s.begin(), s.end()));
}

// An A4 page of 40 lines of Helvetica text, turned by one degree.
std::unique_ptr<TpdfDocument> TextPage() {
  std::string content = "q 0.999848 -0.017452 0.017452 0.999848 -6 5 cm BT /F1 11 Tf 14 TL 60 780 Td\n";
  for (int i = 0; i < 40; ++i)
    content += "(Rechnung Nummer " + std::to_string(1000 + i) + " vom 12.03.2025 an die Firma Muster GmbH) '\n";
  content += "ET Q";
  return HelveticaPage(content);
}

void BM_EstimateSkewA4(benchmark::State& state) {
  auto doc = TextPage();
  int32_t w = 0, h = 0;
  // The grey raster the recognition pass measures.
  const TBytes px = ZpOcrGreyRaster(doc.get())(0, 300, w, h);
  for (auto _ : state) benchmark::DoNotOptimize(PdfOcrEstimateSkew(px, w, h));
}
BENCHMARK(BM_EstimateSkewA4)->Unit(benchmark::kMillisecond);

// Raster, deskew, recognition and text layer of the page, as the OCR command does it.
void BM_OcrPageA4(benchmark::State& state) {
  if (!ZpOcrAvailable()) {
    state.SkipWithError("no recognition data");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = TextPage();
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        PdfOcrPages(doc.get(), ZpOcrEngine(), ZpOcrGreyRaster(doc.get()), "de", false, {}, nullptr, true, 300));
  }
}
BENCHMARK(BM_OcrPageA4)->Unit(benchmark::kMillisecond)->Iterations(3);

// Word recall of the recognition on two pages made here: black text on white, and dark
// coloured text on a tinted ground (where a colour and a grey page could read differently).
// Every truth word found (as a multiset) counts; the counter "recall" is the share.
std::string TruthLine(int i) {
  return "Rechnung Nummer " + std::to_string(1000 + i) + " vom 12.03.2025 an die Firma Muster GmbH";
}
std::unique_ptr<TpdfDocument> ColourPage() {
  std::string content = "0.98 0.95 0.75 rg 0 0 595 842 re f BT /F1 11 Tf 14 TL 60 780 Td\n";
  for (int i = 0; i < 40; ++i)
    content += std::string(i % 2 ? "0.1 0.15 0.55 rg " : "0.55 0.05 0.05 rg ") + "(" + TruthLine(i) + ") '\n";
  content += "ET";
  return HelveticaPage(content);
}

void BM_OcrRecall(benchmark::State& state) {
  if (!ZpOcrAvailable()) {
    state.SkipWithError("no recognition data");
    return;
  }
  std::multiset<std::string> truth;
  for (int i = 0; i < 40; ++i) {
    const std::string line = TruthLine(i);
    for (size_t a = 0; a < line.size();) {
      size_t b = line.find(' ', a);
      if (b == std::string::npos) b = line.size();
      truth.insert(line.substr(a, b - a));
      a = b + 1;
    }
  }
  double found = 0, total = 0;
  for (auto _ : state) {
    found = total = 0;
    for (auto& doc : {TextPage(), ColourPage()}) {
      int32_t w = 0, h = 0;
      const TBytes px = ZpOcrGreyRaster(doc.get())(0, 300, w, h);
      const TpdfOcrResult r = ZpOcrEngine()(px, w, h, "de");
      std::multiset<std::string> left = truth;
      for (const auto& word : r.Words)
        if (auto it = left.find(word.Text); it != left.end()) left.erase(it);
      found += static_cast<double>(truth.size() - left.size());
      total += static_cast<double>(truth.size());
    }
  }
  state.counters["recall"] = found / total;
}
BENCHMARK(BM_OcrRecall)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tesseract command on the same page rendered at 300 dpi, writing a PDF with a text layer.
void BM_TesseractCommandA4(benchmark::State& state) {
  auto doc = TextPage();
  const std::string png = "/tmp/zef_ocr_bench_page.png", out = "/tmp/zef_ocr_bench_out";
  PdfSkImageSavePng(PdfRenderPageToImage(doc.get(), 0, nullptr, 300.0 / 72), png);
  // One recognition thread, as our engine runs per page: the command's OpenMP threads spin
  // for minutes on a machine that is busy with other work.
  setenv("OMP_THREAD_LIMIT", "1", 1);
  for (auto _ : state) {
    // The languages our pass reads for "de": German alone.
    const double cpu = ToolCpuSeconds({"tesseract", png, out, "-l", "deu", "pdf"});
    if (cpu < 0) {
      state.SkipWithError("tesseract not found");
      break;
    }
    state.SetIterationTime(cpu);
  }
  std::remove(png.c_str());
  std::remove((out + ".pdf").c_str());
}
BENCHMARK(BM_TesseractCommandA4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
