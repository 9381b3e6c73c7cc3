/*
 * Reopens PDF bytes as a separate TpdfDocument and passes that to the optimiser or the lineariser,
 * whose bytes are returned.
 */
#include "app/zefPDFApp.Optimize.h"

#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Linearize.h"
#include "pdf/zefPdf.Optimize.h"

TBytes ZpOptimize(TzpDocument* ADoc, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport) {
  TpdfDocument* pdf = ADoc ? ADoc->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc->Password());
  TBytes result = PdfOptimize(copy.get(), AOptions, AReport);
  // Set after PdfOptimize so that this value stands whatever the call left there; it is not the
  // size of the bytes saved above.
  AReport.BytesBefore = static_cast<int64_t>(pdf->OriginalData().size());
  return result;
}

TBytes ZpLinearizeBytes(const TBytes& AData, const std::string& APassword) {
  auto doc = TpdfDocument::LoadFromBytes(AData, APassword);
  // Tested on the loaded document, so encrypted data is refused even with the right password.
  if (doc->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dokumente können nicht linearisiert werden. Bitte zuerst den "
                         "Kennwortschutz entfernen."));
  return PdfLinearize(doc.get());
}
