// Predictions through the learning library as the program makes them (feature box, best class,
// then one probability per class) against the same model called in-process. 30 features per
// prediction, as an invoice segment has, and 10 classes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "learn/zefLearn.Client.h"
#include "learn/zefLearn.Model.h"

namespace {

// Times the same predictions twice, once on a model in this process and once on its copy behind
// the client library. One fixture, built on first use, trains the direct model, hands it over as
// JSON and keeps both for the two benchmarks. Both walk the same examples in the same order, so
// the difference between the figures is the cost of the way through the client.
constexpr int kClasses = 10;
constexpr int kFeatures = 30;

std::vector<TzlExample> Examples(int ACount) {
  std::vector<TzlExample> ex;
  uint32_t state = 2024;
  const auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int i = 0; i < ACount; ++i) {
    const int cls = i % kClasses;
    TzlExample e{{}, "klasse" + std::to_string(cls), 1, ""};
    // Even features take one of the class's own 500 words, odd ones one of all 5,000: class 3
    // prefers 1500 to 1999.
    for (int f = 0; f < kFeatures; ++f)
      e.Features.push_back(ZlFeature("wort:" + std::to_string(f % 2 ? next(5000) : cls * 500 + next(500)), 1.0));
    ex.push_back(std::move(e));
  }
  return ex;
}

struct TFixture {
  std::vector<TzlExample> Ex = Examples(1000);
  TzlClassifier Direct{65536, 0};
  std::string Dir;
  std::unique_ptr<TzlRemoteStore> Store;
  std::unique_ptr<TzlRemoteModel> Remote;

  TFixture() {
    // Training must come before ToJson below, or the remote copy would be made from an untrained
    // model.
    Direct.Train(Ex, 2, 7);
    // The library is chosen before the store is created, which is the first use of the client
    // here.
    zef::learn::detail::ResetBindingForTests(ZEF_LEARN_LIBRARY);
    char tmpl[] = "/tmp/zefLearnBenchXXXXXX";
    Dir = mkdtemp(tmpl);
    Store = std::make_unique<TzlRemoteStore>(Dir + "/b.learn", "", "");
    Remote = Store->ModelFromJson("b", Direct.ToJson());
  }
  ~TFixture() {
    // Released in reverse order of creation: the model, the store it came from, then the folder
    // with the store's file. The error_code overload keeps a failed removal from throwing out of
    // the destructor.
    Remote.reset();
    Store.reset();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_PredictDirect(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.Direct.Predict(f.Ex[i++ % f.Ex.size()].Features).Confidence);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("predictions");
}
BENCHMARK(BM_PredictDirect);

void BM_PredictThroughClient(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.Remote->Predict(f.Ex[i++ % f.Ex.size()].Features).Confidence);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("predictions");
}
BENCHMARK(BM_PredictThroughClient);

}  // namespace
