/*
 * Handles a floated window drawn inside the dock manager: layout of caption and buttons, hit
 * testing, moving, resizing and painting. HitAt sorts each point into a zone, and the mouse
 * methods act on that zone. MouseDown stores the zone, the start point and the start bounds,
 * MouseMove derives new bounds from them, and MouseUp ends the drag and reports the result.
 * Docking, closing and storing bounds are left to the callbacks.
 */
#include "ui/dock/zefDockManager.InnerWindow.h"

#include <algorithm>

#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/zefDockManager.Painting.h"
#include "ui/dock/zefDockManager.Site.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

constexpr float kEdge = 4;
constexpr float kCorner = 12;

using zef::dock::Contains;
using zef::dock::SameRect;

TRectF Offset(const TRectF& r, float dx, float dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

}  // namespace

TzefDockInnerWindow::TzefDockInnerWindow(TzefDockManagerBase* AManager, const std::string& ASiteId)
    : TControl(nullptr), FManager(AManager), FSiteId(ASiteId) {
  SetHitTest(true);
  SetAutoCapture(true);
  SetClipChildren(true);
  FHost = new TzefDockSiteHost(this, AManager, ASiteId);
  FHost->SetParent(this);
  FHost->SetAlign(TAlignLayout::Client);
  ApplyTheme();
}

void TzefDockInnerWindow::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  Repaint();
}

void TzefDockInnerWindow::SetActive(bool AValue) {
  if (AValue == FActive) return;
  FActive = AValue;
  Repaint();
}

void TzefDockInnerWindow::ApplyTheme() {
  // The padding keeps the client-aligned host off the caption and the 4-pixel border, so this
  // control gets the mouse there. The top value depends on the theme, so it must be set again when
  // the theme changes.
  SetPadding({4, CaptionHeight(), 4, 4});
  Repaint();
  FHost->Repaint();
}

// Measured from the window's top edge, with the 4-pixel border included: a tab height of 28 gives
// max(22, 26) + 4 = 30.
float TzefDockInnerWindow::CaptionHeight() { return std::max(22.0f, FManager->Theme().TabHeight() - 2) + 4; }

TRectF TzefDockInnerWindow::CaptionRect() { return {4, 4, Width() - 4, CaptionHeight()}; }

// With a window width of 300 and a caption height of 30, the caption runs from 4 to 296 and is 26
// high, so the button is 22 wide and spans 270 to 292.
TRectF TzefDockInnerWindow::CloseButtonRect() {
  const TRectF c = CaptionRect();
  const float s = c.Height() - 4;
  const float left = c.Right - 2 - (s + 2);
  return {left, c.Top + 2, left + s, c.Top + 2 + s};
}

TRectF TzefDockInnerWindow::DockButtonRect() {
  const TRectF c = CaptionRect();
  const float s = c.Height() - 4;
  // One button and its 2-pixel gap further left than the close button: 246 to 268 in the same
  // example.
  const float left = c.Right - 2 - 2 * (s + 2);
  return {left, c.Top + 2, left + s, c.Top + 2 + s};
}

TzefDockInnerHit TzefDockInnerWindow::HitAt(TPointF P) {
  const float w = Width(), h = Height();
  if (!(P.X >= 0 && P.Y >= 0 && P.X < w && P.Y < h)) return ihNone;
  // Buttons are tested before the edges and corners, so a resize zone cannot take a click from
  // them.
  if (Contains(CloseButtonRect(), P)) return ihClose;
  if (Contains(DockButtonRect(), P)) return ihDock;
  const bool l = P.X < kEdge, t = P.Y < kEdge, r = P.X >= w - kEdge, b = P.Y >= h - kEdge;
  // A corner is an L shape: the point must lie in the 12-pixel square and also in a 4-pixel edge
  // strip. (2, 10) is the top left corner, while (10, 10) belongs to the caption.
  if ((l || t) && P.X < kCorner && P.Y < kCorner) return ihTopLeft;
  if ((r || t) && P.X >= w - kCorner && P.Y < kCorner) return ihTopRight;
  if ((l || b) && P.X < kCorner && P.Y >= h - kCorner) return ihBottomLeft;
  if ((r || b) && P.X >= w - kCorner && P.Y >= h - kCorner) return ihBottomRight;
  if (l) return ihLeft;
  if (r) return ihRight;
  if (t) return ihTop;
  if (b) return ihBottom;
  if (P.Y < CaptionHeight()) return ihCaption;
  return ihNone;
}

TCursor TzefDockInnerWindow::CursorFor(TzefDockInnerHit AHit) {
  switch (AHit) {
    case ihDock: case ihClose: return crHandPoint;
    case ihLeft: case ihRight: return crSizeWE;
    case ihTop: case ihBottom: return crSizeNS;
    case ihTopLeft: case ihBottomRight: return crSizeNWSE;
    case ihTopRight: case ihBottomLeft: return crSizeNESW;
    default: return crDefault;
  }
}

