// Building the main window: FormCreate from its first trace line to "FormCreate fertig" (ribbon,
// backstage with its sections, status bar, dock panels), on Qt's offscreen platform. Tearing the
// window down is not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/zefPDFApp.I18n.h"
#include "app/zefPDFApp.Main.h"
#include "app/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

void BM_MainWindowFormCreate(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application().Initialize();
  // Settings of its own, so that the user's window state and recent files play no part.
  char folder[] = "/tmp/zefpdf_mwc_bench.XXXXXX";
  if (!mkdtemp(folder)) state.SkipWithError("no temporary folder");
  ZpSetProgramArgs({"zefPDF", std::string("--config=") + folder});
  ZpSettings();
  ZpLanguageInit();
  for (auto _ : state) {
    auto form = std::make_unique<TzpMainForm>(nullptr);
    benchmark::DoNotOptimize(form->StartupLog().size());
    state.PauseTiming();
    form.reset();
    while (TThread::CheckSynchronize()) {
    }
    state.ResumeTiming();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_MainWindowFormCreate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
