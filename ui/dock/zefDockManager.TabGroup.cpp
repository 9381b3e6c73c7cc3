/*
 * Draws a strip of tabs with close, pin and overflow buttons, and sorts mouse input on it into
 * clicks, reordering and dock drags that are reported to the manager. Sync copies the panel ids
 * and active index from a tab node, and the rest works on those copies. Tab geometry is computed
 * lazily: changes clear FTabsValid, and EnsureTabs rebuilds the rectangles that painting and hit
 * testing share. FDragState and FPressIndex carry a press through MouseDown, MouseMove and
 * MouseUp.
 */
#include "ui/dock/zefDockManager.TabGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/zefFmx.Menus.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/model/zefDockManager.Layout.h"
#include "ui/dock/zefDockManager.Painting.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

// This width and the overflow width below are taken off the space for tabs. PinRect and LayoutTabs
// place the buttons with literal offsets, which have to change together with these values.
constexpr float kPinWidth = 22;
constexpr float kOverflowWidth = 24;
constexpr float kIconTabWidth = 32;  // 8 + icon + 8
// Distance the pointer must travel from the press before it counts as a drag, so a slightly
// unsteady click stays a click.
constexpr float kDragThreshold = 5;
// Vertical slack for reordering: further than this above or below the strip, a reorder turns into
// a dock drag.
constexpr float kReorderBand = 18;

// Shared by all tab groups.
zef::dock::TWidthCache& CaptionWidths() {
  // Created on first use and kept for the rest of the run, so repeated layouts and paints can
  // reuse measured captions.
  static zef::dock::TWidthCache cache(2000);
  return cache;
}

using zef::dock::Contains;

}  // namespace

// ---- content host ----

TzefDockContentHost::TzefDockContentHost(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetClipChildren(true);
  // The bare background takes no mouse input itself, so a press there reaches the group, which
  // then activates itself through MouseDown.
  SetHitTest(false);
}

void TzefDockContentHost::Paint(TCanvas& ACanvas) {
  ACanvas.Fill = {bkSolid, FManager->Theme().ContentBackground()};
  ACanvas.FillRect(LocalRect(), 0, 0, AbsoluteOpacity());
}

// ---- tab group ----

TzefDockTabGroup::TzefDockTabGroup(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetHitTest(true);
  SetAutoCapture(true);
  SetCanFocus(true);
  SetTabStop(false);
  SetClipChildren(true);
  FContentHost = new TzefDockContentHost(this, AManager);
  FContentHost->SetParent(this);
}

TzefDockTabGroup::~TzefDockTabGroup() {
  BeginDestroy();
  // The menu has no owner component, so this pointer alone frees it. Its item handlers capture the
  // group, so it must not outlive the group.
  FPopup.reset();
}

void TzefDockTabGroup::SetShowPin(bool AValue) {
  if (AValue == FShowPin) return;
  FShowPin = AValue;
  // The pin takes 22 units from the strip, so the tabs need a new layout, while SetPinIsFlyout
  // merely swaps the glyph and can repaint.
  InvalidateTabs();
}

void TzefDockTabGroup::SetPinIsFlyout(bool AValue) {
  if (AValue == FPinIsFlyout) return;
  FPinIsFlyout = AValue;
  Repaint();
}

TzefDockPanel* TzefDockTabGroup::PanelAt(int32_t AIndex) {
  return ValidIndex(AIndex) ? FManager->FindPanel(FPanelIds[static_cast<size_t>(AIndex)]) : nullptr;
}

// Falls back to the panel id when the manager finds no such panel, so the tab still has a name. An
// index out of range gives an empty string.
std::string TzefDockTabGroup::CaptionAt(int32_t AIndex) {
  if (TzefDockPanel* p = PanelAt(AIndex)) return p->Caption();
  return ValidIndex(AIndex) ? FPanelIds[static_cast<size_t>(AIndex)] : std::string();
}

bool TzefDockTabGroup::CanCloseAt(int32_t AIndex) {
  TzefDockPanel* p = PanelAt(AIndex);
  return p && p->CanClose();
}

// The header can be hidden only in a group of exactly one panel whose ShowHeader is off. An empty
// group and a panel the manager does not find keep it.
bool TzefDockTabGroup::HeaderVisible() {
  if (FPanelIds.size() != 1) return true;
  TzefDockPanel* p = PanelAt(0);
  return !p || p->ShowHeader();
}

