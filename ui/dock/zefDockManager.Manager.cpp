/*
 * Ties together a registry of panels, the layout tree in FLayout and the windows, groups and
 * splitters that show that tree. Calls that change the arrangement look up the panel, record where
 * it was if it is about to float or close, change FLayout, and then run Synchronize and
 * LayoutChanged, usually through SyncAndReport. The order matters: old bounds can be read from the
 * views only until the next Synchronize. The handlers at the end turn clicks, tab moves and
 * splitter drags into the same operations. Panels refer to their place by group id and remembered
 * bounds, so a closed panel stays registered and can be shown again.
 */
#include "ui/dock/zefDockManager.Manager.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.Splitter.h"
#include "ui/dock/zefDockManager.TabGroup.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {
// Relies on the side values coming first in the enumeration, up to dkBottom. The same order makes
// a side usable as an index into FStrips.
bool IsEdge(TzefDockPosition APosition) { return APosition <= dkBottom; }

TRectF RectOfSize(float ALeft, float ATop, float AWidth, float AHeight) {
  return {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
}
}  // namespace

// ---- lifecycle ----------------------------------------------------------------------------

TzefDockManager::TzefDockManager(TComponent* AOwner)
    : TzefDockManagerBase(AOwner),
      FLayout(std::make_unique<TzefDockLayout>()),
      FTheme(std::make_unique<TzefDockTheme>()),
      FFlyoutNode(std::make_unique<TzefDockTabNode>("autohide")) {
  FTheme->OnChange = [this](TzefDockTheme*) { HandleThemeChange(); };
  // The arranger calls back for minimum sizes instead of storing them, so it works with the
  // panels' current limits.
  FArranger = std::make_unique<TzefDockArranger>(FTheme->SplitterSize(),
                                                 [this](TzefDockTabNode* n) { return NodeMinSize(n); });
  SetClipChildren(true);
  SetSize(400, 300);
  EnsureMainView();
  FAutoHideTimer = new TClockTimer(this);
  FAutoHideTimer->SetEnabled(false);
  FAutoHideTimer->SetInterval(40);
  FAutoHideTimer->OnTimer = [this](TClockTimer*) { AutoHideTick(); };
  FAutoSaveTimer = new TClockTimer(this);
  FAutoSaveTimer->SetEnabled(false);
  FAutoSaveTimer->SetInterval(900);
  FAutoSaveTimer->OnTimer = [this](TClockTimer* t) {
    // Switching off first makes this a one-shot timer. The destructor also reads Enabled() as the
    // sign that a save is still due.
    t->SetEnabled(false);
    SaveAutoLayout();
  };
}

TzefDockManager::~TzefDockManager() {
  // A pending automatic save is written while the panels and controls still exist.
  if (FAutoSaveTimer && FAutoSaveTimer->Enabled()) {
    FAutoSaveTimer->SetEnabled(false);
    SaveAutoLayout();
  }
  // Set only after the pending save. From here on LayoutChanged starts no timer, HandleSiteResized
  // does nothing and MainSiteHost returns null.
  FDestroyingManager = true;
  BeginDestroy();
  // A queued call that ran after this point would reach a destroyed manager.
  TThread::RemoveQueuedEvents(this);
  delete FAutoHideTimer;
  FAutoHideTimer = nullptr;
  delete FAutoSaveTimer;
  FAutoSaveTimer = nullptr;
  UnhookForm();
  // Detach runs while the windows and groups around the panels still exist; these are deleted
  // further down.
  for (auto& p : FPanels) p->Detach();
  for (auto& v : FFloatViews) {
    // The callbacks are cleared before anything is deleted, so closing or focus events raised
    // during teardown cannot call back into the manager.
    if (v->FInner) {
      v->FInner->OnCloseRequest = nullptr;
      v->FInner->OnDockRequest = nullptr;
      v->FInner->OnActivated = nullptr;
      v->FInner->OnBoundsChanged = nullptr;
    }
    if (v->FWindow) {
      v->FWindow->OnCloseRequest = nullptr;
      v->FWindow->OnActivated = nullptr;
      FmxOnFocusChanged(v->FWindow) = nullptr;
      // The view's pointers are cleared before the delete, so a Notification sent while the window
      // dies finds no view that still refers to it.
      TzefDockFloatingWindow* w = v->FWindow;
      v->FWindow = nullptr;
      v->FHost = nullptr;
      delete w;
    }
  }
  delete FGhost;
  FGhost = nullptr;
  FPanels.clear();
  // The list is moved to a local first, because Notification erases from FGraveyard while objects
  // are destroyed and would otherwise change the vector during the loop.
  const auto graveyard = std::move(FGraveyard);
  FGraveyard.clear();
  for (TFmxObject* o : graveyard) delete o;
  FFloatViews.clear();
  // The main host and its groups, strips and flyout are children of the manager.
  DestroyChildren();
  FMainView.reset();
}

