// The window's batch action commands: "action.edit" defines or changes a saved action through
// the field dialog, every other "action." name runs one over chosen files or a folder.
#include <algorithm>
#include <optional>

#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The answer is kept as translated text, not as a flag, so IsYes and UnlessNo have to compare with
// the same translation that was used here.
TzpField YesNo(const std::string& ACaption, bool AValue) {
  return TzpField::Choice(ACaption, {ZpTr("Nein"), ZpTr("Ja")}, AValue ? ZpTr("Ja") : ZpTr("Nein"));
}

bool IsYes(const TzpField& AField) { return AField.Value == ZpTr("Ja"); }

// A choice answered with "Nein" stands for an empty text.
std::string UnlessNo(const TzpField& AField) { return AField.Value == ZpTr("Nein") ? std::string() : AField.Value; }

// Works on a copy of the action: both dialogs can be cancelled without a trace, because
// ZpSaveAction is called only after the second one is accepted.
void EditAction() {
  // The entry for a new action goes at the end of the list and is also the preset, so accepting
  // the first dialog unchanged starts from the default action.
  std::vector<std::string> names = ZpActionNames();
  const std::string fresh = ZpTr("Neue Aktion …");
  names.push_back(fresh);
  std::vector<TzpField> pick = {TzpField::Choice(ZpTr("Aktion"), names, fresh)};
  if (!ZpAsk(ZpTr("Aktionen bearbeiten"), pick)) return;
  TzpAction a = pick[0].Value == fresh ? TzpAction::Default() : ZpLoadAction(pick[0].Value);

  // Languages by name in the box; the action keeps the code.
  std::vector<std::string> ocr = {ZpTr("Nein")}, ocrCodes = {""};
  // The lists ocr and ocrCodes run in parallel: the same index holds the name shown and the code
  // saved, with "Nein" and the empty code at 0. Every entry has to be added to both.
  for (const std::string& l : ZpOcrLanguages()) {
    ocr.push_back(ZpOcrLanguageName(l));
    ocrCodes.push_back(l);
  }
  // Without this entry the search for the preset below would end at end() and index one past the
  // last name.
  if (!a.Ocr.empty() && std::find(ocrCodes.begin(), ocrCodes.end(), a.Ocr) == ocrCodes.end()) {
    ocr.push_back(a.Ocr);  // a language no longer installed stays as it was saved
    ocrCodes.push_back(a.Ocr);
  }
  const std::string no = ZpTr("Nein");
  // The answers are read back by position, f[0] to f[12], so a field inserted or moved here shifts
  // the indexes used after the dialog.
  std::vector<TzpField> f = {
      TzpField::Text(ZpTr("Name der Aktion"), a.Name),
      YesNo(ZpTr("Verborgenes entfernen"), a.Sanitize),
      TzpField::Text(ZpTr("Begriffe schwärzen (mit ; getrennt)"), a.RedactTerms),
      YesNo(ZpTr("E-Mail-Adressen, IBAN und Telefonnummern schwärzen"), a.RedactEmail || a.RedactIban || a.RedactPhone),
      YesNo(ZpTr("Seitenzahlen einfügen"), a.PageNumbers),
      TzpField::Text(ZpTr("Wasserzeichen (leer = keins)"), a.Watermark),
      YesNo(ZpTr("Barrierefrei machen"), a.Accessible),
      TzpField::Choice(ZpTr("In PDF/A umwandeln"), {no, "1b", "2b", "2u", "3b", "3u"}, a.PdfA.empty() ? no : a.PdfA),
      YesNo(ZpTr("Dateigröße verringern"), a.Optimize),
      YesNo(ZpTr("E-Rechnung prüfen"), a.ValidateInvoice),
      TzpField::Choice(ZpTr("Ausgabeformat"), {"pdf", "docx", "xlsx", "pptx", "html", "txt", "png", "jpg", "tif"},
                       a.OutputFormat.empty() ? std::string("pdf") : a.OutputFormat),
      TzpField::Text(ZpTr("Zusatz zum Dateinamen"), a.Suffix),
      TzpField::Choice(ZpTr("Text erkennen (OCR)"), ocr,
                       a.Ocr.empty() ? no : ocr[static_cast<size_t>(std::find(ocrCodes.begin(), ocrCodes.end(), a.Ocr) - ocrCodes.begin())]),
  };
  if (!ZpAsk(ZpTr("Aktion bearbeiten"), f)) return;
  // Cleared first, so a name that matches no entry leaves the action without text recognition.
  // "Nein" matches index 0 and yields the empty code too.
  a.Ocr.clear();
  for (size_t i = 0; i < ocr.size(); ++i)
    if (ocr[i] == f[12].Value) a.Ocr = ocrCodes[i];
  a.Name = Trim(f[0].Value);
  a.Sanitize = IsYes(f[1]);
  a.RedactTerms = f[2].Value;
  // One question covers three flags: it shows "Ja" if at least one of them was set, and the answer
  // is written to all three.
  a.RedactEmail = a.RedactIban = a.RedactPhone = IsYes(f[3]);
  a.PageNumbers = IsYes(f[4]);
  a.Watermark = Trim(f[5].Value);
  a.Accessible = IsYes(f[6]);
  a.PdfA = UnlessNo(f[7]);
  a.Optimize = IsYes(f[8]);
  a.ValidateInvoice = IsYes(f[9]);
  a.OutputFormat = f[10].Value;
  a.Suffix = f[11].Value;
  ZpSaveAction(a);
  ZpInfo(ZpTrFmt("Aktion „%s“ gespeichert (%d Schritte).", {a.Name, a.StepCount()}));
}

