// The dock manager's auto-hide strips along the main site's edges and the flyout that slides
// out of them, driven by the 40 ms auto-hide timer.
#include <algorithm>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "ui/dock/zefDockManager.AutoHide.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.TabGroup.h"

namespace {
// Used both to shrink the main area in MainAreaRect and to size the strips in LayoutStrips, so the
// two always agree.
constexpr float kStrip = 30;
constexpr TzefDockPosition kEdges[] = {dkLeft, dkTop, dkRight, dkBottom};

}  // namespace

// The host's rectangle less one strip for each edge that has auto-hidden panels. An 800 by 600
// host with items on the left and bottom gives {30, 0, 800, 570}. Empty without a main view.
TRectF TzefDockManager::MainAreaRect() const {
  if (!FMainView || !FMainView->FHost) return {};
  TRectF r = FMainView->FHost->LocalRect();
  if (FLayout->AutoHideCount(dkLeft) > 0) r.Left += kStrip;
  if (FLayout->AutoHideCount(dkRight) > 0) r.Right -= kStrip;
  if (FLayout->AutoHideCount(dkTop) > 0) r.Top += kStrip;
  if (FLayout->AutoHideCount(dkBottom) > 0) r.Bottom -= kStrip;
  return r;
}

// Brings the strips in line with the layout. A strip is created when its edge first gets an item
// and is only hidden when the edge empties, so it can be used again.
void TzefDockManager::SyncAutoHideStrips() {
  if (!FMainView || !FMainView->FHost) return;
  for (TzefDockPosition edge : kEdges) {
    const int n = FLayout->AutoHideCount(edge);
    // A reference to the array slot, so the strip created below is stored in FStrips.
    TzefDockAutoHideStrip*& strip = FStrips[edge];
    if (n > 0) {
      if (!strip) {
        strip = new TzefDockAutoHideStrip(nullptr, this, edge);
        strip->SetParent(FMainView->FHost);
      }
      std::vector<TzefDockAutoHideTab> tabs;
      for (int i = 0; i < n; ++i) {
        const TzefDockAutoHideItem& item = FLayout->AutoHideItem(edge, i);
        TzefDockPanel* p = FindPanel(item.PanelId);
        // An item whose panel is not registered shows its id as the caption.
        tabs.push_back({item.PanelId, p ? p->Caption() : item.PanelId, item.GroupKey, {}});
      }
      strip->SetVisible(true);
      strip->SetTabs(tabs);
      strip->SetActivePanel(FFlyoutPanel);
    } else if (strip) {
      strip->SetVisible(false);
    }
  }
  // The panel may have been docked or closed in the meantime; its flyout must not outlive the
  // auto-hide entry.
  if (!FFlyoutPanel.empty() && !FLayout->IsAutoHidden(FFlyoutPanel)) HideFlyout();
}

// The strips leave the corners free. With left and top in use on an 800 by 600 host, the left
// strip is 30 by 570 at (0, 30) and the top one 770 by 30 at (30, 0).
void TzefDockManager::LayoutStrips() {
  if (!FMainView || !FMainView->FHost) return;
  const TRectF h = FMainView->FHost->LocalRect();
  auto used = [this](TzefDockPosition e) { return FLayout->AutoHideCount(e) > 0 ? kStrip : 0.0f; };
  const float t = used(dkTop), b = used(dkBottom), l = used(dkLeft), r = used(dkRight);
  auto place = [this](TzefDockPosition e, float x, float y, float w, float hh) {
    if (TzefDockAutoHideStrip* s = FStrips[e]; s && s->Visible()) s->SetBounds(x, y, w, hh);
  };
  place(dkLeft, 0, t, kStrip, h.Height() - t - b);
  place(dkRight, h.Width() - kStrip, t, kStrip, h.Height() - t - b);
  place(dkTop, l, 0, h.Width() - l - r, kStrip);
  place(dkBottom, l, h.Height() - kStrip, h.Width() - l - r, kStrip);
}

