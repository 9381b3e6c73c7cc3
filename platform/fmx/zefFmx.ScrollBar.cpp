/*
 * Maps a value range onto a thumb in a track and back. ThumbRect turns the value into a position
 * for painting and hit testing, and MouseMove does the reverse while dragging. Changes of range,
 * viewport, mouse and wheel all end in SetValue, which clamps, repaints and raises OnChange only
 * when the value really changed.
 */
#include "platform/fmx/zefFmx.ScrollBar.h"

#include <algorithm>

namespace {
// The thumb never gets shorter than this, so it stays easy to grab.
constexpr float kMinThumb = 16;
}  // namespace

TScrollBar::TScrollBar(TComponent* AOwner) : TControl(AOwner) {}

void TScrollBar::SetOrientation(TOrientation AValue) {
  FOrientation = AValue;
  Repaint();
}

void TScrollBar::SetMax(double AValue) {
  FMax = std::max(FMin, AValue);
  // Clamps the value again, so a smaller maximum can move it and raise OnChange.
  SetValue(FValue);
  Repaint();
}

void TScrollBar::SetViewportSize(double AValue) {
  FViewportSize = std::max(0.0, AValue);
  SetValue(FValue);
  Repaint();
}

void TScrollBar::SetValue(double AValue) {
  // The value is the viewport's start: 0 to 400 with a viewport of 100 ends at 300. The inner max
  // keeps the upper bound from falling below FMin when the viewport exceeds the range.
  const double v = std::clamp(AValue, FMin, std::max(FMin, FMax - FViewportSize));
  if (v == FValue) return;
  FValue = v;
  Repaint();
  if (OnChange) OnChange(this);
}

float TScrollBar::TrackLength() const { return FOrientation == TOrientation::Vertical ? Height() : Width(); }

TRectF TScrollBar::ThumbRect() const {
  const double range = FMax - FMin;
  const float track = TrackLength();
  float len = track, pos = 0;
  // Otherwise everything fits and the thumb fills the track.
  if (range > 0 && FViewportSize < range) {
    len = std::max(kMinThumb, static_cast<float>(track * FViewportSize / range));
    const double free = range - FViewportSize;
    // The thumb travels only the track left beside it. For a range of 400, viewport 100 and track
    // 100 the thumb is 25 long, and value 120 puts it at 75 * 120 / 300 = 30.
    pos = free > 0 ? static_cast<float>((track - len) * (FValue - FMin) / free) : 0;
  }
  if (FOrientation == TOrientation::Vertical) return {0, pos, Width(), pos + len};
  return {pos, 0, pos + len, Height()};
}

void TScrollBar::Paint(TCanvas& ACanvas) {
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = TrackColor;
  ACanvas.FillRect(LocalRect(), 0, 0, 1);
  TRectF t = ThumbRect();
  t = {t.Left + 2, t.Top + 2, t.Right - 2, t.Bottom - 2};
  ACanvas.Fill.Color = ThumbColor;
  const float r = std::min(t.Width(), t.Height()) / 2;
  ACanvas.FillRect(t, r, r, 1);
}

void TScrollBar::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  const TRectF t = ThumbRect();
  const float p = FOrientation == TOrientation::Vertical ? Y : X;
  const float start = FOrientation == TOrientation::Vertical ? t.Top : t.Left;
  const float end = FOrientation == TOrientation::Vertical ? t.Bottom : t.Right;
  if (p >= start && p < end) {
    FDragging = true;
    // Remembers where the thumb was gripped, so it does not jump to the pointer on the first move.
    FDragOffset = p - start;
  } else {
    // With a viewport of 0 a press on the track still moves by the small change.
    const double page = std::max(FSmallChange, FViewportSize);
    SetValue(FValue + (p < start ? -page : page));
  }
}

void TScrollBar::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (!FDragging) return;
  const TRectF t = ThumbRect();
  const float len = FOrientation == TOrientation::Vertical ? t.Height() : t.Width();
  const float room = TrackLength() - len;
  // A thumb as long as the track has nowhere to go, and p / room would divide by zero.
  if (room <= 0) return;
  const float p = (FOrientation == TOrientation::Vertical ? Y : X) - FDragOffset;
  // The inverse of ThumbRect: with the numbers there, a thumb start of 30 gives 300 * 30 / 75 =
  // 120. Pulling beyond the track stops at its ends.
  SetValue(FMin + (FMax - FViewportSize - FMin) * std::clamp(p / room, 0.0f, 1.0f));
}

void TScrollBar::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  FDragging = false;
  TControl::MouseUp(AButton, AShift, X, Y);
}

void TScrollBar::MouseWheel(TShiftState AShift, int32_t AWheelDelta, bool& AHandled) {
  TControl::MouseWheel(AShift, AWheelDelta, AHandled);
  if (AHandled) return;
  // One notch, a delta of 120, moves by one small change; a positive delta lowers the value.
  SetValue(FValue - FSmallChange * AWheelDelta / 120.0);
  AHandled = true;
}
