/*
 * Keeps a ribbon's pages, style, window buttons and Mac companions in step, and does its layout,
 * painting and mouse handling. RefreshPages builds FVisiblePages from the children; the active
 * index, the tab rectangles and the overflow menu all refer to positions in that list. Layout
 * passes the state on to the companions, then places the quick access bar, toolbar, pages,
 * overflow chevron and resize handles. Rectangles are worked out anew on each request, so painting
 * and hit tests agree. FConstructionActive and Destroying() hold layout back while the ribbon is
 * incomplete.
 */
#include "ui/ribbon/zefRibbon.Ribbon.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.MacTheme.h"
#include "ui/ribbon/zefRibbon.MacMenu.h"
#include "ui/ribbon/zefRibbon.MacToolbar.h"
#include "ui/ribbon/zefRibbon.MacWindow.h"
#include "ui/ribbon/zefRibbon.Button.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.PopupMenu.h"

namespace {

// Right and bottom edges are outside, so two touching rectangles do not both claim a point. The
// empty rectangle that the geometry methods return for hidden parts holds no point at all.
bool Contains(const TRectF& r, TPointF p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

bool SameValue(float a, float b, float eps) { return std::fabs(a - b) <= eps; }

std::map<std::string, TZefRibbonObjectSetter>& RibbonProperties() {
  // Created on first use, so a class can be published from a static initializer whatever the order
  // in which units are initialized.
  static std::map<std::string, TZefRibbonObjectSetter> table;
  return table;
}

constexpr TAlphaColor kDisabledTabText = 0x88939EAA;
constexpr TAlphaColor kHotBadge = 0x08FFFFFF;
constexpr TAlphaColor kWindowGlyph = 0xAA000000;
constexpr TAlphaColor kPressedOverlay = 0x35000000;
constexpr float kTabImage = 16;
// ShownTabCount keeps this much free and TabOverflowRect uses it, so both must take the same
// value.
constexpr float kTabOverflowWidth = 28;
constexpr float kTabOverflowMenuMinWidth = 200;

// The chevron at the end of the tab row. It takes the focus (also by Tab), opens its drop-down
// with Return, Space, Down or F4, moves in it with Up and Down and picks with Return; Escape
// closes it through the drop-down's own watch.
class TTabOverflowButton : public TControl {
 public:
  explicit TTabOverflowButton(TZefRibbon* ARibbon) : TControl(ARibbon), FRibbon(ARibbon) {
    SetCanFocus(true);
    SetTabStop(true);
    SetHitTest(true);
    // Hidden until PlaceTabOverflow finds tabs that do not fit.
    SetVisible(false);
  }
  const char* ClassName() const override { return "TZefRibbonTabOverflowButton"; }

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override {
    TControl::MouseDown(AButton, AShift, X, Y);
    if (AButton != mbLeft) return;
    FPressed = true;
    // Takes the focus on the press, so the arrow keys work in a drop-down opened by mouse.
    SetFocus();
    Repaint();
  }
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override {
    TControl::MouseUp(AButton, AShift, X, Y);
    // DoMouseLeave clears FPressed, so a release after the pointer has left does nothing.
    if (AButton != mbLeft || !FPressed) return;
    FPressed = false;
    if (X >= 0 && Y >= 0 && X < Width() && Y < Height()) FRibbon->ToggleTabOverflowMenu(false);
    Repaint();
  }
  void KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) override {
    TControl::KeyDown(AKey, AKeyChar, AShift);
    // Read once, since the same keys mean different things: Return, Space and Down open a closed
    // drop-down but pick or move in an open one, and F4 opens or closes.
    const bool open = FRibbon->TabOverflowMenuVisible();
    bool used = true;
    if (!open && (AKey == vk::Return || AKey == vk::Space || AKey == vk::Down || AKey == vk::F4))
      FRibbon->ToggleTabOverflowMenu(true);
    else if (open && (AKey == vk::Down || AKey == vk::Up))
      FRibbon->MoveTabOverflowCurrent(AKey == vk::Down ? 1 : -1);
    else if (open && (AKey == vk::Return || AKey == vk::Space))
      FRibbon->ChooseTabOverflowCurrent();
    else if (open && (AKey == vk::Escape || AKey == vk::F4))
      FRibbon->CloseTabOverflowMenu();
    else
      used = false;
    if (!used) return;
    // A zeroed key counts as handled. Keys not used here keep their values and can be handled
    // elsewhere.
    AKey = 0;
    AKeyChar = 0;
    Repaint();
  }
  void DoMouseEnter() override {
    TControl::DoMouseEnter();
    Repaint();
  }
  void DoMouseLeave() override {
    TControl::DoMouseLeave();
    FPressed = false;
    Repaint();
  }
  void Paint(TCanvas& ACanvas) override {
    TControl::Paint(ACanvas);
    const float o = AbsoluteOpacity();
    const TRectF r = LocalRect();
    const bool contrast = FRibbon->HeaderNeedsContrast();
    const TAlphaColor text = FRibbon->EffectiveHeaderTextColor();
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Stroke.Kind = bkSolid;
    const bool open = FRibbon->TabOverflowMenuVisible();
    if (open || FPressed || IsMouseOver()) {
      ACanvas.Fill.Color = open || FPressed ? FRibbon->ButtonPressedColor()
                                            : contrast ? FRibbon->ButtonAccentColor() : FRibbon->ButtonHotColor();
      ACanvas.FillRect(r, 0, 0, o);
    }
    // The active page among the hidden ones: the chevron carries the active tab's accent.
    const int32_t active = FRibbon->ActivePageIndex();
    // Shown tabs are the first ones of the page list, so an active index from ShownTabCount on
    // means a page behind the chevron.
    const bool activeHidden = active >= FRibbon->ShownTabCount() && active < FRibbon->PageCount();
    const TAlphaColor accent = FRibbon->EffectiveTabAccentColor();
    if (activeHidden) {
      ACanvas.Fill.Color = accent;
      ACanvas.FillRect({r.Left + 4, r.Bottom - 3, r.Right - 4, r.Bottom - 1}, 0, 0, o);
    }
    ACanvas.Stroke.Thickness = 1;
    ZefRibbonDrawChevron(this, &ACanvas, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, zrtdDown,
                         activeHidden ? accent : text, 8, 5, o);
    if (IsFocused()) {
      ACanvas.Stroke.Color = accent;
      ACanvas.DrawRect({r.Left + 1.5f, r.Top + 1.5f, r.Right - 1.5f, r.Bottom - 1.5f}, 2, 2, o);
    }
  }

 private:
  TZefRibbon* FRibbon;  // the parent, which frees this button
  bool FPressed = false;
};

// Close, minimize, maximize: the order the buttons are laid out in.
constexpr TZefRibbonWindowButton kLayoutOrder[] = {rwbClose, rwbMinimize, rwbMaximize};
// Close, maximize, minimize: the order of hit tests and painting.
constexpr TZefRibbonWindowButton kHitOrder[] = {rwbClose, rwbMaximize, rwbMinimize};

}  // namespace

TZefRibbonCompanionFactories& ZefRibbonCompanionFactories() {
  // Filled once with the Mac creators and returned by reference, so a caller can replace an entry.
  // The ribbon's constructor reads the table, so a replacement affects ribbons created afterwards.
  static TZefRibbonCompanionFactories factories = [] {
    TZefRibbonCompanionFactories f;
    f.MacToolbar = ZefRibbonCreateMacToolbar;
    f.MacMenu = ZefRibbonCreateMacMenu;
    f.MacWindow = ZefRibbonCreateMacWindow;
    return f;
  }();
  return factories;
}

