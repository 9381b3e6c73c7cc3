// The system's own ICC profiles (gray, generic CMYK, sRGB), all written through one byte
// builder, and the usability test of profiles found in documents.
#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Matrix3.h"
#include "pdf/image/zefPdf.CmykTable.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Append-only byte builder; numbers big-endian.
struct TIccWriter {
  std::vector<uint8_t> Data;
  void U8(uint8_t AValue) { Data.push_back(AValue); }
  void U16(uint16_t AValue);
  void U32(uint32_t AValue);
  // The first four characters of a signature such as "desc" or "RGB ".
  void Sig(std::string_view AText);
  // s15Fixed16Number: the value times 65536, rounded, two's complement.
  void S15(double AValue);
  // A negative count appends nothing; without the clamp the cast to size_t would turn it into a
  // huge length.
  void Zero(int32_t ACount) { Data.insert(Data.end(), static_cast<size_t>(ACount > 0 ? ACount : 0), 0); }
  void Pad4() {
    while (Data.size() % 4 != 0) Data.push_back(0);
  }
  void PutU32At(size_t APos, uint32_t AValue);
};

void TIccWriter::U16(uint16_t AValue) {
  Data.push_back(static_cast<uint8_t>(AValue >> 8));
  Data.push_back(static_cast<uint8_t>(AValue));
}

void TIccWriter::U32(uint32_t AValue) {
  for (int shift = 24; shift >= 0; shift -= 8) Data.push_back(static_cast<uint8_t>(AValue >> shift));
}

// Exactly four bytes go out whatever the length: "RGB" would be padded with a space, and longer
// text is cut. The fixed-width fields that follow depend on this.
void TIccWriter::Sig(std::string_view AText) {
  for (size_t i = 0; i < 4; ++i) Data.push_back(i < AText.size() ? static_cast<uint8_t>(AText[i]) : ' ');
}

// 0.9642 becomes 63189.8, rounds to 63190 and is stored as 0x0000F6D6.
void TIccWriter::S15(double AValue) { U32(static_cast<uint32_t>(RoundHalfEven(AValue * 65536.0))); }

// Overwrites four bytes that already exist and never grows the buffer; a position too close to the
// end is ignored. IccBuildProfile uses it to fill in a size known only at the end.
void TIccWriter::PutU32At(size_t APos, uint32_t AValue) {
  if (APos + 4 > Data.size()) return;
  for (int i = 0; i < 4; ++i) Data[APos + i] = static_cast<uint8_t>(AValue >> (24 - 8 * i));
}

// Writes the fixed 128-byte ICC header. AWriter must be empty, because the closing padding is
// computed from its total size. The first field, the profile size, stays zero until
// IccBuildProfile patches it.
void IccWriteHeader(TIccWriter& AWriter, std::string_view AClass, std::string_view AColorSpace,
                    std::string_view AConnection) {
  AWriter.U32(0);
  AWriter.U32(0);
  // Profile version 2.1, which the tag types below (desc, text, curv, mft1) belong to.
  AWriter.U32(0x02100000);
  AWriter.Sig(AClass);
  AWriter.Sig(AColorSpace);
  AWriter.Sig(AConnection);
  // Creation time as six 16-bit numbers. Being constant, it keeps the output byte-identical from
  // run to run.
  for (uint16_t v : {2026, 1, 1, 0, 0, 0}) AWriter.U16(v);
  AWriter.Sig("acsp");
  AWriter.Zero(24);
  AWriter.U32(0);
  // D50 white point of the connection space. The same three numbers are used in the wtpt tags and
  // in the Lab conversions, so they must change together.
  AWriter.S15(0.9642);
  AWriter.S15(1.0);
  AWriter.S15(0.8249);
  AWriter.U32(0);
  // 84 bytes are written by now, so this adds 44.
  AWriter.Zero(128 - static_cast<int32_t>(AWriter.Data.size()));
}

