// The dock manager of the main window: the start page, the side panels and one tab per open
// document; the default arrangement, the stored one ("fenster.layout") and new document tabs.
#include <string>

#include "app/zefPDFApp.Document.h"
#include "app/zefPDFApp.I18n.h"
#include "app/zefPDFApp.Main.h"
#include "app/zefPDFApp.PageView.h"
#include "app/zefPDFApp.Settings.h"
#include "app/zefPDFApp.Theme.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace {
// Side panels in the order of registration, with their captions.
struct TzpDockRow {
  const char* Id;
  const char* Caption;
};
constexpr TzpDockRow kSidePanels[] = {
    {"thumbs", "Seiten"},       {"outline", "Lesezeichen"},      {"tags", "Tags"},
    {"layers", "Ebenen"},       {"preview", "Ausgabevorschau"},  {"search", "Suche"},
    {"attachments", "Anhänge"}, {"annotations", "Kommentare"},   {"invoice", "E-Rechnung"},
    {"properties", "Eigenschaften"}};
}  // namespace

// Creates the dock manager, connects its events before the first panel is added, adds the start
// page and then applies the default arrangement.
void TzpMainForm::BuildDockPanels() {
  FDock = new TzefDockManager(this);
  FDock->SetParent(this);
  FDock->SetAlign(TAlignLayout::Client);
  FDock->InnerFloating = false;
  FDock->OnPanelActivated = [this](TzefDockManager*, TzefDockPanel* p) { DockPanelActivated(p); };
  FDock->OnPanelClose = [this](TzefDockManager*, TzefDockPanel* p, bool& may) { DockPanelCloseQuery(p, may); };
  FDock->OnPanelClosed = [this](TzefDockManager*, TzefDockPanel* p) { DockPanelClosed(p); };
  FDock->BeginUpdate();
  auto start = std::make_unique<TRectangle>(this);
  start->Fill.Color = ZpPalette().Inhalt;
  TzefDockPanel* p = FDock->AddPanel("start", start.get(), ZpTr("Start"), dkCenter);
  // The smart pointer keeps the rectangle until AddPanel has succeeded; after that the panel takes
  // it over through OwnsContent.
  FStart = start.release();
  p->OwnsContent = true;
  // The start page has to stay, because document tabs are docked with "start" as their target.
  p->SetCanClose(false);
  (void)kSidePanels;
  FDock->EndUpdate();
  ResetLayout();
}

// Docks the panels in dependency order: "thumbs", "attachments" and "invoice" come before the
// panels that use them as targets.
void TzpMainForm::ResetLayout() {
  FLayoutRestored = false;
  const auto has = [this](const char* AId) { return FDock->FindPanel(AId) != nullptr; };
  const auto dock = [&](const char* AId, TzefDockPosition APos, const char* ATarget, double AFraction) {
    // A panel that does not exist, or whose target does not, is skipped, so the arrangement also
    // works with only some of the side panels registered.
    if (has(AId) && (!ATarget || has(ATarget))) FDock->Dock(AId, APos, ATarget ? ATarget : "", AFraction);
  };
  FDock->BeginUpdate();
  dock("start", dkCenter, nullptr, 0);
  for (const auto& t : FTabs) FDock->Dock(t->Id, dkCenter, "start");
  dock("thumbs", dkLeft, nullptr, 0.15);
  for (const char* id : {"outline", "tags", "layers", "search"}) dock(id, dkCenter, "thumbs", 0);
  dock("attachments", dkBottom, "thumbs", 0.35);
  dock("annotations", dkCenter, "attachments", 0);
  dock("invoice", dkRight, nullptr, 0.24);
  dock("properties", dkCenter, "invoice", 0);
  dock("preview", dkCenter, "invoice", 0);
  for (const char* id : {"thumbs", "attachments", "invoice"})
    if (has(id)) FDock->ActivatePanel(id);
  // Comes after the side panels so that the active document, or the start page without one, is
  // activated last.
  FDock->ActivatePanel(FActive ? FActive->Id : std::string("start"));
  FDock->EndUpdate();
  // Queued rather than called, so a RestoreLayout that follows directly can still set
  // FLayoutRestored and keep the folding away from the stored arrangement.
  TThread::ForceQueue(this, [this] { FoldRightGroup(); });
}

void TzpMainForm::FoldRightGroup() {
  // The state may have changed since this was queued: a restored layout keeps its own arrangement,
  // and a closing window is left alone.
  if (FLayoutRestored || FClosing) return;
  for (const char* id : {"invoice", "properties"})
    if (FDock->FindPanel(id) && !FDock->IsPanelAutoHidden(id)) FDock->AutoHidePanel(id);
}

void TzpMainForm::RestoreLayout() {
  const std::string s = ZpSettings().GetString("fenster.layout", "");
  if (s.empty()) return;
  try {
    FDock->LoadLayoutFromString(s);
    // Set only after the load succeeded; on failure ResetLayout clears the flag and queues the
    // folding again.
    FLayoutRestored = true;
  } catch (const std::exception&) {
    // A layout the manager cannot read gives way to the default arrangement, silently.
    ResetLayout();
  }
}

std::string TzpMainForm::SaveLayoutText() { return FDock->SaveLayoutToString(); }

void TzpMainForm::ShowPanel(const std::string& AId) {
  FDock->ShowPanel(AId);
  FDock->ActivatePanel(AId);
}

// Takes over the document, wraps it in a tab with its own page view and brings it to the front.
// The raw pointers doc and t are taken before the moves and stay valid, because the objects
// themselves do not move when FTabs grows.
TzpDocTab* TzpMainForm::AddDocumentTab(std::unique_ptr<TzpDocument> ADocument) {
  // Counted up before use and not taken back on failure, so ids are not reused: 4 becomes 5 and
  // gives "doc_5".
  ++FNextId;
  auto tab = std::make_unique<TzpDocTab>();
  tab->Id = "doc_" + std::to_string(FNextId);
  TzpDocument* doc = ADocument.get();
  tab->Doc = std::move(ADocument);
  auto* view = new TzpPageView(this);
  view->ApplyTheme(ZpPalette());
  view->OnPageChange = [this](TzpPageView*) { UpdateStatus(); };
  view->OnZoomChange = [this](TzpPageView*) { UpdateStatus(); };
  view->OnSelectionChange = [this](TzpPageView*) { UpdateCommandStates(); };
  tab->View = view;
  doc->SetOnChanged([this](TzpDocument* d) { DocChanged(d); });
  TzpDocTab* t = tab.get();
  FTabs.push_back(std::move(tab));
  TzefDockPanel* panel = nullptr;
  try {
    panel = FDock->AddPanel(t->Id, view, doc->Title(), dkCenter, "start");
  } catch (...) {
    // No panel owns the view yet, so it is deleted by hand. Removing the tab also destroys the
    // document that was moved into it, and the caller gets the exception.
    delete view;
    FTabs.pop_back();
    throw;
  }
  panel->OwnsContent = true;
  panel->SetCanClose(true);
  view->SetDocument(doc);
  ActivateTab(t);
  FDock->ActivatePanel(t->Id);
  // Brings the invoice panel forward, also when an invoice was present but unreadable, and then
  // activates the document again so that it ends up as the active panel.
  if ((doc->HasInvoice() || !doc->InvoiceError().empty()) && FDock->FindPanel("invoice")) {
    FDock->ActivatePanel("invoice");
    FDock->ActivatePanel(t->Id);
  }
  view->SetFocus();
  UpdateTabCaptions();
  return t;
}
