// The dock manager's drag and drop of tabs: the site under the pointer, the drop indicators and
// preview, the ghost window, and the drop itself one event-loop turn after the release.
#include <algorithm>

#include "platform/fmx/zefFmx.Focus.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.Indicators.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/zefDockManager.TabGroup.h"

// Starts a drag, which then runs through HandleDragMove to HandleDragEnd. Each move computes a
// drop target from the pointer and shows it as overlay, preview or ghost window; the end computes
// it once more, removes the feedback and queues ExecutePendingDrop. FDragging guards the move and
// end handlers, and FDragPanelId names the panel that ComputeDropTarget and ViewAt work for. Ids
// with no registered panel start nothing.
void TzefDockManager::HandleDragBegin(const std::string& APanelId, TPointF AScreenPos) {
  TzefDockPanel* p = FindPanel(APanelId);
  if (!p) return;
  FDragging = true;
  FDragPanelId = p->Id();
  FDragFloatSize = {420, 320};
  // A floating window takes the size of the panel's present group within limits: a group of 1200
  // by 150 gives 900 by 180.
  if (TzefDockTabGroup* g = FindGroupControl(p->Id()))
    FDragFloatSize = {std::clamp(g->Width(), 240.0f, 900.0f), std::clamp(g->Height(), 180.0f, 700.0f)};
  HandleDragMove(AScreenPos);
}

void TzefDockManager::HandleDragMove(TPointF AScreenPos) {
  if (!FDragging) return;
  FDragTarget = ComputeDropTarget(AScreenPos);
  UpdateDragFeedback(FDragTarget);
}

void TzefDockManager::HandleDragEnd(TPointF AScreenPos, bool ACancel) {
  if (!FDragging) return;
  TzefDockDropTarget target;
  // Computed before the feedback ends and the panel id is cleared, since the target depends on
  // that id.
  if (!ACancel) target = ComputeDropTarget(AScreenPos);
  // Runs while FDragging is still set, so a focus change raised by activating the form is ignored
  // by FocusChanged.
  EndDragFeedback();
  FDragging = false;
  FPendingDropPanel = FDragPanelId;
  FDragPanelId.clear();
  if (ACancel || !target.Valid) return;
  FPendingDrop = target;
  // One queued call is enough: a second drop before it runs replaces FPendingDrop and the panel,
  // and the call reads the latest values.
  if (FDropQueued) return;
  FDropQueued = true;
  TThread::ForceQueue(this, [this] { ExecutePendingDrop(); });
}

// Finds the topmost site under the pointer: floating windows, then inner windows, then the main
// site. Null means the pointer is over none of them.
TzefDockSiteView* TzefDockManager::ViewAt(TPointF AScreenPos) {
  TzefDockTabNode* source = FLayout->FindTabNode(FDragPanelId);
  TzefDockSite* sourceSite = source ? FLayout->SiteOf(source) : nullptr;
  // The window of the dragged panel when it is its only panel: it moves away with the drop.
  auto skipped = [&](TzefDockSiteView* v) {
    return sourceSite && SameDockId(sourceSite->Id(), v->FSiteId) && sourceSite->PanelCount() == 1;
  };
  // Activated views are moved to the end of the list, so walking backwards meets the last
  // activated window first.
  for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
    TzefDockSiteView* v = it->get();
    if (!v->FWindow || !v->FHost || !v->FWindow->Visible() || FmxIsMinimized(v->FWindow) || skipped(v)) continue;
    if (DockRectContains(FmxScreenRect(*v->FHost), AScreenPos)) return v;
  }
  // Inner windows and the main site lie in the host form, so neither can be hit while it is
  // hidden.
  TCommonCustomForm* form = HostForm();
  if (!FMainView || !form || !form->Visible()) return nullptr;
  for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
    TzefDockSiteView* v = it->get();
    if (!v->FInner || !v->FInner->Visible() || skipped(v)) continue;
    if (DockRectContains(FmxScreenRect(*v->FInner), AScreenPos)) return v;
  }
  if (FMainView->FHost && DockRectContains(FmxScreenRect(*FMainView->FHost), AScreenPos)) return FMainView.get();
  return nullptr;
}

// Creates the view's overlay hidden on first use. ComputeDropTarget configures it and tests hits
// on it before it is ever shown.
TzefDockIndicatorOverlay* TzefDockManager::EnsureOverlay(TzefDockSiteView* AView) {
  if (!AView->FOverlay) {
    AView->FOverlay = new TzefDockIndicatorOverlay(nullptr, this);
    AView->FOverlay->SetVisible(false);
    AView->FOverlay->SetParent(AView->FHost);
  }
  return AView->FOverlay;
}