double SrgbToLinear(double AValue) {
  return AValue <= 0.04045 ? AValue / 12.92 : std::pow((AValue + 0.055) / 1.055, 2.4);
}

using TBytesList = std::vector<std::vector<uint8_t>>;

// Linear sRGB to XYZ relative to D50; the columns are the colorants of the sRGB profile.
constexpr double kM[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                             {0.2225045, 0.7168786, 0.0606169},
                             {0.0139322, 0.0971045, 0.7141733}};
// The two constants make the cube-root and linear branches of LabF meet: their product is 8, the L
// value at the joint.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

double LinearToSrgb(double x) {
  // Lab colours outside the sRGB gamut give values below 0 or above 1. Clamping comes first, so
  // pow never sees a negative base, which would yield NaN.
  x = x < 0 ? 0 : x > 1 ? 1 : x;
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double LabF(double t) { return t > kLabEpsilon ? std::cbrt(t) : (t * kLabKappa + 16) / 116; }

double LabFInv(double f) {
  const double f3 = f * f * f;
  return f3 > kLabEpsilon ? f3 : (116 * f - 16) / kLabKappa;
}

// Takes components in 0..1. White (1, 1, 1) sums each matrix row to about the D50 white, giving L
// = 100 and A and Bb close to 0.
void SrgbToLab(double R, double G, double B, double& L, double& A, double& Bb) {
  const double lin[3] = {SrgbToLinear(R), SrgbToLinear(G), SrgbToLinear(B)};
  double xyz[3];
  for (int i = 0; i < 3; ++i) xyz[i] = kM[i][0] * lin[0] + kM[i][1] * lin[1] + kM[i][2] * lin[2];
  const double fy = LabF(xyz[1]);
  L = 116 * fy - 16;
  A = 500 * (LabF(xyz[0] / 0.9642) - fy);
  Bb = 200 * (fy - LabF(xyz[2] / 0.8249));
}

void LabToSrgb(double L, double A, double Bb, double& R, double& G, double& B) {
  // Built once, on the first call, by inverting kM in row-major order, so both directions rest on
  // the same matrix.
  static const std::array<double, 9> inv = [] {
    double rows[9];
    for (int i = 0; i < 9; ++i) rows[i] = kM[i / 3][i % 3];
    std::array<double, 9> r{};
    PdfInvert3(rows, r);
    return r;
  }();
  const double fy = (L + 16) / 116;
  const double xyz[3] = {0.9642 * LabFInv(fy + A / 500), LabFInv(fy), 0.8249 * LabFInv(fy - Bb / 200)};
  double rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = inv[3 * i] * xyz[0] + inv[3 * i + 1] * xyz[1] + inv[3 * i + 2] * xyz[2];
  R = LinearToSrgb(rgb[0]);
  G = LinearToSrgb(rgb[1]);
  B = LinearToSrgb(rgb[2]);
}

uint8_t ClampByte(double v, double lo, double hi) {
  // Clamping precedes the cast, since converting an out-of-range double to uint8_t is undefined.
  v = v < lo ? lo : v > hi ? hi : v;
  return static_cast<uint8_t>(RoundHalfEven(v));
}

// 8-bit Lab encoding of mft1: L 0..100 is stretched to 0..255, while A and B are shifted by 128,
// so a neutral colour stores 128 in both.
uint8_t LabByte(int32_t AChannel, double L, double A, double B) {
  if (AChannel == 0) return ClampByte((L < 0 ? 0 : L > 100 ? 100 : L) * 255 / 100, 0, 255);
  return ClampByte((AChannel == 1 ? A : B) + 128, 0, 255);
}

std::vector<uint8_t> IccDescTag(std::string_view AText) {
  TIccWriter w;
  w.Sig("desc");
  w.Zero(4);
  // The count includes the terminating zero written after the text.
  w.U32(static_cast<uint32_t>(AText.size() + 1));
  w.Data.insert(w.Data.end(), AText.begin(), AText.end());
  w.U8(0);
  // Empty Unicode and Macintosh descriptions. Their fields, including the fixed 67-byte area, must
  // be present even when unused.
  w.U32(0);
  w.U32(0);
  w.U16(0);
  w.U8(0);
  w.Zero(67);
  return w.Data;
}

std::vector<uint8_t> IccTextTag(std::string_view AText) {
  TIccWriter w;
  w.Sig("text");
  w.Zero(4);
  w.Data.insert(w.Data.end(), AText.begin(), AText.end());
  w.U8(0);
  return w.Data;
}

std::vector<uint8_t> IccXyzTag(double X, double Y, double Z) {
  TIccWriter w;
  w.Sig("XYZ ");
  w.Zero(4);
  w.S15(X);
  w.S15(Y);
  w.S15(Z);
  return w.Data;
}

// The sRGB transfer curve sampled at N points.
std::vector<uint8_t> IccCurveTag(int32_t N) {
  TIccWriter w;
  w.Sig("curv");
  w.Zero(4);
  w.U32(static_cast<uint32_t>(N));
  // N must be at least 2, because N - 1 is the divisor. The first sample is 0 and the last 65535.
  for (int32_t i = 0; i < N; ++i)
    w.U16(static_cast<uint16_t>(RoundHalfEven(SrgbToLinear(static_cast<double>(i) / (N - 1)) * 65535)));
  return w.Data;
}

// ATable must hold AGrid^AInputs * AOutputs bytes, with the first input channel varying slowest;
// the size is not checked here.
std::vector<uint8_t> IccMft1Tag(int32_t AInputs, int32_t AOutputs, int32_t AGrid, const std::vector<uint8_t>& ATable) {
  TIccWriter w;
  w.Sig("mft1");
  w.Zero(4);
  w.U8(static_cast<uint8_t>(AInputs));
  w.U8(static_cast<uint8_t>(AOutputs));
  w.U8(static_cast<uint8_t>(AGrid));
  w.U8(0);
  // Indices 0, 4 and 8 are the diagonal, giving an identity matrix.
  for (int i = 0; i < 9; ++i) w.S15(i % 4 == 0 ? 1.0 : 0.0);
  auto identity = [&w](int32_t n) {
    for (int32_t c = 0; c < n; ++c)
      for (int v = 0; v < 256; ++v) w.U8(static_cast<uint8_t>(v));
  };
  identity(AInputs);
  w.Data.insert(w.Data.end(), ATable.begin(), ATable.end());
  identity(AOutputs);
  return w.Data;
}

// ATagSigs and ATagData run in parallel and need equal lengths. Tag data is gathered in a separate
// area first, because the directory before it needs the offsets.
std::vector<uint8_t> IccBuildProfile(std::string_view AClass, std::string_view AColorSpace, std::string_view AConnection,
                                     const std::vector<std::string_view>& ATagSigs, const TBytesList& ATagData) {
  TIccWriter w;
  IccWriteHeader(w, AClass, AColorSpace, AConnection);
  const size_t count = ATagSigs.size();
  // Header 128, tag count 4, then 12 bytes per directory entry: four tags put the data at 180.
  const size_t start = 132 + 12 * count;
  TIccWriter area;
  std::vector<size_t> offsets(count);
  for (size_t i = 0; i < count; ++i) {
    size_t same = i;
    for (size_t j = 0; j < i && same == i; ++j)
      if (ATagData[j] == ATagData[i]) same = j;
    if (same != i) {
      offsets[i] = offsets[same];
      continue;
    }
    offsets[i] = start + area.Data.size();
    area.Data.insert(area.Data.end(), ATagData[i].begin(), ATagData[i].end());
    // Padding keeps the next offset a multiple of four; the directory still records the unpadded
    // size.
    area.Pad4();
  }
  w.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    w.Sig(ATagSigs[i]);
    w.U32(static_cast<uint32_t>(offsets[i]));
    w.U32(static_cast<uint32_t>(ATagData[i].size()));
  }
  w.Data.insert(w.Data.end(), area.Data.begin(), area.Data.end());
  w.PutU32At(0, static_cast<uint32_t>(w.Data.size()));
  return w.Data;
}

