/*
 * Learns online to sort weighted features into named classes, with softmax over either hashed
 * feature columns directly or one hidden layer of rectified units. Features are hashed to column
 * indices, turned into one score per class and then into probabilities; learning runs the same
 * forward pass and moves weights against the error. Class names, their index map and the weight
 * rows grow together, and a row ends with its bias. Hidden models also keep a ring of past
 * examples that single learning steps replay. Both loaders build a separate model and hand it over
 * only once everything has been read.
 */
#include "learn/zefLearn.Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Used when a caller or a JSON model asks for a dimension of 15 or less; the binary loader rejects
// such a value instead.
constexpr int32_t kDefaultDimension = 65536;
constexpr int32_t kMaxHidden = 1024;
// Past examples kept for replay by a hidden model; once the ring is full, a new one overwrites the
// oldest.
constexpr int32_t kRingSlots = 4096;
// A class whose error is smaller than this is skipped for the step, which also spares its weights
// the L2 decay.
constexpr double kMinGradient = 1e-9;
// Lower bound on a class score relative to the best score, so even a hopeless class keeps a
// probability above zero.
constexpr double kLogitFloor = -700;  // exp(-700) is still a normal double
// Factor on the learning rate after each epoch of Train: a rate of 0.1 runs the second epoch at
// 0.08 and the third at 0.064.
constexpr double kEpochDecay = 0.8;

// Model files arrive as downloads and shared seeds; the formats would allow a terabyte of
// weights. Each weight array of one model stays below this (lower while fuzzing).
#ifdef ZEF_FUZZING
constexpr int64_t kMaxLayerBytes = int64_t{16} << 20;
#else
constexpr int64_t kMaxLayerBytes = int64_t{256} << 20;
#endif

// Limits of the binary form.
constexpr int32_t kMinDimension = 16;
constexpr int32_t kMaxFileDimension = 1 << 24;
constexpr int32_t kMaxFileClasses = 10000;
constexpr int32_t kMaxTextBytes = 1 << 20;

// Not only the loaders raise these texts: the constructor uses the neuron and dimension messages
// for a shape that is too large, and AddClass uses the class message when the weight table would
// outgrow its limit.
const char* const kErrMagic = "zefLearn: keine Modelldatei (Kennung).";
const char* const kErrDimension = "zefLearn: Modelldatei beschädigt (Dimension).";
const char* const kErrClasses = "zefLearn: Modelldatei beschädigt (Klassen).";
const char* const kErrText = "zefLearn: Modelldatei beschädigt (Text).";
const char* const kErrHidden = "zefLearn: Modelldatei beschädigt (Neuronen).";
const char* const kErrLayer = "zefLearn: Modelldatei beschädigt (Schicht 1).";
const char* const kErrLayerRow = "zefLearn: Modelldatei beschädigt (Schicht 1, Zeile).";
const char* const kErrWeights = "zefLearn: Modelldatei beschädigt (Gewichte).";
const char* const kErrJson = "zefLearn: Modell-JSON ungültig.";
const char* const kErrJsonFormat = "zefLearn: Modell-JSON ohne Formatkennung.";
const char* const kFormatPrefix = "zefLearn/";

// The product is taken in 64 bits, since it can exceed 32. The default dimension with the most
// units, 65536 * 1024 * 4 bytes, is 268435456 and so just reaches the normal 256 MiB limit; one
// more column would fail.
bool HiddenLayerFits(int32_t dimension, int32_t hidden) {
  return int64_t{dimension} * hidden * int64_t{sizeof(float)} <= kMaxLayerBytes;
}

// Dividing the limit instead of multiplying rows by stride keeps a large row count from
// overflowing. With a stride of 65537, one row takes 524296 bytes, so 511 classes fit under 256
// MiB and a 512th does not.
bool ClassRowsFit(int64_t rows, int64_t stride) {
  return rows <= kMaxLayerBytes / (stride * int64_t{sizeof(double)});
}

// In 64 bits: a dimension of 2^31 - 1 is checked before it can be used.
int64_t StrideOf(int32_t dimension, int32_t hidden) { return int64_t{hidden > 0 ? hidden : dimension} + 1; }

// The shape checks of a new model, before anything is allocated.
void CheckShape(int32_t dimension, int32_t hidden, const char* hiddenMessage, const char* dimensionMessage) {
  // With no hidden units the product is 0 and this test passes; the next one then bounds a class
  // row, which is as long as the dimension plus the bias.
  if (!HiddenLayerFits(dimension, hidden)) throw EzlError(hiddenMessage);
  if (!ClassRowsFit(1, StrideOf(dimension, hidden))) throw EzlError(dimensionMessage);
}

// Little-endian writer of the binary form into one buffer.
class TLeBytes {
 public:
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    FOut.insert(FOut.end(), b, b + n);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U32(uint32_t v) {
    // Shifting bytes out one at a time gives the same file on any host byte order: 0x01020304 is
    // stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) FOut.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I64(int64_t v) {
    for (int i = 0; i < 8; ++i) FOut.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  void F32(float v) {
    uint32_t u;
    // Copying the bit pattern keeps the float exact and avoids the undefined behaviour of reading
    // it through a pointer of another type.
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    I64(static_cast<int64_t>(u));
  }
  // The byte length goes first as a 32-bit number, with no terminator, so a name may contain zero
  // bytes.
  void Text(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    Raw(s.data(), s.size());
  }
  size_t Size() const { return FOut.size(); }
  // Overwrites four bytes already in the buffer, so the position must be one where I32 put a
  // placeholder earlier; the buffer doesn't grow.
  void PatchI32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) FOut[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  TBytes& Bytes() { return FOut; }

 private:
  TBytes FOut;
};

// Rounding to 5 decimal places, ties to even (the default rounding mode of nearbyint).
double Round5(double v) { return std::nearbyint(v * 100000.0) / 100000.0; }

}  // namespace

