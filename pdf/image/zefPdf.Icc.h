// ICC colour profiles: the reader (matrix/TRC, grey TRC and the four lookup-table element
// types, rendering intent 0 only), tabulated transforms to and from sRGB, and the
// process-wide cache of forward transforms.
//
// Parse failures raise the run-time library's Exception (not EpdfError) with German texts;
// TpdfIccProfile::Load and PdfCachedIccTransform never raise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// A PCS colour in CIE XYZ relative to the D50 white, Y of the white = 1.
struct TpdfXYZ {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// One tone curve.
struct TpdfIccCurve {
  // Above 0: the curve is x^Gamma.
  double Gamma = 0;
  // Sampled curve (values 0..1), used when Gamma is 0.
  std::vector<double> Table;
  // -1 for a sampled or gamma curve; 0..4 for an ICC parametric curve of that type.
  int32_t ParaType = -1;
  // g, a, b, c, d, e, f of a parametric curve.
  std::array<double, 7> Params{};

  double Eval(double x) const;
  double Inverse(double y) const;
};

// One lookup-table element ("mft1", "mft2", "mAB ", "mBA "), owned by its profile.
class TpdfIccLut {
 public:
  int32_t InChannels = 0;
  int32_t OutChannels = 0;
  // Grid points per input channel.
  std::vector<int32_t> Grid;
  // A/M/B curves of "mAB ", B/M/A curves of "mBA ", input and output tables of "mft1"/"mft2".
  std::vector<TpdfIccCurve> InCurves;
  std::vector<TpdfIccCurve> MCurves;
  std::vector<TpdfIccCurve> OutCurves;
  // 3x3 row by row, then three offsets (the legacy types use the first nine only).
  std::array<double, 12> Matrix{};
  bool HasMatrix = false;
  // 0 "mft1"/"mft2", 1 "mAB ", 2 "mBA ".
  int32_t Kind = 0;
  // "mft2": Lab PCS values in the legacy 16-bit encoding.
  bool LegacyLab = false;
  // Normalised 0..1, OutChannels values per grid point, the first input varying slowest.
  std::vector<double> Clut;

  std::vector<double> Eval(std::span<const double> in) const;
};

class TpdfIccProfile {
 public:
  // Keeps the bytes and parses them; raises Exception on failure.
  explicit TpdfIccProfile(TBytes data);
  ~TpdfIccProfile();
  TpdfIccProfile(const TpdfIccProfile&) = delete;
  TpdfIccProfile& operator=(const TpdfIccProfile&) = delete;

  // The profile when it offers a way to the PCS (matrix/TRC, grey TRC or "A2B0"), else
  // nullptr; parse errors give nullptr too. The caller owns the result.
  static std::unique_ptr<TpdfIccProfile> Load(std::span<const uint8_t> data);

  const std::string& ColorSpace() const { return FColorSpace; }
  const std::string& Pcs() const { return FPcs; }
  const std::string& DeviceClass() const { return FClass; }
  int32_t Channels() const { return FChannels; }
  int32_t Version() const { return FVersion; }
  const TBytes& Data() const { return FData; }

  // The "desc" text (UTF-8); empty without a readable one.
  std::string Description() const;
  // Device values in 0..1 to PCS XYZ; raises without a way to the PCS.
  TpdfXYZ ToXYZ(std::span<const double> in) const;
  // PCS XYZ to device values; false when the profile offers no way into its device space.
  bool FromXYZ(const TpdfXYZ& xyz, std::vector<double>& out) const;
  bool CanFromXYZ() const;
  // Converting through the profile can be replaced by plain sRGB (or sRGB grey).
  bool IsSRgbLike() const;

  bool HasMatrixTrc() const { return FHasMatrixTrc; }
  bool HasGray() const { return FHasGray; }
  const TpdfIccLut* A2B() const { return FA2B.get(); }
  const TpdfIccLut* B2A() const { return FB2A.get(); }