// Can run in the middle of a press, so it leaves the drag state alone and only drops a press index
// that no longer exists. Ids without a panel or content control are skipped here but still get a
// tab.
void TzefDockTabGroup::Sync(const TzefDockTabNode& ANode) {
  FGroupId = ANode.Id();
  FPanelIds = ANode.PanelsArray();
  FActiveIndex = ANode.ActiveIndex();
  for (size_t i = 0; i < FPanelIds.size(); ++i) {
    TzefDockPanel* p = FManager->FindPanel(FPanelIds[i]);
    TControl* c = p ? p->DockControl() : nullptr;
    if (!c) continue;
    // Content already in this host keeps its parent and alignment, so a repeated Sync only
    // switches visibility.
    if (c->Parent() != FContentHost) {
      c->SetParent(FContentHost);
      c->SetAlign(TAlignLayout::Client);
    }
    c->SetVisible(static_cast<int32_t>(i) == FActiveIndex);
  }
  // With -1 the pending and reorder branches of MouseMove do nothing until the button is released.
  if (FPressIndex >= static_cast<int32_t>(FPanelIds.size())) FPressIndex = -1;
  LayoutContentHost();
  InvalidateTabs();
}

void TzefDockTabGroup::ThemeChanged() {
  LayoutContentHost();
  InvalidateTabs();
  FContentHost->Repaint();
}

void TzefDockTabGroup::InvalidateTabs() {
  FTabsValid = false;
  Repaint();
}

void TzefDockTabGroup::EnsureTabs() {
  if (!FTabsValid) LayoutTabs();
}

TRectF TzefDockTabGroup::HeaderRect() {
  if (!HeaderVisible()) return {};
  return {0, 0, Width(), FManager->Theme().TabHeight()};
}