// Decides in a fixed order: a site indicator, a group indicator, a tab header, and otherwise
// floating. It also configures the overlay of the view under the pointer, because the hit test
// depends on that set-up.
TzefDockDropTarget TzefDockManager::ComputeDropTarget(TPointF AScreenPos) {
  TzefDockDropTarget t;
  t.ScreenPos = AScreenPos;
  TzefDockPanel* panel = FindPanel(FDragPanelId);
  t.Valid = panel != nullptr;
  t.Float = true;
  if (!panel) return t;
  TzefDockSiteView* view = ViewAt(AScreenPos);
  if (!view || !view->FHost) {
    // Away from all sites the panel can only float, so the drop is valid only if it may.
    t.Valid = panel->CanFloat;
    return t;
  }
  TzefDockSite* site = FLayout->FindSite(view->FSiteId);
  TzefDockTabNode* source = FLayout->FindTabNode(panel->Id());
  TzefDockSite* sourceSite = source ? FLayout->SiteOf(source) : nullptr;
  const TPointF l = FmxScreenToLocal(*view->FHost, AScreenPos);
  TzefDockTabGroup* group = nullptr;
  for (auto& [id, g] : view->FGroups)
    if (g->Visible() && DockRectContains(g->BoundsRect(), l)) {
      group = g;
      break;
    }
  TzefDockIndicatorOverlay* overlay = EnsureOverlay(view);
  // If the dragged panel is all the site contains, docking it at an edge of that site would change
  // nothing.
  const bool showSite = !(sourceSite && sourceSite == site && site->PanelCount() == 1);
  if (group) {
    // True for the group whose only tab is the dragged one; it cannot be split against itself.
    const bool ownOnly = source && SameDockId(group->GroupId(), source->Id()) && source->Count() == 1;
    overlay->Configure(true, group->BoundsRect(), !ownOnly, showSite);
  } else if (site && !site->Root()) {
    overlay->Configure(true, view->FHost->LocalRect(), false, false);
  } else {
    overlay->Configure(false, {}, false, showSite);
  }
  t.SiteId = view->FSiteId;
  const TzefDockIndicatorHit hit = overlay->HitTestAt(l);
  if (hit.Kind == ikSite) {
    t.Float = false;
    t.GroupId.clear();
    t.Position = hit.Position;
    return t;
  }
  if (hit.Kind == ikGroup) {
    t.Float = false;
    // Over an empty site there is no group; the id stays empty and the drop goes to the site
    // itself.
    if (group) t.GroupId = group->GroupId();
    t.Position = hit.Position;
    return t;
  }
  if (group) {
    const TPointF gp = group->AbsoluteToLocal(view->FHost->LocalToAbsolute(l));
    if (DockRectContains(group->HeaderRect(), gp)) {
      t.Float = false;
      t.GroupId = group->GroupId();
      t.Position = dkCenter;
      t.Index = group->InsertIndexAt(gp);
      // The index counts the tabs without the dragged one. Moving A in A, B, C to the gap before C
      // gives 2 from the header, but 1 once A is taken out, which makes B, A, C.
      if (source && SameDockId(group->GroupId(), source->Id()) && source->IndexOf(panel->Id()) < t.Index) --t.Index;
      return t;
    }
  }
  t.Float = true;
  t.Valid = panel->CanFloat;
  return t;
}

