/*
 * Arranges the child controls of a ribbon group, measures the width it needs, draws its caption
 * band and stands in for it with one drop-down button when it is collapsed. UpdateLayout and
 * PreferredWidth walk the visible children with the same column rules, so a change to one needs a
 * matching change in the other. Setters that alter the needed width go through Relayout, which
 * hands the work to the parent page if there is one. The collapsed button and its menu are made on
 * first request, and the menu is filled again from the live buttons when it is about to open.
 */
#include "ui/ribbon/zefRibbon.Group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.Separator.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"

namespace {

// Separators take this width in the layout and in the preferred width alike.
float SeparatorWidth(bool ACompact) { return ACompact ? 3 : 8; }

// The button of a collapsed group: as narrow as a plain large button (the caption wraps into two
// lines), the chevron below the caption.
class TCollapsedGroupButton : public TZefRibbonMenuButton {
 public:
  using TZefRibbonMenuButton::TZefRibbonMenuButton;
  const char* ClassName() const override { return "TZefRibbonCollapsedGroupButton"; }
  float LargeLeftPadding() const override { return 4; }
  float LargeRightPadding() const override { return 4; }
  // The qualified call takes the plain button's width and passes over any width rule of the menu
  // button.
  float PreferredWidth() const override { return TZefRibbonButton::PreferredWidth(); }
};

}  // namespace

TZefRibbonGroup::TZefRibbonGroup(TComponent* AOwner) : TControl(AOwner) {
  SetSize(140, 92);
  SetClipChildren(true);
}

TZefRibbonGroup::~TZefRibbonGroup() {
  // BeginDestroy comes first, so Relayout, UpdateLayout and VisibleChanged do nothing if teardown
  // still reaches them.
  BeginDestroy();
  for (TComponent* c : {static_cast<TComponent*>(FImages), static_cast<TComponent*>(FLargeImages), FOptionsDialog})
    if (c) c->RemoveFreeNotification(this);
}

void TZefRibbonGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // The tests are separate, not an else chain, because one image list may serve as both Images and
  // LargeImages and must then be dropped from both fields.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  if (AComponent == FOptionsDialog) FOptionsDialog = nullptr;
}

void TZefRibbonGroup::Relayout() {
  if (Destroying()) return;
  // A new width here moves the neighbouring groups too, so the page lays everything out; a group
  // without a page has just its own children to place.
  if (auto* page = dynamic_cast<TZefRibbonPage*>(Parent())) page->UpdateLayout();
  else UpdateLayout();
  Repaint();
}

void TZefRibbonGroup::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  Relayout();
}

void TZefRibbonGroup::SetCaptionAlignment(TZefRibbonGroupCaptionAlignment AValue) {
  if (AValue == FCaptionAlignment) return;
  FCaptionAlignment = AValue;
  // Alignment moves the text inside the band and does not enter PreferredWidth, so a repaint is
  // enough.
  Repaint();
}

void TZefRibbonGroup::SetCompact(bool AValue) {
  if (AValue == FCompact) return;
  FCompact = AValue;
  Relayout();
}

void TZefRibbonGroup::SetContentPadding(const TBounds& AValue) {
  if (AValue.Left == FContentPadding.Left && AValue.Top == FContentPadding.Top &&
      AValue.Right == FContentPadding.Right && AValue.Bottom == FContentPadding.Bottom)
    return;
  FContentPadding = AValue;
  Relayout();
}

void TZefRibbonGroup::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  // The registration stays when the same list still serves as FLargeImages; otherwise freeing the
  // list later would leave that field dangling. SetLargeImages mirrors this test.
  if (FImages && FImages != FLargeImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  Repaint();
}

void TZefRibbonGroup::SetLargeImages(TCustomImageList* AValue) {
  if (AValue == FLargeImages) return;
  if (FLargeImages && FLargeImages != FImages) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  Repaint();
}

