// The main window itself: creation, first showing, close query, destruction, keys, drops, the
// document tabs and their captions, and the host the side panels talk to.
#include "app/window/zefPDFApp.Main.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Keys.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.UpdateDialog.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Drop.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.WindowState.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Layout.h"

namespace fs = std::filesystem;

namespace {
TzpMainForm* GMainForm = nullptr;
}  // namespace

TzpMainForm* ZpMainForm() { return GMainForm; }

bool TerminateQuery() {
  ZpTrace("TerminateQuery");
  bool answer = true;
  // Once the window is being destroyed nothing may interrupt it.
  if (GMainForm && !GMainForm->Closing()) GMainForm->FormCloseQuery(answer);
  return answer;
}

std::vector<std::string>& RibbonCommandList() {
  static std::vector<std::string> list;
  return list;
}

namespace {
// Registered once for the whole run, before any window exists.
const bool GTerminateQueryRegistered = [] {
  Application().AddTerminateProc(TerminateQuery);
  return true;
}();
}  // namespace

TzpDocTab::TzpDocTab() = default;
TzpDocTab::~TzpDocTab() = default;

// --- Host ---

TzpDocument* TzpMainHost::ActiveDocument() { return FForm->FActive ? FForm->FActive->Doc.get() : nullptr; }
TzpPageView* TzpMainHost::ActiveView() { return FForm->FActive ? FForm->FActive->View : nullptr; }
// A panel does not observe the result: a failing command is shown by the window.
void TzpMainHost::Execute(const std::string& ACommand) {
  FForm->Guarded([&] { FForm->ExecuteCommand(ACommand); });
}
void TzpMainHost::OpenData(const std::string& AName, const TBytes& AData) { FForm->OpenBytes(AName, AData, ""); }
void TzpMainHost::ShowError(const std::string& AText) { FForm->ShowErrorText(AText); }

// --- Window events ---

TzpMainForm::TzpMainForm(TComponent* AOwner) : TForm(AOwner) {
  GMainForm = this;
  FormCreate();
}

TzpMainForm::~TzpMainForm() {
  // Arguments that a second start hands over later must not reach a window that is gone.
  ZpInstanceForgetHandler(this);
  FormDestroy();
  if (GMainForm == this) GMainForm = nullptr;
}

void TzpMainForm::FormCreate() {
  StartupTrace("FormCreate");
  Application().OnException = [this](TFmxObject* ASender, const std::exception& E) { AppException(ASender, E); };
  FCloseTimer = new TClockTimer(this);
  FCloseTimer->SetEnabled(false);
  FCloseTimer->SetInterval(1);
  FCloseTimer->OnTimer = [this](TClockTimer*) { Guarded([this] { CloseTimerTick(); }); };
  FHost = std::make_unique<TzpMainHost>(this);
  LoadAnnotSettings();
  SetCaption("zefPDF");
  SetBounds(Left(), Top(), 1200, 800);
  if (ZpStartupWanted()) RestoreWindowBounds();
  // On a small screen the default or a stored size with its frame would reach below the work
  // area and hide the status bar.
  FitToWorkArea();
  if (FNormalBounds.Width() > 0) FNormalBounds = {Left(), Top(), Left() + Width(), Top() + Height()};
  OnCloseQuery = [this](TCommonCustomForm*, bool& can) { FormCloseQuery(can); };
  OnResize = [this](TCommonCustomForm*) { FormResize(); };
  // Closing the main form ends the event loop, as the framework does for its main form.
  OnClose = [this](TCommonCustomForm*, TCloseAction&) {
    if (Application().MainForm() == this) Application().Terminate();
  };
  // A shortcut's failing command reaches the event loop and with it the crash handler.
  OnKeyDown = [this](TCommonCustomForm*, uint16_t& key, char32_t& ch, TShiftState shift) {
    FormKeyDown(key, ch, shift);
  };
  FmxInstallFileDrop(this, [](const std::vector<std::string>& files) { return !DroppedFiles(files).empty(); },
                     [this](const std::vector<std::string>& files) { Guarded([&] { DragDropFiles(files); }); });
  CreateScaleLayout();
  ZpStartupStage(ZpTr("Menüband und Backstage werden aufgebaut"), 0.2f);
  BuildBackstage();
  BuildRibbon();
  StartupTrace("Ribbon");
  ZpStartupStage(ZpTr("Seitenfenster werden angeordnet"), 0.5f);
  BuildStatusBar();
  StartupTrace("Leiste");
  BuildDockPanels();
  StartupTrace("Dock");
  // The window layout host keeps the resize handles of a borderless window along its edges; it
  // covers nothing itself.
  FFrame = new TZefRibbonLayout(this);
  FFrame->SetParent(this);
  FFrame->SetAlign(TAlignLayout::None);
  FFrame->SetBounds(0, 0, 0, 0);
  FFrame->SetHitTest(false);
  FFrame->SetRibbon(FRibbon);
  FFrame->SetStyleManager(FStyler);
  FFrame->SetResizeBorderThickness(0);
  FFrame->RefreshWindowState();
  StartupTrace("Ausrichtung");
  ApplyStyle(ZpThemeGespeichert(), false);
  StartupTrace("Style");
  UpdateTabCaptions();
  SetRecent();
  UpdateCommandStates();
  UpdateStatus();
  ApplyUiZoom();
  // Self-test and screenshot runs always start with the default arrangement.
  if (ZpStartupWanted()) RestoreLayout();
  StartupTrace("FormCreate fertig");
  ZpStartupStage(ZpTr("Fenster wird geöffnet"), 0.9f);
}

