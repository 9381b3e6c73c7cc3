// The accessibility command "doc.pdfua" of the window: tagging, then the texts of the figures.
#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// At most this many figures are asked for at once; the rest keep their state.
constexpr size_t kMaxFigureFields = 20;

// The language the catalog names, else the language of the user interface.
std::string DocumentLanguage(TzpDocument& ADoc) {
  TpdfDocument* pdf = ADoc.Pdf();
  if (pdf && pdf->Catalog())
    if (auto* s = dynamic_cast<TpdfString*>(pdf->Resolve(pdf->Catalog()->Get("Lang"))))
      if (std::string lang = s->AsText(); !lang.empty()) return lang;
  return ZpLanguageCurrent();
}

// The first choice whose tag, or whose tag's first two letters, is the language.
std::string PresetLanguage(const std::string& ALang) {
  const std::vector<std::string> choices = ZpPdfUALanguageChoices();
  for (const std::string& c : choices) {
    const std::string tag = ZpPdfUALanguageOf(c);
    if (SameText(tag, ALang) || SameText(tag.substr(0, 2), ALang)) return c;
  }
  return choices.front();
}

}  // namespace

void TzpMainForm::MakeAccessible(TzpDocument* ADocument) {
  TpdfMetadata meta;
  meta.Load(ADocument->Pdf());
  std::vector<TzpField> f = {
      TzpField::Choice(ZpTr("Sprache des Dokuments"), ZpPdfUALanguageChoices(),
                       PresetLanguage(DocumentLanguage(*ADocument))),
      TzpField::Text(ZpTr("Titel (leer = erste Überschrift)"), meta.Title)};
  if (!ZpAsk(ZpTr("Barrierefrei machen (PDF/UA)"), f)) return;
  const std::string lang = ZpPdfUALanguageOf(f[0].Value), title = Trim(f[1].Value);
  std::string report;
  TzpDocument* target = RunConversion(
      ZpTr("Barrierefrei machen"), "pdfua", ADocument,
      [&](TzpDocument& d) { report = ZpMakePdfUA(&d, lang, title); }, false);
  ZpInfo(report + ConversionSavedNote());
  const std::vector<int32_t> figures = ZpFiguresWithoutAlt(*target);
  if (figures.empty()) return;
  f.clear();
  for (size_t i = 0; i < figures.size() && i < kMaxFigureFields; ++i)
    f.push_back(TzpField::Text(ZpTrFmt("Abbildung %d (Seite %d)", {static_cast<int32_t>(i + 1), figures[i]}), ""));
  if (!ZpAsk(ZpTr("Alternativtexte für Abbildungen"), f)) return;
  std::vector<std::string> texts;
  for (const TzpField& field : f) texts.push_back(field.Value);
  ZpSetFigureAlts(*target, texts);
  FinishConversion(ADocument, target);
  ZpInfo(ZpCheckPdfUA(target));
}
