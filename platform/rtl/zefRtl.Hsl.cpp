#include "platform/rtl/zefRtl.Hsl.h"

#include <algorithm>

namespace {

double HueChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

void HslFromRgb(double R, double G, double B, double& H, double& S, double& L) {
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  L = (mx + mn) / 2;
  H = 0;
  S = 0;
  if (mx == mn) return;
  const double d = mx - mn;
  S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == R) H = (G - B) / d + (G < B ? 6 : 0);
  else if (mx == G) H = (B - R) / d + 2;
  else H = (R - G) / d + 4;
  H /= 6;
}

void RgbFromHsl(double H, double S, double L, double& R, double& G, double& B) {
  if (S == 0) {
    R = G = B = L;
    return;
  }
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  R = HueChannel(p, q, H + 1.0 / 3);
  G = HueChannel(p, q, H);
  B = HueChannel(p, q, H - 1.0 / 3);
}
