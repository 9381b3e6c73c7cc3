// Learning model: the value types that everything learning speaks, and feature hashing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// One named input; Value is 1.0 for plain presence features. Keys are compared and hashed
// exactly as given (case matters).
struct TzlFeature {
  std::string Key;
  double Value = 0;
};

// A feature after hashing: 0 <= Index < dimension when made by ZlHashFeatures; consumers
// ignore indexes outside their model's range.
struct TzlHashedFeature {
  int32_t Index = 0;
  double Value = 0;
};

struct TzlExample {
  std::vector<TzlFeature> Features;
  std::string ClassName;
  double Weight = 0;  // multiplies the learning rate
  std::string Source;  // free text naming where the example came from
};

struct TzlClassScore {
  std::string ClassName;
  double Probability = 0;
};

struct TzlPrediction {
  std::string Best;          // empty when the model knows no class
  double Confidence = 0;     // probability of Best
  std::vector<TzlClassScore> Scores;  // one per known class, most probable first
  // Probability of the first score of that exact class name; 0 when there is none.
  double Probability(std::string_view AClassName) const;
};

// One row of an explanation.
struct TzlContribution {
  std::string Key;
  double Value = 0;
  double Weight = 0;
  double Contribution = 0;  // Value × Weight
};

ZEF_DECLARE_EXCEPTION(EzlError, Exception)

// Anything that classifies and learns: the in-process classifier's adaptor and the
// program's learners behind the learning library. Shared ownership; the last reference
// frees the implementation.
class IzlLearner {
 public:
  virtual ~IzlLearner() = default;
  virtual TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) = 0;
  virtual void Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight,
                     const std::string& ASource) = 0;
  virtual std::vector<TzlContribution> Explain(const std::vector<TzlFeature>& AFeatures,
                                               const std::string& AClassName) = 0;
  virtual std::vector<std::string> ClassNames() = 0;
  virtual bool Ready() = 0;
};
using IzlLearnerPtr = std::shared_ptr<IzlLearner>;

TzlFeature ZlFeature(std::string AKey, double AValue);
TzlExample ZlExample(std::vector<TzlFeature> AFeatures, std::string AClassName, double AWeight,
                     std::string ASource);
// AName + ":b" + the index of the first threshold strictly above AValue (the number of
// thresholds when none is). Thresholds are expected in ascending order.
std::string ZlBucketFeature(std::string_view AName, std::span<const double> AThresholds, double AValue);
// A number in invariant form ("." as separator, surrounding blanks allowed); other text
// raises EConvertError.
double ZlFloatOf(std::string_view AText);
// 64-bit FNV-1a over the key's UTF-8 bytes, modulo the dimension (0 or below: 65536).
int32_t ZlHashFeature(std::string_view AKey, int32_t ADimension);
// One hashed feature per input feature, same order, duplicates kept.
std::vector<TzlHashedFeature> ZlHashFeatures(const std::vector<TzlFeature>& AFeatures, int32_t ADimension);
