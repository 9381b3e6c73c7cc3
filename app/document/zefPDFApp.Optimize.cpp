#include "app/document/zefPDFApp.Optimize.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/tools/zefPdf.Compare.h"
#include "pdf/tools/zefPdf.Linearize.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The copy goes through a private temporary file, read back through a mapping: its bytes are
// never held in memory beside the document, whatever the file's size.
// From this size on the heap also gives large blocks back whole (it slows small files).
constexpr size_t kLeanHeapFrom = size_t{8} << 20;


// AFree (when given) ends the original once the copy is made: then the file is not held twice.
// AFile names the file to write into as the copy is written; empty, the bytes are returned.
TBytes OptimizeCopy(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                    const std::function<void()>& AFree, const std::string& AFile = {}) {
  TpdfDocument* pdf = ADoc ? ADoc->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  // The copy has references to missing content as null: what is missing is said from the original.
  std::vector<std::string> warnings = PdfMissingContent(pdf);
  const auto before = static_cast<int64_t>(pdf->OriginalData().size());
  std::unique_ptr<TpdfDocument> copy;
  // Copy and optimiser of a large file read one large stream after another: each is given back
  // whole when freed. A small file runs faster from the heap.
  std::optional<TLeanHeapScope> lean;
  if (pdf->OriginalData().size() >= kLeanHeapFrom) lean.emplace();
  copy = PdfCopyThroughDisk(pdf, "optimieren-", ADoc->Password());
  if (!copy) copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc->Password());
  if (AFree) AFree();
  TBytes result;
  if (AFile.empty())
    result = PdfOptimize(copy.get(), AOptions, AReport);
  else
    PdfOptimizeToFile(copy.get(), AOptions, AReport, AFile);
  PdfJoinWarnings(warnings, AReport.Warnings);
  AReport.Warnings = std::move(warnings);
  AReport.BytesBefore = before;
  return result;
}

}  // namespace

void ZpOptimizeToFile(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                      const std::function<void()>& AClose, const std::string& AFileName) {
  OptimizeCopy(ADoc, AOptions, AReport, AClose, AFileName);
}

TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport) {
  return OptimizeCopy(ADoc, AOptions, AReport, {});
}

TBytes ZpOptimize(std::unique_ptr<TzpDocument> ADoc, const TpdfOptimizeOptions& AOptions,
                  TpdfOptimizeReport& AReport) {
  return OptimizeCopy(ADoc.get(), AOptions, AReport, [&] { ADoc.reset(); });
}

TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport,
                  const std::function<void()>& AClose) {
  return OptimizeCopy(ADoc, AOptions, AReport, AClose);
}

TBytes ZpLinearizeBytes(const TBytes& AData, const std::string& APassword, std::vector<std::string>* AWarnings,
                        std::vector<TpdfWarning>* ALoadWarnings) {
  auto doc = TpdfDocument::LoadFromBytes(AData, APassword);
  if (doc->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den "
                         "Kennwortschutz entfernen."));
  TBytes out = PdfLinearize(doc.get(), AWarnings);
  if (ALoadWarnings) *ALoadWarnings = doc->WarningRecords();
  return out;
}

void ZpLinearizeFile(const std::string& AInput, const std::string& APassword, const std::string& AOutput,
                     std::vector<std::string>* AWarnings, std::vector<TpdfWarning>* ALoadWarnings) {
  // Read through a mapping: the input is never held whole beside its copy and the new file.
  auto doc = TpdfDocument::LoadMappedFile(AInput, APassword);
  if (doc->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den "
                         "Kennwortschutz entfernen."));
  PdfLinearizeToFile(doc.get(), AOutput, AWarnings);
  if (ALoadWarnings) *ALoadWarnings = doc->WarningRecords();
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
