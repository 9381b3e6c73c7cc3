/*
 * Implements a flat button, a value slider and a splitter bar, which draw themselves or resize a
 * neighbour in answer to mouse events. The slider and the splitter share a pattern: pressing the
 * left button starts a drag, moves are turned into a new value or size while the drag flag is set,
 * and release clears it. Slider changes pass through SetValue and splitter changes through MoveBy,
 * where limits are applied and the change event is raised.
 */
#include "platform/fmx/zefFmx.ExtCtrls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/fmx/zefFmx.Forms.h"

// ---- TSpeedButton -------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(23, 22);
  FHorz = taCenter;
}

void TSpeedButton::Paint(TCanvas& ACanvas) {
  // The pressed colour wins over the hot one. A held button loses it while the pointer is outside,
  // whereas FPressedState keeps it wherever the pointer is. 0 means no background is drawn.
  const TAlphaColor back =
      (FDown && IsMouseOver()) || FPressedState ? PressedColor : IsMouseOver() && Enabled() ? HotColor : 0;
  if (back) {
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = back;
    ACanvas.FillRect(LocalRect(), 3, 3, AbsoluteOpacity());
  }
  if (!FText.empty()) PaintText(ACanvas, LocalRect());
}

void TSpeedButton::SetIsPressed(bool v) {
  if (v == FPressedState) return;
  FPressedState = v;
  Repaint();
}

void TSpeedButton::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  FDown = AButton == mbLeft;
  Repaint();
  TTextControl::MouseDown(AButton, AShift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  FDown = false;
  Repaint();
  TTextControl::MouseUp(AButton, AShift, X, Y);
}

void TSpeedButton::DoMouseEnter() {
  TTextControl::DoMouseEnter();
  Repaint();
}

void TSpeedButton::DoMouseLeave() {
  TTextControl::DoMouseLeave();
  Repaint();
}

// ---- TTrackBar ----------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TControl(AOwner) {
  SetSize(100, 20);
  SetAutoCapture(true);
}

// The bounds may come in either order: SetRange(10, 0) gives 0 to 10. The value is fitted into the
// new range, which can raise OnChange. Repainting is needed even if the value stays, as the
// thumb's place depends on the range.
void TTrackBar::SetRange(float AMin, float AMax) {
  FMin = std::min(AMin, AMax);
  FMax = std::max(AMin, AMax);
  SetValue(FValue);
  Repaint();
}

void TTrackBar::SetFrequency(float AValue) {
  FFrequency = std::max(AValue, 0.0f);
  SetValue(FValue);
}

void TTrackBar::SetValue(float AValue) {
  // NaN would pass through the clamp and differ from any stored value, so it is turned away first.
  if (std::isnan(AValue)) return;
  float v = std::clamp(AValue, FMin, FMax);
  // Steps count from FMin, and the end stays reachable. With range 0 to 10 and frequency 4, 9
  // gives round(2.25) = 2 steps, so 8; 10 gives round(2.5) = 3 steps, so 12, cut back to 10.
  if (FFrequency > 0) v = std::min(FMax, FMin + std::round((v - FMin) / FFrequency) * FFrequency);
  // An unchanged value raises no OnChange, so a handler that sets the same value again does not
  // recurse.
  if (v == FValue) return;
  FValue = v;
  Repaint();
  if (OnChange) OnChange(this);
}

// Half the height, kept between 2 and 8: height 20 gives 8, height 3 gives 2.
float TTrackBar::ThumbRadius() const { return std::max(2.0f, std::min(Height(), 16.0f) / 2); }

// Inverse of the thumb position in Paint, so both must use the same radius and span. At width 100
// and height 20 the radius is 8 and the span 84; X = 50 gives 42 / 84 = 0.5, the middle of the
// range.
float TTrackBar::ValueAt(float X) const {
  const float r = ThumbRadius(), span = Width() - 2 * r;
  if (span <= 0) return FMin;
  return FMin + std::clamp((X - r) / span, 0.0f, 1.0f) * (FMax - FMin);
}

void TTrackBar::Paint(TCanvas& ACanvas) {
  const float r = ThumbRadius(), cy = Height() / 2, span = std::max(Width() - 2 * r, 0.0f);
  // An empty range would divide by zero; the thumb then rests at the left end.
  const float frac = FMax > FMin ? (FValue - FMin) / (FMax - FMin) : 0;
  const float o = AbsoluteOpacity() * (Enabled() ? 1 : 0.5f);
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = TrackColor;
  ACanvas.FillRect({r, cy - 1, r + span, cy + 1}, 1, 1, o);
  ACanvas.Fill.Color = ThumbColor;
  ACanvas.FillRect({r, cy - 1, r + span * frac, cy + 1}, 1, 1, o);
  const float x = r + span * frac;
  ACanvas.FillEllipse({x - r, cy - r, x + r, cy + r}, o);
}

void TTrackBar::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Enabled()) return;
  FDragging = true;
  SetValue(ValueAt(X));
}

