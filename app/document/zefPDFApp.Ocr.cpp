#include "app/document/zefPDFApp.Ocr.h"

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"

bool ZpOcrAvailable() { return !ZpOcrLanguages().empty(); }

std::string ZpOcrEngineName() { return "Tesseract"; }

std::vector<std::string> ZpOcrLanguages() { return OsOcrInstalledLanguages(); }

// The languages asked for and no other: each more language is another recognition pass over
// every word.
std::string ZpOcrRecognitionLanguages(const std::string& ALanguages) {
  const std::string langs = LowerCase(Trim(ALanguages));
  return langs.empty() ? "en" : langs;
}

TpdfOcrResult ZpOcrRecognize(const TBytes& APixels, int32_t AWidth, int32_t AHeight, const std::string& ALanguages) {
  if (!ZpOcrAvailable()) throw Exception(ZpTr("Texterkennung ist auf diesem System nicht verfügbar."));
  return OsRecognizeText(APixels, AWidth, AHeight, ZpOcrRecognitionLanguages(ALanguages), 300);
}

TpdfOcrEngine ZpOcrEngine() { return ZpOcrRecognize; }

TpdfPageRgbaRaster ZpOcrRaster(TpdfDocument* ADocument) { return PdfOcrRenderRaster(ADocument); }

TpdfPageRgbaRaster ZpOcrGreyRaster(TpdfDocument* ADocument) {
  return PdfOcrRenderRaster(ADocument, kPdfOcrMaxPixels, true);
}

int32_t ZpOcrDocument(TzpDocument* ADoc, const std::string& ALanguages, bool AOnlyWithoutText, bool ADeskew) {
  if (!ZpOcrAvailable()) throw Exception(ZpTr("Texterkennung ist auf diesem System nicht verfügbar."));
  TpdfDocument* pdf = ADoc->Pdf();
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  // One undo step for the whole pass; pages done before an error keep their layer and stay
  // undoable with it.
  TzpChange change(*ADoc);
  return PdfOcrPages(pdf, ZpOcrEngine(), ZpOcrGreyRaster(pdf), ALanguages, AOnlyWithoutText, {}, nullptr, ADeskew, 300);
}
