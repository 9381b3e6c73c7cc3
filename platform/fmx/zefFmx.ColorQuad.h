// Colours in hue, saturation and lightness, and the colour square that shows all saturations and
// lightnesses of one hue (saturation across, lightness from top to bottom) with the picked point.
#pragma once

#include "platform/fmx/zefFmx.Controls.h"

// Hue, saturation and lightness, each 0..1; hue 0 for grey.
void RGBtoHSL(TAlphaColor AColor, float& H, float& S, float& L);
// An opaque colour; each channel rounded half to even.
TAlphaColor HSLtoRGB(float H, float S, float L);

class TColorQuad : public TControl {
 public:
  explicit TColorQuad(TComponent* AOwner);
  const char* ClassName() const override { return "TColorQuad"; }
  float Hue() const { return FHue; }
  float Sat() const { return FSat; }
  float Lum() const { return FLum; }
  // Setting a value repaints; only the user's picks raise OnChange.
  void SetHue(float v);
  void SetSat(float v);
  void SetLum(float v);
  std::function<void(TControl*)> OnChange;

 protected:
  void Paint(TCanvas& ACanvas) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void MouseMove(TShiftState AShift, float X, float Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;

 private:
  void Pick(float X, float Y);
  float FHue = 0, FSat = 1, FLum = 0.5f;
  bool FPicking = false;
};