// Drops raw pointers to components that are being destroyed. A view whose window goes away stays
// in FFloatViews with null pointers, so users of FWindow and FHost must test them.
void TzefDockManager::Notification(TComponent* AComponent, TOperation AOperation) {
  TzefDockManagerBase::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  for (auto& v : FFloatViews)
    if (v->FWindow == AComponent) {
      v->FWindow = nullptr;
      v->FHost = nullptr;
    }
  if (AComponent == FGhost) FGhost = nullptr;
  FGraveyard.erase(std::remove(FGraveyard.begin(), FGraveyard.end(), AComponent), FGraveyard.end());
  if (AComponent == FHookedForm) {
    FHookedForm = nullptr;
    // The saved focus handler belongs to the form that is going away, so it is dropped along with
    // it.
    FOldFocusChanged = nullptr;
  }
}

// Works for nested updates: with a count of 2 the first call only lowers it to 1, and the second
// reaches 0 and runs the postponed Synchronize once. A surplus call cannot push the count below
// zero.
void TzefDockManager::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && FSyncPending) Synchronize();
}

void TzefDockManager::SetTheme(const TzefDockTheme& ATheme) { FTheme->Assign(&ATheme); }

// A name made only of blanks becomes empty, which keeps LayoutChanged from starting automatic
// saves.
void TzefDockManager::SetAutoSaveName(const std::string& AValue) { FAutoSaveName = Trim(AValue); }

// Takes the largest minimum among the group's panels and adds the tab row. With a TabMinWidth of
// 60, a TabHeight of 28 and one panel of at least 200 x 100, the width is max(80, 84, 200) = 200
// and the height 100 + 28 + 3 = 131. A null node or ids without a registered panel just leave the
// base size.
TSizeF TzefDockManager::NodeMinSize(TzefDockTabNode* ANode) {
  TSizeF s{std::max(80.0f, FTheme->TabMinWidth() + 24), 40};
  if (ANode)
    for (const std::string& id : ANode->PanelsArray())
      if (TzefDockPanel* p = FindPanel(id)) {
        s.Width = std::max(s.Width, p->MinWidth());
        s.Height = std::max(s.Height, p->MinHeight());
      }
  s.Height += FTheme->TabHeight() + 3;
  return s;
}

// ---- common steps -------------------------------------------------------------------------

TzefDockPanel* TzefDockManager::RequirePanel(const std::string& AId) {
  // Throws for an unknown id, so callers may use the result without a null test.
  TzefDockPanel* p = FindPanel(AId);
  if (!p) throw EzefDockError("Kein Panel mit der Id \"" + AId + "\" vorhanden.");
  return p;
}

// Translates an id to the spelling under which the panel was registered, since SameDockId decides
// the match and the layout is searched with that spelling. An unknown id comes back unchanged, so
// queries simply find nothing instead of throwing.
std::string TzefDockManager::LayoutId(const std::string& AId) const {
  for (const auto& p : FPanels)
    if (SameDockId(p->Id(), AId)) return p->Id();
  return AId;
}

void TzefDockManager::LayoutChanged() {
  if (!FAutoSaveName.empty() && !FLoadingLayout && FAutoSaveTimer && !FDestroyingManager) {
    // Off and on again restarts the wait, so a burst of changes ends in one save after the last of
    // them. While a layout is being loaded no save is scheduled, but OnLayoutChanged still fires.
    FAutoSaveTimer->SetEnabled(false);
    FAutoSaveTimer->SetEnabled(true);
  }
  if (OnLayoutChanged) OnLayoutChanged(this);
}

void TzefDockManager::SyncAndReport() {
  Synchronize();
  LayoutChanged();
}

void TzefDockManager::CheckActivePanel() {
  TzefDockPanel* p = ActivePanel();
  const std::string id = p ? p->Id() : std::string();
  if (id == FLastActivePanel) return;
  // Stored before the event, so a handler that leads back here does not report the same panel
  // twice. Losing the active panel stores an empty id without an event, and the same panel is then
  // reported again when it returns.
  FLastActivePanel = id;
  if (p && OnPanelActivated) OnPanelActivated(this, p);
}

void TzefDockManager::SetActiveGroup(const std::string& AGroupId) {
  // Leaving early for the current group avoids needless repaints; an unknown id must not become
  // the active group.
  if (SameDockId(FLayout->ActiveGroupId(), AGroupId) || !FLayout->FindTabNodeById(AGroupId)) return;
  FLayout->SetActiveGroupId(AGroupId);
  RepaintGroups();
  UpdateWindowCaptions();
  UpdateInnerActive();
  CheckActivePanel();
}

