/*
 * Lays out, paints and tracks the mouse for the auto-hide tabs and the flyout. The strip computes
 * each tab's rectangle in LayoutTabs, and hit testing and painting both use those stored
 * rectangles. Clicks, hover changes and resize drags go to the manager as panel ids or a wanted
 * size; the flyout does not resize itself. Which edge a control sits on decides its long axis and
 * the side that faces inward.
 */
#include "ui/dock/zefDockManager.AutoHide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/zefDockManager.Painting.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

// Used by both ContentRect and GripRect, which together cover the flyout without overlap.
constexpr float kGrip = 5;

// One cache of caption widths shared by all strips, created on first use.
zef::dock::TWidthCache& StripWidths() {
  static zef::dock::TWidthCache cache(1000);
  return cache;
}

using zef::dock::Contains;

}  // namespace

// ---- strip ----

TzefDockAutoHideStrip::TzefDockAutoHideStrip(TComponent* AOwner, TzefDockManagerBase* AManager,
                                             TzefDockPosition ASide)
    : TControl(AOwner), FManager(AManager), FSide(ASide) {
  SetHitTest(true);
}

void TzefDockAutoHideStrip::SetTabs(const std::vector<TzefDockAutoHideTab>& ATabs) {
  FTabs = ATabs;
  // The old index refers to the replaced list and could point at another tab or past the end.
  FHoverIndex = -1;
  LayoutTabs();
  Repaint();
}

void TzefDockAutoHideStrip::SetActivePanel(const std::string& APanelId) {
  if (APanelId == FActivePanel) return;
  FActivePanel = APanelId;
  Repaint();
}

int32_t TzefDockAutoHideStrip::TabAt(TPointF APoint) const {
  for (size_t i = 0; i < FTabs.size(); ++i)
    if (Contains(FTabs[i].Rect, APoint)) return static_cast<int32_t>(i);
  // Reached for the gaps between tabs and the space after the last one as well.
  return -1;
}

TRectF TzefDockAutoHideStrip::TabRectOf(const std::string& APanelId) const {
  for (const TzefDockAutoHideTab& t : FTabs)
    if (t.PanelId == APanelId) return t.Rect;
  return {};
}

void TzefDockAutoHideStrip::LayoutTabs() {
  const TzefDockTheme& t = FManager->Theme();
  const TFont font = zef::dock::ThemeFont(t, std::max(11.0f, t.FontSize()), false);
  float pos = 6;
  for (size_t i = 0; i < FTabs.size(); ++i) {
    if (i > 0 && FTabs[i].GroupKey != FTabs[i - 1].GroupKey) pos += 10;
    // A caption 40.3 wide gives 41 + 20 = 61. The first tab then spans 6 to 67 and the next starts
    // at 69, or at 79 if its GroupKey differs.
    const float len = std::ceil(StripWidths().Width(font, FTabs[i].Caption)) + 20;
    FTabs[i].Rect = Vertical() ? TRectF{0, pos, Width(), pos + len} : TRectF{pos, 0, pos + len, Height()};
    pos += len + 2;
  }
}

void TzefDockAutoHideStrip::Resized() {
  TControl::Resized();
  // Tabs span the strip's full thickness, so their stored rectangles go stale when its size
  // changes.
  LayoutTabs();
}

void TzefDockAutoHideStrip::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  const int32_t t = TabAt({X, Y});
  if (t >= 0) FManager->HandleAutoHideClick(FTabs[static_cast<size_t>(t)].PanelId);
}

void TzefDockAutoHideStrip::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  const int32_t t = TabAt({X, Y});
  // The manager hears only of changes, not of each mouse move. Moving from a tab into a gap counts
  // as one and is reported with an empty id.
  if (t == FHoverIndex) return;
  FHoverIndex = t;
  Repaint();
  FManager->HandleAutoHideHover(t >= 0 ? FTabs[static_cast<size_t>(t)].PanelId : std::string());
}

void TzefDockAutoHideStrip::DoMouseLeave() {
  TControl::DoMouseLeave();
  FHoverIndex = -1;
  Repaint();
  FManager->HandleAutoHideHover("");
}

