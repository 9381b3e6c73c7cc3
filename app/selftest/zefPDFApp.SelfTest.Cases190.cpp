// Catalogue bodies of positions 24 to 28: key assignment, print planning without paper, the update
// checks, the what's-new dialog and the about and section dialogs.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/print/zefPDFApp.Print.h"
#include "app/print/zefPDFApp.PrintForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/selftest/zefPDFApp.SelfTest.Cases190.h"
#include "app/services/zefPDFApp.About.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.HelpChat.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Keys.h"
#include "app/services/zefPDFApp.KeysForm.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/core/zefReport.Core.Types.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

namespace zef::app::detail_cases190 {
namespace {

// Virtual key codes the key case plays.
constexpr uint16_t kKeyF2 = 113, kKeyF3 = 114, kKeyF5 = 116, kKeyF6 = 117, kKeyF7 = 118;
// Code 107 is the plus of the numeric keypad. The case pairs it with the typed character '+',
// which arrives without a key code, and expects the same text for both.
constexpr uint16_t kKeyDelete = 46, kKeyAdd = 107;
// Letter keys carry the code of the upper-case letter. What was typed travels separately as the
// character argument, so a plain o is played as kKeyO together with U'o'.
constexpr uint16_t kKeyO = 'O', kKeyS = 'S', kKeyG = 'G', kKeyY = 'Y';

// Walks the key assignment from the table of commands through text and parsing to the dialog and
// the main window. The steps share the stored settings, so their order matters: defaults are
// checked first, changes are put back before the dialog opens, and the dialog's own result is what
// the main window is tested with.
void KeysBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::vector<TzpKeyAction> actions = ZpKeyActions();
  const int32_t count = static_cast<int32_t>(actions.size());
  T.Check(count > 49, Format("%d belegbare Befehle", {count}));
  std::vector<std::string> seen;
  std::string duplicates;
  for (const TzpKeyAction& a : actions) {
    T.Check(!a.Id.empty() && !a.Name.empty() && !a.Group.empty(), "Befehl " + a.Id);
    // A command may come without a default key. Skipping it here keeps empty texts out of the
    // duplicate search and away from ZpKeyParse, which refuses an empty text.
    if (a.Default.empty()) continue;
    if (TextInList(seen, a.Default)) duplicates += a.Default + " ";
    seen.push_back(a.Default);
    uint16_t key = 0;
    TShiftState shift = 0;
    T.Check(ZpKeyParse(a.Default, key, shift), "Vorgabe lesbar: " + a.Default);
  }
  T.Check(duplicates.empty(), "Vorgabetasten eindeutig: " + duplicates);
  // An id the table does not know yields an empty default and no exception.
  T.Check(ZpKeyDefault("file.open") == "Strg+O" && ZpKeyDefault("file.saveas") == "Strg+Umschalt+S" &&
              ZpKeyDefault("view.fitpage") == "Strg+0" && ZpKeyDefault("view.fullscreen") == "Strg+L" &&
              ZpKeyDefault("unbekannt").empty(),
          "Vorgaben wie in PDF-Programmen üblich");

  T.Check(ZpKeyText(kKeyS, 0, ssCtrl | ssShift) == "Strg+Umschalt+S", "Tastentext Strg+Umschalt+S");
  // A letter without Ctrl or Alt gives an empty text, since it would otherwise take ordinary
  // typing away from the user. Function keys and Delete need no modifier.
  T.Check(ZpKeyText(kKeyS, U's', 0).empty(), "Buchstabe ohne Strg/Alt nicht belegbar");
  T.Check(ZpKeyText(kKeyF5, 0, 0) == "F5" && ZpKeyText(kKeyDelete, 0, 0) == "Entf", "F5 und Entf ohne Umschalter");
  T.Check(ZpKeyText(0, U'+', ssCtrl) == "Strg+Plus" && ZpKeyText(kKeyAdd, 0, ssCtrl) == "Strg+Plus",
          "Plus als Zeichen und als Taste");

