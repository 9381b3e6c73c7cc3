// The window's scanning, text recognition, picture and export commands of the doc group:
// "doc.fromscanner", "doc.ocr", "doc.fromimages" and "doc.export".
#include <algorithm>
#include <filesystem>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Scan.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/prepress/zefPdf.Export.Pages.h"
#include "platform/rtl/zefRtl.StrUtils.h"

namespace fs = std::filesystem;

// Makes PDFs from scanned pages or picture files, recognises text in a document and exports
// documents to other formats. Scans and pictures take the same way: the bytes go through
// LoadConverted into a new document, which AddDocumentTab takes over, and a scan can go straight
// on to OcrDocument. The dialogs show names and translated labels, which are mapped back to codes,
// modes or formats by their position in parallel lists. A cancelled dialog ends its command
// without a message.
std::string ZpOcrLanguageName(const std::string& ACode) {
  for (const TzpLanguage& l : ZpLanguages())
    if (SameText(l.Tag, ACode)) return l.NativeName;
  // German and English are named even without the language library, which lists what it ships.
  if (SameText(ACode, "de")) return "Deutsch";
  if (SameText(ACode, "en")) return "English";
  // A code without a known name is shown as it is.
  return ACode;
}

namespace {

// The export dialog's formats: label and the extension the export routine takes.
struct TExportChoice {
  const char* Label;
  const char* Extension;
};
// The position in this table is stored in the settings as "export.format". New formats belong at
// the end, or a stored number would select a different one.
constexpr TExportChoice kExportChoices[] = {
    {"Word-Dokument (.docx)", "docx"},    {"Excel-Arbeitsmappe (.xlsx)", "xlsx"},
    {"PowerPoint-Präsentation (.pptx)", "pptx"}, {"Webseite (.html)", "html"},
    {"Text (.txt)", "txt"},               {"Bilder (.png)", "png"},
    {"Bilder (.jpg)", "jpg"},             {"TIFF, mehrseitig (.tif)", "tif"},
};
// Eight entries make 7 the highest valid index.
constexpr int32_t kExportLast = static_cast<int32_t>(std::size(kExportChoices)) - 1;

}  // namespace

// With "de", "en" and "en-GB" installed, an interface in "de-AT" gets "de", and one in "fr" gets
// "en-GB", the last English entry.
std::string TzpMainForm::OcrPreselectedLanguage(const std::vector<std::string>& ALanguages,
                                                const std::string& AInterface) {
  // The same code OcrDocument puts into an empty language list.
  if (ALanguages.empty()) return "de";
  const auto last = [&](std::string_view APrefix) {
    std::string found;
    // A prefix shorter than two characters matches nothing, so an empty interface language falls
    // through to English.
    if (APrefix.size() >= 2)
      for (const std::string& l : ALanguages)
        if (l.compare(0, 2, APrefix.substr(0, 2)) == 0) found = l;
    return found;
  };
  // The last language of the interface's two letters wins; without its data English, which a
  // user of another language reads more likely than the first language installed.
  std::string chosen = last(AInterface);
  if (chosen.empty()) chosen = last("en");
  return chosen.empty() ? ALanguages.front() : chosen;
}

