// Building the main window: FormCreate from its first trace line to "FormCreate fertig" (ribbon,
// backstage with its sections, status bar, dock panels), on Qt's offscreen platform. Tearing the
// window down is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

// The milliseconds at the start of a trace line ("  123 ms  FormCreate ...").
double TraceMs(const std::string& ALine) {
  size_t i = ALine.find_first_not_of(' ');
  double ms = 0;
  while (i < ALine.size() && ALine[i] >= '0' && ALine[i] <= '9') ms = ms * 10 + (ALine[i++] - '0');
  return ms;
}

void BM_MainWindowFormCreate(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application().Initialize();
  // Settings of its own, so that the user's window state and recent files play no part.
  char folder[] = "/tmp/zefpdf_mwc_bench.XXXXXX";
  if (!mkdtemp(folder)) state.SkipWithError("no temporary folder");
  ZpSetProgramArgs({"zefPDF", std::string("--config=") + folder});
  ZpSettings();
  ZpLanguageInit();
  double traced = 0;
  for (auto _ : state) {
    auto form = std::make_unique<TzpMainForm>(nullptr);
    state.PauseTiming();
    const std::vector<std::string>& trace = form->StartupLog();
    if (trace.size() >= 2) traced += TraceMs(trace.back()) - TraceMs(trace.front());
    form.reset();
    while (TThread::CheckSynchronize()) {
    }
    state.ResumeTiming();
  }
  // The window's own start-up trace, "FormCreate" to "FormCreate fertig", per build.
  state.counters["trace_ms"] = traced / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_MainWindowFormCreate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