// Shows the panel through FFlyoutNode, a tab node that holds just this panel, and FFlyoutGroup,
// which is synchronised from it. Ids that are not auto-hidden are ignored, and a flyout already
// showing the panel is left as it is, so its slide does not restart.
void TzefDockManager::ShowFlyout(const std::string& APanelId, bool AAnimate) {
  const std::string id = LayoutId(APanelId);
  TzefDockPosition side;
  if (!FMainView || !FMainView->FHost || !FLayout->IsAutoHidden(id, side)) return;
  if (FFlyout && FFlyout->Visible() && SameDockId(FFlyoutPanel, id)) return;
  // Takes the previous panel out of the shared group before the new one goes in.
  HideFlyout();
  if (!FFlyout) {
    FFlyout = new TzefDockFlyout(nullptr, this);
    FFlyout->SetParent(FMainView->FHost);
    FFlyoutGroup = new TzefDockTabGroup(nullptr, this);
    FFlyoutGroup->SetParent(FFlyout);
  }
  // Stands when no item matches; otherwise the loop takes the size stored with the item.
  FFlyoutSize = 240;
  for (int i = 0; i < FLayout->AutoHideCount(side); ++i)
    if (SameDockId(FLayout->AutoHideItem(side, i).PanelId, id)) FFlyoutSize = FLayout->AutoHideItem(side, i).Size;
  while (FFlyoutNode->Count() > 0) FFlyoutNode->Remove(FFlyoutNode->GetPanel(0));
  FFlyoutNode->Insert(FFlyoutNode->Count(), id);
  FFlyoutNode->Activate(id);
  FFlyoutPanel = id;
  FFlyoutSide = side;
  FFlyout->SetSide(side);
  FFlyoutGroup->SetShowPin(true);
  FFlyoutGroup->SetPinIsFlyout(true);
  FFlyoutGroup->Sync(*FFlyoutNode);
  // From 0 the timer slides the flyout out. Without a timer nothing would enlarge it, so it starts
  // at full size.
  FFlyoutShown = (AAnimate && FAutoHideTimer) ? 0 : FFlyoutSize;
  FFlyout->SetVisible(true);
  // Needs FFlyoutPanel set and the flyout visible, or it returns without placing anything.
  LayoutFlyout();
  if (FStrips[side]) FStrips[side]->SetActivePanel(id);
  FLeaveSince = 0;
  if (FAutoHideTimer) FAutoHideTimer->SetEnabled(true);
  // LayoutFlyout has raised the flyout, so a visible drop overlay must be raised above it again.
  if (FMainView->FOverlay && FMainView->FOverlay->Visible()) FMainView->FOverlay->BringToFront();
}

void TzefDockManager::ShowAutoHidePanel(const std::string& AId) { ShowFlyout(AId, false); }

void TzefDockManager::HideAutoHidePanel() { HideFlyout(); }

void TzefDockManager::HideFlyout() {
  if (!FFlyout || FFlyoutPanel.empty()) return;
  // Detached only while its control still sits in the flyout; content that has already moved to
  // another group stays there.
  if (TzefDockPanel* p = FindPanel(FFlyoutPanel);
      p && p->DockControl() && p->DockControl()->Parent() == FFlyoutGroup->ContentHost())
    p->Detach();
  while (FFlyoutNode->Count() > 0) FFlyoutNode->Remove(FFlyoutNode->GetPanel(0));
  FFlyoutGroup->Sync(*FFlyoutNode);
  FFlyout->SetVisible(false);
  // An empty id is what marks the flyout as closed for the timer, the layout and the resize
  // handler.
  FFlyoutPanel.clear();
  for (TzefDockAutoHideStrip* s : FStrips)
    if (s) s->SetActivePanel("");
}

// The group keeps its full size and is shifted, so it slides instead of being squeezed. On the
// left with full 240 and shown 48, the flyout is 48 wide and the group runs from -192 to 43; 5
// units stay free on the side facing the main area.
void TzefDockManager::LayoutFlyout() {
  if (!FFlyout || !FFlyout->Visible() || FFlyoutPanel.empty()) return;
  const TRectF a = MainAreaRect();
  const bool across = FFlyoutSide == dkLeft || FFlyoutSide == dkRight;
  const float extent = across ? a.Width() : a.Height();
  // Caps the flyout at 90 % of the main area without changing the wanted size, which applies again
  // once there is room.
  const float full = std::min(FFlyoutSize, extent * 0.9f);
  const float shown = std::min(FFlyoutShown, full);
  TRectF g;
  switch (FFlyoutSide) {
    case dkTop:
      FFlyout->SetBounds(a.Left, a.Top, a.Width(), shown);
      g = {0, shown - full, a.Width(), shown - 5};
      break;
    case dkRight:
      FFlyout->SetBounds(a.Right - shown, a.Top, shown, a.Height());
      g = {5, 0, full, a.Height()};
      break;
    case dkBottom:
      FFlyout->SetBounds(a.Left, a.Bottom - shown, a.Width(), shown);
      g = {0, 5, a.Width(), full};
      break;
    default:
      FFlyout->SetBounds(a.Left, a.Top, shown, a.Height());
      g = {shown - full, 0, shown - 5, a.Height()};
      break;
  }
  FFlyoutGroup->SetBounds(g.Left, g.Top, g.Width(), g.Height());
  FFlyout->BringToFront();
}

