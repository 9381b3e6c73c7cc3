/*
 * Keeps a group's named quick steps and draws up to six of them as clickable rows beside a
 * drop-down arrow. A change to a step travels from the item through its collection to
 * QuickStepsChanged, which frees the popups, repaints and has the page lay out again. BuildPopups
 * makes the popups on demand, so their entries copy the captions and glyphs of that moment. The
 * mouse handlers turn HitTestAt's result into the hover and pressed fields that Paint reads, and
 * both a row and a popup entry end in RunQuickStep.
 */
#include "ui/ribbon/zefRibbon.QuickStepsGroup.h"

#include <algorithm>
#include <cmath>

#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.MenuButton.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.Styler.h"

namespace {

// Two columns of three rows; further steps appear in the popup alone.
constexpr int32_t kMaxShown = 6;
// Least width of a row, and so of a column; it is not a height.
constexpr float kMinRow = 38;
// BuildPopups measures these by index 0 to 2 but adds them in a loop, so a further preset has to
// be added to the measuring as well.
const char* const kPresets[] = {"Benutzerdefiniert", "Mit Verschieben", "Mit Antworten und Löschen"};

}  // namespace

// ---- Items ----------------------------------------------------------------------------------

void TZefRibbonQuickStepItem::Changed() {
  if (FCollection) FCollection->Changed();
}
// The item setters report even an equal value, so several calls in a row are best put between
// BeginUpdate and EndUpdate of the collection.
void TZefRibbonQuickStepItem::SetCaption(std::string AValue) { FCaption = std::move(AValue), Changed(); }
void TZefRibbonQuickStepItem::SetDescription(std::string AValue) { FDescription = std::move(AValue), Changed(); }
void TZefRibbonQuickStepItem::SetGlyph(std::string AValue) { FGlyph = std::move(AValue), Changed(); }
void TZefRibbonQuickStepItem::SetPrimaryAction(std::string AValue) { FPrimaryAction = std::move(AValue), Changed(); }
void TZefRibbonQuickStepItem::SetSecondaryAction(std::string AValue) {
  FSecondaryAction = std::move(AValue), Changed();
}
void TZefRibbonQuickStepItem::SetShortcutText(std::string AValue) { FShortcutText = std::move(AValue), Changed(); }
void TZefRibbonQuickStepItem::SetQuickInfo(std::string AValue) { FQuickInfo = std::move(AValue), Changed(); }

void TZefRibbonQuickStepItem::Assign(const TZefRibbonQuickStepItem& ASource) {
  FCaption = ASource.FCaption;
  FDescription = ASource.FDescription;
  FGlyph = ASource.FGlyph;
  FPrimaryAction = ASource.FPrimaryAction;
  FSecondaryAction = ASource.FSecondaryAction;
  FShortcutText = ASource.FShortcutText;
  FQuickInfo = ASource.FQuickInfo;
  // The fields are written directly above, so copying seven values makes one report instead of
  // seven.
  Changed();
}

TZefRibbonQuickStepItem* TZefRibbonQuickStepItems::Add() {
  // The collection owns the item. As the vector holds pointers, a returned item stays where it is
  // when more are added, until it is deleted or cleared.
  FItems.push_back(std::make_unique<TZefRibbonQuickStepItem>(this));
  Changed();
  return FItems.back().get();
}

