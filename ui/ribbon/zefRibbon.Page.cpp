/*
 * Arranges a page's groups from left to right and, when they are too wide together, chooses a
 * narrower form for some of them. UpdateLayout measures each group, decides all forms on paper and
 * only then applies them to the controls. Resized, ChildrenChanged, EnsureLaidOut and the timer
 * all lead to it, and the width it records tells Resized and EnsureLaidOut whether a new pass is
 * due. It also leaves the list of groups from which the overflow menu is filled when that menu
 * opens.
 */
#include "ui/ribbon/zefRibbon.Page.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fmx/zefFmx.Clock.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Group.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

TZefRibbonPage::TZefRibbonPage(TComponent* AOwner) : TControl(AOwner) {
  FDeferredLayoutTimer = new TClockTimer(this);
  FDeferredLayoutTimer->SetEnabled(false);
  FDeferredLayoutTimer->SetInterval(32);
  FDeferredLayoutTimer->OnTimer = [this](TClockTimer* ATimer) {
    ATimer->SetEnabled(false);
    UpdateLayout();
  };
  SetBounds(0, 0, 600, 96);
  // The last group stays even when it is wider than the page, so what sticks out has to be
  // clipped.
  SetClipChildren(true);
}

TZefRibbonPage::~TZefRibbonPage() { BeginDestroy(); }

TZefRibbon* TZefRibbonPage::Ribbon() const {
  for (TFmxObject* p = Parent(); p; p = p->Parent())
    if (auto* r = dynamic_cast<TZefRibbon*>(p)) return r;
  return nullptr;
}

void TZefRibbonPage::TabChanged() {
  // A wider or narrower tab can move others into or out of the overflow.
  if (TZefRibbon* r = Ribbon()) r->TabsChanged();
}

