// The dock manager of the main window: the start page, the side panels and one tab per open
// document; the default arrangement, the stored one ("fenster.layout") and new document tabs.
#include <string>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.Search.h"
#include "app/window/zefPDFApp.Panels.h"
#include "platform/fmx/zefFmx.Clipboard.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

namespace {
// Side panels in the order of registration, with their captions.
using TzpPanelMaker = TzpPanel* (*)(TComponent*, TzpHost*);
template <class T>
TzpPanel* Make(TComponent* AOwner, TzpHost* AHost) {
  return new T(AOwner, AHost);
}
struct TzpSideRow {
  const char* Id;
  std::string Caption;
  TzpPanelMaker Maker;
  const char* Glyph;  // the ribbon's glyph of the panel's command
};
std::vector<TzpSideRow> SidePanelRows() {
  return {{"thumbs", ZpTr("Seiten"), &Make<TzpThumbPanel>, "document_multiple"},
          {"outline", ZpTr("Lesezeichen"), &Make<TzpOutlinePanel>, "bookmark"},
          {"tags", ZpTr("Tags"), &Make<TzpTagsPanel>, "tag"},
          {"layers", ZpTr("Ebenen"), &Make<TzpLayersPanel>, "layer"},
          {"preview", ZpTr("Ausgabevorschau"), &Make<TzpPreviewPanel>, "eye_thin"},
          {"search", ZpTr("Suche"), &Make<TzpSearchPanel>, "search"},
          {"attachments", ZpTr("Anhänge"), &Make<TzpAttachPanel>, "attach"},
          {"annotations", ZpTr("Kommentare"), &Make<TzpAnnotPanel>, "comment_multiple"},
          {"invoice", ZpTr("E-Rechnung"), &Make<TzpInvoicePanel>, "receipt"},
          {"properties", ZpTr("Eigenschaften"), &Make<TzpPropsPanel>, "info"}};
}
}  // namespace

void TzpMainForm::BuildDockPanels() {
  FDock = new TzefDockManager(this);
  FDock->SetParent(ContentHost());
  FDock->SetAlign(TAlignLayout::Client);
  FDock->InnerFloating = false;
  FDock->OnPanelActivated = [this](TzefDockManager*, TzefDockPanel* p) { Guarded([&] { DockPanelActivated(p); }); };
  // A save that fails keeps the tab.
  FDock->OnPanelClose = [this](TzefDockManager*, TzefDockPanel* p, bool& may) {
    if (!Guarded([&] { DockPanelCloseQuery(p, may); })) may = false;
  };
  FDock->OnPanelClosed = [this](TzefDockManager*, TzefDockPanel* p) { Guarded([&] { DockPanelClosed(p); }); };
  FDock->BeginUpdate();
  // A panel belongs to the form until its dock panel takes it.
  const auto add = [this](const char* AId, const std::string& ACaption, TzpPanel* APanel) {
    TzefDockPanel* p = FDock->AddPanel(AId, APanel, ACaption, dkCenter);
    p->OwnsContent = true;
    return p;
  };
  FStart = new TzpStartPanel(this, FHost.get());
  add("start", ZpTr("Start"), FStart)->SetCanClose(false);
  for (const TzpSideRow& row : SidePanelRows()) {
    TzpPanel* panel = row.Maker(this, FHost.get());
    add(row.Id, row.Caption, panel);
    FSidePanels.emplace_back(row.Id, panel);
  }
  FDock->EndUpdate();
  ApplySidePanelIcons();
  ResetLayout();
}

// A side group too narrow for its captions shows the icons alone; the style picks their colours.
void TzpMainForm::ApplySidePanelIcons() {
  if (!FDock || !FRibbon) return;
  const std::vector<std::string> collections = FRibbon->TabGlyphCollections();
  const int32_t pixels = ZefRibbonGlyphPixels(FDock, 16);
  // The tabs lie on the panels' header colour, which the dark style keeps light: the ribbon's
  // near-white glyphs would vanish there.
  const TAlphaColor glyph = ZefRibbonReadableOn(FRibbon->GlyphBaseColor(), ZpDockPalette().Header);
  for (const TzpSideRow& row : SidePanelRows()) {
    TzefDockPanel* p = FDock->FindPanel(row.Id);
    if (!p) continue;
    if (const TBitmap* b = ZefRibbonGlyphBitmap(row.Glyph, collections, pixels, 0, glyph))
      p->SetIcon(*b);
  }
}

void TzpMainForm::ResetLayout() {
  FLayoutRestored = false;
  const auto has = [this](const char* AId) { return FDock->FindPanel(AId) != nullptr; };
  const auto dock = [&](const char* AId, TzefDockPosition APos, const char* ATarget, double AFraction) {
    if (has(AId) && (!ATarget || has(ATarget))) FDock->Dock(AId, APos, ATarget ? ATarget : "", AFraction);
  };
  FDock->BeginUpdate();
  dock("start", dkCenter, nullptr, 0);
  for (const auto& t : FTabs) FDock->Dock(t->Id, dkCenter, "start");
  // Wide enough for the five tabs' icons with the active one's close button.
  dock("thumbs", dkLeft, nullptr, 0.2);
  for (const char* id : {"outline", "tags", "layers", "search"}) dock(id, dkCenter, "thumbs", 0);
  dock("attachments", dkBottom, "thumbs", 0.35);
  dock("annotations", dkCenter, "attachments", 0);
  dock("invoice", dkRight, nullptr, 0.24);
  dock("properties", dkCenter, "invoice", 0);
  dock("preview", dkCenter, "invoice", 0);
  for (const char* id : {"thumbs", "attachments", "invoice"})
    if (has(id)) FDock->ActivatePanel(id);
  FDock->ActivatePanel(FActive ? FActive->Id : std::string("start"));
  FDock->EndUpdate();
  TThread::ForceQueue(this, [this] { Guarded([this] { FoldRightGroup(); }); });
}

