// The command dispatcher: every user action arrives here as a command string, is logged, split
// into group, name and argument and handed to the handler of its group.
#include <algorithm>
#include <array>
#include <charconv>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/print/zefPDFApp.PrintForm.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.DefaultApp.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.KeysForm.h"
#include "app/services/zefPDFApp.Legal.h"
#include "app/services/zefPDFApp.Media.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/services/zefPDFApp.Update.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "app/services/zefPDFApp.WhatsNew.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.Search.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {
// The groups of the window's command vocabulary.
constexpr std::array<const char*, 20> kGroups = {"file",   "help",   "view",   "tool",   "color",
                                                 "edit",   "search", "annot",  "media",  "attach",
                                                 "outline", "tags",  "layout", "form",   "layers",
                                                 "action", "prepress", "sign", "page",   "invoice"};

bool KnownGroup(const std::string& AGroup) {
  return AGroup == "doc" || std::find(kGroups.begin(), kGroups.end(), AGroup) != kGroups.end();
}
}  // namespace

TzpCommandParts ZpSplitCommand(const std::string& ACommand) {
  TzpCommandParts p;
  std::string head = ACommand;
  if (const size_t colon = ACommand.find(':'); colon != std::string::npos) {
    head = ACommand.substr(0, colon);
    p.Argument = ACommand.substr(colon + 1);
  }
  if (const size_t dot = head.find('.'); dot != std::string::npos) {
    p.Group = head.substr(0, dot);
    p.Name = head.substr(dot + 1);
  } else {
    p.Group = head;
  }
  return p;
}

// Each later part of the window removes its rows when its handler lands.
const std::vector<std::string>& ZpUnavailableCommands() {
  static const std::vector<std::string> rows = {
      // inline groups whose controls or services come later
      "help.",
      // handler groups
      "attach."};
  return rows;
}

// Commands of a group that the table above still holds back as a whole.
const std::vector<std::string>& ZpLandedInUnavailableGroups() {
  static const std::vector<std::string> rows = {
      "attach.add", "attach.save", "attach.open", "attach.remove", "search.advanced", "search.index",
      "help.bug",   "help.idea",   "help.wish",
      "help.chat"};
  return rows;
}

bool ZpCommandUnavailable(const std::string& AGroup, const std::string& AName) {
  const std::string whole = AGroup + ".", one = AGroup + "." + AName;
  for (const auto& r : ZpLandedInUnavailableGroups())
    if (r == one) return false;
  for (const auto& r : ZpUnavailableCommands())
    if (r == whole || r == one) return true;
  return false;
}