// Returns the first shown tab whose middle lies right of the point. With tabs at 2 to 102 and 102
// to 202, X = 40 gives 0, X = 60 gives 1 and X = 160 gives 2. Tabs hidden by overflow have empty
// rectangles and are skipped, so a point past the last shown tab means the end of the whole list.
int32_t TzefDockTabGroup::InsertIndexAt(TPointF APoint) {
  EnsureTabs();
  for (size_t i = 0; i < FTabRects.size(); ++i) {
    const TRectF& r = FTabRects[i];
    if (!r.IsEmpty() && (r.Left + r.Right) / 2 > APoint.X) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(FPanelIds.size());
}

// Gives a bar three units wide, centred on the left edge of the tab at AIndex. For an index past
// the end or a hidden tab it sits at the right edge of the last shown tab, and without shown tabs
// at the strip's start.
TRectF TzefDockTabGroup::InsertMarkRect(int32_t AIndex) {
  EnsureTabs();
  float x = 2;
  if (AIndex >= 0 && AIndex < static_cast<int32_t>(FTabRects.size()) &&
      !FTabRects[static_cast<size_t>(AIndex)].IsEmpty()) {
    x = FTabRects[static_cast<size_t>(AIndex)].Left;
  } else {
    for (const TRectF& r : FTabRects)
      if (!r.IsEmpty()) x = r.Right;
  }
  return {x - 1.5f, 3, x + 1.5f, FManager->Theme().TabHeight()};
}

void TzefDockTabGroup::CancelDrag() {
  // Harmless to call without a dock drag. The state is cleared before the manager is told, so a
  // nested call returns here.
  if (FDragState != tdsDock) return;
  FDragState = tdsNone;
  FPressIndex = -1;
  FManager->HandleDragEnd({0, 0}, true);
}

TRectF TzefDockTabGroup::TabRectOf(const std::string& APanelId) {
  EnsureTabs();
  for (size_t i = 0; i < FPanelIds.size() && i < FTabRects.size(); ++i)
    if (FPanelIds[i] == APanelId) return FTabRects[i];
  return {};
}

TRectF TzefDockTabGroup::CloseRectOf(const std::string& APanelId) {
  EnsureTabs();
  for (size_t i = 0; i < FPanelIds.size() && i < FCloseRects.size(); ++i)
    if (FPanelIds[i] == APanelId) return FCloseRects[i];
  return {};
}

TRectF TzefDockTabGroup::PinRect() {
  if (!FShowPin) return {};
  return {Width() - 22, 3, Width() - 2, FManager->Theme().TabHeight()};
}

bool TzefDockTabGroup::Overflow() {
  EnsureTabs();
  return FOverflow;
}

bool TzefDockTabGroup::IconTabs() {
  EnsureTabs();
  return FIconTabs;
}

TRectF TzefDockTabGroup::OverflowRect() {
  EnsureTabs();
  return FOverflowRect;
}

int32_t TzefDockTabGroup::FirstVisible() {
  EnsureTabs();
  return FFirstVisible;
}

void TzefDockTabGroup::UpdateCursor(TPointF APoint) {
  TCursor c = crDefault;
  // While dragging, the move cursor wins over whatever lies under the pointer.
  if (FDragState == tdsReorder || FDragState == tdsDock) {
    c = crSizeAll;
  } else {
    EnsureTabs();
    const int32_t t = TabIndexAt(APoint);
    if ((t >= 0 && IsOverClose(t, APoint)) || (FShowPin && Contains(PinRect(), APoint)) ||
        (FOverflow && Contains(FOverflowRect, APoint)))
      c = crHandPoint;
  }
  SetCursor(c);
}

// Measures with the font PaintTab uses for the active tab, so a tab keeps its width when it
// becomes active or inactive.
float TzefDockTabGroup::MeasureCaption(const std::string& ACaption) {
  const TzefDockTheme& t = FManager->Theme();
  return CaptionWidths().Width(zef::dock::ThemeFont(t, t.FontSize(), true), ACaption);
}

// Leaves one unit at the left, right and bottom for the border that Paint draws, and two below the
// strip for the accent line. With a group of 300 by 200 and a tab height of 28, the host gets 1,
// 30, 298, 169. The limits at zero keep a very small group from producing negative sizes.
void TzefDockTabGroup::LayoutContentHost() {
  const float th = FManager->Theme().TabHeight();
  if (HeaderVisible())
    FContentHost->SetBounds(1, th + 2, std::max(0.0f, Width() - 2), std::max(0.0f, Height() - th - 3));
  else
    FContentHost->SetBounds(0, 0, std::max(0.0f, Width()), std::max(0.0f, Height()));
}

void TzefDockTabGroup::LayoutTabs() {
  // Set before the early return below, so a group without a header or panels also counts as laid
  // out, with empty rectangles.
  FTabsValid = true;
  const size_t n = FPanelIds.size();
  FTabRects.assign(n, TRectF{});
  FCloseRects.assign(n, TRectF{});
  std::vector<float> widths(n, 0);
  FOverflow = false;
  FIconTabs = false;
  FOverflowRect = {};
  if (!HeaderVisible() || n == 0) return;
  const TzefDockTheme& t = FManager->Theme();
  const float th = t.TabHeight();
  const float r = FShowPin ? kPinWidth : 0;
  // Two units stay free at either end of the strip, besides the room for the pin.
  float avail = Width() - 4 - r;
  // Scale down proportionally first; overflow only when even the minimum widths do not fit.
  float sum = 0;
  // Natural width: caption plus 20 for side gaps, 22 for an icon and 20 for a close button, held
  // between the theme's limits. A caption of 80 with both asks for 142. The minimum is applied
  // last and so wins over the maximum.
  for (size_t i = 0; i < n; ++i) {
    float w = MeasureCaption(CaptionAt(static_cast<int32_t>(i))) + 20;
    TzefDockPanel* p = PanelAt(static_cast<int32_t>(i));
    if (p && !p->Icon().IsEmpty()) w += 16 + 6;
    if (CanCloseAt(static_cast<int32_t>(i))) w += 16 + 4;
    widths[i] = std::max(std::min(std::ceil(w), t.TabMaxWidth()), t.TabMinWidth());
    sum += widths[i];
  }
  // Captions cut down to "…" say nothing: where every panel has an icon, the icons stand alone
  // (the caption goes to the tooltip), and only the active tab keeps its close button.
  bool icons = sum > avail;
  // Stops at the first panel that is missing or has no icon; one such panel keeps the captions for
  // the whole group.
  for (size_t i = 0; icons && i < n; ++i) {
    TzefDockPanel* p = PanelAt(static_cast<int32_t>(i));
    icons = p && !p->Icon().IsEmpty();
  }
  if (icons) {
    FIconTabs = true;
    sum = 0;
    for (size_t i = 0; i < n; ++i) {
      const bool close = static_cast<int32_t>(i) == FActiveIndex && CanCloseAt(static_cast<int32_t>(i));
      // 32 holds the icon with 8 on either side; the active tab grows to 52 when it can be closed.
      // Icon tabs are not scaled, so if they do not fit they go straight to overflow.
      widths[i] = kIconTabWidth + (close ? 16 + 4 : 0);
      sum += widths[i];
    }
  } else if (sum > avail) {
    // Example: three tabs of 120 in 296 give a scale of 0.82 and 98 each, 294 in total. Rounding
    // down keeps the sum within the space unless the minimum width lifts a tab again.
    const float scale = avail / sum;
    sum = 0;
    for (float& w : widths) {
      w = std::max(std::floor(w * scale), t.TabMinWidth());
      sum += w;
    }
  }
  if (sum > avail) {
    FOverflow = true;
    avail -= kOverflowWidth;
    // Starts exactly where the reduced tab area ends: at width 300 without a pin, avail becomes
    // 272, tabs reach up to 2 + 272 = 274, and the button spans 274 to 298.
    FOverflowRect = {Width() - r - 26, 2, Width() - r - 2, th};
  }
  const int32_t count = static_cast<int32_t>(n);
  if (FOverflow) {
    // FFirstVisible survives from the previous layout, so the strip stays where it was unless the
    // active tab would fall outside it. An active tab left of the range becomes the first shown
    // one.
    FFirstVisible = std::clamp(FFirstVisible, 0, count - 1);
    if (ValidIndex(FActiveIndex) && FActiveIndex < FFirstVisible) FFirstVisible = FActiveIndex;
    // Advance the first shown tab until the active one fits; at most n steps.
    for (int32_t guard = 0; guard <= count; ++guard) {
      float run = 0;
      int32_t last = FFirstVisible - 1;
      for (int32_t i = FFirstVisible; i < count; ++i) {
        if (run + widths[static_cast<size_t>(i)] > avail) break;
        run += widths[static_cast<size_t>(i)];
        last = i;
      }
      // Five tabs of 100 in a space of 250 with tab 4 active: starting at 0 shows 0 and 1, so the
      // start moves on to 3, where 3 and 4 fit. Reaching the active tab ends the search even if
      // that tab alone is too wide.
      if (last >= FActiveIndex || FFirstVisible >= FActiveIndex || FFirstVisible >= count - 1) break;
      ++FFirstVisible;
    }
  } else {
    FFirstVisible = 0;
  }
  float x = 2;
  for (int32_t i = 0; i < count; ++i) {
    const float w = widths[static_cast<size_t>(i)];
    // Tabs start at 2, so a full strip ends at avail + 2; the other half unit absorbs rounding.
    // After the first tab that does not fit, x jumps far out, so a narrower later tab cannot slip
    // in behind the gap.
    if (i < FFirstVisible || x + w > avail + 2.5f) {
      if (i >= FFirstVisible) x = 1000000;
      continue;
    }
    const TRectF tab{x, 3, x + w, th};
    FTabRects[static_cast<size_t>(i)] = tab;
    // The close box is 16 square and centred in height, 5 in from the right edge. Tabs left
    // without one keep an empty rectangle, which IsOverClose and PaintTab take as no button.
    if (CanCloseAt(i) && (!FIconTabs || i == FActiveIndex)) {
      const float top = tab.Top + (tab.Height() - 16) / 2;
      FCloseRects[static_cast<size_t>(i)] = {tab.Right - 21, top, tab.Right - 5, top + 16};
    }
    x += w;
  }
}

int32_t TzefDockTabGroup::TabIndexAt(TPointF APoint) {
  EnsureTabs();
  for (size_t i = 0; i < FTabRects.size(); ++i)
    if (Contains(FTabRects[i], APoint)) return static_cast<int32_t>(i);
  return -1;
}

bool TzefDockTabGroup::IsOverClose(int32_t AIndex, TPointF APoint) {
  return AIndex >= 0 && AIndex < static_cast<int32_t>(FCloseRects.size()) &&
         Contains(FCloseRects[static_cast<size_t>(AIndex)], APoint);
}

void TzefDockTabGroup::SetHover(int32_t AIndex, bool AOverClose, bool AOverOverflow) {
  // Mouse moves arrive often; repainting only on a change keeps them cheap.
  if (AIndex == FHoverIndex && AOverClose == FHoverClose && AOverOverflow == FHoverOverflow) return;
  FHoverIndex = AIndex;
  FHoverClose = AOverClose;
  FHoverOverflow = AOverOverflow;
  Repaint();
}

// ---- input ----

void TzefDockTabGroup::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  const TPointF p{X, Y};
  // Comes first because it also brings the layout up to date, on which FOverflow and FOverflowRect
  // below depend.
  const int32_t t = TabIndexAt(p);
  if (AButton == mbMiddle) {
    if (t >= 0 && CanCloseAt(t)) FManager->HandleTabClose(FPanelIds[static_cast<size_t>(t)]);
    return;
  }
  if (AButton != mbLeft) return;
  if (FShowPin && Contains(PinRect(), p)) {
    FManager->HandlePinClick(FGroupId, ValidIndex(FActiveIndex) ? FPanelIds[static_cast<size_t>(FActiveIndex)] : "");
    return;
  }
  if (FOverflow && Contains(FOverflowRect, p)) {
    ShowOverflowMenu();
    return;
  }
  if (t < 0) {
    FManager->HandleGroupActivate(FGroupId);
    return;
  }
  if (IsOverClose(t, p)) {
    // The close button only arms here; MouseUp closes the tab if the pointer is still over it.
    FPressIndex = t;
    FDragState = tdsClose;
    return;
  }
  if (AShift & ssDouble) {
    FDragState = tdsNone;
    FManager->HandleTabDoubleClick(FPanelIds[static_cast<size_t>(t)]);
    return;
  }
  // The press is recorded before the manager activates the tab, so a Sync during that call can
  // check the press index against the new list.
  FPressIndex = t;
  FDownPos = p;
  FDragState = tdsPending;
  FManager->HandleTabActivate(FPanelIds[static_cast<size_t>(t)]);
}

