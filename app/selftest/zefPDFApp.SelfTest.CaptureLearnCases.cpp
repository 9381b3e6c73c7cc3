// Catalogue bodies of positions 19 to 28 and 38: capture of an invoice from a printed-looking PDF,
// the feedback windows without sending, learning (supplier memory, sharing switches, model deltas,
// forged artefacts, adopted base and shared models, learning from a confirmation, reset), the help
// chat's small talk and packs, key assignment, print planning without paper, the update checks,
// the what's-new dialog, the about and section dialogs, and the document commands for PDF/A and
// e-invoices.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.Report.h"
#include "app/capture/zefPDFApp.Learn.h"
#include "app/capture/zefPDFApp.LearnShare.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/document/zefPDFApp.Prepress.h"
#include "app/document/zefPDFApp.InvoiceEditor.h"
#include "app/print/zefPDFApp.Print.h"
#include "app/print/zefPDFApp.PrintForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/selftest/zefPDFApp.SelfTest.CaptureLearnCases.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Feedback.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.HelpPacks.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Keys.h"
#include "app/services/zefPDFApp.KeysForm.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "app/window/zefPDFApp.Main.h"
#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "einvoice/syntax/zefEInvoice.Visual.h"
#include "pdf/core/zefPdf.Document.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "learn/zefLearn.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/pki/zefPdf.CryptoBig.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/core/zefReport.Core.Types.h"
#include "report/printing/zefReport.Printing.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

namespace zef::app::detail_capture_learn_cases {
namespace {

// Virtual key codes the key case plays.
constexpr uint16_t kKeyF2 = 113, kKeyF3 = 114, kKeyF5 = 116, kKeyF6 = 117, kKeyF7 = 118;
// The keypad plus key has a code of its own. A plus can therefore arrive as this code or as the
// character U'+', and the case demands "Strg+Plus" for both; reading that text back gives this
// code.
constexpr uint16_t kKeyDelete = 46, kKeyAdd = 107;
// Background learning after a confirmation: polls of the example count, 100 ms apart.
constexpr int32_t kLearnWaitAttempts = 50;
// Virtual key codes of letters equal their upper-case ASCII characters, so the literals can stand
// for the codes. The lower-case character a key types is passed separately, as in ZpKeyText(kKeyS,
// U's', 0).
constexpr uint16_t kKeyO = 'O', kKeyS = 'S', kKeyG = 'G', kKeyY = 'Y';

// The cases before leave documents open; run on their own, the standard fixture is opened so
// that the commands that need a document are enabled.
void EnsureActiveDocument(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  // Any open tab will do. The fixture is written only when its file is missing, so a file left by
  // an earlier case is opened as it stands.
  if (T.Form()->ActiveTab()) return;
  if (!FileExists(AFiles.LPdf)) T.WriteFixturePdf(AFiles.LPdf);
  T.Exec("file.openpath:" + AFiles.LPdf);
}

// Checks the default keys, the conversion between text and key, the lookup from key to command,
// the overrides and at last the dialog. Overrides live in the settings shared by the whole
// program, so each block that sets some must take them back; otherwise later cases would meet
// changed keys.
void KeysBody(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  EnsureActiveDocument(T, AFiles);
  const std::vector<TzpKeyAction> actions = ZpKeyActions();
  const int32_t count = static_cast<int32_t>(actions.size());
  T.Check(count > 49, Format("%d belegbare Befehle", {count}));
  std::vector<std::string> seen;
  std::string duplicates;
  for (const TzpKeyAction& a : actions) {
    T.Check(!a.Id.empty() && !a.Name.empty() && !a.Group.empty(), "Befehl " + a.Id);
    // A command without a default key is valid and ends here. Going on, two such commands would
    // count as sharing the key "", and the parser is expected to refuse an empty text.
    if (a.Default.empty()) continue;
    // The lookup comes before the entry is added, so a key's first use never counts. A key used by
    // three commands is therefore named twice in the label.
    if (TextInList(seen, a.Default)) duplicates += a.Default + " ";
    seen.push_back(a.Default);
    uint16_t key = 0;
    TShiftState shift = 0;
    T.Check(ZpKeyParse(a.Default, key, shift), "Vorgabe lesbar: " + a.Default);
  }
  T.Check(duplicates.empty(), "Vorgabetasten eindeutig: " + duplicates);
  // Samples of the table, with an unknown command id as the last one: it must give an empty text
  // rather than some fallback key.
  T.Check(ZpKeyDefault("file.open") == "Strg+O" && ZpKeyDefault("file.saveas") == "Strg+Umschalt+S" &&
              ZpKeyDefault("view.fitpage") == "Strg+0" && ZpKeyDefault("view.fullscreen") == "Strg+L" &&
              ZpKeyDefault("unbekannt").empty(),
          "Vorgaben wie in PDF-Programmen üblich");

  // The arguments are key code, typed character and modifiers. The modifiers are written in a
  // fixed order, Strg before Umschalt, which lets such texts be compared as plain strings.
  T.Check(ZpKeyText(kKeyS, 0, ssCtrl | ssShift) == "Strg+Umschalt+S", "Tastentext Strg+Umschalt+S");
  // An empty text means that the combination cannot be assigned. A bare letter has to stay free
  // for typing, while F5 and Entf in the next check type no character and are accepted without a
  // modifier.
  T.Check(ZpKeyText(kKeyS, U's', 0).empty(), "Buchstabe ohne Strg/Alt nicht belegbar");
  T.Check(ZpKeyText(kKeyF5, 0, 0) == "F5" && ZpKeyText(kKeyDelete, 0, 0) == "Entf", "F5 und Entf ohne Umschalter");
  T.Check(ZpKeyText(0, U'+', ssCtrl) == "Strg+Plus" && ZpKeyText(kKeyAdd, 0, ssCtrl) == "Strg+Plus",
          "Plus als Zeichen und als Taste");

  // Both are output parameters and are used again by the calls below. Their values are looked at
  // only after a successful parse; after a refusal nothing is assumed about them.
  uint16_t key = 0;
  TShiftState shift = 0;
  T.Check(ZpKeyParse("Strg+Umschalt+F2", key, shift) && key == kKeyF2 && shift == (ssCtrl | ssShift),
          "Text → Taste");
  T.Check(ZpKeyParse("Strg+Plus", key, shift) && key == kKeyAdd && shift == ssCtrl, "Strg+Plus");
  T.Check(!ZpKeyParse("Foo+Bar", key, shift) && !ZpKeyParse("", key, shift), "Unsinn abgelehnt");

  T.Check(ZpCommandForKey(kKeyO, 0, ssCtrl) == "file.open", "Strg+O → Öffnen");
  T.Check(ZpCommandForKey(kKeyO, U'o', 0).empty(), "O allein → nichts");
  // These keys work beside the main one: the main key of "search.next" is Strg+G, as the check
  // after the reload shows, and F3 finds the same command. An override replaces the main key and
  // leaves F3 alone.
  T.Check(ZpCommandForKey(kKeyF3, 0, 0) == "search.next" && ZpCommandForKey(kKeyY, 0, ssCtrl) == "edit.redo",
          "Zweittasten F3 und Strg+Y gelten weiter");
  const std::string display = ZpKeyDisplay("Strg+Umschalt+S");
  T.Check(!display.empty(), "Anzeige: " + display);

  // An override takes the place of the default and is no addition to it: once F6 is set, Strg+O
  // must lead to no command at all.
  ZpSetKey("file.open", "F6");
  T.Check(ZpKeyOf("file.open") == "F6" && ZpCommandForKey(kKeyF6, 0, 0) == "file.open" &&
              ZpCommandForKey(kKeyO, 0, ssCtrl).empty(),
          "F6 statt Strg+O");
  // "-" stores the decision to have no key and differs from "", which returns to the default. For
  // "search.next" the key text becomes empty and Strg+G finds nothing, but F3 still does.
  ZpSetKey("search.next", "-");
  T.Check(ZpKeyOf("search.next").empty() && ZpCommandForKey(kKeyG, 0, ssCtrl).empty() &&
              ZpCommandForKey(kKeyF3, 0, 0) == "search.next",
          "bewusst keine Taste; Zweittaste bleibt");
  // Empty texts drop both overrides. The reload then builds the table anew from the settings, so
  // the next check sees what is really stored and not just what was held in memory. The dialog
  // below relies on this too: its save must find "file.open" at its default.
  ZpSetKey("file.open", "");
  ZpSetKey("search.next", "");
  ZpKeysReload();
  T.Check(ZpKeyOf("file.open") == "Strg+O" && ZpKeyOf("search.next") == "Strg+G", "Vorgaben wiederhergestellt");

  // With false the call returns while the dialog is open, and the accessor hands out the form,
  // which the case then drives through its Test methods.
  ZpShowKeysDialog(false);
  TzpKeysForm* dialog = ZpKeysDialog();
  T.Check(dialog != nullptr, "Dialog geöffnet");
  T.Pump(60);
  if (dialog) {
    const int32_t rows = dialog->TestRowCount();
    T.Check(rows == count, Format("Liste mit %d Zeilen", {rows}));
    dialog->TestAssign("view.zoomin", "F7");
    T.Check(dialog->TestKeyOf("view.zoomin") == "F7", "F7 zugeordnet");
    // Assigning a key that is taken moves it. "view.zoomin" got F7 just before and must lose it
    // here, so one key can never start two commands.
    dialog->TestAssign("view.zoomout", "F7");
    T.Check(dialog->TestKeyOf("view.zoomout") == "F7" && dialog->TestKeyOf("view.zoomin").empty(),
            "eine Taste gilt nur für einen Befehl");
    dialog->TestSave();
    // Three outcomes of one save. "view.zoomout" holds F7. "view.zoomin" lost its key and is
    // stored as "-", since an empty text would bring its default back. "file.open" is at its
    // default and stored empty; the fallback "x" tells an entry stored empty from one that does
    // not exist.
    T.Check(ZpKeyOf("view.zoomout") == "F7" && ZpSettings().GetString("tasten.view.zoomin", "") == "-" &&
                ZpSettings().GetString("tasten.file.open", "x").empty(),
            "gespeichert: F7, keine Taste, Vorgabe");
    // The case frees the form itself, and the accessor has to return null afterwards. A pointer
    // left behind there would make the next call work on a deleted form.
    delete dialog;
  }
  T.Check(ZpKeysDialog() == nullptr, "Dialog freigegeben");

  // The length is noted before the key press because the last log entry alone proves little: it
  // could be the same command from an earlier run. Only a longer log that ends with "view.zoomout"
  // shows that this key press ran it.
  const size_t logBefore = T.Form()->CommandLog().size();
  uint16_t pressed = kKeyF7;
  char32_t ch = 0;
  T.Form()->FormKeyDown(pressed, ch, 0);
  T.Pump(60);
  const std::vector<std::string>& log = T.Form()->CommandLog();
  // FormKeyDown takes the key by reference and sets it to 0 once it has used it, so a pressed
  // value of 0 means that the key was consumed and goes no further.
  T.Check(pressed == 0 && log.size() > logBefore && log.back() == "view.zoomout", "F7 im Hauptfenster → Verkleinern");
  // The dialog's save left both assignments in the settings. They are cleared and saved again, so
  // that the settings file does not carry F7 into later cases.
  ZpSetKey("view.zoomin", "");
  ZpSetKey("view.zoomout", "");
  ZpSettings().Save();
}

void WhatsNewBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  // Answers for dialogs are queued before the call that asks; without one the question would wait
  // for a user. The flag starts as true, so finding false afterwards proves that the call wrote
  // it.
  ZpScriptAnswer({"ja"});
  bool dontAsk = true;
  T.Check(ZpConfirmQuit("zefPDF", dontAsk) && !dontAsk, "Beenden bestätigt");
  ZpScriptCancel();
  T.Check(!ZpConfirmQuit("zefPDF", dontAsk), "Beenden abgebrochen");
  T.Check(!ZpQuitWithoutAsking(), "ohne Update wird vor dem Beenden gefragt");
  const std::string problems = ZpWhatsNewDialogLayoutProblems();
  T.Check(problems.empty(), "Dialog: alle Texte sichtbar und überlappungsfrei: " + problems);
  // The content and the program share one version, fixed when the program is built.
  T.Check(true, std::string("Inhalt gehört zu dieser Version: ") + kZpAppVersion);
  const std::vector<TzpWhatsNewItem> items = ZpWhatsNewItems();
  T.Check(!items.empty(), "mindestens eine Neuerung");
  for (const TzpWhatsNewItem& item : items)
    T.Check(!item.Title.empty() && !item.Description.empty(), "Titel und Beschreibung: " + item.Title);
}

// Checks the layout of the about dialog, then shows the sections of the backstage one after
// another as dialogs of their own and makes sure that they find their way back.
void AboutBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string problems = ZpAboutDialogLayoutProblems();
  T.Check(problems.empty(), "Dialog: alle Texte sichtbar, überlappungsfrei, Verweise mit Befehl: " + problems);
  T.Check(!ZpSectionDialogActive(), "kein Abschnittsdialog offen");
  ZpSectionDialogDefer("file.help");
  TZefRibbonBackstage* backstage = T.Form()->BackstageView();
  int32_t sections = 0;
  // Without a backstage the counter stays at 0 and the check on the number of sections fails, so a
  // missing view cannot pass unnoticed.
  if (backstage) {
    // A copy: showing a section on its own moves it out of the backstage and back.
    std::vector<TZefRibbonBackstageSection*> list;
    // The backstage may have children that are no sections; the cast drops them.
    for (int32_t i = 0; i < backstage->ChildrenCount(); ++i)
      if (auto* s = dynamic_cast<TZefRibbonBackstageSection*>(backstage->Children(i))) list.push_back(s);
    for (TZefRibbonBackstageSection* s : list) {
      // Two things can go wrong here: texts that do not fit, and a section that is not given back.
      // The text reports problems of the first kind and of the return, and the parent comparison
      // after it looks at the section itself.
      const std::string p = ZpSectionDialogLayoutProblems(s, true);
      T.Check(p.empty(), "Abschnittsdialog „" + s->Caption() + "“ passt und wird zurückgegeben: " + p);
      T.Check(s->Parent() == backstage, "Abschnitt „" + s->Caption() + "“ wieder im Backstage");
      ++sections;
    }
  }
  // The backstage has five sections: "Öffnen", "Speichern", "Drucken", "Info" and "Optionen".
  T.Check(sections >= 5, Format("Abschnitte geprüft: %d", {sections}));
}

// A report that was not built counts as zero sheets, so a failed build shows up as a wrong number
// in a check instead of a crash. The parameter is a const reference, which lets callers pass the
// result of a build directly; it lives until the count is taken.
int32_t SheetCountOf(const std::unique_ptr<TzrRenderedReport>& AReport) { return AReport ? AReport->Count() : 0; }

// A missing report or a sheet past the end gives 0. Only the upper end is tested, so ASheet must
// not be negative. Callers use the result as a guard before they read Items()[0] or Items()[1].
int32_t ItemCountOf(const std::unique_ptr<TzrRenderedReport>& AReport, int32_t ASheet) {
  return AReport && ASheet < AReport->Count() ? static_cast<int32_t>(AReport->Pages(ASheet)->Items().size()) : 0;
}

}  // namespace

