// The learning store: storing 10,000 examples of 30 features one by one (each its own
// commit, as the program stores them) and replaying them into a model for 3 epochs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "learn/zefLearn.Model.h"
#include "libs/learn/zefLearn.Store.h"

namespace {

// Times writing examples to an encrypted store one at a time, and replaying stored examples into a
// model. Both benchmarks generate the same examples from a fixed seed and work on a store in a
// temporary folder of its own. The first needs an empty store per iteration, while the second
// fills one store before the loop and only reads it back inside.
constexpr int kExamples = 10000;
constexpr int kFeatures = 30;

std::vector<TzlExample> Examples() {
  std::vector<TzlExample> ex;
  uint32_t state = 7;
  for (int i = 0; i < kExamples; ++i) {
    TzlExample e;
    e.ClassName = "klasse" + std::to_string(i % 8);
    e.Weight = 1;
    for (int f = 0; f < kFeatures; ++f) {
      state = state * 1664525u + 1013904223u;
      // Words are drawn without regard to the class. The values cycle through 0.5, 1.5 and 2.5.
      e.Features.push_back(ZlFeature("wort:" + std::to_string((state >> 8) % 5000), 0.5 + f % 3));
    }
    ex.push_back(std::move(e));
  }
  return ex;
}

// A fresh encrypted store in a private folder, removed afterwards.
struct TBenchStore {
  std::string Dir;
  std::unique_ptr<TzlStore> Store;
  TBenchStore() {
    // mkdtemp writes the final name over the X characters, so it needs a modifiable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zefpdf-bench-XXXXXX").string();
    Dir = ::mkdtemp(tmpl.data());
    Store = std::make_unique<TzlStore>(Dir + "/lernen.db", "bench-passwort");
    Store->Open();
  }
  ~TBenchStore() {
    // The store is closed before its folder is deleted.
    Store.reset();
    std::filesystem::remove_all(Dir);
  }
};

void BM_AddExamples(benchmark::State& state) {
  const auto ex = Examples();
  TzlClassifier model(65536, 0);
  for (auto _ : state) {
    state.PauseTiming();
    TBenchStore s;
    state.ResumeTiming();
    for (const auto& e : ex) s.Store->AddExample("feld", model, e);
    state.PauseTiming();
    // Closes the store while the clock stands still; the reset in the destructor then finds
    // nothing left to do.
    s.Store.reset();
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(double(kExamples) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddExamples)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Replay3Epochs(benchmark::State& state) {
  const auto ex = Examples();
  TBenchStore s;
  TzlClassifier model(65536, 0);
  for (const auto& e : ex) s.Store->AddExample("feld", model, e);
  for (auto _ : state) benchmark::DoNotOptimize(s.Store->Replay("feld", model, 3));
  // Three epochs over 10,000 examples make 30,000 rows per iteration. The same model goes on
  // learning from one iteration to the next.
  state.counters["rows/s"] =
      benchmark::Counter(3.0 * kExamples * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Replay3Epochs)->Unit(benchmark::kMillisecond);

}  // namespace
