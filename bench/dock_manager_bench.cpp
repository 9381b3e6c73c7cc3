// The dock manager on a workspace of 100 panels in 30 groups: bringing the controls in step
// after one change, and loading the whole layout text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

namespace {

const bool kOffscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

struct TBigWorkspace {
  TBigWorkspace() : Form(std::make_unique<TForm>(nullptr)) {
    benchmark::DoNotOptimize(kOffscreen);
    Form->SetClientWidth(1920);
    Form->SetClientHeight(1080);
    Form->Show();
    M = new TzefDockManager(Form.get());
    M->SetParent(Form.get());
    M->SetAlign(TAlignLayout::Client);
    M->BeginUpdate();
    // Six columns of five groups: the first panel of each group goes beside or below the
    // previous one, the rest join it.
    int panel = 0;
    for (int g = 0; g < 30; ++g) {
      const int count = g < 10 ? 4 : 3;
      for (int i = 0; i < count; ++i, ++panel) {
        const std::string id = "p" + std::to_string(panel);
        std::string target = panel ? "p" + std::to_string(i == 0 ? First(g - (g % 5 ? 1 : 5)) : First(g)) : "";
        const TzefDockPosition pos = panel == 0 || i > 0 ? dkCenter : (g % 5 ? dkBottom : dkRight);
        M->AddPanel(id, new TRectangle(nullptr), id, pos, target)->OwnsContent = true;
      }
    }
    M->EndUpdate();
  }
  static int First(int g) { return g <= 0 ? 0 : (g < 10 ? g * 4 : 40 + (g - 10) * 3); }
  std::unique_ptr<TForm> Form;
  TzefDockManager* M;
};

void BM_DockManagerSynchronizeOneChange(benchmark::State& state) {
  TBigWorkspace w;
  int n = 0;
  for (auto _ : state) {
    // One panel goes back and forth between two groups.
    w.M->Dock("p1", dkCenter, n++ % 2 ? "p0" : "p50");
    TThread::CheckSynchronize();
  }
  state.counters["groups"] = w.M->GroupCount();
  state.counters["panels"] = w.M->PanelCount();
}
BENCHMARK(BM_DockManagerSynchronizeOneChange);

void BM_DockManagerLoadLayout(benchmark::State& state) {
  TBigWorkspace w;
  const std::string text = w.M->SaveLayoutToString();
  for (auto _ : state) {
    w.M->LoadLayoutFromString(text);
    TThread::CheckSynchronize();
  }
}
BENCHMARK(BM_DockManagerLoadLayout);

}  // namespace