void TzpMainForm::ShowMain() {
  // A stored maximised state goes with the window's first showing: the window manager takes it
  // as it places the window, while a request right after the showing may reach it before the
  // window is placed, and be lost.
  if (FRestoreMaximized && !FShown) {
    FRestoreMaximized = false;
    RestoreMaximized();
  }
  Show();
  if (!FShown) {
    FShown = true;
    // The floating windows of the restored layout wait for the main window: mapped before it, the
    // window manager stacked the main window over them and would not keep them above it.
    if (FDock)
      for (int32_t i = 0; i < FDock->FloatingWindowCount(); ++i)
        if (TzefDockFloatingWindow* w = FDock->FloatingWindow(i); w && !w->Visible()) w->Show();
    FormShow();
  }
}

void TzpMainForm::FormDestroy() {
  FClosing = true;
  if (GMainForm == this) ZpHelpChatShutdown();
  // The help window keeps its place for the next run and goes with the main window.
  if (GMainForm == this) ZpHelpShutdown();
  ClosePresentationOf(nullptr);
  if (FZoomTimer) FZoomTimer->SetEnabled(false);
  if (FStateTimer) FStateTimer->SetEnabled(false);
  FActive = nullptr;
  if (FDock) {
    FDock->OnPanelActivated = nullptr;
    FDock->OnPanelClose = nullptr;
    FDock->OnPanelClosed = nullptr;
  }
  TThread::RemoveQueuedEvents(this);
  // Panels and views go with the dock manager while the host and the documents they point to
  // still exist; then the tabs with their documents, then the host.
  for (auto& t : FTabs)
    if (t->View) t->View->SetDocument(nullptr);
  if (FDock)
    if (TzpPageView* split = SplitView()) split->SetDocument(nullptr);
  TzefDockManager* dock = FDock;
  FDock = nullptr;
  FStart = nullptr;
  FSidePanels.clear();
  for (auto& t : FTabs) t->View = nullptr;
  delete dock;
  FTabs.clear();
  FHost.reset();
  RestartIfAsked();
  // A later window may have taken the event over.
  if (GMainForm == this) Application().OnException = nullptr;
}

