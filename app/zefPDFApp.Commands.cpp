/*
 * Saves the open PDF to bytes, parses them again with the document's password and runs the
 * PDF/UA-1 check on that copy, turning its findings into one text.
 */
#include "app/zefPDFApp.Commands.h"

#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.PdfUAValidate.h"

std::string ZpCheckPdfUA(TzpDocument* ADocument) {
  TpdfDocument* pdf = ADocument ? ADocument->Pdf() : nullptr;
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  // The header check reads file bytes, so the check runs on the document as it would be saved.
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADocument->Password());
  int32_t part = 0;
  // Tested before validating because the check below covers part 1 only; a copy without a claim
  // still goes through it.
  if (PdfClaimedUA(copy.get(), part) && part == 2)
    throw Exception(ZpTr("Die Prüfung nach PDF/UA-2 ist in dieser Ausgabe nicht verfügbar."));
  const std::vector<TpdfAIssue> issues = PdfValidateUA1(copy.get());
  if (issues.empty()) return ZpTrFmt("Keine Befunde (PDF/UA-%d, eigene Prüfung).", {1});
  // Trailing line feeds are cut so that the result ends with the last finding.
  std::string text = PdfAIssuesText(issues);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return ZpTrFmt("Befunde (PDF/UA-%d, Barrierefreiheit):", {1}) + "\n" + text;
}