void TzpMainForm::ExecuteCommand(const std::string& ACommand) {
  if (ZpBusyActive()) return;
  if (OnCommandProbe) return OnCommandProbe(ACommand);
  CommitFieldEdits();
  FCommandLog.push_back(ACommand);
  ZpFeedbackNoteCommand(ACommand);
  const TzpCommandParts c = ZpSplitCommand(ACommand);
  if (!KnownGroup(c.Group)) throw Exception(ZpTrFmt("Unbekannter Befehl \"%s\".", {ACommand}));
  // A tool is named by the argument: "tool:text" is held back as "tool.text".
  const std::string name = c.Group == "tool" ? c.Argument : c.Name;
  if (ZpCommandUnavailable(c.Group, name))
    throw Exception(ZpTrFmt("Befehl „%s“ ist in dieser Ausgabe nicht verfügbar.", {c.Group + "." + name}));
  if (c.Group == "file")
    CmdFile(c.Name, c.Argument);
  else if (c.Group == "view")
    CmdView(c.Name, c.Argument);
  else if (c.Group == "edit")
    CmdEdit(c.Name);
  else if (c.Group == "page")
    CmdPage(c.Name);
  else if (c.Group == "attach")
    CmdAttach(c.Name);
  else if (c.Group == "layout")
    CmdLayout(c.Name);
  else if (c.Group == "tags")
    CmdTags(c.Name);
  else if (c.Group == "outline")
    CmdOutline(c.Name);
  else if (c.Group == "media")
    CmdMedia(c.Name);
  else if (c.Group == "doc")
    CmdDoc(c.Name, c.Argument);
  else if (c.Group == "sign")
    CmdSign(c.Name);
  else if (c.Group == "invoice")
    CmdInvoice(c.Name);
  else if (c.Group == "layers")
    CmdLayers(c.Name);
  else if (c.Group == "form")
    CmdForm(c.Name);
  else if (c.Group == "prepress")
    CmdPrepress(c.Name);
  else if (c.Group == "tool")
    CmdTool(c.Argument);
  else if (c.Group == "color")
    CmdColor(c.Argument);
  else if (c.Group == "annot")
    CmdAnnot(c.Name);
  else if (c.Group == "search" && (c.Name == "advanced" || c.Name == "index")) {
    ShowPanel("search");
    if (auto* s = dynamic_cast<TzpSearchPanel*>(SidePanel("search"))) c.Name == "index" ? s->BuildIndex() : s->RunSearch();
  }
  else if (c.Group == "search")
    CmdSearch(c.Name);
  else if (c.Group == "action")
    CmdActions(c.Name);
  else if (c.Group == "help" && c.Name == "chat")
    // A command chosen in the chat runs as a ribbon click would, its error shown the same way.
    ZpShowHelpChat(ContextHelpTopic(), [this](const std::string& AId) { Guarded([&] { ExecuteCommand(AId); }); });
  else if (c.Group == "help" && (c.Name == "bug" || c.Name == "idea" || c.Name == "wish"))
    ZpShowFeedbackDialog(c.Name == "bug" ? fbBug : c.Name == "idea" ? fbIdea : fbWish, {}, {}, ZpFeedbackContext(), true);
  UpdateTabCaptions();
  UpdateCommandStates();
}

void TzpMainForm::PrintDone(const std::string& AResult) {
  if (AResult.empty() || AResult == "-") return;
  FLastError = AResult;
  ZpError(ZpTrFmt("Drucken fehlgeschlagen: %s", {AResult}));
}

void TzpMainForm::CmdFile(const std::string& AName, const std::string& AArgument) {
  if (AName == "open") {
    std::string files;
    if (!zef::app::detail::MainOpenFiles(files)) return;
    size_t start = 0;
    while (start <= files.size()) {
      size_t end = files.find('\n', start);
      if (end == std::string::npos) end = files.size();
      if (const std::string line = files.substr(start, end - start); !line.empty()) OpenPath(line);
      start = end + 1;
    }
  } else if (AName == "openpath") {
    OpenPath(AArgument);
  } else if (AName == "new") {
    auto d = std::make_unique<TzpDocument>();
    d->NewEmpty();
    AddDocumentTab(std::move(d));
  } else if (AName == "save" || AName == "saveas") {
    if (FActive) SaveDocument(FActive, AName == "saveas");
  } else if (AName == "close") {
    if (FActive && AskSave(FActive)) CloseTab(FActive);
  } else if (AName == "help") {
    ZpShowHelp(AArgument.empty() ? ContextHelpTopic() : AArgument);
  } else if (AName == "url") {
    ZpOpenExternalUrl(AArgument);
  } else if (AName == "notices") {
    const std::string text = ZpResourceText("NOTICES");
    if (!text.empty())
      ZpShowText(ZpTr("Lizenzhinweise"), text);
    else
      ZpError(ZpTr("Die Lizenzhinweise sind nicht verfügbar."));
  } else if (AName == "print" || AName == "printadv" || AName == "printlayout") {
    TzpDocument* doc = CurrentDocument();
    auto done = [this, alive = std::weak_ptr<bool>(FAlive)](const std::string& AResult) {
      if (alive.lock()) PrintDone(AResult);
    };
    if (AName == "print") {
      ZpPrintDirect(doc, TzpPrintLayout::Default(), done);
      return;
    }
    const int32_t page = FActive->View ? std::max(0, FActive->View->CurrentPage()) : 0;
    if (AName == "printadv")
      ZpShowPrintDialog(doc, page, done, false, paNormal);
    else
      ZpShowPrintDialog(doc, page, done, true, paMultiple);
  } else if (AName == "updatecheck") {
    ZpCheckForUpdates();
  } else if (AName == "about") {
    RibbonAboutClick();
  } else if (AName == "section") {
    // "file.section:optionen": the backstage section with that key as a dialog.
    for (int32_t i = 0; FBackstage && i < FBackstage->ItemCount(); ++i)
      if (TZefRibbonBackstageSection* s = FBackstage->SectionAt(i); s && s->TagString == AArgument)
        return ShowSectionDialog(s, false);
    throw Exception(ZpTrFmt("Unbekannter Befehl \"%s\".", {"file.section:" + AArgument}));
  } else if (AName == "whatsnew") {
    ZpShowWhatsNew();
  } else if (AName == "defaultapp") {
    ZpMakeDefaultPdfApp(true);
  } else if (AName == "keys") {
    ZpShowKeysDialog(true);
  } else if (AName == "savepdfa") {
    SavePdfACopy();
  } else if (AName == "legal") {
    ZpShowLegalDialog(false);
  } else if (AName == "invoicesettings") {
    ShowInvoiceSettings();
  } else if (AName == "exit") {
    // The close query decides.
    Close();
  }
}

