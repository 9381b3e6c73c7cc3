/*
 * Turns the bytes of an ICC profile into curves, matrices and lookup tables and evaluates them
 * between device values and D50 XYZ. Parsing raises on damage; TpdfIccProfile::Load turns that
 * into nullptr. The forward and reverse transforms run the slow profile arithmetic once, in their
 * constructors, over a regular grid of colours; afterwards a conversion merely interpolates in the
 * finished float table. Finished forward transforms are shared across the process through a map
 * under a mutex, which also remembers profiles that proved unusable.
 */
#include "pdf/image/zefPdf.Icc.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "pdf/core/zefPdf.Grid.h"
#include "pdf/core/zefPdf.Matrix3.h"
#include "pdf/image/zefPdf.ColorMath.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// ICC allows 15 channels; more than 8 inputs would make each table lookup interpolate over
// hundreds of grid corners, and no profile that a PDF can use has them.
constexpr int32_t kMaxLutInputs = 8;
// TpdfIccLut::Eval adds one axis per input channel to a TGridCell, so raising the limit above the
// cell's capacity has to fail at compile time.
static_assert(kMaxLutInputs <= zef::pdf::TGridCell::kMaxAxes);
constexpr int32_t kMaxLutOutputs = 15;

// X and Z of the D50 white with Y = 1. Lab 100, 0, 0 decodes to exactly 0.9642, 1, 0.8249.
constexpr double kD50X = 0.9642;
constexpr double kD50Z = 0.8249;

[[noreturn]] void RaiseEnd() { throw Exception("ICC: unerwartetes Ende."); }

using zef::pdf::color_math::Clamp;
using zef::pdf::color_math::Clamp01;

// Big-endian reads over the profile bytes; every read past the end raises.
class TReader {
 public:
  explicit TReader(std::span<const uint8_t> data) : FData(data) {}
  int64_t Size() const { return static_cast<int64_t>(FData.size()); }
  void Need(int64_t off, int64_t count) const {
    // The order matters: once off is known to be within Size(), the subtraction cannot go
    // negative, and no sum of two file values is formed that could overflow. With 10 bytes, offset
    // 8 and count 2 pass, count 3 raises, and offset 10 with count 0 passes.
    if (off < 0 || count < 0 || off > Size() || count > Size() - off) RaiseEnd();
  }
  uint8_t U8(int64_t off) const {
    Need(off, 1);
    return FData[off];
  }
  uint16_t U16(int64_t off) const {
    Need(off, 2);
    return static_cast<uint16_t>((FData[off] << 8) | FData[off + 1]);
  }
  uint32_t U32(int64_t off) const {
    Need(off, 4);
    return (uint32_t(FData[off]) << 24) | (uint32_t(FData[off + 1]) << 16) | (uint32_t(FData[off + 2]) << 8) |
           uint32_t(FData[off + 3]);
  }
  int32_t S32(int64_t off) const { return static_cast<int32_t>(U32(off)); }
  // Signed 16.16 fixed point: 0x00018000 gives 1.5 and 0xFFFF8000 gives -0.5.
  double S15Fixed16(int64_t off) const { return S32(off) / 65536.0; }
  // A signature past the end is empty and matches nothing.
  std::string Sig(int64_t off) const {
    // Size() is signed, so with fewer than 4 bytes the right side is negative and the test still
    // holds for offset 0.
    if (off < 0 || off > Size() - 4) return std::string();
    return Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(FData.data() + off), 4));
  }

 private:
  std::span<const uint8_t> FData;
};

// A directory entry. Offset and size are widened to 64 bits so that arithmetic on unsigned 32-bit
// file values neither wraps nor turns negative.
struct TTag {
  uint32_t Sig;
  int64_t Offset;
  int64_t Size;
};

// Packs the characters in the byte order that U32 reads, so tags compare as integers. The array
// reference accepts nothing but four-character literals plus their terminator.
uint32_t SigCode(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// The tag directory. Entries that lie past the end of the data are not read: a count
// beyond the data is damage, and every tag it would name counts as absent. Counts, offsets
// and sizes are unsigned 32-bit values.
std::vector<TTag> ReadTags(const TReader& r) {
  std::vector<TTag> tags;
  // The entries start at 132, after the 128-byte header and the 4-byte count, and take 12 bytes
  // each. A 300-byte profile has room for 14, whatever count it states. Data shorter than 132
  // bytes raises in the U32 read below.
  const int64_t fit = (r.Size() - 132) / 12;
  const int64_t count = std::min<int64_t>(r.U32(128), fit);
  tags.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    int64_t at = 132 + 12 * i;
    tags.push_back({r.U32(at), r.U32(at + 4), r.U32(at + 8)});
  }
  return tags;
}

// The first entry with the signature, when it lies inside the data.
bool FindTag(const std::vector<TTag>& tags, int64_t dataSize, const char (&sig)[5], int64_t& offset) {
  uint32_t code = SigCode(sig);
  for (const TTag& t : tags) {
    if (t.Sig != code) continue;
    // The tag's size is checked here and then dropped: the element readers are bounded by the end
    // of the data, not by the end of the tag.
    if (t.Offset > 0 && t.Offset <= dataSize && t.Size <= dataSize - t.Offset) {
      offset = t.Offset;
      return true;
    }
    // The first match decides. A later entry with the same signature is not tried, even when this
    // one points outside the data.
    return false;
  }
  return false;
}