// Little-endian reader over a stream; a short read raises the stream's EReadError.
struct TzlClassifier::TLoader {
  // Borrowed, not owned; reading goes on from wherever the stream stands.
  TStream& S;
  void Raw(void* p, int64_t n) { S.ReadBuffer(p, n); }
  uint32_t U32() {
    uint8_t b[4];
    Raw(b, 4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    // The low half is read in a statement of its own because the operands of | have no fixed
    // evaluation order, and swapped reads would exchange the halves.
    const uint64_t lo = U32();
    return lo | (uint64_t{U32()} << 32);
  }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  float F32() {
    const uint32_t u = U32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  double F64() {
    const uint64_t u = U64();
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  std::string Text() {
    const int32_t n = I32();
    // The length comes from the file, so it is checked before the string is allocated; a negative
    // one would turn into a huge size_t.
    if (n < 0 || n > kMaxTextBytes) throw EzlError(kErrText);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) Raw(s.data(), n);
    // Ill-formed bytes become U+FFFD, as everywhere else texts are decoded; two names that
    // differ only there are then the same name.
    return Utf8Sanitized(s);
  }
};

// ---------------------------------------------------------------------------------------
// Model state, prediction and the learning step

TzlClassifier::TzlClassifier(int32_t ADimension, int32_t AHidden) {
  // The dimension is raised to the default when too small, while the unit count is clamped: -3
  // units become 0, a linear model, and 5000 become 1024.
  FDimension = ADimension <= 15 ? kDefaultDimension : ADimension;
  FHidden = std::clamp(AHidden, 0, kMaxHidden);
  // Must come before InitHidden, which allocates dimension times units floats.
  CheckShape(FDimension, FHidden, kErrHidden, kErrDimension);
  FLearningRate = FHidden > 0 ? 0.05 : 0.1;
  FL2 = 0.000001;
  FVersion = std::string(kFormatPrefix) + "1";
  InitHidden();
}

TzlClassifier::~TzlClassifier() = default;

// First-layer weights start at zero and the unit biases at 0.01. The small positive bias makes
// every unit active at first, so errors can flow back through it; with a bias of 0 no unit would
// pass the h > 0 test in BackpropStep. The units begin alike, and it is the differing class
// weights from InitialWeight that let them drift apart. A linear model keeps both arrays empty.
void TzlClassifier::InitHidden() {
  FW1.clear();
  FB1.clear();
  if (FHidden >= 1) {
    FW1.assign(static_cast<size_t>(FDimension) * static_cast<size_t>(FHidden), 0.0f);
    FB1.assign(static_cast<size_t>(FHidden), 0.01f);
  }
}

// Gives a fixed starting weight from class and unit number, so equal models start equal without a
// random source. Class 0, unit 0 gives 112648, remainder 648, and (0.648 - 0.5) * 0.2 = 0.0296;
// unit 1 gives remainder 567 and 0.0134. Once the sum wraps to a negative value the remainder is
// negative too, so results lie between about -0.3 and 0.1.
double TzlClassifier::InitialWeight(int32_t c, int32_t j, int32_t AHidden) {
  if (AHidden <= 0) return 0;
  // 32-bit wrap-around in unsigned arithmetic; signed overflow would be undefined.
  const uint32_t u = static_cast<uint32_t>(j) * 7919u + static_cast<uint32_t>(c) * 104729u + 112648u;
  const auto v = static_cast<int32_t>(u);
  const int32_t r = v % 1000;  // truncating, with the sign of v
  return (r / 1000.0 - 0.5) * 0.2;
}

int32_t TzlClassifier::ClassIndex(const std::string& AClassName) const {
  const auto it = FClassIndex.find(AClassName);
  return it == FClassIndex.end() ? -1 : it->second;
}

// Empty and known names are ignored without error, so callers can add freely. A new class gets the
// next index, which is also its row number in FWeights; rows are only appended, so existing
// indices stay valid.
void TzlClassifier::AddClass(const std::string& AClassName) {
  if (AClassName.empty() || FClassIndex.count(AClassName)) return;
  const int32_t s = Stride();
  // Checked before anything changes, so a refused class leaves names, index map and weights in
  // step.
  if (!ClassRowsFit(int64_t{ClassCount()} + 1, s)) throw EzlError(kErrClasses);
  const auto c = static_cast<int32_t>(FClasses.size());
  FClasses.push_back(AClassName);
  FClassIndex.emplace(AClassName, c);
  FWeights.resize(FWeights.size() + static_cast<size_t>(s), 0.0);
  // Taken after the resize, which may move the whole table. The bias behind the unit weights stays
  // 0, and a linear row stays all zero.
  double* row = FWeights.data() + static_cast<size_t>(c) * static_cast<size_t>(s);
  for (int32_t j = 0; j < FHidden; ++j) row[j] = InitialWeight(c, j, FHidden);
}

// Computes max(0, bias + sum of weight * value) for each unit, in double although the layer is
// stored as float. An index that occurs twice counts twice. Without hidden units the result is
// empty.
std::vector<double> TzlClassifier::HiddenActivations(std::span<const TzlHashedFeature> AFeatures) const {
  std::vector<double> h(FB1.begin(), FB1.end());
  const size_t hidden = static_cast<size_t>(FHidden);
  // Features outer, units inner: each unit still sums its features in the given order.
  const size_t n = AFeatures.size();
  for (size_t i = 0; i < n; ++i) {
    const TzlHashedFeature& f = AFeatures[i];
    // Rows lie scattered over the whole layer: fetch the next row while this one is summed.
    if (i + 1 < n && AFeatures[i + 1].Index >= 0 && AFeatures[i + 1].Index < FDimension) {
      const char* next = reinterpret_cast<const char*>(FW1.data() + static_cast<size_t>(AFeatures[i + 1].Index) * hidden);
      // Steps by 64 bytes, a common cache line size, to cover the whole row.
      for (size_t b = 0; b < hidden * sizeof(float); b += 64) __builtin_prefetch(next + b);
    }
    if (f.Index < 0 || f.Index >= FDimension) continue;
    const float* w = FW1.data() + static_cast<size_t>(f.Index) * hidden;
    for (size_t j = 0; j < hidden; ++j) h[j] += static_cast<double>(w[j]) * f.Value;
  }
  for (double& v : h)
    if (v < 0) v = 0;
  return h;
}

// Softmax over one linear score per class. AHidden must hold FHidden activations when there is a
// hidden layer and is ignored otherwise; AFeatures matter only in the linear case. BackpropStep
// calls this directly, so it can reuse the activations it needs anyway.
std::vector<double> TzlClassifier::ClassProbabilitiesOf(std::span<const TzlHashedFeature> AFeatures,
                                                        const std::vector<double>& AHidden) const {
  const size_t n = FClasses.size();
  std::vector<double> p(n);
  if (n == 0) return p;
  const size_t s = static_cast<size_t>(Stride());
  for (size_t c = 0; c < n; ++c) {
    const double* row = FWeights.data() + c * s;
    double z;
    if (FHidden > 0) {
      z = row[FHidden];
      for (int32_t j = 0; j < FHidden; ++j) z += row[j] * AHidden[static_cast<size_t>(j)];
    } else {
      z = row[FDimension];
      for (const auto& f : AFeatures)
        if (f.Index >= 0 && f.Index < FDimension) z += row[f.Index] * f.Value;
    }
    p[c] = z;
  }
  double m = -1e300;
  for (double z : p) m = std::max(m, z);
  double total = 0;
  for (double& v : p) {
    // Subtracting the largest score first keeps exp from overflowing, and the best class gets
    // exp(0) = 1. Scores 2 and 0 become 1 and 0.135, and after division by 1.135 about 0.881 and
    // 0.119.
    v = std::exp(std::max(kLogitFloor, v - m));
    total += v;
  }
  if (total > 0)
    for (double& v : p) v /= total;
  return p;
}

std::vector<double> TzlClassifier::ClassProbabilities(std::span<const TzlHashedFeature> AFeatures) const {
  if (FHidden > 0) return ClassProbabilitiesOf(AFeatures, HiddenActivations(AFeatures));
  return ClassProbabilitiesOf(AFeatures, {});
}

// Returns all classes sorted by falling probability, with the first one repeated as Best and
// Confidence. A model without classes returns a default result with no scores.
TzlPrediction TzlClassifier::PredictHashed(std::span<const TzlHashedFeature> AFeatures) const {
  TzlPrediction r;
  if (FClasses.empty()) return r;
  const std::vector<double> p = ClassProbabilities(AFeatures);
  r.Scores.reserve(p.size());
  for (size_t c = 0; c < p.size(); ++c) r.Scores.push_back(TzlClassScore{FClasses[c], p[c]});
  // Equal probabilities keep class order, so an untrained model names its first class.
  std::stable_sort(r.Scores.begin(), r.Scores.end(),
                   [](const TzlClassScore& a, const TzlClassScore& b) { return a.Probability > b.Probability; });
  r.Best = r.Scores.front().ClassName;
  r.Confidence = r.Scores.front().Probability;
  return r;
}

TzlPrediction TzlClassifier::Predict(const std::vector<TzlFeature>& AFeatures) const {
  const auto hashed = ZlHashFeatures(AFeatures, FDimension);
  return PredictHashed(hashed);
}

// One gradient step for class index t, for hidden models only. The forward pass finishes before
// any weight changes, so all classes are corrected against the same probabilities. The class rows
// are updated first while d gathers the error for each unit; then d moves the biases and the
// first-layer rows of the features present.
void TzlClassifier::BackpropStep(std::span<const TzlHashedFeature> AFeatures, int32_t t, double eta) {
  const std::vector<double> h = HiddenActivations(AFeatures);
  const std::vector<double> p = ClassProbabilitiesOf(AFeatures, h);
  const size_t hidden = static_cast<size_t>(FHidden);
  const size_t s = static_cast<size_t>(Stride());
  std::vector<double> d(hidden, 0.0);
  for (size_t c = 0; c < p.size(); ++c) {
    // The error is probability minus target. If the true class has 0.7, g is -0.3 and its weights
    // rise; a wrong class at 0.2 has g = 0.2 and its weights fall.
    const double g = p[c] - (static_cast<int32_t>(c) == t ? 1.0 : 0.0);
    if (std::abs(g) < kMinGradient) continue;
    double* row = FWeights.data() + c * s;
    for (size_t j = 0; j < hidden; ++j) {
      // Has to read row[j] before the next statement changes it, as the error flows back through
      // the weight used in the forward pass. A unit cut to 0 passes nothing back.
      if (h[j] > 0) d[j] += row[j] * g;
      row[j] = row[j] * (1 - eta * FL2) - eta * g * h[j];
    }
    // The bias moves by the error alone, without L2 decay.
    row[hidden] -= eta * g;
  }
  for (size_t j = 0; j < hidden; ++j)
    if (d[j] != 0) FB1[j] = static_cast<float>(FB1[j] - eta * d[j]);
  // Features outer, units inner: each weight still sees its updates in feature order.
  for (const auto& f : AFeatures) {
    if (f.Index < 0 || f.Index >= FDimension) continue;
    float* w = FW1.data() + static_cast<size_t>(f.Index) * hidden;
    // Decay here reaches only rows of features in this example; other rows are left alone, so a
    // step costs time by the number of features and not by the dimension.
    for (size_t j = 0; j < hidden; ++j)
      if (d[j] != 0) w[j] = static_cast<float>(w[j] * (1 - eta * FL2) - eta * d[j] * f.Value);
  }
}

// Stores the example in a ring that is allocated on first use, so a linear model never pays for
// it. The feature array is shared, not copied. FMemNext is the slot to write, and FMemCount stops
// at 4096, after which the oldest entry is replaced.
void TzlClassifier::Remember(const TzlHashedArray& AFeatures, int32_t t) {
  if (FMemFeatures.size() < static_cast<size_t>(kRingSlots)) {
    FMemFeatures.resize(kRingSlots);
    FMemClass.resize(kRingSlots);
  }
  FMemFeatures[static_cast<size_t>(FMemNext)] = AFeatures;
  FMemClass[static_cast<size_t>(FMemNext)] = t;
  FMemNext = (FMemNext + 1) % kRingSlots;
  if (FMemCount < kRingSlots) ++FMemCount;
}

// Linear congruential generator that advances the caller's seed in place, so the same seed gives
// the same sequence. The low 8 bits are dropped because in such a generator with a power-of-two
// modulus they repeat after short periods. From seed 0 with a count of 10, the seed becomes
// 1013904223, shifted 3960563, and the result is 3. A count of 0 or less yields 0.
int32_t TzlClassifier::NextRandom(uint32_t& ASeed, int32_t ACount) {
  ASeed = ASeed * 1664525u + 1013904223u;
  if (ACount <= 0) ACount = 1;
  return static_cast<int32_t>((ASeed >> 8) % static_cast<uint32_t>(ACount));
}

void TzlClassifier::LearnHashed(std::vector<TzlHashedFeature> AFeatures, const std::string& AClassName,
                                double AWeight) {
  // Moves the features into a shared array, so the replay ring can keep them without another copy.
  LearnHashed(std::make_shared<const std::vector<TzlHashedFeature>>(std::move(AFeatures)), AClassName, AWeight);
}

// Learns one example at FLearningRate times AWeight. Linear models update class rows here; hidden
// ones take a backpropagation step and then replay up to two remembered examples, so that new
// input doesn't quickly wipe out older learning. A null array counts as an example without
// features, which still moves the biases.
void TzlClassifier::LearnHashed(const TzlHashedArray& AFeatures, const std::string& AClassName, double AWeight) {
  if (AClassName.empty()) return;
  // Happens before the weight is looked at, so an example of weight 0 still registers its class
  // but changes no weights and counts no step.
  AddClass(AClassName);
  const int32_t t = ClassIndex(AClassName);
  // std::max(0.0, NaN) is 0: a weight that is no number teaches nothing.
  const double eta = FLearningRate * std::max(0.0, AWeight);
  if (!(eta > 0)) return;
  static const std::vector<TzlHashedFeature> kNone;
  const std::vector<TzlHashedFeature>& features = AFeatures ? *AFeatures : kNone;
  if (FHidden == 0) {
    // Computed once before the loop; taking fresh probabilities after each row would mix old and
    // new weights.
    const std::vector<double> p = ClassProbabilities(features);
    const size_t s = static_cast<size_t>(Stride());
    for (size_t c = 0; c < p.size(); ++c) {
      const double g = p[c] - (static_cast<int32_t>(c) == t ? 1.0 : 0.0);
      if (std::abs(g) < kMinGradient) continue;
      double* row = FWeights.data() + c * s;
      for (const auto& f : features) {
        if (f.Index < 0 || f.Index >= FDimension) continue;
        row[f.Index] = row[f.Index] * (1 - eta * FL2) - eta * g * f.Value;
      }
      row[FDimension] -= eta * g;
    }
  } else {
    BackpropStep(features, t, eta);
    if (FMemCount > 0) {
      for (int rehearsal = 0; rehearsal < 2; ++rehearsal) {
        const auto k = static_cast<size_t>(NextRandom(FRnd, FMemCount));
        // Replay runs at the plain learning rate, whatever weight the example first came with.
        if (FMemFeatures[k]) BackpropStep(*FMemFeatures[k], FMemClass[k], FLearningRate);
      }
    }
    // Stored after the replay, so the example just learned can't be drawn in its own step. A null
    // array is stored as an empty one, so its slot still counts as filled.
    Remember(AFeatures ? AFeatures : std::make_shared<const std::vector<TzlHashedFeature>>(), t);
  }
  ++FSteps;
}

void TzlClassifier::Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName, double AWeight) {
  LearnHashed(ZlHashFeatures(AFeatures, FDimension), AClassName, AWeight);
}

// ---------------------------------------------------------------------------------------
// Training, evaluation, explanation

void TzlClassifier::Train(std::span<const TzlExample> AExamples, int32_t AEpochs, uint32_t ASeed) {
  if (AExamples.empty()) return;
  // All classes are added up front, so every step already weighs the true class against the full
  // set and the class order follows the examples, not the shuffle.
  for (const auto& e : AExamples) AddClass(e.ClassName);
  std::vector<TzlHashedArray> hashed;
  hashed.reserve(AExamples.size());
  for (const auto& e : AExamples)
    hashed.push_back(std::make_shared<const std::vector<TzlHashedFeature>>(ZlHashFeatures(e.Features, FDimension)));
  const auto n = static_cast<int32_t>(std::min<size_t>(AExamples.size(), INT32_MAX));
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  uint32_t state = ASeed;
  const int32_t epochs = AEpochs <= 0 ? 1 : AEpochs;

  // The caller's rate comes back also when a step raises.
  struct TRateGuard {
    double& Rate;
    double Saved;
    ~TRateGuard() { Rate = Saved; }
  } guard{FLearningRate, FLearningRate};

  for (int32_t epoch = 1; epoch <= epochs; ++epoch) {
    // Fisher-Yates shuffle: position i swaps with a random one from 0 to i. The order isn't reset
    // between epochs, so each shuffle starts from the last.
    for (int32_t i = n - 1; i >= 1; --i) {
      const int32_t j = NextRandom(state, i + 1);
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    }
    for (const int32_t k : order) {
      const TzlExample& e = AExamples[static_cast<size_t>(k)];
      const TzlHashedArray& f = hashed[static_cast<size_t>(k)];
      if (FHidden == 0) {
        LearnHashed(f, e.ClassName, e.Weight);
        continue;
      }
      const int32_t t = ClassIndex(e.ClassName);
      // Skips examples with an empty class name, which AddClass ignored, and weights that are
      // zero, negative or not a number.
      if (t < 0 || !(e.Weight > 0)) continue;
      // Calls the step directly and not through LearnHashed, because the epochs already repeat the
      // examples and replay would add to that.
      BackpropStep(*f, t, FLearningRate * e.Weight);
      // Only in the first epoch, so several epochs don't fill the ring with repeats of the same
      // examples.
      if (epoch == 1) Remember(f, t);
      ++FSteps;
    }
    FLearningRate *= kEpochDecay;
  }
}

// Share of examples whose best class is the expected one, between 0 and 1; 3 right out of 4 give
// 0.75. No examples give 0, and example weights play no part.
double TzlClassifier::Evaluate(std::span<const TzlExample> AExamples) const {
  if (AExamples.empty()) return 0;
  size_t right = 0;
  for (const auto& e : AExamples)
    if (Predict(e.Features).Best == e.ClassName) ++right;
  return static_cast<double>(right) / static_cast<double>(AExamples.size());
}

// Shows how much each feature adds to the raw score of one class, before softmax and without the
// bias, largest magnitude first. An unknown class gives an empty list. The code pairs hashed[i]
// with AFeatures[i], so it depends on the hash function returning one entry per feature in the
// same order.
std::vector<TzlContribution> TzlClassifier::Explain(const std::vector<TzlFeature>& AFeatures,
                                                    const std::string& AClassName) const {
  std::vector<TzlContribution> rows;
  const int32_t c = ClassIndex(AClassName);
  if (c < 0) return rows;
  const size_t s = static_cast<size_t>(Stride());
  const double* row = FWeights.data() + static_cast<size_t>(c) * s;
  const auto hashed = ZlHashFeatures(AFeatures, FDimension);
  std::vector<double> h;
  if (FHidden > 0) h = HiddenActivations(hashed);
  rows.reserve(AFeatures.size());
  for (size_t i = 0; i < AFeatures.size(); ++i) {
    const size_t idx = static_cast<size_t>(hashed[i].Index);
    double weight = 0;
    if (FHidden == 0) {
      weight = row[idx];
    } else {
      const float* w = FW1.data() + idx * static_cast<size_t>(FHidden);
      // Sums the paths through active units only; a unit cut to 0 has no effect on the score.
      // First-layer weights 0.5 and -0.2 with class weights 0.4 and 0.3 give 0.2 - 0.06 = 0.14,
      // and a feature value of 2 then contributes 0.28.
      for (int32_t j = 0; j < FHidden; ++j)
        if (h[static_cast<size_t>(j)] > 0) weight += static_cast<double>(w[j]) * row[j];
    }
    rows.push_back(TzlContribution{AFeatures[i].Key, AFeatures[i].Value, weight, AFeatures[i].Value * weight});
  }
  // Equal magnitudes keep input order.
  std::stable_sort(rows.begin(), rows.end(), [](const TzlContribution& a, const TzlContribution& b) {
    return std::abs(a.Contribution) > std::abs(b.Contribution);
  });
  return rows;
}

// Forgets what the weights learned but keeps the classes and their order, the name, the version
// and the rates. The class rows of a hidden model get their starting values back, because all-zero
// rows would send no error to the first layer and leave its units alike.
void TzlClassifier::Reset() {
  std::fill(FWeights.begin(), FWeights.end(), 0.0);
  if (FHidden > 0) {
    InitHidden();
    const size_t s = static_cast<size_t>(Stride());
    for (int32_t c = 0; c < ClassCount(); ++c)
      for (int32_t j = 0; j < FHidden; ++j)
        FWeights[static_cast<size_t>(c) * s + static_cast<size_t>(j)] = InitialWeight(c, j, FHidden);
  }
  FSteps = 0;
}

// Copies by way of the binary form, so the copy has what that form holds: shape, classes, weights,
// rates, step count and texts, but not the replay ring.
std::unique_ptr<TzlClassifier> TzlClassifier::Clone() const {
  auto copy = std::make_unique<TzlClassifier>(FDimension, FHidden);
  copy->LoadFromBytes(SaveToBytes());
  return copy;
}

// Last step of both loaders. Shape and arrays have to change hands together, since row offsets are
// computed from FDimension and FHidden.
void TzlClassifier::TakeModel(TzlClassifier&& ALoaded) {
  FDimension = ALoaded.FDimension;
  FHidden = ALoaded.FHidden;
  FW1 = std::move(ALoaded.FW1);
  FB1 = std::move(ALoaded.FB1);
  FClasses = std::move(ALoaded.FClasses);
  FClassIndex = std::move(ALoaded.FClassIndex);
  FWeights = std::move(ALoaded.FWeights);
  FSteps = ALoaded.FSteps;
  FLearningRate = ALoaded.FLearningRate;
  FL2 = ALoaded.FL2;
  FName = std::move(ALoaded.FName);
  FVersion = std::move(ALoaded.FVersion);
}

// ---------------------------------------------------------------------------------------
// Binary form

void TzlClassifier::SaveToStream(TStream& AStream) const {
  TLeBytes w;
  w.Raw(FHidden > 0 ? "ZLM2" : "ZLM1", 4);
  w.I32(FDimension);
  w.I32(ClassCount());
  w.I64(FSteps);
  w.F64(FLearningRate);
  w.F64(FL2);
  w.Text(FName);
  w.Text(FVersion);
  const size_t hidden = static_cast<size_t>(FHidden);
  if (FHidden > 0) {
    w.I32(FHidden);
    for (float b : FB1) w.F32(b);
    // Counts go in front of their rows: a place is kept and filled in afterwards.
    const size_t countAt = w.Size();
    w.I32(0);
    int32_t rows = 0;
    for (int32_t i = 0; i < FDimension; ++i) {
      const float* row = FW1.data() + static_cast<size_t>(i) * hidden;
      // Only rows of features seen in learning normally differ from zero, so skipping the others
      // keeps the file small. Each written row carries its index because of the gaps.
      if (std::all_of(row, row + hidden, [](float v) { return v == 0; })) continue;
      w.I32(i);
      for (size_t j = 0; j < hidden; ++j) w.F32(row[j]);
      ++rows;
    }
    w.PatchI32(countAt, rows);
  }
  const size_t s = static_cast<size_t>(Stride());
  for (size_t c = 0; c < FClasses.size(); ++c) {
    w.Text(FClasses[c]);
    const size_t countAt = w.Size();
    w.I32(0);
    int32_t entries = 0;
    const double* row = FWeights.data() + c * s;
    // Runs over the whole stride, so the bias is written too, as the last column.
    for (size_t j = 0; j < s; ++j) {
      if (row[j] == 0) continue;
      w.I32(static_cast<int32_t>(j));
      w.F64(row[j]);
      ++entries;
    }
    w.PatchI32(countAt, entries);
  }
  AStream.WriteBytes(w.Bytes());
}

TBytes TzlClassifier::SaveToBytes() const {
  TMemoryStream ms;
  SaveToStream(ms);
  return ms.TakeBytes();
}

// Reads what SaveToStream wrote and checks each count and index before it sizes or addresses
// memory. Any failure raises before TakeModel.
void TzlClassifier::LoadFromStream(TStream& AStream) {
  TLoader r{AStream};
  char magic[4];
  r.Raw(magic, 4);
  const bool zlm2 = std::memcmp(magic, "ZLM2", 4) == 0;
  if (!zlm2 && std::memcmp(magic, "ZLM1", 4) != 0) throw EzlError(kErrMagic);
  // Loaded aside and taken over at the end: a damaged file leaves this model intact.
  TzlClassifier m;
  m.FDimension = r.I32();
  if (m.FDimension < kMinDimension || m.FDimension > kMaxFileDimension) throw EzlError(kErrDimension);
  const int32_t classCount = r.I32();
  if (classCount < 0 || classCount > kMaxFileClasses) throw EzlError(kErrClasses);
  m.FSteps = r.I64();
  m.FLearningRate = r.F64();
  m.FL2 = r.F64();
  m.FName = r.Text();
  m.FVersion = r.Text();
  m.FHidden = 0;
  if (zlm2) {
    m.FHidden = r.I32();
    if (m.FHidden < 1 || m.FHidden > kMaxHidden) throw EzlError(kErrHidden);
  }
  // The separate limits aren't enough: 16777216 columns with 1024 units pass both, yet would need
  // 64 GiB. The combined size has to be checked before InitHidden allocates.
  CheckShape(m.FDimension, m.FHidden, kErrHidden, kErrDimension);
  const int32_t s = m.Stride();
  if (!ClassRowsFit(classCount, s)) throw EzlError(kErrClasses);
  m.InitHidden();
  if (zlm2) {
    const size_t hidden = static_cast<size_t>(m.FHidden);
    for (float& b : m.FB1) b = r.F32();
    const int32_t rows = r.I32();
    // Rows can't outnumber columns, which bounds the loop by the dimension already checked.
    if (rows < 0 || rows > m.FDimension) throw EzlError(kErrLayer);
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t i = r.I32();
      if (i < 0 || i >= m.FDimension) throw EzlError(kErrLayerRow);
      float* row = m.FW1.data() + static_cast<size_t>(i) * hidden;
      for (size_t j = 0; j < hidden; ++j) row[j] = r.F32();
    }
  }
  // The class count was checked against the size limit above, so this can reserve the whole table,
  // and AddClass doesn't have to move it for each class.
  m.FWeights.reserve(static_cast<size_t>(classCount) * static_cast<size_t>(s));
  for (int32_t k = 0; k < classCount; ++k) {
    const std::string name = r.Text();
    // A nameless or repeated class would leave a block without its own row.
    if (name.empty() || m.FClassIndex.count(name)) throw EzlError(kErrClasses);
    m.AddClass(name);
    // Row k belongs to this class only because the check above refuses names that AddClass would
    // skip.
    double* row = m.FWeights.data() + static_cast<size_t>(k) * static_cast<size_t>(s);
    const int32_t entries = r.I32();
    if (entries < 0 || entries > s) throw EzlError(kErrWeights);
    for (int32_t e = 0; e < entries; ++e) {
      const int32_t j = r.I32();
      const double v = r.F64();
      // Index and value are both read before the test, so an entry with a column out of range is
      // dropped and the next one is still read from the right place.
      if (j >= 0 && j < s) row[j] = v;
    }
  }
  TakeModel(std::move(m));
}

