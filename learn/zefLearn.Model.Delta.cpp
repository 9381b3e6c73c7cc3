// Model deltas: the weight changes between a base and a trained model as binary16 values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "learn/zefLearn.Model.h"
#include "platform/rtl/zefRtl.Base64.h"

namespace {

constexpr double kMinChange = 0.0001;  // smaller changes are not worth sending

// Index counts through all parameters as one row: first W1, then B1, then the class weights; a
// linear model has only the last part. Value is trained minus base.
struct TEntry {
  uint32_t Index;
  double Value;
};

void ZlAddDeltaEntry(std::vector<TEntry>& list, uint64_t index, double change) {
  // The sign doesn't matter: -0.0002 is kept and 0.00005 dropped. A NaN fails the comparison and
  // is dropped too.
  if (std::abs(change) >= kMinChange) list.push_back(TEntry{static_cast<uint32_t>(index), change});
}

uint32_t BitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

}  // namespace

// Moves the exponent from bias 127 to 15 and keeps the top 10 of 23 mantissa bits. 1.0 has
// exponent 127, so e is 15 and the result 0x3C00; 0.1 gives e = 11 and 0x2E66.
uint16_t ZlFloatToHalf(float AValue) {
  const uint32_t bits = BitsOf(AValue);
  const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
  const uint32_t mantissa = bits & 0x7FFFFFu;
  // Zero and the float subnormals, which lie far below the smallest half, become a zero with the
  // same sign.
  if (exponent == 0) return sign;
  const int32_t e = exponent - 127 + 15;
  // From 65536 up, the magnitude is held at the largest finite half, 65504.
  if (e >= 31) return static_cast<uint16_t>(sign | 0x7BFFu);
  if (e >= 1) {
    uint16_t h = static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa >> 13));
    // Half up in magnitude; the carry may run into the exponent, up to infinity.
    if (mantissa & 0x1000u) ++h;
    return h;
  }
  // Subnormal halves have no implicit leading bit, so it is added before the shift. 2^-15 has e =
  // 0 and becomes 512; 2^-24 has e = -9 and becomes 1, the smallest step. Bits shifted out are
  // cut, not rounded.
  if (e >= -10) return static_cast<uint16_t>(sign | (((mantissa | 0x800000u) >> (14 - e)) & 0x3FFu));
  return sign;
}

float ZlHalfToFloat(uint16_t AHalf) {
  const double sign = (AHalf & 0x8000u) ? -1.0 : 1.0;
  const int32_t exponent = (AHalf >> 10) & 0x1F;
  const int32_t mantissa = AHalf & 0x3FF;
  // Infinities become NaN as well, so a single isfinite test in ZlApplyDelta turns away both.
  if (exponent == 31) return std::numeric_limits<float>::quiet_NaN();
  if (exponent == 0) return static_cast<float>(sign * std::ldexp(mantissa / 1024.0, -14));
  return static_cast<float>(sign * std::ldexp(1.0 + mantissa / 1024.0, exponent - 15));
}

bool ZlBuildDelta(std::string_view ABaseJson, std::string_view ATrainedJson, int32_t AMaxEntries,
                  std::string& AIndexText, std::string& AValueText, int32_t& ACount, double& ANorm,
                  double AMaxNorm) {
  AIndexText.clear();
  AValueText.clear();
  ACount = 0;
  ANorm = 0;
  TzlClassifier base(65536, 0);
  TzlClassifier trained(65536, 0);
  base.LoadFromJson(ABaseJson);
  trained.LoadFromJson(ATrainedJson);
  // With different shapes the same flat index would mean different weights, so no delta is
  // possible.
  if (base.Dimension() != trained.Dimension() || base.Hidden() != trained.Hidden()) return false;

  const uint64_t d = static_cast<uint64_t>(base.Dimension());
  const uint64_t h = static_cast<uint64_t>(base.Hidden());
  std::vector<TEntry> list;
  if (h > 0) {
    const auto& bw = base.W1();
    const auto& tw = trained.W1();
    for (size_t k = 0; k < bw.size(); ++k)
      ZlAddDeltaEntry(list, k, static_cast<double>(tw[k]) - static_cast<double>(bw[k]));
    const auto& bb = base.B1();
    const auto& tb = trained.B1();
    for (size_t k = 0; k < bb.size(); ++k)
      ZlAddDeltaEntry(list, d * h + k, static_cast<double>(tb[k]) - static_cast<double>(bb[k]));
  }
  // With d = 4 and h = 2, W1 takes indexes 0 to 7, B1 takes 8 and 9, and the class rows of 3 start
  // at 10. A linear model with d = 4 starts at 0 with rows of 5. ZlApplyDelta relies on the same
  // layout.
  const uint64_t offset = h > 0 ? d * h + h : 0;
  const uint64_t s = (h > 0 ? h : d) + 1;
  const auto names = base.ClassNames();
  for (size_t c = 0; c < names.size(); ++c) {
    // Classes are matched by name, since the trained model may order them differently; the index
    // uses the base's position. Classes found in only one of the models are left out.
    const int32_t tc = trained.ClassIndex(names[c]);
    if (tc < 0) continue;
    const double* brow = base.Weights().data() + c * s;
    const double* trow = trained.Weights().data() + static_cast<uint64_t>(tc) * s;
    for (uint64_t j = 0; j < s; ++j) ZlAddDeltaEntry(list, offset + c * s + j, trow[j] - brow[j]);
  }
  if (list.empty()) return false;

  if (AMaxEntries > 0 && list.size() > static_cast<size_t>(AMaxEntries)) {
    // Equal magnitudes keep index order, so the lower index wins a tie.
    std::stable_sort(list.begin(), list.end(),
                     [](const TEntry& a, const TEntry& b) { return std::abs(a.Value) > std::abs(b.Value); });
    list.resize(static_cast<size_t>(AMaxEntries));
    // ZlApplyDelta accepts only rising indexes, so the order by size is undone. With a limit of 2,
    // changes 0.1 at 2, 0.3 at 5 and -0.5 at 9 are sent as 5, 9.
    std::sort(list.begin(), list.end(), [](const TEntry& a, const TEntry& b) { return a.Index < b.Index; });
  }
  double sum0 = 0;
  for (const auto& e : list) sum0 += e.Value * e.Value;
  const double norm0 = std::sqrt(sum0);
  // Measured after the cut, so dropped entries don't count. A norm of 5 with a limit of 2 scales
  // each value by 0.4; a limit of 0 or below turns scaling off.
  const double scale = (AMaxNorm > 0 && norm0 > AMaxNorm) ? AMaxNorm / norm0 : 1.0;

  TBytes indexBytes, valueBytes;
  indexBytes.reserve(list.size() * 4);
  valueBytes.reserve(list.size() * 2);
  double sent = 0;
  for (const auto& e : list) {
    // Low byte first, whatever the machine's own order: index 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) indexBytes.push_back(static_cast<uint8_t>(e.Index >> (8 * i)));
    const uint16_t half = ZlFloatToHalf(static_cast<float>(e.Value * scale));
    valueBytes.push_back(static_cast<uint8_t>(half));
    valueBytes.push_back(static_cast<uint8_t>(half >> 8));
    // ANorm is taken from the values as the receiver will decode them, after rounding to 16 bits.
    const double back = ZlHalfToFloat(half);
    sent += back * back;
  }
  ANorm = std::sqrt(sent);
  AIndexText = Base64Encode(indexBytes);
  AValueText = Base64Encode(valueBytes);
  ACount = static_cast<int32_t>(list.size());
  return true;
}