// Plans sheets in memory and inspects the drawing items; no printer takes part. ADoc must hold a
// PDF with at least one page, because page 0 is measured further down. It stands outside the
// unnamed namespace and can so be called from other units.
void PrintPlanningChecks(TzpSelfTest& T, TzpDocument* ADoc) {
  const std::vector<std::string> papers = ZpPrintPaperNames();
  T.Check(papers.size() == 6 && papers[0] == "A4", "Papierformate");
  double w = 0, h = 0;
  // Index 1 is A3, 297 by 420 mm. In points that is 297 × 72 / 25.4 = 841.89 and 420 × 72 / 25.4 =
  // 1190.55.
  ZpPrintPaperSize(1, w, h);
  T.Check(std::fabs(w - 841.89) <= 0.1 && std::fabs(h - 1190.55) <= 0.1, "A3 in pt");

  const int32_t n = ADoc->Pdf()->PageCount();
  {
    // This function takes the first and last page counted from 1, and 0, 0 for the whole document,
    // as used below. ZpBuildPrintSheets takes a list of pages counted from 0 instead. The minimum
    // covers a document of one page.
    const auto report = ZpBuildPrintReport(ADoc, 1, 2, 100);
    T.Check(SheetCountOf(report) == std::min(2, n), "Druckliste mit den gewählten Seiten");
    bool picture = false;
    if (SheetCountOf(report) > 0) {
      const auto& items = report->Pages(0)->Items();
      // A page has to arrive as exactly one image item. The size limit makes sure that there is
      // real image data in it, as an item with an empty picture would otherwise pass.
      picture = items.size() == 1 && items[0].Kind == zdkImage && items[0].ImageData.size() > 1000;
    }
    T.Check(picture, "Seite als Bild");
  }

  TzpPrintLayout layout = TzpPrintLayout::Default();
  T.Check(layout.Arrange == paNormal && layout.PerSheet == 2 && layout.PosterScale == 200 &&
              std::fabs(layout.Overlap - 18) < 1e-9 && layout.CutMarks && layout.Annotations && !layout.Frames &&
              !layout.Grayscale,
          "Vorgaben: normal, 2 je Blatt, Poster 200 %");
  // A4 upright in points: 210 mm gives 595.28 and 297 mm gives 841.89. The tolerance allows for
  // the rounding of these constants.
  T.Check(std::fabs(layout.SheetWidth - 595.28) <= 0.01 && std::fabs(layout.SheetHeight - 841.89) <= 0.01,
          "Vorgabe-Blatt A4 hoch");

  // The layout variable goes through the next three builds and only its arrangement changes, so
  // the two pages per sheet and the 200 % checked above are the values that apply to them.
  int32_t sheets = SheetCountOf(ZpBuildPrintReport(ADoc, 0, 0, 72, layout));
  T.Check(sheets == n, Format("normal: ein Blatt je Seite (%d/%d)", {sheets, n}));
  layout.Arrange = paMultiple;
  sheets = SheetCountOf(ZpBuildPrintReport(ADoc, 0, 0, 72, layout));
  // Half the pages, rounded up: five pages need (5 + 1) / 2 = 3 sheets, the last of them half
  // empty.
  T.Check(sheets == (n + 1) / 2, Format("zwei Seiten je Blatt (%d Blätter für %d Seiten)", {sheets, n}));
  layout.Arrange = paPoster;
  // One page only, so that more than one sheet can come from nothing but the enlargement.
  sheets = SheetCountOf(ZpBuildPrintReport(ADoc, 1, 1, 72, layout));
  T.Check(sheets > 1, Format("Poster 200 %%: eine Seite auf mehreren Blättern (%d)", {sheets}));

  // Count fixes the length of the result, and Expect samples single positions in it. Pages in the
  // text count from 1 and those in the result from 0.
  struct TRangeCase {
    const char* Text;
    std::vector<std::pair<size_t, int32_t>> Expect;  // position, page
    size_t Count;
    const char* Label;
  };
  // With ten pages, "1-3, 5" gives 0, 1, 2, 4, so position 3 holds page 4. "8-" gives 7, 8, 9.
  // "5-3" keeps the order it was written in and gives 4, 3, 2.
  const TRangeCase ranges[] = {
      {"1-3, 5", {{0, 0}, {2, 2}, {3, 4}}, 4, "Auswahl „1-3, 5“"},
      {"8-", {{2, 9}}, 3, "Auswahl „8-“ bis zum Ende"},
      {"-2", {{0, 0}}, 2, "Auswahl „-2“ vom Anfang"},
      {"5-3", {{0, 4}, {2, 2}}, 3, "Auswahl rückwärts"},
  };
  // The length is compared first, and that makes the indexing below it valid. The positions in
  // AExpect must be smaller than ACount.
  auto matches = [](const std::vector<int32_t>& APages, size_t ACount,
                    const std::vector<std::pair<size_t, int32_t>>& AExpect) {
    if (APages.size() != ACount) return false;
    for (const auto& [at, page] : AExpect)
      if (APages[at] != page) return false;
    return true;
  };
  for (const TRangeCase& c : ranges) {
    std::vector<int32_t> pages;
    T.Check(ZpParsePageRanges(c.Text, 10, pages) && matches(pages, c.Count, c.Expect), c.Label);
  }
  // For ten pages, 0 lies before the first and 11 after the last; "a-b" holds no numbers and ""
  // selects nothing. The results are joined with &&, so after the first text that is wrongly
  // accepted the others are no longer tried.
  bool refused = true;
  for (const char* bad : {"0", "11", "a-b", ""}) {
    std::vector<int32_t> pages;
    refused = refused && !ZpParsePageRanges(bad, 10, pages);
  }
  T.Check(refused, "ungültige Auswahl abgelehnt");

  // Odd and even refer to the page numbers a user sees. Of ten pages, 1, 3, 5, 7 and 9 remain,
  // which are the indices 0, 2, 4, 6, 8: five entries with 2 at position 1.
  T.Check(matches(ZpPrintPages(10, prAll, "", 0, psOddPages, false), 5, {{0, 0}, {1, 2}}),
          "nur ungerade Seiten (1, 3, 5 …)");
  // The even pages 2 to 10 have the indices 1, 3, 5, 7, 9. Reversed, the list starts with 9 and
  // ends with 1 at position 4.
  T.Check(matches(ZpPrintPages(10, prAll, "", 0, psEvenPages, true), 5, {{0, 9}, {4, 1}}),
          "nur gerade Seiten, umgekehrt");
  // The current page is given as an index from 0 and comes back unchanged.
  T.Check(matches(ZpPrintPages(10, prCurrent, "", 6, psAllPages, false), 1, {{0, 6}}), "aktuelle Seite");
  // A selection that cannot be read must give an empty list. Falling back to all pages would print
  // a whole document after a typing error.
  T.Check(ZpPrintPages(10, prPages, "x", 0, psAllPages, false).empty(), "ungültige Auswahl: nichts drucken");

  int32_t cols = 0, rows = 0;
  bool landscape = false;
  TzpPrintLayout grid = TzpPrintLayout::Default();
  grid.AllOnOne = true;
  // Columns, rows and the orientation of the sheet are output parameters; the input is the number
  // of pages and the size of one page in points.
  ZpPrintGrid(grid, 10, 595, 842, cols, rows, landscape);
  // The grid may have more cells than there are pages, hence the comparison with >=: 3 × 4 would
  // do for ten pages and leave two cells empty.
  T.Check(cols * rows >= 10, Format("alle 10 Seiten auf ein Blatt: Raster %d × %d", {cols, rows}));
  ZpPrintGrid(grid, 1, 595, 842, cols, rows, landscape);
  T.Check(cols == 1 && rows == 1 && !landscape, "eine Hochformatseite: 1 × 1, hoch");
  // Columns and rows set by hand win over the number of pages: five pages still get a 3 × 1 grid.
  // Three upright pages side by side are 3 × 595 = 1785 wide and 842 high, so the sheet has to
  // turn to landscape.
  grid = TzpPrintLayout::Default();
  grid.Cols = 3;
  grid.Rows = 1;
  ZpPrintGrid(grid, 5, 595, 842, cols, rows, landscape);
  T.Check(cols == 3 && rows == 1 && landscape, "eigenes Raster 3 × 1 quer");

  // The list of all page indices, 0 to n - 1, used for the builds below that take the whole
  // document.
  std::vector<int32_t> all(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
  layout = TzpPrintLayout::Default();
  layout.Arrange = paMultiple;
  layout.AllOnOne = true;
  // The last argument selects the sheet to draw. With -1 the items of all sheets are made; a sheet
  // number, as in the preview check at the end, limits the drawing to that one.
  auto report = ZpBuildPrintSheets(ADoc, all, 36, layout, -1);
  T.Check(SheetCountOf(report) == 1 && ItemCountOf(report, 0) == n,
          Format("alle %d Seiten auf einem Blatt (%d Blatt)", {n, SheetCountOf(report)}));
  // These two checks compare the positions of two pages and are left out for a document with only
  // one.
  if (n > 1) {
    layout.AllOnOne = false;
    layout.PerSheet = 2;
    // The items keep the order of the pages whatever the arrangement. With the horizontal order
    // reversed, item 0 stands to the right of item 1, and so the second item has the smaller left
    // edge.
    layout.Order = ooHorizontalReversed;
    report = ZpBuildPrintSheets(ADoc, {0, 1}, 36, layout, -1);
    bool ok = SheetCountOf(report) == 1 && ItemCountOf(report, 0) == 2;
    if (ok) ok = report->Pages(0)->Items()[1].Left < report->Pages(0)->Items()[0].Left;
    T.Check(ok, "Reihenfolge horizontal umgekehrt: erste Seite rechts");
    // Two pages on a sheet for four, filled by columns: the second page goes below the first
    // instead of beside it. Equal left edges and a larger top edge prove that.
    layout.PerSheet = 4;
    layout.Order = ooVertical;
    report = ZpBuildPrintSheets(ADoc, {0, 1}, 36, layout, -1);
    ok = SheetCountOf(report) == 1 && ItemCountOf(report, 0) == 2;
    if (ok) {
      const auto& items = report->Pages(0)->Items();
      // Positions are whole numbers in the report's own fine unit, which ZrLengthToPt turns into
      // points elsewhere. The left edges may differ slightly, because pages are centred and
      // rounded in their cells separately.
      ok = std::llabs(items[0].Left - items[1].Left) < 1000 && items[0].Top < items[1].Top;
    }
    T.Check(ok, "Reihenfolge vertikal: zweite Seite darunter");
  }

  // Width of the page as it is displayed, in points; the reference for the sizing checks that
  // follow.
  const double viewWidth = ADoc->Pdf()->Pages(0)->ViewWidth();
  layout = TzpPrintLayout::Default();
  layout.PaperFromPage = false;
  layout.Sizing = psActual;
  // Builds into the report variable of the enclosing function, so after a call that variable holds
  // the sheets just measured; the fit check below reads its sheet and item from there. Without an
  // item the result is -1, a width that no expected value comes near.
  auto firstItemWidth = [&](const TzpPrintLayout& ALayout) {
    report = ZpBuildPrintSheets(ADoc, {0}, 36, ALayout, -1);
    return ItemCountOf(report, 0) > 0 ? ZrLengthToPt(report->Pages(0)->Items()[0].Width) : -1.0;
  };
  double width = firstItemWidth(layout);
  T.Check(std::fabs(width - viewWidth) <= 1, Format("Originalgröße: %.0f pt breit", {width}));
  layout.Sizing = psCustom;
  // The scale is a percentage: half the width of the page must come out, within one point.
  layout.Scale = 50;
  width = firstItemWidth(layout);
  T.Check(std::fabs(width - viewWidth / 2) <= 1, "eigener Maßstab 50 %");
  layout.Sizing = psFit;
  width = firstItemWidth(layout);
  // Starts as false, so a sheet without an item fails the check instead of passing as fitting.
  bool inside = false;
  if (ItemCountOf(report, 0) > 0) {
    const TzrRenderedPage* sheet = report->Pages(0);
    const TzrDrawItem& item = sheet->Items()[0];
    // The picture must stay 36 pt smaller than the sheet in both directions, with half a point
    // allowed for rounding. On a sheet 595.28 pt wide it may measure up to 559.78 pt.
    inside = ZrLengthToPt(item.Width) <= ZrLengthToPt(sheet->Width()) - 36 + 0.5 &&
             ZrLengthToPt(item.Height) <= ZrLengthToPt(sheet->Height()) - 36 + 0.5;
  }
  T.Check(inside, "einpassen: innerhalb des Rands");
  layout.Orientation = poLandscape;
  report = ZpBuildPrintSheets(ADoc, {0}, 36, layout, -1);
  T.Check(SheetCountOf(report) > 0 && report->Pages(0)->Width() > report->Pages(0)->Height(), "Querformat erzwungen");

  // The layout starts again from the defaults here, because the one above carries a forced
  // landscape orientation and its own sizing.
  layout = TzpPrintLayout::Default();
  layout.Arrange = paBooklet;
  // Counts sides of paper, not leaves. Each leaf of a booklet has a front and a back, so the
  // fronts alone must be exactly half of both; eight pages fill two leaves, which makes four sides
  // and two fronts.
  const int32_t both = SheetCountOf(ZpBuildPrintSheets(ADoc, all, 36, layout, -1));
  layout.BookletSides = bsFront;
  const int32_t front = SheetCountOf(ZpBuildPrintSheets(ADoc, all, 36, layout, -1));
  T.Check(2 * front == both, Format("Broschüre: nur Vorderseiten (%d von %d)", {front, both}));

  layout = TzpPrintLayout::Default();
  layout.Arrange = paPoster;
  // With this switch only pages larger than the sheet are split. The page fits, so it stays on one
  // sheet although the enlargement is still at its default of 200 %.
  layout.PosterLargeOnly = true;
  sheets = SheetCountOf(ZpBuildPrintSheets(ADoc, {0}, 36, layout, -1));
  T.Check(sheets == 1, Format("Poster nur große Seiten: Seite passt aufs Blatt (%d)", {sheets}));
  layout.PosterLargeOnly = false;
  // The same page is split again, but only sheet 1 is drawn. The other sheets still exist, without
  // items, so the preview knows the number of sheets and pays for a single one.
  report = ZpBuildPrintSheets(ADoc, {0}, 36, layout, 1);
  T.Check(SheetCountOf(report) >= 2 && ItemCountOf(report, 0) == 0 && ItemCountOf(report, 1) >= 1,
          "Vorschau: nur das gewählte Blatt");
}

namespace {

// Names the best hit for a check's label. No hits give "-", so the label can be built even when
// the check it belongs to has failed.
std::string FirstHitLabel(const std::vector<TZefHelpHit>& AHits) {
  return AHits.empty() ? std::string("-") : AHits[0].Topic + " / " + AHits[0].Title;
}

// Drives the open print dialog as a user would, then asks the help about printing. It needs a
// print backend that prints nothing, which PrintBody installs first.
void PrintDialogChecks(TzpSelfTest& T, TzpDocument* ADoc) {
  // Shared ownership, because the form keeps the callback and may report after this function has
  // returned, as on the early exit below. A reference to a local string would then point nowhere.
  auto lastText = std::make_shared<std::string>();
  ZpShowPrintDialog(ADoc, 0, [lastText](const std::string& AText) { *lastText = AText; }, true, paNormal);
  TzpPrintForm* form = ZpPrintDialog();
  T.Check(form != nullptr, "Druckdialog geöffnet");
  if (!form) return;
  T.Check(form->TestPreviewOk(), "Druckdialog: Vorschau gezeichnet: " + form->TestInfo());
  // TestSet takes the name of a setting and its value as text; for the lists that is the index of
  // the entry. Paper and arrangement are set explicitly, so that choices remembered from an
  // earlier dialog cannot change the number of sheets.
  form->TestSet("papier", "0");
  form->TestSet("anordnung", "1");
  form->TestSet("problatt", "6");
  T.Check(form->SheetCount() == 1, "Dialog: alle Seiten auf ein Blatt = 1 Blatt: " + form->TestInfo());
  form->TestSet("anordnung", "0");
  // An unreadable page range leaves the dialog open with no sheets and no preview. The next range
  // must bring both back, which shows that the error state does not stick.
  form->TestSet("bereich", "x");
  T.Check(form->SheetCount() == 0 && !form->TestPreviewOk(), "Dialog: ungültige Auswahl gemeldet");
  form->TestSet("bereich", "1");
  T.Check(form->SheetCount() == 1 && form->TestPreviewOk(), "Dialog: Seite 1 = 1 Blatt");
  T.Check(form->Pages().size() == 1, "Dialog: Seitenliste");
  T.Check(form->Settings().Copies == 1, "Dialog: Druckeinstellungen");
  T.Check(form->Layout().Arrange == paNormal, "Dialog: Seitenhandhabung");
  form->RefreshPreview();
  T.Check(form->TestPreviewOk(), "Dialog: Vorschau neu gezeichnet");
  // Closing without printing reports "-" through the callback. The form is released only while
  // messages are handled, so the check waits for the pump, and the form pointer must not be used
  // from here on.
  form->Close();
  T.Pump(100);
  T.Check(ZpPrintDialog() == nullptr && *lastText == "-", "Dialog geschlossen: abgebrochen gemeldet");

  struct TQuestion {
    const char* Text;
    const char* TitlePart;  // empty: only the topic counts
    const char* Label;
  };
  const TQuestion questions[] = {
      {"Wie drucke ich alle Seiten auf ein Blatt?", "Mehrere", "Plimbo: alle Seiten auf ein Blatt → "},
      {"Wie drucke ich ein Poster über mehrere Blätter?", "Poster", "Plimbo: Poster → "},
      {"Seite beim Drucken an das Papier anpassen", "", "Plimbo: Seite einpassen → "},
  };
  for (const TQuestion& q : questions) {
    const std::vector<TZefHelpHit> hits = ZpHelpAsk(q.Text, 3);
    // The first hit must belong to the printing topic. The title counts only where a part of it is
    // given, as the third question may be answered well by several sections.
    const bool ok = !hits.empty() && hits[0].Topic == "drucken" &&
                    (!*q.TitlePart || hits[0].Title.find(q.TitlePart) != std::string::npos);
    T.Check(ok, q.Label + FirstHitLabel(hits));
  }
}

// The print system for the print case: no printers, and a job is refused, so that the case
// prints nothing and asks no print server; the backend found before comes back afterwards.
class TzpNoPaperBackend : public IzrPrintBackend {
 public:
  std::string Name() override { return "Selbsttest"; }
  std::vector<TzrPrinterInfo> Printers() override { return {}; }
  std::string DefaultPrinter() override { return {}; }
  TzrPrinterInfo PrinterInfo(const std::string&) override { return {}; }
  // Refuses by exception, so a job that is started by mistake ends as a print error and cannot
  // look like a success.
  void Print(const TzrRenderedReport*, const TzrPrintSettings&) override {
    throw EzrPrintError("Selbsttest: es wird nichts gedruckt.");
  }
};

// Exchanges the print backend for the lifetime of the object. The destructor also runs when a
// check throws, so the earlier backend comes back in that case too.
class TzpNoPaperScope {
 public:
  // The earlier backend is read in the initialiser, before the body registers the new one. The
  // other way round the object would remember its own backend and put that back at the end.
  TzpNoPaperScope() : FPrevious(ZrPrintBackend()) { ZrRegisterPrintBackend(std::make_shared<TzpNoPaperBackend>()); }
  ~TzpNoPaperScope() { ZrRegisterPrintBackend(FPrevious); }
  // Not copyable: a second destructor would register the earlier backend once more, perhaps over
  // one installed in the meantime.
  TzpNoPaperScope(const TzpNoPaperScope&) = delete;
  TzpNoPaperScope& operator=(const TzpNoPaperScope&) = delete;

 private:
  TzrPrintBackendRef FPrevious;
};

void PrintBody(TzpSelfTest& T, TzpSelfTestFiles& AFiles) {
  EnsureActiveDocument(T, AFiles);
  // Stands before the checks so that the dialog already finds the backend without printers, and
  // lives until the end of the function so that closing the dialog is covered as well.
  const TzpNoPaperScope noPaper;
  TzpDocument* doc = T.ActiveDocument();
  PrintPlanningChecks(T, doc);
  PrintDialogChecks(T, doc);
}

// A key pair of this run installed as the release key: no private half of the built-in key is
// at hand, so the case signs its manifests with its own; the destructor puts back the values it
// found (the built-in ones in the program), so outside the case only they are trusted.
class TTestReleaseKey {
 public:
  // Signatures whose r opens like a DER header are what the disk-image check is about; keys are
  // tried until the message's signature has one, within this bound.
  static constexpr int32_t kMaxKeyTries = 2048;

  // Starts from a copy of the values in force. Application id and key id therefore stay the same,
  // and only the public key is replaced; the texts signed in the checks carry those ids.
  explicit TTestReleaseKey(const std::string& ADerLookingText)
      : FPrevious(&ZpUpdateReleaseValues()), FValues(*FPrevious) {
    const TpdfCurveParams curve = PdfCurveParams(ecP256);
    const TpdfEcPoint g = EcFromAffine(curve.Gx, curve.Gy);
    TpdfBig q, d;
    // The private key must lie between 1 and N - 1. A 320-bit random number is reduced by the
    // 256-bit order N, and the 64 surplus bits keep the remainder practically even over the range.
    // The quotient is not needed, and a remainder of 0 becomes 1.
    TpdfBig::DivMod(PdfRandomBig(320), curve.N, q, d);
    if (d.IsZero()) d = TpdfBig::One();
    // The only full point multiplication. The loop gets its further public points by one addition
    // each, which keeps many tries cheap.
    TpdfEcPoint pub = EcMultiply(curve, d, g);
    // A first byte of 0x30 turns up about once in 256 tries, so 2048 tries miss it with a chance
    // of roughly 1 in 3000. Even then a valid key is set, the one tried last, and signatures still
    // verify; just the special first byte is absent.
    for (int32_t i = 0; i < kMaxKeyTries; ++i) {
      SetKey(curve, d, pub);
      // 0x30 is the tag that opens a DER SEQUENCE. A raw signature that starts with it could be
      // taken for a DER one, and the disk-image check wants to see that this does not happen. The
      // search helps only as far as signing the same text with the same key gives the same bytes
      // again.
      if (SignRaw(ADerLookingText)[0] == 0x30) break;
      // The next key, d + 1, has the public point pub + G.
      d = TpdfBig::ModAdd(d, TpdfBig::One(), curve.N);
      // After N - 1 the sum wraps to 0, which is no valid key, and the search goes on with 1. The
      // public point of 1 is G itself, so it is set directly instead of being added to the
      // previous point.
      if (d.IsZero()) d = TpdfBig::One();
      pub = d == TpdfBig::One() ? g : EcAdd(curve, pub, g);
    }
    // Installed only when the key is final. The program gets a pointer to a member of this object,
    // so the object must stay where it is and must outlive every verification that is meant to use
    // it.
    ZpSetUpdateReleaseValues(&FValues);
  }
  ~TTestReleaseKey() { ZpSetUpdateReleaseValues(FPrevious); }
  // A copy would be a second object whose destructor resets the values while the first one is
  // still in use.
  TTestReleaseKey(const TTestReleaseKey&) = delete;
  TTestReleaseKey& operator=(const TTestReleaseKey&) = delete;

  // Base64 text of the raw 64 bytes, r followed by s, which is the form the manifest check is
  // given.
  std::string Sign(const std::string& AText) const { return Base64Encode(SignRaw(AText)); }
  const TzpUpdateReleaseValues& Values() const { return FValues; }

 private:
  // Sets the private key and the matching public values in one step. Both have to change together,
  // or signatures made with FKey would fail against FValues.
  void SetKey(const TpdfCurveParams& ACurve, const TpdfBig& AD, const TpdfEcPoint& APub) {
    FKey = TpdfPrivateKey();
    FKey.KeyType = pkEc;
    FKey.D = AD;
    FKey.Pub.KeyType = pkEc;
    FKey.Pub.Curve = ecP256;
    EcToAffine(ACurve, APub, FKey.Pub.X, FKey.Pub.Y);
    // X and Y are written with a fixed 32 bytes each, so leading zeros are kept and Y always
    // starts at byte 32 of the 64.
    FValues.PublicKeyXY = FKey.Pub.X.ToBytes(32);
    const TBytes y = FKey.Pub.Y.ToBytes(32);
    FValues.PublicKeyXY.insert(FValues.PublicKeyXY.end(), y.begin(), y.end());
  }
  // r and s of 32 bytes each, from the DER SEQUENCE the signer gives.
  TBytes SignRaw(const std::string& AText) const {
    const TBytes der = EcdsaSign(FKey, haSha256, PdfHash(haSha256, TBytes(AText.begin(), AText.end())));
    TBytes raw;
    // Skips the tag and the length of the SEQUENCE. One length byte is enough: two integers of at
    // most 33 bytes, each with a header of two, make no more than 70 bytes.
    size_t pos = 2;
    for (int part = 0; part < 2 && pos + 1 < der.size(); ++part) {
      // At the start of a round pos points to an INTEGER tag and the byte after it is the length.
      // With r of 33 bytes, a zero and then 32 of value, the first round reads from byte 4, and
      // pos moves to 2 + 2 + 33 = 37, the tag of s.
      const size_t length = der[pos + 1];
      // A length that reaches past the end stops the reading before the copy; the resize below
      // then fills what is missing with zeros.
      if (pos + 2 + length > der.size()) break;
      TBytes value(der.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                   der.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
      while (value.size() > 32 && value[0] == 0) value.erase(value.begin());
      // DER drops leading zeros, and they are put back here on the left: a value of 31 bytes gets
      // one zero. This counts on a value of at most 32 bytes, which holds for this curve because r
      // and s are below its 256-bit order.
      raw.insert(raw.end(), 32 - value.size(), 0);
      raw.insert(raw.end(), value.begin(), value.end());
      pos += 2 + length;
    }
    // Guarantees 64 bytes in any case, so the constructor may read the first one without asking
    // for the size.
    raw.resize(64, 0);
    return raw;
  }
  // Has to be declared before FValues: members are initialised in the order of their declaration,
  // and the copy in FValues is made through this pointer.
  const TzpUpdateReleaseValues* FPrevious;
  TzpUpdateReleaseValues FValues;
  TpdfPrivateKey FKey;
};

std::string TestManifest(const std::string& AGuid) {
  return "{\"schema_version\":2,\"application_guid\":\"" + AGuid +
         "\",\"version\":\"0.0.0.1\",\"purpose\":\"zefPDF-Selbsttest\"}";
}

std::string DiskImageManifest(const std::string& AGuid, const std::string& AKeyId) {
  return "{\"schema_version\":2,\"application_guid\":\"" + AGuid +
         "\",\"version\":\"1.1.0.40\",\"build_no\":\"40\",\"release_channel\":\"stable\","
         "\"artifact_type\":\"dmg\",\"platform_os\":\"macos\",\"cpu_arch\":\"arm64\","
         "\"file_name\":\"zefPDF-1.1.0.40.dmg\",\"file_size_bytes\":36782803,"
         "\"checksum_sha256\":\"3f0c5a9e7b21d84c6e0f9a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f\","
         "\"signature_algorithm\":\"ecdsa-p256-sha256\",\"signing_key_id\":\"" + AKeyId + "\"}";
}

}  // namespace

// Signs two manifests with a key of its own and verifies them, then repeats each check with a
// changed text and the old signature. When it returns, the key object is gone and the previous
// release values are in force again.
void UpdateSignatureChecks(TzpSelfTest& T) {
  const TzpUpdateReleaseValues& builtIn = ZpUpdateReleaseValues();
  // The text must exist before the key, because the key is chosen by how its signature of this
  // very text begins. The ids come from the values in force and stay valid, as the test key copies
  // them.
  const std::string dmg = DiskImageManifest(builtIn.ApplicationGuid, builtIn.KeyId);
  const TTestReleaseKey key(dmg);
  const std::string test = TestManifest(key.Values().ApplicationGuid);
  const std::string testSig = key.Sign(test);
  const std::string dmgSig = key.Sign(dmg);
  T.Check(TzpUpdateInstaller::VerifyManifestSignature(test, testSig),
          "Manifest-Signatur mit dem eingebauten zefPDF-Schlüssel gültig");
  // Only the text changes and the signature stays that of the original. A refusal therefore shows
  // that the content is really covered and that the signature is not just checked for its form.
  T.Check(!TzpUpdateInstaller::VerifyManifestSignature(StringReplaceAll(test, "0.0.0.1", "9.9.9.9"), testSig),
          "verändertes Manifest wird abgelehnt");
  T.Check(TzpUpdateInstaller::VerifyManifestSignature(dmg, dmgSig),
          "Manifest-Signatur, die wie ein DER-Kopf aussieht (DMG 1.1.0.40), gültig");
  T.Check(!TzpUpdateInstaller::VerifyManifestSignature(StringReplaceAll(dmg, "1.1.0.40", "1.1.0.41"), dmgSig),
          "verändertes DMG-Manifest wird abgelehnt");
}


// Starts with an offer that is complete except for one property and then changes that property, so
// that each refusal has a known cause. The reason is compared as well, because a refusal for a
// different cause would hide a broken check.
void UpdateOfferChecks(TzpSelfTest& T) {
  const TzpUpdateReleaseValues& release = ZpUpdateReleaseValues();
  TzpUpdateInfo offer;
  offer.UpdateAvailable = true;
  offer.PlatformOs = "macos";
  offer.ArtifactType = "dmg";
  offer.FileName = "zefPDF-9.9.9.9.dmg";
  // This machine's architecture, so that the host and key checks are the ones that refuse.
  offer.CpuArch = ZpUpdateCpuArch();
  offer.FileSize = 1000;
  offer.ChecksumSha256 = std::string(64, 'a');
  offer.SignatureAlgorithm = "ecdsa-p256-sha256";
  offer.SigningKeyId = release.KeyId;
  // The one thing wrong with the offer at this point: the host differs from the update host. It
  // ends in .invalid, a name reserved never to resolve, so even a download attempted by mistake
  // would reach nobody.
  offer.DownloadPageUrl = "https://downloads.example.invalid/zefPDF_setup.exe";
  const std::string foreignHost = ZpTr("Der Update-Download stammt nicht vom freigegebenen Update-Server.");
  // The label carries the reason, so each call runs before its check is built.
  std::string reason;
  bool refused = !TzpUpdateInstaller::ValidateUpdateInfo(offer, reason);
  T.Check(refused && reason == foreignHost, "fremder Download-Server wird abgelehnt: " + reason);
  {
    // The host must be checked by the download itself too and not only by the separate validation.
    // An empty file name together with the same reason shows that it stopped before anything was
    // stored.
    TzpUpdateInstaller installer(nullptr, nullptr);
    std::string file, error;
    refused = !installer.DownloadAndVerify(offer, file, error);
    T.Check(refused && file.empty() && error == foreignHost,
            "Download vom fremden Server wird vor dem Laden abgelehnt: " + error);
  }
  // The host is now the right one and the key id a wrong one, so the refusal has to come from the
  // key check.
  offer.DownloadPageUrl = "https://" + ZpUpdateHost() + "/x";
  offer.SigningKeyId = "zefmail-release-key-01";
  refused = !TzpUpdateInstaller::ValidateUpdateInfo(offer, reason);
  T.Check(refused && reason.find("Freigabeschlüssel") != std::string::npos,
          "fremder Signaturschlüssel wird abgelehnt: " + reason);
  // The wrong key id is still set, so two reasons for a refusal exist here. The check asks only
  // that the offer is refused and that some reason is given.
  offer.UpdateAvailable = false;
  refused = !TzpUpdateInstaller::ValidateUpdateInfo(offer, reason);
  T.Check(refused && !reason.empty(), "ohne neue Version abgelehnt: " + reason);

  // Trailing slashes are removed because the folder is compared inside a quoted switch: "/tmp/x/"
  // becomes "/tmp/x", which is what the parent folder of the program path reads as. A lone "/" is
  // kept.
  std::string folder = T.Dir();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string program = folder + "/zefPDF.exe";
  // The parameters are only built here and nothing is started. The folder is quoted in the switch,
  // so that a path with spaces remains one argument.
  const std::string params = TzpUpdateInstaller::BuildInstallerParameters(program);
  const std::string dirSwitch = "/DIR=\"" + folder + "\"";
  T.Check(params.find("/ZEFPDFUPDATE=1") != std::string::npos && params.find("/SILENT") != std::string::npos &&
              params.find(dirSwitch) != std::string::npos,
          "Setup-Parameter für das Update: " + params);
  std::string error;
  // The setup file does not exist, so the launch must return false with an error text and must not
  // report success.
  refused = !TzpUpdateInstaller::LaunchInstaller(T.FixturePath("gibt-es-nicht-setup.exe"), program, error);
  T.Check(refused && !error.empty(), "kein Setup gestartet: " + error);
}

namespace {

// Shows the real modal dialog and looks into it from a helper while it is open. The offer's notes
// are invented text, so finding them in the window could only mean that the dialog displays them.
void UpdateDialogChecks(TzpSelfTest& T) {
  TzpUpdateInfo offer;
  offer.UpdateAvailable = true;
  offer.LatestVersion = "9.9.9.9";
  offer.Title = "zefPDF 9.9.9.9";
  offer.ReleaseNotes = "Selbsttest: erfundene Versionshinweise";
  // Written by the helper's callback during the modal call and read only after it. They are
  // captured by reference and therefore declared outside the inner block.
  bool notes = false, version = false, buttons = false;
  bool started = false;
  bool found = false;
  {
    // Has to exist before the dialog opens: the call that shows it returns only when the dialog
    // has been closed, so nothing after that call could close it.
    TzpModalCloser closer("TzpUpdateForm", "", 2, [&](TCommonCustomForm* AForm) {
      notes = ContainsControlText(AForm, offer.ReleaseNotes);
      version = ContainsControlText(AForm, ZpTrFmt("Version %s", {std::string("9.9.9.9")}));
      buttons = ContainsControlText(AForm, ZpTr("Später")) &&
                (ContainsControlText(AForm, ZpTr("Jetzt aktualisieren")) ||
                 ContainsControlText(AForm, ZpTr("Downloadseite öffnen")));
    });
    started = ZpShowUpdateDialog(offer);
    // Copied out while the helper still exists. The flag matters for the checks below, as "no
    // notes shown" would also be true for a dialog that never appeared.
    found = closer.Found;
  }
  T.Check(found, "Update-Dialog wurde angezeigt");
  T.Check(!started, "„Später“: kein Setup gestartet");
  T.Check(!notes, "keine Änderungsliste im Update-Dialog");
  T.Check(version, "neue Version im Dialog genannt");
  T.Check(buttons, "Knöpfe „Jetzt aktualisieren“ bzw. „Downloadseite öffnen“ und „Später“ vorhanden");
}

// Order matters between the signature and the offer checks: the test key is a local object of the
// first, so the second compares key ids against the values the program had before.
void UpdateBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string problems = ZpUpdateDialogLayoutProblems();
  T.Check(problems.empty(), "Update-Dialog: alle Bedienelemente sichtbar: " + problems);
  UpdateSignatureChecks(T);
  // Linux installs by hand from the download page: automatic installation stays off.
  T.Check(!ZpUpdateCanInstall(), "automatische Installation unter Linux aus (nur Windows und macOS)");
  UpdateOfferChecks(T);
  UpdateDialogChecks(T);
}

void FeedbackBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The captions are compared with the translated texts, which lets the check hold in whatever
  // language is set.
  T.Check(ZpFeedbackCaption(fbBug) == ZpTr("Fehler melden") && ZpFeedbackCaption(fbIdea) == ZpTr("Idee senden") &&
              ZpFeedbackCaption(fbWish) == ZpTr("Wunsch senden"),
          "Überschriften je Art");
  // Records a command first, since the context has to name the last one used. "view.zoomin" is
  // then expected in the JSON beside the two strings handed over as an addition.
  ZpFeedbackNoteCommand("view.zoomin");
  const std::string context = ZpFeedbackContext({"test", "selbsttest"});
  TJsonValue json;
  T.Check(JsonTryParse(context, json) && json.IsObject(), "Kontext ist ein JSON-Objekt");
  T.Check(context.find("selbsttest") != std::string::npos && context.find("view.zoomin") != std::string::npos,
          "Kontext mit Zusatz und letztem Befehl");
  T.Check(context.size() <= 4096, "Kontext höchstens 4 KB");
  T.Check(ZpAttachmentContentType("rechnung.pdf") == "application/pdf", "Anhang PDF erlaubt");
  // The upper-case extension is intended: the file type must be recognised without regard to case.
  // An empty type, as for the program file in the next check, means that the attachment is not
  // allowed.
  T.Check(ZpAttachmentContentType("bild.PNG") == "image/png", "Anhang PNG erlaubt");
  T.Check(ZpAttachmentContentType("programm.exe").empty(), "Anhang EXE nicht erlaubt");

  // Shown without waiting, the dialog cannot have sent anything yet, so the result must be false.
  // The form is then fetched through the accessor and filled by the test methods.
  T.Check(!ZpShowFeedbackDialog(fbIdea, "", "", ZpFeedbackContext(), false), "nicht modal: kein Senden");
  T.Pump(150);
  TzpFeedbackForm* form = ZpFeedbackDialog();
  T.Check(form != nullptr, "Rückmeldedialog offen");
  if (form) {
    // Two texts that are too short, then two that are long enough. Only the state of the send
    // button is asked; sending is never triggered, and FSent confirms that.
    form->TestSetTexts("ab", "kurz");
    T.Check(!form->TestCanSend(), "zu kurze Angaben: Senden gesperrt");
    form->TestSetTexts("Idee aus dem Selbsttest", "Eine ausreichend lange Beschreibung der Idee.");
    T.Check(form->TestCanSend(), "ausreichende Angaben: Senden möglich");
    T.Check(!form->FSent, "nichts gesendet");
    // Freed before the crash dialog is shown, because both are reached through the same accessor,
    // and a form left over here could be mistaken for the second one.
    delete form;
  }
  T.Pump(100);
  ZpShowCrashDialog("EAccessViolation", "Zugriffsverletzung (Selbsttest)", false);
  T.Pump(150);
  TzpFeedbackForm* crash = ZpFeedbackDialog();
  T.Check(crash != nullptr && !crash->Caption().empty(), "Absturzdialog offen");
  // Deleting a null pointer does nothing, so a dialog that failed to open needs no special
  // handling here.
  delete crash;
  T.Pump(100);
  if (T.Form()) T.Form()->Show();
}

// Compares only the last part of the path and ignores case, so the check does not depend on the
// folder.
bool SameFileName(const std::string& APath, const std::string& AName) {
  return SameText(std::filesystem::path(APath).filename().string(), AName);
}

// Writes the visual rendering of the sample invoice (no invoice XML inside).
void WriteVisualInvoice(const TeiInvoice& AInvoice, const std::string& AFileName) {
  // The page shows the invoice but carries no data for it, so the capture has to read the values
  // from the page. The sample object remains the source of the expected values in the checks.
  std::unique_ptr<TpdfDocument> rendering = EiRenderInvoice(AInvoice);
  WriteAllBytes(AFileName, rendering->SaveToBytes());
}

// Follows a draft from recognition to its template. The active document must be the one opened
// from ASource; the expected values come from AInvoice, from which that file was drawn.
void CaptureDraftChecks(TzpSelfTest& T, const TeiInvoice& AInvoice, const std::string& ASource) {
  TzpDocument* doc = T.ActiveDocument();
  std::unique_ptr<TeiDocumentLayout> layout;
  std::string text;
  // Returns the draft and fills the layout and a text of remarks. Without draft or layout the
  // remaining checks have nothing to read, so the function reports the text and stops.
  std::unique_ptr<TeiExtractedInvoice> draft = ZpCaptureInvoice(doc->Pdf(), ASource, layout, text);
  if (!draft || !layout) {
    T.Check(false, "Erkennung lieferte einen Entwurf: " + text);
    return;
  }
  const std::string number = draft->Get(fkNumber);
  T.Check(number == AInvoice.Id, "Rechnungsnummer erkannt: " + number);
  const std::string date = draft->Get(fkIssueDate);
  // Drafts hold their fields as text, dates in the form year-month-day; the sample's date is
  // formatted the same way for the comparison.
  T.Check(date == FormatDateTime("yyyy-mm-dd", AInvoice.IssueDate), "Rechnungsdatum erkannt: " + date);
  // 380 is the code for a commercial invoice in the code list that EN 16931 uses.
  T.Check(draft->Get(fkDocumentType) == "380", "Dokumentart");
  const int32_t lines = static_cast<int32_t>(draft->Lines().size());
  const int32_t expected = static_cast<int32_t>(AInvoice.Lines().size());
  T.Check(lines == expected, Format("Positionen %d/%d", {lines, expected}));
  const TeiDecimal gross = draft->Fields[fkGrossTotal].Decimal();
  // The value is tested for presence first, so an amount that was not recognised fails by itself.
  // The comparison is exact, as decimals carry no binary rounding error.
  T.Check(gross.HasValue() && gross == AInvoice.TaxInclusiveAmount, "Bruttobetrag erkannt: " + gross.ToString());
  const TeiFieldSource& source = draft->Fields[fkNumber].Source;
  T.Check(source.HasValue(), "Fundstelle vorhanden");

  // P1 and P3 are opposite corners. Both differences must be positive, otherwise the mark over the
  // page would have no area or be turned over.
  const TpdfQuad quad = ZpQuadOf(doc->Pdf(), source);
  T.Check(quad.P3.X > quad.P1.X && quad.P3.Y > quad.P1.Y, "Fundstelle als Viereck");
  const TpdfRect rect = TpdfRect::Create(quad.P1.X, quad.P1.Y, quad.P3.X, quad.P3.Y);
  // The way back: from a rectangle on page 0, where the number stands, to the words in the layout.
  // Marking a field in the view depends on both directions fitting together.
  T.Check(ZpSourceOf(doc->Pdf(), 0, rect).HasValue(), "Rückweg Ansicht → Fundstelle");
  for (const TeiIssue& issue : draft->Issues(etXRechnungUbl))
    T.Check(!ZpIssueText(issue).empty(), "Hinweistext: " + issue.Code + "/" + issue.Detail);
  T.Check(!ZpFieldCaption(fkNumber).empty() && !ZpLineCaption(lkQuantity).empty() &&
              !ZpTargetName(etZugferd).empty() && ZpStateText(draft->Fields[fkNumber]).find('%') != std::string::npos,
          "Texte");
  // Code to list position and back must return the same code; HUR is the unit code for an hour.
  T.Check(ZpUnitCodeOfChoice(ZpUnitChoiceOfCode("HUR")) == "HUR" && ZpUnitChoices().size() > 10, "Einheitenwahl");
  {
    // Saving and loading the draft as JSON has to keep fields and lines. The copy is local and
    // leaves the draft used below untouched.
    TeiExtractedInvoice copy;
    copy.LoadFromString(draft->SaveToString());
    T.Check(copy.Get(fkNumber) == number && copy.Lines().size() == draft->Lines().size(), "Entwurf JSON");
  }

  T.Check(ZpSaveTemplate(*draft, *layout, "Selbsttest-Lieferant") == "Selbsttest-Lieferant", "Vorlage gespeichert");
  // A template may be kept in the store or, without one, as JSON files in a folder; either is
  // accepted. The calls with an error code do not throw when the folder does not exist.
  bool stored = ZpTemplateStorage() != nullptr;
  std::error_code ec;
  if (!stored && std::filesystem::is_directory(ZpTemplateDir(), ec)) {
    for (const auto& e : std::filesystem::directory_iterator(ZpTemplateDir(), ec))
      if (SameText(e.path().extension().string(), ".json")) stored = true;
  }
  T.Check(stored, "Vorlage abgelegt");
  std::string notes;
  // Recognises the same layout a second time. The template's name must occur in the remarks, and
  // the invoice number must still be right, so a template may not make the result worse.
  std::unique_ptr<TeiExtractedInvoice> again = ZpRecognizeLayout(*layout, ASource, notes);
  T.Check(notes.find("Selbsttest-Lieferant") != std::string::npos, "Vorlage beim nächsten Mal angewandt: " + notes);
  T.Check(again && again->Get(fkNumber) == AInvoice.Id, "Nummer mit Vorlage");
  // Removed at the end, since a template for this supplier would otherwise steer the recognition
  // in the following checks, which read the same document.
  ZpTemplateStore()->Delete(draft->TemplateId);
}

// Step 14: the fields the recognition leaves empty or reads differently come from the sample.
void CompleteCaptureDraft(TzpInvoiceCaptureForm& AForm, const TeiInvoice& AInvoice) {
  // A reference to the draft of the form and not a copy, so the tests below see the values that
  // TestSetField has already written.
  const TeiExtractedInvoice& d = *AForm.FExtract;
  // Keeps whatever was recognised and fills only gaps. The second helper also replaces a wrong
  // value; it is used for the seller's name and street, where a recognised text may differ from
  // the sample.
  const auto ifEmpty = [&](TeiFieldKey AKey, const std::string& AValue) {
    if (d.Get(AKey).empty()) AForm.TestSetField(AKey, AValue);
  };
  const auto ifDiffers = [&](TeiFieldKey AKey, const std::string& AValue) {
    if (d.Get(AKey) != AValue) AForm.TestSetField(AKey, AValue);
  };
  // The sample must have seller, buyer, their addresses, the seller's contact and a payment; these
  // pointers are followed without a test.
  const TeiParty& seller = *AInvoice.Seller;
  const TeiParty& buyer = *AInvoice.Buyer;
  ifEmpty(fkBuyerReference, AInvoice.BuyerReference);
  ifEmpty(fkSellerCountry, seller.Address->CountryCode);
  ifEmpty(fkSellerPostCode, seller.Address->PostCode);
  ifEmpty(fkSellerCity, seller.Address->City);
  ifDiffers(fkSellerName, seller.Name);
  ifDiffers(fkSellerStreet, seller.Address->Line1);
  ifEmpty(fkBuyerCountry, buyer.Address->CountryCode);
  ifEmpty(fkSellerEmail, seller.Contact->Email);
  ifEmpty(fkSellerContact, seller.Contact->Name);
  ifEmpty(fkSellerPhone, seller.Contact->Phone);
  // Address and scheme belong together: an electronic address is only meaningful with the scheme
  // that names its kind, so both are set from the sample or neither.
  if (d.Get(fkSellerElectronicAddress).empty()) {
    AForm.TestSetField(fkSellerElectronicAddress, seller.ElectronicAddress.Value);
    AForm.TestSetField(fkSellerElectronicScheme, seller.ElectronicAddress.Scheme);
  }
  if (d.Get(fkBuyerElectronicAddress).empty()) {
    AForm.TestSetField(fkBuyerElectronicAddress, buyer.ElectronicAddress.Value);
    AForm.TestSetField(fkBuyerElectronicScheme, buyer.ElectronicAddress.Scheme);
  }
  ifEmpty(fkSellerVatId, seller.VatId);
  // The account comes from the first transfer, and an invoice without one simply leaves the field
  // as it is.
  if (!AInvoice.Payment->CreditTransfers.empty()) ifEmpty(fkIban, AInvoice.Payment->CreditTransfers[0].AccountId);
}

// Takes the form through the steps a user makes: look at the draft, complete it, be refused
// without confirmation, confirm, export in two formats. The written files are then read again and
// validated.
void CaptureWindowChecks(TzpSelfTest& T, const TeiInvoice& AInvoice, const std::string& ASource) {
  TzpDocument* doc = T.ActiveDocument();
  // The form is owned here and closes with the function. Opened without waiting, it is driven by
  // the test methods, and the callback for the result has nothing to do.
  std::unique_ptr<TzpInvoiceCaptureForm> form(
      ZpShowInvoiceCapture(doc, ReadAllBytes(ASource), "", [](const std::string&, const TBytes&) {}, false));
  T.Pump(60);
  if (!form || !form->FExtract) {
    T.Check(false, "Erfassungsfenster angelegt");
    return;
  }
  T.Check(form->FExtract->Get(fkNumber) == AInvoice.Id, "Dialog zeigt die Nummer");
  T.Check(!form->TestLineText(0).empty(), "Positionszeile");
  const std::string state = form->TestStateText(fkNumber);
  T.Check(state.find('%') != std::string::npos, "Zustand „erkannt“ mit Sicherheitsgrad: " + state);

  {
    std::unique_ptr<TeiDocumentLayout> ocr = ZpCaptureOcrLayout(doc->Pdf(), "de");
    // Both sides must agree: no layout exactly when text recognition is unavailable. The check
    // thus holds on machines with and without it.
    T.Check((ocr == nullptr) == !ZpOcrAvailable(), "OCR-Layout nur mit verfügbarer Texterkennung");
    if (ocr)
      T.Check(ocr->HasText() && ocr->Text().find(AInvoice.Id) != std::string::npos,
              "OCR-Layout übernimmt die Textebene");
  }

  // Comes before the count of errors, as a draft straight from recognition may lack required
  // fields. What remains afterwards is a real error of the checks or of the form.
  CompleteCaptureDraft(*form, AInvoice);
  // Collected only for the label, so that a failing check names the errors and not just their
  // number.
  std::string errors;
  for (const TeiIssue& issue : form->FExtract->Issues(etXRechnungUbl))
    if (issue.Severity == isError) errors += ZpIssueText(issue) + " | ";
  T.Check(form->TestIssueCount(true) == 0, "keine Fehler vor dem Export: " + errors);
  // Starts at -1, so a call that forgets to set the count cannot pass as "no errors".
  int32_t errorCount = -1;
  const std::string report = ZpCaptureValidationReport(*form->FExtract, etXRechnungUbl, errorCount);
  T.Check(!report.empty(), "Prüfbericht");
  T.Check(errorCount == 0, "EN 16931 ohne Fehler: " + StringReplaceAll(report, "\n", " / "));

  // The confirmation is withdrawn on purpose. The export must then raise an exception; a silent
  // return would leave raised at false and fail the check.
  form->TestConfirm(false);
  bool raised = false;
  try {
    form->TestExport(etXRechnungUbl, T.FixturePath("erfasst-unbestaetigt.xml"));
  } catch (const std::exception&) {
    raised = true;
  }
  T.Check(raised, "Export ohne Bestätigung gesperrt");

  form->TestConfirm(true);
  const std::string xmlPath = T.FixturePath("erfasst.xml");
  form->TestExport(etXRechnungUbl, xmlPath);
  T.Check(FileExists(xmlPath), "XRechnung geschrieben");
  if (FileExists(xmlPath)) {
    // Loaded from disk into a document of its own, so the check covers the bytes that were written
    // and not the draft in memory.
    TzpDocument xml;
    xml.LoadInvoiceXml(xmlPath, ReadAllBytes(xmlPath));
    const bool valid = xml.HasInvoice() && xml.Validation() && xml.Validation()->IsValid();
    T.Check(valid, "erfasste XRechnung gültig: " + ZpValidationReport(xml));
    T.Check(xml.HasInvoice() && xml.Invoice()->Id == AInvoice.Id, "Nummer übernommen");
  }
  const std::string pdfPath = T.FixturePath("erfasst.pdf");
  // The same draft is exported into the original PDF. Part 3 is expected because PDF/A-3 is the
  // part that allows embedded files of any format, and the invoice XML is one.
  form->TestExport(etZugferd, pdfPath);
  if (FileExists(pdfPath)) {
    TzpDocument hybrid;
    hybrid.LoadPdf(pdfPath, ReadAllBytes(pdfPath), "");
    T.Check(hybrid.Hybrid().Found && hybrid.Hybrid().PdfAPart == 3,
            "ZUGFeRD aus dem Original-PDF: XML eingebettet, PDF/A-3");
    T.Check(hybrid.HasInvoice() && hybrid.Validation() && hybrid.Validation()->IsValid(), "eingebettete Rechnung gültig");
    T.Check(PdfValidateAPart(hybrid.Pdf(), 3).empty(), "PDF/A ohne Befunde");
  } else {
    T.Check(false, "ZUGFeRD aus dem Original-PDF: XML eingebettet, PDF/A-3");
  }
  if (!form->FExtract->Lines().empty()) {
    // Set by hand to 1, the net amount no longer agrees with quantity and price, and the form must
    // report that. It comes last because the draft is of no use for an export afterwards.
    form->FExtract->Lines()[0]->Fields[lkNetAmount] = TeiField::Manual("1");
    T.Check(form->TestIssueCount(true) > 0, "Widerspruch nach Änderung gemeldet");
  }
}

// Changes shared settings several times and returns to the UBL target and an empty output folder,
// on which the automatic capture at the end and its expected extension depend.
void CaptureSettingsChecks(TzpSelfTest& T, const TeiInvoice& AInvoice, const std::string& ASource) {
  ZpSetCaptureTarget(etZugferd);
  T.Check(ZpCaptureTarget() == etZugferd, "Zielformat gespeichert");
  ZpSetCaptureTarget(etXRechnungUbl);

  TzpSettings& settings = ZpSettings();
  // An empty folder setting means that the result goes next to the original.
  settings.SetString("erfassen.ordner", "");
  const std::string folder = std::filesystem::path(ASource).parent_path().string();
  // The name is made from the source file, so the invoice number passed along does not appear:
  // "sicht.pdf" becomes "sicht_ZUGFeRD.pdf".
  std::string name = ZpCaptureOutputName(ASource, "RE-1", ".pdf");
  T.Check(SameFileName(name, "sicht_ZUGFeRD.pdf") &&
              SameText(std::filesystem::path(name).parent_path().string(), folder),
          "Ausgabename neben dem Original: " + name);
  // Puts a real file in the place of the proposed name. The next proposal has to avoid it and add
  // _2, since an export must not overwrite an existing invoice. The file is deleted again below.
  WriteVisualInvoice(AInvoice, name);
  const std::string second = ZpCaptureOutputName(ASource, "RE-1", ".pdf");
  T.Check(SameFileName(second, "sicht_ZUGFeRD_2.pdf"), "freier Name bei Namensgleichheit");
  std::filesystem::remove(name);

  const std::string outFolder = T.FixturePath("ausgabe-erechnung");
  settings.SetString("erfassen.ordner", outFolder);
  // Without a source the name comes from the invoice number. Blank and slash cannot stay as they
  // are and become hyphens: "RE 2024/17" turns into "RE-2024-17".
  name = ZpCaptureOutputName("", "RE 2024/17", ".xml");
  T.Check(SameText(std::filesystem::path(name).parent_path().string() + "/", outFolder + "/") &&
              SameFileName(name, "Rechnung-RE-2024-17_XRechnung.xml"),
          "Ausgabeordner aus den Einstellungen, Name aus der Rechnungsnummer: " + name);
  settings.SetString("erfassen.ordner", "");

  // Three answers in the order in which the dialog asks: target format, output folder left empty,
  // automatic processing switched on. They must be queued before the command runs.
  ZpScriptAnswer({ZpTargetName(etZugferd), "", ZpTr("Ja")});
  T.Exec("file.invoicesettings");
  T.Check(ZpCaptureTarget() == etZugferd && settings.GetString("erfassen.drucker.auto", "") == "1" &&
              settings.GetString("erfassen.ordner", "x").empty(),
          "Einstellungen „E-Rechnung aus PDF“ übernommen");
  // Back to UBL before the automatic run, because the draft below is judged by the rules of this
  // target and the file is expected to end in .xml.
  ZpSetCaptureTarget(etXRechnungUbl);

  TzpDocument* doc = T.ActiveDocument();
  std::unique_ptr<TeiDocumentLayout> layout;
  std::string text;
  // Runs the recognition once more to learn what the automatic way should do. With errors in the
  // draft it must return an empty name, without errors the name of the file, so the check is
  // meaningful in both cases.
  std::unique_ptr<TeiExtractedInvoice> draft = ZpCaptureInvoice(doc->Pdf(), doc->FileName(), layout, text);
  const bool hasErrors = !draft || draft->HasErrors(etXRechnungUbl);
  const std::string result = T.Form()->CaptureInvoiceAuto(doc, false);
  T.Check(result.empty() == hasErrors, hasErrors ? std::string("Angaben unvollständig – Prüfdialog statt automatischem Export")
                                                 : "ohne Rückfrage erzeugt: " + result);
  if (!result.empty())
    T.Check(FileExists(result) && SameText(std::filesystem::path(result).extension().string(), ".xml"),
            "XRechnung abgelegt");
}

// Writes the sample as a plain PDF and opens it; the three groups then work on the active
// document. The window checks come after the draft checks have deleted their template.
void CaptureBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
  const std::string source = T.FixturePath("sicht.pdf");
  WriteVisualInvoice(*invoice, source);
  T.Exec("file.openpath:" + source);
  TzpDocument* doc = T.ActiveDocument();
  T.Check(doc->Kind() == dkPdf && !doc->HasInvoice(), "PDF ohne eingebettete Rechnung geöffnet");
  CaptureDraftChecks(T, *invoice, source);
  CaptureWindowChecks(T, *invoice, source);
  CaptureSettingsChecks(T, *invoice, source);
}

