#include "platform/fmx/zefFmx.ExtCtrls.h"

#include <algorithm>
#include <cmath>

// ---- TSpeedButton -------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(23, 22);
  FHorz = taCenter;
}

void TSpeedButton::Paint(TCanvas& ACanvas) {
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
  if (std::isnan(AValue)) return;
  float v = std::clamp(AValue, FMin, FMax);
  if (FFrequency > 0) v = std::min(FMax, FMin + std::round((v - FMin) / FFrequency) * FFrequency);
  if (v == FValue) return;
  FValue = v;
  Repaint();
  if (OnChange) OnChange(this);
}

float TTrackBar::ThumbRadius() const { return std::max(2.0f, std::min(Height(), 16.0f) / 2); }

float TTrackBar::ValueAt(float X) const {
  const float r = ThumbRadius(), span = Width() - 2 * r;
  if (span <= 0) return FMin;
  return FMin + std::clamp((X - r) / span, 0.0f, 1.0f) * (FMax - FMin);
}

void TTrackBar::Paint(TCanvas& ACanvas) {
  const float r = ThumbRadius(), cy = Height() / 2, span = std::max(Width() - 2 * r, 0.0f);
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