void TZefRibbonGroup::SetOptionsDialog(TComponent* AValue) {
  if (AValue == FOptionsDialog) return;
  if (FOptionsDialog) FOptionsDialog->RemoveFreeNotification(this);
  FOptionsDialog = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TZefRibbonGroup::SetOptionButtonVisible(bool AValue) {
  if (AValue == FOptionButtonVisible) return;
  FOptionButtonVisible = AValue;
  Relayout();
}

void TZefRibbonGroup::SetPriorityID(int32_t AValue) {
  // Clamped before the comparison, so -5 on a group that already has 0 changes nothing. With 0,
  // EffectivePriority falls back to the position on the page.
  AValue = std::max(0, AValue);
  if (AValue == FPriorityID) return;
  FPriorityID = AValue;
  if (auto* page = dynamic_cast<TZefRibbonPage*>(Parent())) page->UpdateLayout();
  else Repaint();
}

// The area above the caption band, less the padding. A normal group of 140 by 92 without padding
// gets (2, 2) to (134, 73). Large padding cannot turn the rectangle inside out: right and bottom
// end at least 1 beyond left and top.
TRectF TZefRibbonGroup::ContentRect() const {
  TRectF c = FCompact ? TRectF{1, 2, Width() - 4, Height() - 18} : TRectF{2, 2, Width() - 6, Height() - 19};
  c.Left += FContentPadding.Left;
  c.Top += FContentPadding.Top;
  c.Right -= FContentPadding.Right;
  c.Bottom -= FContentPadding.Bottom;
  c.Right = std::max(c.Right, c.Left + 1);
  c.Bottom = std::max(c.Bottom, c.Top + 1);
  return c;
}

void TZefRibbonGroup::UpdateLayout() {
  // FLayingOut turns a call that arrives while children are being placed into a no-op, so the walk
  // below does not run inside itself.
  if (Destroying() || FLayingOut) return;
  FLayingOut = true;
  const TRectF c = ContentRect();
  float x = c.Left + (FCompact ? 0 : 2);
  // Three rows share the height left after 10 is taken off: a content height of 71 gives floor(61
  // / 3) = 20, so the rows start 8, 28 and 48 below the content top. A row does not shrink below
  // 18, so in a low group the last rows can reach past the content area.
  const float rowH = std::max(18.0f, std::floor((c.Height() - 10) / 3));
  const float gap = FCompact ? 0 : 3;
  std::vector<TControl*> column;
  // Places the controls collected so far as one column, all as wide as the widest of them, then
  // moves x past it and empties the list. With nothing collected x stays put, so neighbouring
  // large buttons get no empty column between them.
  auto placeColumn = [&] {
    if (column.empty()) return;
    float colW = FCompact ? 26 : 34;
    for (TControl* m : column) {
      auto* b = dynamic_cast<TZefRibbonButton*>(m);
      colW = std::max(colW, b ? b->PreferredWidth() : m->Width());
    }
    for (size_t i = 0; i < column.size(); ++i)
      column[i]->SetBounds(x, c.Top + 8 + static_cast<float>(i) * rowH, colW, rowH);
    x += colW + gap;
    column.clear();
  };
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* ctl = dynamic_cast<TControl*>(Children(i));
    if (!ctl || !ctl->Visible()) continue;
    auto* button = dynamic_cast<TZefRibbonButton*>(ctl);
    if (dynamic_cast<TZefRibbonSeparator*>(ctl)) {
      // The open column is closed before the separator is placed, which keeps the controls in
      // child order from left to right.
      placeColumn();
      if (FCompact) ctl->SetBounds(x, c.Top + 3, 3, c.Height() - 6);
      else ctl->SetBounds(x, c.Top + 4, 8, c.Height() - 8);
      x += SeparatorWidth(FCompact) + gap;
    } else if (button && button->Layout() == blLarge) {
      placeColumn();
      ctl->SetBounds(x, c.Top + 2, button->PreferredWidth(), c.Height());
      x += ctl->Width() + gap;
    } else {
      column.push_back(ctl);
      if (column.size() == 3) placeColumn();
    }
  }
  // A last column of one or two controls is still waiting here.
  placeColumn();
  FLayingOut = false;
}