// Needs a valid FPressIndex, which both callers check. Taking the focus lets KeyDown receive
// Escape to cancel the drag.
void TzefDockTabGroup::StartDockDrag() {
  FDragState = tdsDock;
  SetCursor(crSizeAll);
  if (CanFocus()) SetFocus();
  FManager->HandleDragBegin(FPanelIds[static_cast<size_t>(FPressIndex)], DockPlatform().MouseScreenPos());
}

void TzefDockTabGroup::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  const TPointF p{X, Y};
  const float th = FManager->Theme().TabHeight();
  switch (FDragState) {
    case tdsPending: {
      if (!ValidIndex(FPressIndex)) break;
      if (std::hypot(X - FDownPos.X, Y - FDownPos.Y) < kDragThreshold) break;
      TzefDockPanel* panel = PanelAt(FPressIndex);
      // A panel that must not move ends the gesture here. Otherwise a mostly sideways pull among
      // two or more tabs starts a reorder, while a single tab or a vertical pull of 18 or more
      // starts a dock drag.
      if (panel && !panel->CanMove) {
        FDragState = tdsNone;
      } else if (FPanelIds.size() >= 2 && std::fabs(Y - FDownPos.Y) < kReorderBand) {
        FDragState = tdsReorder;
        SetCursor(crSizeAll);
      } else {
        StartDockDrag();
      }
      break;
    }
    case tdsReorder: {
      if (!ValidIndex(FPressIndex)) break;
      if (Y < -kReorderBand || Y > th + kReorderBand) {
        StartDockDrag();
        break;
      }
      // Tests at half the strip's height, so a pointer slightly above or below the strip still
      // finds the tab at its X.
      const int32_t m = TabIndexAt({X, th / 2});
      if (m >= 0 && m != FPressIndex) {
        // Copied, because the reorder can replace FPanelIds. The panel is then looked up again by
        // id, since the manager decides where it lands; if it is gone, the last tab takes its
        // place, or -1 in an empty group.
        const std::string id = FPanelIds[static_cast<size_t>(FPressIndex)];
        FManager->HandleTabReorder(id, m);
        const auto it = std::find(FPanelIds.begin(), FPanelIds.end(), id);
        FPressIndex = it != FPanelIds.end() ? static_cast<int32_t>(it - FPanelIds.begin())
                                            : static_cast<int32_t>(FPanelIds.size()) - 1;
      }
      break;
    }
    case tdsDock:
      FManager->HandleDragMove(DockPlatform().MouseScreenPos());
      break;
    case tdsClose:
      // The highlight stays tied to the pressed tab: pulling off its close button shows that a
      // release there will not close it.
      SetHover(FPressIndex, IsOverClose(FPressIndex, p), false);
      break;
    case tdsNone: {
      const int32_t t = TabIndexAt(p);
      SetHover(t, IsOverClose(t, p), FOverflow && Contains(FOverflowRect, p));
      // An icon alone names its panel in the tooltip.
      const std::string tip = FIconTabs && t >= 0 ? CaptionAt(t) : std::string();
      // Outside icon mode the tip is empty, which also clears a tooltip left over from it.
      if (tip != Hint()) SetHint(tip);
      if (FShowPin) {
        const bool over = Contains(PinRect(), p);
        if (over != FHoverPin) {
          FHoverPin = over;
          Repaint();
        }
      }
      UpdateCursor(p);
      break;
    }
  }
}