// Reads a curve element and returns its size, rounded up to a multiple of 4.
int64_t ReadCurve(const TReader& r, int64_t off, TpdfIccCurve& c) {
  c = TpdfIccCurve();
  std::string type = r.Sig(off);
  int64_t size;
  if (type == "curv") {
    int64_t n = r.U32(off + 8);
    if (n == 0) {
      c.Gamma = 1;
    } else if (n == 1) {
      // A single entry is no table but a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
      c.Gamma = r.U16(off + 12) / 256.0;
    } else {
      r.Need(off + 12, 2 * n);  // before allocating: n comes from the file
      c.Table.resize(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) c.Table[i] = r.U16(off + 12 + 2 * i) / 65535.0;
    }
    size = 12 + 2 * n;
  } else if (type == "para") {
    // Parameters stored for function types 0 to 4, in the order g, a, b, c, d, e, f that
    // TpdfIccCurve::Eval unpacks.
    static constexpr int kParamCount[5] = {1, 3, 4, 5, 7};
    uint16_t fn = r.U16(off + 8);
    if (fn > 4) throw Exception("ICC: unbekannte para-Kurve.");
    c.ParaType = fn;
    for (int i = 0; i < kParamCount[fn]; ++i) c.Params[i] = r.S15Fixed16(off + 12 + 4 * i);
    size = 12 + 4 * kParamCount[fn];
  } else {
    throw Exception(Format("ICC: Kurventyp %s.", {type}));
  }
  // ReadCurves finds the next curve through this value. A one-entry "curv" takes 14 bytes, so its
  // neighbour starts at 16.
  return (size + 3) / 4 * 4;
}

// Curves of one set lie back to back without a directory, so each start is known only after the
// curve before it has been read.
void ReadCurves(const TReader& r, int64_t off, int32_t count, std::vector<TpdfIccCurve>& curves) {
  curves.resize(count);
  for (int32_t i = 0; i < count; ++i) off += ReadCurve(r, off, curves[i]);
}

// Grid points times outputs, checked against what the data can still hold.
int64_t ClutEntries(const TReader& r, int64_t start, const std::vector<int32_t>& grid, int32_t outputs,
                    int64_t bytesPerEntry) {
  // Starts from the outputs and multiplies in each axis: a 17 x 17 x 17 grid with 3 outputs of 2
  // bytes has 14739 entries in 29478 bytes. The products are checked because eight axes of 255
  // points already exceed 64 bits, and a wrapped product could pass Need and size the table
  // wrongly.
  int64_t n = outputs, bytes;
  for (int32_t g : grid)
    if (!CheckedMul(n, g, n)) RaiseEnd();
  if (!CheckedMul(n, bytesPerEntry, bytes)) RaiseEnd();
  r.Need(start, bytes);
  return n;
}

void CheckChannels(int32_t in, int32_t out) {
  if (in < 1 || in > kMaxLutInputs || out < 1 || out > kMaxLutOutputs) throw Exception("ICC: ungültige Kanalzahl.");
}

// Reads one lookup element and normalises its table entries to 0..1. Kind records the layout and
// thereby the order of stages in Eval: 0 for "mft1" and "mft2", 1 for "mAB ", 2 for "mBA ". The
// two flags matter for kind 0 alone; the newer types state themselves whether they have a matrix.
// Unknown types raise.
std::unique_ptr<TpdfIccLut> ReadLut(const TReader& r, int64_t off, bool isB2A, bool pcsIsXyz) {
  auto lut = std::make_unique<TpdfIccLut>();
  std::string type = r.Sig(off);
  if (type == "mft1" || type == "mft2") {
    bool wide = type == "mft2";
    lut->Kind = 0;
    // The 16-bit type encodes Lab differently from the others: L = 100 is 0xFF00 instead of full
    // scale. DecodePcs and EncodePcs need to know.
    lut->LegacyLab = wide;
    lut->InChannels = r.U8(off + 8);
    lut->OutChannels = r.U8(off + 9);
    CheckChannels(lut->InChannels, lut->OutChannels);
    int32_t grid = r.U8(off + 10);
    lut->Grid.assign(lut->InChannels, grid);
    for (int i = 0; i < 9; ++i) lut->Matrix[i] = r.S15Fixed16(off + 12 + 4 * i);
    // The matrix field is present in both legacy types but applies only when the input values are
    // XYZ, which is the case on the way from an XYZ connection space to the device.
    lut->HasMatrix = isB2A && pcsIsXyz;
    // "mft1" has fixed tables of 256 bytes that start at 48. "mft2" stores its two table lengths
    // there, which moves the tables to 52.
    int64_t inEntries = 256, outEntries = 256, pos = off + 48, width = 1;
    if (wide) {
      inEntries = r.U16(off + 48);
      outEntries = r.U16(off + 50);
      pos = off + 52;
      width = 2;
    }
    // Reads at the shared position and moves it on. The file holds input tables, grid and output
    // tables in this order without offsets, so the reads below must keep it. Need comes before the
    // resize so that a false length raises without allocating.
    auto readTable = [&](TpdfIccCurve& c, int64_t n) {
      r.Need(pos, n * width);
      c.Table.resize(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) c.Table[i] = wide ? r.U16(pos + 2 * i) / 65535.0 : r.U8(pos + i) / 255.0;
      pos += n * width;
    };
    lut->InCurves.resize(lut->InChannels);
    for (auto& c : lut->InCurves) readTable(c, inEntries);
    int64_t n = ClutEntries(r, pos, lut->Grid, lut->OutChannels, width);
    lut->Clut.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) lut->Clut[i] = wide ? r.U16(pos + 2 * i) / 65535.0 : r.U8(pos + i) / 255.0;
    pos += n * width;
    lut->OutCurves.resize(lut->OutChannels);
    for (auto& c : lut->OutCurves) readTable(c, outEntries);
    return lut;
  }
  if (type == "mAB " || type == "mBA ") {
    bool aToB = type == "mAB ";
    lut->Kind = aToB ? 1 : 2;
    lut->InChannels = r.U8(off + 8);
    lut->OutChannels = r.U8(off + 9);
    CheckChannels(lut->InChannels, lut->OutChannels);
    // Offsets from the element's start, unsigned: one past the data fails its first read.
    int64_t offB = r.U32(off + 12), offMatrix = r.U32(off + 16), offM = r.U32(off + 20), offClut = r.U32(off + 24),
            offA = r.U32(off + 28);
    // InCurves and OutCurves are named by processing order, not by the file's letters: the A
    // curves come first in "mAB " and last in "mBA ". A curves count device channels, while B and
    // M curves count connection space channels. Offset 0 means that the stage is absent; its
    // vector stays empty and ApplyCurves then changes nothing.
    if (aToB) {
      if (offA) ReadCurves(r, off + offA, lut->InChannels, lut->InCurves);
      if (offM) ReadCurves(r, off + offM, lut->OutChannels, lut->MCurves);
      if (offB) ReadCurves(r, off + offB, lut->OutChannels, lut->OutCurves);
    } else {
      if (offB) ReadCurves(r, off + offB, lut->InChannels, lut->InCurves);
      if (offM) ReadCurves(r, off + offM, lut->InChannels, lut->MCurves);
      if (offA) ReadCurves(r, off + offA, lut->OutChannels, lut->OutCurves);
    }
    if (offMatrix) {
      // Nine matrix values row by row, then the three offsets that Eval adds from Matrix[9] on.
      for (int i = 0; i < 12; ++i) lut->Matrix[i] = r.S15Fixed16(off + offMatrix + 4 * i);
      lut->HasMatrix = true;
    }
    if (offClut) {
      int64_t c = off + offClut;
      lut->Grid.resize(lut->InChannels);
      // The grid sizes fill a field of 16 bytes whatever the channel count, so the precision is at
      // 16 and the entries start at 20.
      for (int32_t i = 0; i < lut->InChannels; ++i) lut->Grid[i] = r.U8(c + i);
      // Bytes per entry: 1 or 2, nothing else (0 would read no table at all).
      const uint8_t precision = r.U8(c + 16);
      if (precision != 1 && precision != 2) throw Exception("ICC: ungültige Genauigkeit.");
      bool wide = precision == 2;
      int64_t n = ClutEntries(r, c + 20, lut->Grid, lut->OutChannels, wide ? 2 : 1);
      lut->Clut.resize(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) lut->Clut[i] = wide ? r.U16(c + 20 + 2 * i) / 65535.0 : r.U8(c + 20 + i) / 255.0;
    }
    return lut;
  }
  throw Exception(Format("ICC: LUT-Typ %s.", {type}));
}

