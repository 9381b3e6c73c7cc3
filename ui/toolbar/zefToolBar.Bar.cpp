/*
 * Places child controls side by side, fits a band's width to them, paints the bar and turns
 * pointer input on the grip into drag calls on the parent. Setters that alter the layout go
 * through Realign to ArrangeContent, which tells the host when the band's width changed. A drag is
 * armed in MouseDown, starts in MouseMove once the pointer has travelled far enough, and ends in
 * MouseUp or CancelDrag. The host is looked up from the parent at each use and not stored.
 */
#include "ui/toolbar/zefToolBar.Bar.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/zefRtl.Math.h"

namespace {

constexpr float kDragThreshold = 4;  // units the pointer moves on the grip before a drag starts

}  // namespace

TzefToolBar::TzefToolBar(TComponent* AOwner) : TControl(AOwner), FTheme(std::make_unique<TzefToolBarTheme>()) {
  SetSize(120, 28);
  SetHitTest(true);
  SetAutoCapture(true);
  SetCanFocus(true);
  SetClipChildren(true);
  FTheme->OnChange = [this](TzefToolBarTheme*) {
    Realign();
    Repaint();
  };
}

TzefToolBar::~TzefToolBar() {
  // The children are destroyed here because the bar's own members, the theme among them, are gone
  // by the time the base destructor runs.
  BeginDestroy();
  DestroyChildren();
}

IZefToolBarHost* TzefToolBar::Host() const { return dynamic_cast<IZefToolBarHost*>(Parent()); }

TzefToolBarTheme* TzefToolBar::GetToolBarTheme() {
  if (auto* source = dynamic_cast<IZefToolBarThemeSource*>(Parent()))
    if (TzefToolBarTheme* theme = source->GetToolBarTheme()) return theme;
  return FTheme.get();
}

TzefToolButton* TzefToolBar::AddButton(const std::string& AGlyphPath, const std::string& AHint,
                                       std::function<void(TControl*)> AOnClick, TzefToolButtonStyle AStyle,
                                       const std::string& ACaption) {
  auto* b = new TzefToolButton(this);
  b->SetStyle(AStyle);
  b->SetGlyphPath(AGlyphPath);
  b->SetHint(AHint);
  b->SetCaption(ACaption);
  b->SetShowCaption(FShowCaptions);
  b->OnClick = std::move(AOnClick);
  // The parent is set last, after the setters above, each of which may ask a parent to realign.
  b->SetParent(this);
  return b;
}

TzefToolButton* TzefToolBar::AddSeparator() {
  auto* b = new TzefToolButton(this);
  b->SetStyle(tbsSeparator);
  b->SetParent(this);
  return b;
}

void TzefToolBar::AddControl(TControl* AControl, float AWidth) {
  if (!AControl) return;
  AControl->SetWidth(AWidth);
  AControl->SetParent(this);
}

bool TzefToolBar::GripVisible() {
  if (!FShowGrip || FBarStyle != tbbBand) return false;
  IZefToolBarHost* host = Host();
  return !host || !host->BarsLocked();
}

TRectF TzefToolBar::GripRect() {
  // The empty rectangle makes the half-open hit tests fail by themselves: no X is both >= 0 and <
  // 0.
  if (!GripVisible()) return {};
  return {0, 0, GetToolBarTheme()->GripWidth(), Height()};
}

float TzefToolBar::ContentStart() { return GripVisible() ? GetToolBarTheme()->GripWidth() + 1 : 3; }

void TzefToolBar::Realign() {
  TControl::Realign();
  ArrangeContent();
}

void TzefToolBar::ArrangeContent() {
  // Setting bounds or the width below can lead back into Realign; the flag stops that recursion.
  if (FArranging || Destroying()) return;
  FArranging = true;
  const TzefToolBarTheme& theme = *GetToolBarTheme();
  const float barHeight = Height();
  // In a bar 28 high a button is at most 26 high, which leaves one unit above and below.
  const float hb = std::min(theme.ButtonSize(), barHeight - 2);
  const float start = ContentStart();
  float x = start;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(Children(i));
    if (!c || !c->Visible()) continue;
    auto* button = dynamic_cast<TzefToolButton*>(c);
    const float w = button ? button->PreferredWidth() : c->Width();
    const float h = button ? hb : std::min(c->Height(), barHeight - 2);
    c->SetAlign(TAlignLayout::None);
    c->SetBounds(x, static_cast<float>(RoundHalfEven((barHeight - h) / 2)), w, h);
    // Two buttons 26 wide without a grip start at 3 and 30; x ends at 57 and the content width is
    // 60.
    x += w + 1;
  }
  FContentWidth = std::ceil(x + 3);
  bool widthChanged = false;
  // A menu bar keeps its width. The half-unit tolerance ignores rounding differences, so they
  // cause no resize and no host call.
  if (FBarStyle == tbbBand && std::fabs(Width() - FContentWidth) > 0.5f) {
    SetWidth(FContentWidth);
    widthChanged = true;
  }
  FArranging = false;
  // The host is told after FArranging is cleared, so that it can arrange this bar again from
  // within BarChanged.
  if (widthChanged)
    if (IZefToolBarHost* host = Host()) host->BarChanged(this);
}

