#include "ui/ribbon/zefRibbon.PopupMenu.h"

#include <algorithm>
#include <vector>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PressWatch.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {

// The control lies inside the menu: the menu is the control itself or one of its parents.
bool LiesInside(const TFmxObject* AControl, const TZefRibbonPopupMenu* AMenu) {
  for (const TFmxObject* p = AControl; p; p = p->Parent())
    if (p == AMenu) return true;
  return false;
}

// The popup menus of the same owner as AMenu (AMenu included).
std::vector<TZefRibbonPopupMenu*> SiblingMenus(const TZefRibbonPopupMenu* AMenu) {
  std::vector<TZefRibbonPopupMenu*> menus;
  if (TComponent* owner = AMenu->Owner())
    for (int32_t i = 0; i < owner->ComponentCount(); ++i)
      if (auto* m = dynamic_cast<TZefRibbonPopupMenu*>(owner->Components(i))) menus.push_back(m);
  return menus;
}

TZefRibbon* FirstRibbonAmong(TComponent* AOwner) {
  if (!AOwner) return nullptr;
  for (int32_t i = 0; i < AOwner->ComponentCount(); ++i)
    if (auto* r = dynamic_cast<TZefRibbon*>(AOwner->Components(i))) return r;
  return nullptr;
}

}  // namespace

TZefRibbonPopupMenu::TZefRibbonPopupMenu(TComponent* AOwner) : TControl(AOwner) {
  SetVisible(false);
  SetSize(200, 120);
  SetClipChildren(true);
  SetHitTest(true);
}

TZefRibbonPopupMenu::~TZefRibbonPopupMenu() {
  BeginDestroy();
  UnwatchForm();
  FOpenerControl = nullptr;
}

void TZefRibbonPopupMenu::SetItemHeight(float AValue) {
  AValue = std::max(22.0f, AValue);
  if (AValue == FItemHeight) return;
  FItemHeight = AValue;
  UpdateLayout();
}

void TZefRibbonPopupMenu::UpdateLayout() {
  if (Destroying() || FLayingOut) return;
  FLayingOut = true;
  float y = 6;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(Children(i));
    if (!c || !c->Visible()) continue;
    // The small layout first: it sets its own height, the row height wins.
    if (auto* b = dynamic_cast<TZefRibbonButton*>(c)) b->SetLayout(blSmall);
    c->SetBounds(6, y, Width() - 12, FItemHeight);
    y += FItemHeight + 2;
  }
  SetHeight(std::max(36.0f, y + 4));
  FLayingOut = false;
  Repaint();
}

void TZefRibbonPopupMenu::ChildrenChanged() {
  TControl::ChildrenChanged();
  UpdateLayout();
}

void TZefRibbonPopupMenu::Resized() { UpdateLayout(); }

// The opener keeps its free notification when forgotten: it goes both ways, and a button whose
// drop-down this menu is relies on it to learn when the menu is freed.
void TZefRibbonPopupMenu::SetOpener(TControl* AOpener) {
  if (AOpener == FOpenerControl) return;
  FOpenerControl = AOpener;
  if (AOpener) AOpener->FreeNotification(this);
}

void TZefRibbonPopupMenu::CloseChildMenus() {
  for (TZefRibbonPopupMenu* m : SiblingMenus(this))
    if (m != this && m->Visible() && m->FOpenerControl && LiesInside(m->FOpenerControl, this)) m->CloseMenu(false);
}

void TZefRibbonPopupMenu::CloseOtherMenus() {
  const std::vector<TZefRibbonPopupMenu*> menus = SiblingMenus(this);
  // The parent menus: the one holding this menu's opener, the one holding that menu's opener,
  // and so on up (bounded: a cycle of openers ends the walk).
  std::vector<TZefRibbonPopupMenu*> parents;
  for (TControl* opener = FOpenerControl; opener && parents.size() < menus.size();) {
    TZefRibbonPopupMenu* p = ZefRibbonFindPopupMenu(opener);
    if (!p || p == this || std::find(parents.begin(), parents.end(), p) != parents.end()) break;
    parents.push_back(p);
    opener = p->FOpenerControl;
  }
  for (TZefRibbonPopupMenu* m : menus) {
    if (m == this || !m->Visible()) continue;
    if (std::find(parents.begin(), parents.end(), m) != parents.end()) continue;
    if (m->FOpenerControl && LiesInside(m->FOpenerControl, this)) continue;  // a child menu
    m->CloseMenu(false);
  }
}

void TZefRibbonPopupMenu::WatchForm(TCommonCustomForm* AForm) {
  UnwatchForm();
  if (!AForm) return;
  FHookedForm = AForm;
  AForm->FreeNotification(this);
  // One watch per open menu; it sees presses on standard Qt controls too and leaves them to
  // whatever was pressed, the form's own handler included.
  FPressWatch = std::make_unique<TFmxFormPressWatch>(
      AForm, [this](TMouseButton AButton, TShiftState, TPointF APoint) { FormPressed(AButton, APoint); });
  // Escape closes this menu only: an open sub-menu watches too and, made later, goes first.
  FPressWatch->SetOnEscape([this] { CloseMenu(false); });
}