void TzefDockAutoHideStrip::Paint(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  ACanvas.Fill = {bkSolid, t.HeaderBackground()};
  ACanvas.FillRect(LocalRect(), 0, 0, o);
  // Must be the same font LayoutTabs measures with, or captions would no longer fit their tabs.
  const TFont font = zef::dock::ThemeFont(t, std::max(11.0f, t.FontSize()), false);
  for (size_t i = 0; i < FTabs.size(); ++i) {
    const TRectF r = FTabs[i].Rect;
    const bool active = FTabs[i].PanelId == FActivePanel;
    const bool hovered = static_cast<int32_t>(i) == FHoverIndex;
    if (hovered || active) {
      ACanvas.Fill = {bkSolid, t.TabHover()};
      ACanvas.FillRect(r, 2, 2, o);
    }
    // A 3-pixel bar on the tab's inner edge: at the bottom for a top strip, at the right for a
    // left one.
    TRectF bar;
    switch (FSide) {
      case dkTop: bar = {r.Left + 2, r.Bottom - 3, r.Right - 2, r.Bottom}; break;
      case dkBottom: bar = {r.Left + 2, r.Top, r.Right - 2, r.Top + 3}; break;
      case dkLeft: bar = {r.Right - 3, r.Top + 2, r.Right, r.Bottom - 2}; break;
      default: bar = {r.Left, r.Top + 2, r.Left + 3, r.Bottom - 2}; break;
    }
    ACanvas.Fill = {bkSolid, active ? t.Accent() : t.Border()};
    ACanvas.FillRect(bar, 0, 0, o);
    TTextLayout l;
    l.Text = FTabs[i].Caption;
    l.Font = font;
    l.Color = t.TabText();
    l.HorizontalAlign = taCenter;
    l.VerticalAlign = taCenter;
    l.Opacity = o;
    if (!Vertical()) {
      l.MaxSize = {r.Width(), r.Height()};
      l.TopLeft = {r.Left, r.Top};
      l.RenderLayout(ACanvas);
      continue;
    }
    // Turned a quarter clockwise on both edges, so captions read from top to bottom.
    l.MaxSize = {r.Height(), r.Width()};
    // The turn sends the text's x axis down and its y axis left, so the origin goes to the tab's
    // top right corner. For a tab 24 wide and 61 high the layout is 61 by 24, and its far corner
    // lands on the tab's bottom left. Restore keeps the turn from reaching the next tab.
    const int32_t state = ACanvas.Save();
    ACanvas.MultiplyMatrix(MatrixRotation(std::numbers::pi_v<float> / 2) *
                           TMatrix::CreateTranslation(r.Right, r.Top));
    l.RenderLayout(ACanvas);
    ACanvas.Restore(state);
  }
}

// ---- flyout ----

TzefDockFlyout::TzefDockFlyout(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetHitTest(true);
  // Keeps mouse moves coming during a drag even when the pointer leaves the flyout.
  SetAutoCapture(true);
  SetClipChildren(true);
}

TRectF TzefDockFlyout::ContentRect() const {
  TRectF r = LocalRect();
  switch (FSide) {
    case dkLeft: r.Right -= kGrip; break;
    case dkTop: r.Bottom -= kGrip; break;
    case dkRight: r.Left += kGrip; break;
    case dkBottom: r.Top += kGrip; break;
    default: break;
  }
  return r;
}

TRectF TzefDockFlyout::GripRect() const {
  switch (FSide) {
    case dkLeft: return {Width() - kGrip, 0, Width(), Height()};
    case dkTop: return {0, Height() - kGrip, Width(), Height()};
    case dkRight: return {0, 0, kGrip, Height()};
    case dkBottom: return {0, 0, Width(), kGrip};
    default: return {};
  }
}

void TzefDockFlyout::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Contains(GripRect(), {X, Y})) return;
  FResizing = true;
  // Kept in absolute coordinates because local ones shift when the flyout's own origin moves, as
  // it does when a right or bottom flyout grows inward.
  FResizeStart = LocalToAbsolute({X, Y});
  FResizeStartSize = Vertical() ? Width() : Height();
}

void TzefDockFlyout::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  SetCursor(FResizing || Contains(GripRect(), {X, Y}) ? (Vertical() ? crHSplit : crVSplit) : crDefault);
  if (!FResizing) return;
  const TPointF a = LocalToAbsolute({X, Y});
  float delta = 0;
  switch (FSide) {
    case dkLeft: delta = a.X - FResizeStart.X; break;
    case dkTop: delta = a.Y - FResizeStart.Y; break;
    case dkRight: delta = FResizeStart.X - a.X; break;
    case dkBottom: delta = FResizeStart.Y - a.Y; break;
    default: break;
  }
  // Measured from the size at the start of the drag, so rounding or limits in earlier steps do not
  // add up. A right flyout 300 wide, dragged from X 700 to 650, asks for 350. No limit is applied
  // here.
  FManager->HandleFlyoutResize(FResizeStartSize + delta);
}

void TzefDockFlyout::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  // No size is sent on release; the last move already reported it.
  FResizing = false;
}

void TzefDockFlyout::Paint(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  ACanvas.Fill = {bkSolid, t.Splitter()};
  ACanvas.FillRect(GripRect(), 0, 0, o);
  ACanvas.Stroke = {bkSolid, t.Accent(), 1};
  ACanvas.DrawRectOnEdges({0.5f, 0.5f, Width() - 0.5f, Height() - 0.5f}, 0, 0, AllCorners, 0.6f * o);
}
