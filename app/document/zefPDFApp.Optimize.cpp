#include "app/document/zefPDFApp.Optimize.h"

#include <functional>
#include <memory>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/tools/zefPdf.Compare.h"
#include "pdf/tools/zefPdf.Linearize.h"
#include "pdf/tools/zefPdf.Optimize.h"

namespace {

// AFree (when given) ends the original once the copy is made: then the file is not held twice.
TBytes OptimizeCopy(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                    const std::function<void()>& AFree) {
  TpdfDocument* pdf = ADoc ? ADoc->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  // The copy has references to missing content as null: what is missing is said from the original.
  std::vector<std::string> warnings = PdfMissingContent(pdf);
  const auto before = static_cast<int64_t>(pdf->OriginalData().size());
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc->Password());
  if (AFree) AFree();
  TBytes result = PdfOptimize(copy.get(), AOptions, AReport);
  PdfJoinWarnings(warnings, AReport.Warnings);
  AReport.Warnings = std::move(warnings);
  AReport.BytesBefore = before;
  return result;
}

}  // namespace

TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport) {
  return OptimizeCopy(ADoc, AOptions, AReport, {});
}

TBytes ZpOptimize(std::unique_ptr<TzpDocument> ADoc, const TpdfOptimizeOptions& AOptions,
                  TpdfOptimizeReport& AReport) {
  return OptimizeCopy(ADoc.get(), AOptions, AReport, [&] { ADoc.reset(); });
}

TBytes ZpLinearizeBytes(const TBytes& AData, const std::string& APassword, std::vector<std::string>* AWarnings) {
  auto doc = TpdfDocument::LoadFromBytes(AData, APassword);
  if (doc->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den "
                         "Kennwortschutz entfernen."));
  return PdfLinearize(doc.get(), AWarnings);
}

TBytes ZpCompareDocuments(TzpDocument* AOlder, TzpDocument* ANewer, std::string& ASummary, bool* AIdentical) {
  ASummary.clear();
  TpdfDocument* older = AOlder ? AOlder->Pdf() : nullptr;
  TpdfDocument* newer = ANewer ? ANewer->Pdf() : nullptr;
  if (!older || !newer) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  const TpdfPageRaster raster = [](TpdfDocument* ADocument, int32_t APageIndex, int32_t ADpi, int32_t& AWidth,
                                   int32_t& AHeight) {
    ISkImage image = PdfRenderPageToImage(ADocument, APageIndex, nullptr, ADpi / 72.0);
    AWidth = image ? image->Width() : 0;
    AHeight = image ? image->Height() : 0;
    return PdfSkImagePixels(image);
  };
  const TpdfCompareResult result = PdfCompare(older, newer, raster);
  ASummary = PdfCompareSummary(result);
  if (AIdentical) *AIdentical = result.Identical();
  auto report = PdfCompareReport(older, newer, result, AOlder->Title(), ANewer->Title());
  return report->SaveToBytes(TpdfSaveOptions::Default());
}