void TzpMainForm::ScanDocument() {
  if (!ZpScanAvailable()) {
    ZpInfo(ZpTr("Scannen ist auf diesem System nicht verfügbar."));
    return;
  }
  TzpScanMode mode = smColor;
  int32_t dpi = 300;
  // Where the system brings its own scan dialog, this one is skipped and colour at 300 dpi is
  // passed on.
  if (!ZpScanHasSystemDialog()) {
    const std::vector<std::string> modes = {ZpTr("Farbe"), ZpTr("Graustufen"), ZpTr("Schwarzweiß")};
    std::vector<TzpField> f = {TzpField::Choice(ZpTr("Farbmodus"), modes, modes[1]),
                               TzpField::Choice(ZpTr("Auflösung (dpi)"), {"150", "200", "300", "600"}, "300")};
    if (!ZpAsk(ZpTr("PDF aus Scanner"), f)) return;
    const auto at = std::find(modes.begin(), modes.end(), f[0].Value);
    // The position in modes is cast to TzpScanMode, so the labels must stay in the order of that
    // enum.
    mode = at == modes.end() ? smColor : static_cast<TzpScanMode>(at - modes.begin());
    dpi = ZpTypedInteger(f[1].Value, 300);
  }
  std::vector<TBytes> pages;
  // Each round is one answer of the user; the loop ends with the scanner's failure or a no.
  for (;;) {
    TBytes image;
    std::string error;
    // A failure without an error text ends the loop silently. Pages scanned before it are kept and
    // still become a document.
    if (!ZpScan(mode, dpi, image, error)) {
      if (!error.empty()) ZpError(error);
      break;
    }
    pages.push_back(std::move(image));
    if (!ZpConfirm(ZpTrFmt("%d Seite(n) gescannt. Weitere Seite scannen?", {static_cast<int32_t>(pages.size())})))
      break;
  }
  if (pages.empty()) return;
  auto pdf = TpdfDocument::Create();
  PdfAddImagePages(pdf.get(), pages, ipImage);
  TBytes bytes = pdf->SaveToBytes();
  pdf.reset();
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadConverted(ZpTr("Scan"), std::move(bytes));
  // Taken before the move, which leaves doc empty; the document itself lives on in its tab, so
  // OcrDocument can use the pointer.
  TzpDocument* scan = doc.get();
  AddDocumentTab(std::move(doc));
  if (ZpOcrAvailable() && ZpConfirm(ZpTr("Text erkennen (OCR), damit der Scan durchsuchbar wird?")))
    OcrDocument(scan);
}

void TzpMainForm::OcrDocument(TzpDocument* ADoc) {
  if (!ZpOcrAvailable()) {
    ZpInfo(ZpTr("Texterkennung ist auf diesem System nicht verfügbar."));
    return;
  }
  std::vector<std::string> langs = ZpOcrLanguages();
  // Keeps the language box from being empty.
  if (langs.empty()) langs = {"de"};
  // The box shows each language by its name, as the language list does, not by its code.
  std::vector<std::string> names;
  // names runs parallel to langs, so the index of the chosen name gives its code.
  for (const std::string& l : langs) names.push_back(ZpOcrLanguageName(l));
  const std::string preselected = OcrPreselectedLanguage(langs, ZpLanguageCurrent());
  const std::vector<std::string> scopes = {ZpTr("Nur Seiten, die noch nicht durchsuchbar sind"), ZpTr("Alle Seiten")};
  std::vector<TzpField> f = {
      TzpField::Choice(ZpTr("Sprache"), names, ZpOcrLanguageName(preselected)),
      TzpField::Choice(ZpTr("Seiten"), scopes, scopes[0]),
      TzpField::Choice(ZpTr("Schräg eingescannte Seiten gerade richten"), ZpYesNoChoices(), ZpTr("Ja"))};
  if (!ZpAsk(ZpTr("Text erkennen (OCR)"), f)) return;
  // Stays in force if the answer matches none of the names.
  std::string lang = preselected;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == f[0].Value) lang = langs[i];
  const bool onlyWithoutText = f[1].Value == scopes[0];
  const bool deskew = ZpIsYes(f[2].Value);
  // The conversion below captures n and the choices by reference and fills n, which the closing
  // message then reports.
  int32_t n = 0;
  // Tesseract needs no main thread: the pass runs on the busy panel's worker, so the window
  // keeps painting through a long document.
  RunConversion(
      ZpTr("Text erkennen (OCR)"), "ocr", ADoc,
      [&](TzpDocument& d) { n = ZpOcrDocument(&d, lang, onlyWithoutText, deskew); }, false);
  ZpInfo(ZpTrFmt("Text auf %d Seiten erkannt (%s). Das Dokument ist jetzt durchsuchbar.", {n, ZpOcrEngineName()}) +
         ConversionSavedNote());
}