// Compares the centres of the rectangle and the host, as fractions of the host size. In a 1000 x
// 600 host a group spanning 0 to 200 at full height has its centre at 100, so dx = (100 - 500) /
// 1000 = -0.4 and dy = 0, giving dkLeft. Offsets below 0.15 in both directions count as centre,
// and a tie between the axes goes to left or right.
TzefDockPosition TzefDockManager::SideOfRect(TzefDockSiteView* AView, const TRectF& ARect) const {
  if (!AView || !AView->FHost) return dkCenter;
  const TRectF h = AView->FHost->LocalRect();
  if (h.Width() <= 0 || h.Height() <= 0) return dkCenter;
  const double dx = ((ARect.Left + ARect.Right) / 2 - (h.Left + h.Right) / 2) / h.Width();
  const double dy = ((ARect.Top + ARect.Bottom) / 2 - (h.Top + h.Bottom) / 2) / h.Height();
  if (std::fabs(dx) < 0.15 && std::fabs(dy) < 0.15) return dkCenter;
  if (std::fabs(dx) >= std::fabs(dy)) return dx < 0 ? dkLeft : dkRight;
  return dy < 0 ? dkTop : dkBottom;
}

// Must run before FLayout is changed, because it reads the panel's current node, site and view. A
// panel that is neither in a group nor auto-hidden keeps what was remembered earlier.
void TzefDockManager::RememberPanelPlace(TzefDockPanel* APanel) {
  TzefDockTabNode* node = FLayout->FindTabNode(APanel->Id());
  if (!node) {
    TzefDockPosition side;
    if (FLayout->IsAutoHidden(APanel->Id(), side)) {
      APanel->LastGroupId.clear();
      APanel->LastPosition = side;
    }
    return;
  }
  TzefDockSite* site = FLayout->SiteOf(node);
  TzefDockSiteView* view = site ? ViewOfSite(site->Id()) : nullptr;
  if (site && site->Floating()) {
    // Only the floating data is updated here. LastGroupId and LastPosition keep the docked place
    // from before, which DockPanelBack needs. LastFloatInner also tells whether the bounds are
    // local to the main host or screen coordinates.
    APanel->LastFloatInner = site->Inner();
    if (view && view->FWindow) APanel->LastFloatBounds = view->FWindow->ScreenBounds();
    else if (view && view->FInner) APanel->LastFloatBounds = view->FInner->BoundsRect();
    else APanel->LastFloatBounds = site->Bounds;
    return;
  }
  APanel->LastGroupId = node->Id();
  // Without a view the iterator is only a placeholder; the next test checks the view before
  // comparing it.
  auto it = view ? view->FGroups.find(node->Id()) : decltype(view->FGroups.end()){};
  if (view && it != view->FGroups.end()) APanel->LastPosition = SideOfRect(view, it->second->BoundsRect());
  else APanel->LastPosition = dkCenter;
}

// Changes only the layout; callers run SyncAndReport afterwards. The remembered group is used only
// if it still exists in the main site, otherwise the panel goes to its remembered edge, and
// dkFloat or dkCenter both end up as dkCenter.
void TzefDockManager::DockPanelBack(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  TzefDockTabNode* node = FLayout->FindTabNodeById(p->LastGroupId);
  if (node && FLayout->SiteOf(node) == FLayout->Main()) {
    FLayout->DockPanel(p->Id(), dkCenter, node, nullptr, -1, 0);
    return;
  }
  const TzefDockPosition pos = IsEdge(p->LastPosition) ? p->LastPosition : dkCenter;
  FLayout->DockPanel(p->Id(), pos, nullptr, nullptr, -1, 0);
}

// ---- registry -----------------------------------------------------------------------------

TzefDockPanel* TzefDockManager::Register(std::unique_ptr<TzefDockPanel> APanel, TzefDockPosition APosition,
                                         const std::string& ATargetId) {
  TzefDockPanel* p = APanel.get();
  // The panel has to be in the registry before Dock runs, since Dock looks it up by id.
  FPanels.push_back(std::move(APanel));
  p->OnChange = [this](TzefDockPanel* ASender) { PanelChanged(ASender); };
  Dock(p->Id(), APosition, ATargetId, 0);
  return p;
}

TzefDockPanel* TzefDockManager::AddPanel(const std::string& AId, TControl* AContent, const std::string& ACaption,
                                         TzefDockPosition APosition, const std::string& ATargetId) {
  CheckDockId(AId);
  if (FindPanel(AId)) throw EzefDockError("Die Panel-Id \"" + AId + "\" ist bereits vergeben.");
  // The target is checked before anything is registered, so a failed call can be repeated.
  if (!ATargetId.empty() && APosition != dkFloat) RequirePanel(ATargetId);
  return Register(std::make_unique<TzefDockPanel>(AId, AContent, ACaption), APosition, ATargetId);
}