void TZefRibbonPage::SetCaption(std::string AValue) {
  if (AValue == FCaption) return;
  FCaption = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetGlyph(std::string AValue) {
  if (AValue == FGlyph) return;
  FGlyph = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetImageIndex(int32_t AValue) {
  if (AValue == FImageIndex) return;
  FImageIndex = AValue;
  TabChanged();
}

void TZefRibbonPage::SetShortCutHint(std::string AValue) {
  if (AValue == FShortCutHint) return;
  FShortCutHint = std::move(AValue);
  TabChanged();
}

void TZefRibbonPage::SetTabEnabled(bool AValue) {
  if (AValue == FTabEnabled) return;
  FTabEnabled = AValue;
  TabChanged();
}

void TZefRibbonPage::SetTabIndex(int32_t AValue) {
  FTabIndex = AValue;
  if (TControl* p = ParentControl()) p->Repaint();
}

void TZefRibbonPage::SetTabVisible(bool AValue) {
  FTabVisible = AValue;
  if (TZefRibbon* r = Ribbon()) r->RefreshPages();
}

void TZefRibbonPage::SetReduceGroups(bool AValue) {
  if (AValue == FReduceGroups) return;
  FReduceGroups = AValue;
  UpdateLayout();
}

void TZefRibbonPage::UpdateLayout() {
  // Placing groups and parenting buttons below can call back through ChildrenChanged; the flag
  // turns those nested calls into no-ops.
  if (Destroying() || FLayingOut) return;
  FLayingOut = true;
  if (FDeferredLayoutTimer) FDeferredLayoutTimer->SetEnabled(false);
  enum TForm { fFull, fSmall, fCollapsed, fHidden };
  struct TEntry {
    TZefRibbonGroup* Group;
    TForm Form;
    int32_t Order, Priority;
    float Width;
    float FullWidth, SmallWidth;  // SmallWidth 0: no narrower small form
  };
  std::vector<TEntry> entries;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* g = dynamic_cast<TZefRibbonGroup*>(Children(i));
    // Groups the application hid take no part.
    if (!g || (!g->Visible() && !g->FOverflowHidden)) continue;
    const auto order = static_cast<int32_t>(entries.size());
    // Every layout starts with all groups shown in full, so they come back as soon as they fit.
    g->SetSmallForm(false);
    const float w = g->PreferredWidth();
    entries.push_back({g, fFull, order, g->EffectivePriority(order + 1), w, w, 0});
  }
  // Reads the current Form and Width of the entries, so each call reflects the choices made so
  // far. Full groups of 100, 80 and 60 need 6 + 102 + 82 + 62 = 252.
  const auto required = [&] {
    float r = 6;
    for (const TEntry& e : entries)
      if (e.Form != fHidden) r += e.Width + 2;
    return r;
  };
  // The highest priority goes first; on ties the one further right.
  std::vector<TEntry*> byPriority;
  // These pointers refer into entries, which must not grow or be reordered from here on.
  for (TEntry& e : entries) byPriority.push_back(&e);
  std::stable_sort(byPriority.begin(), byPriority.end(), [](const TEntry* A, const TEntry* B) {
    return A->Priority != B->Priority ? A->Priority > B->Priority : A->Order > B->Order;
  });
  if (FReduceGroups) {
    const auto take = [](TEntry* AEntry, TForm AForm, float AWidth) {
      AEntry->Form = AForm;
      AEntry->Width = AWidth;
    };
    for (TEntry* e : byPriority) {
      if (required() <= Width()) break;
      // The small form is switched on only to measure it; the placing loop applies the form
      // finally chosen.
      e->Group->SetSmallForm(true);
      const float w = e->Group->PreferredWidth();
      e->Group->SetSmallForm(false);
      // A group of one large button is no narrower with a small one.
      if (w < e->FullWidth - 0.5f) {
        e->SmallWidth = w;
        take(e, fSmall, w);
      }
    }
    for (TEntry* e : byPriority) {
      // Runs only if small forms were not enough, and stops at the first fit. It takes full and
      // small groups alike, in the same priority order.
      if (required() <= Width()) break;
      take(e, fCollapsed, e->Group->CollapsedButton()->PreferredWidth());
    }
    // The room the collapsed groups left goes back to the groups first in priority: each takes
    // the largest form that still fits.
    for (auto it = byPriority.rbegin(); it != byPriority.rend(); ++it) {
      // Example for a width of 300: A is 200 full and 180 small, B is 150 full, 140 small and 60
      // collapsed, and B gives way first. Both small need 330, so B collapses and 250 are used. A
      // then returns to full at 270; B would need 360 full or 350 small, so its collapsed form is
      // restored.
      TEntry* e = *it;
      const TForm form = e->Form;
      const float width = e->Width;
      if (form == fFull) continue;
      take(e, fFull, e->FullWidth);
      if (required() <= Width()) continue;
      if (form == fCollapsed && e->SmallWidth > 0) {
        take(e, fSmall, e->SmallWidth);
        if (required() <= Width()) continue;
      }
      take(e, form, width);
    }
  }
  // Without room for every group even so: the rightmost by priority go behind the overflow
  // button (hidden outright when the page does not reduce); one group always stays.
  constexpr float kOverflowWidth = 30;
  size_t shown = entries.size();
  bool overflow = false;
  for (TEntry* e : byPriority) {
    // Once one group is hidden, the overflow button needs room too. At width 300 with 310
    // required, hiding a group of 50 leaves 258, plus 32 for the button makes 290, which fits.
    const float need = required() + (overflow ? kOverflowWidth + 2 : 0);
    if (shown <= 1 || need <= Width()) break;
    e->Form = fHidden;
    overflow = FReduceGroups;
    --shown;
  }
  FScrollOffset = 0;
  FOverflowGroups.clear();
  float x = 4;
  for (TEntry& e : entries) {
    TZefRibbonGroup* g = e.Group;
    TZefRibbonMenuButton* button = g->CollapsedButtonIfAny();
    g->SetSmallForm(e.Form == fSmall);
    g->FCollapsed = e.Form == fCollapsed;
    if (button && e.Form != fCollapsed) {
      // A group that is no longer collapsed loses its button, so a menu still open is closed
      // first.
      if (TZefRibbonPopupMenu* menu = g->CollapsedMenu(); menu && menu->Visible()) menu->CloseMenu(false);
      button->SetVisible(false);
    }
    if (e.Form == fFull || e.Form == fSmall) {
      g->FOverflowHidden = false;
      g->SetVisible(true);
      g->SetHitTest(true);
      g->SetBounds(x, 0, e.Width, Height() - 1);
      g->UpdateLayout();
      // Advances by the width the group has after its own layout, which may differ from the
      // planned one.
      x += g->Width() + 2;
      continue;
    }
    // Marks the group as hidden by the layout, not by the application. Without the flag the next
    // pass would skip it and it could never come back.
    g->FOverflowHidden = true;
    g->SetVisible(false);
    g->SetHitTest(false);
    if (e.Form == fCollapsed) {
      if (button->Parent() != this) button->SetParent(this);
      button->SetBounds(x, 2, e.Width, std::max(24.0f, Height() - 5));
      button->SetVisible(true);
      x += e.Width + 2;
    } else if (overflow) {
      FOverflowGroups.push_back(g);
    }
  }
  if (overflow && !FOverflowButton) {
    FOverflowButton = new TZefRibbonMenuButton(this);
    FOverflowButton->SetLayout(blLarge);
    FOverflowButton->SetShowCaption(false);
    FOverflowButton->SetGlyph("more_horizontal");
    FOverflowButton->SetLargeWidthMode(bwmManual);
    FOverflowButton->SetLargeWidth(kOverflowWidth);
    FOverflowMenu = new TZefRibbonPopupMenu(FOverflowButton);
    FOverflowMenu->SetVisible(false);
    FOverflowButton->SetDropDownControl(FOverflowMenu);
    // The menu is filled each time it is about to open, so it matches the latest layout.
    FOverflowButton->OnDropDownOpening = [this](TControl*) { FillOverflowMenu(); };
    FOverflowButton->SetParent(this);
  }
  if (FOverflowButton) {
    if (overflow) {
      std::string hint;
      for (TZefRibbonGroup* g : FOverflowGroups) hint += (hint.empty() ? "" : ", ") + ZefRibbonDisplayCaption(g->Caption());
      FOverflowButton->SetHint(hint);
      FOverflowButton->SetBounds(x, 2, kOverflowWidth, std::max(24.0f, Height() - 5));
    } else if (FOverflowMenu->Visible()) {
      FOverflowMenu->CloseMenu(false);
    }
    FOverflowButton->SetVisible(overflow);
  }
  FLastLaidOutWidth = Width();
  FLastLaidOutHeight = Height();
  FLayingOut = false;
  Repaint();
}

// One item per group behind the overflow button, each opening the group's own menu.
void TZefRibbonPage::FillOverflowMenu() {
  // Refilling deletes the old items, which must not happen while the menu is showing them.
  if (FOverflowMenu->Visible()) return;
  while (FOverflowMenu->ChildrenCount() > 0) delete FOverflowMenu->Children(FOverflowMenu->ChildrenCount() - 1);
  float width = 200;
  for (TZefRibbonGroup* g : FOverflowGroups) {
    auto* item = new TZefRibbonButton(FOverflowMenu);
    item->SetCaption(ZefRibbonDisplayCaption(g->Caption()));
    item->SetGlyph(g->CollapsedButton()->Glyph());
    item->SetDropDownControl(g->CollapsedMenu());
    item->OnDropDownOpening = [this, g](TControl* AItem) {
      // The group may be gone by the time the item opens: it must still be one of the page's.
      for (int32_t i = 0; i < ChildrenCount(); ++i)
        if (Children(i) == g) {
          // The width is read after the refresh, so the item gets the width that the refreshed
          // menu has.
          g->RefreshCollapsedMenu();
          static_cast<TZefRibbonButton*>(AItem)->SetDropDownWidth(g->CollapsedMenu()->Width());
        }
    };
    item->SetParent(FOverflowMenu);
    // The 12 covers the margin of 6 the popup keeps on both sides of its items: an item of 210
    // gives a menu of 222.
    width = std::max(width, item->PreferredWidth() + 12);
  }
  FOverflowMenu->SetWidth(std::ceil(width));
  FOverflowButton->SetDropDownWidth(std::ceil(width));
  FOverflowMenu->UpdateLayout();
}

// While the window edge is dragged, or after a width change, the layout waits for the timer, so
// a resize lays out at most once per tick.
void TZefRibbonPage::Resized() {
  TControl::Resized();
  if (Destroying()) return;
  const bool dragging = ZefRibbonIsResizingWidth(ZefRibbonHandleForm(this));
  const bool widthMoved = FLastLaidOutWidth > 0 && std::fabs(Width() - FLastLaidOutWidth) > 0.5f;
  if (dragging || widthMoved) {
    // A running timer is not restarted, so a long drag still lays out on ticks instead of waiting
    // for its end. The first sizing and changes of height alone, outside a drag, skip the timer.
    if (!FDeferredLayoutTimer->Enabled()) FDeferredLayoutTimer->SetEnabled(true);
  } else {
    UpdateLayout();
  }
}

void TZefRibbonPage::ChildrenChanged() {
  TControl::ChildrenChanged();
  if (Destroying()) return;
  // The layout that follows covers whatever the timer was waiting to do.
  FDeferredLayoutTimer->SetEnabled(false);
  UpdateLayout();
}

float TZefRibbonPage::ContentWidth() const {
  float w = 6;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* g = dynamic_cast<TZefRibbonGroup*>(Children(i))) {
      // A collapsed group counts with its button's width, and one behind the overflow button adds
      // nothing. A shown group of 100 and a collapsed one of 50 give 6 + 102 + 52 = 160.
      if (g->Visible() && !g->FOverflowHidden) w += g->PreferredWidth() + 2;
      else if (g->FCollapsed && g->CollapsedButtonIfAny()) w += g->CollapsedButtonIfAny()->Width() + 2;
    }
  return w;
}

void TZefRibbonPage::ScrollBy(float) { FScrollOffset = 0; }

void TZefRibbonPage::EnsureLaidOut() {
  // Does not wait for a pending timer. Differences up to half a unit count as unchanged, and a
  // page without width is left alone.
  if (Width() > 0 && std::fabs(Width() - FLastLaidOutWidth) > 0.5f) UpdateLayout();
}

void TZefRibbonPage::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const TZefRibbon* r = Ribbon();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = r ? r->EffectiveFaceColor() : 0xFFF5F7FA;
  ACanvas.FillRect(LocalRect(), 0, 0, AbsoluteOpacity());
}