void TzpMainForm::FormCloseQuery(bool& ACanClose) {
  ZpTrace("FormCloseQuery");
  if (ZpBusyActive()) {
    ACanClose = false;
    return;
  }
  // A restart the user just asked for needs no second question.
  if (!FQuitConfirmed && !FRestartAfterClose && !ZpQuitWithoutAsking() && ZpStartupWanted() &&
      ZpSettings().GetString("app.beenden.fragen", "1") == "1") {
    bool dontAsk = false;
    if (!ZpConfirmQuit("zefPDF", dontAsk)) {
      ZpTrace("FormCloseQuery: Beenden abgebrochen");
      ACanClose = false;
      return;
    }
    if (dontAsk) {
      ZpSettings().SetString("app.beenden.fragen", "0");
      ZpSettings().Save();
      // The option in the backstage shows it too.
      if (FAskOnQuitCheck) FAskOnQuitCheck->SetIsChecked(false);
    }
  }
  FQuitConfirmed = true;
  for (auto& t : FTabs) {
    if (!AskSave(t.get())) {
      ZpTrace("FormCloseQuery: abgelehnt (" + t->Doc->Title() + ")");
      ACanClose = false;
      FQuitConfirmed = false;
      return;
    }
  }
  ACanClose = true;
  if (ZpStartupWanted()) SaveWindowState();
  ZpTrace("FormCloseQuery: ok");
}

void TzpMainForm::FormKeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (ZpBusyActive()) {
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  // Escape leaves reading mode, and full screen with it; outside it goes on as any key.
  if (AKey == vk::Escape && FReading) {
    AKey = 0;
    if (FmxIsFullScreen(*this)) FmxSetFullScreen(*this, false);
    SetReadingMode(false);
    return;
  }
  // F1 opens the help chat, Shift+F1 the help; while the chat is held back F1 opens the help.
  if (AKey == vk::F1) {
    AKey = 0;
    const bool chat = (AShift & ssShift) == 0 && !ZpCommandUnavailable("help", "chat");
    ExecuteCommand(chat ? "help.chat" : "file.help");
    return;
  }
  // Ctrl+, opens the options, the desktops' settings key; the shortcut table's keys have no comma.
  if ((AKey == vk::Comma || AKeyChar == U',') && (AShift & (ssCtrl | ssAlt | ssShift)) == ssCtrl) {
    AKey = 0;
    AKeyChar = 0;
    ExecuteCommand("file.section:optionen");
    return;
  }
  const bool ctrl = (AShift & ssCtrl) != 0, alt = (AShift & ssAlt) != 0;
  const bool fkey = AKey >= vk::F1 && AKey <= vk::F12;
  TControl* focused = FmxFocusedControl(this);
  const bool inText = focused && (dynamic_cast<TEdit*>(focused) || dynamic_cast<TMemo*>(focused) ||
                                  dynamic_cast<TComboEdit*>(focused));
  if (inText && !ctrl && !alt && !fkey) return;
  if (inText && ctrl && !alt) {
    const char32_t up = AKeyChar >= U'a' && AKeyChar <= U'z' ? AKeyChar - 32 : AKeyChar;
    for (char32_t c : {U'A', U'C', U'V', U'X', U'Y', U'Z'})
      if (up == c || AKey == c) return;
    for (uint16_t k : {vk::Back, vk::End, vk::Home, vk::Left, vk::Up, vk::Right, vk::Down, vk::Delete})
      if (AKey == k) return;
  }
  std::string command = ZpCommandForKey(AKey, AKeyChar, AShift);
  // Home and End alone, left by the page view and bound to nothing, go to the first and last page.
  if (command.empty() && (AKey == vk::Home || AKey == vk::End) && !(AShift & (ssCtrl | ssAlt | ssShift)))
    command = AKey == vk::Home ? "view.first" : "view.last";
  if (command.empty()) return;
  if (command == "search.focus" || command == "view.gotopage") {
    TEdit* box = command == "search.focus" ? FSearch : FPageEdit;
    if (!box) return;
    AKey = 0;
    AKeyChar = 0;
    box->SetFocus();
    box->SelectAll();
    return;
  }
  // Delete removes an annotation only while the page view that selected it has the focus.
  if (command == "annot.delete") {
    const TzpPageView* view = FActive ? FActive->View : nullptr;
    if (!view || view->SelectedAnnotNum() < 0 || !view->IsFocused()) return;
  }
  AKey = 0;
  AKeyChar = 0;
  // A shortcut does what its button does, and nothing while that is disabled: a missing
  // document is no unexpected error worth a crash report.
  const TzpCommandParts parts = ZpSplitCommand(command);
  if (ZpCommandUnavailable(parts.Group, parts.Group == "tool" ? parts.Argument : parts.Name) ||
      !ZpCommandTable().Enabled(command, FActive ? FActive->Doc.get() : nullptr))
    return;
  ExecuteCommand(command);
}