TzefDockPanel* TzefDockManager::AddFrame(const std::string& AId, TControl* AFrame, const std::string& ACaption) {
  return AddPanel(AId, AFrame, ACaption, dkCenter, "");
}

TzefDockPanel* TzefDockManager::AddForm(const std::string& AId, TCommonCustomForm* AForm, const std::string& ACaption,
                                        TzefDockPosition APosition, const std::string& ATargetId) {
  CheckDockId(AId);
  // All checks come before CreateForForm, so a duplicate id or unknown target throws before the
  // form is wrapped.
  if (FindPanel(AId)) throw EzefDockError("Die Panel-Id \"" + AId + "\" ist bereits vergeben.");
  if (!ATargetId.empty() && APosition != dkFloat) RequirePanel(ATargetId);
  return Register(TzefDockPanel::CreateForForm(AId, AForm, ACaption), APosition, ATargetId);
}

TzefDockPanel* TzefDockManager::FindPanel(const std::string& AId) {
  for (auto& p : FPanels)
    if (SameDockId(p->Id(), AId)) return p.get();
  return nullptr;
}

TzefDockPanel* TzefDockManager::Panels(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PanelCount()) RaiseListIndexError(AIndex);
  return FPanels[static_cast<size_t>(AIndex)].get();
}

// Removes the panel for good, without asking CanClose or raising the close events. The panel
// object is destroyed here, so pointers to it become invalid; ClosePanel is the variant that keeps
// it registered.
void TzefDockManager::RemovePanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  if (SameDockId(FFlyoutPanel, p->Id())) HideFlyout();
  FLayout->RemovePanel(p->Id());
  p->Detach();
  FPanels.erase(std::find_if(FPanels.begin(), FPanels.end(), [p](const auto& e) { return e.get() == p; }));
  SyncAndReport();
}

void TzefDockManager::Clear() {
  HideFlyout();
  FLayout->Clear();
  while (!FPanels.empty()) {
    FPanels.back()->Detach();
    FPanels.pop_back();
  }
  SyncAndReport();
}

// ---- docking ------------------------------------------------------------------------------

void TzefDockManager::Dock(const std::string& AId, TzefDockPosition APosition, const std::string& ATargetId,
                           double AFraction) {
  // An unknown id throws here, before any branch has changed the layout.
  RequirePanel(AId);
  if (APosition == dkFloat) {
    FloatPanel(AId);
    return;
  }
  TzefDockTabNode* anchor = nullptr;
  // A target that is registered but closed or auto-hidden has no node, so the anchor stays null
  // and the panel is docked without one.
  if (!ATargetId.empty()) anchor = FLayout->FindTabNode(RequirePanel(ATargetId)->Id());
  FLayout->DockPanel(RequirePanel(AId)->Id(), APosition, anchor, nullptr, -1, AFraction);
  SyncAndReport();
}

void TzefDockManager::FloatPanel(const std::string& AId) {
  if (InnerFloating) {
    FloatPanelInside(AId);
    return;
  }
  TzefDockPanel* p = RequirePanel(AId);
  TRectF r;
  // A panel shown in a group floats near that group, ahead of any remembered bounds. A group at
  // 100, 100 on the screen sized 1200 x 500 gives a window from 124, 124 to 1024, 624, because the
  // width is capped at 900. Otherwise the last bounds are used, then a place near the host form,
  // then a fixed rectangle.
  if (TzefDockTabGroup* g = FindGroupControl(p->Id()); g && g->ParentControl()) {
    const TRectF s = FmxScreenRect(*g);
    r = RectOfSize(s.Left + 24, s.Top + 24, std::clamp(s.Width(), 240.0f, 900.0f),
                   std::clamp(s.Height(), 180.0f, 700.0f));
  } else if (p->LastFloatBounds.IsEmpty()) {
    if (TCommonCustomForm* f = HostForm())
      r = {static_cast<float>(f->Left() + 80), static_cast<float>(f->Top() + 80), static_cast<float>(f->Left() + 500),
           static_cast<float>(f->Top() + 400)};
    else
      r = {100, 100, 520, 420};
  } else {
    r = p->LastFloatBounds;
  }
  FloatPanel(p->Id(), r);
}

void TzefDockManager::FloatPanel(const std::string& AId, const TRectF& AScreenRect) {
  TzefDockPanel* p = RequirePanel(AId);
  if (!p->CanFloat) return;
  // Has to come before the layout call, after which the old group can no longer be found.
  RememberPanelPlace(p);
  FLayout->FloatPanel(p->Id(), DockPlatform().ClampToDisplays(AScreenRect), false);
  SyncAndReport();
}