namespace {
// The panel commands ask through the window's dialogs (scripted answers in tests).
TzpCommandDialogs WindowDialogs() {
  TzpCommandDialogs d;
  d.Confirm = [](const std::string& AText) { return ZpConfirm(AText); };
  d.OpenFiles = [](const std::string& ATitle) {
    std::string files;
    std::vector<std::string> out;
    if (!ZpOpenFile(ATitle, ZpFilterAll(), files, true)) return out;
    size_t start = 0;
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
    return ZpOpenFile(ATitle, AFilter, file, false) ? file : std::string();
  };
  d.SaveFile = [](const std::string& ATitle, const std::string& AProposed) {
    std::string name;
    return ZpSaveFile(ATitle, ZpFilterAll(), AProposed, name) ? name : std::string();
  };
  return d;
}
}  // namespace

void TzpMainForm::CmdPage(const std::string& AName) {
  if (!FActive) throw Exception(ZpTr("Kein Dokument geöffnet."));
  std::vector<int32_t> selection;
  if (auto* thumbs = dynamic_cast<TzpThumbPanel*>(SidePanel("thumbs"))) selection = thumbs->SelectedPages();
  if (AName == "insertfile" || AName == "extract" || AName == "split")
    return PageFileCommand(AName, FActive->View ? std::max(0, FActive->View->CurrentPage()) : 0);
  ZpRunPageCommand(*FActive->Doc, FActive->View, AName, selection, WindowDialogs());
}

void TzpMainForm::CmdAttach(const std::string& AName) {
  if (!FActive) throw Exception(ZpTr("Kein Dokument geöffnet."));
  std::string selected;
  if (auto* list = dynamic_cast<TzpAttachPanel*>(SidePanel("attachments"))) selected = list->SelectedName();
  TzpDocument& doc = *FActive->Doc;
  if (AName == "add") {
    if (ZpAttachAdd(doc, WindowDialogs()) > 0) ShowPanel("attachments");
  } else if (AName == "remove") {
    ZpAttachRemove(doc, selected, WindowDialogs());
  } else if (AName == "save") {
    ZpAttachSave(doc, selected, WindowDialogs());
  } else if (AName == "open") {
    TzpAttachmentOpen o = ZpAttachOpen(doc, selected);
    if (o.AsDocument)
      OpenBytes(o.Name, o.Data, "");
    else
      ShowTextPanel(o.Name, ZpAttachmentText(o.Data));
  }
}

