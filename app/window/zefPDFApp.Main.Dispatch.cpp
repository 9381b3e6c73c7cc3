// The command dispatcher: every user action arrives here as a command string, is logged, split
// into group, name and argument and handed to the handler the command table holds for it; the
// dialogs of the document commands, saving a medium and the help topic of the user's place.
#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Media.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

void TzpMainForm::ExecuteCommand(const std::string& ACommand) {
  // A command that arrives during a busy operation is dropped, not queued, and does not appear in
  // the log.
  if (ZpBusyActive()) return;
  // An installed probe takes the command over completely: it sees the raw string, and nothing is
  // committed, logged or dispatched.
  if (OnCommandProbe) return OnCommandProbe(ACommand);
  // Pending field input is committed before the handler runs, so that a command such as saving
  // works on the values already typed.
  CommitFieldEdits();
  // Logging comes before the checks, so the log also holds commands that are then rejected as
  // unknown or unavailable.
  FCommandLog.push_back(ACommand);
  ZpFeedbackNoteCommand(ACommand);
  const TzpCommandParts c = ZpSplitCommand(ACommand);
  const TzpCommandTable& table = ZpCommandTable();
  if (!table.KnownGroup(c.Group)) throw Exception(ZpTrFmt("Unbekannter Befehl \"%s\".", {ACommand}));
  // A tool is named by the argument: "tool:text" is held back as "tool.text".
  const std::string name = c.Group == "tool" ? c.Argument : c.Name;
  if (ZpCommandUnavailable(c.Group, name))
    throw Exception(ZpTrFmt("Befehl „%s“ ist in dieser Ausgabe nicht verfügbar.", {c.Group + "." + name}));
  // The handler gets the full command string and not the parts split above. If it throws, the two
  // updates below are skipped.
  table.Dispatch(*this, ACommand);
  UpdateTabCaptions();
  UpdateCommandStates();
}

// An empty result and "-" both end quietly; any other text is taken as the error message, kept in
// FLastError and shown.
void TzpMainForm::PrintDone(const std::string& AResult) {
  if (AResult.empty() || AResult == "-") return;
  FLastError = AResult;
  ZpError(ZpTrFmt("Drucken fehlgeschlagen: %s", {AResult}));
}

// The panel commands ask through the window's dialogs (scripted answers in tests).
TzpCommandDialogs zef::app::detail::MainCommandDialogs() {
  TzpCommandDialogs d;
  d.Confirm = [](const std::string& AText) { return ZpConfirm(AText); };
  d.OpenFiles = [](const std::string& ATitle) {
    std::string files;
    std::vector<std::string> out;
    if (!ZpOpenFile(ATitle, ZpFilterAll(), files, true)) return out;
    size_t start = 0;
    // The chosen paths come as one string separated by line feeds. For "a.pdf\nb.pdf" the parts
    // start at 0 and 6; after the last one start becomes 12, beyond the size of 11, and the loop
    // ends. Empty parts are skipped.
    while (start <= files.size()) {
      size_t end = files.find('\n', start);
      if (end == std::string::npos) end = files.size();
      if (end > start) out.push_back(files.substr(start, end - start));
      start = end + 1;
    }
    return out;
  };
  d.OpenFile = [](const std::string& ATitle, const std::string& AFilter) {
    std::string file;
    // Cancelling is reported as an empty string, here and in SaveFile, so the panel commands have
    // to test for an empty name before using it.
    return ZpOpenFile(ATitle, AFilter, file, false) ? file : std::string();
  };
  d.SaveFile = [](const std::string& ATitle, const std::string& AProposed) {
    std::string name;
    return ZpSaveFile(ATitle, ZpFilterAll(), AProposed, name) ? name : std::string();
  };
  return d;
}

void TzpMainForm::SaveMedia(const TpdfMediaItem& AItem) {
  ZpSaveMedia(*CurrentDocument(), AItem, zef::app::detail::MainCommandDialogs());
}

// Picks the topic from the most specific place: the open backstage, then the active dock panel,
// then the active ribbon page. Wherever no entry fits, "start" is the answer.
std::string TzpMainForm::ContextHelpTopic() {
  static const std::pair<const char*, const char*> kPanelTopics[] = {
      {"thumbs", "seiten"},      {"outline", "lesezeichen"},      {"tags", "barrierefreiheit"},
      {"attachments", "anhaenge"}, {"annotations", "kommentieren"}, {"invoice", "erechnung-pruefen"},
      {"properties", "eigenschaften"}};
  static const std::pair<const char*, const char*> kPageTopics[] = {
      {"Start", "oberflaeche"}, {"Kommentieren", "kommentieren"}, {"Bearbeiten", "bearbeiten"},
      {"Seiten", "seiten"},     {"Dokument", "eigenschaften"},    {"E-Rechnung", "erechnung"},
      {"Ansicht", "navigieren"}};
  // The backstage names its shown section's topic in the section's tag text.
  if (FBackstage && FBackstage->Visible()) {
    // The first visible section with a tag text wins. An open backstage without one ends in
    // "start" and does not fall through to the panel or page behind it.
    for (int32_t i = 0; i < FBackstage->ItemCount(); ++i)
      if (TZefRibbonBackstageSection* s = FBackstage->SectionAt(i); s && s->Visible() && !s->TagString.empty())
        return s->TagString;
    return "start";
  }
  // A panel whose id is not in the table does not end the search; the ribbon page then decides.
  if (TzefDockPanel* p = FDock->ActivePanel())
    for (const auto& [id, topic] : kPanelTopics)
      if (p->Id() == id) return topic;
  if (!FRibbon) return "start";
  // Counts pages only, because the ribbon's children may include other controls while
  // ActivePageIndex is compared with a page number. With one other control followed by two pages,
  // active index 1 finds the third child.
  int32_t index = 0;
  for (int32_t i = 0; i < FRibbon->ChildrenCount(); ++i) {
    auto* page = dynamic_cast<TZefRibbonPage*>(FRibbon->Children(i));
    if (!page) continue;
    if (index++ != FRibbon->ActivePageIndex()) continue;
    // The table holds the untranslated captions, so each is translated before the comparison;
    // otherwise no page would match in another interface language.
    for (const auto& [caption, topic] : kPageTopics)
      if (SameText(page->Caption(), ZpTr(caption))) return topic;
    break;
  }
  return "start";
}