void TzefDockManager::FloatPanelInside(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  EnsureMainView();
  TRectF r;
  // Remembered bounds count only if they came from an inner window, since those of a separate
  // window are screen coordinates and not local to the main host.
  if (!p->LastFloatInner || p->LastFloatBounds.IsEmpty()) {
    TzefDockTabGroup* g = FindGroupControl(p->Id());
    if (g && g->ParentControl()) {
      const TPointF tl = FMainView->FHost->AbsoluteToLocal(g->LocalToAbsolute({0, 0}));
      r = RectOfSize(tl.X + 24, tl.Y + 24, std::clamp(g->Width(), 240.0f, 700.0f),
                     std::clamp(g->Height(), 180.0f, 520.0f));
    } else {
      r = {40, 40, 460, 360};
    }
  } else {
    r = p->LastFloatBounds;
  }
  FloatPanelInside(p->Id(), r);
}

void TzefDockManager::FloatPanelInside(const std::string& AId, const TRectF& ALocalRect) {
  TzefDockPanel* p = RequirePanel(AId);
  if (!p->CanFloat) return;
  RememberPanelPlace(p);
  EnsureMainView();
  // Fitted to the host's present size, which may differ from the size when the bounds were
  // remembered.
  const TRectF r = TzefDockInnerWindow::FitRect(ALocalRect, FMainView->FHost->LocalRect());
  FLayout->FloatPanel(p->Id(), r, true);
  SyncAndReport();
}

void TzefDockManager::DockBackSite(const std::string& ASiteId) {
  TzefDockSite* site = FLayout->FindSite(ASiteId);
  if (!site || !site->Floating()) return;
  // DockPanelBack leaves the views alone, so the whole site is moved first and synchronized once
  // at the end.
  for (const std::string& id : site->PanelIds())
    if (FindPanel(id)) DockPanelBack(id);
  SyncAndReport();
}

// Returns false only if the close was refused; a panel that is already closed counts as success.
// OnPanelClose receives CanClose as its starting value and may change it either way. The panel
// stays registered, so ShowPanel can bring it back.
bool TzefDockManager::ClosePanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  TzefDockTabNode* node = FLayout->FindTabNode(p->Id());
  if (!node && !FLayout->IsAutoHidden(p->Id())) return true;
  bool canClose = p->CanClose();
  if (OnPanelClose) OnPanelClose(this, p, canClose);
  if (!canClose) return false;
  RememberPanelPlace(p);
  // Looked up afresh because the OnPanelClose handler may have changed the layout.
  node = FLayout->FindTabNode(p->Id());
  if (node) {
    TzefDockSite* site = FLayout->SiteOf(node);
    // Marks the panel as closed while floating, which is what ShowPanel tests to float it again
    // instead of docking it.
    if (site && site->Floating()) p->LastPosition = dkFloat;
  }
  if (SameDockId(FFlyoutPanel, p->Id())) HideFlyout();
  FLayout->RemovePanel(p->Id());
  p->Detach();
  // The two halves of SyncAndReport are split so that OnPanelClosed is raised between them, ahead
  // of OnLayoutChanged.
  Synchronize();
  if (OnPanelClosed) OnPanelClosed(this, p);
  LayoutChanged();
  return true;
}

// A panel already in the layout is just activated. A closed one floats again only if it was
// floating when closed and has usable bounds; otherwise it joins its old group if that still
// exists, or goes to its remembered edge or the centre.
void TzefDockManager::ShowPanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  if (FLayout->FindTabNode(p->Id()) || FLayout->IsAutoHidden(p->Id())) {
    ActivatePanel(p->Id());
    return;
  }
  TzefDockTabNode* node = FLayout->FindTabNodeById(p->LastGroupId);
  if (p->LastPosition != dkFloat || p->LastFloatBounds.IsEmpty()) {
    if (node) FLayout->DockPanel(p->Id(), dkCenter, node, nullptr, -1, 0);
    else FLayout->DockPanel(p->Id(), IsEdge(p->LastPosition) ? p->LastPosition : dkCenter, nullptr, nullptr, -1, 0);
  } else if (p->LastFloatInner) {
    EnsureMainView();
    FLayout->FloatPanel(p->Id(), TzefDockInnerWindow::FitRect(p->LastFloatBounds, FMainView->FHost->LocalRect()),
                        true);
  } else {
    FLayout->FloatPanel(p->Id(), DockPlatform().ClampToDisplays(p->LastFloatBounds), false);
  }
  SyncAndReport();
}