void TTrackBar::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (FDragging) SetValue(ValueAt(X));
}

void TTrackBar::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  FDragging = false;
  TControl::MouseUp(AButton, AShift, X, Y);
}

// ---- TSplitter -----------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner) {
  SetSize(6, 6);
  SetCursor(crHSplit);
}

bool TSplitter::Vertical() const {
  const TAlignLayout a = Align();
  return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::MostTop ||
         a == TAlignLayout::MostBottom;
}

// Without an explicit FControl this picks the last visible control that precedes the bar among the
// parent's children and has the same alignment. The order of the children therefore decides which
// control is resized.
TControl* TSplitter::ResizedControl() const {
  if (FControl) return FControl;
  const TFmxObject* parent = Parent();
  if (!parent) return nullptr;
  TControl* found = nullptr;
  for (int32_t i = 0; i < parent->ChildrenCount(); ++i) {
    TFmxObject* child = parent->Children(i);
    if (child == this) break;
    auto* c = dynamic_cast<TControl*>(child);
    if (c && c->Visible() && c->Align() == Align()) found = c;
  }
  return found;
}

// A visible client-aligned sibling gives up the space: if it is 300 wide, the control 120 and
// FMinRestSize 30, the maximum is 120 + 270 = 390. Without such a sibling the parent's own size
// less FMinRestSize is the limit.
void TSplitter::Limits(TControl* AControl, float& AMin, float& AMax) const {
  AMin = FMinSize;
  AMax = std::numeric_limits<float>::max();
  const TFmxObject* parent = Parent();
  if (!parent) return;
  const bool vertical = Vertical();
  const TControl* client = nullptr;
  for (int32_t i = 0; i < parent->ChildrenCount() && !client; ++i) {
    auto* c = dynamic_cast<const TControl*>(parent->Children(i));
    if (c && c != this && c != AControl && c->Visible() && c->Align() == TAlignLayout::Client) client = c;
  }
  if (client) {
    const float rest = vertical ? client->Height() : client->Width();
    AMax = (vertical ? AControl->Height() : AControl->Width()) + std::max(0.0f, rest - FMinRestSize);
  } else if (const auto* p = dynamic_cast<const TControl*>(parent)) {
    AMax = (vertical ? p->Height() : p->Width()) - FMinRestSize;
  } else if (const auto* f = dynamic_cast<const TCommonCustomForm*>(parent)) {
    AMax = static_cast<float>(vertical ? f->ClientHeight() : f->ClientWidth()) - FMinRestSize;
  }
  // MoveBy passes both limits to std::clamp, which requires the lower not to exceed the upper. In
  // a cramped parent the minimum size wins.
  AMax = std::max(AMin, AMax);
}

// Returns the resulting size, or 0 when there is no control to resize. A change below 0.01 is
// dropped without raising OnMoved.
float TSplitter::MoveBy(float ADelta) {
  TControl* c = ResizedControl();
  if (!c) return 0;
  const bool vertical = Vertical();
  const float before = vertical ? c->Height() : c->Width();
  const TAlignLayout a = Align();
  // A control on the right or at the bottom grows as the bar moves away from it.
  const bool far = a == TAlignLayout::Right || a == TAlignLayout::Bottom || a == TAlignLayout::MostRight ||
                   a == TAlignLayout::MostBottom;
  float lo = 0, hi = 0;
  Limits(c, lo, hi);
  // During a drag ADelta is the whole distance since the button went down, so it is added to the
  // starting size; adding it to the current size would count earlier moves again. For a
  // right-aligned control that started at 200, a delta of -30 gives 230.
  const float base = FDragging ? FStartSize : before;
  const float size = std::clamp(base + (far ? -ADelta : ADelta), lo, hi);
  if (std::fabs(size - before) < 0.01f) return before;
  if (vertical)
    c->SetHeight(size);
  else
    c->SetWidth(size);
  if (OnMoved) OnMoved(this);
  return size;
}

void TSplitter::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != TMouseButton::mbLeft) return;
  TControl* c = ResizedControl();
  if (!c) return;
  // Absolute coordinates are used because resizing the neighbour moves the bar itself, which would
  // shift local coordinates under a resting pointer.
  const TPointF at = LocalToAbsolute({X, Y});
  FStart = Vertical() ? at.Y : at.X;
  FStartSize = Vertical() ? c->Height() : c->Width();
  FDragging = true;
}

void TSplitter::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (!FDragging) return;
  const TPointF at = LocalToAbsolute({X, Y});
  MoveBy((Vertical() ? at.Y : at.X) - FStart);
}

void TSplitter::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  FDragging = false;
}

void TSplitter::DoMouseEnter() {
  TControl::DoMouseEnter();
  // Chosen on entry because the alignment can be set after the constructor has picked the
  // horizontal cursor.
  SetCursor(Vertical() ? crVSplit : crHSplit);
}