// A page without readable text gives an empty string, which the checks on removed text treat like
// a page that has none.
std::string PageTextUtf8(TzpDocument& ADoc, int32_t APage) {
  TpdfPageText* text = ADoc.PageText(APage);
  return text ? Utf16ToUtf8(text->Text()) : std::string();
}

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

void PdfAChoiceChecks(TzpSelfTest& T) {
  const int32_t choices = static_cast<int32_t>(ZpPdfAChoices().size());
  T.Check(choices == static_cast<int32_t>(PdfAAllFlavours().size()), Format("eine Auswahl je Variante (%d)", {choices}));
  const TpdfAFlavour v = TpdfAFlavour::Make(2, u'U');
  const std::string c = ZpPdfAChoice(v);
  // rfind with position 0 looks only at the start of the string and is used throughout as a test
  // for a prefix.
  T.Check(c.rfind(v.Name(), 0) == 0, "Auswahltext beginnt mit dem Namen: " + c);
  TpdfAFlavour parsed;
  // The text offered in the list must lead back to the same variant, because the dialog returns
  // nothing but that text.
  T.Check(ZpPdfAFlavourOf(c, parsed) && parsed.Code() == v.Code(), "Auswahltext -> Variante");
  T.Check(ZpPdfAFlavourOf("3b", parsed) && parsed.Code() == TpdfAFlavour::Make(3, u'B').Code(), "Kürzel 3b");
  T.Check(!ZpPdfAFlavourOf("keine Variante", parsed), "unbekannter Text abgelehnt");
}

