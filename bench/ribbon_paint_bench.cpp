// Repainting a ribbon of 12 tabs: after the first paint every caption comes from the text
// caches and every glyph from the glyph cache, so a repaint measures no text and builds no
// layout (the counters are reported beside the time per paint).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/fmx/zefFmx.Forms.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {
class TBenchRibbon : public TZefRibbon {
 public:
  using TZefRibbon::Paint;
  using TZefRibbon::TZefRibbon;
};
}  // namespace

static void BM_RibbonRepaint12Tabs(benchmark::State& state) {
  Application().Initialize();
  TBenchRibbon ribbon(nullptr);
  ribbon.SetAlign(TAlignLayout::None);
  ribbon.SetBounds(0, 0, 1600, 166);
  ribbon.SetShowWindowButtons(true);
  const char* glyphs[] = {"Open", "Save", ""};
  for (int i = 0; i < 12; ++i) {
    auto* p = new TZefRibbonPage(&ribbon);
    p->SetCaption("Register " + std::to_string(i + 1));
    p->SetGlyph(glyphs[i % 3]);
    if (i % 4 == 1) p->SetShortCutHint(std::to_string(i));
    p->SetParent(&ribbon);
  }
  TBitmap bmp(1600, 166);
  ribbon.Paint(bmp.Canvas());
  const zef::ribbon::TTextCacheStats first = zef::ribbon::TextCacheStats();
  for (auto _ : state) ribbon.Paint(bmp.Canvas());
  const zef::ribbon::TTextCacheStats after = zef::ribbon::TextCacheStats();
  state.counters["texts_measured"] = static_cast<double>(after.TextsMeasured - first.TextsMeasured);
  state.counters["layouts_built"] = static_cast<double>(after.LayoutsBuilt - first.LayoutsBuilt);
}
BENCHMARK(BM_RibbonRepaint12Tabs)->Unit(benchmark::kMicrosecond);