void TzpMainForm::DocumentFromImages() {
  std::string files;
  if (!ZpOpenFile(ZpTr("PDF aus Bildern"),
                  ZpTr("Bilder (*.jpg;*.jpeg;*.png;*.tif;*.tiff)") + "|*.jpg;*.jpeg;*.png;*.tif;*.tiff", files, true))
    return;
  std::vector<std::string> paths;
  // The chosen files arrive as one text with a path per line; empty lines are dropped.
  for (std::string_view line : SplitAt(files, '\n'))
    if (!line.empty()) paths.emplace_back(line);
  TBytes bytes;
  // Only the conversion runs under the busy panel; the document and its tab are made after it has
  // returned.
  ZpBusy(ZpTr("PDF aus Bildern"), [&] { bytes = ZpImagesToPdf(paths); });
  auto doc = std::make_unique<TzpDocument>();
  doc->LoadConverted(ZpTr("Bilder"), std::move(bytes));
  AddDocumentTab(std::move(doc));
}

void TzpMainForm::ExportDocument(TzpDocument* ADoc) {
  std::vector<std::string> labels;
  for (const TExportChoice& c : kExportChoices) labels.push_back(ZpTr(c.Label));
  const std::vector<std::string> dpis = {"72", "96", "150", "200", "300", "600"};
  // Forces a stored number into the table's range before it is used as an index: 12 becomes 7 and
  // -1 becomes 0.
  const int32_t stored = std::clamp(ZpSettings().GetInt("export.format", 0), 0, kExportLast);
  std::vector<TzpField> f = {
      TzpField::Choice(ZpTr("Dateiformat"), labels, labels[static_cast<size_t>(stored)]),
      TzpField::Text(ZpTr("Seiten (leer = alle, z. B. 1-3, 5)"), ""),
      TzpField::Choice(ZpTr("Auflösung für Bilder (dpi)"), dpis, ZpSettings().GetString("export.dpi", "150"))};
  if (!ZpAsk(ZpTr("Exportieren"), f)) return;
  const auto at = std::find(labels.begin(), labels.end(), f[0].Value);
  // labels was built from kExportChoices entry by entry, so one index serves both.
  const size_t index = at == labels.end() ? 0 : static_cast<size_t>(at - labels.begin());
  const std::string ext = kExportChoices[index].Extension;
  // Stored before the file dialog: a cancel there keeps the choices for the next time.
  ZpSettings().SetInt("export.format", static_cast<int32_t>(index));
  ZpSettings().SetString("export.dpi", f[2].Value);
  ZpSettings().Save();
  std::vector<int32_t> pages;
  // Blank input leaves pages empty, which stands for the whole document. Without a PDF the page
  // count passed on is 0.
  if (!Trim(f[1].Value).empty()) pages = ZpParsePageRange(f[1].Value, ADoc->Pdf() ? ADoc->Pdf()->PageCount() : 0);
  std::string target;
  if (!ZpSaveFile(ZpTr("Exportieren"), labels[index] + "|*." + ext,
                  fs::path(ADoc->Title()).replace_extension("." + ext).string(), target))
    return;
  // The comparison ignores case: with "docx", "Plan.DOCX" stays as typed, while "Plan" becomes
  // "Plan.docx" and "Plan.pdf" becomes "Plan.pdf.docx".
  if (!EndsStr("." + ext, LowerCase(target))) target += "." + ext;
  const int32_t dpi = ZpTypedInteger(f[2].Value, 150);
  std::vector<std::string> written;
  ZpBusy(ZpTr("Exportieren"), [&] { written = ZpExportDocument(*ADoc, ext, target, dpi, pages); });
  // A single file is named in the message; for several, or none, the count is shown.
  if (written.size() == 1)
    ZpInfo(ZpTrFmt("Exportiert: %s", {written.front()}));
  else
    ZpInfo(ZpTrFmt("%d Dateien exportiert.", {static_cast<int32_t>(written.size())}));
}
