#include "ui/ribbon/zefRibbon.Page.h"

#include <cmath>
#include <vector>

#include "platform/fmx/zefFmx.Clock.h"
#include "ui/ribbon/zefRibbon.Group.h"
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

void TZefRibbonPage::UpdateLayout() {
  if (Destroying() || FLayingOut) return;
  FLayingOut = true;
  if (FDeferredLayoutTimer) FDeferredLayoutTimer->SetEnabled(false);
  struct TEntry {
    TZefRibbonGroup* Group;
    bool Shown;
    int32_t Order, Priority;
  };
  std::vector<TEntry> entries;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* g = dynamic_cast<TZefRibbonGroup*>(Children(i));
    // Groups the application hid take no part.
    if (!g || (!g->Visible() && !g->FOverflowHidden)) continue;
    const auto order = static_cast<int32_t>(entries.size());
    entries.push_back({g, true, order, g->EffectivePriority(order + 1)});
  }
  // Every layout starts with all groups shown, so hidden ones come back as soon as they fit.
  std::vector<float> widths(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) widths[i] = entries[i].Group->PreferredWidth();
  size_t shown = entries.size();
  while (shown > 1) {
    float required = 6;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Shown) required += widths[i] + 2;
    if (required <= Width()) break;
    // The highest priority goes first; on ties the one further right.
    TEntry* victim = nullptr;
    for (TEntry& e : entries)
      if (e.Shown && (!victim || e.Priority > victim->Priority ||
                      (e.Priority == victim->Priority && e.Order > victim->Order)))
        victim = &e;
    victim->Shown = false;
    victim->Group->FOverflowHidden = true;
    --shown;
  }
  FScrollOffset = 0;
  float x = 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    TZefRibbonGroup* g = entries[i].Group;
    if (entries[i].Shown) {
      g->FOverflowHidden = false;
      g->SetVisible(true);
      g->SetHitTest(true);
      g->SetBounds(x, 0, widths[i], Height() - 1);
      g->UpdateLayout();
      x += g->Width() + 2;
    } else {
      g->FOverflowHidden = true;
      g->SetVisible(false);
      g->SetHitTest(false);
    }
  }
  FLastLaidOutWidth = Width();
  FLastLaidOutHeight = Height();
  FLayingOut = false;
  Repaint();
}

// While the window edge is dragged, or after a width change, the layout waits for the timer, so
// a resize lays out at most once per tick.
void TZefRibbonPage::Resized() {
  TControl::Resized();
  if (Destroying()) return;
  const bool dragging = ZefRibbonIsResizingWidth(ZefRibbonHandleForm(this));
  const bool widthMoved = FLastLaidOutWidth > 0 && std::fabs(Width() - FLastLaidOutWidth) > 0.5f;
  if (dragging || widthMoved) {
    if (!FDeferredLayoutTimer->Enabled()) FDeferredLayoutTimer->SetEnabled(true);
  } else {
    UpdateLayout();
  }
}

void TZefRibbonPage::ChildrenChanged() {
  TControl::ChildrenChanged();
  if (Destroying()) return;
  FDeferredLayoutTimer->SetEnabled(false);
  UpdateLayout();
}

float TZefRibbonPage::ContentWidth() const {
  float w = 6;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* g = dynamic_cast<TZefRibbonGroup*>(Children(i)); g && g->Visible() && !g->FOverflowHidden)
      w += g->PreferredWidth() + 2;
  return w;
}

void TZefRibbonPage::ScrollBy(float) { FScrollOffset = 0; }

void TZefRibbonPage::EnsureLaidOut() {
  if (Width() > 0 && std::fabs(Width() - FLastLaidOutWidth) > 0.5f) UpdateLayout();
}

void TZefRibbonPage::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const TZefRibbon* r = Ribbon();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = r ? r->EffectiveFaceColor() : 0xFFF5F7FA;
  ACanvas.FillRect(LocalRect(), 0, 0, AbsoluteOpacity());
}