void TzefDockTabGroup::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  // State is copied and reset before the manager is called, so whatever the call triggers sees a
  // group that is no longer dragging.
  const TzefDockTabDragState old = FDragState;
  const int32_t press = FPressIndex;
  FDragState = tdsNone;
  FPressIndex = -1;
  if (old == tdsReorder || old == tdsDock) SetCursor(crDefault);
  if (old == tdsDock) {
    FManager->HandleDragEnd(DockPlatform().MouseScreenPos(), false);
  } else if (old == tdsClose) {
    // The list may have changed since the press, so the index is checked again before its id is
    // used.
    if (ValidIndex(press) && IsOverClose(press, {X, Y})) FManager->HandleTabClose(FPanelIds[static_cast<size_t>(press)]);
  }
}

void TzefDockTabGroup::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Escape && FDragState == tdsDock) {
    // Marks the key as used up, so Escape does not also act elsewhere.
    AKey = 0;
    CancelDrag();
    return;
  }
  TControl::KeyDown(AKey, AKeyChar, AShift);
}

void TzefDockTabGroup::DoMouseLeave() {
  TControl::DoMouseLeave();
  // During a press the pointer may leave the group without ending the gesture, so hover is left to
  // MouseMove.
  if (FDragState != tdsNone) return;
  SetHover(-1, false, false);
  if (FHoverPin) {
    FHoverPin = false;
    Repaint();
  }
}