float ZefRibbonColorLuminance(TAlphaColor AColor) {
  const float r = static_cast<float>((AColor >> 16) & 0xFF), g = static_cast<float>((AColor >> 8) & 0xFF),
              b = static_cast<float>(AColor & 0xFF);
  // Weighted brightness from 0 to 255 that ignores alpha: white gives 255, pure red about 76. The
  // limits 145, 72 and 28 used further down are on this scale.
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

void ZefRibbonPublishRibbonProperty(const char* AClassName, TZefRibbonObjectSetter ASetter) {
  // Publishing the same class name again replaces the earlier setter.
  RibbonProperties()[AClassName] = std::move(ASetter);
}

const TZefRibbonObjectSetter* ZefRibbonFindRibbonProperty(const TComponent* AComponent) {
  if (!AComponent) return nullptr;
  // Looks for the exact class name, so a derived class that reports another name needs its own
  // entry. The returned pointer stays valid when more classes are added, as a map does not move
  // its elements.
  auto it = RibbonProperties().find(AComponent->ClassName());
  return it == RibbonProperties().end() ? nullptr : &it->second;
}

// ---- Construction ------------------------------------------------------------------------------

TZefRibbon::TZefRibbon(TComponent* AOwner) : TControl(AOwner) {
  // Creating the children below changes the child list several times; the flag keeps
  // ChildrenChanged, layout and height updates from running on a half-built ribbon.
  FConstructionActive = true;
  SetAlign(TAlignLayout::Top);
  SetClipChildren(true);
  SetBounds(0, 0, 980, 166);
  FExpandedHeight = FClassicExpandedHeight = 166;
  SetHitTest(true);

  auto handle = [this](TAlignLayout AAlign, TZefRibbonResizeEdge AEdge) {
    auto* h = new TZefRibbonResizeHandle(this);
    h->SetResizeEdge(AEdge);
    h->SetParent(this);
    // The two corner handles have no alignment and get no size here; UpdateResizeHandles gives
    // them their bounds.
    if (AAlign != TAlignLayout::None) h->SetAlign(AAlign);
    if (AEdge == zreLeft || AEdge == zreRight) h->SetWidth(FResizeBorderThickness);
    if (AEdge == zreTop) h->SetHeight(FResizeBorderThickness);
    return h;
  };
  // Created in the stacking order that UpdateResizeHandles later restores, with the corners last.
  FLeftResizeHandle = handle(TAlignLayout::Left, zreLeft);
  FRightResizeHandle = handle(TAlignLayout::Right, zreRight);
  FTopResizeHandle = handle(TAlignLayout::Top, zreTop);
  FTopLeftResizeHandle = handle(TAlignLayout::None, zreTopLeft);
  FTopRightResizeHandle = handle(TAlignLayout::None, zreTopRight);
  FTabOverflowButton = new TTabOverflowButton(this);
  FTabOverflowButton->SetParent(this);
  FTabOverflowButton->FreeNotification(this);

  const TZefRibbonCompanionFactories& f = ZefRibbonCompanionFactories();
  if (f.MacToolbar) {
    FMacToolbar = f.MacToolbar(this);
    FMacToolbarControl = FMacToolbar ? FMacToolbar->Control() : nullptr;
    // A toolbar without a control cannot be placed, so it is treated as not there.
    if (!FMacToolbarControl) FMacToolbar = nullptr;
    else FMacToolbarControl->SetVisible(false);
  }
  if (f.MacMenu) {
    FMacMenu = f.MacMenu(this);
    // Each companion is kept twice: as the interface used for calls and as the component used for
    // notifications and for freeing it.
    FMacMenuComponent = dynamic_cast<TComponent*>(FMacMenu);
    if (FMacMenu) {
      FMacMenu->SetMacTheme(FMacTheme);
      // The lambdas look up the event at the time of the click, so a handler assigned later is
      // still found.
      FMacMenu->SetOnAppButtonClick([this] { MacAppButtonClick(); });
      FMacMenu->SetOnHelpButtonClick([this] {
        if (OnHelpButtonClick) OnHelpButtonClick(this);
      });
    }
  }
  if (f.MacWindow) {
    FMacWindow = f.MacWindow(this);
    FMacWindowComponent = dynamic_cast<TComponent*>(FMacWindow);
    if (FMacWindow) FMacWindow->SetTitle(FCaption);
  }

  // Whoever frees a companion early leaves no dangling reference here.
  for (TComponent* c : {FMacMenuComponent, FMacWindowComponent, static_cast<TComponent*>(FMacToolbarControl)})
    if (c) c->FreeNotification(this);

  ApplyStylePreset(zrsStyle2026White);
  // Has to be cleared before the calls below, since UpdatePresentationHeight and the layout inside
  // RefreshPages return at once while it is set.
  FConstructionActive = false;
  // The starting point for ChildrenChanged. It is sorted by address, so that a later comparison
  // ignores the order of the children.
  for (int32_t i = 0; i < ChildrenCount(); ++i) FKnownChildren.push_back(Children(i));
  std::sort(FKnownChildren.begin(), FKnownChildren.end());
  UpdatePresentationHeight();
  // No streaming here: the page list starts as Loaded would leave it (empty, index −1).
  RefreshPages();
  UpdateResizeHandles();
}

TZefRibbon::~TZefRibbon() {
  BeginDestroy();
  if (FImages) FImages->RemoveFreeNotification(this);
  if (FBackstage) FBackstage->RemoveFreeNotification(this);
  // The styler is detached only if it still points to this ribbon; it may have been given another
  // one since.
  if (auto* s = dynamic_cast<TZefRibbonStyler*>(FStyleManager); s && s->Ribbon() == this) s->SetRibbon(nullptr);
  if (FStyleManager) FStyleManager->RemoveFreeNotification(this);
  FStyleManager = nullptr;
  // Freed before the control part goes, so that none calls back into a half-destroyed ribbon.
  TComponent* menu = FMacMenu ? FMacMenuComponent : nullptr;
  // The interface pointer decides about freeing. A toolbar that has left the child list had
  // FMacToolbar cleared in FindCompanionChildren, and so is not deleted here.
  TComponent* window = FMacWindow ? FMacWindowComponent : nullptr;
  TControl* toolbar = FMacToolbar ? FMacToolbarControl : nullptr;
  if (FTabOverflowMenu) {
    FTabOverflowMenu->RemoveFreeNotification(this);
    delete FTabOverflowMenu;
    FTabOverflowMenu = nullptr;
  }
  // All fields are cleared before the first delete, so whatever a dying companion sets off finds
  // no companion to call.
  FMacMenu = nullptr;
  FMacWindow = nullptr;
  FMacToolbar = nullptr;
  FMacMenuComponent = FMacWindowComponent = nullptr;
  FMacToolbarControl = nullptr;
  delete menu;
  delete toolbar;
  delete window;
  FVisiblePages.clear();
  FQuickAccessBar = nullptr;
}

// ---- Pages ----------------------------------------------------------------------------------

TZefRibbonPage* TZefRibbon::ActivePage() const {
  // An index of −1, as after RefreshPages without pages, gives null here, whereas PageByIndex
  // raises for it.
  if (FActivePageIndex < 0 || FActivePageIndex >= PageCount()) return nullptr;
  return FVisiblePages[static_cast<size_t>(FActivePageIndex)];
}

TZefRibbonPage* TZefRibbon::PageByIndex(int32_t Index) const {
  if (Index < 0 || Index >= PageCount()) RaiseArgumentOutOfRange();
  return FVisiblePages[static_cast<size_t>(Index)];
}

std::string TZefRibbon::Pages() const { return "(" + std::to_string(PageCount()) + " pages)"; }

void TZefRibbon::SetActivePageIndex(int32_t AValue) {
  // Out of range values are moved to the nearest page: with three pages 7 selects 2 and −1 selects
  // 0. No page is active only if there are none.
  const int32_t v = PageCount() == 0 ? -1 : std::clamp(AValue, 0, PageCount() - 1);
  if (v == FActivePageIndex) return;
  FActivePageIndex = v;
  UpdateLayout();
}

void TZefRibbon::RefreshPages() {
  if (Destroying()) return;
  FVisiblePages.clear();
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* p = dynamic_cast<TZefRibbonPage*>(Children(i));
    if (!p) continue;
    if (p->TabVisible()) {
      FVisiblePages.push_back(p);
    } else {
      // Layout handles the pages in FVisiblePages alone, so a page without a tab has to be
      // switched off here.
      p->SetVisible(false);
      p->SetHitTest(false);
    }
  }
  // Exchange sort by TabIndex, negative indices last (not stable for equal indices).
  for (size_t i = 0; i < FVisiblePages.size(); ++i)
    for (size_t j = i + 1; j < FVisiblePages.size(); ++j) {
      const int32_t a = FVisiblePages[i]->TabIndex(), b = FVisiblePages[j]->TabIndex();
      // Indices 2, −1, 0 first become 0, −1, 2 and then 0, 2, −1.
      if (b >= 0 && (a < 0 || b < a)) std::swap(FVisiblePages[i], FVisiblePages[j]);
    }
  // The number is kept, not the page, so after a change of order the same index can stand for
  // another page.
  FActivePageIndex = FVisiblePages.empty() ? -1 : std::clamp(FActivePageIndex, 0, PageCount() - 1);
  UpdateLayout();
  Repaint();
}

void TZefRibbon::ChildrenChanged() {
  TControl::ChildrenChanged();
  if (Destroying() || FConstructionActive) return;
  // Reordering (BringToFront) changes nothing we track; only additions and removals count.
  std::vector<TFmxObject*> now;
  now.reserve(static_cast<size_t>(ChildrenCount()));
  for (int32_t i = 0; i < ChildrenCount(); ++i) now.push_back(Children(i));
  // Sorted addresses make the comparison one of sets.
  std::sort(now.begin(), now.end());
  if (now == FKnownChildren) return;
  // Stored before the calls below, because they can bring children to the front and so come back
  // here; the lists are then equal and the nested call returns.
  FKnownChildren = std::move(now);
  // Comes before RefreshPages, whose layout already uses FQuickAccessBar.
  FindCompanionChildren();
  UpdateResizeHandles();
  RefreshPages();
}

void TZefRibbon::FindCompanionChildren() {
  TControl* toolbar = FMacToolbar ? FMacToolbarControl : nullptr;
  TControl* qat = nullptr;
  bool toolbarFound = false;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    if (Children(i) == toolbar) toolbarFound = true;
    // The first child that implements the interface is the bar; further ones are not placed.
    if (!qat && dynamic_cast<IZefRibbonQuickAccessBar*>(Children(i))) qat = dynamic_cast<TControl*>(Children(i));
  }
  // A toolbar that is no longer a child of the ribbon is not driven any more.
  if (toolbar && !toolbarFound) FMacToolbar = nullptr;
  FQuickAccessBar = qat;
}

// ---- Presentation and heights ------------------------------------------------------------------

TZefRibbonPresentationMode TZefRibbon::EffectivePresentationMode() const {
  return ZefRibbonResolvePresentationMode(FPresentationMode);
}

bool TZefRibbon::IsMacToolbarPresentation() const { return EffectivePresentationMode() == rpmMacToolbar; }

void TZefRibbon::SetPresentationMode(TZefRibbonPresentationMode AValue) {
  if (AValue == FPresentationMode) return;
  FPresentationMode = AValue;
  // The height comes first, as layout derives the page area from Height().
  UpdatePresentationHeight();
  UpdateLayout();
}

void TZefRibbon::SetMacTheme(TZefRibbonMacTheme AValue) {
  if (AValue == FMacTheme) return;
  FMacTheme = AValue;
  if (FMacToolbar) FMacToolbar->SetMacTheme(AValue);
  if (FMacMenu) FMacMenu->SetMacTheme(AValue);
  Repaint();
}

float TZefRibbon::QuickAccessRowOffset() const {
  // A bar beside the title pushes the tab row down by one. The rectangles of the tab row add this
  // offset, so header, tabs and buttons move together.
  return FQuickAccessBar && FQuickAccessBar->Visible() && !FShowQATBelow ? 1.0f : 0.0f;
}

float TZefRibbon::HeaderHeight() const {
  // With a caption of 30 and tabs of 28 this is 60, or 61 with the bar beside the title. A bar 28
  // high below the tabs makes it 60 + 32 = 92.
  float h = FCaptionHeight + FTabHeight + 2 + QuickAccessRowOffset();
  if (FShowQATBelow && FQuickAccessBar && FQuickAccessBar->Visible()) h += FQuickAccessBar->Height() + 4;
  return h;
}

float TZefRibbon::TargetHeight() const {
  // In the toolbar presentation the height is the caption, the 52 high toolbar row and a line of
  // 1. A caption of 30 gives 83, or 30 when collapsed.
  if (IsMacToolbarPresentation()) return FExpanded ? FCaptionHeight + 52 + 1 : std::max(24.0f, FCaptionHeight);
  // The page gets at least 72. With a header of 60 the minimum is 132, so a remembered height of
  // 166 wins.
  return FExpanded ? std::max(HeaderHeight() + 72, FClassicExpandedHeight) : HeaderHeight();
}