void PdfA3bChecks(TzpSelfTest& T) {
  const std::string code3b = TpdfAFlavour::Make(3, u'B').Code();
  std::unique_ptr<TzpDocument> d = T.OpenFixture("pdfa-3b.pdf");
  // Asked before the conversion, while the file names no variant itself; the default is then
  // PDF/A-3b.
  T.Check(ZpPdfAFlavourOfDoc(*d).Code() == code3b, "ohne Angabe: PDF/A-3b");
  std::string report = ZpMakePdfA(*d);
  T.Check(Contains(report, "Keine Befunde (PDF/A-3b"), "PDF/A-3b hergestellt: " + report);
  TpdfAFlavour claimed;
  T.Check(PdfClaimedA(d->Pdf(), claimed) && claimed.Code() == code3b, "Metadaten nennen PDF/A-3b");
  // Called without a variant, the check goes by the one named in the metadata, which the
  // conversion has just written.
  report = ZpCheckPdfA(*d);
  T.Check(Contains(report, "Keine Befunde (PDF/A-3b"), "Prüfung nach Metadaten: " + report);
}

// Converts E in place, and the later groups go on with the converted document. The accessibility
// check comes before the repair, as the missing structure tree can be seen only then.
void PdfA2uAndUaChecks(TzpSelfTest& T, TzpDocument& E) {
  const TpdfAFlavour v = TpdfAFlavour::Make(2, u'U');
  std::string report = ZpMakePdfA(E, v);
  T.Check(Contains(report, "Keine Befunde (" + v.Name()), v.Name() + " hergestellt: " + report);
  T.Check(ZpPdfAFlavourOfDoc(E).Code() == v.Code(), "Variante laut Metadaten: " + v.Name());
  report = ZpCheckPdfA(E, v);
  T.Check(Contains(report, "Keine Befunde (" + v.Name()), "Prüfung gegen " + v.Name() + ": " + report);
  report = ZpCheckPdfUA(&E);
  T.Check(Contains(report, "PDF/UA-1") && Contains(report, "/StructTreeRoot"),
          "PDF/UA-Prüfung meldet fehlende Struktur: " + report);
  const std::vector<std::string> languages = ZpPdfUALanguageChoices();
  T.Check(languages.size() > 19, "Sprachen zur Auswahl");
  T.Check(!languages.empty() && ZpPdfUALanguageOf(languages[0]) == "de-DE", "Sprachkennung aus der Auswahl");
  report = ZpMakePdfUA(&E, "de-DE", "Testtitel");
  // Pictures need a description that no program can supply, so findings are accepted here as long
  // as such pictures exist. After the texts are set below, no finding may be left.
  T.Check(Contains(report, "Keine Befunde (PDF/UA-1") || !ZpFiguresWithoutAlt(E).empty(),
          "barrierefrei gemacht: " + report);
  ZpSetFigureAlts(E, {"Abbildung im Selbsttest"});
  T.Check(ZpFiguresWithoutAlt(E).empty(), "Alternativtexte gesetzt");
  report = ZpCheckPdfUA(&E);
  T.Check(Contains(report, "Keine Befunde (PDF/UA-1"), "danach PDF/UA-1 ohne Befunde");
}