// Refreshes just the affected group, window and captions instead of running Synchronize, because
// activation moves nothing. An auto-hidden panel has no node and is shown as a flyout; a closed
// one is left closed.
void TzefDockManager::ActivatePanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  if (TzefDockTabNode* node = FLayout->FindTabNode(p->Id())) {
    FLayout->ActivatePanel(p->Id());
    if (TzefDockTabGroup* g = FindGroupControl(p->Id())) g->Sync(*node);
    TzefDockSite* site = FLayout->SiteOf(node);
    if (TzefDockSiteView* v = site ? ViewOfSite(site->Id()) : nullptr) {
      if (v->FWindow && v->FWindow->Visible()) FmxActivateForm(v->FWindow);
      if (v->FInner) InnerWindowActivate(v->FInner);
    }
    UpdateInnerActive();
    RepaintGroups();
    UpdateWindowCaptions();
    CheckActivePanel();
  } else if (FLayout->IsAutoHidden(p->Id())) {
    ShowFlyout(p->Id(), false);
  }
}

// Picks the main area edge with the smallest gap. In an area of 1000 x 600, a group from 0, 0 to
// 250, 600 has gaps of 0 left, 750 right, 0 top and 0 bottom; the strict comparison keeps dkLeft
// on a tie, and ASize becomes the width, 250. For top and bottom it is the height.
TzefDockPosition TzefDockManager::NearestEdge(const TRectF& ARect, float& ASize) const {
  const TRectF a = MainAreaRect();
  TzefDockPosition best = dkLeft;
  float d = ARect.Left - a.Left;
  const std::pair<TzefDockPosition, float> others[] = {
      {dkRight, a.Right - ARect.Right}, {dkTop, ARect.Top - a.Top}, {dkBottom, a.Bottom - ARect.Bottom}};
  for (const auto& [pos, dist] : others)
    if (dist < d) best = pos, d = dist;
  ASize = (best == dkLeft || best == dkRight) ? ARect.Width() : ARect.Height();
  return best;
}

// Hides the whole group, not just the named panel, so a single member that does not allow it
// blocks the operation. Groups outside the main site are ignored.
void TzefDockManager::AutoHidePanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  TzefDockTabNode* node = FLayout->FindTabNode(p->Id());
  if (!node || FLayout->SiteOf(node) != FLayout->Main() || node->Count() == 0) return;
  for (const std::string& id : node->PanelsArray())
    if (TzefDockPanel* q = FindPanel(id); q && !q->CanAutoHide) return;
  TzefDockPosition side = dkLeft;
  float size = 240;
  if (TzefDockTabGroup* g = FindGroupControl(p->Id())) side = NearestEdge(g->BoundsRect(), size);
  FLayout->AutoHideGroup(node, side, size);
  SyncAndReport();
}

void TzefDockManager::PinPanel(const std::string& AId) {
  TzefDockPanel* p = RequirePanel(AId);
  // HandlePinClick passes FFlyoutPanel itself as AId, so the panel is looked up before the flyout
  // is hidden and only p->Id() is used afterwards.
  HideFlyout();
  TzefDockAutoHideRestore r;
  if (!FLayout->TakeAutoHideGroup(p->Id(), r) || r.PanelIds.empty()) return;
  const TRectF a = MainAreaRect();
  const float extent = (r.Side == dkLeft || r.Side == dkRight) ? a.Width() : a.Height();
  // Turns the stored size into a share of the main area: 240 of 1200 gives 0.2, while 240 of 300
  // would be 0.8 and is limited to 0.6. An area without extent falls back to 0.25.
  const double fraction = extent > 0 ? std::clamp(static_cast<double>(r.Size) / extent, 0.1, 0.6) : 0.25;
  // The first panel creates the group at the edge and the others join it as tabs in their stored
  // order. The requested panel is activated last, so later additions cannot take its place in
  // front.
  TzefDockTabNode* node = FLayout->DockPanel(r.PanelIds[0], r.Side, nullptr, nullptr, -1, fraction);
  for (size_t i = 1; i < r.PanelIds.size(); ++i) FLayout->DockPanel(r.PanelIds[i], dkCenter, node, nullptr, -1, 0);
  FLayout->ActivatePanel(p->Id());
  SyncAndReport();
}

bool TzefDockManager::SetDockedPanelWidth(const std::string& AId, float AWidth) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative widths.
  if (!(AWidth > 0) || IsPanelFloating(AId) || IsPanelAutoHidden(AId)) return false;
  TzefDockTabNode* node = FLayout->FindTabNode(LayoutId(AId));
  if (!node) return false;
  TzefDockSplitNode* parent = node->Parent();
  // A width can be set only where the group's direct parent lays its children out side by side.
  if (!parent || parent->Orientation != doHorizontal) return false;
  const int i = parent->IndexOf(node);
  if (i < 0) return false;
  // Replays a splitter drag in code, so the same begin, move and end order applies. The result is
  // empty if no view currently shows this split, which the next test catches.
  const std::vector<float> lengths = HandleSplitterBegin(parent);
  if (static_cast<int>(lengths.size()) != parent->Count()) return false;
  const size_t u = static_cast<size_t>(i);
  if (std::fabs(lengths[u] - AWidth) < 0.5f) return true;
  // Uses the splitter after the group, or the one before it for the last child, where the sign
  // flips. Going from 200 to 260 means +60 on the following splitter, or -60 on the preceding one.
  if (i < parent->Count() - 1) HandleSplitterMove(parent, i, lengths, AWidth - lengths[u]);
  else if (i >= 1) HandleSplitterMove(parent, i - 1, lengths, lengths[u] - AWidth);
  else return false;
  HandleSplitterEnd(parent);
  return true;
}