void TZefRibbon::UpdatePresentationHeight() {
  // SetHeight below leads to Resized, which can call this method again; the first flag ends that
  // loop.
  if (FPresentationUpdateActive || Destroying() || FConstructionActive) return;
  FPresentationUpdateActive = true;
  if (IsMacToolbarPresentation()) {
    // On entering the toolbar presentation the classic height is saved once, so that it can be
    // restored on the way back. Further calls in that presentation must not take over its smaller
    // height.
    if (!FMacPresentationApplied && FExpanded) {
      FClassicExpandedHeight = std::max(FClassicExpandedHeight, Height());
      FExpandedHeight = FClassicExpandedHeight;
    }
    FMacPresentationApplied = true;
  } else {
    FMacPresentationApplied = false;
  }
  const float target = TargetHeight();
  // Differences of up to half a unit are left alone, which avoids resizes from rounding.
  if (std::fabs(Height() - target) > 0.5f) SetHeight(target);
  FPresentationUpdateActive = false;
}

void TZefRibbon::SetExpanded(bool AValue) {
  if (AValue == FExpanded) return;
  // Saved while Height() is still the expanded one; the next expansion returns to it.
  if (FExpanded && !IsMacToolbarPresentation()) FExpandedHeight = FClassicExpandedHeight = Height();
  // Must be set before SetHeight: TargetHeight reads it, and on collapsing Resized would otherwise
  // remember the collapsed height as the expanded one.
  FExpanded = AValue;
  SetHeight(TargetHeight());
  UpdateLayout();
}

void TZefRibbon::Resized() {
  TControl::Resized();
  if (FConstructionActive || Destroying()) return;
  // The toolbar presentation has a fixed height, so a resize from outside is taken back.
  if (IsMacToolbarPresentation() && !FPresentationUpdateActive) UpdatePresentationHeight();
  // In the classic presentation a height given from outside becomes the one to return to after
  // collapsing. Heights set by UpdatePresentationHeight do not count.
  if (FExpanded && !IsMacToolbarPresentation() && !FPresentationUpdateActive)
    FExpandedHeight = FClassicExpandedHeight = Height();
  // Not forced: the parts get their new bounds, but those whose bounds stay the same are not asked
  // to lay out again.
  DoUpdateLayout(false);
  UpdateResizeHandles();
}

// ---- Simple properties -----------------------------------------------------------------------

void TZefRibbon::SetCaption(std::string AValue) {
  if (AValue == FCaption) return;
  FCaption = std::move(AValue);
  if (FMacWindow) FMacWindow->SetTitle(FCaption);
  Repaint();
}

void TZefRibbon::SetAppButtonCaption(std::string AValue) {
  if (AValue == FAppButtonCaption) return;
  FAppButtonCaption = std::move(AValue);
  if (FMacMenu) {
    FMacMenu->SetAppButtonCaption(FAppButtonCaption);
    FMacMenu->Refresh();
  }
  Repaint();
}

void TZefRibbon::SetAppButtonVisible(bool AValue) {
  if (AValue == FAppButtonVisible) return;
  FAppButtonVisible = AValue;
  if (FMacMenu) FMacMenu->SetAppButtonVisible(AValue);
  UpdateLayout();
  Repaint();
}

void TZefRibbon::SetHelpButtonVisible(bool AValue) {
  if (AValue == FHelpButtonVisible) return;
  FHelpButtonVisible = AValue;
  if (FMacMenu) FMacMenu->SetHelpButtonVisible(AValue);
  UpdateLayout();
  Repaint();
}

void TZefRibbon::SetShowWindowButtons(bool AValue) {
  if (AValue == FShowWindowButtons) return;
  FShowWindowButtons = AValue;
  // The native buttons are updated too, since the layout hands the set of buttons to the window
  // companion.
  UpdateLayout();
}

void TZefRibbon::SetWindowButtons(TZefRibbonWindowButtons AValue) {
  if (AValue == FWindowButtons) return;
  FWindowButtons = AValue;
  UpdateLayout();
}

void TZefRibbon::SetShowTabImages(bool AValue) {
  if (AValue == FShowTabImages) return;
  FShowTabImages = AValue;
  Repaint();
}

void TZefRibbon::SetShowTabShortCutHints(bool AValue) {
  if (AValue == FShowTabShortCutHints) return;
  FShowTabShortCutHints = AValue;
  Repaint();
}

void TZefRibbon::SetShowQATBelow(bool AValue) {
  if (AValue == FShowQATBelow) return;
  FShowQATBelow = AValue;
  if (IsMacToolbarPresentation()) UpdatePresentationHeight();
  UpdateLayout();
}

void TZefRibbon::SetUseStyleGlyphColors(bool AValue) {
  if (AValue == FUseStyleGlyphColors) return;
  FUseStyleGlyphColors = AValue;
  Repaint();
}

void TZefRibbon::SetEnableFormResize(bool AValue) {
  if (AValue == FEnableFormResize) return;
  FEnableFormResize = AValue;
  UpdateResizeHandles();
}

void TZefRibbon::SetCaptionHeight(float AValue) {
  if (SameValue(AValue, FCaptionHeight, 0.01f)) return;
  // A value below the limit is raised, not refused: 10 becomes 24. Tab height, page margins and
  // resize border have lower limits of 24, 0 and 3.
  FCaptionHeight = std::max(24.0f, AValue);
  if (IsMacToolbarPresentation()) UpdatePresentationHeight();
  UpdateLayout();
  UpdateResizeHandles();
}

void TZefRibbon::SetTabHeight(float AValue) {
  if (SameValue(AValue, FTabHeight, 0.01f)) return;
  FTabHeight = std::max(24.0f, AValue);
  if (IsMacToolbarPresentation()) UpdatePresentationHeight();
  UpdateLayout();
}

void TZefRibbon::SetPageLeftMargin(float AValue) {
  if (SameValue(AValue, FPageLeftMargin, 0.01f)) return;
  FPageLeftMargin = std::max(0.0f, AValue);
  UpdateLayout();
}

void TZefRibbon::SetPageRightMargin(float AValue) {
  if (SameValue(AValue, FPageRightMargin, 0.01f)) return;
  FPageRightMargin = std::max(0.0f, AValue);
  UpdateLayout();
}

void TZefRibbon::SetResizeBorderThickness(float AValue) {
  if (SameValue(AValue, FResizeBorderThickness, 0.01f)) return;
  FResizeBorderThickness = std::max(3.0f, AValue);
  UpdateResizeHandles();
}

void TZefRibbon::SetOnAboutClick(TZefRibbonNotifyEvent AEvent) {
  FOnAboutClick = std::move(AEvent);
  if (FMacMenu) FMacMenu->SetOnAboutClick(FOnAboutClick);
}

void TZefRibbon::SetOnMacSectionClick(TZefRibbonMacSectionClickEvent AEvent) {
  FOnMacSectionClick = std::move(AEvent);
  if (FMacMenu) FMacMenu->SetOnMacSectionClick(FOnMacSectionClick);
}

void TZefRibbon::SetBackstage(TControl* AValue) {
  if (AValue == FBackstage) return;
  if (FBackstage) FBackstage->RemoveFreeNotification(this);
  FBackstage = AValue;
  // The backstage is not owned; the notification clears the pointer if it is freed elsewhere.
  if (FBackstage) FBackstage->FreeNotification(this);
  if (FMacMenu) FMacMenu->SetBackstage(FBackstage);
}

void TZefRibbon::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (FImages) FImages->FreeNotification(this);
  Repaint();
}

TZefRibbonResizeHandle* TZefRibbon::ResizeHandle(TZefRibbonResizeEdge AEdge) const {
  switch (AEdge) {
    case zreLeft: return FLeftResizeHandle;
    case zreRight: return FRightResizeHandle;
    case zreTop: return FTopResizeHandle;
    case zreTopLeft: return FTopLeftResizeHandle;
    case zreTopRight: return FTopRightResizeHandle;
    default: return nullptr;
  }
}

void TZefRibbon::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FBackstage) {
    FBackstage = nullptr;
    // The menu companion was handed the same pointer and has to drop it too.
    if (FMacMenu) FMacMenu->SetBackstage(nullptr);
  }
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FStyleManager) FStyleManager = nullptr;
  // Interface and component go together; one left behind would point into a freed object.
  if (AComponent == FMacMenuComponent) FMacMenu = nullptr, FMacMenuComponent = nullptr;
  if (AComponent == FMacWindowComponent) FMacWindow = nullptr, FMacWindowComponent = nullptr;
  if (AComponent == FMacToolbarControl) FMacToolbar = nullptr, FMacToolbarControl = nullptr;
  if (AComponent == FTabOverflowButton) FTabOverflowButton = nullptr;
  if (AComponent == FTabOverflowMenu) {
    FTabOverflowMenu = nullptr;
    // The page list describes the rows of the menu and is meaningless without it.
    FTabOverflowPages.clear();
    FTabOverflowCurrent = -1;
  }
}

// ---- Styles ----------------------------------------------------------------------------------

void TZefRibbon::ApplyStylePreset(TZefRibbonStyle AStyle) {
  FStyle = AStyle;
  // The custom style has no palette, so the present colours stay and become the starting point.
  // The header text colour is not touched by any preset.
  if (AStyle != zrsCustom) {
    const TZefRibbonStylePalette p = ZefRibbonDefaultPalette(AStyle);
    FButtonAccentColor = p.ButtonAccentColor;
    FBorderColor = p.BorderColor;
    FButtonCheckedColor = p.ButtonCheckedColor;
    FButtonColor = p.ButtonColor;
    FButtonHotColor = p.ButtonHotColor;
    FButtonPressedColor = p.ButtonPressedColor;
    FGlyphBaseColor = p.GlyphBaseColor;
    FHeaderColor = p.HeaderColor;
    FMutedTextColor = p.MutedTextColor;
    FQATColor = p.QATColor;
    FQATButtonAccentColor = p.QATButtonAccentColor;
    FQATButtonColor = p.QATButtonColor;
    FQATButtonCheckedColor = p.QATButtonCheckedColor;
    FQATButtonHotColor = p.QATButtonHotColor;
    FQATButtonPressedColor = p.QATButtonPressedColor;
    FQATBorderColor = p.QATBorderColor;
    FSurfaceColor = p.SurfaceColor;
    FTextColor = p.TextColor;
  }
  Repaint();
}

