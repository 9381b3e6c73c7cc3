// Learning model: the hashed-feature classifier (linear softmax or one hidden layer of
// rectified linear units), its training, explanation, model files and deltas, and the
// adaptor that serves it as a learner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "learn/zefLearn.Types.h"

class TStream;

// Hashed features shared between a caller and the replay ring, which keeps references
// rather than copies.
using TzlHashedArray = std::shared_ptr<const std::vector<TzlHashedFeature>>;

// Online multi-class classifier over hashed sparse features. Not safe for concurrent use:
// callers serialise all access to one model.
//
// Limits: the input-to-hidden weights and the output weights may each take at most
// 256 MiB. Creating, loading or growing a model beyond that raises EzlError with the
// message of the field that breaks it ("… (Dimension).", "… (Neuronen).", "… (Klassen).";
// the JSON form "zefLearn: Modell-JSON ungültig.").
class TzlClassifier {
 public:
  // A dimension of 15 or below becomes 65536; the hidden size is clamped into 0 to 1024.
  TzlClassifier(int32_t ADimension, int32_t AHidden);
  ~TzlClassifier();
  TzlClassifier(const TzlClassifier&) = delete;
  TzlClassifier& operator=(const TzlClassifier&) = delete;

  int32_t Dimension() const { return FDimension; }
  int32_t Hidden() const { return FHidden; }
  int64_t Steps() const { return FSteps; }
  double LearningRate() const { return FLearningRate; }
  void SetLearningRate(double v) { FLearningRate = v; }
  double L2() const { return FL2; }
  void SetL2(double v) { FL2 = v; }
  const std::string& Name() const { return FName; }
  void SetName(std::string v) { FName = std::move(v); }
  const std::string& Version() const { return FVersion; }
  void SetVersion(std::string v) { FVersion = std::move(v); }

  // Position of the class (exact comparison), -1 when unknown.
  int32_t ClassIndex(const std::string& AClassName) const;
  std::vector<std::string> ClassNames() const { return FClasses; }
  int32_t ClassCount() const { return static_cast<int32_t>(FClasses.size()); }
  // Adds a class unless the name is empty or known.
  void AddClass(const std::string& AClassName);

  TzlPrediction PredictHashed(std::span<const TzlHashedFeature> AFeatures) const;
  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) const;
  // One learning step; the hidden model remembers the features in its replay ring.
  void LearnHashed(std::vector<TzlHashedFeature> AFeatures, const std::string& AClassName, double AWeight);
  void LearnHashed(const TzlHashedArray& AFeatures, const std::string& AClassName, double AWeight);
  void Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight);

  // Shuffled epochs with a learning rate falling by 0.8 per epoch; the same examples, seed
  // and starting model give the same trained model. The rate is restored afterwards.
  void Train(std::span<const TzlExample> AExamples, int32_t AEpochs, uint32_t ASeed);
  // Share of examples whose prediction names their class; 0 for none.
  double Evaluate(std::span<const TzlExample> AExamples) const;
  // One row per feature, largest contribution magnitude first (ties keep input order);
  // empty for an unknown class.
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName) const;
  // Forgets the weights and step count; keeps classes, settings, replay ring and generator.
  void Reset();
  // An independent model with the same classes, weights and settings, without the replay ring.
  std::unique_ptr<TzlClassifier> Clone() const;

  // Binary form "ZLM1" / "ZLM2". Loading raises EzlError for damaged data and EReadError
  // when the data ends early; on any failure the model is left as it was.
  void SaveToStream(TStream& AStream) const;
  void LoadFromStream(TStream& AStream);
  TBytes SaveToBytes() const;
  void LoadFromBytes(std::span<const uint8_t> ABytes);
  // JSON form "zefLearn/1", compact, ASCII only. Loading raises EzlError for text that is
  // no model and EInvalidCast for a hidden-layer weight that is no number; on any failure
  // the model is left as it was.
  std::string ToJson() const;
  void LoadFromJson(std::string_view AJson);

  // The weights as stored (read-only), for deltas and inspection.
  const std::vector<float>& W1() const { return FW1; }
  const std::vector<float>& B1() const { return FB1; }
  const std::vector<double>& Weights() const { return FWeights; }
  int32_t MemCount() const { return FMemCount; }
  int32_t MemNext() const { return FMemNext; }

  // Advances the 32-bit linear congruential generator and picks 0 to ACount - 1.
  static int32_t NextRandom(uint32_t& ASeed, int32_t ACount);

 private:
  struct TLoader;
  friend bool ZlApplyDelta(std::string_view, std::string_view, std::string_view, std::string_view, std::string&,
                           int32_t&, std::string&, double);

  TzlClassifier() = default;
  int32_t Stride() const { return (FHidden > 0 ? FHidden : FDimension) + 1; }
  void InitHidden();
  static double InitialWeight(int32_t c, int32_t j, int32_t AHidden);
  std::vector<double> HiddenActivations(std::span<const TzlHashedFeature> AFeatures) const;
  std::vector<double> ClassProbabilities(std::span<const TzlHashedFeature> AFeatures) const;
  std::vector<double> ClassProbabilitiesOf(std::span<const TzlHashedFeature> AFeatures,
                                           const std::vector<double>& AHidden) const;
  void BackpropStep(std::span<const TzlHashedFeature> AFeatures, int32_t t, double eta);
  void Remember(const TzlHashedArray& AFeatures, int32_t t);
  // Takes over classes, weights and settings of a loaded model; keeps ring and generator.
  void TakeModel(TzlClassifier&& ALoaded);

  int32_t FDimension = 65536;
  int32_t FHidden = 0;
  std::vector<float> FW1;       // input i to unit j at i × FHidden + j
  std::vector<float> FB1;
  std::vector<std::string> FClasses;
  std::unordered_map<std::string, int32_t> FClassIndex;
  std::vector<double> FWeights;  // one row of Stride() values per class, bias last
  int64_t FSteps = 0;
  std::vector<TzlHashedArray> FMemFeatures;
  std::vector<int32_t> FMemClass;
  int32_t FMemCount = 0;
  int32_t FMemNext = 0;
  uint32_t FRnd = 0;
  double FLearningRate = 0.1;
  double FL2 = 0.000001;
  std::string FName;
  std::string FVersion;
};