bool TzefDockManager::FlyoutHasFocus() {
  TControl* f = FmxFocusedControl(HostForm());
  for (TFmxObject* o = f; o; o = o->Parent())
    if (o == FFlyout) return true;
  return false;
}

// One timer step: opens a hovered panel after 350 ms, advances the slide, then decides whether the
// flyout closes.
void TzefDockManager::AutoHideTick() {
  const uint32_t now = TFmxClock::TickCount();
  if (!FHoverPanel.empty() && !SameDockId(FHoverPanel, FFlyoutPanel) && now - FHoverSince >= 350)
    ShowFlyout(FHoverPanel, true);
  if (!FFlyoutPanel.empty()) {
    if (FFlyoutShown < FFlyoutSize) {
      // At least 24 units a step. Size 240 grows by 48 and is out after five ticks; size 100 goes
      // 24, 48, 72, 96, 100.
      FFlyoutShown = std::min(FFlyoutSize, FFlyoutShown + std::max(24.0f, FFlyoutSize / 5));
      LayoutFlyout();
    }
    if (FDragging || (FFlyout && FFlyout->IsResizing())) {
      FLeaveSince = 0;
    } else {
      const TPointF p = DockPlatform().MouseScreenPos();
      bool inside = FFlyout && FFlyout->Visible() && DockRectContains(FmxScreenRect(*FFlyout), p);
      if (TzefDockAutoHideStrip* s = FStrips[FFlyoutSide]; !inside && s && s->Visible())
        inside = DockRectContains(FmxScreenRect(*s), p);
      // Keyboard focus in the flyout keeps it open wherever the pointer is.
      if (!inside) inside = FlyoutHasFocus();
      // Zero means the pointer has not left. The first tick outside stores the time, and the
      // flyout closes once 700 ms have passed without a return.
      if (inside) FLeaveSince = 0;
      else if (FLeaveSince == 0) FLeaveSince = now;
      else if (now - FLeaveSince >= 700) HideFlyout();
    }
  }
  // With nothing open or hovered the timer stops itself; ShowFlyout and HandleAutoHideHover start
  // it again.
  if (FFlyoutPanel.empty() && FHoverPanel.empty() && FAutoHideTimer) FAutoHideTimer->SetEnabled(false);
}

// An empty id ends the hover. It only cancels a pending opening; an open flyout is closed by the
// timer.
void TzefDockManager::HandleAutoHideHover(const std::string& APanelId) {
  if (APanelId.empty()) {
    FHoverPanel.clear();
    return;
  }
  // Moving within the same tab must not restart the 350 ms wait.
  if (SameDockId(APanelId, FHoverPanel)) return;
  FHoverPanel = APanelId;
  FHoverSince = TFmxClock::TickCount();
  if (FAutoHideTimer) FAutoHideTimer->SetEnabled(true);
}

void TzefDockManager::HandleAutoHideClick(const std::string& APanelId) {
  // Otherwise the timer would reopen the panel that this click closes.
  FHoverPanel.clear();
  if (!SameDockId(APanelId, FFlyoutPanel)) ShowFlyout(APanelId, true);
  else HideFlyout();
}

void TzefDockManager::HandleFlyoutResize(float ASize) {
  if (FFlyoutPanel.empty()) return;
  const TRectF a = MainAreaRect();
  const float extent = (FFlyoutSide == dkLeft || FFlyoutSide == dkRight) ? a.Width() : a.Height();
  // The inner max keeps the upper bound from dropping below 60, which std::clamp requires. An
  // extent of 800 allows 60 to 720, an extent of 50 only 60.
  const float size = std::clamp(ASize, 60.0f, std::max(60.0f, extent * 0.9f));
  FFlyoutSize = size;
  // Set along with the size, so the timer does not animate towards it.
  FFlyoutShown = size;
  FLayout->SetAutoHideSize(FFlyoutPanel, size);
  LayoutFlyout();
}