void TZefRibbonQuickStepItems::Delete(int32_t AIndex) {
  // An index out of range is ignored here, whereas Items throws for it.
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TZefRibbonQuickStepItems::Clear() {
  FItems.clear();
  Changed();
}

void TZefRibbonQuickStepItems::Assign(const TZefRibbonQuickStepItems& ASource) {
  // Assigning the collection to itself would clear the source before it is copied.
  if (&ASource == this) return;
  // Without the batch, four items would cause eight reports, one for each Add and one for each
  // item's Assign.
  BeginUpdate();
  FItems.clear();
  for (const auto& item : ASource.FItems) Add()->Assign(*item);
  EndUpdate();
}

void TZefRibbonQuickStepItems::EndUpdate() {
  // Calls may nest and the outermost one reports, even if nothing was changed in between. A
  // surplus EndUpdate does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TZefRibbonQuickStepItems::Changed() {
  if (FUpdateCount == 0 && FOwner) FOwner->QuickStepsChanged();
}

TRectF ZefRibbonAspectFit(const TRectF& ASource, const TRectF& ATarget) {
  if (ASource.IsEmpty() || ATarget.IsEmpty()) return {};
  // The smaller ratio keeps the whole source inside. A 32 x 32 source in a target 16 wide and 20
  // high gives s = 0.5, so the result is 16 x 16 and starts 2 below the target's top.
  const float s = std::min(ATarget.Width() / std::max(1.0f, ASource.Width()),
                           ATarget.Height() / std::max(1.0f, ASource.Height()));
  const float w = ASource.Width() * s, h = ASource.Height() * s;
  const float l = ATarget.Left + (ATarget.Width() - w) / 2, t = ATarget.Top + (ATarget.Height() - h) / 2;
  return {l, t, l + w, t + h};
}

// ---- Group ----------------------------------------------------------------------------------

TZefRibbonQuickStepsGroup::TZefRibbonQuickStepsGroup(TComponent* AOwner)
    : TZefRibbonGroup(AOwner), FItems(std::make_unique<TZefRibbonQuickStepItems>(this)) {
  SetOptionButtonVisible(true);
  SetWidth(PreferredWidth());
}

TZefRibbonQuickStepsGroup::~TZefRibbonQuickStepsGroup() {
  BeginDestroy();
  // The entries' click handlers point back to this group, so the popups go before the items do.
  FreePopups();
  FItems.reset();
}

void TZefRibbonQuickStepsGroup::FreePopups() {
  // Works on the addresses of the two fields, so that the loop can clear them.
  for (TZefRibbonPopupMenu** p : {&FPopupMenu, &FNewPopupMenu}) {
    if (!*p) continue;
    TZefRibbonPopupMenu* m = *p;
    *p = nullptr;
    // The field is already null and the notification withdrawn, so the delete does not come back
    // through Notification.
    m->RemoveFreeNotification(this);
    delete m;
  }
}

void TZefRibbonQuickStepsGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  TZefRibbonGroup::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // The popups are children of the group's parent, so they can be freed from outside this group.
  if (AComponent == FPopupMenu) FPopupMenu = nullptr;
  if (AComponent == FNewPopupMenu) FNewPopupMenu = nullptr;
}

void TZefRibbonQuickStepsGroup::SetManageQuickStepsCaption(const std::string& AValue) {
  if (AValue == FManageQuickStepsCaption) return;
  FManageQuickStepsCaption = AValue;
  QuickStepsChanged();
}

void TZefRibbonQuickStepsGroup::SetNewQuickStepCaption(const std::string& AValue) {
  if (AValue == FNewQuickStepCaption) return;
  FNewQuickStepCaption = AValue;
  QuickStepsChanged();
}

void TZefRibbonQuickStepsGroup::SetPopupWidth(float AValue) {
  // For example 90 becomes 140, while 200 stays as it is.
  const float v = AValue <= 0 ? 0 : std::max(140.0f, AValue);
  if (std::abs(v - FPopupWidth) <= 0.01f) return;
  FPopupWidth = v;
  QuickStepsChanged();
}

std::string TZefRibbonQuickStepsGroup::CompactCommandCaption() {
  return Caption().empty() ? std::string("Quick Steps") : Caption();
}

void TZefRibbonQuickStepsGroup::ExecuteCompactCommand(TControl* AOpener) {
  if (!AOpener) return;
  BuildPopups();
  // BuildPopups makes nothing while the group has no parent.
  if (!FPopupMenu) return;
  const TPointF p = AOpener->LocalToAbsolute({0, AOpener->Height() + 2});
  FPopupMenu->OpenFromControl(AOpener, p.X, p.Y);
}

void TZefRibbonQuickStepsGroup::QuickStepsChanged() {
  if (Destroying()) return;
  // The entries hold copied captions, glyphs and step indices, so after a change they are rebuilt
  // rather than corrected.
  FreePopups();
  Repaint();
  // PreferredWidth follows from the captions and the number of steps, so the page has to place its
  // groups again.
  if (auto* page = dynamic_cast<TZefRibbonPage*>(Parent())) page->UpdateLayout();
  else if (TControl* p = ParentControl()) p->Repaint();
}

int32_t TZefRibbonQuickStepsGroup::VisibleCount() const {
  return FItems ? std::min(kMaxShown, FItems->Count()) : 0;
}

float TZefRibbonQuickStepsGroup::RowWidth(int32_t AIndex) const {
  const TZefRibbonQuickStepItem* item = FItems->Items(AIndex);
  float w = std::ceil(ZefRibbonTextWidth(item->Caption(), 0, 0, 0, 0) + 8);
  // Room for the 16 wide glyph and a gap of 2; Paint moves the text by the same 18.
  if (!item->Glyph().empty()) w += 18;
  return std::max(kMinRow, w);
}