void TZefRibbon::SetStyle(TZefRibbonStyle AValue) {
  // With a styler attached the style belongs to the styler, so the value is passed on and no
  // preset is applied here.
  if (auto* s = dynamic_cast<TZefRibbonStyler*>(FStyleManager)) {
    FStyle = AValue;
    s->SetStyle(AValue);
    return;
  }
  if (AValue == FStyle) {
    // Setting the present style again is not empty: it resets colours that were changed one by
    // one.
    if (AValue != zrsCustom) ApplyStylePreset(AValue);
    return;
  }
  if (AValue == zrsCustom) {
    FStyle = AValue;
    Repaint();
    return;
  }
  ApplyStylePreset(AValue);
}

// Shared by the colour setters: the first argument names the ribbon's field, the second the
// styler's setter for the same colour. With a styler the value goes to it and the field is not
// written here.
void TZefRibbon::SetColorValue(TAlphaColor TZefRibbon::*AField, void (TZefRibbonStyler::*ASetter)(TAlphaColor),
                               TAlphaColor AValue) {
  if (auto* s = dynamic_cast<TZefRibbonStyler*>(FStyleManager)) {
    (s->*ASetter)(AValue);
    return;
  }
  if (this->*AField == AValue) return;
  this->*AField = AValue;
  Repaint();
}

void TZefRibbon::SetHeaderTextColor(TAlphaColor AValue) {
  if (AValue == FHeaderTextColor) return;
  FHeaderTextColor = AValue;
  Repaint();
}

void TZefRibbon::SetStyleManager(TComponent* AValue) {
  if (AValue == FStyleManager) return;
  // The old styler is detached before the field is overwritten, and only if it still serves this
  // ribbon.
  if (auto* old = dynamic_cast<TZefRibbonStyler*>(FStyleManager); old && old->Ribbon() == this) old->SetRibbon(nullptr);
  if (FStyleManager) FStyleManager->RemoveFreeNotification(this);
  FStyleManager = AValue;
  if (FStyleManager) FStyleManager->FreeNotification(this);
  ApplyStyleManager();
}

void TZefRibbon::ApplyStyleManager() {
  if (!FStyleManager) return;
  if (auto* s = dynamic_cast<TZefRibbonStyler*>(FStyleManager)) {
    s->SetRibbon(this);
    ApplyStyleManagerValues(s);
    return;
  }
  // A manager of another class is reached through the setter published under its class name;
  // without one nothing happens.
  if (const TZefRibbonObjectSetter* set = ZefRibbonFindRibbonProperty(FStyleManager)) (*set)(FStyleManager, this);
}

void TZefRibbon::ApplyStyleManagerValues(TZefRibbonStyler* AStyler) {
  if (!AStyler) return;
  FStyle = AStyler->Style();
  FButtonAccentColor = AStyler->ButtonAccentColor();
  FBorderColor = AStyler->BorderColor();
  FButtonCheckedColor = AStyler->ButtonCheckedColor();
  FButtonColor = AStyler->ButtonColor();
  FButtonHotColor = AStyler->ButtonHotColor();
  FButtonPressedColor = AStyler->ButtonPressedColor();
  FGlyphBaseColor = AStyler->GlyphBaseColor();
  FHeaderColor = AStyler->HeaderColor();
  FMutedTextColor = AStyler->MutedTextColor();
  FQATColor = AStyler->QATColor();
  FQATButtonAccentColor = AStyler->QATButtonAccentColor();
  FQATButtonColor = AStyler->QATButtonColor();
  FQATButtonCheckedColor = AStyler->QATButtonCheckedColor();
  FQATButtonHotColor = AStyler->QATButtonHotColor();
  FQATButtonPressedColor = AStyler->QATButtonPressedColor();
  FQATBorderColor = AStyler->QATBorderColor();
  FSurfaceColor = AStyler->SurfaceColor();
  FFaceColor = AStyler->FaceColor();
  FTextColor = AStyler->TextColor();
  Repaint();
}

TAlphaColor TZefRibbon::EffectiveHeaderTextColor() const {
  // Zero means automatic, so fully transparent black cannot be chosen as the text colour.
  if (FHeaderTextColor != 0) return FHeaderTextColor;
  // A header darker than 145 gets white text. A white header has 255 and uses the normal text
  // colour.
  return ZefRibbonColorLuminance(FHeaderColor) < 145 ? TAlphaColors::White : FTextColor;
}

bool TZefRibbon::HeaderNeedsContrast() const {
  // True when header and face clearly differ: 76 against 255 is 179 apart and counts, 240 against
  // 255 is 15 apart and does not.
  return std::fabs(ZefRibbonColorLuminance(FHeaderColor) - ZefRibbonColorLuminance(EffectiveFaceColor())) > 72;
}

TAlphaColor TZefRibbon::EffectiveTabAccentColor() const {
  // An accent within 28 of the header's brightness would hardly show on it, so the text colour
  // takes its place.
  return std::fabs(ZefRibbonColorLuminance(FButtonAccentColor) - ZefRibbonColorLuminance(FHeaderColor)) < 28
             ? FTextColor
             : FButtonAccentColor;
}

std::vector<std::string> TZefRibbon::TabGlyphCollections() const {
  if (FStyle == zrsStyle2026Black) return {"RibbonIconsWhite", "RibbonIconsColor"};
  return {"RibbonIconsColor", "RibbonIconsWhite"};
}

TAlphaColor TZefRibbon::WindowButtonColor(TZefRibbonWindowButton AButton) {
  switch (AButton) {
    case rwbClose: return 0xFFFF5F57;
    case rwbMinimize: return 0xFFFFBD2F;
    case rwbMaximize: return 0xFF28C840;
    default: return 0xFFC7CDD6;
  }
}

// ---- Geometry --------------------------------------------------------------------------------

TCommonCustomForm* TZefRibbon::HostForm() const { return ParentForm(); }

bool TZefRibbon::NativeTitleBarActive() const { return FMacWindow && FMacWindow->NativeTitleBarActive(); }

TRectF TZefRibbon::WindowButtonRect(TZefRibbonWindowButton AButton) const {
  // An empty rectangle stands for a button that is not drawn; painting, hit tests and
  // WindowButtonsExtent all rely on that.
  if (!FShowWindowButtons || NativeTitleBarActive() || AButton == rwbNone ||
      !(FWindowButtons & ZefRibbonWindowButtonBit(AButton)))
    return {};
  // A caption of 30 gives a size of 12 and a top of 9.
  const float s = std::min(12.0f, std::max(10.0f, FCaptionHeight - 12));
  const float top = (FCaptionHeight - s) / 2;
  float x = 12;
  // Missing buttons leave no gap. With size 12 the three start at 12, 32 and 52; without minimize,
  // maximize moves up to 32.
  for (TZefRibbonWindowButton b : kLayoutOrder) {
    if (!(FWindowButtons & ZefRibbonWindowButtonBit(b))) continue;
    if (b == AButton) return {x, top, x + s, top + s};
    x += s + 8;
  }
  return {};
}

float TZefRibbon::WindowButtonsExtent() const {
  float r = 0;
  for (TZefRibbonWindowButton b : kLayoutOrder) {
    const TRectF rc = WindowButtonRect(b);
    // With all three buttons of size 12 the result is 64, and 0 if none is shown.
    if (!rc.IsEmpty()) r = std::max(r, rc.Right);
  }
  return r;
}

TZefRibbonWindowButton TZefRibbon::WindowButtonAt(TPointF P) const {
  if (!FShowWindowButtons) return rwbNone;
  for (TZefRibbonWindowButton b : kHitOrder)
    if ((FWindowButtons & ZefRibbonWindowButtonBit(b)) && Contains(WindowButtonRect(b), P)) return b;
  return rwbNone;
}

float TZefRibbon::HeaderLeftInset() const {
  // Three buttons give 64 + 10 = 74. The toolbar presentation starts its row at 8, because that
  // row lies below the caption with the buttons.
  if (!IsMacToolbarPresentation() && FShowWindowButtons) return std::max(8.0f, WindowButtonsExtent() + 10);
  return 8;
}

TRectF TZefRibbon::AppButtonRect() const {
  if (IsMacToolbarPresentation() || !FAppButtonVisible) return {};
  const float q = QuickAccessRowOffset();
  return {6, FCaptionHeight + 2 + q, 60, FCaptionHeight + FTabHeight - 2 + q};
}

TRectF TZefRibbon::HelpButtonRect() const {
  if (IsMacToolbarPresentation()) return {};
  // Not empty when the button is hidden; the callers check FHelpButtonVisible first.
  const float q = QuickAccessRowOffset(), w = Width();
  return {w - 58, FCaptionHeight + 4 + q, w - 36, FCaptionHeight + FTabHeight - 4 + q};
}

TRectF TZefRibbon::CollapseButtonRect() const {
  const float w = Width();
  if (IsMacToolbarPresentation()) {
    // Expanded, the chevron sits at the right end of the toolbar row, where the layout ends the
    // toolbar at 38 before the edge. Collapsed, that row is gone and the chevron moves into the
    // caption.
    if (FExpanded) return {w - 34, FCaptionHeight + 8, w - 8, Height() - 8};
    return {w - 34, 4, w - 8, FCaptionHeight - 4};
  }
  const float q = QuickAccessRowOffset();
  return {w - 30, FCaptionHeight + 4 + q, w - 8, FCaptionHeight + FTabHeight - 4 + q};
}

TRectF TZefRibbon::QuickAccessBarRect() const {
  if (!FQuickAccessBar) return {};
  if (IsMacToolbarPresentation()) return FQuickAccessBar->BoundsRect();
  const float h = FQuickAccessBar->Height();
  if (FShowQATBelow) return {8, FCaptionHeight + FTabHeight + 2, Width() - 8, FCaptionHeight + FTabHeight + 2 + h};
  const float i = HeaderLeftInset();
  return {i, 2, i + FQuickAccessBar->Width(), h + 2};
}

// Keeps 132 for the title. A ribbon 980 wide with an inset of 74 allows 980 − 12 − 74 − 132 = 762.
float TZefRibbon::QuickAccessBarMaxWidth() const { return std::max(42.0f, Width() - 12 - HeaderLeftInset() - 132); }