void TzpMainForm::CmdMedia(const std::string& AName) {
  TzpDocument& doc = *CurrentDocument();
  if (AName == "insert") {
    ZpMediaInsert(doc, CurrentView()->CurrentPage(), WindowDialogs());
    return;
  }
  const std::vector<TpdfMediaItem> items = doc.Pdf() ? PdfListMedia(doc.Pdf()) : std::vector<TpdfMediaItem>();
  if (items.empty()) {
    ZpInfo(ZpTr("Das Dokument enthält keine Medien."));
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const TpdfMediaItem& item : items)
    lines.push_back(ZpTrFmt("Seite %d: %s", {item.PageIndex + 1, ZpBareFileName(item.FileName)}));
  const std::string play = ZpTr("Abspielen"), save = ZpTr("Speichern");
  std::vector<TzpField> f = {TzpField::Choice(ZpTr("Medium"), lines, lines.front()),
                             TzpField::Choice(ZpTr("Aktion"), {play, save}, play)};
  if (!ZpAsk(ZpTr("Medien im Dokument"), f)) return;
  const auto chosen = std::find(lines.begin(), lines.end(), f[0].Value);
  if (chosen == lines.end()) return;
  const TpdfMediaItem& item = items[static_cast<size_t>(chosen - lines.begin())];
  // A 3D model is always saved, never played.
  if (f[1].Value != save && item.Kind != mk3D)
    ZpPlayMedia(doc.Pdf(), item);
  else
    SaveMedia(item);
}

void TzpMainForm::SaveMedia(const TpdfMediaItem& AItem) { ZpSaveMedia(*CurrentDocument(), AItem, WindowDialogs()); }

void TzpMainForm::CmdDoc(const std::string& AName, const std::string& AArgument) {
  if (DocConversionCommand(AName)) return;
  if (!FActive) throw Exception(ZpTr("Kein Dokument geöffnet."));
  if (AName == "metadata")
    ZpApplyMetadataCommand(*FActive->Doc, AArgument);
  else if (AName == "redactsearch" || AName == "sanitize")
    DocRedactCommand(AName);
  else if (AName == "flatten") {
    if (ZpConfirm(ZpTr("Formularfelder fest in die Seiten übernehmen? Sie sind danach nicht mehr ausfüllbar.")))
      RunConversion(ZpTr("Felder fixieren"), "flat", FActive->Doc.get(), [](TzpDocument& d) { ZpFlattenForm(d); }, false);
  }
  else if (!DocAccessCommand(AName))
    DocSecurityCommand(AName);
}

void TzpMainForm::DocRedactCommand(const std::string& AName) {
  TzpDocument& doc = *CurrentDocument();
  if (AName == "sanitize") {
    if (!ZpConfirm(ZpTr("Metadaten, Anhänge, Kommentare, JavaScript, Formulareingaben und private Daten aus dem "
                        "Dokument entfernen?")) ||
        !ZpConfirmSignaturesLost(doc))
      return;
    ZpInfo(ZpSanitize(doc));
    return;
  }
  const std::string no = ZpTr("Nein");
  std::vector<TzpField> f{TzpField::Memo(ZpTr("Begriffe (je Zeile einer)"), ""),
                          TzpField::Choice(ZpTr("E-Mail-Adressen"), ZpYesNoChoices(), no),
                          TzpField::Choice(ZpTr("IBAN"), ZpYesNoChoices(), no),
                          TzpField::Choice(ZpTr("Telefonnummern"), ZpYesNoChoices(), no),
                          TzpField::Choice(ZpTr("Kreditkartennummern"), ZpYesNoChoices(), no),
                          TzpField::Choice(ZpTr("Datumsangaben"), ZpYesNoChoices(), no)};
  if (!ZpAsk(ZpTr("Suchen und schwärzen"), f)) return;
  static const TpdfRedactPattern kPatterns[] = {rpEmail, rpIban, rpPhone, rpCard, rpDate};
  TpdfRedactPatterns patterns;
  for (size_t i = 0; i < 5; ++i)
    if (ZpIsYes(f[i + 1].Value)) patterns.Include(kPatterns[i]);
  std::string text = f[0].Value;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  std::vector<std::string> terms;
  for (size_t start = 0;;) {  // empty lines stay as empty terms
    const size_t end = text.find('\n', start);
    terms.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!ZpConfirmSignaturesLost(doc)) return;
  ZpInfo(ZpTrFmt("%d Fundstellen geschwärzt. Erst beim Speichern ist der Inhalt dauerhaft entfernt.",
                 {ZpSearchRedact(doc, terms, patterns)}));
}

