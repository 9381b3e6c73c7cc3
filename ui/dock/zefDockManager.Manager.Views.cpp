// The dock manager's view synchronisation: one site view per site, one tab group per tab node,
// pooled splitters, floating and inner windows, and deferred destruction of retired controls.
#include <algorithm>

#include "platform/fmx/zefFmx.Focus.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.Splitter.h"
#include "ui/dock/zefDockManager.TabGroup.h"
#include "ui/dock/model/zefDockManager.Theme.h"

// The manager's handler on a form's focus-change event; its type tells whether the event still
// holds it when the manager gives the event back.
struct TzefDockFocusHook {
  // Compared in UnhookForm, so that one manager does not remove the hook of another on the same
  // form.
  TzefDockManager* Manager;
  void operator()(TCommonCustomForm* AForm) const { Manager->FormFocusChanged(AForm); }
};

// May be called repeatedly; only the first call creates the host, which fills the manager's own
// area.
void TzefDockManager::EnsureMainView() {
  if (FMainView) return;
  FMainView = std::make_unique<TzefDockSiteView>("main");
  auto* host = new TzefDockSiteHost(nullptr, this, "main");
  host->SetAlign(TAlignLayout::Client);
  host->SetParent(this);
  FMainView->FHost = host;
}

// Looks for the form among the parents first. While the manager has no such parent, the topmost
// owner serves if it is a form; otherwise the result is null.
TCommonCustomForm* TzefDockManager::HostForm() const {
  for (TFmxObject* p = Parent(); p; p = p->Parent())
    if (auto* f = dynamic_cast<TCommonCustomForm*>(p)) return f;
  TComponent* root = Owner();
  while (root && root->Owner()) root = root->Owner();
  return dynamic_cast<TCommonCustomForm*>(root);
}

TzefDockSiteView* TzefDockManager::ViewOfSite(const std::string& ASiteId) const {
  if (FMainView && SameDockId(FMainView->FSiteId, ASiteId)) return FMainView.get();
  for (const auto& v : FFloatViews)
    if (SameDockId(v->FSiteId, ASiteId)) return v.get();
  return nullptr;
}

// A snapshot, main view first, so callers can change FFloatViews while walking it. The pointers
// are valid only until their view is erased.
std::vector<TzefDockSiteView*> TzefDockManager::AllViews() const {
  std::vector<TzefDockSiteView*> list;
  if (FMainView) list.push_back(FMainView.get());
  for (const auto& v : FFloatViews) list.push_back(v.get());
  return list;
}