// ---- queries ------------------------------------------------------------------------------

bool TzefDockManager::IsPanelVisible(const std::string& AId) const {
  const std::string id = LayoutId(AId);
  return FLayout->FindTabNode(id) || FLayout->IsAutoHidden(id);
}

bool TzefDockManager::IsPanelAutoHidden(const std::string& AId) const { return FLayout->IsAutoHidden(LayoutId(AId)); }

bool TzefDockManager::IsPanelFloating(const std::string& AId) const {
  TzefDockTabNode* node = FLayout->FindTabNode(LayoutId(AId));
  TzefDockSite* site = node ? FLayout->SiteOf(node) : nullptr;
  return site && site->Floating();
}

bool TzefDockManager::IsPanelInner(const std::string& AId) const {
  TzefDockTabNode* node = FLayout->FindTabNode(LayoutId(AId));
  TzefDockSite* site = node ? FLayout->SiteOf(node) : nullptr;
  return site && site->Floating() && site->Inner();
}

TzefDockPanel* TzefDockManager::ActivePanel() {
  TzefDockTabNode* node = FLayout->FindTabNodeById(FLayout->ActiveGroupId());
  return node ? FindPanel(node->ActivePanel()) : nullptr;
}

TzefDockAutoHideStrip* TzefDockManager::AutoHideStrip(TzefDockPosition ASide) const {
  return IsEdge(ASide) ? FStrips[ASide] : nullptr;
}

int32_t TzefDockManager::GroupCount() const {
  size_t n = 0;
  for (TzefDockSiteView* v : AllViews()) n += v->FGroups.size();
  return static_cast<int32_t>(n);
}

int32_t TzefDockManager::SplitterCount() const {
  int32_t n = 0;
  for (TzefDockSiteView* v : AllViews())
    for (TzefDockSplitter* s : v->FSplitters) n += s->Visible() ? 1 : 0;
  return n;
}

int32_t TzefDockManager::FloatingWindowCount() const {
  return static_cast<int32_t>(
      std::count_if(FFloatViews.begin(), FFloatViews.end(), [](const auto& v) { return !v->FInner; }));
}

int32_t TzefDockManager::InnerWindowCount() const {
  return static_cast<int32_t>(
      std::count_if(FFloatViews.begin(), FFloatViews.end(), [](const auto& v) { return v->FInner != nullptr; }));
}

TzefDockFloatingWindow* TzefDockManager::FloatingWindow(int32_t AIndex) const {
  int32_t i = 0;
  for (const auto& v : FFloatViews)
    if (!v->FInner && i++ == AIndex) return v->FWindow;
  throw EArgumentOutOfRangeException("Kein schwebendes Fenster mit diesem Index.");
}

TzefDockInnerWindow* TzefDockManager::InnerWindow(int32_t AIndex) const {
  int32_t i = 0;
  for (const auto& v : FFloatViews)
    if (v->FInner && i++ == AIndex) return v->FInner;
  throw EArgumentOutOfRangeException("Kein inneres Fenster mit diesem Index.");
}

TzefDockSiteHost* TzefDockManager::MainSiteHost() {
  // Keeps EnsureMainView from running during teardown.
  if (FDestroyingManager) return nullptr;
  EnsureMainView();
  return FMainView->FHost;
}

// Goes from panel to node, site, view and finally control, and returns null as soon as one is
// missing, for example for a closed or auto-hidden panel.
TzefDockTabGroup* TzefDockManager::FindGroupControl(const std::string& APanelId) const {
  TzefDockTabNode* node = FLayout->FindTabNode(LayoutId(APanelId));
  TzefDockSite* site = node ? FLayout->SiteOf(node) : nullptr;
  TzefDockSiteView* v = site ? ViewOfSite(site->Id()) : nullptr;
  if (!v) return nullptr;
  auto it = v->FGroups.find(node->Id());
  return it == v->FGroups.end() ? nullptr : it->second;
}