void TZefRibbonPopupMenu::UnwatchForm() {
  FPressWatch.reset();
  if (FHookedForm) FHookedForm->RemoveFreeNotification(this);
  FHookedForm = nullptr;
}

void TZefRibbonPopupMenu::FormPressed(TMouseButton AButton, TPointF APoint) {
  if (AButton != mbLeft || !FHookedForm) return;
  auto inside = [&](const TRectF& r) {
    return APoint.X >= r.Left && APoint.X < r.Right && APoint.Y >= r.Top && APoint.Y < r.Bottom;
  };
  // A press on the opener is the opener's: its click closes the menu (a second click).
  if (FOpenerControl && FOpenerControl->ParentForm() == FHookedForm && inside(FOpenerControl->AbsoluteRect())) return;
  TCommonCustomForm* form = FHookedForm;
  for (int32_t i = 0; i < form->ChildrenCount(); ++i) {
    auto* m = dynamic_cast<TZefRibbonPopupMenu*>(form->Children(i));
    if (m && m->Visible() && inside(m->BoundsRect())) return;
  }
  CloseMenu(true);
}

void TZefRibbonPopupMenu::OpenFromControl(TControl* AOpener, float ALeft, float ATop) {
  SetOpener(AOpener);
  TFmxObject* parent = ZefRibbonOwningForm(AOpener);
  if (!parent) parent = ZefRibbonDropDownHost(AOpener);
  if (parent && parent != Parent()) SetParent(parent);
  CloseChildMenus();
  if (FAutoClose) CloseOtherMenus();
  UnwatchForm();
  if (auto* form = ZefRibbonOwningForm(this)) WatchForm(form);
  UpdateLayout();
  SetBounds(ALeft, ATop, Width(), Height());
  SetVisible(true);
  BringToFront();
  if (FOpenerControl) FOpenerControl->Repaint();
}

void TZefRibbonPopupMenu::OpenAt(float ALeft, float ATop) {
  SetOpener(nullptr);
  UnwatchForm();
  CloseChildMenus();
  CloseOtherMenus();
  UpdateLayout();
  SetBounds(ALeft, ATop, Width(), Height());
  SetVisible(true);
  BringToFront();
}

void TZefRibbonPopupMenu::CloseMenu(bool ACloseParentChain) {
  CloseChildMenus();
  UnwatchForm();
  TControl* opener = FOpenerControl;
  SetVisible(false);
  if (!ACloseParentChain || !opener) return;
  if (auto* parentMenu = dynamic_cast<TZefRibbonPopupMenu*>(opener->Parent())) parentMenu->CloseMenu(true);
}

void TZefRibbonPopupMenu::VisibleChanged() {
  TControl::VisibleChanged();
  if (Visible() || Destroying()) return;
  UnwatchForm();
  CloseChildMenus();
  TControl* former = FOpenerControl;
  SetOpener(nullptr);
  if (former) former->Repaint();
}

void TZefRibbonPopupMenu::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FOpenerControl) FOpenerControl = nullptr;
  if (AComponent == FHookedForm) {
    FPressWatch.reset();
    FHookedForm = nullptr;
  }
}

void TZefRibbonPopupMenu::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  TZefRibbon* R = FOpenerControl ? FirstRibbonAmong(FOpenerControl->Owner()) : nullptr;
  if (!R) R = FirstRibbonAmong(Owner());
  TAlphaColor fill = TAlphaColors::White, stroke = 0xFFB7C1CC;
  if (R && R->EffectivePresentationMode() == rpmMacToolbar) {
    const TZefRibbonMacPalette p = ZefRibbonMacPaletteOf(R->MacTheme());
    fill = p.SurfaceColor;
    stroke = p.BorderColor;
  } else if (R) {
    const TAlphaColor face = R->EffectiveFaceColor();
    const double lum = 0.299 * ((face >> 16) & 0xFF) + 0.587 * ((face >> 8) & 0xFF) + 0.114 * (face & 0xFF);
    // A light face gives a white menu; a dark one is used as it comes.
    if (lum < 145) fill = face;
    stroke = R->BorderColor();
  }
  const float o = AbsoluteOpacity();
  ACanvas.Fill = {bkSolid, fill};
  ACanvas.FillRect(LocalRect(), 6, 6, o);
  ACanvas.Stroke = {bkSolid, stroke, 1};
  ACanvas.DrawRectOnEdges({0.5f, 0.5f, Width() - 0.5f, Height() - 0.5f}, 6, 6, AllCorners, o);
}