void TzefDockTabGroup::Resized() {
  LayoutContentHost();
  InvalidateTabs();
}

// Lists the group's panels in full, not just the hidden ones, and checks the active one.
void TzefDockTabGroup::ShowOverflowMenu() {
  if (!FPopup) FPopup = std::make_unique<TPopupMenu>(nullptr);
  FPopup->Clear();
  for (size_t i = 0; i < FPanelIds.size(); ++i) {
    TMenuItem* item = FPopup->AddItem(CaptionAt(static_cast<int32_t>(i)));
    item->Tag = static_cast<intptr_t>(i);
    item->IsChecked = static_cast<int32_t>(i) == FActiveIndex;
    // The tag is an index from the moment the menu opened; the check covers a group that has fewer
    // panels by the time of the click.
    item->OnClick = [this](TMenuItem* AItem) {
      const auto idx = static_cast<int32_t>(AItem->Tag);
      if (ValidIndex(idx)) FManager->HandleTabActivate(FPanelIds[static_cast<size_t>(idx)]);
    };
  }
  const TPointF at = LocalToScreen({FOverflowRect.Left, FOverflowRect.Bottom});
  FPopup->Popup(at.X, at.Y);
}

// ---- painting ----

void TzefDockTabGroup::Paint(TCanvas& ACanvas) {
  EnsureTabs();
  if (!HeaderVisible()) return;
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const bool activeGroup = FManager->IsActiveGroup(FGroupId);
  const TRectF header = HeaderRect();
  TzefDockPanel* activePanel = PanelAt(FActiveIndex);
  const TAlphaColor accent = activePanel ? activePanel->AccentColor() : 0;
  TAlphaColor strip = t.HeaderBackground();
  if (accent != 0) strip = DockBlendColor(strip, accent, activeGroup ? 0.24f : 0.16f);
  ACanvas.Fill = {bkSolid, strip};
  ACanvas.FillRect({0, 0, Width(), header.Bottom + 2}, 0, 0, o);
  // The active tab is painted last, over its neighbours.
  for (int32_t i = 0; i < static_cast<int32_t>(FTabRects.size()); ++i)
    if (i != FActiveIndex) PaintTab(ACanvas, i, activeGroup);
  if (ValidIndex(FActiveIndex)) PaintTab(ACanvas, FActiveIndex, activeGroup);
  // An active group takes the panel's accent or else the theme's; an inactive one falls back to a
  // quieter colour, or to the border colour when no tab is active. An accent of 0 means the panel
  // has none.
  TAlphaColor line;
  if (activeGroup) line = accent != 0 ? accent : t.Accent();
  else if (!ValidIndex(FActiveIndex)) line = t.Border();
  else line = accent != 0 ? accent : t.TabActiveInactiveGroup();
  ACanvas.Fill = {bkSolid, line};
  ACanvas.FillRect({0, header.Bottom + 1, Width(), header.Bottom + 2}, 0, 0, o);
  if (FOverflow) {
    if (FHoverOverflow) {
      ACanvas.Fill = {bkSolid, t.TabHover()};
      ACanvas.FillRect(FOverflowRect, 3, 3, o);
    }
    const float cx = (FOverflowRect.Left + FOverflowRect.Right) / 2, cy = (FOverflowRect.Top + FOverflowRect.Bottom) / 2;
    TSkPathBuilder b;
    b.MoveTo(cx - 4.5f, cy - 2).LineTo(cx, cy + 2.5f).LineTo(cx + 4.5f, cy - 2);
    ACanvas.Stroke = {bkSolid, t.TabText(), 1.5f, scRound, sjRound};
    ACanvas.DrawPath(b.Detach(), o);
  }
  if (FShowPin) PaintPin(ACanvas);
  ACanvas.Stroke = {bkSolid, t.Border(), 1};
  ACanvas.DrawLine({0.5f, 0}, {0.5f, header.Bottom + 2}, o);
  ACanvas.DrawLine({Width() - 0.5f, 0}, {Width() - 0.5f, header.Bottom + 2}, o);
  ACanvas.DrawRectOnEdges({0.5f, header.Bottom + 1.5f, Width() - 0.5f, Height() - 0.5f}, 0, 0, AllCorners, o);
}

