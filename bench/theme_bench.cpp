// Recolouring a control tree of 5,000 controls when the style changes (Qt's offscreen platform).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.Forms.h"

namespace {

// Measures how long it takes to apply a new style to a large control tree. BigTree builds the tree
// once in the light palette, and the loop then switches the current style and applies it to the
// form, dark first, so every iteration really changes colours.
std::unique_ptr<TForm> BigTree() {
  const TzpPalette L = ZpPalette(zvsHell);
  auto form = std::make_unique<TForm>(nullptr);
  // 250 panels of 19 controls each, plus the panels: 5,000 controls.
  for (int p = 0; p < 250; ++p) {
    auto* panel = new TRectangle(form.get());
    panel->SetParent(form.get());
    panel->Fill = {bkSolid, L.Inhalt};
    for (int i = 0; i < 19; ++i) {
      TControl* c;
      // Over i = 0 to 18 this gives five rectangles, five labels, five lines and four layouts per
      // panel.
      switch (i % 4) {
        case 0: {
          auto* r = new TRectangle(form.get());
          // Of the rectangles at 0, 4, 8, 12 and 16, those at 4 and 12 take Sekundaer and the
          // others Akzent.
          r->Fill = {bkSolid, i % 8 ? L.Sekundaer : L.Akzent};
          r->Stroke = {bkSolid, L.Rahmen, 1};
          c = r;
          break;
        }
        case 1: {
          auto* l = new TLabel(form.get());
          // While this flag is set, an FMX label takes its font colour from the style rather than
          // from its own setting.
          l->StyledSettings = static_cast<TStyledSettings>(l->StyledSettings & ~ssFontColor);
          l->SetFontColor(L.Text);
          c = l;
          break;
        }
        case 2: {
          auto* l = new TLine(form.get());
          l->Stroke = {bkSolid, L.Linie, 1};
          c = l;
          break;
        }
        default:
          c = new TLayout(form.get());
      }
      c->SetParent(panel);
      c->SetBounds(0, static_cast<float>(i * 20), 100, 18);
    }
  }
  return form;
}

void BM_ThemeRecolour5000(benchmark::State& state) {
  // Must precede Initialize, because Qt reads the variable when the application object is created.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application().Initialize();
  auto form = BigTree();
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    ZpThemeSetAktuell(dark ? zvsDunkel : zvsHell);
    ZpThemeAufObjektAnwenden(form.get());
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ThemeRecolour5000)->Unit(benchmark::kMillisecond);

}  // namespace
