// The commands of the groups "tool", "color" and "annot": the page tools, the colour of new
// annotations and the work on the selected annotation and on all comments.
#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {
// "Bericht.pdf" -> "Bericht"; a dot in a folder name is no extension.
std::string TitleStem(const std::string& AName) {
  // Cuts at the last dot: "Bericht.v2.pdf" gives "Bericht.v2". In "a.b/Bericht" the dot at 1 lies
  // before the slash at 3, so the name stays whole.
  const size_t dot = AName.find_last_of('.');
  const size_t slash = AName.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return AName;
  return AName.substr(0, dot);
}
}  // namespace

// Enters the commands into the table: each handler gets the main form and the parts of the
// command. The AddGroup entries take the names of a group that have no entry of their own.
void TzpMainCommands::Annotations(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  // The first text of a pair becomes part of the command name and is what CmdTool has to
  // recognise, so changing one changes the command; the second is only the caption.
  static const std::pair<const char*, const char*> kTools[] = {
      {"select", "Auswählen"},      {"hand", "Hand"},
      {"note", "Notiz"},            {"freetext", "Textfeld"},
      {"highlight", "Hervorheben"}, {"underline", "Unterstreichen"},
      {"strikeout", "Durchstreichen"}, {"ink", "Freihand"},
      {"rect", "Rechteck"},         {"ellipse", "Ellipse"},
      {"line", "Linie"},            {"stamp", "Stempel"},
      {"text", "Text hinzufügen"},  {"image", "Bild hinzufügen"},
      {"redact", "Abdecken"},       {"edit", "Inhalt bearbeiten"},
      {"field", "Feld hinzufügen"}, {"sign", "Signieren"},
      {"sigfield", "Signaturfeld"}, {"polygon", "Polygon"},
      {"cloud", "Wolke"},           {"polyline", "Linienzug"},
      {"area", "Fläche"},           {"distance", "Distanz"},
      {"callout", "Legende"},       {"caret", "Text einfügen"}};
  const auto tool = [](TzpMainForm& F, P C) { F.CmdTool(C.Argument); };
  for (const auto& [name, caption] : kTools) T.Add(std::string("tool:") + name, caption, tool);
  // An unknown tool name sets no tool.
  T.AddGroup("tool", tool);

  // "mehr" is no colour but shares the handler, so CmdColor has to tell it from the names before
  // it.
  static const std::pair<const char*, const char*> kColors[] = {
      {"rot", "Rot"},         {"blau", "Blau"},       {"gruen", "Grün"},       {"gelb", "Gelb"},
      {"orange", "Orange"},   {"violett", "Violett"}, {"schwarz", "Schwarz"}, {"mehr", "Weitere Farben …"}};
  const auto color = [](TzpMainForm& F, P C) { F.CmdColor(C.Argument); };
  for (const auto& [name, caption] : kColors) T.Add(std::string("color:") + name, caption, color);
  // Any other colour name is red.
  T.AddGroup("color", color);

  // The measuring scale needs no document; the other annotation commands do.
  T.Add("annot.scale", "Maßstab", [](TzpMainForm&, P) {
    const std::vector<std::string> units = {"mm", "cm", "m", "in"};
    // The answers are read back by position below: row 0 is the unit, row 1 the scale. Both start
    // with the stored values, or with cm and 1.
    std::vector<TzpField> rows = {
        TzpField::Choice(ZpTr("Einheit"), units, ZpSettings().GetString("measure.unit", "cm")),
        TzpField::Text(ZpTr("Maßstab 1 :"), std::to_string(ZpSettings().GetInt("measure.scale", 1)))};
    if (!ZpAsk(ZpTr("Maßstab"), rows)) return;
    int32_t n = ZpTypedInteger(rows[1].Value, 1);
    // The scale is the n of "1 : n" and has to be positive, so a typed 0 or -5 is stored as 1.
    if (n <= 0) n = 1;
    ZpSettings().SetString("measure.unit", rows[0].Value);
    ZpSettings().SetInt("measure.scale", n);
    ZpSettings().Save();
  });
  T.Add("annot.edit", "Text ändern", [](TzpMainForm& F, P) {
    // Called only for its demand for an open document; the result is not needed, as EditAnnotation
    // works on the form's own selection.
    F.CurrentDocument();
    F.EditAnnotation();
  });
  T.Add("annot.delete", "Anmerkung löschen", [](TzpMainForm& F, P) {
    F.CurrentDocument();
    F.DeleteAnnotation();
  });
  T.Add("annot.reply", "Antworten", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    int32_t page = -1, num = -1;
    // The target is fixed before the dialog opens, so the reply goes to the annotation selected
    // when the command began.
    F.SelectedAnnotation(page, num);
    std::string text;
    // Cancelling and a text of blanks both end without a reply. Trim serves only the test; the
    // reply keeps the text as typed.
    if (!ZpAskText(ZpTr("Antworten"), ZpTr("Antwort:"), text, true) || Trim(text).empty()) return;
    ZpAddReply(doc, page, num, text);
  });
  T.Add("annot.status", "Status", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    int32_t page = -1, num = -1;
    F.SelectedAnnotation(page, num);
    // The order must match kStates below, since the answer is turned into a state by its position.
    const std::vector<std::string> states = {ZpTr("Angenommen"), ZpTr("Abgelehnt"), ZpTr("Abgebrochen"),
                                             ZpTr("Abgeschlossen"), ZpTr("Keiner")};
    std::vector<TzpField> rows = {TzpField::Choice(ZpTr("Status"), states, states[0])};
    if (!ZpAsk(ZpTr("Status"), rows)) return;
    // The last choice, and an answer that is none of them, clears the state.
    static const TpdfReviewState kStates[] = {rsAccepted, rsRejected, rsCancelled, rsCompleted};
    // "Abgelehnt" is found at 1 and gives rsRejected. "Keiner" is at 4 and an unknown answer
    // yields 5, the length of the list; both fail the test for less than 4 and give rsNone.
    const auto at = std::find(states.begin(), states.end(), rows[0].Value) - states.begin();
    ZpSetReviewState(doc, page, num, at < 4 ? kStates[at] : rsNone);
  });
  T.Add("annot.replace", "Text ersetzen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    TzpPageView* view = F.CurrentView();
    // Checked before asking, so that nobody types a replacement that has no place to go.
    if (!view->HasSelection()) throw Exception(ZpTr("Bitte zuerst den zu ersetzenden Text markieren."));
    std::string text;
    if (!ZpAskText(ZpTr("Text ersetzen"), ZpTr("Neuer Text:"), text, true)) return;
    ZpAddReplaceText(doc, view->SelectionPage(), view->SelectionLines(), text, F.FStyle);
    // Cleared last: the call above still reads page and lines from the selection, and if it
    // raises, the user keeps the marked text.
    view->ClearSelection();
  });
  T.Add("annot.export", "Exportieren", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    std::string path;
    // The suggested name follows the title: "Bericht.pdf" is offered as "Bericht.xfdf". Cancelling
    // returns before the comments are collected.
    if (!ZpSaveFile(ZpTr("Kommentare exportieren"), "XFDF (*.xfdf)|*.xfdf", TitleStem(doc.Title()) + ".xfdf", path))
      return;
    WriteAllBytes(path, ZpExportComments(doc));
  });
  T.Add("annot.import", "Importieren", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    std::string path;
    if (!ZpOpenFile(ZpTr("Kommentare importieren"), "XFDF (*.xfdf)|*.xfdf", path, false)) return;
    // The file is read whole before the import starts, so an unreadable file raises with the
    // document unchanged.
    const int32_t n = ZpImportComments(doc, ReadAllBytes(path));
    ZpInfo(ZpTrFmt("%d Kommentare übernommen.", {n}));
  });
  T.Add("annot.summary", "Zusammenfassen", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    // The summary is a PDF of its own. It is turned into bytes and loaded into a new document,
    // which opens in its own tab under a name like "Bericht – Kommentare".
    std::unique_ptr<TpdfDocument> summary = PdfCommentSummary(doc.Pdf(), doc.Title());
    auto next = std::make_unique<TzpDocument>();
    next->LoadConverted(TitleStem(doc.Title()) + " – " + ZpTr("Kommentare"), summary->SaveToBytes());
    // The bytes have been taken by now, so the intermediate PDF is freed before the new tab is
    // built.
    summary.reset();
    // Ownership passes to the form here; next is empty afterwards.
    F.AddDocumentTab(std::move(next));
  });
  T.Add("annot.flatten", "Fixieren", [](TzpMainForm& F, P) {
    TzpDocument& doc = *F.CurrentDocument();
    if (!ZpConfirm(ZpTr("Alle Kommentare fest in die Seiten übernehmen? Sie sind danach nicht mehr als Kommentare "
                        "bearbeitbar.")))
      return;
    // Filled by reference from inside the conversion and read right after it, so this relies on
    // RunConversion finishing the step before it returns.
    int32_t count = 0;
    // The step flattens the document it is handed as d, not the captured doc, so that
    // RunConversion decides which one is changed.
    F.RunConversion(ZpTr("Umwandeln"), "flat", &doc, [&count](TzpDocument& d) { count = ZpFlattenComments(d); },
                    false);
    ZpInfo(ZpTrFmt("%d Kommentare fixiert.", {count}) + F.ConversionSavedNote());
  });
  // Other names only need the open document.
  T.AddGroup("annot", [](TzpMainForm& F, P) { F.CurrentDocument(); });
}