// Adds up the widths without moving anything. Two large buttons of 60 in a normal group give 4 +
// 63 + 63 = 130, then 130 - 3 + 4 = 131, which is the result when there is no padding and the
// caption is narrower. A compact group reports 32 less, but at least 52.
float TZefRibbonGroup::PreferredWidth() const {
  const float gap = FCompact ? 0 : 3;
  float w = FCompact ? 2 : 4, colMax = 0;
  int n = 0;
  auto closeColumn = [&] {
    if (n == 0) return;
    w += colMax + gap;
    colMax = 0;
    n = 0;
  };
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* ctl = dynamic_cast<TControl*>(Children(i));
    if (!ctl || !ctl->Visible()) continue;
    auto* button = dynamic_cast<TZefRibbonButton*>(ctl);
    if (dynamic_cast<TZefRibbonSeparator*>(ctl)) {
      closeColumn();
      w += SeparatorWidth(FCompact) + gap;
    } else if (button && button->Layout() == blLarge) {
      closeColumn();
      w += button->PreferredWidth() + gap;
    } else {
      colMax = std::max(colMax, button ? button->PreferredWidth() : std::max(34.0f, ctl->Width()));
      if (++n == 3) closeColumn();
    }
  }
  closeColumn();
  // The layout's first column starts 2 in from the content's left edge; the last gap becomes
  // the right margin.
  if (w > 8) w = w - gap + 4;
  // Room for the option button, which Paint takes off the caption rectangle with the same 12.
  if (FOptionButtonVisible) w += 12;
  const float captionW =
      std::ceil(ZefRibbonCaptionWidth(FCaption, 0, -1, 8) + 10 + (FOptionButtonVisible ? 12 : 0));
  const float r = std::max(80.0f, std::max(w + FContentPadding.Left + FContentPadding.Right, captionW));
  return FCompact ? std::max(52.0f, r - 32) : r;
}

void TZefRibbonGroup::SetSmallForm(bool AValue) {
  if (AValue == FSmallForm) return;
  FSmallForm = AValue;
  // Only the page calls this, inside its layout, which the buttons' relayout requests meet.
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* b = dynamic_cast<TZefRibbonButton*>(Children(i));
    if (!b) continue;
    // FSmallByGroup marks the buttons that were large before, so leaving the small form restores
    // just those; a button that was already small stays small.
    if (AValue && b->Layout() == blLarge) {
      b->FSmallByGroup = true;
      b->SetLayout(blSmall);
    } else if (!AValue && b->FSmallByGroup) {
      b->FSmallByGroup = false;
      b->SetLayout(blLarge);
    }
  }
  UpdateLayout();
}

TZefRibbonMenuButton* TZefRibbonGroup::CollapsedButton() {
  if (!FCollapsedButton) {
    // Owned by the group but given no parent here, so it does not count among the children that
    // the layout loops visit.
    FCollapsedButton = new TCollapsedGroupButton(this);
    FCollapsedButton->SetLayout(blLarge);
    FCollapsedButton->SetVisible(false);
    FCollapsedMenu = new TZefRibbonPopupMenu(FCollapsedButton);
    FCollapsedMenu->SetVisible(false);
    FCollapsedButton->SetDropDownControl(FCollapsedMenu);
    FCollapsedButton->OnDropDownOpening = [this](TControl*) { RefreshCollapsedMenu(); };
  }
  // Caption, hint and glyph are set again at every call, so the button follows later changes of
  // the group. The glyph is the first non-empty one among the visible buttons and stays empty when
  // there is none.
  FCollapsedButton->SetCaption(FCaption);
  FCollapsedButton->SetHint(ZefRibbonDisplayCaption(FCaption));
  std::string glyph;
  for (int32_t i = 0; i < ChildrenCount() && glyph.empty(); ++i)
    if (auto* b = dynamic_cast<TZefRibbonButton*>(Children(i)); b && b->Visible()) glyph = b->Glyph();
  FCollapsedButton->SetGlyph(glyph);
  return FCollapsedButton;
}

// One item per visible button of the group, as the buttons stand now: an item runs its button,
// or opens the button's own drop-down as a nested menu.
void TZefRibbonGroup::RefreshCollapsedMenu() {
  // Called for its side effect: it makes FCollapsedMenu if this is the first use.
  CollapsedButton();
  TZefRibbonPopupMenu* menu = FCollapsedMenu;
  // An open menu is left alone, since the items deleted below would be the ones on screen.
  if (menu->Visible()) return;
  while (menu->ChildrenCount() > 0) delete menu->Children(menu->ChildrenCount() - 1);
  // The menu is at least 200 wide: a widest item of 230 makes it 242, one of 150 leaves it at 200.
  float width = 200;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* b = dynamic_cast<TZefRibbonButton*>(Children(i));
    if (!b || !b->Visible()) continue;
    auto* item = new TZefRibbonButton(menu);
    item->SetCaption(ZefRibbonDisplayCaption(b->Caption()));
    item->SetChecked(b->Checked());
    item->SetEnabled(b->Enabled());
    item->SetGlyph(b->Glyph());
    item->SetGlyphColor(b->GlyphColor());
    item->SetGlyphAccentColor(b->GlyphAccentColor());
    item->SetHint(b->Hint());
    item->SetShowHint(b->ShowHint());
    item->SetImageIndex(b->ImageIndex());
    item->SetImages(b->Images());
    item->SetLargeImageIndex(b->LargeImageIndex());
    item->SetLargeImages(b->LargeImages());
    item->TagString = b->TagString;
    if (b->DropDownControl()) {
      // The item borrows the button's own drop-down control, it does not copy it.
      item->SetDropDownControl(b->DropDownControl());
      item->SetDropDownWidth(b->DropDownWidth());
      item->SetSplitButton(b->SplitButton());
    } else {
      // The button may be gone by the time the item runs: it must still be one of the group's.
      item->OnClick = [this, b](TControl*) {
        for (int32_t k = 0; k < ChildrenCount(); ++k)
          if (Children(k) == b) return b->ExecuteCommand(false);
      };
    }
    item->SetParent(menu);
    width = std::max(width, item->PreferredWidth() + 12);
  }
  menu->SetWidth(std::ceil(width));
  FCollapsedButton->SetDropDownWidth(std::ceil(width));
  menu->UpdateLayout();
}