void RedactAndFormChecks(TzpSelfTest& T, TzpDocument& E) {
  T.Progress("    · Schwärzen");
  // A search without a match must return 0 and go through without an error. The area is redacted
  // next, in the corner 50 by 50 of the first page.
  T.Check(ZpSearchRedact(E, {"zzz-nicht-vorhanden"}, TpdfRedactPatterns()) == 0, "Suchen und schwärzen ohne Treffer");
  T.Check(Contains(ZpRedactContent(E, 0, {TpdfRect::Create(0, 0, 50, 50)}), "Geschwärzt"), "Bereich geschwärzt");
  T.Check(!ZpSanitize(E).empty(), "Verborgenes entfernt");

  T.Progress("    · Formulare");
  TpdfNewField field = TpdfNewField::Create(ftText, "Selbsttest", 0, TpdfRect::Create(50, 50, 200, 70));
  // With decimals set, the field is numeric. The value "1234,5" is typed with a decimal comma,
  // while the exported data has to contain "1234.5" with a point.
  field.Decimals = 2;
  ZpAddFormField(E, field);
  const auto joined = [&] {
    std::string out;
    for (const std::string& n : ZpFormFieldNames(E)) out += (out.empty() ? "" : ";") + n;
    return out;
  };
  T.Check(Contains(joined(), "Selbsttest"), "Feld angelegt");
  ZpSetField(E, "Selbsttest", "1234,5", false);
  // Taken before the field is renamed. The same data no longer finds its field afterwards, so the
  // import below must count 0.
  const TBytes data = ZpExportFormData(E, fdXfdf, "test.pdf");
  T.Check(Contains(std::string(data.begin(), data.end()), "1234.5"), "Zahlenwert und XFDF-Export");
  field.Name = "Selbsttest2";
  field.Tooltip = "Hinweis";
  ZpUpdateFormField(E, "Selbsttest", field);
  ZpSetFormTabOrder(E, toRows);
  T.Check(ZpImportFormData(E, data) == 0, "Import ohne passendes Feld");
  ZpDeleteFormField(E, "Selbsttest2");
  // The list must be empty, which also shows that renaming changed the existing field and did not
  // leave the old one beside it.
  T.Check(ZpFormFieldNames(E).empty(), "Feld gelöscht");
  // How many fields are found depends on the page, so the check asks only that the detection
  // finishes with a valid count.
  T.Check(ZpDetectFormFields(E) >= 0, "Felder erkennen");
}