float TZefRibbonQuickStepsGroup::ColumnWidth(int32_t AColumn) const {
  float w = kMinRow;
  const int32_t v = VisibleCount();
  // Column 1 covers the indices 3 to 5. With four steps the loop sees index 3 alone, and a column
  // without rows keeps the least width.
  for (int32_t i = AColumn * 3; i < std::min(v, AColumn * 3 + 3); ++i) w = std::max(w, RowWidth(i));
  return w;
}

TRectF TZefRibbonQuickStepsGroup::ArrowRect() const {
  const TRectF c = ContentRect();
  // The 20 wide strip at the right end, which PreferredWidth adds as its last term.
  return {c.Right - 20, c.Top + 2, c.Right, c.Bottom - 2};
}

TRectF TZefRibbonQuickStepsGroup::RowRect(int32_t AIndex) const {
  const TRectF c = ContentRect();
  const int32_t column = AIndex / 3, line = AIndex % 3;
  const float left = column == 0 ? c.Left : c.Left + ColumnWidth(0) + 4;
  // Leaves 6 free below the rows, so a content height of 66 gives rows of 20.
  const float h = (c.Height() - 6) / 3;
  return {left, c.Top + line * h, left + ColumnWidth(column), c.Top + (line + 1) * h};
}

float TZefRibbonQuickStepsGroup::PreferredWidth() const {
  float w = ColumnWidth(0);
  if (VisibleCount() >= 4) w += 4 + ColumnWidth(1);
  // Side margins, the gap before the arrow and the arrow itself. A group without steps that is not
  // compact comes to 38 + 8 + 4 + 20 = 70.
  return std::ceil(w) + (Compact() ? 5 : 8) + 4 + 20;
}

int32_t TZefRibbonQuickStepsGroup::HitTestAt(float X, float Y) const {
  // Right and bottom edges are outside, so a point between two rows belongs to the lower one.
  auto in = [X, Y](const TRectF& r) { return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom; };
  // Tested first, so the arrow wins where a group narrower than preferred lets a row reach under
  // it.
  if (in(ArrowRect())) return -2;
  for (int32_t i = 0; i < VisibleCount(); ++i)
    if (in(RowRect(i))) return i;
  return -1;
}

void TZefRibbonQuickStepsGroup::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TZefRibbonGroup::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  const int32_t hit = HitTestAt(X, Y);
  const bool arrow = hit == -2;
  const int32_t row = hit >= 0 ? hit : -1;
  // The hit is split into two fields of which at most one is set; an unchanged pair needs no
  // repaint.
  if (arrow == FPressedArrow && row == FPressedItemIndex) return;
  FPressedArrow = arrow;
  FPressedItemIndex = row;
  Repaint();
}

void TZefRibbonQuickStepsGroup::MouseMove(TShiftState AShift, float X, float Y) {
  TZefRibbonGroup::MouseMove(AShift, X, Y);
  const int32_t hit = HitTestAt(X, Y);
  const bool arrow = hit == -2;
  const int32_t row = hit >= 0 ? hit : -1;
  if (arrow == FHoverArrow && row == FHoverItemIndex) return;
  FHoverArrow = arrow;
  FHoverItemIndex = row;
  Repaint();
}

void TZefRibbonQuickStepsGroup::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  if (AButton == mbLeft) {
    // Kept before the reset, because the release is compared with it below.
    const int32_t pressedRow = FPressedItemIndex;
    FPressedArrow = false;
    FPressedItemIndex = -1;
    Repaint();
    const int32_t hit = HitTestAt(X, Y);
    if (hit == -2) {
      BuildPopups();
      if (FPopupMenu && ParentControl()) {
        const TRectF a = ArrowRect();
        const TPointF p = LocalToAbsolute({a.Left - 4, a.Bottom + 1});
        FPopupMenu->OpenFromControl(this, p.X, p.Y);
      }
      return;  // the arrow is not the option button
    }
    // A row released where it was pressed is the step's command.
    if (hit >= 0 && hit == pressedRow) RunQuickStep(hit);
  }
  // Reached after a row's handler has run as well; a release on the arrow has returned before.
  TZefRibbonGroup::MouseUp(AButton, AShift, X, Y);
}

void TZefRibbonQuickStepsGroup::DoMouseLeave() {
  TZefRibbonGroup::DoMouseLeave();
  // Leaving also drops the press, so coming back and releasing does not run the step.
  FHoverArrow = FPressedArrow = false;
  FHoverItemIndex = FPressedItemIndex = -1;
  Repaint();
}