constexpr std::string_view kCopyright = "No copyright, use freely";

}  // namespace

std::vector<uint8_t> IccGrayProfile() {
  return IccBuildProfile("mntr", "GRAY", "XYZ ", {"desc", "cprt", "wtpt", "kTRC"},
                         {IccDescTag("zefPdf Gray (sRGB gamma)"), IccTextTag(kCopyright),
                          IccXyzTag(0.9642, 1.0, 0.8249), IccCurveTag(256)});
}

std::vector<uint8_t> IccSrgbProfile() {
  // The three tone curves are one block: equal tag data share their offset.
  const std::vector<uint8_t> curve = IccCurveTag(1024);
  return IccBuildProfile("mntr", "RGB ", "XYZ ",
                         {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"},
                         {IccDescTag("sRGB IEC61966-2.1"), IccTextTag(kCopyright), IccXyzTag(0.9642, 1.0, 0.8249),
                          IccXyzTag(kM[0][0], kM[1][0], kM[2][0]), IccXyzTag(kM[0][1], kM[1][1], kM[2][1]),
                          IccXyzTag(kM[0][2], kM[1][2], kM[2][2]), curve, curve, curve});
}

std::vector<uint8_t> IccCmykProfile() {
  std::vector<uint8_t> a;
  a.reserve(6561 * 3);
  // The table has to supply 9^4 = 6561 nodes in mft1 order, matching the grid of 9 passed below.
  for (const auto& rgb : PdfCmykTable) {
    double L, A, B;
    SrgbToLab(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, L, A, B);
    for (int32_t ch = 0; ch < 3; ++ch) a.push_back(LabByte(ch, L, A, B));
  }
  std::vector<uint8_t> b;
  b.reserve(4913 * 4);
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j)
      for (int k = 0; k <= 16; ++k) {
        // Grid index to Lab, the reverse of LabByte: index 0 gives L 0 and A -128, index 16 gives
        // L 100 and A 127.
        const double L = i * 0.0625 * 100, A = j * 0.0625 * 255 - 128, Bb = k * 0.0625 * 255 - 128;
        double r, g, bl;
        LabToSrgb(L, A, Bb, r, g, bl);
        // Black takes the whole common part of the inks. RGB (0.5, 0.25, 0.25) gives K = 0.5, then
        // C = 0 and M = Y = 0.5.
        const double K = 1 - std::max({r, g, bl});
        double cmyk[4] = {0, 0, 0, K};
        // Pure black has K = 1 and would divide by zero, so its other inks stay 0.
        if (K < 1) {
          cmyk[0] = (1 - r - K) / (1 - K);
          cmyk[1] = (1 - g - K) / (1 - K);
          cmyk[2] = (1 - bl - K) / (1 - K);
        }
        for (double v : cmyk) b.push_back(ClampByte((v < 0 ? 0 : v > 1 ? 1 : v) * 255, 0, 255));
      }
  return IccBuildProfile("prtr", "CMYK", "Lab ", {"desc", "cprt", "wtpt", "A2B0", "B2A0"},
                         {IccDescTag("zefPdf CMYK (generic)"), IccTextTag(kCopyright), IccXyzTag(0.9642, 1.0, 0.8249),
                          IccMft1Tag(4, 3, 9, a), IccMft1Tag(3, 4, 17, b)});
}

// Passes its arguments straight to IccHeaderOk and adds no test of its own.
bool IccProfileUsable(std::span<const uint8_t> AData, int32_t APart, bool AForOutputIntent, std::string& AColorSpace) {
  return IccHeaderOk(AData, APart, AForOutputIntent, AColorSpace);
}