// The report of the run; nothing when the user cancelled or there is no action yet.
std::optional<std::string> RunAction() {
  // Checked before the dialog is built, because names.front() needs at least one entry.
  const std::vector<std::string> names = ZpActionNames();
  if (names.empty()) {
    ZpInfo(ZpTr("Es gibt noch keine Aktion. Legen Sie zuerst unter „Aktionen bearbeiten“ eine an."));
    return std::nullopt;
  }
  const std::string files = ZpTr("Dateien wählen");
  std::vector<TzpField> f = {TzpField::Choice(ZpTr("Aktion"), names, names.front()),
                             TzpField::Choice(ZpTr("Eingabe"), {files, ZpTr("Ordner wählen")}, files),
                             TzpField::Password(ZpTr("Kennwort zum Schützen (optional)"))};
  if (!ZpAsk(ZpTr("Aktion ausführen"), f)) return std::nullopt;
  // The password goes only into this loaded copy for the run; nothing here saves the action again.
  TzpAction a = ZpLoadAction(f[0].Value);
  a.Password = f[2].Value;

  std::vector<std::string> inputs;
  // The input kind is told apart by the translated text of the choice, so both sides use the same
  // string, files.
  if (f[1].Value != files) {
    std::string folder;
    if (!ZpSelectFolder(ZpTr("Ordner wählen"), folder)) return std::nullopt;
    inputs = ZpActionInputs({folder});
  } else {
    // The pattern list is used twice in the filter: once in brackets for the reader and once after
    // the "|" as the patterns themselves.
    const std::string patterns = "*.pdf;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm";
    std::string chosen;
    if (!ZpOpenFile(files, ZpTr("PDF, Bilder, Text, Office und HTML") + " (" + patterns + ")|" + patterns, chosen,
                    true))
      return std::nullopt;
    // Several chosen files arrive in one string separated by line feeds. Empty pieces, such as the
    // one after a trailing line feed, are dropped.
    for (std::string_view path : SplitAt(chosen, '\n'))
      if (!path.empty()) inputs.emplace_back(path);
  }
  std::string out;
  if (!ZpSelectFolder(ZpTr("Ausgabeordner wählen"), out)) return std::nullopt;
  std::string report;
  // The lambda fills report by reference, so the work has to be finished when ZpBusy returns;
  // otherwise the text would be returned unfilled.
  ZpBusy(ZpTr("Aktion ausführen"), [&] { report = ZpRunAction(a, inputs, out); });
  return report;
}

}  // namespace

// Any name but "edit" starts a run. The panel opens whenever a report came back, even an empty
// one; a cancelled run opens none.
void TzpMainForm::CmdActions(const std::string& AName) {
  if (AName == "edit")
    EditAction();
  else if (const std::optional<std::string> report = RunAction())
    ShowTextPanel(ZpTr("Aktion"), *report);
}