// Makes the controls match the layout. It creates views for new floating sites, fills the groups
// of all views that stay, removes leftover groups and views, arranges what remains, and only then
// shows new windows. Inside BeginUpdate and EndUpdate it just notes that it is wanted, and a call
// made while it runs is ignored.
void TzefDockManager::Synchronize() {
  if (FDestroyingManager) return;
  if (FUpdateCount > 0) {
    FSyncPending = true;
    return;
  }
  if (FInSync) return;
  FInSync = true;
  FSyncPending = false;
  // Lowers FInSync if something below throws; otherwise no later call would synchronise again.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FInSync};
  std::vector<std::string> kept;
  std::vector<TzefDockSiteView*> stale, created;
  EnsureMainView();
  HookForm();
  for (int i = 0; i < FLayout->FloatingCount(); ++i) {
    TzefDockSite* site = FLayout->GetFloatingSite(i);
    if (ViewOfSite(site->Id())) continue;
    CreateFloatingView(site);
    created.push_back(FFloatViews.back().get());
  }
  // A view is stale when its site is gone or is no longer a floating one.
  for (auto& v : FFloatViews)
    if (!FLayout->FindSite(v->FSiteId) || !FLayout->FindSite(v->FSiteId)->Floating()) stale.push_back(v.get());
  // All groups are synchronised before any is removed, so a panel that changes groups reaches its
  // new one before the old one is emptied. The kept ids of all views are collected for the same
  // reason.
  for (TzefDockSiteView* v : AllViews())
    if (std::find(stale.begin(), stale.end(), v) == stale.end()) SyncGroups(v, FLayout->FindSite(v->FSiteId), kept);
  // RemoveStaleGroups searches the list with std::binary_search, which needs it sorted.
  std::sort(kept.begin(), kept.end());
  for (TzefDockSiteView* v : AllViews()) RemoveStaleGroups(v, kept);
  for (auto& p : FPanels) {
    // Panels in a tab node or in the flyout keep their place. The others, closed or auto-hidden,
    // are taken off if their control still sits in a content host.
    if (FLayout->FindTabNode(p->Id()) || SameDockId(p->Id(), FFlyoutPanel)) continue;
    if (TControl* c = p->DockControl(); c && dynamic_cast<TzefDockContentHost*>(c->Parent())) p->Detach();
  }
  for (TzefDockSiteView* v : stale) {
    // Done before the erase, because DestroyView still needs the view to release its window and
    // controls.
    DestroyView(v);
    FFloatViews.erase(
        std::find_if(FFloatViews.begin(), FFloatViews.end(), [v](const auto& e) { return e.get() == v; }));
  }
  // Comes before arranging, since LayoutStrips places only strips that exist and are visible.
  SyncAutoHideStrips();
  for (TzefDockSiteView* v : AllViews()) ArrangeView(v);
  // New windows are placed and shown after they have been filled and arranged, so they do not
  // appear empty.
  for (TzefDockSiteView* v : created) {
    TzefDockSite* site = FLayout->FindSite(v->FSiteId);
    if (v->FInner) {
      if (site) {
        const TRectF r =
            TzefDockInnerWindow::ClampRect(site->Bounds, FMainView->FHost->LocalRect(), v->FInner->CaptionHeight());
        v->FInner->SetBounds(r.Left, r.Top, r.Width(), r.Height());
      }
      v->FInner->SetVisible(true);
      v->FInner->BringToFront();
    } else if (v->FWindow) {
      if (site) v->FWindow->SetScreenBounds(site->Bounds);
      if (ShowFloatingWindows) v->FWindow->Show();
    }
  }
  UpdateWindowCaptions();
  UpdateInnerActive();
  RepaintGroups();
  // Lowered by hand before the last call, so a Synchronize started from there is not ignored.
  FInSync = false;
  CheckActivePanel();
}

// Adds the view to FFloatViews and connects its window, but does not show it; Synchronize does
// that once the content is in place.
void TzefDockManager::CreateFloatingView(TzefDockSite* ASite) {
  if (ASite->Inner()) {
    CreateInnerView(ASite);
    return;
  }
  FFloatViews.push_back(std::make_unique<TzefDockSiteView>(ASite->Id()));
  TzefDockSiteView* v = FFloatViews.back().get();
  auto* w = new TzefDockFloatingWindow(this, ASite->Id());
  // Tells the manager if the window is freed from elsewhere.
  w->FreeNotification(this);
  // A layout restored before the main form was named still gets its owner.
  w->SetOwnerForm(HostForm());
  DockPlatform().AttachFloatingWindow(w, HostForm());
  w->OnCloseRequest = [this](TzefDockFloatingWindow* s) { WindowCloseRequest(s->SiteId()); };
  w->OnActivated = [this](TzefDockFloatingWindow* s) { FloatingWindowActivate(s); };
  // The same hook as on the main form, so focus in a floating window also selects the active
  // group.
  FmxOnFocusChanged(w) = TzefDockFocusHook{this};
  w->SetScreenBounds(ASite->Bounds);
  v->FWindow = w;
  v->FHost = w->Host();
}

