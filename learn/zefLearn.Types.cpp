/*
 * Turns named inputs into features and examples, and maps feature keys to indexes in a fixed range
 * by hashing. Weights and stored examples are addressed by these indexes alone, so a changed hash
 * or default dimension would leave existing data no longer matching new features.
 */
#include "learn/zefLearn.Types.h"

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr int32_t kDefaultDimension = 65536;

}  // namespace

double TzlPrediction::Probability(std::string_view AClassName) const {
  for (const auto& s : Scores)
    if (s.ClassName == AClassName) return s.Probability;
  return 0;
}

TzlFeature ZlFeature(std::string AKey, double AValue) { return TzlFeature{std::move(AKey), AValue}; }

TzlExample ZlExample(std::vector<TzlFeature> AFeatures, std::string AClassName, double AWeight,
                     std::string ASource) {
  return TzlExample{std::move(AFeatures), std::move(AClassName), AWeight, std::move(ASource)};
}

std::string ZlBucketFeature(std::string_view AName, std::span<const double> AThresholds, double AValue) {
  // With thresholds 1, 5, 10 the value 5 passes 1 and 5 and stops at 10, giving ":b2"; NaN passes
  // them all and gets ":b3".
  size_t bucket = 0;
  while (bucket < AThresholds.size() && !(AThresholds[bucket] > AValue)) ++bucket;
  return std::string(AName) + ":b" + std::to_string(bucket);
}

double ZlFloatOf(std::string_view AText) { return StrToFloat(AText); }

int32_t ZlHashFeature(std::string_view AKey, int32_t ADimension) {
  uint64_t h = kFnvOffsetBasis;
  for (const char c : AKey) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // alter the upper bits of the hash.
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  const uint64_t dim = static_cast<uint64_t>(ADimension <= 0 ? kDefaultDimension : ADimension);
  return static_cast<int32_t>(h % dim);
}

std::vector<TzlHashedFeature> ZlHashFeatures(const std::vector<TzlFeature>& AFeatures, int32_t ADimension) {
  std::vector<TzlHashedFeature> out;
  out.reserve(AFeatures.size());
  for (const auto& f : AFeatures) out.push_back(TzlHashedFeature{ZlHashFeature(f.Key, ADimension), f.Value});
  return out;
}