void TZefRibbonQuickStepsGroup::RunQuickStep(int32_t AIndex) {
  // The index can also come from a popup entry, which may lie beyond the six rows shown, so the
  // limit is Count and not VisibleCount.
  if (OnQuickStepClick && FItems && AIndex >= 0 && AIndex < FItems->Count()) OnQuickStepClick(this, AIndex);
}

void TZefRibbonQuickStepsGroup::Paint(TCanvas& ACanvas) {
  TZefRibbonGroup::Paint(ACanvas);
  const TZefRibbon* R = ZefRibbonParentRibbon(this);
  const float o = AbsoluteOpacity();
  // The constants stand in for the style's colours while the group is in no ribbon.
  const TAlphaColor hot = R ? R->ButtonHotColor() : 0x14000000, pressed = R ? R->ButtonPressedColor() : 0x24000000;
  const TAlphaColor line = R ? R->BorderColor() : 0xFFB7C1CC, text = R ? R->TextColor() : 0xFF1F2933;
  const TRectF a = ArrowRect();
  if (FPressedArrow || FHoverArrow) {
    ACanvas.Fill = {bkSolid, FPressedArrow ? pressed : hot};
    ACanvas.FillRect(a, 2, 2, o);
  }
  ACanvas.Stroke = {bkSolid, line, 1};
  ACanvas.DrawLine({a.Left, a.Top}, {a.Left, a.Bottom}, o);
  ZefRibbonDrawChevron(this, &ACanvas, {a.Left + 9, (a.Top + a.Bottom) / 2}, zrtdDown, text, 6, 4, o);
  // The rows use a font one smaller, but at least 8; the size is put back after the loop.
  const float saved = ACanvas.Font.Size;
  ACanvas.Font.Size = std::max(8.0f, saved - 1);
  const bool dark = R && R->Style() == zrsStyle2026Black;
  const std::vector<std::string> collections =
      dark ? std::vector<std::string>{"RibbonIconsWhite", "RibbonIconsColor"}
           : std::vector<std::string>{"RibbonIconsColor", "RibbonIconsWhite"};
  // Without a ribbon the glyphs keep their own colours.
  const TAlphaColor accent = R && R->UseStyleGlyphColors() ? R->ButtonAccentColor() : 0;
  const TAlphaColor base = R ? R->GlyphBaseColor() : 0;
  for (int32_t i = 0; i < VisibleCount(); ++i) {
    const TRectF r = RowRect(i);
    if (i == FPressedItemIndex || i == FHoverItemIndex) {
      // Pressed wins over hover, as a pressed row is normally under the pointer too.
      ACanvas.Fill = {bkSolid, i == FPressedItemIndex ? pressed : hot};
      ACanvas.FillRect({r.Left, r.Top + 1, r.Right, r.Bottom - 1}, 2, 2, o);
    }
    const TZefRibbonQuickStepItem* item = FItems->Items(i);
    float textLeft = r.Left;
    if (!item->Glyph().empty()) {
      const int32_t px = ZefRibbonGlyphPixels(this, 16);
      if (TBitmap* bmp = ZefRibbonGlyphBitmap(item->Glyph(), collections, px, accent, base)) {
        const TRectF src{0, 0, static_cast<float>(bmp->Width()), static_cast<float>(bmp->Height())};
        const TRectF dst = ZefRibbonSnapRect(
            ZefRibbonAspectFit(src, {r.Left, r.Top + 3, r.Left + 16, r.Bottom - 3}), ZefRibbonGlyphScale(this));
        ACanvas.DrawBitmap(*bmp, src, dst, o);
      }
      // Set even when no bitmap was found, so the captions keep the place that RowWidth measured
      // for them.
      textLeft = r.Left + 18;
    }
    ACanvas.Fill = {bkSolid, text};
    ZefRibbonFillText(&ACanvas, {textLeft, r.Top, r.Right, r.Bottom}, item->Caption(), false, o, 0, taLeading,
                      taCenter);
  }
  ACanvas.Font.Size = saved;
}