void TzefDockManager::CreateInnerView(TzefDockSite* ASite) {
  // The inner window becomes a child of the main host, which must therefore exist.
  EnsureMainView();
  FFloatViews.push_back(std::make_unique<TzefDockSiteView>(ASite->Id()));
  TzefDockSiteView* v = FFloatViews.back().get();
  auto* w = new TzefDockInnerWindow(this, ASite->Id());
  w->SetVisible(false);
  w->SetBounds(ASite->Bounds.Left, ASite->Bounds.Top, ASite->Bounds.Width(), ASite->Bounds.Height());
  w->SetParent(FMainView->FHost);
  w->OnCloseRequest = [this](TzefDockInnerWindow* s) { WindowCloseRequest(s->SiteId()); };
  w->OnDockRequest = [this](TzefDockInnerWindow* s) { InnerWindowDockRequest(s); };
  w->OnActivated = [this](TzefDockInnerWindow* s) { InnerWindowActivate(s); };
  // Connected after the first SetBounds, so this initial placement is not reported as a change of
  // the layout.
  w->OnBoundsChanged = [this](TzefDockInnerWindow* s) { InnerWindowBoundsChanged(s); };
  v->FInner = w;
  v->FHost = w->Host();
}

// One registered panel that refuses auto-hide blocks the whole group. Unknown ids do not count,
// and an empty group cannot be hidden.
bool TzefDockManager::CanAutoHideGroup(TzefDockTabNode* ANode) {
  for (const std::string& id : ANode->PanelsArray())
    if (TzefDockPanel* p = FindPanel(id); p && !p->CanAutoHide) return false;
  return ANode->Count() > 0;
}

void TzefDockManager::SyncGroups(TzefDockSiteView* AView, TzefDockSite* ASite, std::vector<std::string>& AKept) {
  if (!ASite || !AView->FHost) return;
  std::vector<TzefDockTabNode*> nodes;
  ASite->CollectTabNodes(nodes);
  for (TzefDockTabNode* node : nodes) {
    // For a new node id the map creates a null entry, and the reference stores the new group in
    // it.
    TzefDockTabGroup*& g = AView->FGroups[node->Id()];
    if (!g) {
      g = new TzefDockTabGroup(nullptr, this);
      g->SetParent(AView->FHost);
    }
    g->Sync(*node);
    // The strips belong to the main site, so only its groups can offer the pin.
    g->SetShowPin(AView == FMainView.get() && CanAutoHideGroup(node));
    g->SetPinIsFlyout(false);
    AKept.push_back(node->Id());
  }
}

void TzefDockManager::RemoveStaleGroups(TzefDockSiteView* AView, const std::vector<std::string>& AKept) {
  // Collected first, because erasing from the map while walking it would invalidate the iterator.
  std::vector<std::string> gone;
  for (const auto& [id, g] : AView->FGroups)
    if (!std::binary_search(AKept.begin(), AKept.end(), id)) gone.push_back(id);
  for (const std::string& id : gone) {
    TzefDockTabGroup* g = AView->FGroups[id];
    AView->FGroups.erase(id);
    // Panel content outlives the group: it is taken off before the group is retired.
    TzefDockContentHost* host = g->ContentHost();
    // Runs backwards, since clearing the parent removes the child from the list being walked.
    for (int32_t i = host->ChildrenCount() - 1; i >= 0; --i) {
      TFmxObject* c = host->Children(i);
      if (auto* ctl = dynamic_cast<TControl*>(c)) ctl->SetVisible(false);
      c->SetParent(nullptr);
    }
    RetireControl(g);
  }
}

// Takes the object off the screen now and deletes it in a later event-loop turn. The call may come
// from the object's own event handler, such as a tab group whose last panel is being closed, and
// deleting it there would pull it away under running code.
void TzefDockManager::RetireControl(TFmxObject* AObject) {
  if (!AObject) return;
  if (auto* c = dynamic_cast<TControl*>(AObject)) c->SetVisible(false);
  AObject->SetParent(nullptr);
  // If someone else frees the object before its turn, the manager is told and can drop it from the
  // list.
  AObject->FreeNotification(this);
  FGraveyard.push_back(AObject);
  QueueGraveyard();
}

void TzefDockManager::QueueGraveyard() {
  // One queued call empties the whole list, however many objects are retired before it runs.
  if (FGraveyardQueued) return;
  FGraveyardQueued = true;
  TThread::ForceQueue(this, [this] { EmptyGraveyard(); });
}