bool ZlApplyDelta(std::string_view ABaseJson, std::string_view AIndexText, std::string_view AValueText,
                  std::string_view ANewVersion, std::string& AResultJson, int32_t& ACount, std::string& AError,
                  double AMaxNorm) {
  AResultJson.clear();
  ACount = 0;
  AError.clear();
  TBytes indexBytes, valueBytes;
  if (!Base64TryDecode(AIndexText, indexBytes) || !Base64TryDecode(AValueText, valueBytes)) {
    AError = "Delta nicht lesbar (Base64)";
    return false;
  }
  // Three entries need 12 index bytes and 6 value bytes; a delta without entries is refused too.
  if (indexBytes.size() % 4 != 0 || valueBytes.size() % 2 != 0 || indexBytes.size() / 4 != valueBytes.size() / 2 ||
      indexBytes.empty()) {
    AError = "Delta unvollständig";
    return false;
  }
  TzlClassifier model(65536, 0);
  model.LoadFromJson(ABaseJson);
  // For a linear model both sizes are 0, so an index points straight into FWeights.
  const uint64_t n1 = model.Hidden() > 0 ? model.FW1.size() : 0;
  const uint64_t n2 = model.Hidden() > 0 ? model.FB1.size() : 0;
  const uint64_t total = n1 + n2 + model.FWeights.size();

  const size_t count = indexBytes.size() / 4;
  std::vector<std::pair<uint32_t, float>> entries(count);
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = indexBytes.data() + 4 * i;
    const uint32_t index = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    const float value = ZlHalfToFloat(static_cast<uint16_t>(valueBytes[2 * i] | (valueBytes[2 * i + 1] << 8)));
    // Strictly rising indexes rule out duplicates, so no weight is changed twice.
    if (index >= total || (i > 0 && index <= entries[i - 1].first) || !std::isfinite(value)) {
      AError = "Delta passt nicht zum Grundmodell";
      return false;
    }
    entries[i] = {index, value};
    sum += static_cast<double>(value) * value;
  }
  if (AMaxNorm > 0 && std::sqrt(sum) > AMaxNorm) {
    AError = "Delta zu groß";
    return false;
  }
  // Every entry was checked above: a rejected delta never leaves a half-changed model.
  for (const auto& [index, value] : entries) {
    // With n1 = 8 and n2 = 2, index 9 changes FB1[1] and index 12 changes FWeights[2]. The float
    // weights are added in double and rounded once, when stored.
    if (index < n1) model.FW1[index] = static_cast<float>(static_cast<double>(model.FW1[index]) + value);
    else if (index < n1 + n2) model.FB1[index - n1] = static_cast<float>(static_cast<double>(model.FB1[index - n1]) + value);
    else model.FWeights[index - n1 - n2] += value;
  }
  // An empty new version leaves the base model's version in the result.
  if (!ANewVersion.empty()) model.FVersion = std::string(ANewVersion);
  AResultJson = model.ToJson();
  ACount = static_cast<int32_t>(count);
  return true;
}