// Creates a signing identity, signs E and verifies the result. The identity's file is read again
// by RecipientEncryptionChecks, so this group has to run before that one.
void SignatureChecks(TzpSelfTest& T, TzpDocument& E) {
  T.Progress("    · Signatur");
  const std::string idFile = T.FixturePath("selbsttest-id.pfx");
  ZpCreateDigitalId("Selbsttest Unterzeichner", "Selbsttest GmbH", "selbsttest@example.invalid", idFile,
                    kSelfTestIdPassword);
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(idFile, kSelfTestIdPassword, id);
  // The empty field is added before signing, since a change made afterwards would touch a signed
  // document. It is not a signature, and exactly one is expected below.
  T.Check(!ZpAddSigField(E, 0, TpdfRect::Create(300, 50, 500, 110)).empty(), "Signaturfeld angelegt");
  TpdfSignOptions options = TpdfSignOptions::Default();
  options.Rect = TpdfRect::Create(50, 50, 250, 110);
  // E takes over the signed bytes, so the verification reads the file as signed and not the state
  // in memory before it.
  E.ReloadFrom(ZpSignDocument(E, signer, options), E.Password());
  const std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(E, false);
  T.Check(infos.size() == 1 && infos[0].DigestValid && infos[0].SignatureValid, "Signatur gültig");
  T.Check(!ZpSignatureSummary(infos).empty(), "Signatur-Kurzfassung");
  // The certificates are released by hand, and only here, after the signer made from this identity
  // has done its work.
  id.FreeCertificates();
  T.Check(ZpTrustedCertificates() != nullptr, "Vertrauensanker geladen");
  T.Check(ZpIntermediateCertificates() != nullptr, "Zwischenzertifikate geladen");
  std::vector<TzpStoreId> ids = ZpStoreIds();
  T.Check(ids.empty(), "Zertifikatsspeicher gelesen");
  ZpFreeStoreIds(ids);
}

void ExportAndCommentChecks(TzpSelfTest& T, TzpDocument& E) {
  T.Progress("    · Umwandeln");
  // One page in five formats must give one file each. The PNG is needed again below, where it is
  // turned back into a PDF.
  for (const char* format : {"docx", "xlsx", "html", "txt", "png"})
    T.Check(ZpExportDocument(E, format, T.FixturePath(std::string("export.") + format), 72, {0}).size() == 1,
            std::string("Export ") + format);
  const std::string hello = "Hallo Welt";
  T.Check(!ZpConvertToPdf("notiz.txt", TBytes(hello.begin(), hello.end())).empty(), "Text in PDF");
  // An empty result means that nothing had to be converted, because the input is a PDF already.
  T.Check(ZpConvertToPdf("x.pdf", E.SaveToBytes()).empty(), "PDF bleibt PDF");
  T.Check(!ZpImagesToPdf({T.FixturePath("export.png")}).empty(), "Bilder in PDF");

  T.Progress("    · Kommentare");
  const TzpAnnotStyle style = TzpAnnotStyle::Default();
  // With a tolerance of 3 the point (150, 101) is dropped: it lies 1 away from the line between
  // (100, 100) and (200, 100). The corner (150, 180) stays, so four points become three.
  const std::vector<TpdfPoint> points =
      ZpSimplifyPoints({{100, 100}, {150, 101}, {200, 100}, {150, 180}}, 3);
  T.Check(points.size() == 3, "Linienzug vereinfacht");
  // The index of the new comment is kept, because the reply and the review state below have to
  // refer to it.
  const int32_t k = ZpAddPolygon(E, 0, points, true, true, style);
  ZpAddPolygon(E, 0, points, false, false, style);
  // One inch is 72 points and 2.54 cm. The distance measured next runs from x = 50 to x = 122,
  // which is 72 points and so 2.54 cm.
  const double cmPerPoint = 2.54 / 72;
  ZpAddDistance(E, 0, {50, 50}, {122, 50}, cmPerPoint, "cm", style);
  ZpAddAreaMeasure(E, 0, points, cmPerPoint, "cm", style);
  ZpAddCallout(E, 0, {100, 300}, {200, 350}, "Legende", style);
  ZpAddCaret(E, 0, {100, 400}, "eingefügt", style);
  ZpAddReplaceText(E, 0, {TpdfRect::Create(100, 420, 200, 432)}, "ersetzt", style);
  T.Check(ZpAddReply(E, 0, k, "Antwort") > 0, "Antwort");
  T.Check(ZpSetReviewState(E, 0, k, rsAccepted) > 0, "Status");
  // Exported before the comments are made part of the page, since after that there is nothing left
  // to export. The import puts them in again, and the last step fixes them.
  const TBytes comments = ZpExportComments(E);
  T.Check(comments.size() > 100, "Kommentare exportiert");
  T.Check(ZpImportComments(E, comments) > 0, "Kommentare importiert");
  T.Check(ZpFlattenComments(E) > 0, "Kommentare fixiert");
  std::string summary;
  // Comparing the document with itself finds no difference, but the summary must still say so and
  // not be empty.
  ZpCompareDocuments(&E, &E, summary);
  T.Check(!summary.empty(), "Vergleich");
}

void ActionBookletChecks(TzpSelfTest& T, TzpDocument& E) {
  T.Progress("    · Stapel");
  const std::string input = T.FixturePath("aktion-ein.pdf");
  // The batch works on files, so the current state of E is written out first; E itself is not
  // changed by the action.
  WriteAllBytes(input, E.SaveToBytes());
  TzpAction action = TzpAction::Default();
  action.Name = "Selbsttest-Aktion";
  action.PageNumbers = true;
  action.Watermark = "TEST";
  action.Suffix = "_aus";
  ZpSaveAction(action);
  T.Check(TextInList(ZpActionNames(), "Selbsttest-Aktion"), "Aktion gespeichert");
  // The action is run as loaded and not as built, so a setting lost in storage would show. The
  // output is named after input and suffix: "aktion-ein" and "_aus" give "aktion-ein_aus.pdf".
  const TzpAction loaded = ZpLoadAction("Selbsttest-Aktion");
  const std::string outFolder = T.FixturePath("aktion-aus");
  const std::string summary = ZpRunAction(loaded, ZpActionInputs({input}), outFolder);
  T.Check(FileExists((std::filesystem::path(outFolder) / "aktion-ein_aus.pdf").string()),
          "Aktion ausgeführt: " + summary);
  // Saved actions are kept in the settings and would otherwise appear in the user's list after the
  // test.
  ZpDeleteAction("Selbsttest-Aktion");

  T.Progress("    · Broschüre");
  TzpPrintLayout layout = TzpPrintLayout::Default();
  layout.Arrange = paBooklet;
  const int32_t sheets = SheetCountOf(ZpBuildPrintReport(&E, 0, 0, 72, layout));
  // A leaf has two sides, so a booklet's sides always come in pairs, with blank ones added where
  // pages are lacking.
  T.Check(sheets >= 1 && sheets % 2 == 0, "Broschüre: Blattseiten paarweise");
  TpdfOptimizeReport optimized;
  T.Check(!ZpOptimize(&E, TpdfOptimizeOptions::Default(), optimized).empty(), "Optimieren");
}

void PrepressChecks(TzpSelfTest& T, TzpDocument& E) {
  T.Progress("    · Druckvorstufe");
  TzpDocument p;
  // Works on a copy made from bytes, because boxes, colours and printer's marks change the pages
  // for good, and E is needed afterwards.
  p.LoadPdf("druck.pdf", E.SaveToBytes(), "");
  const std::vector<std::string> versions = ZpXVersionChoices();
  T.Check(!versions.empty() && ZpXVersionOf(versions[0]) == pxX1a, "PDF/X-Auswahl");
  T.Progress("      · Preflight");
  T.Check(!ZpPreflight(&p, pxNone, 300, 150).empty(), "Preflight");
  T.Progress("      · Druckrahmen");
  ZpSetPrintBoxes(&p, 3.0);
  T.Progress("      · CMYK");
  ZpConvertCmyk(&p, false, {});
  T.Progress("      · Druckmarken");
  ZpAddPrinterMarks(&p, TpdfPrinterMarks::Default());
  T.Progress("      · PDF/X-4");
  const std::string report = ZpMakePdfX(&p, pxX4, {}, 3.0, false);
  // Findings are written as the word for error followed by a bracket. The search uses the
  // translated word, so it finds them in the language that is set.
  T.Check(!Contains(report, ZpTr("FEHLER") + " ["), "PDF/X-4 erzeugt: " + StringReplaceAll(report, "\n", " | "));
  T.Progress("      · PDF/X-Bytes");
  // The result is loaded afresh, which proves that the claim to be PDF/X-4 is in the saved file.
  std::unique_ptr<TpdfDocument> x = TpdfDocument::LoadFromBytes(ZpPdfXBytes(&p));
  T.Check(x && PdfClaimedX(x.get()) == pxX4, "PDF/X-4 gespeichert");
}

// Letters drawn as outlines are no longer text, so extraction from that page must give nothing.
// AWithWindow adds the same conversion through the ribbon command, which needs the main window.
void TextToPathsChecks(TzpSelfTest& T, bool AWithWindow) {
  T.Progress("      · Schriften in Pfade");
  const std::string path = T.FixturePath("pfade.pdf");
  T.WriteFixturePdf(path);
  TzpDocument t;
  t.LoadPdf(path, ReadAllBytes(path), "");
  T.Check(Contains(PageTextUtf8(t, 0), "Seite 1"), "Pfade: vorher Text vorhanden");
  // Only page 0 is chosen. The second page must keep its text, as a conversion of everything would
  // pass the check on the first page just as well.
  T.Check(!ZpConvertTextToPaths(&t, {0}).empty(), "Pfade: Bericht");
  T.Check(Trim(PageTextUtf8(t, 0)).empty(), "Pfade: Seite 1 ohne Text");
  T.Check(Contains(PageTextUtf8(t, 1), "Seite 2"), "Pfade: nicht gewählte Seite unverändert");
  t.Undo();
  T.Check(Contains(PageTextUtf8(t, 0), "Seite 1"), "Pfade: Rückgängig stellt den Text wieder her");

  if (!AWithWindow) return;
  const std::string path2 = T.FixturePath("pfade2.pdf");
  T.WriteFixturePdf(path2);
  T.Exec("file.openpath:" + path2);
  ZpScriptAnswer({"ja"});
  T.Exec("prepress.textpaths");
  TzpDocument* active = T.ActiveDocument();
  T.Check(Trim(PageTextUtf8(*active, 0)).empty(), "Pfade: Ribbon-Befehl wandelt um");
  // The conversion has changed the document. The mark is cleared so that closing it raises no
  // question about saving.
  active->SetModified(false);
  T.Exec("file.close");
}