TRectF TZefRibbon::CaptionTextRect() const {
  const float w = Width();
  if (IsMacToolbarPresentation()) {
    float left = 8;
    if (FShowWindowButtons) left = std::max(8.0f, WindowButtonsExtent() + 8);
    // The same inset on both sides keeps the centred title in the middle of the window.
    return {left, 0, std::max(left, w - left), FCaptionHeight};
  }
  float left = 8;
  if (FQuickAccessBar && FQuickAccessBar->Visible() && !FShowQATBelow) left = QuickAccessBarRect().Right + 8;
  if (FShowWindowButtons) left = std::max(left, WindowButtonsExtent() + 8);
  // At least 80 wide, even if that goes past the right edge of a narrow ribbon.
  return {left, 0, std::max(left + 80, w - 12), FCaptionHeight};
}

TRectF TZefRibbon::PageAreaRect() const {
  float top = FCaptionHeight + FTabHeight + QuickAccessRowOffset();
  // The 6 is the 2 and the 4 of HeaderHeight: caption 30, tabs 28 and a bar of 28 put the page at
  // 92, exactly where the header ends.
  if (FShowQATBelow && FQuickAccessBar && FQuickAccessBar->Visible()) top += FQuickAccessBar->Height() + 6;
  return {0, top, Width(), Height()};
}

float TZefRibbon::ShortCutHintWidth(std::string_view AText) const {
  if (AText.empty()) return 0;
  // Measured at size 10, which PaintTabs sets for the badge, with 16 added as padding.
  return ZefRibbonTextWidth(AText, 0, 10, 0, 0) + 16;
}

float TZefRibbon::TabWidth(const TZefRibbonPage* APage) const {
  if (!APage) return 76;
  // Measured in bold, because active and hovered tabs are drawn bold and must not change their
  // width.
  float w = ZefRibbonTextWidth(APage->Caption(), fsBold, 0, 0, 0) + 30;
  // 22 for the 16 wide image and its gap: a text of 50 gives 80, or 102 with an image. The final
  // result is kept between 76 and 200.
  if (FShowTabImages && ((FImages && APage->ImageIndex() >= 0) || !APage->Glyph().empty())) w += 22;
  if (FShowTabShortCutHints && !APage->ShortCutHint().empty()) w += ShortCutHintWidth(APage->ShortCutHint()) + 6;
  return ZefRibbonEnsureRange(w, 76, 200);
}

std::vector<TRectF> TZefRibbon::NaturalTabRects() const {
  std::vector<TRectF> rects;
  const int32_t n = PageCount();
  if (n == 0 || IsMacToolbarPresentation()) return rects;
  rects.reserve(static_cast<size_t>(n));
  const TRectF app = AppButtonRect();
  // The first tab starts at 68 beside the application button and at 8 without it.
  float x = FAppButtonVisible && !app.IsEmpty() ? app.Right + 8 : 8;
  const float q = QuickAccessRowOffset(), top = FCaptionHeight + 1 + q, bottom = FCaptionHeight + FTabHeight + 1 + q;
  for (int32_t i = 0; i < n; ++i) {
    const float w = TabWidth(FVisiblePages[static_cast<size_t>(i)]);
    rects.push_back({x, top, x + w, bottom});
    // Tabs stand 2 apart. Nothing is cut off here, so the last ones may lie beyond the right edge;
    // ShownTabCount decides how many fit.
    x += w + 2;
  }
  return rects;
}

// Tabs end before the help button, or before the collapse chevron without it.
float TZefRibbon::TabRowRight() const {
  // At a width of 980 the row ends at 916, or at 944 without the help button.
  return (FHelpButtonVisible ? HelpButtonRect() : CollapseButtonRect()).Left - 6;
}

int32_t TZefRibbon::ShownTabCount() const {
  const std::vector<TRectF> rects = NaturalTabRects();
  const float right = TabRowRight();
  // If the last tab fits, no room is needed for the chevron.
  if (rects.empty() || rects.back().Right <= right) return static_cast<int32_t>(rects.size());
  int32_t shown = 0;
  // Otherwise a tab counts if the chevron still fits behind it. With a limit of 500 and tabs
  // ending at 200, 350, 480 and 600 two are shown, since 480 + 30 is already too far. The result
  // can be 0.
  while (shown < static_cast<int32_t>(rects.size()) &&
         rects[static_cast<size_t>(shown)].Right + 2 + kTabOverflowWidth <= right)
    ++shown;
  return shown;
}

std::vector<TRectF> TZefRibbon::TabRects() const {
  std::vector<TRectF> rects = NaturalTabRects();
  // Cut at the end only, so a position in the result is also the page index.
  rects.resize(static_cast<size_t>(ShownTabCount()));
  return rects;
}

TRectF TZefRibbon::TabOverflowRect() const {
  const std::vector<TRectF> rects = NaturalTabRects();
  const int32_t shown = ShownTabCount();
  // Covers both a row in which everything fits and one without tabs, so rects.front() below has an
  // element.
  if (shown >= static_cast<int32_t>(rects.size())) return {};
  const TRectF first = rects.front();
  // If not even one tab fits, the chevron takes the first tab's place.
  const float x = shown > 0 ? rects[static_cast<size_t>(shown - 1)].Right + 2 : first.Left;
  return {x, first.Top, x + kTabOverflowWidth, first.Bottom};
}

namespace {
// The first enabled shown tab whose rectangle holds P, or −1.
int32_t EnabledTabAt(const TZefRibbon& ARibbon, TPointF P) {
  // Disabled tabs are passed over, so they take neither hover nor clicks.
  const std::vector<TRectF> rects = ARibbon.TabRects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (ARibbon.PageByIndex(static_cast<int32_t>(i))->TabEnabled() && Contains(rects[i], P))
      return static_cast<int32_t>(i);
  return -1;
}
}  // namespace

TRectF TZefRibbon::TabRect(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PageCount()) return {};
  const std::vector<TRectF> rects = TabRects();
  // Empty for a page whose tab is hidden behind the chevron.
  return AIndex < static_cast<int32_t>(rects.size()) ? rects[static_cast<size_t>(AIndex)] : TRectF{};
}

// ---- Tab overflow ------------------------------------------------------------------------------