// Works on the channels that have both a curve and a value; an empty set of curves is the
// identity.
void ApplyCurves(const std::vector<TpdfIccCurve>& curves, std::vector<double>& v) {
  size_t n = std::min(curves.size(), v.size());
  for (size_t i = 0; i < n; ++i) v[i] = curves[i].Eval(v[i]);
}

// CIE L*a*b* helpers with the D50 white.
using zef::pdf::color_math::LabFInv;
// The forward curve to LabFInv. Both pieces meet at t = (6/29)^3, about 0.008856, where the cube
// root and the straight line each give 6/29.
double LabF(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

// Turns normalised table output into XYZ relative to D50; missing components count as 0. Neutral a
// and b are 128/255 in the current encoding and 0x8000 of 65535 in the legacy one, since 32768 /
// 256 - 128 = 0.
TpdfXYZ DecodePcs(const std::vector<double>& v, bool lab, bool legacy) {
  double c1 = v.size() > 0 ? v[0] : 0, c2 = v.size() > 1 ? v[1] : 0, c3 = v.size() > 2 ? v[2] : 0;
  if (lab) {
    double L, a, b;
    if (legacy) {
      L = c1 * 65535.0 / 65280.0 * 100;
      a = c2 * 65535.0 / 256 - 128;
      b = c3 * 65535.0 / 256 - 128;
    } else {
      L = 100 * c1;
      a = 255 * c2 - 128;
      b = 255 * c3 - 128;
    }
    double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    return {LabFInv(fx) * kD50X, LabFInv(fy), LabFInv(fz) * kD50Z};
  }
  // XYZ is stored with 1.0 as 0x8000, so full scale stands for 65535 / 32768, just under 2.
  constexpr double k = 65535.0 / 32768.0;
  return {c1 * k, c2 * k, c3 * k};
}

// The exact reverse of DecodePcs. Results may leave 0..1 for extreme colours; TpdfIccLut::Eval
// clamps its inputs.
std::vector<double> EncodePcs(const TpdfXYZ& xyz, bool lab, bool legacy) {
  if (lab) {
    double fx = LabF(xyz.X / kD50X), fy = LabF(xyz.Y), fz = LabF(xyz.Z / kD50Z);
    double L = 116 * fy - 16, a = 500 * (fx - fy), b = 200 * (fy - fz);
    if (legacy) return {L / 100 * 65280.0 / 65535.0, (a + 128) * 256 / 65535.0, (b + 128) * 256 / 65535.0};
    return {L / 100, (a + 128) / 255, (b + 128) / 255};
  }
  constexpr double k = 32768.0 / 65535.0;
  return {xyz.X * k, xyz.Y * k, xyz.Z * k};
}

using zef::pdf::color_math::SRgbEncode;
double SRgbDecode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// The table grows with the power of the channel count, so the grid gets coarser: 256 points for
// one channel, 33^3 = 35937 for three and 17^4 = 83521 for four, each with 3 floats.
int32_t GridFor(int32_t channels) { return channels == 1 ? 256 : channels == 3 ? 33 : 17; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Curves

double TpdfIccCurve::Eval(double x) const {
  x = Clamp01(x);
  if (ParaType < 0) {
    if (Gamma > 0) return std::pow(x, Gamma);
    size_t n = Table.size();
    if (n == 0) return x;
    if (n == 1) return Table[0];
    // For 3 entries and x = 0.75, p is 1.5 and the result lies halfway between entries 1 and 2. At
    // x = 1 the index is held at n - 2 with a fraction of 1, so entry i + 1 always exists.
    double p = x * static_cast<double>(n - 1);
    size_t i = std::min(static_cast<size_t>(p), n - 2);
    return Table[i] + (Table[i + 1] - Table[i]) * (p - static_cast<double>(i));
  }
  const double g = Params[0], a = Params[1], b = Params[2], c = Params[3], d = Params[4], e = Params[5],
               f = Params[6];
  double y;
  switch (ParaType) {
    case 0:
      y = std::pow(x, g);
      break;
    case 1:
      y = x >= -b / a ? std::pow(a * x + b, g) : 0;
      break;
    case 2:
      y = x >= -b / a ? std::pow(a * x + b, g) + c : c;
      break;
    case 3:
      y = x >= d ? std::pow(a * x + b, g) : c * x;
      break;
    // Type 4: ReadCurve refuses higher numbers.
    default:
      y = x >= d ? std::pow(a * x + b, g) + e : c * x + f;
      break;
  }
  // A negative base under a fractional exponent gives NaN, which the clamp turns into 0, so later
  // stages and grid indices get a number in 0..1.
  return Clamp01(y);
}

// Undoes Eval. A plain gamma has a closed form; the other curves are bisected, which presumes that
// they run in one direction. Forty halvings narrow the interval to 2^-40, about 1e-12. A value
// that the curve does not reach ends at 0 or 1.
double TpdfIccCurve::Inverse(double y) const {
  y = Clamp01(y);
  if (ParaType < 0 && Gamma > 0) return std::pow(y, 1 / Gamma);
  bool rising = Eval(1) >= Eval(0);
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    double m = (lo + hi) / 2;
    // For a falling curve the comparison is turned round: there a value below y means that the
    // solution lies to the left.
    if ((Eval(m) >= y) == rising)
      hi = m;
    else
      lo = m;
  }
  return (lo + hi) / 2;
}

// ---------------------------------------------------------------------------------------
// Lookup tables

std::vector<double> TpdfIccLut::Eval(std::span<const double> in) const {
  // Surplus inputs are ignored and missing ones are 0, so a caller whose channel count differs
  // from the table's stays within bounds.
  std::vector<double> v(InChannels);
  for (int32_t i = 0; i < InChannels; ++i) v[i] = i < static_cast<int32_t>(in.size()) ? Clamp01(in[i]) : 0;

  auto matrix = [&](bool offsets) {
    if (!HasMatrix || v.size() != 3) return;
    // All three rows need the old values, hence the separate result before v is overwritten.
    double r[3];
    for (int i = 0; i < 3; ++i) {
      r[i] = Matrix[3 * i] * v[0] + Matrix[3 * i + 1] * v[1] + Matrix[3 * i + 2] * v[2];
      if (offsets) r[i] += Matrix[9 + i];
    }
    for (int i = 0; i < 3; ++i) v[i] = Clamp01(r[i]);
  };

  auto clut = [&]() {
    if (Clut.empty()) return;
    zef::pdf::TGridCell cell;
    int64_t stride = 1;
    // The last input varies fastest. Three inputs with 17 points each get the strides 289, 17 and
    // 1, counted in grid points; the corner callback multiplies by OutChannels. Capping the cell
    // at g - 2 keeps the upper neighbour inside the grid, and an axis with one point has no
    // neighbour and gets fraction 0.
    for (int32_t i = InChannels - 1; i >= 0; --i) {
      int32_t g = Grid[i];
      double p = v[i] * (g - 1);
      int32_t b = g <= 1 ? 0 : std::min(static_cast<int32_t>(p), g - 2);
      cell.AddAxis(b, g <= 1 ? 0 : p - b, stride);
      stride *= std::max(g, 1);
    }
    std::vector<double> out(OutChannels, 0.0);
    cell.ForEachCorner([&](int64_t idx, double w) {
      const double* e = &Clut[static_cast<size_t>(idx) * OutChannels];
      for (int32_t j = 0; j < OutChannels; ++j) out[j] += w * e[j];
    });
    v = std::move(out);
  };

  // The stages run in the order of the file format. Kinds 1 and 2 mirror each other around the
  // grid and the matrix; the legacy kind has its matrix first and without offsets.
  switch (Kind) {
    case 1:
      ApplyCurves(InCurves, v);
      clut();
      ApplyCurves(MCurves, v);
      matrix(true);
      ApplyCurves(OutCurves, v);
      break;
    case 2:
      ApplyCurves(InCurves, v);
      matrix(true);
      ApplyCurves(MCurves, v);
      clut();
      ApplyCurves(OutCurves, v);
      break;
    default:
      matrix(false);
      ApplyCurves(InCurves, v);
      clut();
      ApplyCurves(OutCurves, v);
      break;
  }
  return v;
}

// ---------------------------------------------------------------------------------------
// Profiles

TpdfIccProfile::TpdfIccProfile(TBytes data) : FData(std::move(data)) { Parse(); }

TpdfIccProfile::~TpdfIccProfile() = default;

void TpdfIccProfile::Parse() {
  TReader r(FData);
  // 132 bytes cover the header and the tag count, so the fixed header fields below can be read
  // without further checks.
  if (FData.size() < 132 || r.Sig(36) != "acsp") throw Exception("Kein ICC-Profil.");
  FVersion = FData[8];
  FClass = r.Sig(12);
  FColorSpace = r.Sig(16);
  FPcs = r.Sig(20);
  // Colour spaces other than grey and CMYK count as three channels. This number, not the lookup
  // table's own, sizes the transforms.
  FChannels = FColorSpace == "GRAY" ? 1 : FColorSpace == "CMYK" ? 4 : 3;

  std::vector<TTag> tags = ReadTags(r);
  int64_t size = r.Size();
  bool xyzPcs = FPcs == "XYZ ";
  int64_t off;
  if (FindTag(tags, size, "A2B0", off)) FA2B = ReadLut(r, off, false, xyzPcs);
  if (FindTag(tags, size, "B2A0", off)) FB2A = ReadLut(r, off, true, xyzPcs);

  int64_t rX, gX, bX, rT, gT, bT;
  // The matrix form needs all six tags. With one missing, FHasMatrixTrc stays false and the
  // offsets are not used.
  if (FindTag(tags, size, "rXYZ", rX) && FindTag(tags, size, "rTRC", rT)) {
    FHasMatrixTrc = FindTag(tags, size, "gXYZ", gX) && FindTag(tags, size, "bXYZ", bX) &&
                    FindTag(tags, size, "gTRC", gT) && FindTag(tags, size, "bTRC", bT);
    if (FHasMatrixTrc) {
      const int64_t cols[3] = {rX, gX, bX};
      for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) FMatrix[row * 3 + c] = r.S15Fixed16(cols[c] + 8 + 4 * row);
      ReadCurve(r, rT, FTrc[0]);
      ReadCurve(r, gT, FTrc[1]);
      ReadCurve(r, bT, FTrc[2]);
    }
  }
  if (FindTag(tags, size, "kTRC", off)) {
    ReadCurve(r, off, FGrayTrc);
    FHasGray = true;
  }
}