bool TzefDockManager::IsActiveGroup(const std::string& AGroupId) {
  // This is the id given to FFlyoutNode, so the flyout's group is drawn as active without being
  // the layout's active group.
  if (SameDockId(AGroupId, "autohide")) return true;
  return !AGroupId.empty() && SameDockId(AGroupId, FLayout->ActiveGroupId());
}

// ---- handlers -----------------------------------------------------------------------------

void TzefDockManager::HandleGroupActivate(const std::string& AGroupId) { SetActiveGroup(AGroupId); }

void TzefDockManager::HandleTabActivate(const std::string& APanelId) { ActivatePanel(APanelId); }

void TzefDockManager::HandleTabClose(const std::string& APanelId) { ClosePanel(APanelId); }

void TzefDockManager::HandleTabDoubleClick(const std::string& APanelId) {
  TzefDockPanel* p = RequirePanel(APanelId);
  if (IsPanelFloating(p->Id())) {
    // DockPanelBack needs the explicit SyncAndReport, whereas FloatPanel does its own.
    DockPanelBack(p->Id());
    SyncAndReport();
  } else {
    FloatPanel(p->Id());
  }
}

void TzefDockManager::HandleTabReorder(const std::string& APanelId, int32_t ANewIndex) {
  const std::string id = LayoutId(APanelId);
  TzefDockTabNode* node = FLayout->FindTabNode(id);
  if (!node) return;
  // The node is reordered first because Sync takes the tab order from it. One group is affected,
  // so no full Synchronize is needed.
  node->Move(node->IndexOf(id), ANewIndex);
  if (TzefDockTabGroup* g = FindGroupControl(APanelId)) g->Sync(*node);
  LayoutChanged();
}

// Finds the view that shows the split and keeps it in FSplitView for the moves that follow.
// Returns the child lengths at the start of the drag, measured along the split's direction, or an
// empty list with FSplitView null if no view shows it.
std::vector<float> TzefDockManager::HandleSplitterBegin(TzefDockSplitNode* ASplit) {
  FSplitView = nullptr;
  for (TzefDockSiteView* v : AllViews()) {
    TRectF r;
    if (v->FArrangement.TryGetNodeRect(ASplit, r)) {
      FSplitView = v;
      return FArranger->ChildLengths(ASplit, ASplit->Orientation == doVertical ? r.Height() : r.Width());
    }
  }
  return {};
}

// ADelta is the total distance from the start of the drag, applied to the start lengths, so
// repeated moves do not add up rounding or limits.
void TzefDockManager::HandleSplitterMove(TzefDockSplitNode* ASplit, int32_t AIndex,
                                         const std::vector<float>& AStartLengths, float ADelta) {
  if (!FSplitView) return;
  FArranger->ResizeSplit(ASplit, AIndex, AStartLengths, ADelta);
  ArrangeView(FSplitView);
}

void TzefDockManager::HandleSplitterEnd(TzefDockSplitNode*) {
  FSplitView = nullptr;
  // Reported once at the end, so a drag does not raise OnLayoutChanged for its single moves.
  LayoutChanged();
}

void TzefDockManager::HandleSplitterReset(TzefDockSplitNode* ASplit, int32_t AIndex) {
  const std::vector<float> l = HandleSplitterBegin(ASplit);
  if (!FSplitView || AIndex < 0 || AIndex >= static_cast<int32_t>(l.size()) - 1) return;
  const size_t i = static_cast<size_t>(AIndex);
  // Evens out the two neighbours: lengths of 300 and 100 give a delta of 200 - 300 = -100, leaving
  // 200 each. AIndex therefore needs a child after it.
  FArranger->ResizeSplit(ASplit, AIndex, l, (l[i] + l[i + 1]) / 2 - l[i]);
  ArrangeView(FSplitView);
  FSplitView = nullptr;
  LayoutChanged();
}

void TzefDockManager::HandleSiteResized(const std::string& ASiteId) {
  // Resizes that arrive during a synchronization or teardown are ignored, since the views may be
  // only partly built or already going away.
  if (FInSync || !FLayout || FDestroyingManager) return;
  ArrangeView(ViewOfSite(ASiteId));
  // Inner windows live inside the main host, so a smaller host must pull them back within its
  // bounds.
  if (SameDockId(ASiteId, "main"))
    for (auto& v : FFloatViews)
      if (v->FInner) v->FInner->ClampToParent();
}

void TzefDockManager::HandlePinClick(const std::string& AGroupId, const std::string& APanelId) {
  // The same button works both ways: in a normal group it auto-hides the group, in the flyout it
  // docks the group again. The flyout case goes by FFlyoutPanel and ignores APanelId.
  if (!SameDockId(AGroupId, "autohide")) {
    if (!APanelId.empty()) AutoHidePanel(APanelId);
  } else if (!FFlyoutPanel.empty()) {
    PinPanel(FFlyoutPanel);
  }
}
