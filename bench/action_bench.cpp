// A batch action without steps (each file read, parsed and written anew) over 100 files of 20
// pages, beside qpdf rewriting the same files one process per file, in CPU time.
// Measured on a shared machine (load about 70 on 8 cores): the action 65 ms CPU (526 ms wall)
// for the 100 files, qpdf 916 ms CPU; about 14 times less CPU, most of qpdf's being its 100
// process starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/document/zefPDFApp.Actions.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100;
constexpr int kPages = 20;

struct TInputs {
  std::string Folder;
  std::vector<std::string> Files;
};

const TInputs& Inputs() {
  static const TInputs inputs = [] {
    TInputs r;
    r.Folder = (fs::temp_directory_path() / "zefpdf_action_bench").string();
    fs::create_directories(r.Folder + "/ein");
    auto doc = TpdfDocument::Create();
    for (int i = 0; i < kPages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    const TBytes bytes = doc->SaveToBytes();
    for (int i = 0; i < kFiles; ++i) {
      r.Files.push_back(r.Folder + "/ein/datei" + std::to_string(i) + ".pdf");
      WriteAllBytes(r.Files.back(), bytes);
    }
    return r;
  }();
  return inputs;
}

void BM_ActionWithoutSteps(benchmark::State& state) {
  const TInputs& in = Inputs();
  TzpAction action = TzpAction::Default();
  action.Name = "Kopie";
  for (auto _ : state) benchmark::DoNotOptimize(ZpRunAction(action, in.Files, in.Folder + "/aus"));
}
BENCHMARK(BM_ActionWithoutSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 one-page files with page numbers and a watermark: the run side by side (no progress
// watcher, one document per worker) against the same run file after file (a progress watcher
// keeps it in order), in wall time; "cores" is what the pool may use. From the second round on
// the outputs exist, as when an action runs again into its folder: each is replaced.
const std::vector<std::string>& SmallFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> r;
    const std::string folder = (fs::temp_directory_path() / "zefpdf_action_bench_small").string();
    fs::create_directories(folder);
    for (int i = 0; i < 1000; ++i) {
      auto doc = TpdfDocument::Create();
      doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
      r.push_back(folder + "/klein" + std::to_string(i) + ".pdf");
      WriteAllBytes(r.back(), doc->SaveToBytes());
    }
    return r;
  }();
  return files;
}

void RunSmall(benchmark::State& state, bool ASideBySide) {
  TzpAction action = TzpAction::Default();
  action.Name = "Klein";
  action.PageNumbers = true;
  action.Watermark = "ENTWURF";
  const std::string out = (fs::temp_directory_path() / "zefpdf_action_bench_small_aus").string();
  const TzpActionProgress watch = [](const std::string&, int32_t, int32_t, bool&) {};
  const std::vector<std::string>& files = SmallFiles();  // made before the clock runs
  for (auto _ : state)
    benchmark::DoNotOptimize(ZpRunAction(action, files, out, ASideBySide ? TzpActionProgress() : watch));
  state.counters["cores"] = TThread::ProcessorCount();
}
void BM_ThousandFilesSideBySide(benchmark::State& state) { RunSmall(state, true); }
BENCHMARK(BM_ThousandFilesSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_ThousandFilesOneByOne(benchmark::State& state) { RunSmall(state, false); }
BENCHMARK(BM_ThousandFilesOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// What the machine gives a pool at best: independent tasks taken by workers from one counter,
// as the folder run takes its files, on one thread and on every processor. "arithmetic": 2,000
// tasks of a chain of multiplications (about 0.3 ms, nothing shared); "memory": 400 tasks that
// each allocate and fill a 2 MB buffer (traffic through the shared cache, as making documents
// has). On a virtual machine the processors may share cores and cache with each other; the
// folder run's speed-up is to be read against these two. Measured on 13 processors of a
// virtual machine: arithmetic 12.5 times faster on all than on one, memory 3.6 times.
void BM_IdealPool(benchmark::State& state) {
  const bool memory = state.range(0) != 0;
  const size_t workers = state.range(1) != 0 ? static_cast<size_t>(TThread::ProcessorCount()) : 1;
  const int tasks = memory ? 400 : 2000;
  const auto task = [memory](int i) {
    if (memory) {
      std::vector<char> b(size_t{2} << 20);
      std::fill(b.begin(), b.end(), static_cast<char>(i));
      benchmark::DoNotOptimize(b.data());
    } else {
      uint64_t x = static_cast<uint64_t>(i);
      for (int k = 0; k < 300000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
      benchmark::DoNotOptimize(x);
    }
  };
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w)
      pool.emplace_back([&] {
        for (int i = next++; i < tasks; i = next++) task(i);
      });
    for (std::thread& t : pool) t.join();
  }
  state.counters["threads"] = static_cast<double>(workers);
}
BENCHMARK(BM_IdealPool)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"memory", "allcores"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_QpdfRewrite(benchmark::State& state) {
  const TInputs& in = Inputs();
  fs::create_directories(in.Folder + "/qpdf");
  for (auto _ : state) {
    double total = 0;
    for (size_t i = 0; i < in.Files.size(); ++i) {
      const double s = ToolCpuSeconds({"qpdf", in.Files[i], in.Folder + "/qpdf/" + std::to_string(i) + ".pdf"});
      if (s < 0) {
        state.SkipWithError("qpdf not found");
        return;
      }
      total += s;
    }
    state.SetIterationTime(total);
  }
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