TRectF TzefDockInnerWindow::ClampRect(const TRectF& ARect, const TRectF& AArea, float ACaptionHeight) {
  // The minimum beats the area: in an area 100 wide the window still gets 160.
  float w = std::max(kMinWidth, ARect.Width()), h = std::max(kMinHeight, ARect.Height());
  if (AArea.Width() > 0) w = std::min(w, std::max(kMinWidth, AArea.Width()));
  if (AArea.Height() > 0) h = std::min(h, std::max(kMinHeight, AArea.Height()));
  TRectF r{ARect.Left, ARect.Top, ARect.Left + w, ARect.Top + h};
  if (AArea.Width() > 0 && AArea.Height() > 0) {
    if (r.Top > AArea.Bottom - ACaptionHeight) r = Offset(r, 0, AArea.Bottom - ACaptionHeight - r.Top);
    // The top is checked after the bottom, so in an area lower than the caption the window's top
    // stays at the area's top.
    if (r.Top < AArea.Top) r = Offset(r, 0, AArea.Top - r.Top);
    // For an area from 0 to 500, a left edge of 450 is pulled back to 420. A window from -150 to
    // 50 is moved by 30, leaving 80 pixels in view.
    if (r.Left > AArea.Right - kKeepInside) r = Offset(r, AArea.Right - kKeepInside - r.Left, 0);
    if (r.Right < AArea.Left + kKeepInside) r = Offset(r, AArea.Left + kKeepInside - r.Right, 0);
  }
  return r;
}

TRectF TzefDockInnerWindow::FitRect(const TRectF& ARect, const TRectF& AArea) {
  TRectF r = ClampRect(ARect, AArea, 0);
  if (AArea.Width() > 0 && AArea.Height() > 0) {
    // Left and top are corrected last and therefore win when the window is larger than the area.
    // With an area of 0 to 100 and a width of 160, the first shift gives left -60 and the second
    // brings it back to 0.
    if (r.Right > AArea.Right) r = Offset(r, AArea.Right - r.Right, 0);
    if (r.Left < AArea.Left) r = Offset(r, AArea.Left - r.Left, 0);
    if (r.Bottom > AArea.Bottom) r = Offset(r, 0, AArea.Bottom - r.Bottom);
    if (r.Top < AArea.Top) r = Offset(r, 0, AArea.Top - r.Top);
  }
  return r;
}

void TzefDockInnerWindow::ClampToParent() {
  TControl* p = ParentControl();
  // During a drag MouseMove sets the bounds from the start values, so clamping here would
  // interfere.
  if (!p || FDragging) return;
  const TRectF r = ClampRect(BoundsRect(), p->LocalRect(), CaptionHeight());
  if (!SameRect(r, BoundsRect())) SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

TPointF TzefDockInnerWindow::ToParent(TPointF AAbsolute) const {
  if (TControl* p = ParentControl()) return p->AbsoluteToLocal(AAbsolute);
  return AAbsolute;
}

void TzefDockInnerWindow::DblClick() {
  TControl::DblClick();
  // FHot is the zone found by the last hover move, so a double click counts when that was the
  // caption.
  if (FHot == ihCaption && OnDockRequest) OnDockRequest(this);
}

void TzefDockInnerWindow::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  // Any mouse button raises and activates the window; only the left one goes on to drag or press.
  BringToFront();
  if (OnActivated) OnActivated(this);
  if (AButton != mbLeft) return;
  const TzefDockInnerHit hit = HitAt({X, Y});
  FPressed = hit;
  // The second press of a double click starts no drag, which leaves the caption's double click
  // free for docking.
  if (hit == ihNone || hit == ihDock || hit == ihClose || (AShift & ssDouble)) return;
  FDragging = true;
  // Kept in absolute coordinates, because local ones shift as the window moves under the mouse.
  FDragStart = LocalToAbsolute({X, Y});
  FStartBounds = BoundsRect();
  if (hit == ihCaption) SetCursor(crSizeAll);
}

