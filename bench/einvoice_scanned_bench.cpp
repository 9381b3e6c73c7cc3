// Capture of the real ZUGFeRD samples as scans: each page drawn at 300 dpi by pdftoppm, wrapped
// by img2pdf, read by the capture's text recognition (the step --erfassen takes on pages without
// a text layer) and recognised; the draft is scored against the sample's embedded XML beside the
// draft from its text layer. Prints the per-field accuracy of both and the time per page; one
// pass (the recognition of a page takes seconds). Needs pdftoppm, img2pdf and Tesseract (deu, eng).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "tests/einvoice/RealInvoiceScoring.h"

namespace {

using namespace zef::test::realinvoices;
namespace fs = std::filesystem;

std::string Quoted(const std::string& AText) { return "'" + AText + "'"; }

// The sample as an image-only PDF in the folder; empty when a tool fails.
std::string ScanOf(const std::string& AFile, const fs::path& AFolder) {
  const fs::path pages = AFolder / "seite";
  if (std::system(("pdftoppm -r 300 -png " + Quoted(AFile) + " " + Quoted(pages.string())).c_str()) != 0) return {};
  std::vector<std::string> pngs;
  for (const auto& e : fs::directory_iterator(AFolder))
    if (e.path().extension() == ".png") pngs.push_back(e.path().string());
  std::sort(pngs.begin(), pngs.end());
  std::string cmd = "img2pdf";
  for (const std::string& p : pngs) cmd += " " + Quoted(p);
  const std::string scan = (AFolder / "scan.pdf").string();
  cmd += " -o " + Quoted(scan);
  return !pngs.empty() && std::system(cmd.c_str()) == 0 ? scan : std::string();
}

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void BM_CaptureScannedSamples(benchmark::State& state) {
  if (!fs::is_directory(kDevFolder) || !ZpOcrAvailable()) {
    state.SkipWithError("Beispielrechnungen oder Tesseract fehlen");
    return;
  }
  for (auto _ : state) {
    TTally text, scanned;
    int32_t documents = 0, pages = 0;
    double textSeconds = 0, ocrSeconds = 0;
    std::string wrongParty;
    for (const std::string& file : DevInvoices()) {
      const std::string name = fs::path(file).filename().string();
      auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(file), "");
      std::string error;
      const auto truth = EmbeddedInvoice(doc.get(), error);
      if (!truth) {
        std::printf("%s: %s\n", name.c_str(), error.c_str());
        continue;
      }
      auto start = std::chrono::steady_clock::now();
      const auto layout = EiPdfLayout(doc.get());
      const auto fromText = EiRecognizeLayout(*layout);
      textSeconds += Seconds(start);
      const std::string pageKey = EiNameKey(layout->Text());
      std::string misses;
      Score(*truth, *fromText, pageKey, text, misses);

      std::string folder = (fs::temp_directory_path() / "zefpdf-scan-XXXXXX").string();
      if (mkdtemp(folder.data()) == nullptr) continue;
      const std::string scan = ScanOf(file, folder);
      if (scan.empty()) {
        state.SkipWithError("pdftoppm oder img2pdf fehlgeschlagen");
        return;
      }
      auto scanDoc = TpdfDocument::LoadFromBytes(ReadAllBytes(scan), "");
      start = std::chrono::steady_clock::now();
      const auto ocrLayout = ZpCaptureOcrLayout(scanDoc.get(), "de");
      const auto fromScan = EiRecognizeLayout(*ocrLayout);
      ocrSeconds += Seconds(start);
      std::error_code ec;
      fs::remove_all(folder, ec);
      pages += scanDoc->PageCount();
      ++documents;
      misses.clear();
      // What the page prints is read from its text layer: an OCR miss counts as a miss.
      Score(*truth, *fromScan, pageKey, scanned, misses);
      const std::string foreign = WrongParty(*truth, *fromScan);
      if (!foreign.empty()) wrongParty += name + ":\n" + foreign;
      if (!misses.empty()) std::printf("%s (Scan):\n%s", name.c_str(), misses.c_str());
    }
    std::printf("\nEchte Rechnungen: %d, %d Seiten\n", documents, pages);
    std::printf("Aus der Textebene, %.1f ms je Seite:\n", pages ? 1000.0 * textSeconds / pages : 0.0);
    PrintTally(text);
    std::printf("Als Scan mit 300 dpi, Texterkennung und Erkennung %.2f s je Seite:\n", pages ? ocrSeconds / pages : 0.0);
    PrintTally(scanned);
    if (!wrongParty.empty()) std::printf("Wert der anderen Partei (Scan):\n%s", wrongParty.c_str());
    state.counters["Nummer %"] = scanned.PrintedRate(kNumber);
    state.counters["Datum %"] = scanned.PrintedRate(kIssueDate);
    state.counters["Brutto %"] = scanned.PrintedRate(kGross);
    state.counters["s/Seite OCR"] = pages ? ocrSeconds / pages : 0.0;
  }
}
BENCHMARK(BM_CaptureScannedSamples)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
