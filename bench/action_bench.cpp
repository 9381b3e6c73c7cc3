// A batch action without steps (each file read, parsed and written anew) over 100 files of 20
// pages, beside qpdf rewriting the same files one process per file, in CPU time.
// Measured on a shared machine (load about 70 on 8 cores): the action 65 ms CPU (526 ms wall)
// for the 100 files, qpdf 916 ms CPU; about 14 times less CPU, most of qpdf's being its 100
// process starts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.Actions.h"
#include "bench/BenchTools.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.SysUtils.h"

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
