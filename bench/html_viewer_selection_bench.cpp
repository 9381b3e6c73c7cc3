// The selection's work per pointer move and per scene: the hit test of one pointer position over a
// page of 10,000 tokens, and building the selectable token list of the 2 MB mail-style page from
// its scene (nested HTML laid out as the viewer does).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerContexts.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "htmlviewer/viewer/core/uHtmlViewerSelectionModel.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// One benchmark hit-tests pointer positions against a made-up grid of tokens, the other collects
// tokens from a laid-out scene, so lookup and building are timed apart. The grid has ten tokens a
// row, 55 wide at steps of 60, and rows 16 high at steps of 18, which leaves gaps between tokens
// both ways. Token 25, for instance, sits at x 300, y 36 and has node id 3; only the first token
// of a row starts a text block. In both benchmarks the input is made before the timed loop.
THtmlSelectableTokens GridTokens(int32_t ACount) {
  THtmlSelectableTokens tokens;
  for (int32_t i = 0; i < ACount; ++i) {
    THtmlSelectableTextToken t;
    const float x = static_cast<float>(i % 10) * 60, y = static_cast<float>(i / 10) * 18;
    t.Rect = {x, y, x + 55, y + 16};
    t.Text = u"token";
    t.SourceNodeId = static_cast<uint64_t>(i / 10 + 1);
    t.StartsTextBlock = i % 10 == 0;
    tokens.push_back(t);
  }
  return tokens;
}

void BM_HitTestPerPointerMove(benchmark::State& state) {
  const THtmlSelectableTokens tokens = GridTokens(10000);
  float y = 0;
  for (auto _ : state) {
    THtmlTextSelectionPoint p;
    benchmark::DoNotOptimize(HitTestTextSelectionPoint(tokens, {301, y}, p));
    // 37 is two rows plus one unit, so successive points shift within the row and fall on tokens
    // as well as in the gaps. The 1,000 rows end at 17,998 and the largest y tested is 17,020, so
    // the point stays on the grid.
    y = y > 17000 ? 0 : y + 37;
  }
}
BENCHMARK(BM_HitTestPerPointerMove)->Unit(benchmark::kMicrosecond);

void BM_TokenBuildOfTheMailPage(benchmark::State& state) {
  InstallViewerSceneBuildServices();
  InstallNestedSceneBuilder();
  THtmlViewerViewportCore v;
  v.SetControlSize(824, 600);
  v.SetCaptureSnapshotMode(true);
  // The control size has to be set before this, as the preparation takes its width from the
  // viewport.
  const THtmlPreparedDocument doc =
      PrepareHtmlDocument(Utf8ToUtf16(zef::bench::MailPage()), DefaultPipelineOptions(v.LayoutWidth()));
  v.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
  THtmlSelectableCollectHooks hooks;
  hooks.NestedItems = [&](const std::u16string& AHtml, float AWidth) { return BuildNestedHtmlScene(AHtml, &v, AWidth).Items; };
  const THtmlTableCellRenderContextRef cells = CreateViewerTableCellRenderContext(&v);
  // The hooks are captured by reference and handed on, so content inside a cell is collected
  // through the same two callbacks. They must therefore outlive each collecting call.
  hooks.CellSelectables = [&](const THtmlLayoutCell& ACell, const std::u16string& AHtml, const TRectF& ARect,
                              TPointF AOffset, int32_t ADepth, THtmlSelectableTokens& AOut) {
    AddTableCellSelectables(cells, ACell, AHtml, ARect, AOffset, ADepth, hooks, AOut);
  };
  size_t count = 0;
  for (auto _ : state) {
    THtmlSelectableTokens tokens;
    // Allocating the list is part of the measured time.
    tokens.reserve(v.Items().size() * 2);
    CollectSelectableTokens(v.Items(), {0, 0}, 0, hooks, tokens);
    count = tokens.size();
    benchmark::DoNotOptimize(tokens.data());
  }
  state.counters["items"] = static_cast<double>(v.Items().size());
  state.counters["tokens"] = static_cast<double>(count);
}
BENCHMARK(BM_TokenBuildOfTheMailPage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