// Encodes the largest weight changes from the base to the trained model (both JSON) as
// Base64 texts of little-endian 32-bit flat indexes and binary16 values. False when the
// shapes differ or nothing changed by 0.0001 or more. Invalid model JSON raises EzlError.
bool ZlBuildDelta(std::string_view ABaseJson, std::string_view ATrainedJson, int32_t AMaxEntries,
                  std::string& AIndexText, std::string& AValueText, int32_t& ACount, double& ANorm,
                  double AMaxNorm);
// Checks a delta against the base model and adds it; the result is the new model's JSON.
// A rejected delta gives false with the reason in AError and changes nothing. Invalid
// base JSON raises EzlError.
bool ZlApplyDelta(std::string_view ABaseJson, std::string_view AIndexText, std::string_view AValueText,
                  std::string_view ANewVersion, std::string& AResultJson, int32_t& ACount, std::string& AError,
                  double AMaxNorm);
// binary16 bit patterns: rounding half up in magnitude, overflow to ±65504, subnormals cut.
uint16_t ZlFloatToHalf(float AValue);
// Exponent 31 (infinity too) gives NaN.
float ZlHalfToFloat(uint16_t AHalf);

// Called after each example the adaptor learned.
using TzlLearnedEvent = std::function<void(TzlClassifier& AModel, const std::vector<TzlFeature>& AFeatures,
                                           const std::string& AClassName, double AWeight, const std::string& ASource)>;

// A classifier served as a learner. With AOwnsModel the adaptor frees the model; otherwise
// the caller keeps it alive at least as long as the adaptor.
class TzlClassifierLearner : public IzlLearner {
 public:
  TzlClassifierLearner(TzlClassifier* AModel, bool AOwnsModel, TzlLearnedEvent AOnLearned = {});
  ~TzlClassifierLearner() override;
  TzlClassifierLearner(const TzlClassifierLearner&) = delete;
  TzlClassifierLearner& operator=(const TzlClassifierLearner&) = delete;

  TzlPrediction Predict(const std::vector<TzlFeature>& AFeatures) override;
  // The source reaches only the callback; the callback is skipped when learning raises.
  void Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight,
             const std::string& ASource) override;
  std::vector<TzlContribution> Explain(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName) override;
  std::vector<std::string> ClassNames() override;
  // A model that knows at least one class.
  bool Ready() override;
  TzlClassifier* Model() const { return FModel; }

 private:
  TzlClassifier* FModel;  // freed here when FOwns
  bool FOwns;
  TzlLearnedEvent FOnLearned;
};