void TzpMainForm::CmdView(const std::string& AName, const std::string& AArgument) {
  if (ReadingCommand(AName)) return;
  if (AName == "panel") {
    TzefDockPanel* active = FDock->ActivePanel();
    if (FDock->IsPanelVisible(AArgument) && active) {
      if (active->Id() != AArgument)
        ShowPanel(AArgument);
      else
        FDock->ClosePanel(AArgument);
    } else {
      ShowPanel(AArgument);
    }
    return;
  }
  if (AName == "resetlayout") {
    ResetLayout();
    return;
  }
  if (AName == "split") {
    ToggleSplitView();
    return;
  }
  if (AName == "theme") {
    ApplyStyle(AArgument == "hell" ? zvsHell : AArgument == "dunkel" ? zvsDunkel : zvsSystem, true);
    return;
  }
  TzpPageView* v = CurrentView();
  const int32_t count = FActive->Doc->Pdf() ? FActive->Doc->Pdf()->PageCount() : 0;
  if (AName == "single" || AName == "twopage" || AName == "cover") {
    v->SetTwoPage(AName != "single", AName == "cover");
    ZpSettings().SetString("view.pages", AName);
    ZpSettings().Save();
  } else if (AName == "zoomin") {
    v->ZoomIn();
  } else if (AName == "zoomout") {
    v->ZoomOut();
  } else if (AName == "zoom100") {
    v->SetZoom(1.0);
  } else if (AName == "fitwidth") {
    v->SetZoomMode(zmFitWidth);
  } else if (AName == "fitpage") {
    v->SetZoomMode(zmFitPage);
  } else if (AName == "rotateleft") {
    v->SetRotation(v->Rotation() - 90);
  } else if (AName == "rotateright") {
    v->SetRotation(v->Rotation() + 90);
  } else if (AName == "first") {
    v->GoToPage(0);
  } else if (AName == "last") {
    v->GoToPage(count - 1);
  } else if (AName == "prev") {
    v->GoToPage(std::max(0, v->CurrentPage() - 1));
  } else if (AName == "next") {
    v->GoToPage(std::min(count - 1, v->CurrentPage() + 1));
  } else if (AName == "page") {
    int32_t n = 1;
    const char* b = AArgument.data();
    if (auto [p, ec] = std::from_chars(b, b + AArgument.size(), n); ec != std::errc() || p != b + AArgument.size())
      n = 1;
    // A page of zero or less is ignored by the view like one beyond the last.
    v->GoToPage(n > 0 ? n - 1 : -1);
  }
  UpdateStatus();
}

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
    for (int32_t i = 0; i < FBackstage->ItemCount(); ++i)
      if (TZefRibbonBackstageSection* s = FBackstage->SectionAt(i); s && s->Visible() && !s->TagString.empty())
        return s->TagString;
    return "start";
  }
  if (TzefDockPanel* p = FDock->ActivePanel())
    for (const auto& [id, topic] : kPanelTopics)
      if (p->Id() == id) return topic;
  if (!FRibbon) return "start";
  int32_t index = 0;
  for (int32_t i = 0; i < FRibbon->ChildrenCount(); ++i) {
    auto* page = dynamic_cast<TZefRibbonPage*>(FRibbon->Children(i));
    if (!page) continue;
    if (index++ != FRibbon->ActivePageIndex()) continue;
    for (const auto& [caption, topic] : kPageTopics)
      if (SameText(page->Caption(), ZpTr(caption))) return topic;
    break;
  }
  return "start";
}

void TzpMainForm::CmdEdit(const std::string& AName) {
  if (AName == "selectall")
    CurrentView()->SelectAllOnPage();
  else if (AName == "undo")
    CurrentDocument()->Undo();
  else if (AName == "redo")
    CurrentDocument()->Redo();
  else if (AName == "copy")
    CopySelection();
}