void TzefDockTabGroup::PaintTab(TCanvas& ACanvas, int32_t AIndex, bool AActiveGroup) {
  const TRectF r = FTabRects[static_cast<size_t>(AIndex)];
  if (r.IsEmpty()) return;
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  TzefDockPanel* panel = PanelAt(AIndex);
  const bool isActive = AIndex == FActiveIndex;
  const bool isHover = !isActive && AIndex == FHoverIndex;
  const TAlphaColor panelAccent = panel ? panel->AccentColor() : 0;
  const TAlphaColor accent = panelAccent != 0 ? panelAccent : t.Accent();
  TAlphaColor back = 0, text;
  if (isActive && AActiveGroup) {
    back = accent;
    text = t.AccentText();
  } else if (isActive) {
    back = panelAccent != 0 ? DockBlendColor(t.HeaderBackground(), panelAccent, 0.24f) : t.TabActiveInactiveGroup();
    text = t.TabText();
  } else if (isHover) {
    back = t.TabHover();
    text = t.TabText();
  } else {
    text = t.TabInactiveText();
  }
  if (back != 0) {
    ACanvas.Fill = {bkSolid, back};
    ACanvas.FillRect({r.Left, r.Top, r.Right, r.Bottom + 1}, 4, 4, crnTopLeft | crnTopRight, o);
  }
  // In icon mode the icon starts 8 in, which centres its 16 units within the 32 of an icon tab.
  TRectF c{r.Left + (FIconTabs ? 8 : 10), r.Top, r.Right - 5, r.Bottom};
  if (panel && !panel->Icon().IsEmpty()) {
    const TRectF box{c.Left, r.Top + (r.Height() - 16) / 2, c.Left + 16, r.Top + (r.Height() - 16) / 2 + 16};
    if (isActive && AActiveGroup) {
      ACanvas.Fill = {bkSolid, DockColorWithAlpha(t.AccentText(), 230)};
      ACanvas.FillRect({box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1}, 3, 3, o);
    }
    const TBitmap& icon = panel->Icon();
    ACanvas.DrawBitmap(icon, {0, 0, static_cast<float>(icon.Width()), static_cast<float>(icon.Height())}, box, o);
    c.Left += 16 + 6;
  }
  const TRectF k = FCloseRects[static_cast<size_t>(AIndex)];
  if (FIconTabs) {
    // The cross shows on the active or hovered tab only, though the close box of other tabs exists
    // in the layout too.
    if (!k.IsEmpty() && (isActive || AIndex == FHoverIndex))
      PaintCloseGlyph(ACanvas, k, text, FHoverClose && AIndex == FHoverIndex);
    return;
  }
  if (!k.IsEmpty()) c.Right = k.Left - 4;
  const std::string caption = CaptionAt(AIndex);
  // Measured with the active tab's font; an inactive caption goes through the same test, so both
  // states choose the same branch.
  const bool fits = MeasureCaption(caption) <= c.Width();
  TTextLayout l;
  l.Text = caption;
  l.Font = zef::dock::ThemeFont(t, t.FontSize(), isActive);
  l.Color = text;
  l.HorizontalAlign = taLeading;
  l.Opacity = o;
  if (fits) {
    l.VerticalAlign = taLeading;
    // A size far beyond the tab keeps a fitting caption from being wrapped or trimmed by a
    // rounding difference; the clip below still bounds it.
    l.MaxSize = {10000, 1000};
    l.TopLeft = {c.Left, c.Top + (c.Height() - l.TextHeight()) / 2};
  } else {
    l.Trimming = TTextTrimming::Character;
    l.VerticalAlign = taCenter;
    l.MaxSize = {std::trunc(std::max(1.0f, c.Width())), std::trunc(c.Height())};
    l.TopLeft = {c.Left, c.Top};
  }
  const int32_t state = ACanvas.Save();
  ACanvas.IntersectClipRect(c);
  l.RenderLayout(ACanvas);
  ACanvas.Restore(state);
  if (!k.IsEmpty() && (isActive || AIndex == FHoverIndex))
    PaintCloseGlyph(ACanvas, k, text, FHoverClose && AIndex == FHoverIndex);
}

