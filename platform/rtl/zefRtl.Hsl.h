// The common hue, saturation and lightness model: channels, hue, saturation and lightness all in
// 0..1; grey has hue 0.
#pragma once

void HslFromRgb(double R, double G, double B, double& H, double& S, double& L);
void RgbFromHsl(double H, double S, double L, double& R, double& G, double& B);