std::vector<std::string> TzpMainForm::DroppedFiles(const std::vector<std::string>& AFiles) {
  std::vector<std::string> out;
  for (const auto& f : AFiles) {
    const std::string ext = LowerCase(fs::path(f).extension().string());
    if (ext != ".pdf" && ext != ".xml" && ext != ".xsig" && ext != ".p7m") continue;
    std::error_code ec;
    if (fs::is_regular_file(f, ec)) out.push_back(f);
  }
  return out;
}

void TzpMainForm::DragDropFiles(const std::vector<std::string>& AFiles) {
  if (ZpBusyActive()) return;
  for (const auto& f : DroppedFiles(AFiles)) ExecuteCommand("file.openpath:" + f);
}

bool TzpMainForm::Guarded(const std::function<void()>& AStep) {
  try {
    AStep();
    return true;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowErrorText(e.what());
  }
  return false;
}

void TzpMainForm::ShowErrorText(const std::string& AText) {
  FLastError = AText;
  zef::app::detail::MainShowError(AText);
}

// --- Tabs ---

TzpDocTab* TzpMainForm::Tab(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= TabCount()) RaiseListIndexError(AIndex);
  return FTabs[static_cast<size_t>(AIndex)].get();
}

TzpDocTab* TzpMainForm::FindTab(const std::string& AId) const {
  for (const auto& t : FTabs)
    if (t->Id == AId) return t.get();
  return nullptr;
}

void TzpMainForm::ActivateDocument(TzpDocument* ADocument) {
  for (const auto& t : FTabs)
    if (t->Doc.get() == ADocument) {
      ActivateTab(t.get());
      return;
    }
}

TzpDocument* TzpMainForm::CurrentDocument() const {
  if (!FActive) throw Exception(ZpTr("Kein Dokument geöffnet."));
  return FActive->Doc.get();
}

TzpPageView* TzpMainForm::CurrentView() const {
  if (!FActive) throw Exception(ZpTr("Kein Dokument geöffnet."));
  return FActive->View;
}

void TzpMainForm::ActivateTab(TzpDocTab* ATab) {
  if (ATab == FActive) return;
  FActive = ATab;
  // Setting the view's own tool again restores its cursor.
  if (FActive && FActive->View) FActive->View->SetTool(FActive->View->Tool());
  // The hit counter spoke of the other document.
  if (FActive && FSearch && FSearchInfo && !FSearch->Text().empty()) FSearchInfo->SetText("");
  RefreshPanels(false);
  UpdateStatus();
  UpdateCommandStates();
  UpdateToolButtons();
  // The window's title names the document shown now.
  UpdateTabCaptions();
  // The keys (PageDown, the arrows) go to the page shown, as before the switch; a text being
  // typed into the search or page box keeps its focus.
  const bool typing = (FSearch && FSearch->IsFocused()) || (FPageEdit && FPageEdit->IsFocused());
  if (FActive && FActive->View && !typing) FActive->View->SetFocus();
}

void TzpMainForm::CloseTab(TzpDocTab* ATab) {
  const std::string id = ATab->Id;
  if (ATab == FActive) FActive = nullptr;
  if (ATab->View) ATab->View->SetDocument(nullptr);
  ClosePresentationOf(ATab->Doc.get());
  // The split view shows the same document: it goes first.
  if (TzpPageView* split = SplitView(); split && split->Document() == ATab->Doc.get()) {
    split->SetDocument(nullptr);
    FDock->RemovePanel(FSplitId);
    FSplitId.clear();
  }
  auto it = std::find_if(FTabs.begin(), FTabs.end(), [ATab](const auto& t) { return t.get() == ATab; });
  if (it != FTabs.end()) FTabs.erase(it);
  if (FDock->FindPanel(id)) FDock->RemovePanel(id);
  if (!FActive) {
    if (FTabs.empty()) {
      FDock->ActivatePanel("start");
      RefreshPanels(true);
      UpdateStatus();
      UpdateCommandStates();
    } else {
      ActivateTab(FTabs.back().get());
      FDock->ActivatePanel(FTabs.back()->Id);
    }
  }
  UpdateTabCaptions();
}

