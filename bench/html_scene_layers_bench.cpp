// The scene structure pass and layer painting over the prepared mail-style page (2 MB) at 800 px:
// BuildPaintLayers, one paint of the first screen from cold layers, and scroll repaints from
// cached layers (the band moves 40 px a step inside one screen).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Paints a prepared mail scene into a bitmap without a real viewer: this host answers the layer
// painter's questions with fixed values and passes each item to the viewer's own item drawing.
// MailScene() prepares the scene once, and each benchmark takes its own copy to build layers on.
// The paint benchmarks must build the layers before they paint. They differ in what survives a
// round: the first-paint one starts cold every time, while the scroll one keeps its cache and
// painter.
class TBenchPaintHost : public IHtmlLayerPaintHost {
 public:
  THtmlLayerPaintState State;
  TViewerItemDrawHost Drawers{nullptr, nullptr, u""};
  float ViewportHeight() const override { return 600; }
  bool Editable() const override { return false; }
  bool CaptureSnapshotMode() const override { return false; }
  THtmlLayerPaintState& LayerPaintState() override { return State; }
  IHtmlViewerSceneHost* NestedSceneHost() override { return nullptr; }
  std::u16string EmbeddedStylesText() const override { return {}; }
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) override {
    DrawViewerPaintItem(Drawers, &ACanvas, AItem);
  }
};

// The steps depend on each other: the services are installed before items are built, the kernel is
// rebuilt from the blocks and then read by the item build, and the items are put in order before
// they move into the structure.
const THtmlSceneStructure& MailScene() {
  static const THtmlSceneStructure scene = [] {
    InstallViewerSceneBuildServices();
    THtmlViewerPrepareOptions options;
    options.ViewportWidth = 800;
    options.ContentProfile = hvcpEmail;
    const THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(zef::bench::MailPage()), options);
    THtmlSceneStructure s;
    s.Blocks = doc.Blocks;
    RebuildLayoutKernel(s, 800);
    std::vector<THtmlPaintItem> items;
    BuildSceneItemsFromBlocks(doc.Blocks, kSceneModeDocument, nullptr, *s.LayoutKernel, items, 800);
    PrepareSceneItemOrder(items);
    s.Items = std::move(items);
    return s;
  }();
  return scene;
}

void BM_BuildPaintLayersMailPage(benchmark::State& AState) {
  // A copy, because BuildPaintLayers writes into the structure and the shared scene must stay
  // unchanged.
  THtmlSceneStructure s = MailScene();
  for (auto _ : AState) BuildPaintLayers(s, false);
  AState.counters["items"] = static_cast<double>(s.Items.size());
  AState.counters["layers"] = static_cast<double>(s.PaintLayers.size());
}

void BM_FirstPaintMailPage(benchmark::State& AState) {
  THtmlSceneStructure s = MailScene();
  BuildPaintLayers(s, false);
  TBenchPaintHost host;
  TBitmap target(800, 600);
  for (auto _ : AState) {
    // Dirty layers and a new cache keep one round from reusing the bitmaps of the round before.
    MarkPaintLayersDirty(s);
    THtmlLayerBitmapCache cache;
    THtmlLayerPainter painter(s, host, cache);
    painter.PaintSceneLayers(&target.Canvas(), {0, -200, 800, 800}, {0, 0});
  }
}

void BM_ScrollRepaintMailPage(benchmark::State& AState) {
  THtmlSceneStructure s = MailScene();
  BuildPaintLayers(s, false);
  TBenchPaintHost host;
  THtmlLayerBitmapCache cache;
  THtmlLayerPainter painter(s, host, cache);
  TBitmap target(800, 600);
  float y = 0;
  for (auto _ : AState) {
    // Runs 40, 80 up to 560, then back to 0, which makes 15 positions.
    y = y >= 560 ? 0 : y + 40;
    painter.PaintSceneLayers(&target.Canvas(), {0, y - 200, 800, y + 800}, {0, -y});
  }
  AState.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(AState.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BuildPaintLayersMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollRepaintMailPage)->Unit(benchmark::kMicrosecond);

}  // namespace
