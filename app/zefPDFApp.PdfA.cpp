/*
 * Turns a selection text into a PDF/A flavour, converts the open document to it and reports as
 * text what the validator finds. The conversion works on the document itself, while the check
 * loads a saved copy. ZpMakePdfA ends with that check, so its findings describe the converted
 * state.
 */
#include "app/zefPDFApp.PdfA.h"

#include "app/zefPDFApp.Commands.h"
#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.PdfA.h"
#include "pdf/zefPdf.PdfAConvert.h"
#include "pdf/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.SysUtils.h"

bool ZpPdfAFlavourOf(std::string_view AText, TpdfAFlavour& AFlavour) {
  std::string text = Trim(AText);
  // Trimming comes first, since a leading blank would cut the text to nothing; " PDF/A-3b – x"
  // becomes "PDF/A-3b".
  if (const size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
  return TpdfAFlavour::TryParse(text, AFlavour) && AFlavour.IsValid();
}

std::string ZpCheckPdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  // The header and trailer rules read file bytes, so the check runs on the saved form.
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc.Password());
  const std::vector<TpdfAIssue> issues = PdfValidateA(copy.get(), AFlavour);
  if (issues.empty()) return ZpTrFmt("Keine Befunde (%s, eigene Prüfung).", {AFlavour.Name()});
  std::string text = PdfAIssuesText(issues);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return ZpTrFmt("Befunde (%s):", {AFlavour.Name()}) + "\n" + text;
}

std::string ZpMakePdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  // Refused before the change is opened, so the document is left as it was.
  if (pdf->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen."));
  std::vector<std::string> notes;
  {
    // The block ends the change before ZpCheckPdfA saves the document.
    TzpChange change(ADoc);
    notes = PdfConvertA(pdf, AFlavour);
  }
  std::string result;
  if (!notes.empty()) {
    result = ZpTr("Hinweise zur Umwandlung:") + "\n- ";
    // The heading already carries the first dash: notes a and b give "- a" and "- b" on lines of
    // their own.
    for (size_t i = 0; i < notes.size(); ++i) result += (i ? "\n- " : "") + notes[i];
    result += "\n\n";
  }
  return result + ZpCheckPdfA(ADoc, AFlavour);
}
