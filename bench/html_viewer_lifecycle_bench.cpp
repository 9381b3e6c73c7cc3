// A document from its HTML to the exact scene on the viewport's document side (preparation,
// layout, kernel and items), for the 200 KB help page and the 2 MB mail page; a reload that finds
// its scene in the cache; the memory the scene cache holds with 32 scenes; and Chromium's wall
// time for --dump-dom of the same pages beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void LoadExact(THtmlViewerViewportCore& AViewport, const std::u16string& AHtml) {
  const THtmlPreparedDocument doc = PrepareHtmlDocument(AHtml, DefaultPipelineOptions(AViewport.LayoutWidth()));
  AViewport.SetDocumentPreloadHints(doc.PreloadHints);
  AViewport.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
}

THtmlViewerViewportCore& BenchViewport() {
  static THtmlViewerViewportCore* v = [] {
    InstallViewerSceneBuildServices();
    auto* p = new THtmlViewerViewportCore;
    p->SetControlSize(824, 600);
    p->SetCaptureSnapshotMode(true);  // the exact scene at once
    return p;
  }();
  return *v;
}

void BM_LoadToExactScene(benchmark::State& state, std::string (*page)()) {
  const std::u16string html = Utf8ToUtf16(page());
  THtmlViewerViewportCore& v = BenchViewport();
  for (auto _ : state) {
    ClearPreparedDocumentCache();
    ClearHtmlLayoutCache();
    ClearViewerSceneCaches();
    LoadExact(v, html);
    benchmark::DoNotOptimize(v.Items().size());
  }
  state.counters["items"] = static_cast<double>(v.Items().size());
}
BENCHMARK_CAPTURE(BM_LoadToExactScene, help200k, zef::bench::HelpPage)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadToExactScene, mail2m, zef::bench::MailPage)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CachedReload(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(zef::bench::HelpPage());
  THtmlViewerViewportCore& v = BenchViewport();
  ClearViewerSceneCaches();
  LoadExact(v, html);
  for (auto _ : state) {
    LoadExact(v, html);
    benchmark::DoNotOptimize(v.Items().size());
  }
  state.counters["builds"] = static_cast<double>(v.SceneBuildCount());
  state.counters["structure_ms"] = static_cast<double>(v.LastBuildPaintLayersMs());
}
BENCHMARK(BM_CachedReload)->Unit(benchmark::kMillisecond);

long ResidentKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * 4;
}

// 32 widths of the help page fill the cache; the resident growth is its memory.
void BM_SceneCacheMemory(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(zef::bench::HelpPage());
  THtmlViewerViewportCore v;
  v.SetCaptureSnapshotMode(true);
  double grown = 0;
  for (auto _ : state) {
    ClearViewerSceneCaches();
    v.SetControlSize(824, 600);
    LoadExact(v, html);
    const long before = ResidentKb();
    for (int i = 1; i < 32; ++i) {
      v.SetControlSize(824 - 8 * i, 600);
      v.MarkDocumentDirty({hddfLayout, hddfPrePaint, hddfPaint});
      v.UpdateDocumentLifecycle(false);
    }
    grown = static_cast<double>(ResidentKb() - before);
  }
  state.counters["cached"] = static_cast<double>(DocumentSceneCacheKeys().size());
  state.counters["resident_kb_31_more"] = grown;
  // The cache's own estimate, which its byte bound (256 MiB) counts.
  state.counters["estimated_kb"] = static_cast<double>(DocumentSceneCacheBytes()) / 1024;
  ClearViewerSceneCaches();
}
BENCHMARK(BM_SceneCacheMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChromiumDumpDom(benchmark::State& state, std::string (*page)()) {
  const std::string html = page();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string t = zef::bench::ChromiumTitleFigures(html, "document.title='T1'");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t.empty()) {
      state.SkipWithError("chromium gave no figures");
      break;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK_CAPTURE(BM_ChromiumDumpDom, help200k, zef::bench::HelpPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChromiumDumpDom, mail2m, zef::bench::MailPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