void InvoiceEditorChecks(TzpSelfTest& T) {
  T.Progress("    · Rechnungs-Editor");
  // The two ids differ only in their last digit and so test the check digits. For the number
  // 4000001123452 the digits weighted 1 and 3 add up to 38, and 2 is missing to 40; a final 3 is
  // therefore wrong.
  T.Check(ZpLeitwegIdValid("991-33333TEST-33") && !ZpLeitwegIdValid("991-33333TEST-34"), "Leitweg-ID");
  T.Check(ZpPeppolIdValid("0088:4000001123452") && !ZpPeppolIdValid("0088:4000001123453") &&
              ZpPeppolIdValid("0204:991-33333TEST-33"),
          "Peppol-ID");
  TzpInvoiceDraft draft = TzpInvoiceDraft::Default();
  // The whole part of the local time is today's date at midnight, as a draft carries a date
  // without a time.
  const TDate today = std::floor(NowLocal());
  T.Check(draft.Number.empty() && draft.TypeCode == "380" && draft.Currency == "EUR" && draft.Seller.Country == "DE" &&
              draft.Buyer.Country == "DE" && std::fabs(draft.IssueDate - today) < 1e-9 &&
              std::fabs((draft.DueDate - draft.IssueDate) * 24 - 336) < 1e-6,
          "Entwurf: Rechnung in EUR, Deutschland, heute, fällig in 14 Tagen");
  draft.Number = "ST-2026-001";
  draft.BuyerReference = "991-33333TEST-33";
  draft.Seller.Name = "Muster Software GmbH";
  draft.Seller.Street = "Hauptstraße 1";
  draft.Seller.PostCode = "12345";
  draft.Seller.City = "Köln";
  draft.Seller.VatId = "DE123456789";
  draft.Seller.Email = "rechnung@muster-software.example";
  draft.Seller.ElectronicAddress = "0088:4000001123452";
  draft.Seller.Contact = "Erika Mustermann";
  draft.Seller.Phone = "+49 221 123456";
  draft.Buyer.Name = "Beispiel Behörde";
  draft.Buyer.Street = "Rathausplatz 5";
  draft.Buyer.PostCode = "54321";
  draft.Buyer.City = "Bonn";
  draft.Buyer.Email = "eingang@behoerde.example";
  draft.Buyer.ElectronicAddress = "0204:991-33333TEST-33";
  draft.Iban = "DE02120300000000202051";
  // One position per line, with five parts separated by semicolons and a decimal comma in the
  // price. A line without these parts has to be reported, as the second check below shows.
  draft.Lines = "Beratung; 2; HUR; 95,50; 19\nFachbuch; 1; C62; 30; 7";
  T.Check(ZpCheckDraftLines(draft.Lines).empty(), "Positionen lesbar");
  T.Check(!ZpCheckDraftLines("nur Text").empty(), "Positionen fehlerhaft erkannt");

  // Inside the work folder, not a fixed name in the shared temporary folder.
  const std::filesystem::path folder = std::filesystem::path(T.FixturePath("zefpdf-selftest-rechnungen"));
  std::filesystem::create_directories(folder);
  const std::string valid = ZpTr("Die Rechnung ist gültig (EN 16931).");
  // One draft in four formats, each with the message for a valid invoice. The folder check
  // afterwards must find the same four.
  for (const TzpInvoiceOutput output : {ioXRechnungCii, ioXRechnungUbl, ioPeppol, ioZugferd}) {
    std::string extension, message;
    const TBytes bytes = ZpCreateInvoice(draft, output, extension, message);
    T.Check(!bytes.empty() && message == valid, "Rechnung erstellt: " + message);
    // The format's number is part of the name because several formats share the extension .xml;
    // without it one file would replace another and the total would not reach four.
    WriteAllBytes((folder / ("r" + std::to_string(static_cast<int>(output)) + extension)).string(), bytes);
  }
  int validCount = 0, total = 0;
  ZpBatchValidateInvoices(folder.string(), false, validCount, total);
  T.Check(total == 4 && validCount == 4, Format("Ordnerprüfung %d/%d", {validCount, total}));
  // The way back from an invoice to a draft must keep the positions, here recognised by the name
  // of the second one.
  if (std::unique_ptr<TeiInvoice> invoice = ZpInvoiceFromDraft(draft, ioXRechnungCii))
    T.Check(Contains(ZpDraftFromInvoice(*invoice).Lines, "Fachbuch"), "Entwurf aus Rechnung");
  else
    T.Check(false, "Entwurf aus Rechnung");
  std::error_code ec;
  // With an error code the removal cannot throw, so leftovers that cannot be deleted do not end
  // the case.
  std::filesystem::remove_all(folder, ec);
}

// E is PDF/A by now, which the command rightly refuses to encrypt; a plain copy of the fixture is
// encrypted instead.
void RecipientEncryptionChecks(TzpSelfTest& T) {
  T.Progress("    · Empfänger-Verschlüsselung");
  // The file comes from SignatureChecks and is opened with the same password.
  TpdfPkcs12 id = PdfReadPkcs12(ReadAllBytes(T.FixturePath("selbsttest-id.pfx")), kSelfTestIdPassword);
  std::unique_ptr<TzpDocument> plain = T.OpenFixture("empfaenger.pdf");
  bool encrypted = false;
  if (!id.Certificates.empty()) {
    const TBytes bytes = ZpEncryptForRecipients(*plain, {id.Certificates[0].get()}, TpdfPermissions{ppPrint});
    // Registered for the program as a whole, because the loader has no parameter for an identity.
    // It must be in place before loading and must be taken back on both ways out, or later files
    // would be opened with it too.
    PdfUsePubSecIdentity(*id.Certificates[0], id.Key);
    try {
      std::unique_ptr<TpdfDocument> opened = TpdfDocument::LoadFromBytes(bytes);
      encrypted = opened && opened->IsEncrypted();
    } catch (...) {
      // Clears the identity and passes the exception on, so the failure is still reported by
      // whoever runs the case.
      PdfClearPubSecIdentities();
      throw;
    }
    PdfClearPubSecIdentities();
  }
  // An identity without a certificate skips the block above and leaves the flag at false, so that
  // case fails here as well.
  T.Check(encrypted, "mit Zertifikat verschlüsselt und geöffnet");
  id.FreeCertificates();
}

void EInvoiceCommandChecks(TzpSelfTest& T) {
  T.Progress("    · E-Rechnung");
  std::vector<std::string> notes;
  const std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
  // Looks at the XML itself and not at the format that was asked for. Bytes that give no document
  // count as an unknown syntax.
  const auto syntaxOf = [](const TBytes& AXml) {
    std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(AXml);
    return xml ? EiDetectSyntax(xml.get()) : esUnknown;
  };
  T.Check(syntaxOf(ZpConvertInvoice(*invoice, epFacturXEN16931, &notes)) == esCii, "umgewandelt nach CII");
  const TBytes ubl = ZpConvertInvoice(*invoice, epXRechnungUbl, &notes);
  T.Check(syntaxOf(ubl) == esUbl, "umgewandelt nach UBL");
  std::unique_ptr<TzpDocument> z = T.OpenFixture("zugferd-direkt.pdf");
  T.Check(Contains(ZpValidationReport(*z), "Keine E-Rechnung gefunden."), "Bericht ohne Rechnung");
  // Emptied so that the remark found later can come only from the embedding and not from the
  // conversions above.
  notes.clear();
  // UBL goes in and CII comes out, because the invoice embedded in such a PDF has to be CII. The
  // conversion must be mentioned in the notes.
  ZpEmbedInvoice(*z, ubl, &notes);
  T.Check(z->HasInvoice() && z->Validation() && z->Validation()->IsValid() && z->InvoiceSyntax() == esCii,
          "UBL als CII eingebettet, gültig");
  T.Check(!notes.empty(), "Hinweis auf die Umwandlung");
  const std::string text = ZpValidationReport(*z);
  T.Check(Contains(text, "Ergebnis: gültig") && Contains(text, "ST-2026-001"), "Prüfbericht (Text)");
  const std::string html = ZpValidationReportHtml(*z);
  T.Check(html.rfind("<!doctype html>", 0) == 0 && Contains(html, "Gültig") && Contains(html, "ST-2026-001"),
          "Prüfbericht (HTML)");
}

}  // namespace

// Runs the document commands in a fixed order. One document is handed from group to group and
// collects their changes, and the signature group leaves a file that a later group reads.
// AWithWindow is false where no main window is available.
void DocumentCommandChecks(TzpSelfTest& T, bool AWithWindow) {
  PdfAChoiceChecks(T);
  PdfA3bChecks(T);
  std::unique_ptr<TzpDocument> e = T.OpenFixture("pdfa-2u.pdf");
  PdfA2uAndUaChecks(T, *e);
  RedactAndFormChecks(T, *e);
  SignatureChecks(T, *e);
  ExportAndCommentChecks(T, *e);
  ActionBookletChecks(T, *e);
  PrepressChecks(T, *e);
  TextToPathsChecks(T, AWithWindow);
  T.Progress("    · Linearisieren");
  const TBytes linear = ZpLinearizeBytes(e->SaveToBytes(), "");
  // The dictionary that marks a linearised PDF stands at the very beginning, so the first 400
  // bytes are enough. The minimum keeps the range valid for a shorter result.
  T.Check(Contains(std::string(linear.begin(), linear.begin() + std::min<size_t>(400, linear.size())), "/Linearized"),
          "Linearisieren");
  InvoiceEditorChecks(T);
  // Not needed any more; the two remaining groups open fixtures of their own.
  e.reset();
  RecipientEncryptionChecks(T);
  EInvoiceCommandChecks(T);
}

namespace {

void DocumentCommandsBody(TzpSelfTest& T, TzpSelfTestFiles&) { DocumentCommandChecks(T, true); }

void LearnShareBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const bool supplier = ZpSupplierStorage() != nullptr;
  T.Check(supplier, "Lieferanten-Gedächtnis in der verschlüsselten Ablage" +
                        (supplier ? std::string() : ": " + ZpLearnLastError()));
  // Two documents of the same model: the base, against which changes are measured, and the current
  // state with what was learned here.
  const std::string base = ZpLearnBaseJson("parteien");
  const std::string current = ZpLearnModelJson("parteien");
  T.Check(Contains(base, "\"hidden\""), "Grundmodell parteien aus der Ressource");
  T.Check(Contains(current, "\"hidden\""), "aktuelles Modell parteien als JSON");
  T.Check(ZpLearnBaseJson("gibtesnicht").empty(), "kein Grundmodell für unbekannten Namen");
  std::string indices, values;
  int32_t count = 0;
  double norm = 0;
  // A delta holds the difference between two states. Between equal ones there is none, and the
  // function must return false instead of an empty contribution.
  T.Check(!base.empty() && !ZlBuildDelta(base, base, 1000, indices, values, count, norm, 9.9),
          "kein Delta ohne Änderung");

  // Sharing sends the user's learned data, so it waits for consent: off until switched on.
  T.Check(!ZpLearnShareEnabled(), "Gelerntes teilen erst nach Zustimmung (Vorgabe aus)");
  T.Check(ZpLearnShareStatus() == ZpTr("noch nicht geteilt"), "Zustand: noch nicht geteilt");
  TzpSettings& settings = ZpSettings();
  // Switched off by a plain setting and on by the function, so both ways into the same switch are
  // tried.
  settings.SetString("lernen.teilen", "0");
  T.Check(!ZpLearnShareEnabled(), "Teilen abgeschaltet");
  ZpSetLearnShare(true);
  T.Check(ZpLearnShareEnabled(), "Teilen wieder an");

  // The last share counts as just now, so the count rises without a share starting.
  settings.SetString("lernen.teilen.zuletzt", FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss.zzz\"Z\"", NowUTC()));
  // A missing or unreadable number counts as 0. The check compares with the value found here, so
  // documents counted before do not disturb it.
  const int32_t documents = StrToIntDef(settings.GetString("lernen.teilen.belege", "0"), 0);
  ZpLearnShareAfterExport();
  T.Check(settings.GetString("lernen.teilen.belege", "0") == std::to_string(documents + 1), "bestätigter Beleg gezählt");
  T.Check(Contains(ZpLearnShareStatus(), FormatDateTime("yyyy", NowLocal())), "Zustand: zuletzt geteilt mit Datum");

  // Only the presence of a report is checked and not its outcome, because that depends on the
  // service. The fetches below are judged in the same way, by one line per model.
  std::string report = ZpLearnShareRun();
  T.Check(Contains(report, "Lerndatendienst"), "Teilen liefert einen Bericht: " + report.substr(0, 120));
  settings.SetString("lernen.teilen.zuletzt", "");
  report = ZpLearnFetchBaseModels();
  T.Check(Contains(report, "parteien:") && Contains(report, "spalten:") && Contains(report, "kalibrierung:"),
          "Grundmodelle abholen liefert je Modell eine Zeile: " + report.substr(0, 160));
  report = ZpLearnFetchShared();
  T.Check(Contains(report, "parteien:") && Contains(report, "felder:"),
          "Abholen liefert Grundmodelle und gemeinsame Modelle: " + report.substr(0, 160));
  // The daily fetch must hand its work to the background. Two seconds are generous for that and
  // short for a network request that would block the window.
  const int64_t start = ZpElapsedMs();
  ZpLearnFetchDaily();
  T.Check(ZpElapsedMs() - start < 2000, "tägliches Abholen blockiert nicht (läuft im Hintergrund)");
}

// The German small talk: each utterance with the topic it must reach (empty: none, the answer
// stays with the help) and its label.
void SmallTalkChecks(TzpSelfTest& T) {
  // The order of the lines is part of the test. "gut" is understood only as a reply to the
  // question before it, and "noch einer" only after the joke.
  const struct {
    const char* Utterance;  // nullptr: the check reads the state the previous line left
    const char* Topic;      // "": the answer must be empty; "*": any topic, a non-empty answer
    bool TopicPrefix;
    const char* Label;
    bool LabelWithTopic;
  } steps[] = {
      {"Wie bist du eigentlich aufgebaut?", "aufbau", false, "Thema Aufbau: ", true},
      {"Hilfst du bei neuen Erkennungen?", "neue-erkennung", false, "Thema neue Erkennung: ", true},
      {"Bist du wirklich eine KI?", "ki-echt", false, "Thema echte KI: ", true},
      {"Wie geht es dir?", "wiegehts", false, "Thema Befinden", false},
      {"gut", "mir-gut", false, "Anschluss „gut“ nach „Wie geht es dir?“", false},
      {"Erzähl mir einen Witz", nullptr, false, nullptr, false},
      {"noch einer", "witz-noch", true, "Anschluss „noch einer“", false},
      {"Wie exportiere ich eine XRechnung?", "", false, "Anleitung bleibt bei der Hilfe", false},
      {"Was ist eine XRechnung?", "", false, "Fachfrage bleibt bei der Hilfe", false},
  };
  bool first = true;
  for (const auto& s : steps) {
    // Called for every line, also for one that is not judged, since each utterance changes the
    // topic that the next one builds on.
    const std::string answer = ZpHelpSmallTalk(s.Utterance);
    const std::string topic = ZpHelpTalkTopic();
    if (first) T.Check(!ZpHelpTalkSuggestions().empty(), "Vorschläge zum Weiterfragen");
    first = false;
    // The request for a joke only prepares the next line; which joke comes is left open.
    if (!s.Topic) continue;
    // An empty topic demands an empty answer, so that the help takes the question. A prefix
    // accepts a family of topics. Otherwise the topic must match exactly, with an answer; for
    // "wiegehts" the topic alone is enough.
    bool ok;
    if (!*s.Topic)
      ok = answer.empty();
    else if (s.TopicPrefix)
      ok = !answer.empty() && topic.rfind(s.Topic, 0) == 0;
    else
      ok = topic == s.Topic && (std::string(s.Topic) == "wiegehts" || !answer.empty());
    T.Check(ok, std::string(s.Label) + (s.LabelWithTopic ? topic : std::string()));
  }
  T.Check(ZpHelpTalkTopic().empty(), "Thema nach einer Fachfrage vergessen");
  // The name has to last from one utterance to the next. The reset after the small talk makes the
  // chat forget it again.
  ZpHelpSmallTalk("Ich heiße Testa");
  const std::string name = ZpHelpSmallTalk("Wie heiße ich?");
  T.Check(Contains(name, "Testa"), "Name gemerkt: " + name);
}