void TzpMainForm::FoldRightGroup() {
  if (FLayoutRestored || FClosing) return;
  for (const char* id : {"invoice", "properties"})
    if (FDock->FindPanel(id) && !FDock->IsPanelAutoHidden(id)) FDock->AutoHidePanel(id);
}

void TzpMainForm::RestoreLayout() {
  if (FRibbon) FRibbon->SetExpanded(ZpSettings().GetString("fenster.menueband", "1") == "1");
  const std::string s = ZpSettings().GetString("fenster.layout", "");
  if (s.empty()) return;
  // Before the main window's first showing the floating windows stay unmapped: ShowMain shows
  // them after it. Mapped and hidden again, the window manager could still take one before the
  // main window existed for it and keep it below, one start in a few on a busy machine.
  FDock->ShowFloatingWindows = FShown;
  try {
    FDock->LoadLayoutFromString(s);
    FLayoutRestored = true;
  } catch (const std::exception&) {
    // A layout the manager cannot read gives way to the default arrangement, silently.
    ResetLayout();
  }
  FDock->ShowFloatingWindows = true;
}

std::string TzpMainForm::SaveLayoutText() { return FDock->SaveLayoutToString(); }

void TzpMainForm::ShowPanel(const std::string& AId) {
  FDock->ShowPanel(AId);
  FDock->ActivatePanel(AId);
  if (TzpPanel* p = SidePanel(AId)) p->Refresh(true);
}

TzpPageView* TzpMainForm::SplitView() {
  TzefDockPanel* p = FSplitId.empty() ? nullptr : FDock->FindPanel(FSplitId);
  return p ? dynamic_cast<TzpPageView*>(p->Content()) : nullptr;
}

void TzpMainForm::ToggleSplitView() {
  if (!FSplitId.empty() && FDock->FindPanel(FSplitId)) {
    // Closed and removed at once: a hidden view must not outlive the document it shows.
    FDock->ClosePanel(FSplitId);
    if (FDock->FindPanel(FSplitId)) FDock->RemovePanel(FSplitId);
    FSplitId.clear();
    return;
  }
  if (!FActive) return;
  auto* view = new TzpPageView(this);
  view->SetDocument(FActive->Doc.get());
  view->ApplyTheme(ZpPalette());
  FSplitId = FActive->Id + "-split";
  // A split view closed earlier may still be registered under the id.
  if (FDock->FindPanel(FSplitId)) FDock->RemovePanel(FSplitId);
  TzefDockPanel* panel = nullptr;
  try {
    panel = FDock->AddPanel(FSplitId, view, FActive->Doc->Title() + " (2)", dkRight, FActive->Id);
  } catch (...) {
    delete view;
    FSplitId.clear();
    throw;
  }
  panel->OwnsContent = true;
  panel->SetCanClose(true);
  view->GoToPage(FActive->View->CurrentPage());
}

TzpDocTab* TzpMainForm::AddDocumentTab(std::unique_ptr<TzpDocument> ADocument) {
  ++FNextId;
  auto tab = std::make_unique<TzpDocTab>();
  tab->Id = "doc_" + std::to_string(FNextId);
  TzpDocument* doc = ADocument.get();
  tab->Doc = std::move(ADocument);
  auto* view = new TzpPageView(this);
  view->ApplyTheme(ZpPalette());
  view->OnPageChange = [this](TzpPageView* AView) {
    UpdateStatus();
    // The thumbnail of the active view's page scrolls into sight.
    if (FActive && FActive->View == AView)
      if (auto* thumbs = dynamic_cast<TzpThumbPanel*>(SidePanel("thumbs"))) thumbs->CurrentPageChanged(AView->CurrentPage());
  };
  view->OnZoomChange = [this](TzpPageView*) { UpdateStatus(); };
  view->OnSelectionChange = [this](TzpPageView* AView) {
    UpdateCommandStates();
    // Selected text is offered for a middle click elsewhere, as Linux programs do; a cleared
    // selection leaves what was offered last.
    if (AView && AView->HasSelection()) {
      const std::string text = AView->SelectedText();
      if (!text.empty()) FmxSetPrimarySelectionText(text);
    }
  };
  WireView(view);
  tab->View = view;
  doc->SetOnChanged([this](TzpDocument* d) { DocChanged(d); });
  TzpDocTab* t = tab.get();
  FTabs.push_back(std::move(tab));
  TzefDockPanel* panel = nullptr;
  try {
    panel = FDock->AddPanel(t->Id, view, doc->Title(), dkCenter, "start");
  } catch (...) {
    delete view;
    FTabs.pop_back();
    throw;
  }
  panel->OwnsContent = true;
  panel->SetCanClose(true);
  view->SetDocument(doc);
  ActivateTab(t);
  FDock->ActivatePanel(t->Id);
  if ((doc->HasInvoice() || !doc->InvoiceError().empty()) && FDock->FindPanel("invoice")) {
    FDock->ActivatePanel("invoice");
    FDock->ActivatePanel(t->Id);
  }
  view->SetFocus();
  UpdateTabCaptions();
  return t;
}