TzpPanel* TzpMainForm::SidePanel(const std::string& AId) const {
  for (const auto& [id, panel] : FSidePanels)
    if (id == AId) return panel;
  return nullptr;
}

void TzpMainForm::RefreshPanels(bool AForce) {
  // The search panel and the start page change only through their own operations.
  for (const char* id : {"thumbs", "outline", "tags", "layers", "preview", "attachments", "annotations", "invoice",
                         "properties"})
    if (TzpPanel* p = SidePanel(id)) p->Refresh(AForce);
}


void TzpMainForm::DocChanged(TzpDocument* ASender) {
  for (const auto& t : FTabs) {
    if (t->Doc.get() != ASender) continue;
    if (t->View) t->View->DocumentChanged();
    if (t.get() == FActive) RefreshPanels(false);
  }
  if (TzpPageView* split = SplitView(); split && split->Document() == ASender) split->DocumentChanged();
  UpdateTabCaptions();
  UpdateStatus();
  UpdateCommandStates();
}

void TzpMainForm::UpdateTabCaptions() {
  // Tabs of files with the same name tell their folders apart: the folder's name, or its whole
  // path where those are alike too.
  std::map<std::string, int32_t> titles, folders;
  auto folderOf = [](const TzpDocument& D, bool AWhole) {
    const fs::path dir = fs::path(D.FileName()).parent_path();
    return AWhole ? dir.string() : dir.filename().string();
  };
  for (const auto& t : FTabs) ++titles[t->Doc->Title()];
  for (const auto& t : FTabs)
    if (titles[t->Doc->Title()] > 1 && !t->Doc->FileName().empty())
      ++folders[t->Doc->Title() + "\n" + folderOf(*t->Doc, false)];
  for (const auto& t : FTabs) {
    TzefDockPanel* p = FDock->FindPanel(t->Id);
    if (!p) continue;
    std::string title = t->Doc->Title();
    if (titles[title] > 1 && !t->Doc->FileName().empty()) {
      const bool whole = folders[title + "\n" + folderOf(*t->Doc, false)] > 1;
      const std::string folder = folderOf(*t->Doc, whole);
      if (!folder.empty()) title += " – " + folder;
    }
    const std::string want = title + (t->Doc->Modified() ? " *" : "");
    if (p->Caption() != want) p->SetCaption(want);
  }
  SetCaption(FActive ? FActive->Doc->Title() + " – " + ZpTitleBase() : ZpTitleBase());
}

// --- Dock events ---

void TzpMainForm::DockPanelActivated(TzefDockPanel* APanel) {
  if (FClosing || !APanel) return;
  if (TzpDocTab* t = FindTab(APanel->Id())) {
    ActivateTab(t);
  } else if (APanel->Id() == "start") {
    ActivateTab(nullptr);
  } else if (auto* p = dynamic_cast<TzpPanel*>(APanel->Content())) {
    p->Refresh(false);
  }
}

void TzpMainForm::DockPanelCloseQuery(TzefDockPanel* APanel, bool& AMayClose) {
  if (TzpDocTab* t = FindTab(APanel->Id())) AMayClose = AskSave(t);
}

void TzpMainForm::DockPanelClosed(TzefDockPanel* APanel) {
  const std::string& id = APanel->Id();
  if (FindTab(id) || id.rfind("text_", 0) == 0 || (!FSplitId.empty() && id == FSplitId)) {
    FPendingClose.push_back(id);
    FCloseTimer->SetEnabled(true);
  }
}

void TzpMainForm::CloseTimerTick() {
  FCloseTimer->SetEnabled(false);
  while (!FPendingClose.empty()) {
    const std::string id = FPendingClose.front();
    FPendingClose.erase(FPendingClose.begin());
    if (TzpDocTab* t = FindTab(id))
      CloseTab(t);
    else if (FDock->FindPanel(id))
      FDock->RemovePanel(id);
  }
}