void TzefDockManager::UpdateDragFeedback(const TzefDockDropTarget& ATarget) {
  TzefDockSiteView* target = ATarget.SiteId.empty() ? nullptr : ViewOfSite(ATarget.SiteId);
  // Only the view under the pointer keeps its overlay.
  for (TzefDockSiteView* v : AllViews())
    if (v != target && v->FOverlay && v->FOverlay->Visible()) v->FOverlay->SetVisible(false);
  if (target && target->FHost) {
    TzefDockIndicatorOverlay* overlay = EnsureOverlay(target);
    overlay->BringToFront();
    TzefDockIndicatorHit hot = TzefDockIndicatorHit::None();
    bool hasPreview = false, hasInsertion = false;
    TRectF preview, insertion;
    const TRectF h = target->FHost->LocalRect();
    bool groupFound = false;
    if (ATarget.Valid && !ATarget.Float) {
      hasPreview = true;
      auto it = ATarget.GroupId.empty() ? target->FGroups.end() : target->FGroups.find(ATarget.GroupId);
      if (it != target->FGroups.end()) {
        groupFound = true;
        TzefDockTabGroup* g = it->second;
        preview = g->BoundsRect();
        // A negative index is a drop on an indicator; any other is a place among the tabs and gets
        // an insertion mark.
        if (ATarget.Index < 0) {
          hot = TzefDockIndicatorHit::Make(ikGroup, ATarget.Position);
        } else {
          hasInsertion = true;
          insertion = g->InsertMarkRect(ATarget.Index);
          // The mark is relative to the group, while the overlay covers the whole host, so the
          // group's position is added.
          insertion = {insertion.Left + g->Left(), insertion.Top + g->Top(), insertion.Right + g->Left(),
                       insertion.Bottom + g->Top()};
        }
      } else {
        preview = h;
        hot = ATarget.Position == dkCenter ? TzefDockIndicatorHit::Make(ikGroup, dkCenter)
                                           : TzefDockIndicatorHit::Make(ikSite, ATarget.Position);
      }
      if (groupFound || ATarget.Position != dkCenter) {
        // A split takes half of a group but a quarter of a site. For dkRight on an 800 wide host
        // the preview runs from 600 to 800; for dkLeft on a group from 100 to 500 it runs from 100
        // to 300. dkCenter keeps the full rectangle.
        const float f = groupFound ? 0.5f : 0.25f;
        switch (ATarget.Position) {
          case dkTop: preview.Bottom = preview.Top + preview.Height() * f; break;
          case dkLeft: preview.Right = preview.Left + preview.Width() * f; break;
          case dkRight: preview.Left = preview.Right - preview.Width() * f; break;
          case dkBottom: preview.Top = preview.Bottom - preview.Height() * f; break;
          default: break;
        }
      }
    }
    overlay->SetFeedback(hot, hasPreview, preview, hasInsertion, insertion);
    if (!overlay->Visible()) {
      // Sized when it appears; while it is visible, ArrangeView keeps it as large as the host.
      overlay->SetBounds(0, 0, target->FHost->Width(), target->FHost->Height());
      overlay->SetVisible(true);
    }
    overlay->BringToFront();
  }
  if (ATarget.Valid && ATarget.Float && DockPlatform().SupportsGhostWindow()) {
    if (!FGhost) {
      FGhost = new TzefDockGhostWindow(this);
      // Tells the manager when the ghost window is freed from elsewhere, so FGhost does not
      // dangle.
      FGhost->FreeNotification(this);
      DockPlatform().AttachFloatingWindow(FGhost, HostForm());
    }
    FGhost->ShowAt(FloatRectAt(ATarget.ScreenPos));
    return;
  }
  if (FGhost) FGhost->HideGhost();
}

// Places the window so that the pointer lies 40 across and 14 down from its corner. A pointer at
// (500, 300) with 420 by 320 gives {460, 286, 880, 606}.
TRectF TzefDockManager::FloatRectAt(TPointF AScreenPos) const {
  TSizeF s = FDragFloatSize;
  // Sizes from HandleDragBegin are at least 240 by 180, so this only catches a size no drag has
  // set.
  if (s.Width < 150 || s.Height < 100) s = {420, 320};
  return {AScreenPos.X - 40, AScreenPos.Y - 14, AScreenPos.X - 40 + s.Width, AScreenPos.Y - 14 + s.Height};
}

void TzefDockManager::EndDragFeedback() {
  for (TzefDockSiteView* v : AllViews())
    if (v->FOverlay && v->FOverlay->Visible()) v->FOverlay->SetVisible(false);
  if (FGhost && FGhost->Visible()) {
    // Once the ghost is hidden the host form is activated again, unless it already is the active
    // form.
    FGhost->HideGhost();
    TCommonCustomForm* f = HostForm();
    if (f && f->Visible() && FmxActiveForm() != f) FmxActivateForm(f);
  }
}

void TzefDockManager::ExecutePendingDrop() {
  // Cleared first, so a drop made from here on can be queued again.
  FDropQueued = false;
  const TzefDockDropTarget t = FPendingDrop;
  // Panel, site and group are looked up again by id, because each may have gone since the release.
  TzefDockPanel* panel = FindPanel(FPendingDropPanel);
  if (!panel || !t.Valid) return;
  if (!t.Float) {
    TzefDockSite* site = FLayout->FindSite(t.SiteId);
    if (!site) return;
    // Without an anchor group the panel is docked relative to the site as a whole.
    TzefDockTabNode* anchor = t.GroupId.empty() ? nullptr : FLayout->FindTabNodeById(t.GroupId);
    FLayout->DockPanel(panel->Id(), t.Position, anchor, site, t.Index, 0);
    Synchronize();
    LayoutChanged();
    return;
  }
  const TRectF r = FloatRectAt(t.ScreenPos);
  // With InnerFloating a release over the main site makes an inner window. Its corner is converted
  // to the host's coordinates and the size is kept; anywhere else a separate window is made.
  if (InnerFloating && FMainView && FMainView->FHost &&
      DockRectContains(FmxScreenRect(*FMainView->FHost), t.ScreenPos)) {
    const TPointF tl = FmxScreenToLocal(*FMainView->FHost, {r.Left, r.Top});
    FloatPanelInside(panel->Id(), {tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height()});
  } else {
    FloatPanel(panel->Id(), r);
  }
}

// Answers for the panel in FDragPanelId and, like a move, may create and configure the overlay
// under the point.
TzefDockDropTarget TzefDockManager::DropTargetAt(TPointF AScreenPos) { return ComputeDropTarget(AScreenPos); }
