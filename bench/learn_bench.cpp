// The classifier: training 10,000 examples of 200 features for 5 epochs, single learning
// steps, and 100,000 predictions, for the linear model and a hidden layer of 64 units.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "learn/zefLearn.Model.h"

namespace {

// Builds a fixed set of labelled examples and times training, single learning steps, prediction,
// and saving and loading with it. The set is made once, on the first call of SharedExamples, and
// reused by the benchmarks after that; TrainedHidden does the same with one trained model. Callers
// fetch both before their timing loops, so generating examples and preparing that model stay out
// of the figures. For the first three benchmarks the argument is the size of the hidden layer, 0
// or 64; for the two file formats it chooses saving (0) or loading (1).
constexpr int kExamples = 10000;
constexpr int kFeatures = 200;
constexpr int kClasses = 10;
constexpr int kEpochs = 5;
constexpr int kPredictions = 100000;

// Words drawn from a 20,000-word vocabulary; each class prefers its own tenth of it, so
// the model has something to learn.
std::vector<TzlExample> Examples() {
  std::vector<TzlExample> ex;
  ex.reserve(kExamples);
  uint32_t state = 2024;
  // The state wraps modulo 2^32 by unsigned arithmetic. The shift drops the low 8 bits, which
  // repeat after short periods in a generator of this kind and would show up in the remainder.
  const auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int i = 0; i < kExamples; ++i) {
    const int cls = i % kClasses;
    TzlExample e;
    e.ClassName = "klasse" + std::to_string(cls);
    e.Weight = 1;
    e.Features.reserve(kFeatures);
    for (int f = 0; f < kFeatures; ++f) {
      // Even features come from the class's own 2,000 words, odd ones from the whole vocabulary.
      // Class 3 draws its even words from 6000 to 7999, so at least 100 of the 200 features point
      // to the class.
      const uint32_t word = f % 2 ? next(20000) : cls * 2000 + next(2000);
      e.Features.push_back(ZlFeature("wort:" + std::to_string(word), 1.0));
    }
    ex.push_back(std::move(e));
  }
  return ex;
}

const std::vector<TzlExample>& SharedExamples() {
  static const std::vector<TzlExample> ex = Examples();
  return ex;
}

void BM_Train(benchmark::State& state) {
  const auto& ex = SharedExamples();
  for (auto _ : state) {
    // A new model per iteration, since a second run on a trained one would measure a different
    // workload.
    TzlClassifier m(65536, static_cast<int32_t>(state.range(0)));
    m.Train(ex, kEpochs, 7);
    benchmark::DoNotOptimize(m.Steps());
  }
  // 10,000 examples times 5 epochs: 50,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * kExamples * kEpochs);
  state.SetLabel("examples");
}
BENCHMARK(BM_Train)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);

// Online learning: hashing, the step and, for the hidden layer, two rehearsals.
void BM_LearnStep(benchmark::State& state) {
  const auto& ex = SharedExamples();
  TzlClassifier m(65536, static_cast<int32_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    // The model keeps learning across iterations, and the index starts over after 10,000 examples.
    const TzlExample& e = ex[i++ % ex.size()];
    m.Learn(e.Features, e.ClassName, e.Weight);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("examples");
}
BENCHMARK(BM_LearnStep)->Arg(0)->Arg(64);

void BM_Predict(benchmark::State& state) {
  const auto& ex = SharedExamples();
  TzlClassifier m(65536, static_cast<int32_t>(state.range(0)));
  // The first 1,000 examples hold 100 of each class, because classes are dealt out in turn.
  m.Train(std::vector<TzlExample>(ex.begin(), ex.begin() + 1000), 1, 7);
  for (auto _ : state) {
    double sum = 0;
    // 100,000 predictions pass over the 10,000 examples ten times. Summing the confidences keeps
    // the results in use, so the compiler can't drop the calls.
    for (int i = 0; i < kPredictions; ++i) sum += m.Predict(ex[static_cast<size_t>(i) % ex.size()].Features).Confidence;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPredictions);
  state.SetLabel("predictions");
}
BENCHMARK(BM_Predict)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Model files of a hidden-64 model trained on the examples (about 20,000 input rows).
const TzlClassifier& TrainedHidden() {
  static const std::unique_ptr<TzlClassifier> m = [] {
    auto c = std::make_unique<TzlClassifier>(65536, 64);
    c->Train(SharedExamples(), 1, 7);
    return c;
  }();
  return *m;
}

void BM_Json(benchmark::State& state) {
  // Serialised once before the loop: it is the input for loading and gives the byte count for both
  // directions.
  const std::string json = TrainedHidden().ToJson();
  TzlClassifier m(16, 0);
  for (auto _ : state) {
    if (state.range(0)) m.LoadFromJson(json);
    else benchmark::DoNotOptimize(TrainedHidden().ToJson());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
  state.SetLabel(state.range(0) ? "load" : "save");
}
BENCHMARK(BM_Json)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Binary(benchmark::State& state) {
  const TBytes bytes = TrainedHidden().SaveToBytes();
  TzlClassifier m(16, 0);
  for (auto _ : state) {
    if (state.range(0)) m.LoadFromBytes(bytes);
    else benchmark::DoNotOptimize(TrainedHidden().SaveToBytes());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(state.range(0) ? "load" : "save");
}
BENCHMARK(BM_Binary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