void TzlClassifier::LoadFromBytes(std::span<const uint8_t> ABytes) {
  TBytesReadStream in(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  LoadFromStream(in);
}

// ---------------------------------------------------------------------------------------
// JSON form

std::string TzlClassifier::ToJson() const {
  TJsonWriter w(TJsonWriteOptions{0, true});
  w.BeginObject();
  w.Key("format");
  w.String(std::string(kFormatPrefix) + "1");
  w.Key("name");
  w.String(FName);
  w.Key("version");
  w.String(FVersion);
  w.Key("dimension");
  w.Integer(FDimension);
  w.Key("hidden");
  w.Integer(FHidden);
  w.Key("steps");
  w.Integer(FSteps);
  w.Key("learning_rate");
  w.Number(FLearningRate);
  w.Key("l2");
  w.Number(FL2);
  w.Key("classes");
  w.BeginArray();
  for (const auto& c : FClasses) w.String(c);
  w.EndArray();
  const size_t hidden = static_cast<size_t>(FHidden);
  if (FHidden > 0) {
    w.Key("b1");
    w.BeginArray();
    for (float b : FB1) w.Number(Round5(b));
    w.EndArray();
    w.Key("w1");
    w.BeginObject();
    for (int32_t i = 0; i < FDimension; ++i) {
      const float* row = FW1.data() + static_cast<size_t>(i) * hidden;
      if (std::all_of(row, row + hidden, [](float v) { return v == 0; })) continue;
      w.Key(std::to_string(i));
      w.BeginArray();
      for (size_t j = 0; j < hidden; ++j) w.Number(Round5(row[j]));
      w.EndArray();
    }
    w.EndObject();
  }
  w.Key("weights");
  w.BeginObject();
  const size_t s = static_cast<size_t>(Stride());
  for (size_t c = 0; c < FClasses.size(); ++c) {
    w.Key(FClasses[c]);
    w.BeginObject();
    const double* row = FWeights.data() + c * s;
    for (size_t j = 0; j < s; ++j) {
      if (row[j] == 0) continue;
      w.Key(std::to_string(j));
      w.Number(row[j]);
    }
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  return w.TakeText();
}

namespace {

// A member name that is a decimal integer from 0 to below the limit.
bool IndexName(const std::string& name, int32_t limit, int32_t& out) {
  return TryStrToInt(name, out) && out >= 0 && out < limit;
}

float HiddenWeightOf(const TJsonValue& v) {
  // A non-number in the hidden layer stops the load, whereas a non-number among the class weights
  // is passed over.
  if (!v.IsNumber()) throw EInvalidCast("Ungültige Typumwandlung");
  return static_cast<float>(v.AsNumber());
}

}  // namespace

// More forgiving than the binary loader: missing or unusable settings fall back to defaults, and
// entries with unknown or out-of-range names are ignored. Invalid JSON, a wrong format mark, an
// oversized shape or a non-number in the hidden layer raises, and this model then stays as it was.
void TzlClassifier::LoadFromJson(std::string_view AJson) {
  TJsonValue root;
  if (!JsonTryParse(AJson, root) || !root.IsObject()) throw EzlError(kErrJson);
  // Only the prefix is compared, so the number after the slash isn't checked.
  if (!StartsStr(kFormatPrefix, ZpJsonStr(root, "format"))) throw EzlError(kErrJsonFormat);

  TzlClassifier m;
  const auto member = [&root](const char* name) { return root.Member(name); };
  int32_t dimension = kDefaultDimension;
  if (const auto* v = member("dimension"); !v || !v->TryGetInt32(dimension)) dimension = kDefaultDimension;
  m.FDimension = dimension <= 15 ? kDefaultDimension : dimension;
  if (const auto* v = member("name")) m.FName = v->Text();
  if (const auto* v = member("version")) m.FVersion = v->Text();
  if (const auto* v = member("steps"); !v || !v->TryGetInt64(m.FSteps)) m.FSteps = 0;
  if (const auto* v = member("learning_rate"); !v || !v->TryGetDouble(m.FLearningRate)) m.FLearningRate = 0.1;
  if (const auto* v = member("l2"); !v || !v->TryGetDouble(m.FL2)) m.FL2 = 0.000001;
  int64_t hidden = 0;
  // Read as 64 bits and then clamped, so an oversized number ends at 1024 units and is not
  // discarded; a negative one means no hidden layer.
  if (const auto* v = member("hidden"); !v || !v->TryGetInt64(hidden)) hidden = 0;
  m.FHidden = static_cast<int32_t>(std::clamp<int64_t>(hidden, 0, kMaxHidden));
  CheckShape(m.FDimension, m.FHidden, kErrJson, kErrJson);
  m.InitHidden();

  if (const auto* classes = member("classes"); classes && classes->IsArray()) {
    try {
      // Empty and repeated names are skipped by AddClass, so a class index can be lower than its
      // place in this array. That is why the weights below are found by name and not by position.
      for (size_t i = 0; i < classes->Count(); ++i) m.AddClass(classes->Item(i).Text());
    } catch (const EzlError&) {
      throw EzlError(kErrJson);  // more classes than the model limit
    }
  }
  const size_t h = static_cast<size_t>(m.FHidden);
  if (m.FHidden > 0) {
    if (const auto* b1 = member("b1"); b1 && b1->IsArray()) {
      // A list that is too short leaves the remaining biases at their starting value, and surplus
      // entries are ignored.
      const size_t n = std::min(b1->Count(), h);
      for (size_t k = 0; k < n; ++k) m.FB1[k] = HiddenWeightOf(b1->Item(k));
    }
    if (const auto* w1 = member("w1"); w1 && w1->IsObject()) {
      for (size_t r = 0; r < w1->Count(); ++r) {
        int32_t i = 0;
        const TJsonValue& row = w1->Item(r);
        if (!IndexName(w1->Name(r), m.FDimension, i) || !row.IsArray()) continue;
        const size_t n = std::min(row.Count(), h);
        for (size_t k = 0; k < n; ++k) m.FW1[static_cast<size_t>(i) * h + k] = HiddenWeightOf(row.Item(k));
      }
    }
  }
  if (const auto* weights = member("weights"); weights && weights->IsObject()) {
    // The first member of each name, found once: a linear search per class would be
    // quadratic in the number of classes.
    std::unordered_map<std::string_view, size_t> byName;
    byName.reserve(weights->Count());
    // emplace keeps an existing key, so the first of several members with the same name wins.
    for (size_t i = 0; i < weights->Count(); ++i) byName.emplace(weights->Name(i), i);
    const int32_t s = m.Stride();
    for (int32_t c = 0; c < m.ClassCount(); ++c) {
      const auto it = byName.find(m.FClasses[static_cast<size_t>(c)]);
      // A class without weights in the file keeps the starting row AddClass gave it.
      if (it == byName.end()) continue;
      const TJsonValue& entries = weights->Item(it->second);
      double* row = m.FWeights.data() + static_cast<size_t>(c) * static_cast<size_t>(s);
      // If the entry isn't an object, the loop ends before its first pass and the row stays as it
      // was.
      for (size_t e = 0; e < entries.Count() && entries.IsObject(); ++e) {
        int32_t j = 0;
        if (IndexName(entries.Name(e), s, j) && entries.Item(e).IsNumber()) row[j] = entries.Item(e).AsNumber();
      }
    }
  }
  TakeModel(std::move(m));
}

// ---------------------------------------------------------------------------------------
// Learner adaptor

TzlClassifierLearner::TzlClassifierLearner(TzlClassifier* AModel, bool AOwnsModel, TzlLearnedEvent AOnLearned)
    : FModel(AModel), FOwns(AOwnsModel), FOnLearned(std::move(AOnLearned)) {}

// The model is deleted only if ownership was passed in; otherwise it has to outlive this adaptor.
TzlClassifierLearner::~TzlClassifierLearner() {
  if (FOwns) delete FModel;
}

// Without a model the adaptor answers with empty results and raises nothing, here and in the
// methods below.
TzlPrediction TzlClassifierLearner::Predict(const std::vector<TzlFeature>& AFeatures) {
  return FModel ? FModel->Predict(AFeatures) : TzlPrediction{};
}

void TzlClassifierLearner::Learn(const std::vector<TzlFeature>& AFeatures, const std::string& AClassName,
                                 double AWeight, const std::string& ASource) {
  if (!FModel) return;
  FModel->Learn(AFeatures, AClassName, AWeight);
  // Called after the model has learned, so the handler sees the updated state. It also runs when
  // the model ignored the example, for instance for a weight of 0.
  if (FOnLearned) FOnLearned(*FModel, AFeatures, AClassName, AWeight, ASource);
}

std::vector<TzlContribution> TzlClassifierLearner::Explain(const std::vector<TzlFeature>& AFeatures,
                                                           const std::string& AClassName) {
  return FModel ? FModel->Explain(AFeatures, AClassName) : std::vector<TzlContribution>{};
}

std::vector<std::string> TzlClassifierLearner::ClassNames() {
  return FModel ? FModel->ClassNames() : std::vector<std::string>{};
}

// A model with no classes yet counts as not ready, because its predictions would be empty.
bool TzlClassifierLearner::Ready() { return FModel && FModel->ClassCount() > 0; }
