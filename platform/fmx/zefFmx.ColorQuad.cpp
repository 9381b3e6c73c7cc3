/*
 * Converts between 32-bit colours and hue, saturation and lightness, and paints a square from
 * which the user picks the latter two. Paint computes the colours for the current hue, stretches
 * them over the control and rings the chosen point. A left press starts picking, moves continue it
 * while FPicking is set, and a release ends it.
 */
#include "platform/fmx/zefFmx.ColorQuad.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/rtl/zefRtl.Math.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Gives one channel from a position on the colour circle: it climbs from p to q in the first
// sixth, stays at q up to one half, falls back by two thirds and then rests at p. Callers shift
// the hue by a third either way, so t is first brought back into 0..1.
float HueChannel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

// Clamped after rounding: 1.0 gives 255, and 0.5 gives 127.5, which goes to the even 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp<int64_t>(RoundHalfEven(static_cast<double>(v) * 255.0), 0, 255)); }

}  // namespace

void RGBtoHSL(TAlphaColor AColor, float& H, float& S, float& L) {
  const float r = static_cast<float>((AColor >> 16) & 0xFF) / 255, g = static_cast<float>((AColor >> 8) & 0xFF) / 255,
              b = static_cast<float>(AColor & 0xFF) / 255;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // Grey has no hue, and leaving here also avoids a division by a zero d.
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  const float d = mx - mn;
  S = L > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  // The largest channel selects the third of the circle. Pure green gives 0 / 1 + 2 = 2, and 2 / 6
  // is a hue of one third.
  if (mx == r) H = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) H = (b - r) / d + 2;
  else H = (r - g) / d + 4;
  H /= 6;
  H -= std::floor(H);
}

TAlphaColor HSLtoRGB(float H, float S, float L) {
  S = Clamp01(S);
  L = Clamp01(L);
  if (S == 0) return MakeAlphaColor(0xFF, Byte(L), Byte(L), Byte(L));
  const float q = L < 0.5f ? L * (1 + S) : L + S - L * S;
  // q is the highest and p the lowest channel value, with L midway: S = 1 and L = 0.5 give q = 1
  // and p = 0.
  const float p = 2 * L - q;
  // Whole turns are dropped, so 1.25 means 0.25 and -0.25 means 0.75.
  H -= std::floor(H);
  return MakeAlphaColor(0xFF, Byte(HueChannel(p, q, H + 1.0f / 3)), Byte(HueChannel(p, q, H)),
                        Byte(HueChannel(p, q, H - 1.0f / 3)));
}

TColorQuad::TColorQuad(TComponent* AOwner) : TControl(AOwner) {
  SetSize(200, 200);
  SetAutoCapture(true);
}

void TColorQuad::SetHue(float v) {
  FHue = Clamp01(v);
  Repaint();
}

void TColorQuad::SetSat(float v) {
  FSat = Clamp01(v);
  Repaint();
}

void TColorQuad::SetLum(float v) {
  FLum = Clamp01(v);
  Repaint();
}

void TColorQuad::Paint(TCanvas& ACanvas) {
  const int32_t w = std::max(1, static_cast<int32_t>(std::lround(Width())));
  const int32_t h = std::max(1, static_cast<int32_t>(std::lround(Height())));
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    // The top row has lightness 1 and the bottom row 0; the max avoids a division by zero at a
    // height of one pixel.
    const float lum = 1 - static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
    for (int32_t x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          HSLtoRGB(FHue, static_cast<float>(x) / static_cast<float>(std::max(1, w - 1)), lum);
  }
  const TBitmap image = TBitmap::FromPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                            static_cast<size_t>(w) * 4);
  ACanvas.DrawBitmap(image, {0, 0, static_cast<float>(w), static_cast<float>(h)}, LocalRect(), AbsoluteOpacity());
  // The picked point: a ring that stays visible on light and dark colours.
  const float cx = FSat * Width(), cy = (1 - FLum) * Height();
  ACanvas.Stroke = {bkSolid, FLum > 0.6f ? TAlphaColors::Black : TAlphaColors::White, 2};
  ACanvas.DrawEllipse({cx - 5, cy - 5, cx + 5, cy + 5}, AbsoluteOpacity());
}

void TColorQuad::Pick(float X, float Y) {
  // A drag beyond an edge keeps that edge's value through the clamp, and a size below 1 is divided
  // as 1.
  FSat = Clamp01(X / std::max(1.0f, Width()));
  FLum = Clamp01(1 - Y / std::max(1.0f, Height()));
  Repaint();
  if (OnChange) OnChange(this);
}

void TColorQuad::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FPicking = true;
  Pick(X, Y);
}

void TColorQuad::MouseMove(TShiftState AShift, float X, float Y) {
  TControl::MouseMove(AShift, X, Y);
  if (FPicking) Pick(X, Y);
}

void TColorQuad::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) {
  TControl::MouseUp(AButton, AShift, X, Y);
  FPicking = false;
}