void TZefRibbon::PlaceTabOverflow() {
  if (!FTabOverflowButton || FConstructionActive || Destroying()) return;
  const TRectF r = TabOverflowRect();
  const bool shown = !r.IsEmpty();
  if (shown) {
    const TRectF b = FTabOverflowButton->BoundsRect();
    // Layout comes here on each pass, so the bounds are set only if they really differ.
    if (!SameValue(b.Left, r.Left, 0.01f) || !SameValue(b.Top, r.Top, 0.01f) ||
        !SameValue(b.Width(), r.Width(), 0.01f) || !SameValue(b.Height(), r.Height(), 0.01f))
      FTabOverflowButton->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
  if (FTabOverflowButton->Visible() != shown) FTabOverflowButton->SetVisible(shown);
  // A drop-down listing other tabs than the row now hides is out of date.
  if (TabOverflowMenuVisible()) {
    std::vector<int32_t> hidden;
    // When all tabs fit, the loop starts at the end and the list stays empty, which closes an open
    // drop-down.
    for (int32_t i = shown ? ShownTabCount() : PageCount(); i < PageCount(); ++i) hidden.push_back(i);
    if (hidden != FTabOverflowPages) CloseTabOverflowMenu();
  }
  FTabOverflowButton->Repaint();
}

void TZefRibbon::TabsChanged() {
  PlaceTabOverflow();
  Repaint();
}

bool TZefRibbon::TabOverflowMenuVisible() const { return FTabOverflowMenu && FTabOverflowMenu->Visible(); }

void TZefRibbon::CloseTabOverflowMenu() {
  if (TabOverflowMenuVisible()) FTabOverflowMenu->CloseMenu(false);
  FTabOverflowCurrent = -1;
  if (FTabOverflowButton) FTabOverflowButton->Repaint();
}

void TZefRibbon::ToggleTabOverflowMenu(bool AFromKeyboard) {
  if (TabOverflowMenuVisible()) {
    CloseTabOverflowMenu();
    return;
  }
  // The rows are built afresh at each opening, so captions, glyphs and enabled states are current.
  const int32_t shown = ShownTabCount();
  if (!FTabOverflowButton || shown >= PageCount()) return;
  if (!FTabOverflowMenu) {
    FTabOverflowMenu = new TZefRibbonPopupMenu(this);
    FTabOverflowMenu->FreeNotification(this);
  }
  while (FTabOverflowMenu->ChildrenCount() > 0) delete FTabOverflowMenu->Children(FTabOverflowMenu->ChildrenCount() - 1);
  // Row k of the menu stands for the page FTabOverflowPages[k]; marking and moving depend on the
  // two staying parallel.
  FTabOverflowPages.clear();
  float width = kTabOverflowMenuMinWidth;
  for (int32_t i = shown; i < PageCount(); ++i) {
    const TZefRibbonPage* page = FVisiblePages[static_cast<size_t>(i)];
    auto* item = new TZefRibbonButton(FTabOverflowMenu);
    item->SetCaption(page->Caption());
    if (FShowTabImages) item->SetGlyph(page->Glyph());
    item->SetEnabled(page->TabEnabled());
    // Captures the page index by value. PlaceTabOverflow closes the menu when the hidden indices
    // change.
    item->OnClick = [this, i](TControl*) { SetActivePageIndex(i); };
    item->SetParent(FTabOverflowMenu);
    // A caption 170 wide gives 234; one of 100 gives 164 and leaves the minimum of 200.
    width = std::max(width, std::ceil(ZefRibbonTextWidth(page->Caption(), fsBold, 0, 0, 0)) + 64);
    FTabOverflowPages.push_back(i);
  }
  FTabOverflowCurrent = -1;
  if (AFromKeyboard) {
    // From the keyboard a row is marked if an enabled one exists, so that Return has something to
    // pick. Opened by mouse, a mark appears only when the active page is among the hidden ones.
    const auto it = std::find(FTabOverflowPages.begin(), FTabOverflowPages.end(), FActivePageIndex);
    if (it != FTabOverflowPages.end()) FTabOverflowCurrent = *it;
    else MoveTabOverflowCurrent(1);
  } else if (FActivePageIndex >= shown) {
    FTabOverflowCurrent = FActivePageIndex;
  }
  MarkTabOverflowCurrent();
  // Set before the menu's layout and before the position below, which reads the width back.
  FTabOverflowMenu->SetWidth(width);
  FTabOverflowMenu->UpdateLayout();
  // Under the chevron, kept inside the ribbon's right edge.
  const TRectF r = TabOverflowRect();
  // In a ribbon 400 wide a menu of 234 under a chevron at 352 moves left to 400 − 4 − 234 = 162.
  const float left = std::max(0.0f, std::min(r.Left, Width() - 4 - FTabOverflowMenu->Width()));
  const TPointF p = LocalToAbsolute({left, r.Bottom + 2});
  FTabOverflowMenu->OpenFromControl(FTabOverflowButton, p.X, p.Y);
  FTabOverflowButton->Repaint();
}

void TZefRibbon::MarkTabOverflowCurrent() {
  if (!FTabOverflowMenu) return;
  // Limited by both counts, so a row list and a menu of different length do no harm. The checked
  // state serves as the mark of the current row.
  for (size_t row = 0; row < FTabOverflowPages.size() && static_cast<int32_t>(row) < FTabOverflowMenu->ChildrenCount();
       ++row)
    if (auto* b = dynamic_cast<TZefRibbonButton*>(FTabOverflowMenu->Children(static_cast<int32_t>(row))))
      b->SetChecked(FTabOverflowPages[row] == FTabOverflowCurrent);
}

void TZefRibbon::MoveTabOverflowCurrent(int32_t AStep) {
  const int32_t n = static_cast<int32_t>(FTabOverflowPages.size());
  if (n == 0 || AStep == 0) return;
  const auto it = std::find(FTabOverflowPages.begin(), FTabOverflowPages.end(), FTabOverflowCurrent);
  // Without a current row the start lies just outside the list, so a step down lands on row 0 and
  // a step up on row n − 1.
  int32_t row = it == FTabOverflowPages.end() ? (AStep > 0 ? -1 : n) : static_cast<int32_t>(it - FTabOverflowPages.begin());
  const int32_t step = AStep > 0 ? 1 : -1;
  // One lap at most: disabled rows are passed over.
  for (int32_t lap = 0; lap < n; ++lap) {
    // The remainder of a negative number is negative in C++, hence the added n: from row 0 of 3 a
    // step up gives −1, then 2.
    row = ((row + step) % n + n) % n;
    const int32_t page = FTabOverflowPages[static_cast<size_t>(row)];
    if (page < PageCount() && FVisiblePages[static_cast<size_t>(page)]->TabEnabled()) {
      FTabOverflowCurrent = page;
      break;
    }
  }
  // If all rows are disabled, the current one stays as it was.
  MarkTabOverflowCurrent();
}

bool TZefRibbon::ChooseTabOverflowCurrent() {
  // Copied first, because CloseTabOverflowMenu resets FTabOverflowCurrent to −1.
  const int32_t page = FTabOverflowCurrent;
  // With nothing to pick the drop-down stays open.
  if (page < 0 || page >= PageCount() || !FVisiblePages[static_cast<size_t>(page)]->TabEnabled()) return false;
  CloseTabOverflowMenu();
  SetActivePageIndex(page);
  return true;
}

// ---- Layout ------------------------------------------------------------------------------------

void TZefRibbon::UpdateLayout() { DoUpdateLayout(true); }

void TZefRibbon::DoUpdateLayout(bool AForce) {
  // AForce is true for changed contents and false for a mere resize. It makes the bar and the
  // shown page lay out again even if their bounds stay the same.
  if (FConstructionActive || Destroying()) return;
  const bool mac = IsMacToolbarPresentation();
  const float w = Width(), ch = FCaptionHeight;
  // The whole state is handed over on each pass, so a setter that just calls UpdateLayout still
  // reaches the companions. SetActive comes last, when the other values are in place.
  if (FMacMenu) {
    FMacMenu->SetAppButtonCaption(FAppButtonCaption);
    FMacMenu->SetAppButtonVisible(FAppButtonVisible);
    FMacMenu->SetBackstage(FBackstage);
    FMacMenu->SetHelpButtonVisible(FHelpButtonVisible);
    FMacMenu->SetMacTheme(FMacTheme);
    FMacMenu->SetActive(mac);
  }
  if (FMacWindow) {
    FMacWindow->SetTitle(FCaption);
    FMacWindow->SetResizable(FEnableFormResize);
    auto has = [this](TZefRibbonWindowButton b) {
      return FShowWindowButtons && (FWindowButtons & ZefRibbonWindowButtonBit(b)) != 0;
    };
    FMacWindow->SetNativeButtons(has(rwbClose), has(rwbMinimize), has(rwbMaximize));
    FMacWindow->SetActive(mac);
  }
  const float inset = HeaderLeftInset();
  if (FQuickAccessBar) {
    auto* qat = dynamic_cast<IZefRibbonQuickAccessBar*>(FQuickAccessBar);
    const float qh = FQuickAccessBar->Height();
    const float pw = qat ? qat->PreferredWidth() : FQuickAccessBar->Width();
    // In the toolbar row the bar is centred in the 52: a height of 28 puts it 12 below the
    // caption. The 48 keeps its end clear of the chevron.
    if (mac)
      FQuickAccessBar->SetBounds(inset, ch + std::max(0.0f, (52 - qh) / 2), std::min(pw, std::max(42.0f, w - inset - 48)),
                                 qh);
    else if (FShowQATBelow)
      FQuickAccessBar->SetBounds(8, ch + FTabHeight + 2, std::max(42.0f, w - 16), qh);
    else
      FQuickAccessBar->SetBounds(inset, 2, std::min(pw, QuickAccessBarMaxWidth()), qh);
    // The bar also lays itself out when resized; this call covers changes that leave its size
    // alone.
    if (AForce && qat) qat->UpdateLayout();
  }
  if (FMacToolbar) {
    FMacToolbar->SetMacTheme(FMacTheme);
    // The toolbar is given the active page as its source, since the pages themselves are hidden in
    // this presentation.
    FMacToolbar->SetSourcePage(ActivePage());
    if (TControl* tb = FMacToolbarControl) {
      float x = inset;
      if (FQuickAccessBar && FQuickAccessBar->Visible()) x = FQuickAccessBar->Left() + FQuickAccessBar->Width() + 6;
      // The toolbar starts 6 after the bar and ends 4 before the chevron, which begins at w − 34.
      tb->SetBounds(x, ch, std::max(0.0f, w - 38 - x), 52);
      tb->SetVisible(mac && FExpanded);
      if (tb->Visible()) tb->BringToFront();
    }
  }
  const TRectF area = PageAreaRect();
  // One unit stays free above and below the page.
  const float pl = FPageLeftMargin, pt = area.Top + 1, pw = w - FPageLeftMargin - FPageRightMargin,
              ph = area.Height() - 2;
  for (int32_t i = 0; i < PageCount(); ++i) {
    TZefRibbonPage* p = FVisiblePages[static_cast<size_t>(i)];
    // At most one page is visible, and none when collapsed or in the toolbar presentation.
    const bool shown = !mac && FExpanded && i == FActivePageIndex;
    p->SetVisible(shown);
    p->SetHitTest(shown);
    // Has to be compared before SetBounds changes the values. Negative sizes are compared as 0, so
    // a very small ribbon does not look changed on each pass.
    const bool unchanged = SameValue(p->Left(), pl, 0.5f) && SameValue(p->Top(), pt, 0.5f) &&
                           SameValue(p->Width(), std::max(0.0f, pw), 0.5f) &&
                           SameValue(p->Height(), std::max(0.0f, ph), 0.5f);
    p->SetBounds(pl, pt, pw, ph);
    if (!shown) p->EnsureLaidOut();
    else if (AForce && unchanged) p->UpdateLayout();
  }
  PlaceTabOverflow();
  // After the toolbar was brought to the front, since the handles must end up above it.
  UpdateResizeHandles();
  Repaint();
}

void TZefRibbon::UpdateResizeHandles() {
  if (FConstructionActive || Destroying() || !FLeftResizeHandle || !FRightResizeHandle || !FTopResizeHandle ||
      !FTopLeftResizeHandle || !FTopRightResizeHandle)
    return;
  const bool allowed = FEnableFormResize && ZefRibbonCanResizeWindow(HostForm());
  // How far the ribbon may be from the window's edge and still count as touching it: a border of 6
  // allows 3, one of 3 allows 2.
  const float rbt = FResizeBorderThickness, tol = std::max(2.0f, rbt * 0.5f), w = Width();
  FLeftResizeHandle->SetWidth(rbt);
  FRightResizeHandle->SetWidth(rbt);
  FTopResizeHandle->SetHeight(rbt);
  bool left = allowed, right = allowed, top = allowed;
  if (TControl* pc = ParentControl()) {
    // A handle makes sense only where the ribbon lies on the edge of its parent, so one placed
    // further in gets none on that side.
    left = allowed && std::fabs(Left()) <= tol;
    right = allowed && std::fabs(Left() + w - pc->Width()) <= tol;
    top = allowed && std::fabs(Top()) <= tol;
  }
  FLeftResizeHandle->SetVisible(left);
  FRightResizeHandle->SetVisible(right);
  FTopResizeHandle->SetVisible(top);
  // Corners are larger than the border, to be easier to hit: a border of 6 gives 10.
  const float c = std::max(10.0f, rbt + 3);
  FTopLeftResizeHandle->SetBounds(0, 0, c, c);
  FTopRightResizeHandle->SetBounds(w - c, 0, c, c);
  FTopLeftResizeHandle->SetVisible(top && left);
  FTopRightResizeHandle->SetVisible(top && right);
  const TZefRibbonResizeHandle* order[] = {FLeftResizeHandle, FRightResizeHandle, FTopResizeHandle,
                                           FTopLeftResizeHandle, FTopRightResizeHandle};
  // Checks whether the last five children are the handles in this order. Bringing them to the
  // front on each pass would reorder the children again and again.
  bool inFront = ChildrenCount() >= 5;
  for (int32_t i = 0; inFront && i < 5; ++i) inFront = Children(ChildrenCount() - 5 + i) == order[i];
  // The corners come last and so lie above the ends of the edge handles.
  if (!inFront)
    for (TZefRibbonResizeHandle* h :
         {FLeftResizeHandle, FRightResizeHandle, FTopResizeHandle, FTopLeftResizeHandle, FTopRightResizeHandle})
      h->BringToFront();
}

void TZefRibbon::ToggleBackstage() {
  if (!FBackstage) return;
  if (FBackstage->Visible()) {
    FBackstage->SetVisible(false);
    FBackstage->SetEnabled(false);
    return;
  }
  // A backstage without a parent is put into the form, or into the ribbon's parent if there is no
  // form.
  if (!FBackstage->Parent()) {
    if (TCommonCustomForm* f = HostForm()) FBackstage->SetParent(f);
    else if (TFmxObject* p = Parent()) FBackstage->SetParent(p);
  }
  FBackstage->SetEnabled(true);
  FBackstage->SetVisible(true);
  // Shown and in front before its view is asked to lay out.
  FBackstage->BringToFront();
  if (auto* view = dynamic_cast<IZefRibbonBackstageView*>(FBackstage)) view->UpdateLayout();
}

void TZefRibbon::ToggleFormMaximize() {
  if (TCommonCustomForm* f = HostForm()) ZefRibbonToggleMaximized(f);
  UpdateResizeHandles();
  Repaint();
}

void TZefRibbon::MacAppButtonClick() {
  // The menu's command opens the backstage but does not close it; the button in the ribbon toggles
  // it.
  if (FBackstage && !FBackstage->Visible()) ToggleBackstage();
  if (OnAppButtonClick) OnAppButtonClick(this);
}

// ---- Painting ----------------------------------------------------------------------------------

void TZefRibbon::PaintText(TCanvas& ACanvas, const TRectF& ARect, std::string_view AText, TAlphaColor AColor) {
  // Leaves the fill colour changed, so callers set their own before they fill again.
  ACanvas.Fill.Color = AColor;
  ZefRibbonFillText(&ACanvas, ARect, AText, false, AbsoluteOpacity(), 0, taCenter, taCenter);
}

void TZefRibbon::PaintChevron(TCanvas& ACanvas, TAlphaColor AColor) {
  const TRectF r = CollapseButtonRect();
  if (r.IsEmpty()) return;
  ACanvas.Stroke.Thickness = 1;
  // Points up while a click would collapse the ribbon, down while it would expand it.
  ZefRibbonDrawChevron(this, &ACanvas, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, FExpanded ? zrtdUp : zrtdDown,
                       AColor, 6, 4, AbsoluteOpacity());
}

void TZefRibbon::Paint(TCanvas& ACanvas) {
  TControl::Paint(ACanvas);
  const float o = AbsoluteOpacity(), w = Width(), h = Height(), ch = FCaptionHeight;
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Stroke.Kind = bkSolid;
  if (IsMacToolbarPresentation()) {
    const TZefRibbonMacPalette pal = ZefRibbonMacPaletteOf(ZefRibbonEffectiveMacTheme(FMacTheme));
    ACanvas.Fill.Color = pal.SurfaceColor;
    ACanvas.FillRect(LocalRect(), 0, 0, o);
    ACanvas.Stroke.Color = pal.BorderColor;
    ACanvas.Stroke.Thickness = 1;
    ACanvas.DrawLine({0, ch - 0.5f}, {w, ch - 0.5f}, o);
    ACanvas.DrawLine({0, h - 0.5f}, {w, h - 0.5f}, o);
    // With a native title bar the system shows the title, so it is not drawn a second time.
    if (!NativeTitleBarActive()) PaintText(ACanvas, CaptionTextRect(), FCaption, pal.TextColor);
    PaintWindowButtons(ACanvas);
    PaintChevron(ACanvas, pal.TextColor);
    // The toolbar presentation has no tabs, application button or help button to paint.
    return;
  }
  const TAlphaColor t = EffectiveHeaderTextColor();
  const bool c = HeaderNeedsContrast();
  const float q = QuickAccessRowOffset(), th = FTabHeight;
  // Painted from back to front: the face over everything, the header on top of it, then the line
  // along the header's lower edge.
  ACanvas.Fill.Color = EffectiveFaceColor();
  ACanvas.FillRect(LocalRect(), 0, 0, o);
  ACanvas.Fill.Color = FHeaderColor;
  ACanvas.FillRect({0, 0, w, ch + th + q + 1}, 0, 0, o);
  ACanvas.Stroke.Color = FBorderColor;
  ACanvas.Stroke.Thickness = 1;
  ACanvas.DrawLine({0, ch + th + q + 0.5f}, {w, ch + th + q + 0.5f}, o);
  PaintText(ACanvas, CaptionTextRect(), FCaption, t);
  PaintWindowButtons(ACanvas);
  // PaintWindowButtons may have left another stroke thickness behind.
  ACanvas.Stroke.Kind = bkSolid;
  ACanvas.Stroke.Thickness = 1;
  if (FAppButtonVisible) {
    const TRectF r = AppButtonRect();
    // On a header that contrasts with the face the button takes the header's colour and text;
    // otherwise it stands out in the accent with white text.
    ACanvas.Fill.Color = c ? FHeaderColor : FButtonAccentColor;
    ACanvas.FillRect(r, 0, 0, o);
    PaintText(ACanvas, r, FAppButtonCaption, c ? t : TAlphaColors::White);
  }
  if (FHelpButtonVisible) {
    const TRectF r = HelpButtonRect();
    ACanvas.Stroke.Color = t;
    ACanvas.DrawEllipse(r, o);
    PaintText(ACanvas, r, "?", t);
  }
  PaintChevron(ACanvas, t);
  // PaintTabs sets the style for each tab, so the canvas gets its own back afterwards.
  const uint8_t style = ACanvas.Font.Style;
  PaintTabs(ACanvas, t, c);
  ACanvas.Font.Style = style;
}

void TZefRibbon::PaintWindowButtons(TCanvas& ACanvas) {
  if (!FShowWindowButtons || NativeTitleBarActive()) return;
  const float o = AbsoluteOpacity();
  for (TZefRibbonWindowButton b : kHitOrder) {
    if (!(FWindowButtons & ZefRibbonWindowButtonBit(b))) continue;
    const TRectF r = WindowButtonRect(b);
    if (r.IsEmpty()) continue;
    // A pressed button looks pressed only while the pointer is on it, which tells the user that a
    // release elsewhere does nothing.
    const bool hot = b == FHotWindowButton, pressed = hot && b == FPressedWindowButton;
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = WindowButtonColor(b);
    ACanvas.FillEllipse(r, o);
    // The darker look is a translucent layer over the button's own colour.
    if (pressed) {
      ACanvas.Fill.Color = kPressedOverlay;
      ACanvas.FillEllipse(r, o);
    }
    // The glyph appears on the button under the pointer alone.
    if (!hot) continue;
    ACanvas.Stroke.Kind = bkSolid;
    ACanvas.Stroke.Color = kWindowGlyph;
    ACanvas.Fill.Color = kWindowGlyph;
    ACanvas.Stroke.Thickness = 1.1f;
    const float side = std::min({6.0f, r.Width(), r.Height()});
    const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    const TRectF g{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
    if (b == rwbClose) {
      ACanvas.DrawLine({g.Left, g.Top}, {g.Right, g.Bottom}, o);
      ACanvas.DrawLine({g.Right, g.Top}, {g.Left, g.Bottom}, o);
    } else {
      ACanvas.DrawLine({g.Left, cy}, {g.Right, cy}, o);
    }
  }
}

void TZefRibbon::PaintTabs(TCanvas& ACanvas, TAlphaColor T, bool C) {
  const float o = AbsoluteOpacity();
  const TAlphaColor a = EffectiveTabAccentColor();
  const bool darkFace = ZefRibbonColorLuminance(EffectiveFaceColor()) < 145;
  // Filled at the first tab that needs it, so a row without glyphs does not build the list.
  std::vector<std::string> collections;
  const std::vector<TRectF> rects = TabRects();
  for (int32_t i = 0; i < static_cast<int32_t>(rects.size()); ++i) {
    const TZefRibbonPage* page = FVisiblePages[static_cast<size_t>(i)];
    const TRectF r = rects[static_cast<size_t>(i)];
    const bool active = i == FActivePageIndex, hot = i == FHotPageIndex, enabled = page->TabEnabled();
    ACanvas.Fill.Kind = bkSolid;
    // On a light face without contrast the active tab gets no fill and is told by its bold accent
    // text.
    if (active && enabled && (darkFace || C)) {
      ACanvas.Fill.Color = darkFace ? FButtonAccentColor : EffectiveFaceColor();
      ACanvas.FillRect(r, 0, 0, o);
    } else if (hot && !active && enabled) {
      ACanvas.Fill.Color = C ? FButtonAccentColor : FButtonHotColor;
      ACanvas.FillRect(r, 0, 0, o);
    }
    // A hovered tab on a contrasting header is filled with the accent, on which a white glyph
    // shows.
    const TAlphaColor g = hot && !active && C ? TAlphaColors::White : StyleGlyphColor();
    const TBitmap* image = nullptr;
    bool fromGlyphs = false;
    // An image from the list comes before a named glyph if a page has both.
    if (FShowTabImages && FImages && page->ImageIndex() >= 0) {
      const float px = static_cast<float>(ZefRibbonGlyphPixels(this, kTabImage));  // the list sizes in device pixels
      image = FImages->Bitmap(px, px, page->ImageIndex());
    } else if (FShowTabImages && !page->Glyph().empty()) {
      if (collections.empty()) collections = TabGlyphCollections();
      image = ZefRibbonGlyphBitmap(page->Glyph(), collections, ZefRibbonGlyphPixels(this, kTabImage), g,
                                   FGlyphBaseColor);
      fromGlyphs = true;
    }
    float gi = 0;
    if (image && image->Width() > 0 && image->Height() > 0) {
      TRectF d{r.Left + 10, r.Top + (r.Height() - kTabImage) / 2, r.Left + 10 + kTabImage,
               r.Top + (r.Height() + kTabImage) / 2};
      // A named glyph is aligned to the device pixels; a bitmap from the image list keeps its
      // place.
      if (fromGlyphs) d = ZefRibbonSnapRect(d, ZefRibbonGlyphScale(this));
      ACanvas.DrawBitmap(*image, {0, 0, static_cast<float>(image->Width()), static_cast<float>(image->Height())}, d, o);
      // Where the text may start, counted from the tab's left edge: 10 + 16 + 8 = 34 if the
      // snapping moved nothing.
      gi = d.Right - r.Left + 8;
    }
    float bi = 0;
    if (FShowTabShortCutHints && !page->ShortCutHint().empty()) {
      const float hw = ShortCutHintWidth(page->ShortCutHint());
      const TRectF b{r.Right - hw - 8, r.Top + 5, r.Right - 8, r.Bottom - 5};
      // The active tab's badge takes precedence over hover, and the other tabs blend the badge
      // into the header.
      ACanvas.Fill.Color = active ? FButtonHotColor : hot ? kHotBadge : FHeaderColor;
      ACanvas.FillRect(b, 7, 7, o);
      ACanvas.Stroke.Kind = bkSolid;
      ACanvas.Stroke.Color = FBorderColor;
      ACanvas.Stroke.Thickness = 1;
      ACanvas.DrawRect(b, 7, 7, o);
      // PaintText draws with the canvas font, so the size is put back for the caption.
      const float size = ACanvas.Font.Size;
      ACanvas.Font.Size = 10;
      const TAlphaColor hc = active && C ? FButtonAccentColor : active ? a : enabled ? T : kDisabledTabText;
      PaintText(ACanvas, b, page->ShortCutHint(), hc);
      ACanvas.Font.Size = size;
      // The room taken at the right: a badge 30 wide begins 38 before the edge, which makes 46.
      bi = r.Right - b.Left + 8;
    }
    // Each side keeps clear of its own decoration only: the tab width has room for the text
    // between glyph and badge, not for the larger inset on both sides.
    TRectF tr{r.Left + std::max(12.0f, gi), r.Top, r.Right - std::max(12.0f, bi), r.Bottom};
    // With less than 24 left the caption ignores image and badge and takes the whole tab but for
    // 12 on each side.
    if (tr.Width() < 24) tr = {r.Left + 12, r.Top, r.Right - 12, r.Bottom};
    TAlphaColor tc = kDisabledTabText;
    if (enabled) {
      // The first match wins and fits the fill above: white on the accent fill, accent on the face
      // fill, and the accent alone where the tab has no fill.
      if (active && darkFace) tc = TAlphaColors::White;
      else if (active && C) tc = FButtonAccentColor;
      else if (active) tc = a;
      else if (hot && C) tc = TAlphaColors::White;
      else tc = T;
    }
    ACanvas.Font.Style = hot || active ? fsBold : 0;
    PaintText(ACanvas, tr, page->Caption(), tc);
  }
}

// ---- Mouse -------------------------------------------------------------------------------------

bool TZefRibbon::IsHeaderDragArea(TPointF P) const {
  // Decides where a press moves the window and a double click maximizes it. Everything else in the
  // caption that reacts to the mouse has to be excluded here.
  if (!FUseAsFormCaption || P.Y > FCaptionHeight) return false;
  // The strip along the top edge belongs to resizing: with a border of 6 it reaches down to 7.
  if (FEnableFormResize && P.Y <= std::max(2.0f, FResizeBorderThickness + 1)) return false;
  if (Contains(AppButtonRect(), P)) return false;
  if (FHelpButtonVisible && Contains(HelpButtonRect(), P)) return false;
  if (FShowWindowButtons && WindowButtonAt(P) != rwbNone) return false;
  // A bar below the tabs is outside the caption, so it matters only beside the title or in the
  // toolbar presentation.
  if (FQuickAccessBar && FQuickAccessBar->Visible() && (IsMacToolbarPresentation() || !FShowQATBelow) &&
      Contains(QuickAccessBarRect(), P))
    return false;
  return true;
}

bool TZefRibbon::ActivateTabAt(TPointF P) {
  if (IsMacToolbarPresentation()) return false;
  const int32_t i = EnabledTabAt(*this, P);
  if (i < 0) return false;
  SetActivePageIndex(i);
  return true;
}

// Comes before the second press of a double click, which it then makes MouseDown ignore.
void TZefRibbon::DblClick() {
  TControl::DblClick();
  // The event brings no position, so the point of the last press is used.
  if (!IsHeaderDragArea(FHeaderMouseDownPoint)) return;
  FHeaderDoubleClickHandled = true;
  // Otherwise the next press could count as a second click and toggle the window back.
  FLastHeaderClickTime = 0;
  ToggleFormMaximize();
}

void TZefRibbon::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  // Recorded for every press, whatever the button, since DblClick decides by it.
  FHeaderMouseDownPoint = {X, Y};
  TControl::MouseDown(AButton, AShift, X, Y);
  // A window-manager move that began with the last press ended without a release here.
  FHeaderNativeMoveHandled = false;
  FManualMoveActive = false;
  if (FHeaderDoubleClickHandled) {
    FHeaderDoubleClickHandled = false;
    return;
  }
  if (AButton != mbLeft) return;
  const TPointF p{X, Y};
  const TZefRibbonWindowButton b = WindowButtonAt(p);
  if (FShowWindowButtons && b != rwbNone) {
    FPressedWindowButton = b;
    // Painting shows a press only on the hot button, so both are set and the press is visible at
    // once.
    FHotWindowButton = b;
    // With the capture a release outside the button also arrives here and can cancel the press.
    FmxSetCaptured(this);
    Repaint();
    return;
  }
  TCommonCustomForm* form = HostForm();
  if (!IsHeaderDragArea(p) || !form) return;
  const uint32_t now = TFmxClock::TickCount();
  const TPointF size = ZefRibbonDoubleClickSize();
  // The header's own check for a double click, within the system's time and distance. The unsigned
  // difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 are 32.
  if (FLastHeaderClickTime != 0 && now - FLastHeaderClickTime <= ZefRibbonDoubleClickTime() &&
      std::fabs(X - FLastHeaderClickPoint.X) <= size.X && std::fabs(Y - FLastHeaderClickPoint.Y) <= size.Y) {
    ToggleFormMaximize();
    FLastHeaderClickTime = 0;
    return;
  }
  // Zero means no earlier click, so a counter that happens to be 0 is stored as 1.
  FLastHeaderClickTime = now == 0 ? 1 : now;
  FLastHeaderClickPoint = p;
  if (ZefRibbonCanMoveWindow(form)) {
    // Set before the drag starts, so that moves arriving meanwhile are ignored; taken back if the
    // drag cannot be started.
    FHeaderNativeMoveHandled = true;
    FmxReleaseCapture(this);
    // The window manager's move returns at once; the release or the next press ends it.
    if (!ZefRibbonStartWindowDrag(form)) {
      FHeaderNativeMoveHandled = false;
      FManualMoveActive = true;
      // Screen coordinates, because the ribbon travels with the window and local ones would shift
      // during the move.
      FManualMoveStart = TScreen::MousePos();
      FManualMoveBounds = FmxFormBounds(*form);
    }
  }
}

void TZefRibbon::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (FHeaderNativeMoveHandled) return;
  if (FManualMoveActive) {
    // Without the left button the release was missed, so the move ends and the pointer is treated
    // as usual.
    if (AShift & ssLeft) {
      // Worked out from the start point and the first bounds each time, so rounding does not add
      // up over many moves.
      ZefRibbonMoveWindow(HostForm(), FManualMoveStart, TScreen::MousePos(), FManualMoveBounds);
      return;
    }
    FManualMoveActive = false;
  }
  const TPointF p{X, Y};
  const TZefRibbonWindowButton b = FShowWindowButtons ? WindowButtonAt(p) : rwbNone;
  const int32_t hot = IsMacToolbarPresentation() ? -1 : EnabledTabAt(*this, p);
  // Repaints only when the hovered button or tab changes, not on each move.
  if (b != FHotWindowButton || hot != FHotPageIndex) {
    FHotWindowButton = b;
    FHotPageIndex = hot;
    Repaint();
  }
}