void TzefDockInnerWindow::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (!FDragging) {
    const TzefDockInnerHit hot = HitAt({X, Y});
    if (hot != FHot) {
      FHot = hot;
      Repaint();
    }
    SetCursor(CursorFor(FHot));
    return;
  }
  // Both points are converted to the parent's space, the one SetBounds works in. Working from the
  // start instead of the last move keeps clamping from adding up.
  const TPointF cur = ToParent(LocalToAbsolute({X, Y})), start = ToParent(FDragStart);
  const float dx = cur.X - start.X, dy = cur.Y - start.Y;
  TControl* parent = ParentControl();
  const TRectF area = parent ? parent->LocalRect() : TRectF{};
  const TRectF s = FStartBounds;
  TRectF r = s;
  if (FPressed == ihCaption) {
    r = ClampRect(Offset(s, dx, dy), area, CaptionHeight());
  } else {
    const bool left = FPressed == ihLeft || FPressed == ihTopLeft || FPressed == ihBottomLeft;
    const bool right = FPressed == ihRight || FPressed == ihTopRight || FPressed == ihBottomRight;
    const bool top = FPressed == ihTop || FPressed == ihTopLeft || FPressed == ihTopRight;
    const bool bottom = FPressed == ihBottom || FPressed == ihBottomLeft || FPressed == ihBottomRight;
    // The dragged edge stops at the area's edge or, if it began outside, at its starting place, so
    // it does not jump. The minimum size is applied last. With bounds 100 to 400 and an area from
    // 0, moving by -150 gives left 0 and moving by 250 gives 240.
    if (left) r.Left = std::min(std::max(s.Left + dx, std::min(area.Left, s.Left)), s.Right - kMinWidth);
    if (right) r.Right = std::max(std::min(s.Right + dx, std::max(area.Right, s.Right)), s.Left + kMinWidth);
    if (top) r.Top = std::min(std::max(s.Top + dy, std::min(area.Top, s.Top)), s.Bottom - kMinHeight);
    if (bottom) r.Bottom = std::max(std::min(s.Bottom + dy, std::max(area.Bottom, s.Bottom)), s.Top + kMinHeight);
  }
  if (!SameRect(r, BoundsRect())) SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TzefDockInnerWindow::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  const TzefDockInnerHit pressed = FPressed;
  FPressed = ihNone;
  // A press on the caption or an edge that ends at the starting bounds reports nothing.
  const bool moved = FDragging && !SameRect(BoundsRect(), FStartBounds);
  // Cleared before the callbacks run, so a handler that calls ClampToParent is not turned away.
  FDragging = false;
  const TzefDockInnerHit at = HitAt({X, Y});
  SetCursor(CursorFor(at));
  if (moved) {
    if (OnBoundsChanged) OnBoundsChanged(this);
  } else if (pressed == ihClose && at == ihClose) {
    if (OnCloseRequest) OnCloseRequest(this);
  } else if (pressed == ihDock && at == ihDock) {
    if (OnDockRequest) OnDockRequest(this);
  }
}

void TzefDockInnerWindow::DoMouseLeave() {
  TControl::DoMouseLeave();
  // The hot zone is kept during a drag, even if the pointer leaves the control.
  if (FDragging || FHot == ihNone) return;
  FHot = ihNone;
  Repaint();
}

void TzefDockInnerWindow::Paint(TCanvas& ACanvas) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const TRectF r = LocalRect();
  ACanvas.Fill = {bkSolid, t.HeaderBackground()};
  ACanvas.FillRect(r, 0, 0, o);
  const TAlphaColor bar = FActive ? t.Accent() : t.HeaderBackground();
  const TAlphaColor text = FActive ? t.AccentText() : t.TabText();
  const TRectF caption = CaptionRect();
  ACanvas.Fill = {bkSolid, bar};
  ACanvas.FillRect({r.Left, r.Top, r.Right, caption.Bottom}, 0, 0, o);
  const TRectF dock = DockButtonRect(), close = CloseButtonRect();
  // The title gets the room between the left border and the dock button; in a very narrow window
  // nothing is left and it is skipped.
  const TRectF box{caption.Left + 6, caption.Top, dock.Left - 4, caption.Bottom};
  if (!FCaption.empty() && box.Width() > 0 && box.Height() > 0) {
    TTextLayout l;
    l.Text = FCaption;
    l.Font = zef::dock::ThemeFont(t, t.FontSize(), true);
    l.Color = text;
    // The generous limit keeps a long title on one line, and the clip below cuts it at the dock
    // button.
    l.MaxSize = {10000, 1000};
    l.Opacity = o;
    l.TopLeft = {box.Left, box.Top + (box.Height() - l.TextHeight()) / 2};
    const int32_t state = ACanvas.Save();
    ACanvas.IntersectClipRect(box);
    l.RenderLayout(ACanvas);
    ACanvas.Restore(state);
  }
  auto plate = [&](const TRectF& b) {
    ACanvas.Fill = {bkSolid, DockColorWithAlpha(text, 56)};
    ACanvas.FillRect(b, 3, 3, o);
  };
  if (FHot == ihDock) plate(dock);
  TRectF g{dock.Left + 5, dock.Top + 5, dock.Right - 5, dock.Bottom - 5};
  ACanvas.Stroke = {bkSolid, text, 1};
  ACanvas.DrawRect(g, 0, 0, o);
  ACanvas.Fill = {bkSolid, text};
  ACanvas.FillRect({g.Left, g.Top, g.Right, g.Top + g.Height() / 3}, 0, 0, o);
  if (FHot == ihClose) plate(close);
  g = {close.Left + 6, close.Top + 6, close.Right - 6, close.Bottom - 6};
  ACanvas.Stroke = {bkSolid, text, 1.5f};
  ACanvas.DrawLine({g.Left, g.Top}, {g.Right, g.Bottom}, o);
  ACanvas.DrawLine({g.Right, g.Top}, {g.Left, g.Bottom}, o);
  // The frame comes last so the caption bar does not cover it; the half-pixel inset centres the
  // 1-pixel line on the outermost pixels.
  ACanvas.Stroke = {bkSolid, FActive ? t.Accent() : t.Border(), 1};
  ACanvas.DrawRectOnEdges({r.Left + 0.5f, r.Top + 0.5f, r.Right - 0.5f, r.Bottom - 0.5f}, 0, 0, AllCorners, o);
}