void TzefToolBar::SetShowGrip(bool AValue) {
  if (AValue == FShowGrip) return;
  FShowGrip = AValue;
  Realign();
  Repaint();
}

void TzefToolBar::SetBarStyle(TzefToolBarStyle AValue) {
  if (AValue == FBarStyle) return;
  FBarStyle = AValue;
  Realign();
  Repaint();
}

void TzefToolBar::SetShowCaptions(bool AValue) {
  if (AValue == FShowCaptions) return;
  FShowCaptions = AValue;
  for (int32_t i = 0; i < ChildrenCount(); ++i)
    if (auto* b = dynamic_cast<TzefToolButton*>(Children(i))) b->SetShowCaption(AValue);
  Realign();
}

void TzefToolBar::VisibleChanged() {
  if (IZefToolBarHost* host = Host()) host->BarChanged(this);
}

// The bar may move under the pointer while it is dragged, so its own coordinates shift; the host's
// stay steady.
TPointF TzefToolBar::ToHost(TPointF APoint) const {
  if (auto* hostControl = dynamic_cast<TControl*>(Parent());
      hostControl && dynamic_cast<IZefToolBarHost*>(hostControl))
    return hostControl->AbsoluteToLocal(LocalToAbsolute(APoint));
  return APoint;
}

void TzefToolBar::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  IZefToolBarHost* host = Host();
  if (!host) return;
  if (AButton == mbRight) {
    host->ShowBarMenu(LocalToScreen({X, Y}));
    return;
  }
  const TRectF grip = GripRect();
  // This only arms the drag; a press and release without enough movement never reaches the host.
  if (AButton == mbLeft && X >= grip.Left && X < grip.Right && Y >= grip.Top && Y < grip.Bottom) {
    FDragPending = true;
    FDownPoint = {X, Y};
  }
}

void TzefToolBar::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  IZefToolBarHost* host = Host();
  if (!host) return;
  const TRectF grip = GripRect();
  const bool overGrip = X >= grip.Left && X < grip.Right && Y >= grip.Top && Y < grip.Bottom;
  SetCursor(overGrip || FDragging ? crSizeAll : crDefault);
  // The distance is diagonal: an offset of 3 and 3 is about 4.24 and starts the drag, 3 and 2 is
  // about 3.6 and does not.
  if (FDragPending && std::hypot(X - FDownPoint.X, Y - FDownPoint.Y) >= kDragThreshold) {
    FDragPending = false;
    FDragging = true;
    // KeyDown needs the focus to receive the Escape that cancels the drag.
    if (CanFocus()) SetFocus();
    // The drag begins at the point of the press, so the units travelled before the threshold
    // count; the DragBar call below then catches up in the same event.
    host->BeginBarDrag(this, ToHost(FDownPoint));
  }
  if (FDragging) host->DragBar(this, ToHost({X, Y}));
}

void TzefToolBar::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  FDragPending = false;
  if (FDragging) {
    FDragging = false;
    if (IZefToolBarHost* host = Host()) host->EndBarDrag(this, false);
  }
}

void TzefToolBar::KeyDown(uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift) {
  if (AKey == vk::Escape && FDragging) {
    AKey = 0;
    AKeyChar = 0;
    CancelDrag();
    return;
  }
  TControl::KeyDown(AKey, AKeyChar, AShift);
}

void TzefToolBar::CancelDrag() {
  FDragPending = false;
  // A mouse release after a cancel finds FDragging already false, so EndBarDrag is not called a
  // second time.
  if (!FDragging) return;
  FDragging = false;
  if (IZefToolBarHost* host = Host()) host->EndBarDrag(this, true);
}

void TzefToolBar::Paint(TCanvas& ACanvas) {
  const TzefToolBarTheme& theme = *GetToolBarTheme();
  const float o = AbsoluteOpacity(), w = Width(), h = Height();
  ACanvas.Fill = {bkSolid, theme.Header()};
  ACanvas.Stroke = {bkSolid, theme.Border(), 1, scFlat, sjMiter};
  if (FBarStyle == tbbMenuBar) {
    ACanvas.FillRect(LocalRect(), 0, 0, o);
    ACanvas.DrawLine({0, h - 0.5f}, {w, h - 0.5f}, o);
    return;
  }
  const float r = theme.CornerRadius();
  ACanvas.FillRect(LocalRect(), r, r, o);
  ACanvas.DrawRectOnEdges({0.5f, 0.5f, w - 0.5f, h - 0.5f}, r, r, AllCorners, o);
  if (!GripVisible()) return;
  ACanvas.Fill = {bkSolid, theme.TextMuted()};
  const float x = theme.GripWidth() / 2 - 2;
  const int64_t last = Trunc((h - 10) / 4);
  for (int64_t i = 0; i <= last; ++i) {
    const float y = 4 * static_cast<float>(i) + 5;
    // Height 28 gives rows at 5, 9, 13, 17 and 21. Below height 10 truncation can still give last
    // = 0, and this test then drops the row.
    if (y > h - 6) break;
    ACanvas.FillRect({x, y, x + 1.5f, y + 1.5f}, 0, 0, o);
    ACanvas.FillRect({x + 3, y + 2, x + 4.5f, y + 3.5f}, 0, 0, o);
  }
}