void TzefDockManager::EmptyGraveyard() {
  FGraveyardQueued = false;
  // The list is moved out first, so objects retired by the destructors land in the emptied
  // FGraveyard and are handled by a new call.
  const std::vector<TFmxObject*> list = std::move(FGraveyard);
  FGraveyard.clear();
  for (TFmxObject* o : list) {
    // The deletion is the manager's own, so it needs no notice of it.
    o->RemoveFreeNotification(this);
    delete o;
  }
}

// Releases everything the view points to and clears the pointers; the caller erases the view
// itself.
void TzefDockManager::DestroyView(TzefDockSiteView* AView) {
  for (TzefDockSplitter* s : AView->FSplitters) RetireControl(s);
  AView->FSplitters.clear();
  RetireControl(AView->FOverlay);
  AView->FOverlay = nullptr;
  if (TzefDockFloatingWindow* w = AView->FWindow) {
    // The handlers are cleared before ForceClose, so closing does not come back as a request to
    // close the site's panels.
    w->OnCloseRequest = nullptr;
    w->OnActivated = nullptr;
    FmxOnFocusChanged(w) = nullptr;
    w->ForceClose();
    // Added directly instead of through RetireControl: the window is already closed, and its free
    // notification dates from CreateFloatingView.
    FGraveyard.push_back(w);
    QueueGraveyard();
    AView->FWindow = nullptr;
  }
  if (TzefDockInnerWindow* w = AView->FInner) {
    w->OnCloseRequest = nullptr;
    w->OnDockRequest = nullptr;
    w->OnActivated = nullptr;
    w->OnBoundsChanged = nullptr;
    RetireControl(w);
    AView->FInner = nullptr;
  }
  AView->FHost = nullptr;
  // The caller erases the view next, so no pointer to it may remain.
  if (FSplitView == AView) FSplitView = nullptr;
}

// Computes the rectangles of groups and splitters from the site's tree and applies them to the
// controls. Group controls are found by node id, splitters by their position in the arrangement.
void TzefDockManager::ArrangeView(TzefDockSiteView* AView) {
  if (!AView || !AView->FHost) return;
  TzefDockSite* site = FLayout->FindSite(AView->FSiteId);
  if (!site) return;
  FArranger->SplitterSize = FTheme->SplitterSize();
  const bool main = AView == FMainView.get();
  const TRectF area = main ? MainAreaRect() : AView->FHost->LocalRect();
  FArranger->Arrange(site->Root(), area, AView->FArrangement);
  for (const TzefDockArrangedGroup& g : AView->FArrangement.Groups()) {
    auto it = AView->FGroups.find(g.Node->Id());
    if (it != AView->FGroups.end()) it->second->SetBounds(g.Rect.Left, g.Rect.Top, g.Rect.Width(), g.Rect.Height());
  }
  const auto& splits = AView->FArrangement.Splitters();
  for (size_t i = 0; i < splits.size(); ++i) {
    // The pool only grows. If an arrangement drops from three splitters to one, the first is
    // assigned anew and the other two wait hidden.
    if (i >= AView->FSplitters.size()) {
      auto* s = new TzefDockSplitter(nullptr, this);
      s->SetParent(AView->FHost);
      AView->FSplitters.push_back(s);
    }
    TzefDockSplitter* s = AView->FSplitters[i];
    s->Assign(splits[i].Split, splits[i].Index);
    s->SetBounds(splits[i].Rect.Left, splits[i].Rect.Top, splits[i].Rect.Width(), splits[i].Rect.Height());
    s->SetVisible(true);
  }
  for (size_t i = splits.size(); i < AView->FSplitters.size(); ++i) {
    AView->FSplitters[i]->SetVisible(false);
    // Unused splitters give up their split, which may no longer exist in the layout.
    AView->FSplitters[i]->Assign(nullptr, -1);
  }
  // Strips and flyout depend on the host's size and on the edges in use, so they follow every
  // arrangement of the main view.
  if (main) {
    LayoutStrips();
    LayoutFlyout();
  }
  if (AView->FOverlay && AView->FOverlay->Visible())
    AView->FOverlay->SetBounds(0, 0, AView->FHost->Width(), AView->FHost->Height());
}