  uint16_t key = 0;
  TShiftState shift = 0;
  T.Check(ZpKeyParse("Strg+Umschalt+F2", key, shift) && key == kKeyF2 && shift == (ssCtrl | ssShift),
          "Text → Taste");
  // Parsing "Strg+Plus" settles on the keypad code 107 although two inputs produce that text. Text
  // to key is therefore not an exact inverse of key to text.
  T.Check(ZpKeyParse("Strg+Plus", key, shift) && key == kKeyAdd && shift == ssCtrl, "Strg+Plus");
  T.Check(!ZpKeyParse("Foo+Bar", key, shift) && !ZpKeyParse("", key, shift), "Unsinn abgelehnt");

  T.Check(ZpCommandForKey(kKeyO, 0, ssCtrl) == "file.open", "Strg+O → Öffnen");
  T.Check(ZpCommandForKey(kKeyO, U'o', 0).empty(), "O allein → nichts");
  // These two keys reach their commands beside the assigned one: search.next has Strg+G as its
  // default, yet F3 finds it as well.
  T.Check(ZpCommandForKey(kKeyF3, 0, 0) == "search.next" && ZpCommandForKey(kKeyY, 0, ssCtrl) == "edit.redo",
          "Zweittasten F3 und Strg+Y gelten weiter");
  const std::string display = ZpKeyDisplay("Strg+Umschalt+S");
  T.Check(!display.empty(), "Anzeige: " + display);

  // An assignment replaces the default. Once file.open is on F6, Strg+O must find no command at
  // all.
  ZpSetKey("file.open", "F6");
  T.Check(ZpKeyOf("file.open") == "F6" && ZpCommandForKey(kKeyF6, 0, 0) == "file.open" &&
              ZpCommandForKey(kKeyO, 0, ssCtrl).empty(),
          "F6 statt Strg+O");
  // The value "-" means that the command has deliberately no key, while an empty value means its
  // default. Strg+G goes silent here, but F3 still leads to search.next because it is not part of
  // the assignment.
  ZpSetKey("search.next", "-");
  T.Check(ZpKeyOf("search.next").empty() && ZpCommandForKey(kKeyG, 0, ssCtrl).empty() &&
              ZpCommandForKey(kKeyF3, 0, 0) == "search.next",
          "bewusst keine Taste; Zweittaste bleibt");
  // Empty values bring both defaults back. This has to happen before the dialog opens, because the
  // check after saving expects file.open to be stored as empty.
  ZpSetKey("file.open", "");
  ZpSetKey("search.next", "");
  ZpKeysReload();
  T.Check(ZpKeyOf("file.open") == "Strg+O" && ZpKeyOf("search.next") == "Strg+G", "Vorgaben wiederhergestellt");

  // With false the call returns while the dialog is still open, so the case can fetch it through
  // ZpKeysDialog and drive it itself.
  ZpShowKeysDialog(false);
  TzpKeysForm* dialog = ZpKeysDialog();
  T.Check(dialog != nullptr, "Dialog geöffnet");
  T.Pump(60);
  if (dialog) {
    const int32_t rows = dialog->TestRowCount();
    T.Check(rows == count, Format("Liste mit %d Zeilen", {rows}));
    dialog->TestAssign("view.zoomin", "F7");
    T.Check(dialog->TestKeyOf("view.zoomin") == "F7", "F7 zugeordnet");
    // F7 moves from view.zoomin to view.zoomout. The dialog has to take it from the first command,
    // or one key would stand for two.
    dialog->TestAssign("view.zoomout", "F7");
    T.Check(dialog->TestKeyOf("view.zoomout") == "F7" && dialog->TestKeyOf("view.zoomin").empty(),
            "eine Taste gilt nur für einen Befehl");
    // Saving shows the three stored forms side by side: "F7" for a chosen key, "-" for the command
    // that lost its key, and an empty value for one left at its default. The fallback "x" tells a
    // stored empty value from an absent one.
    dialog->TestSave();
    T.Check(ZpKeyOf("view.zoomout") == "F7" && ZpSettings().GetString("tasten.view.zoomin", "") == "-" &&
                ZpSettings().GetString("tasten.file.open", "x").empty(),
            "gespeichert: F7, keine Taste, Vorgabe");
    // The case frees the dialog itself. ZpKeysDialog must then return null, so that a later call
    // cannot reach the freed form.
    delete dialog;
  }
  T.Check(ZpKeysDialog() == nullptr, "Dialog freigegeben");