void TZefRibbonGroup::ChildrenChanged() {
  TControl::ChildrenChanged();
  // A new or removed child changes the width the page gives this group.
  Relayout();
}

void TZefRibbonGroup::Resized() { UpdateLayout(); }

void TZefRibbonGroup::VisibleChanged() {
  if (auto* page = dynamic_cast<TZefRibbonPage*>(Parent()); page && !Destroying()) page->UpdateLayout();
}

void TZefRibbonGroup::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft || !FOptionButtonVisible) return;
  const TRectF b = OptionButtonRect();
  // Right and bottom are exclusive: in a group of 140 by 92 the button takes X from 126 up to, but
  // not including, 135.
  if (X < b.Left || X >= b.Right || Y < b.Top || Y >= b.Bottom) return;
  // An unset component and one that does not implement the dialog interface both give null here,
  // and the click then goes to OnOptionClick.
  if (auto* dialog = dynamic_cast<IZefRibbonOptionsDialog*>(FOptionsDialog)) dialog->Execute(this);
  else if (OnOptionClick) OnOptionClick(this);
}

void TZefRibbonGroup::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float o = AbsoluteOpacity();
  const TZefRibbon* R = ZefRibbonParentRibbon(this);
  // A group that finds no parent ribbon draws with the fixed fallback colours.
  const TAlphaColor stroke = ZefRibbonColorWithAlpha(R ? R->BorderColor() : 0xFFB7C1CC, 0x66);
  const TAlphaColor muted = R ? R->MutedTextColor() : 0xFF677482;
  ACanvas.Fill = {bkSolid, R ? R->EffectiveFaceColor() : TAlphaColors::White};
  ACanvas.FillRect({0, Height() - 16, Width(), Height()}, 0, 0, o);
  ACanvas.Stroke = {bkSolid, stroke, 1};
  // The half-pixel offset centres the 1-wide divider on the last pixel column.
  ACanvas.DrawLine({Width() - 0.5f, 6}, {Width() - 0.5f, Height() - 2}, o);
  TRectF cap{5, Height() - 16, Width() - 5, Height() - 0.5f};
  if (FOptionButtonVisible) cap.Right -= 12;
  {
    // The size is put back afterwards, because the canvas goes on to other drawing with the same
    // font object.
    const float saved = ACanvas.Font.Size;
    ACanvas.Font.Size = std::max(8.0f, saved - 1);
    ACanvas.Fill = {bkSolid, muted};
    const TTextAlign h = FCaptionAlignment == gcaLeft ? taLeading : FCaptionAlignment == gcaRight ? taTrailing : taCenter;
    ZefRibbonFillText(&ACanvas, cap, FCaption, false, o, 0, h, taCenter);
    ACanvas.Font.Size = saved;
  }
  if (FOptionButtonVisible) {
    const TRectF b = OptionButtonRect();
    ACanvas.Stroke = {bkSolid, muted, 1};
    ACanvas.DrawRectOnEdges({b.Left + 1, b.Top + 1, b.Right - 1, b.Bottom - 1}, 0, 0, AllCorners, o);
    ACanvas.DrawLine({b.Left + 3, b.Bottom - 4}, {b.Right - 3, b.Top + 4}, o);
    ACanvas.DrawLine({b.Right - 5, b.Top + 4}, {b.Right - 3, b.Top + 4}, o);
    ACanvas.DrawLine({b.Right - 3, b.Top + 4}, {b.Right - 3, b.Top + 6}, o);
  }
}