void TZefRibbon::MouseClick(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseClick(AButton, AShift, X, Y);
  // Depends on coming before MouseUp, which clears FPressedWindowButton.
  if (AButton != mbLeft || FPressedWindowButton == rwbNone) return;
  // A release on another button or beside it leaves the press to MouseUp, which drops it.
  if (WindowButtonAt({X, Y}) != FPressedWindowButton) return;
  const TZefRibbonWindowButton b = FPressedWindowButton;
  // Press and capture are given up before the command, which may minimize or close the window.
  FPressedWindowButton = rwbNone;
  FLastHeaderClickTime = 0;
  FmxReleaseCapture(this);
  if (TCommonCustomForm* form = HostForm()) {
    if (b == rwbMinimize) ZefRibbonSetWindowState(form, TWindowState::wsMinimized);
    else if (b == rwbMaximize) ZefRibbonToggleMaximized(form);
    else if (b == rwbClose) form->Close();  // a freed form goes later, from the event loop
  }
  UpdateResizeHandles();
  Repaint();
}

void TZefRibbon::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  if (FHeaderNativeMoveHandled) {
    FHeaderNativeMoveHandled = false;
    // The release that ends a system move must not also act on a tab or button that lies under the
    // pointer.
    return;
  }
  if (FManualMoveActive && AButton == mbLeft) {
    FManualMoveActive = false;
    // A last step to the place of the release, in case the pointer moved after the last move
    // event.
    ZefRibbonMoveWindow(HostForm(), FManualMoveStart, TScreen::MousePos(), FManualMoveBounds);
    return;
  }
  if (AButton != mbLeft) return;
  const TPointF p{X, Y};
  // Still set when MouseClick did not act, as after a release beside the button; the press ends
  // without a command.
  if (FPressedWindowButton != rwbNone) {
    FmxReleaseCapture(this);
    FPressedWindowButton = rwbNone;
    FLastHeaderClickTime = 0;
    UpdateResizeHandles();
    Repaint();
    return;
  }
  if (FAppButtonVisible && Contains(AppButtonRect(), p)) {
    // The backstage switches before the event, so the handler sees the new state.
    if (FBackstage) ToggleBackstage();
    if (OnAppButtonClick) OnAppButtonClick(this);
    FLastHeaderClickTime = 0;
    return;
  }
  if (FHelpButtonVisible && Contains(HelpButtonRect(), p)) {
    if (OnHelpButtonClick) OnHelpButtonClick(this);
    FLastHeaderClickTime = 0;
    return;
  }
  if (Contains(CollapseButtonRect(), p)) {
    SetExpanded(!FExpanded);
    FLastHeaderClickTime = 0;
    return;
  }
  // Keeps FLastHeaderClickTime, so the next press here can complete a double click. The other left
  // releases handled below the moves reset it.
  if (IsHeaderDragArea(p)) return;
  FLastHeaderClickTime = 0;
  ActivateTabAt(p);
}

void TZefRibbon::DoMouseLeave() {
  TControl::DoMouseLeave();
  // FPressedWindowButton is kept: with the capture held, coming back to the button shows it
  // pressed again.
  if (FHotPageIndex != -1 || FHotWindowButton != rwbNone) {
    FHotPageIndex = -1;
    FHotWindowButton = rwbNone;
    Repaint();
  }
}
