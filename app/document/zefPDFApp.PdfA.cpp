#include "app/document/zefPDFApp.PdfA.h"

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.SysUtils.h"

std::string ZpPdfAChoice(const TpdfAFlavour& AFlavour) {
  std::string text = AFlavour.Name() + " – ";
  switch (AFlavour.Part) {
    case 1: text += "ISO 19005-1 (PDF 1.4)"; break;
    case 2: text += ZpTr("ISO 19005-2 (Transparenz, JPEG 2000, Ebenen)"); break;
    case 3: text += ZpTr("ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD)"); break;
    default: text += "ISO 19005-4 (PDF 2.0)"; break;
  }
  const char* level = nullptr;
  switch (AFlavour.Level) {
    case u'A': level = "barrierefrei (getaggtes PDF nötig)"; break;
    case u'B': level = "Grundstufe"; break;
    case u'E': level = "technische Inhalte (3D)"; break;
    case u'F': level = "mit eingebetteten Dateien"; break;
    case u'U': level = "mit durchsuchbarem Unicode-Text"; break;
    default: break;
  }
  if (level) text += ", " + ZpTr(level);
  return text;
}

std::vector<std::string> ZpPdfAChoices() {
  std::vector<std::string> out;
  for (const TpdfAFlavour& f : PdfAAllFlavours()) out.push_back(ZpPdfAChoice(f));
  return out;
}

bool ZpPdfAFlavourOf(std::string_view AText, TpdfAFlavour& AFlavour) {
  std::string text = Trim(AText);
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
  if (pdf->IsEncrypted())
    throw Exception(ZpTr("Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen."));
  std::vector<std::string> notes;
  {
    TzpChange change(ADoc);
    notes = PdfConvertA(pdf, AFlavour);
  }
  std::string result;
  if (!notes.empty()) {
    result = ZpTr("Hinweise zur Umwandlung:") + "\n- ";
    for (size_t i = 0; i < notes.size(); ++i) result += (i ? "\n- " : "") + notes[i];
    result += "\n\n";
  }
  return result + ZpCheckPdfA(ADoc, AFlavour);
}