void TZefRibbonQuickStepsGroup::BuildPopups() {
  TFmxObject* parent = Parent();
  // The widths are measured on each call and set on old and new popups alike, while the popups
  // themselves are created only if FPopupMenu is null.
  if (!parent) return;
  auto widest = [](std::initializer_list<std::pair<std::string, std::string>> AItems, bool AMenuFirst,
                   const std::vector<std::pair<std::string, std::string>>& AMore) {
    float w = 0;
    bool first = true;
    auto measure = [&](const std::string& c, const std::string& g, bool menu) {
      // Throwaway buttons without an owner are filled like the real entries and asked for their
      // width. With AMenuFirst the first one is a menu button, as the new-step entry is.
      std::unique_ptr<TZefRibbonButton> b =
          menu ? std::make_unique<TZefRibbonMenuButton>(nullptr) : std::make_unique<TZefRibbonButton>(nullptr);
      b->SetLayout(blSmall);
      b->SetCaption(c);
      b->SetGlyph(g);
      w = std::max(w, b->PreferredWidth());
    };
    for (const auto& [c, g] : AItems) {
      measure(c, g, AMenuFirst && first);
      first = false;
    }
    for (const auto& [c, g] : AMore) measure(c, g, false);
    return w;
  };
  std::vector<std::pair<std::string, std::string>> steps;
  for (int32_t i = 0; i < FItems->Count(); ++i) steps.emplace_back(FItems->Items(i)->Caption(), FItems->Items(i)->Glyph());
  // A widest entry of 150 gives 162. FPopupWidth can widen the popup but not narrow it, so 200
  // gives 200 here and 192 for the presets.
  float w1 = std::max(widest({{FNewQuickStepCaption, ""}, {FManageQuickStepsCaption, ""}}, true, steps) + 12, 140.0f);
  if (FPopupWidth > 0) w1 = std::max(w1, FPopupWidth);
  w1 = std::ceil(w1);
  float w2 = std::max(widest({{kPresets[0], ""}, {kPresets[1], ""}, {kPresets[2], ""}}, false, {}) + 12, 120.0f);
  if (FPopupWidth > 0) w2 = std::max(w2, std::max(120.0f, FPopupWidth - 8));
  w2 = std::ceil(w2);

  if (!FPopupMenu) {
    auto makeMenu = [&](float AWidth) {
      auto* m = new TZefRibbonPopupMenu(this);
      // Hidden before it gets its parent, so that it does not show up until it is opened.
      m->SetVisible(false);
      m->SetParent(parent);
      m->FreeNotification(this);
      m->SetWidth(AWidth);
      return m;
    };
    FPopupMenu = makeMenu(w1);
    for (int32_t i = 0; i < FItems->Count(); ++i) {
      auto* b = new TZefRibbonButton(FPopupMenu);
      b->SetCaption(FItems->Items(i)->Caption());
      b->SetGlyph(FItems->Items(i)->Glyph());
      // The handler finds its step through the tag. The index stays right because a reported
      // change to the steps frees the whole popup.
      b->Tag = i;
      b->OnClick = [this](TControl* AItem) { RunQuickStep(static_cast<int32_t>(AItem->Tag)); };
      b->SetParent(FPopupMenu);
    }
    auto* newEntry = new TZefRibbonMenuButton(FPopupMenu);
    newEntry->SetCaption(FNewQuickStepCaption);
    newEntry->SetDropDownWidth(w2);
    newEntry->SetParent(FPopupMenu);
    FNewPopupMenu = makeMenu(w2);
    // The presets have no command yet.
    for (const char* preset : kPresets) {
      auto* b = new TZefRibbonButton(FNewPopupMenu);
      b->SetCaption(preset);
      b->SetParent(FNewPopupMenu);
    }
    // Linked once the presets are in place.
    newEntry->SetDropDownControl(FNewPopupMenu);
    auto* manage = new TZefRibbonButton(FPopupMenu);
    manage->SetCaption(FManageQuickStepsCaption);
    manage->OnClick = [this](TControl*) {
      // Both menus close before the options dialog runs.
      if (FPopupMenu) FPopupMenu->CloseMenu(false);
      if (FNewPopupMenu) FNewPopupMenu->CloseMenu(false);
      if (auto* dialog = dynamic_cast<IZefRibbonOptionsDialog*>(OptionsDialog())) dialog->Execute(this);
    };
    manage->SetParent(FPopupMenu);
  }
  for (auto [menu, width] : {std::pair{FPopupMenu, w1}, std::pair{FNewPopupMenu, w2}}) {
    if (!menu) continue;
    // After the group has moved, a hidden popup follows to the new parent; an open one stays where
    // it is.
    if (menu->Parent() != parent && !menu->Visible()) menu->SetParent(parent);
    menu->SetWidth(width);
  }
  // The new-step entry stores the drop-down width itself, so it has to follow w2 on an existing
  // popup too.
  for (int32_t i = 0; i < FPopupMenu->ChildrenCount(); ++i)
    if (auto* mb = dynamic_cast<TZefRibbonMenuButton*>(FPopupMenu->Children(i))) mb->SetDropDownWidth(w2);
}