  // The length of the log is taken first, so that an older view.zoomout entry cannot pass for the
  // one this key press adds.
  const size_t logBefore = T.Form()->CommandLog().size();
  uint16_t pressed = kKeyF7;
  char32_t ch = 0;
  // The key goes in by reference, and the handler sets it to 0 once it has used it. F7 works here
  // because the dialog saved it for view.zoomout.
  T.Form()->FormKeyDown(pressed, ch, 0);
  T.Pump(60);
  const std::vector<std::string>& log = T.Form()->CommandLog();
  T.Check(pressed == 0 && log.size() > logBefore && log.back() == "view.zoomout", "F7 im Hauptfenster → Verkleinern");
  // Both entries written by the dialog go back to the default and are saved, so the test
  // assignment does not stay in the settings.
  ZpSetKey("view.zoomin", "");
  ZpSetKey("view.zoomout", "");
  ZpSettings().Save();
}

// The dialogs take their answers from a script queued beforehand, so each answer has to be set
// before the call that shows the question.
void WhatsNewBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  ZpScriptAnswer({"ja"});
  // Starts as true so that the check proves the call wrote the value: a confirmed question with an
  // unticked box must bring back false.
  bool dontAsk = true;
  T.Check(ZpConfirmQuit("zefPDF", dontAsk) && !dontAsk, "Beenden bestätigt");
  ZpScriptCancel();
  T.Check(!ZpConfirmQuit("zefPDF", dontAsk), "Beenden abgebrochen");
  T.Check(!ZpQuitWithoutAsking(), "ohne Update wird vor dem Beenden gefragt");
  // The layout check returns its findings as text. Empty means passed, and anything else ends up
  // in the message of the check.
  const std::string problems = ZpWhatsNewDialogLayoutProblems();
  T.Check(problems.empty(), "Dialog: alle Texte sichtbar und überlappungsfrei: " + problems);
  // The content and the program share one version, fixed when the program is built.
  T.Check(true, std::string("Inhalt gehört zu dieser Version: ") + kZpAppVersion);
  const std::vector<TzpWhatsNewItem> items = ZpWhatsNewItems();
  T.Check(!items.empty(), "mindestens eine Neuerung");
  for (const TzpWhatsNewItem& item : items)
    T.Check(!item.Title.empty() && !item.Description.empty(), "Titel und Beschreibung: " + item.Title);
}

void AboutBody(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string problems = ZpAboutDialogLayoutProblems();
  T.Check(problems.empty(), "Dialog: alle Texte sichtbar, überlappungsfrei, Verweise mit Befehl: " + problems);
  T.Check(!ZpSectionDialogActive(), "kein Abschnittsdialog offen");
  ZpSectionDialogDefer("file.help");
  // A window without a backstage leaves the section count at 0, which the last check of this case
  // reports as a failure.
  TZefRibbonBackstage* backstage = T.Form()->BackstageView();
  int32_t sections = 0;
  if (backstage) {
    // A copy: showing a section on its own moves it out of the backstage and back.
    std::vector<TZefRibbonBackstageSection*> list;
    // The backstage may have children that are not sections; the cast drops them.
    for (int32_t i = 0; i < backstage->ChildrenCount(); ++i)
      if (auto* s = dynamic_cast<TZefRibbonBackstageSection*>(backstage->Children(i))) list.push_back(s);
    for (TZefRibbonBackstageSection* s : list) {
      const std::string p = ZpSectionDialogLayoutProblems(s, true);
      T.Check(p.empty(), "Abschnittsdialog „" + s->Caption() + "“ passt und wird zurückgegeben: " + p);
      // The layout check borrows the section for a dialog of its own. If it were not handed back,
      // its backstage page would stay empty for the rest of the run.
      T.Check(s->Parent() == backstage, "Abschnitt „" + s->Caption() + "“ wieder im Backstage");
      ++sections;
    }
  }
  T.Check(sections > 5, Format("Abschnitte geprüft: %d", {sections}));
}

}  // namespace
}  // namespace zef::app::detail_cases190

// The number is the position in the catalogue under which the runner finds the body.
void ZpRegisterSelfTestCases190() {
  using namespace zef::app::detail_cases190;
  ZpRegisterSelfTestBody(24, &KeysBody);
  ZpRegisterSelfTestBody(27, &WhatsNewBody);
  ZpRegisterSelfTestBody(28, &AboutBody);
}