 private:
  void Parse();
  TBytes FData;
  std::string FColorSpace;
  std::string FPcs;
  std::string FClass;
  int32_t FChannels = 3;
  int32_t FVersion = 0;
  std::array<double, 9> FMatrix{};
  std::array<TpdfIccCurve, 3> FTrc;
  bool FHasMatrixTrc = false;
  TpdfIccCurve FGrayTrc;
  bool FHasGray = false;
  std::unique_ptr<TpdfIccLut> FA2B;
  std::unique_ptr<TpdfIccLut> FB2A;
};

// Device values to sRGB through a grid: 256 points for grey, 33^3 for RGB, 17^4 for CMYK.
// Immutable once built; ToSRGB may run on several threads at once.
class TpdfIccTransform {
 public:
  // Builds the table; raises when the profile has no way to the PCS.
  TpdfIccTransform(std::unique_ptr<TpdfIccProfile> profile);
  // Over a profile that the caller keeps alive for the transform's lifetime.
  explicit TpdfIccTransform(const TpdfIccProfile& profile);
  ~TpdfIccTransform();
  TpdfIccTransform(const TpdfIccTransform&) = delete;
  TpdfIccTransform& operator=(const TpdfIccTransform&) = delete;

  const TpdfIccProfile& Profile() const { return *FProfile; }
  int32_t Grid() const { return FGrid; }
  int32_t Channels() const { return FChannels; }
  const std::vector<float>& Table() const { return FTable; }

  // sRGB in 0..1; missing inputs count as 0, inputs are clamped to 0..1.
  void ToSRGB(std::span<const double> in, double& r, double& g, double& b) const;
  // Converts count pixels of 8-bit samples (Channels() bytes each) to 8-bit sRGB (3 bytes
  // each), the same interpolation as ToSRGB with the result rounded to the nearest byte.
  void ToSRGBRow8(const uint8_t* samples, uint8_t* rgb, size_t count) const;

 private:
  void Build();
  std::unique_ptr<TpdfIccProfile> FOwned;
  const TpdfIccProfile* FProfile;  // FOwned or the caller's profile
  int32_t FGrid = 0;
  int32_t FChannels = 0;
  std::vector<float> FTable;
};

// sRGB to device values through a 17 x 17 x 17 grid (output-intent profiles of prepress).
class TpdfIccReverse {
 public:
  // Raise Exception "ICC: Profil ohne Rückrichtung." when the profile has no way back.
  explicit TpdfIccReverse(std::unique_ptr<TpdfIccProfile> profile);
  explicit TpdfIccReverse(const TpdfIccProfile& profile);
  ~TpdfIccReverse();
  TpdfIccReverse(const TpdfIccReverse&) = delete;
  TpdfIccReverse& operator=(const TpdfIccReverse&) = delete;

  const TpdfIccProfile& Profile() const { return *FProfile; }
  int32_t Channels() const { return FChannels; }
  // Writes Channels() values to out (out must hold at least that many).
  void FromSRGB(double r, double g, double b, std::span<double> out) const;

 private:
  void Build();
  std::unique_ptr<TpdfIccProfile> FOwned;
  const TpdfIccProfile* FProfile;  // FOwned or the caller's profile
  int32_t FChannels = 0;
  std::vector<float> FTable;
};

// D50 XYZ to sRGB (Bradford to D65, clamped, sRGB-encoded) and back.
void PdfXyzToSRgb(const TpdfXYZ& xyz, double& r, double& g, double& b);
TpdfXYZ PdfSRgbToXyz(double r, double g, double b);

// The shared forward transform for a profile's bytes, or nullptr when they are no usable
// profile (also cached, so the same bytes are parsed once). Shared ownership keeps a
// transform alive for its users after the cache has emptied itself. Thread-safe.
std::shared_ptr<const TpdfIccTransform> PdfCachedIccTransform(std::span<const uint8_t> data);

namespace zef::pdf::detail {
// The cache key: 16 upper-case hex digits of the 64-bit FNV-1a hash, "-", the byte count.
std::string IccCacheKey(std::span<const uint8_t> data);
// Entries held and transforms built (or attempted) so far, for tests.
size_t IccCacheCount();
size_t IccCacheBuilds();
}  // namespace zef::pdf::detail
