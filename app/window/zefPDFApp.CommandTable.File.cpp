// The commands of the group "file": opening, saving, closing, printing, the backstage's tiles and
// the program's own pages.
#include <algorithm>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/print/zefPDFApp.PrintForm.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.KeysForm.h"
#include "app/services/zefPDFApp.Legal.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "ui/ribbon/zefRibbon.Backstage.h"

// Fills the table with the handlers of the names that begin with "file.". A handler gets the
// window and the parts of the command: a name ending in a colon carries an argument, so
// "file.section:optionen" arrives with "optionen" in C.Argument. Work on a tab goes through
// F.FActive or CurrentDocument(), while the program's own pages mostly call a service function
// directly. Entries with ZpEnabledAlways stay usable when no document is open, so their handlers
// must not count on an active tab.
void TzpMainCommands::File(TzpCommandTable& T) {
  using P = const TzpCommandParts&;
  T.Add("file.open", "Öffnen", [](TzpMainForm& F, P) {
    std::string files;
    if (!zef::app::detail::MainOpenFiles(files)) return;
    size_t start = 0;
    // The chosen paths come as one string with a line break between them. For "a.pdf\nb.pdf" the
    // pieces are 0 to 5 and 6 to 11; then start becomes 12, past the size of 11, and the loop
    // ends. A trailing break yields one empty piece, which is skipped.
    while (start <= files.size()) {
      size_t end = files.find('\n', start);
      if (end == std::string::npos) end = files.size();
      if (const std::string line = files.substr(start, end - start); !line.empty()) F.OpenPath(line);
      start = end + 1;
    }
  }, ZpEnabledAlways);
  T.Add("file.openpath:", "Datei öffnen …", [](TzpMainForm& F, P C) { F.OpenPath(C.Argument); }, ZpEnabledAlways);
  T.Add("file.new", "Neues leeres PDF", [](TzpMainForm& F, P) {
    auto d = std::make_unique<TzpDocument>();
    d->NewEmpty();
    // The tab takes over ownership; d is empty after the move.
    F.AddDocumentTab(std::move(d));
  });
  T.Add("file.save", "Speichern", [](TzpMainForm& F, P) {
    if (F.FActive) F.SaveDocument(F.FActive, false);
  });
  T.Add("file.saveas", "Speichern unter", [](TzpMainForm& F, P) {
    if (F.FActive) F.SaveDocument(F.FActive, true);
  });
  T.Add("file.close", "Dokument schließen", [](TzpMainForm& F, P) {
    // The order matters: the tab closes only once AskSave has returned true, so a refusal there
    // keeps the document open.
    if (F.FActive && F.AskSave(F.FActive)) F.CloseTab(F.FActive);
  });
  // The help opens at the topic the argument names, without one at the topic of the user's place.
  T.Add("file.help:", "Hilfe", [](TzpMainForm& F, P C) {
    ZpShowHelp(C.Argument.empty() ? F.ContextHelpTopic() : C.Argument);
  }, ZpEnabledAlways);
  T.Add("file.url:", "zefPDF im Web", [](TzpMainForm&, P C) { ZpOpenExternalUrl(C.Argument); });
  T.Add("file.notices", "Lizenzhinweise", [](TzpMainForm&, P) {
    const std::string text = ZpResourceText("NOTICES");
    if (!text.empty())
      ZpShowText(ZpTr("Lizenzhinweise"), text);
    else
      ZpError(ZpTr("Die Lizenzhinweise sind nicht verfügbar."));
  });
  const auto print = [](TzpMainForm& F, P C) {
    TzpDocument* doc = F.CurrentDocument();
    // Printing may report back after the window is gone. The weak pointer to FAlive tells whether
    // it still exists, and it must be tested before F, held here only by reference, is touched.
    auto done = [&F, alive = std::weak_ptr<bool>(F.FAlive)](const std::string& AResult) {
      if (alive.lock()) F.PrintDone(AResult);
    };
    if (C.Name == "print") {
      ZpPrintDirect(doc, TzpPrintLayout::Default(), done);
      return;
    }
    // Pages count from 0. Without a view, or with a negative current page, the dialog starts at
    // page 0.
    const int32_t page = F.FActive->View ? std::max(0, F.FActive->View->CurrentPage()) : 0;
    // The last branch serves "printlayout", the only other name registered with this handler.
    if (C.Name == "printadv")
      ZpShowPrintDialog(doc, page, done, false, paNormal);
    else
      ZpShowPrintDialog(doc, page, done, true, paMultiple);
  };
  T.Add("file.print", "Sofort drucken", print);
  T.Add("file.printadv", "Drucken (Dialog)", print);
  T.Add("file.printlayout", "Seitenanordnung", print);
  T.Add("file.updatecheck", "Aktuell installierte Version", [](TzpMainForm&, P) { ZpCheckForUpdates(); });
  T.Add("file.about", "Produktinformationen", [](TzpMainForm& F, P) { F.RibbonAboutClick(); });
  // "file.section:optionen": the backstage section with that key as a dialog.
  T.Add("file.section:", "Optionen", [](TzpMainForm& F, P C) {
    // The first section with a matching key opens and ends the handler. A missing backstage ends
    // the loop at once, so it leads to the same error as an unknown key.
    for (int32_t i = 0; F.FBackstage && i < F.FBackstage->ItemCount(); ++i)
      if (TZefRibbonBackstageSection* s = F.FBackstage->SectionAt(i); s && s->TagString == C.Argument)
        return F.ShowSectionDialog(s, false);
    throw Exception(ZpTrFmt("Unbekannter Befehl \"%s\".", {"file.section:" + C.Argument}));
  });
  T.Add("file.whatsnew", "Produktseite und Handbuch", [](TzpMainForm&, P) { ZpShowWhatsNew(); });
  T.Add("file.defaultapp", "Als Standard-PDF-Programm festlegen", [](TzpMainForm&, P) { ZpMakeDefaultPdfApp(true); });
  // Quitting and the key assignment are the backstage's, whose controls are never disabled: their
  // keys work on the empty start window too.
  T.Add("file.keys", "Tastenbelegung", [](TzpMainForm&, P) { ZpShowKeysDialog(true); }, ZpEnabledAlways);
  T.Add("file.legal", "Lizenzbedingungen und AGB", [](TzpMainForm&, P) { ZpShowLegalDialog(false); });
  // The close query decides.
  T.Add("file.exit", "Beenden", [](TzpMainForm& F, P) { F.Close(); }, ZpEnabledAlways);
  // Other names of the group do nothing.
  T.AddGroup("file", [](TzpMainForm&, P) {});
}