std::unique_ptr<TpdfIccProfile> TpdfIccProfile::Load(std::span<const uint8_t> data) {
  try {
    auto p = std::make_unique<TpdfIccProfile>(TBytes(data.begin(), data.end()));
    // A profile that offers only the way from XYZ to the device is refused here, even though it
    // parsed.
    if (p->FHasMatrixTrc || p->FHasGray || p->FA2B) return p;
  } catch (const std::bad_alloc&) {
    // Lack of memory says nothing about the profile. Passing it on keeps PdfCachedIccTransform
    // from recording the profile as unusable.
    throw;
  } catch (...) {
  }
  return nullptr;
}

std::string TpdfIccProfile::Description() const {
  // Damaged text is no reason to fail a caller that only wants a label.
  try {
    TReader r(FData);
    std::vector<TTag> tags = ReadTags(r);
    int64_t off;
    if (!FindTag(tags, r.Size(), "desc", off)) return std::string();
    std::string type = r.Sig(off);
    if (type == "desc") {
      // The stored count includes the terminating zero, so the text has count - 1 bytes.
      int64_t count = r.U32(off + 8);
      if (count < 1) return std::string();
      r.Need(off + 12, count - 1);
      std::string_view bytes(reinterpret_cast<const char*>(FData.data() + off + 12), static_cast<size_t>(count - 1));
      return Latin1ToUtf8(bytes);
    }
    if (type == "mluc") {
      // Takes the first record whatever its language. Its length is in bytes, its offset counts
      // from the start of the element, and the text is big-endian UTF-16.
      int64_t len = r.U32(off + 20), start = off + r.U32(off + 24);
      int64_t units = len / 2;
      r.Need(start, units * 2);
      std::u16string s(static_cast<size_t>(units), u'\0');
      for (int64_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(r.U16(start + 2 * i));
      return Utf16ToUtf8(s);
    }
  } catch (const Exception&) {
  }
  return std::string();
}

// For RGB the matrix and curves win over the lookup table; otherwise the table wins over the grey
// curve. Raises when none of them applies, for instance when the matrix tags belong to a colour
// space that is not "RGB ".
TpdfXYZ TpdfIccProfile::ToXYZ(std::span<const double> in) const {
  auto at = [&](size_t i) { return i < in.size() ? in[i] : 0.0; };
  if (FHasMatrixTrc && FColorSpace == "RGB ") {
    double r = FTrc[0].Eval(at(0)), g = FTrc[1].Eval(at(1)), b = FTrc[2].Eval(at(2));
    return {FMatrix[0] * r + FMatrix[1] * g + FMatrix[2] * b, FMatrix[3] * r + FMatrix[4] * g + FMatrix[5] * b,
            FMatrix[6] * r + FMatrix[7] * g + FMatrix[8] * b};
  }
  if (FA2B || !FHasGray) {
    if (!FA2B) throw Exception("ICC: keine Umrechnung zum Verbindungsraum.");
    return DecodePcs(FA2B->Eval(in), FPcs == "Lab ", FA2B->LegacyLab);
  }
  double y = FGrayTrc.Eval(at(0));
  // Grey stays on the neutral axis: the D50 white scaled by the curve's luminance.
  return {kD50X * y, y, kD50Z * y};
}

// Prefers the lookup table, unlike ToXYZ, which takes the matrix first. Returns false with out
// empty when there is no reverse way or the matrix cannot be inverted.
bool TpdfIccProfile::FromXYZ(const TpdfXYZ& xyz, std::vector<double>& out) const {
  out.clear();
  if (FB2A) {
    out = FB2A->Eval(EncodePcs(xyz, FPcs == "Lab ", FB2A->LegacyLab));
    return true;
  }
  if (FHasMatrixTrc && FColorSpace == "RGB ") {
    std::array<double, 9> inv{};
    if (!PdfInvert3(FMatrix.data(), inv)) return false;
    out.resize(3);
    for (int i = 0; i < 3; ++i) {
      double lin = inv[3 * i] * xyz.X + inv[3 * i + 1] * xyz.Y + inv[3 * i + 2] * xyz.Z;
      // Colours outside the profile's gamut give linear values below 0 or above 1, which have to
      // be cut before the curve is inverted.
      out[i] = FTrc[i].Inverse(Clamp01(lin));
    }
    return true;
  }
  if (FHasGray) {
    out.assign(1, FGrayTrc.Inverse(Clamp01(xyz.Y)));
    return true;
  }
  return false;
}

// Follows the branches of FromXYZ but does not try to invert the matrix, so FromXYZ can still
// return false after this returned true.
bool TpdfIccProfile::CanFromXYZ() const {
  return FB2A || (FHasMatrixTrc && FColorSpace == "RGB ") || FHasGray;
}

bool TpdfIccProfile::IsSRgbLike() const {
  try {
    // Each component of a primary may differ by 0.02 from the D50-adapted sRGB primaries.
    auto near = [](const TpdfXYZ& a, double x, double y, double z) {
      return std::fabs(a.X - x) <= 0.02 && std::fabs(a.Y - y) <= 0.02 && std::fabs(a.Z - z) <= 0.02;
    };
    if (FHasGray) {
      const double half[1] = {0.5}, full[1] = {1.0};
      double y = ToXYZ(half).Y;
      // sRGB gives about 0.214 at half scale and a gamma of 2.2 about 0.218, both inside the
      // window. A gamma of 1.8 gives 0.287 and is rejected.
      return y >= 0.19 && y <= 0.24 && std::fabs(ToXYZ(full).Y - 1) <= 0.02;
    }
    if (FHasMatrixTrc && FChannels == 3) {
      const double red[3] = {1, 0, 0}, green[3] = {0, 1, 0}, blue[3] = {0, 0, 1}, grey[3] = {0.5, 0.5, 0.5};
      if (!near(ToXYZ(red), 0.4360, 0.2225, 0.0139) || !near(ToXYZ(green), 0.3851, 0.7169, 0.0971) ||
          !near(ToXYZ(blue), 0.1431, 0.0606, 0.7141))
        return false;
      double y = ToXYZ(grey).Y;
      return y >= 0.19 && y <= 0.24;
    }
  } catch (const Exception&) {
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Colour conversions between D50 XYZ and sRGB

void PdfXyzToSRgb(const TpdfXYZ& xyz, double& r, double& g, double& b) {
  // Adapts from D50 to the D65 white of sRGB before the matrix to linear RGB: the D50 white
  // becomes about 0.950, 1.000, 1.088. SRgbEncode then cuts each channel to 0..1.
  double x = 0.9555766 * xyz.X - 0.0230393 * xyz.Y + 0.0631636 * xyz.Z;
  double y = -0.0282895 * xyz.X + 1.0099416 * xyz.Y + 0.0210077 * xyz.Z;
  double z = 0.0122982 * xyz.X - 0.0204830 * xyz.Y + 1.3299098 * xyz.Z;
  r = SRgbEncode(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
  g = SRgbEncode(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z);
  b = SRgbEncode(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

TpdfXYZ PdfSRgbToXyz(double r, double g, double b) {
  r = SRgbDecode(r);
  g = SRgbDecode(g);
  b = SRgbDecode(b);
  double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  return {1.0478112 * x + 0.0228866 * y - 0.0501270 * z, 0.0295424 * x + 0.9904844 * y - 0.0170491 * z,
          -0.0092345 * x + 0.0150436 * y + 0.7521316 * z};
}

// ---------------------------------------------------------------------------------------
// Forward transform

TpdfIccTransform::TpdfIccTransform(std::unique_ptr<TpdfIccProfile> profile)
    : FOwned(std::move(profile)), FProfile(FOwned.get()) {
  // FProfile takes its pointer from FOwned because the parameter has been moved from, so FOwned
  // must be declared before FProfile in the class.
  Build();
}

// Borrows the profile: FOwned stays empty and the object holds just the pointer.
TpdfIccTransform::TpdfIccTransform(const TpdfIccProfile& profile) : FProfile(&profile) { Build(); }

TpdfIccTransform::~TpdfIccTransform() = default;

void TpdfIccTransform::Build() {
  FChannels = FProfile->Channels();
  FGrid = GridFor(FChannels);
  int64_t points = 1;
  for (int32_t i = 0; i < FChannels; ++i) points *= FGrid;
  FTable.resize(static_cast<size_t>(points) * 3);
  double values[4];
  for (int64_t k = 0; k < points; ++k) {
    int64_t rest = k;
    // Reads k as a number in base FGrid whose last digit is the last channel. For CMYK, k = 18 is
    // 1 x 17 + 1, which gives Y = K = 1/16 and C = M = 0. ToSRGB computes its strides in the same
    // order.
    for (int32_t i = FChannels - 1; i >= 0; --i) {
      values[i] = static_cast<double>(rest % FGrid) / (FGrid - 1);
      rest /= FGrid;
    }
    double r, g, b;
    PdfXyzToSRgb(FProfile->ToXYZ(std::span<const double>(values, FChannels)), r, g, b);
    FTable[k * 3] = static_cast<float>(r);
    FTable[k * 3 + 1] = static_cast<float>(g);
    FTable[k * 3 + 2] = static_cast<float>(b);
  }
  // Paper white: unprinted CMYK is index 0, the other spaces' white is the last point.
  int64_t white = FProfile->ColorSpace() == "CMYK" ? 0 : points - 1;
  float* w = &FTable[white * 3];
  // Lifts a slightly tinted white, such as 0.97, 0.96, 0.93, to pure white so that empty areas do
  // not show a tint. When one channel is at 0.8 or below, the entry stays as computed.
  if (w[0] > 0.8f && w[1] > 0.8f && w[2] > 0.8f) w[0] = w[1] = w[2] = 1.0f;
}

void TpdfIccTransform::ToSRGB(std::span<const double> in, double& r, double& g, double& b) const {
  const int32_t n = FChannels;
  const int32_t top = FGrid - 1;
  int64_t base = 0;
  int64_t strides[4];
  double fracs[4];
  int64_t stride = 1;
  for (int32_t i = n - 1; i >= 0; --i) {
    double v = (i < static_cast<int32_t>(in.size()) ? Clamp01(in[i]) : 0.0) * top;
    // Full scale falls into the last cell with fraction 1, so the upper corner never leaves the
    // table.
    int32_t bi = std::min(static_cast<int32_t>(v), top - 1);
    fracs[i] = v - bi;
    strides[i] = stride;
    base += bi * stride;
    stride *= FGrid;
  }
  double sr = 0, sg = 0, sb = 0;
  // Channel 0 is the most significant corner bit.
  for (uint32_t corner = 0; corner < (1u << n); ++corner) {
    double w = 1;
    int64_t idx = base;
    for (int32_t i = 0; i < n; ++i) {
      if (corner & (1u << (n - 1 - i))) {
        w *= fracs[i];
        idx += strides[i];
      } else {
        w *= 1 - fracs[i];
      }
    }
    // A colour exactly on a grid point leaves a single corner with weight, which saves the other
    // table reads.
    if (w == 0) continue;
    const float* e = &FTable[static_cast<size_t>(idx) * 3];
    sr += w * e[0];
    sg += w * e[1];
    sb += w * e[2];
  }
  r = sr;
  g = sg;
  b = sb;
}

// Gives the interpolation of ToSRGB for packed 8-bit samples. The position in the grid depends on
// the byte alone, so it is worked out once for the 256 values and not per pixel. Three and four
// channels have their own loops.
void TpdfIccTransform::ToSRGBRow8(const uint8_t* samples, uint8_t* rgb, size_t count) const {
  const int32_t n = FChannels;
  const int32_t top = FGrid - 1;
  // Per sample byte: the grid cell and the fraction inside it, as ToSRGB computes them.
  int32_t cell[256];
  double frac[256];
  for (int v = 0; v < 256; ++v) {
    double p = v / 255.0 * top;
    cell[v] = std::min(static_cast<int32_t>(p), top - 1);
    frac[v] = p - cell[v];
  }
  auto put = [](double x) -> uint8_t {
    // Rounds half up. The limits are tested before the cast, because converting a double outside
    // the byte's range is undefined.
    x = x * 255 + 0.5;
    return x <= 0 ? 0 : x >= 255 ? 255 : static_cast<uint8_t>(x);
  };
  const float* t = FTable.data();
  if (n == 4) {
    const int64_t s0 = int64_t(FGrid) * FGrid * FGrid, s1 = int64_t(FGrid) * FGrid, s2 = FGrid;
    // The 16 corners as 4 (C, M) times 4 (Y, K), C the most significant corner bit.
    const int64_t offCM[4] = {0, s1, s0, s0 + s1};
    const int64_t offYK[4] = {0, 1, s2, s2 + 1};
    for (size_t p = 0; p < count; ++p, samples += 4, rgb += 3) {
      const uint8_t c = samples[0], m = samples[1], y = samples[2], k = samples[3];
      const double fc = frac[c], fm = frac[m], fy = frac[y], fk = frac[k];
      // The weight of a corner is a product over the channels, so it splits into a C, M part and a
      // Y, K part: 4 + 4 products replace 16 fourfold ones.
      const double wCM[4] = {(1 - fc) * (1 - fm), (1 - fc) * fm, fc * (1 - fm), fc * fm};
      const double wYK[4] = {(1 - fy) * (1 - fk), (1 - fy) * fk, fy * (1 - fk), fy * fk};
      const float* base = t + (cell[c] * s0 + cell[m] * s1 + cell[y] * s2 + cell[k]) * 3;
      double sr = 0, sg = 0, sb = 0;
      for (int i = 0; i < 4; ++i) {
        // With C and M at 0 three of the four groups drop out, so pure black text reads 4 entries
        // instead of 16.
        if (wCM[i] == 0) continue;
        const float* row = base + offCM[i] * 3;
        double tr = 0, tg = 0, tb = 0;
        for (int j = 0; j < 4; ++j) {
          const float* e = row + offYK[j] * 3;
          tr += wYK[j] * e[0];
          tg += wYK[j] * e[1];
          tb += wYK[j] * e[2];
        }
        sr += wCM[i] * tr;
        sg += wCM[i] * tg;
        sb += wCM[i] * tb;
      }
      rgb[0] = put(sr);
      rgb[1] = put(sg);
      rgb[2] = put(sb);
    }
    return;
  }
  if (n == 3) {
    const int64_t s0 = int64_t(FGrid) * FGrid, s1 = FGrid;
    const int64_t off[8] = {0, 1, s1, s1 + 1, s0, s0 + 1, s0 + s1, s0 + s1 + 1};
    for (size_t p = 0; p < count; ++p, samples += 3, rgb += 3) {
      const uint8_t r = samples[0], g = samples[1], b = samples[2];
      const double fr = frac[r], fg = frac[g], fb = frac[b];
      // Corner i: bit 2 the first channel, bit 0 the last, as ToSRGB counts them.
      const double wr[2] = {1 - fr, fr}, wg[2] = {1 - fg, fg}, wb[2] = {1 - fb, fb};
      const float* base = t + (cell[r] * s0 + cell[g] * s1 + cell[b]) * 3;
      double sr = 0, sg = 0, sb = 0;
      for (int i = 0; i < 8; ++i) {
        const double w = wr[i >> 2] * wg[(i >> 1) & 1] * wb[i & 1];
        if (w == 0) continue;
        const float* e = base + off[i] * 3;
        sr += w * e[0];
        sg += w * e[1];
        sb += w * e[2];
      }
      rgb[0] = put(sr);
      rgb[1] = put(sg);
      rgb[2] = put(sb);
    }
    return;
  }
  // Reached by one-channel profiles, since Parse sets 1, 3 or 4 channels.
  double in[4];
  for (size_t p = 0; p < count; ++p, samples += n, rgb += 3) {
    for (int32_t i = 0; i < n; ++i) in[i] = samples[i] / 255.0;
    double r, g, b;
    ToSRGB(std::span<const double>(in, n), r, g, b);
    rgb[0] = put(r);
    rgb[1] = put(g);
    rgb[2] = put(b);
  }
}

// ---------------------------------------------------------------------------------------
// Reverse transform

TpdfIccReverse::TpdfIccReverse(std::unique_ptr<TpdfIccProfile> profile)
    : FOwned(std::move(profile)), FProfile(FOwned.get()) {
  Build();
}

TpdfIccReverse::TpdfIccReverse(const TpdfIccProfile& profile) : FProfile(&profile) { Build(); }

TpdfIccReverse::~TpdfIccReverse() = default;

void TpdfIccReverse::Build() {
  if (!FProfile->CanFromXYZ()) throw Exception("ICC: Profil ohne Rückrichtung.");
  FChannels = FProfile->Channels();
  // 4913 is 17^3, the sRGB grid in steps of 1/16. The zero fill is what remains at points where
  // FromXYZ fails.
  FTable.assign(static_cast<size_t>(FChannels) * 4913, 0.0f);
  std::vector<double> dev;
  size_t at = 0;
  for (int r = 0; r <= 16; ++r)
    for (int g = 0; g <= 16; ++g)
      for (int b = 0; b <= 16; ++b, at += FChannels) {
        if (!FProfile->FromXYZ(PdfSRgbToXyz(r / 16.0, g / 16.0, b / 16.0), dev)) continue;
        // A lookup table may deliver another number of values than the profile has channels:
        // missing ones become 0 and surplus ones are dropped.
        for (int32_t i = 0; i < FChannels; ++i)
          FTable[at + i] = static_cast<float>(i < static_cast<int32_t>(dev.size()) ? Clamp01(dev[i]) : 0.0);
      }
  // White puts no ink down.
  if (FProfile->ColorSpace() == "CMYK")
    std::fill(FTable.end() - FChannels, FTable.end(), 0.0f);
}

// Interpolates over the 8 corners of the sRGB cell. A short out receives just the first channels;
// elements beyond the channel count are left untouched.
void TpdfIccReverse::FromSRGB(double r, double g, double b, std::span<double> out) const {
  const double v[3] = {Clamp01(r) * 16, Clamp01(g) * 16, Clamp01(b) * 16};
  int32_t base[3];
  double f[3];
  for (int i = 0; i < 3; ++i) {
    base[i] = std::min(static_cast<int32_t>(v[i]), 15);
    f[i] = v[i] - base[i];
  }
  const int32_t n = FChannels;
  const size_t count = std::min(out.size(), static_cast<size_t>(n));
  for (size_t i = 0; i < count; ++i) out[i] = 0;
  // Must match the loop nesting in Build: red is slowest with 17 x 17 = 289 points, blue fastest.
  static constexpr int32_t kStride[3] = {289, 17, 1};
  for (uint32_t corner = 0; corner < 8; ++corner) {
    double w = 1;
    int32_t idx = 0;
    for (int i = 0; i < 3; ++i) {
      bool up = corner & (4u >> i);
      w *= up ? f[i] : 1 - f[i];
      idx += (base[i] + (up ? 1 : 0)) * kStride[i];
    }
    if (w == 0) continue;
    const float* e = &FTable[static_cast<size_t>(idx) * n];
    for (size_t i = 0; i < count; ++i) out[i] += w * e[i];
  }
}

// ---------------------------------------------------------------------------------------
// Transform cache

namespace {

// Empties itself whole once it holds more than this many transforms.
constexpr size_t kMaxCachedTransforms = 64;

// Lock guards both Map and Builds. A null pointer in Map is a valid entry: it marks a profile that
// is known to be unusable.
struct TTransformCache {
  std::mutex Lock;
  std::unordered_map<std::string, std::shared_ptr<const TpdfIccTransform>> Map;
  size_t Builds = 0;
};

TTransformCache& Cache() {
  static TTransformCache cache;
  return cache;
}

}  // namespace

namespace zef::pdf::detail {

// A hash of all bytes joined with their number keeps the map's keys short however large the
// profile is. Equal hash and size are taken as the same profile.
std::string IccCacheKey(std::span<const uint8_t> data) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : data) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return IntToHex(h, 16) + "-" + IntToStr(static_cast<int64_t>(data.size()));
}

size_t IccCacheCount() {
  std::lock_guard<std::mutex> g(Cache().Lock);
  return Cache().Map.size();
}

// Counts attempts, including failed ones and those whose result lost to another thread, so it can
// exceed the number of entries.
size_t IccCacheBuilds() {
  std::lock_guard<std::mutex> g(Cache().Lock);
  return Cache().Builds;
}

}  // namespace zef::pdf::detail

std::shared_ptr<const TpdfIccTransform> PdfCachedIccTransform(std::span<const uint8_t> data) {
  std::string key = zef::pdf::detail::IccCacheKey(data);
  TTransformCache& cache = Cache();
  {
    std::lock_guard<std::mutex> g(cache.Lock);
    auto it = cache.Map.find(key);
    // May return nullptr for a profile that failed before; it is not parsed again.
    if (it != cache.Map.end()) return it->second;
  }
  // Parsing and tabulating take milliseconds: not under the lock.
  std::shared_ptr<const TpdfIccTransform> built;
  try {
    if (auto profile = TpdfIccProfile::Load(data)) built = std::make_shared<const TpdfIccTransform>(std::move(profile));
  } catch (const Exception&) {
    // A profile that loads but has no usable way to the PCS: cached as unusable.
  }
  std::lock_guard<std::mutex> g(cache.Lock);
  ++cache.Builds;
  // Tested before the insertion, so the map can reach 65 entries before the next new profile
  // empties it. Transforms still in use survive through their shared pointers.
  if (cache.Map.size() > kMaxCachedTransforms) cache.Map.clear();
  // Two threads may have built the same profile at once. emplace keeps the entry that came first
  // and both callers get that one; the second result is released.
  auto [it, inserted] = cache.Map.emplace(key, built);
  return it->second;
}
