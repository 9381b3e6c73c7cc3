/*
 * Builds and reads the texts for PDF/A variants and document languages, checks or converts a
 * document, and lists and sets the alternative texts of figures. A check runs on a saved and
 * reloaded copy, while a conversion changes the open document inside a TzpChange and then appends
 * that same check to its notes. The two figure functions are linked by position only: both take
 * their list from BareFigures, so the structure must not change between listing and setting.
 */
#include "app/document/zefPDFApp.PdfA.h"

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// The name has to come first, followed by a blank, because ZpPdfAFlavourOf reads a choice back by
// cutting it at the first blank.
std::string ZpPdfAChoice(const TpdfAFlavour& AFlavour) {
  std::string text = AFlavour.Name() + " – ";
  switch (AFlavour.Part) {
    case 1: text += "ISO 19005-1 (PDF 1.4)"; break;
    case 2: text += ZpTr("ISO 19005-2 (Transparenz, JPEG 2000, Ebenen)"); break;
    case 3: text += ZpTr("ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD)"); break;
    default: text += "ISO 19005-4 (PDF 2.0)"; break;
  }
  // The level texts are only marked for translation here and translated once below. A level
  // without a case leaves the pointer null and adds no suffix.
  const char* level = nullptr;
  switch (AFlavour.Level) {
    case u'A': level = ZpTrMark("barrierefrei (getaggtes PDF nötig)"); break;
    case u'B': level = ZpTrMark("Grundstufe"); break;
    case u'E': level = ZpTrMark("technische Inhalte (3D)"); break;
    case u'F': level = ZpTrMark("mit eingebetteten Dateien"); break;
    case u'U': level = ZpTrMark("mit durchsuchbarem Unicode-Text"); break;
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
  // A text that parses must also pass IsValid, so AFlavour is to be used only after true.
  return TpdfAFlavour::TryParse(text, AFlavour) && AFlavour.IsValid();
}

std::string ZpCheckPdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  // The header and trailer rules read file bytes, so the check runs on the saved form.
  auto copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADoc.Password());
  const std::vector<TpdfAIssue> issues = PdfValidateA(copy.get(), AFlavour);
  if (issues.empty()) return ZpTrFmt("Keine Befunde (%s, eigene Prüfung).", {AFlavour.Name()});
  // The trailing line feeds are cut below so that the result ends with its last finding.
  std::string text = PdfAIssuesText(issues);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return ZpTrFmt("Befunde (%s):", {AFlavour.Name()}) + "\n" + text;
}

std::string ZpMakePdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour) {
  TpdfDocument* pdf = &zef::app::detail::PdfOf(ADoc);
  // Refusing before the TzpChange opens keeps a refused document free of an undo step.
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
    // The heading already brings the first bullet, so only later notes add one: two notes give "-
    // first", "- second" and then a blank line before the check.
    for (size_t i = 0; i < notes.size(); ++i) result += (i ? "\n- " : "") + ZpTr(notes[i]);
    result += "\n\n";
  }
  return result + ZpCheckPdfA(ADoc, AFlavour);
}

TpdfAFlavour ZpPdfAFlavourOfDoc(TzpDocument& ADoc) {
  TpdfAFlavour flavour;
  if (PdfClaimedA(&zef::app::detail::PdfOf(ADoc), flavour) && flavour.IsValid()) return flavour;
  return TpdfAFlavour::Make(3, u'B');
}

std::string ZpCheckPdfA(TzpDocument& ADoc) { return ZpCheckPdfA(ADoc, ZpPdfAFlavourOfDoc(ADoc)); }

std::string ZpMakePdfA(TzpDocument& ADoc) { return ZpMakePdfA(ADoc, TpdfAFlavour::Make(3, u'B')); }

std::vector<std::string> ZpPdfUALanguageChoices() {
  // Each entry starts with its tag and a blank, which is where ZpPdfUALanguageOf cuts.
  return {"de-DE – Deutsch",    "de-AT – Deutsch (Österreich)", "de-CH – Deutsch (Schweiz)",
          "en-GB – English",    "en-US – English (US)",         "fr-FR – Français",
          "it-IT – Italiano",   "es-ES – Español",              "nl-NL – Nederlands",
          "pl-PL – Polski",     "cs-CZ – Čeština",              "da-DK – Dansk",
          "sv-SE – Svenska",    "nb-NO – Norsk",                "fi-FI – Suomi",
          "pt-PT – Português",  "hu-HU – Magyar",               "ro-RO – Română",
          "el-GR – Ελληνικά",   "ru-RU – Русский",              "uk-UA – Українська",
          "tr-TR – Türkçe",     "hr-HR – Hrvatski",             "sl-SI – Slovenščina"};
}

std::string ZpPdfUALanguageOf(std::string_view AText) {
  std::string text = Trim(AText);
  if (const size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
  return text;
}

namespace {
// Figures that a reader of aloud would pass over: neither an alternative nor an actual text.
std::vector<TpdfStructElement*> BareFigures(const TpdfStructTree& ATree) {
  // The elements belong to ATree, so the tree must outlive this list.
  std::vector<TpdfStructElement*> out;
  for (TpdfStructElement* e : ATree.AllElements())
    if (e->StandardType() == "Figure" && e->Alt().empty() && e->ActualText().empty()) out.push_back(e);
  return out;
}
}  // namespace

std::vector<int32_t> ZpFiguresWithoutAlt(TzpDocument& ADoc) {
  TpdfStructTree tree(&zef::app::detail::PdfOf(ADoc));
  std::vector<int32_t> pages;
  for (const TpdfStructElement* e : BareFigures(tree)) {
    const std::vector<int32_t> on = e->Pages();
    // Pages are zero-based here: a first page of 0 is reported as 1, which leaves 0 free for a
    // figure without content.
    pages.push_back(on.empty() ? 0 : on.front() + 1);
  }
  return pages;
}

void ZpSetFigureAlts(TzpDocument& ADoc, const std::vector<std::string>& ATexts) {
  TpdfStructTree tree(&zef::app::detail::PdfOf(ADoc));
  // The list is taken once, before any text is set. Taken again inside the loop, it would lack the
  // figures just given a text, and the positions would shift.
  const std::vector<TpdfStructElement*> figures = BareFigures(tree);
  bool any = false;
  for (size_t k = 0; k < figures.size() && k < ATexts.size(); ++k) {
    const std::string text = Trim(ATexts[k]);
    if (text.empty()) continue;
    figures[k]->SetAlt(text);
    any = true;
  }
  // Without a new text no TzpChange is opened, so no empty undo step appears.
  if (!any) return;
  TzpChange change(ADoc);
  tree.Save();
}
