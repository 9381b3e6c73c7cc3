// The link lookup the canvas runs on every pointer move for the hover state: a laid-out page of
// 5,000 links, hit-tested at points spread over it (hits and misses).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerLinks.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

THtmlViewerViewportCore& LinkPage() {
  static THtmlViewerViewportCore* page = [] {
    InstallViewerSceneBuildServices();
    InstallNestedSceneBuilder();
    auto* v = new THtmlViewerViewportCore();
    v->SetControlSize(800, 600);
    std::u16string html = u"<html><body>";
    for (int i = 0; i < 5000; ++i) {
      if (i % 10 == 0) html += u"<p>";
      const std::u16string n(std::u16string(u"l") + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
      html += u"<a href=\"https://example.org/" + n + u"\">Verweis " + n + u"</a> ";
      if (i % 10 == 9) html += u"</p>";
    }
    html += u"</body></html>";
    v->LoadHtml(html);
    // A heavy page shows its message first; the queued pass and the exact refine follow.
    for (int i = 0; i < 8 && TThread::CheckSynchronize(); ++i) {
    }
    if (v->TimerEnabled(THtmlViewerTimer::ExactRefine)) v->TimerFired(THtmlViewerTimer::ExactRefine);
    return v;
  }();
  return *page;
}

void BM_LinkHoverHitTest(benchmark::State& AState) {
  THtmlViewerViewportCore& v = LinkPage();
  const float height = v.CanvasHeight();
  int64_t hits = 0;
  float y = 0;
  for (auto _ : AState) {
    std::u16string href;
    uint64_t node = 0;
    hits += HitTestSceneLink(&v, {120, y}, v.Items(), href, node);
    y += 7.3f;
    if (y > height) y -= height;
    benchmark::DoNotOptimize(href);
  }
  AState.counters["items"] = static_cast<double>(v.Items().size());
  AState.counters["hit_share"] = AState.iterations() ? static_cast<double>(hits) / AState.iterations() : 0;
}
BENCHMARK(BM_LinkHoverHitTest);

}  // namespace