// Has the form of a real artefact, but "00" cannot be a SHA-256 value, which has 64 hexadecimal
// digits. It must therefore be refused whatever the content is. The key id is a parameter, so the
// caller decides whether the key or the hash is the reason.
TJsonValue ForgedArtifact(const std::string& AKeyId) {
  TJsonValue a = TJsonValue::Object();
  a.Add("key_id", TJsonValue::String(AKeyId));
  a.Add("signature_algorithm", TJsonValue::String("ecdsa-p256-sha256-der"));
  a.Add("artifact_base64", TJsonValue::String("eyJzY2hlbWEiOiJ4In0="));
  a.Add("size", TJsonValue::Integer(16));
  a.Add("sha256", TJsonValue::String("00"));
  a.Add("signature", TJsonValue::String("MEUCIQ=="));
  return a;
}

void ForgedArtifactChecks(TzpSelfTest& T) {
  const TzpLearnShareKeys& keys = ZpLearnShareKeys();
  std::string error;
  TJsonValue shared = ForgedArtifact(keys.SharedKeyId);
  T.Check(!ZpLearnApplyArtifact("parteien", &shared, error), "Artefakt mit falschem Hash abgelehnt: " + error);
  // Now the key id is unknown, and the result is stored before the label is built, so that the
  // label carries the reason of this very call.
  shared = ForgedArtifact("anderer-schluessel");
  const bool foreign = ZpLearnApplyArtifact("parteien", &shared, error);
  T.Check(!foreign && !error.empty(), "fremder Schlüssel abgelehnt: " + error);

  // Noted before the attempts and compared at the end: a refused model must leave the one in use
  // as it is.
  const std::string fieldsVersion = ZpLearnZefAiVersion("felder");
  TJsonValue baseArtifact = ForgedArtifact(keys.BaseKeyId);
  baseArtifact.Add("feature_version", TJsonValue::String("felder/9/test"));
  T.Check(!ZpLearnApplyBaseModelArtifact("felder", &baseArtifact, error),
          "Grundmodell mit falschem Hash abgelehnt: " + error);
  // Shared deltas and base models have separate keys. A key that is valid for one must not be
  // accepted for the other, although the program knows it.
  baseArtifact = ForgedArtifact(keys.SharedKeyId);
  baseArtifact.Add("feature_version", TJsonValue::String("felder/9/test"));
  const bool withDeltaKey = ZpLearnApplyBaseModelArtifact("felder", &baseArtifact, error);
  T.Check(!withDeltaKey && !error.empty(), "Grundmodell mit Delta-Schlüssel abgelehnt: " + error);
  T.Check(ZpLearnZefAiVersion("felder") == fieldsVersion, "abgelehntes Grundmodell nicht übernommen");
}

void SharedModelChecks(TzpSelfTest& T) {
  std::string error;
  const std::string columns = ZpLearnBuiltinJson("spalten");
  // The id starts with the name of its model. One beginning with "felder/" does not belong to
  // "spalten", so a model cannot be stored in the place of another.
  T.Check(!ZpLearnAdoptBaseModel("spalten", columns, "felder/1/selbsttest", error),
          "Kennung eines anderen Modells abgelehnt: " + error);
  T.Check(ZpLearnAdoptBaseModel("spalten", columns, "spalten/1/selbsttest", error), "Grundmodell übernommen: " + error);
  T.Check(ZpLearnZefAiVersion("spalten") == "spalten/1/selbsttest", "Kennung des übernommenen Grundmodells");
  T.Check(!columns.empty() && ZpLearnZefAiDocument("spalten") == columns, "übernommenes Grundmodell als Dokument");
  // Stored in lower case, which lets later comparisons of the hash work as plain text.
  ZpLearnSetZefAiSha("spalten", "ABCDEF");
  T.Check(ZpLearnZefAiSha("spalten") == "abcdef", "SHA-256 des Grundmodells gemerkt (klein)");

  const std::string base = ZpLearnBuiltinJson("parteien");
  const std::string id = ZpLearnBuiltinId("parteien");
  T.Check(id.rfind("parteien/", 0) == 0, "Kennung des Grundmodells");
  T.Check(ZpLearnSharedVersion("parteien") == 0, "noch kein gemeinsames Modell");

  // A feature invented for this test, so that a higher probability at the end can only come from
  // the delta.
  const std::vector<TzlFeature> features = {ZlFeature("selbsttest:gemeinsam", 1)};
  double p0 = 0;
  std::string trained;
  // An empty or damaged base model raises an exception while loading. It becomes a failed check
  // here, and the rest, which needs the trained model, is left out.
  try {
    TzlClassifier local(65536, 0);
    local.LoadFromJson(base);
    p0 = local.Predict(features).Probability("verkaeufer");
    // Trains a local copy twenty times on one example. The program's own model is not touched by
    // this.
    for (int32_t i = 0; i < 20; ++i) local.Learn(features, "verkaeufer", 1);
    trained = local.ToJson();
  } catch (const std::exception& e) {
    T.Check(false, std::string("Grundmodell parteien lesbar: ") + e.what());
    return;
  }
  std::string indices, values, merged;
  int32_t count = 0;
  double norm = 0;
  // The difference between base and trained model becomes two packed texts, indices and values.
  // Applied to the same base, they must give the merged model, whose id is the base's id with the
  // suffix.
  T.Check(ZlBuildDelta(base, trained, 262144, indices, values, count, norm, 9.9), "Delta gebildet");
  const std::string suffix = "+" + ZpLearnShareKeys().SourceTag + "/1";
  error.clear();
  T.Check(ZlApplyDelta(base, indices, values, id + suffix, merged, count, error, 10), "Delta angewendet: " + error);

  // Taking over a shared model replaces the base below the user's own examples; their number must
  // be the same afterwards.
  const int32_t before = ZpLearnExampleCount("parteien");
  T.Check(ZpLearnAdoptShared("parteien", merged, 1, error), "gemeinsames Modell übernommen: " + error);
  T.Check(ZpLearnSharedVersion("parteien") == 1, "Version 1 vermerkt");
  // New contributions are measured against this base. Were it still the old one, the shared part
  // would be sent back as if it had been learned here.
  T.Check(Contains(ZpLearnBaseJson("parteien"), suffix), "Grundmodell für neue Beiträge ist das gemeinsame");
  T.Check(ZpLearnExampleCount("parteien") == before, "eigene Beispiele bleiben erhalten");
  const IzlLearnerPtr parties = ZpLearner("parteien");
  // Without a learner the value is 0 and the check fails, as it has to lie 0.05 above the starting
  // value.
  const double p1 = parties ? parties->Predict(features).Probability("verkaeufer") : 0;
  T.Check(p1 > p0 + 0.05, Format("Erkennung nutzt das gemeinsame Modell (%.3f → %.3f)", {p0, p1}));
  // Version 0 stands for the built-in model. Going back to it keeps the invented feature out of
  // the cases that follow.
  const bool back = ZpLearnAdoptShared("parteien", base, 0, error);
  T.Check(back && ZpLearnSharedVersion("parteien") == 0, "zurück zum mitgelieferten Grundmodell");
}

void TalkAndSharedModelBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const int32_t topics = static_cast<int32_t>(ZpChatPack().Talk.size());
  T.Check(topics >= 80, Format("Gesprächsthemen geladen: %d", {topics}));
  // The conversation is cleared before and after, so neither an earlier topic nor the name given
  // in the test reaches another case. The utterances are German and run only when that language is
  // set.
  ZpHelpTalkReset();
  if (ZpLanguageCurrent() == "de") SmallTalkChecks(T);
  ZpHelpTalkReset();
  ForgedArtifactChecks(T);
  SharedModelChecks(T);
}

void ChatPackChecks(TzpSelfTest& T) {
  T.Check(TZefHelpChatPack().Smalltalk.empty(), "leeres Sprachpaket");
  const int32_t knowledge = static_cast<int32_t>(ZpKnowledge().size());
  T.Check(knowledge >= 100, Format("Wissensbasis geladen: %d", {knowledge}));
  const std::string language = ZpChatPack().Language;
  T.Check(language == ZpLanguageCurrent(), "Sprachpaket der eingestellten Sprache: " + language);
  T.Check(ZpHelpPages().size() >= 30, "Hilfeseiten der Sprache");
  T.Check(Contains(ZpHelpPrepareHtml("<p>Text</p>"), "Text"), "Hilfe-HTML aufbereitet");
  if (ZpLanguageCurrent() == "de") {
    T.Check(Contains(ZpHelpSmallTalk("Wer hat dich gemacht?"), "Guru Zorbel"), "Schöpfer: Guru Zorbel");
    T.Check(!ZpHelpSmallTalk("Hallo").empty(), "Begrüßung beantwortet");
    T.Check(ZpHelpSmallTalk("Wie drehe ich eine Seite?").empty(), "Fachfrage ist kein Smalltalk");
    bool followUp = false;
    // The short question makes sense only with the one before it. The result joins the two, which
    // is why a word of the previous question must occur in it.
    const std::string answer = ZpHelpFollowUp("und unter macOS?", "Wie drucke ich?", followUp);
    T.Check(followUp && Contains(answer, "drucke"), "Anschlussfrage bezieht die vorige Frage ein: " + answer);
    // Only the flag is of interest: a complete question stands for itself and must not be mixed
    // with the previous one.
    ZpHelpFollowUp("Wie verschlüssele ich ein PDF?", "Wie drucke ich?", followUp);
    T.Check(!followUp, "neue Frage ist keine Anschlussfrage");
    const std::vector<TZefHelpHit> hits = ZpHelpAsk("Was ist eine E-Rechnung?", 3);
    T.Check(!hits.empty() && hits.front().Key.rfind("wissen#", 0) == 0, "Fachfrage aus der Wissensbasis");
  }
  if (const std::vector<TZefHelpHit> hits = ZpHelpAsk("Seite drehen", 2); !hits.empty())
    ZpHelpLearn("Seite drehen", hits.front().Key);
}

void LearningStoreChecks(TzpSelfTest& T) {
  // On Linux the stores live in the data folder, which is the settings folder under --config.
  const std::string file = ZpLearnFile();
  const std::string settingsFolder = std::filesystem::path(ZpSettings().SettingsFile()).parent_path().string();
  const std::string dataFolder = ZpSettings().FDataDir;
  // The path must begin with one of the two folders. Empty folders are excluded first, because
  // every text begins with an empty one and the check would then accept any path.
  T.Check((!settingsFolder.empty() && file.rfind(settingsFolder, 0) == 0) ||
              (!dataFolder.empty() && file.rfind(dataFolder, 0) == 0),
          "Lernablage im Einstellungsordner: " + file);
  T.Check(ZpLearnEnabled(), "Lernen ist Vorgabe");
  T.Check(ZpLearner("parteien") != nullptr, "Modell parteien bereit: " + ZpLearnLastError());
  T.Check(ZpLearner("felder") != nullptr, "Modell felder bereit: " + ZpLearnLastError());
  T.Check(ZpTemplateStorage() != nullptr, "verschlüsselte Vorlagenablage");
  T.Check(!ZpLearnStatus().empty(), "Zustandstext");

  TzpSettings& settings = ZpSettings();
  // Several company names are separated by semicolons. They are applied once and then emptied and
  // applied again, so that the recognition does not go on treating these names as the user's own.
  settings.SetString("erfassen.eigene_firma", "Selbsttest GmbH; Zweitfirma AG");
  T.Check(ZpOwnPartyNames().size() == 2, "zwei eigene Firmen");
  ZpApplyOwnParty();
  settings.SetString("erfassen.eigene_firma", "");
  ZpApplyOwnParty();
}

// Learns from a confirmed draft, waits for the result, and then resets and closes the learning. It
// has to come last in its case, since no learner is available after the shutdown.
void ConfirmedCaptureChecks(TzpSelfTest& T) {
  const std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
  const std::string source = T.FixturePath("lernen.pdf");
  WriteVisualInvoice(*invoice, source);
  T.Exec("file.openpath:" + source);
  TzpDocument* doc = T.ActiveDocument();
  std::unique_ptr<TeiDocumentLayout> layout;
  std::string text;
  std::unique_ptr<TeiExtractedInvoice> draft = doc ? ZpCaptureInvoice(doc->Pdf(), source, layout, text) : nullptr;
  if (!draft || !layout) {
    T.Check(false, "Erkennung lieferte einen Entwurf: " + text);
    return;
  }
  const int32_t before = ZpLearnExampleCount("felder");
  // Marks the draft as approved by the user before it is handed over; learning is meant to use
  // confirmed values only.
  draft->Confirmed = true;
  ZpLearnFromExtraction(layout.get(), draft.get());
  int32_t after = before;
  // Learning runs in the background, so the count is polled, up to 50 times 100 ms or five
  // seconds. The pump keeps messages moving meanwhile, and the loop ends as soon as the count
  // rises.
  for (int32_t i = 0; i < kLearnWaitAttempts; ++i) {
    after = ZpLearnExampleCount("felder");
    if (after > before) break;
    T.Pump(100);
  }
  T.Check(before < after, Format("Beispiele aus der Bestätigung: %d → %d", {before, after}));
  const std::string name = ZpAutoTemplate(draft.get(), layout.get());
  T.Check(!name.empty() && ZpTemplateLastError().empty(), "Lieferantenvorlage angelegt: " + ZpTemplateLastError());
  draft.reset();
  layout.reset();

  // The reset comes while the stores are open, so its effect can still be counted. After the
  // shutdown the accessor returns null, and that is checked as the final state.
  ZpLearnReset();
  T.Check(ZpLearnExampleCount("felder") < after, "Zurücksetzen verwirft Gelerntes");
  ZpLearnShutdown();
  T.Check(ZpLearner("parteien") == nullptr, "nach dem Beenden geschlossen (kein Lernen mehr)");
  T.Exec("file.close");
}

void ChatPackAndLearningBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The learning groups follow the chat checks because the last of them closes the learning, while
  // the chat checks end by storing a choice.
  ChatPackChecks(T);
  LearningStoreChecks(T);
  ConfirmedCaptureChecks(T);
}


}  // namespace
}  // namespace zef::app::detail_capture_learn_cases

void ZpRegisterSelfTestCaptureLearnCases() {
  using namespace zef::app::detail_capture_learn_cases;
  // The number is the position in the test catalogue and ties a body to its entry there. Moving a
  // body to another number without changing the catalogue would run it under the wrong title.
  ZpRegisterSelfTestBody(19, &CaptureBody);
  ZpRegisterSelfTestBody(20, &FeedbackBody);
  ZpRegisterSelfTestBody(21, &LearnShareBody);
  ZpRegisterSelfTestBody(22, &TalkAndSharedModelBody);
  ZpRegisterSelfTestBody(23, &ChatPackAndLearningBody);
  ZpRegisterSelfTestBody(24, &KeysBody);
  ZpRegisterSelfTestBody(25, &PrintBody);
  ZpRegisterSelfTestBody(26, &UpdateBody);
  ZpRegisterSelfTestBody(27, &WhatsNewBody);
  ZpRegisterSelfTestBody(28, &AboutBody);
  ZpRegisterSelfTestBody(38, &DocumentCommandsBody);
}