// ---- window and focus handlers ------------------------------------------------------------

void TzefDockManager::WindowCloseRequest(const std::string& ASiteId) {
  TzefDockSite* site = FLayout->FindSite(ASiteId);
  if (!site) return;
  // A copy, because closing panels changes the site and may remove it from the layout.
  const std::vector<std::string> ids = site->PanelIds();
  // Groups the closings, so the views are synchronised once at the end instead of after each
  // panel.
  BeginUpdate();
  try {
    for (const std::string& id : ids)
      if (FindPanel(id)) ClosePanel(id);
  } catch (...) {
    // The update count must be lowered on failure as well, or Synchronize would stay suspended.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The end of the list stands for the topmost view in ViewAt. The others keep their order: moving B
// in A, B, C, D gives A, C, D, B.
void TzefDockManager::MoveViewToEnd(TzefDockSiteView* AView) {
  auto it = std::find_if(FFloatViews.begin(), FFloatViews.end(), [AView](const auto& e) { return e.get() == AView; });
  if (it == FFloatViews.end()) return;
  std::rotate(it, it + 1, FFloatViews.end());
}

void TzefDockManager::FloatingWindowActivate(TzefDockFloatingWindow* AWindow) {
  for (auto& v : FFloatViews)
    if (v->FWindow == AWindow) {
      MoveViewToEnd(v.get());
      return;
    }
}

TzefDockSiteView* TzefDockManager::ViewOfInner(TzefDockInnerWindow* AWindow) const {
  for (const auto& v : FFloatViews)
    if (v->FInner == AWindow) return v.get();
  return nullptr;
}

void TzefDockManager::InnerWindowActivate(TzefDockInnerWindow* AWindow) {
  TzefDockSiteView* v = ViewOfInner(AWindow);
  if (!v) return;
  AWindow->BringToFront();
  MoveViewToEnd(v);
  if (TzefDockSite* site = FLayout->FindSite(v->FSiteId)) {
    TzefDockTabNode* active = FLayout->FindTabNodeById(FLayout->ActiveGroupId());
    // The first group is chosen only if the active one lies elsewhere, so a selection already made
    // inside this window survives.
    if (!active || FLayout->SiteOf(active) != site)
      if (TzefDockTabNode* first = site->FirstTabNode()) SetActiveGroup(first->Id());
  }
  UpdateInnerActive();
}

void TzefDockManager::InnerWindowDockRequest(TzefDockInnerWindow* AWindow) {
  TzefDockSiteView* v = ViewOfInner(AWindow);
  if (!v) return;
  // The id is kept instead of the view, since the view may be gone when the queued call runs.
  const std::string site = v->FSiteId;
  // Queued under the manager, so destroying the manager withdraws it.
  TThread::ForceQueue(this, [this, site] {
    if (FLayout && !FDestroyingManager) DockBackSite(site);
  });
}

void TzefDockManager::InnerWindowBoundsChanged(TzefDockInnerWindow* AWindow) {
  TzefDockSiteView* v = ViewOfInner(AWindow);
  if (!v) return;
  // Goes straight into the model in the host's coordinates, the form CreateInnerView reads back.
  if (TzefDockSite* site = FLayout->FindSite(v->FSiteId)) site->Bounds = AWindow->BoundsRect();
  LayoutChanged();
}

// Called on every synchronisation, so the form is hooked as soon as there is one. The earlier
// handler is kept in FOldFocusChanged and still called by FormFocusChanged.
void TzefDockManager::HookForm() {
  if (FHookedForm) return;
  TCommonCustomForm* f = HostForm();
  if (!f) return;
  FHookedForm = f;
  f->FreeNotification(this);
  FOldFocusChanged = FmxOnFocusChanged(f);
  FmxOnFocusChanged(f) = TzefDockFocusHook{this};
}

void TzefDockManager::UnhookForm() {
  if (FHookedForm) {
    // The target is null when the event holds something else. A handler set after ours is left in
    // place, and the old one is restored only over our own hook.
    const auto* h = FmxOnFocusChanged(FHookedForm).target<TzefDockFocusHook>();
    if (h && h->Manager == this) FmxOnFocusChanged(FHookedForm) = FOldFocusChanged;
    FHookedForm->RemoveFreeNotification(this);
  }
  FHookedForm = nullptr;
  FOldFocusChanged = nullptr;
}

void TzefDockManager::FormFocusChanged(TCommonCustomForm* ASender) {
  // Floating windows use the same hook, but the saved handler belongs to the hooked form alone.
  if (ASender == FHookedForm && FOldFocusChanged) FOldFocusChanged(ASender);
  if (ASender) FocusChanged(ASender);
}

void TzefDockManager::FocusChanged(TCommonCustomForm* AForm) {
  TControl* focused = FmxFocusedControl(AForm);
  // Focus changes during a drag must neither close the flyout nor change the active group.
  if (!focused || FDragging) return;
  // Focus moving outside the flyout closes it at once, without the timer's delay.
  if (!FFlyoutPanel.empty() && !FlyoutHasFocus()) HideFlyout();
  // The nearest tab group around the focused control becomes active; focus outside all groups
  // leaves the selection alone.
  for (TFmxObject* o = focused; o; o = o->Parent())
    if (auto* g = dynamic_cast<TzefDockTabGroup*>(o)) {
      SetActiveGroup(g->GroupId());
      return;
    }
}

// ---- display refresh ----------------------------------------------------------------------

void TzefDockManager::UpdateWindowCaptions() {
  for (auto& v : FFloatViews) {
    TzefDockSite* site = FLayout->FindSite(v->FSiteId);
    if (!site || (!v->FWindow && !v->FInner)) continue;
    TzefDockTabNode* node = FLayout->FindTabNodeById(FLayout->ActiveGroupId());
    // The caption follows the active group if it lies in this window, and otherwise the window's
    // first group.
    if (!node || FLayout->SiteOf(node) != site) node = site->FirstTabNode();
    TzefDockPanel* p = node ? FindPanel(node->ActivePanel()) : nullptr;
    if (!p) continue;
    if (v->FWindow) v->FWindow->SetCaption(p->Caption());
    if (v->FInner) v->FInner->SetCaption(p->Caption());
  }
}

// Without an active group every inner window is shown as inactive.
void TzefDockManager::UpdateInnerActive() {
  TzefDockTabNode* node = FLayout->FindTabNodeById(FLayout->ActiveGroupId());
  TzefDockSite* site = node ? FLayout->SiteOf(node) : nullptr;
  for (auto& v : FFloatViews)
    if (v->FInner) v->FInner->SetActive(site && SameDockId(site->Id(), v->FSiteId));
}

void TzefDockManager::RepaintGroups() {
  for (TzefDockSiteView* v : AllViews())
    for (auto& [id, g] : v->FGroups) g->Repaint();
}

void TzefDockManager::HandleThemeChange() {
  FArranger->SplitterSize = FTheme->SplitterSize();
  // Before the first synchronisation there are no views, only the manager itself to repaint.
  if (!FMainView) {
    Repaint();
    return;
  }
  for (TzefDockSiteView* v : AllViews()) {
    for (auto& [id, g] : v->FGroups) g->ThemeChanged();
    for (TzefDockSplitter* s : v->FSplitters) s->Repaint();
    if (v->FWindow) v->FWindow->ApplyTheme();
    if (v->FInner) v->FInner->ApplyTheme();
    if (v->FHost) v->FHost->Repaint();
    // The new theme may have another splitter thickness, which moves the groups as well.
    ArrangeView(v);
  }
}

// Refreshes the group that shows the panel, if there is one, and the window captions, which are
// taken from the panels.
void TzefDockManager::PanelChanged(TzefDockPanel* APanel) {
  if (TzefDockTabGroup* g = FindGroupControl(APanel->Id())) g->ThemeChanged();
  UpdateWindowCaptions();
}
