// LittleCMS as an independent judge of our colour conversions (tests only).
#pragma once

#include <lcms2.h>

#include <array>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test {

// A transform from a device profile (or Lab D50) to sRGB in doubles 0..1.
class TLcmsToSRgb {
 public:
  // Relative colorimetric without black point compensation: the PCS values as the tables give
  // them. (The perceptual intent would let LittleCMS adapt the black point towards its v4 sRGB
  // profile; the profiles used here carry one table for all intents.)
  TLcmsToSRgb(const TBytes& profile, cmsUInt32Number inFormat) {
    FIn = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    Init(inFormat);
  }
  // Lab with the D50 white.
  TLcmsToSRgb() {
    FIn = cmsCreateLab4Profile(nullptr);
    Init(TYPE_Lab_DBL);
  }
  ~TLcmsToSRgb() {
    if (FXform) cmsDeleteTransform(FXform);
    if (FIn) cmsCloseProfile(FIn);
    if (FOut) cmsCloseProfile(FOut);
  }
  TLcmsToSRgb(const TLcmsToSRgb&) = delete;
  TLcmsToSRgb& operator=(const TLcmsToSRgb&) = delete;
  bool Ok() const { return FXform != nullptr; }
  // Input in the format's own units (percent for CMYK, 0..1 for RGB and grey, L*a*b*).
  std::array<double, 3> Convert(const double* in) const {
    std::array<double, 3> out{};
    cmsDoTransform(FXform, in, out.data(), 1);
    for (double& v : out) v = v < 0 ? 0 : v > 1 ? 1 : v;
    return out;
  }

 private:
  void Init(cmsUInt32Number inFormat) {
    FOut = cmsCreate_sRGBProfile();
    if (FIn && FOut) FXform = cmsCreateTransform(FIn, inFormat, FOut, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                   cmsFLAGS_NOCACHE);
  }
  cmsHPROFILE FIn = nullptr;
  cmsHPROFILE FOut = nullptr;
  cmsHTRANSFORM FXform = nullptr;
};

}  // namespace zef::test