void TzefDockTabGroup::PaintCloseGlyph(TCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHot) {
  const float o = AbsoluteOpacity();
  if (AHot) {
    ACanvas.Fill = {bkSolid, DockColorWithAlpha(AColor, 64)};
    ACanvas.FillRect(ARect, 3, 3, o);
  }
  const TRectF g{ARect.Left + 4.5f, ARect.Top + 4.5f, ARect.Right - 4.5f, ARect.Bottom - 4.5f};
  ACanvas.Stroke = {bkSolid, AColor, 1.4f, scRound, sjMiter};
  ACanvas.DrawLine({g.Left, g.Top}, {g.Right, g.Bottom}, o);
  ACanvas.DrawLine({g.Right, g.Top}, {g.Left, g.Bottom}, o);
}

void TzefDockTabGroup::PaintPin(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const TRectF p = PinRect();
  if (FHoverPin) {
    ACanvas.Fill = {bkSolid, t.TabHover()};
    ACanvas.FillRect(p, 3, 3, o);
  }
  // Both glyphs are drawn on a 24 unit grid. They are scaled to 14 first and moved second, because
  // scaling afterwards would shrink the offset too.
  TPathData path(FPinIsFlyout ? "M21 9v6 M21 10h-6l-4-3v10l4-3h6 M11 12H3" : "M9 3h6 M10 3v6l-3 4h10l-3-4V3 M12 13v8");
  path.Scale(14.0f / 24.0f, 14.0f / 24.0f);
  path.Translate(p.Left + (p.Width() - 14) / 2, p.Top + (p.Height() - 14) / 2);
  ACanvas.Stroke = {bkSolid, t.TabText(), 1.2f, scRound, sjRound};
  ACanvas.DrawPath(path, o);
}
