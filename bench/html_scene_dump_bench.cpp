// The document background scan over the shared help page (200 KB) and mail page (2 MB; no
// source gives a colour there, so all eight run), and the scene dump of 2,000 text items with 24
// tokens each, written as text. Reported in bytes (of HTML read, of JSON written) and items per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void RunBackground(benchmark::State& state, const std::string& APage) {
  const std::u16string html = Utf8ToUtf16(APage);
  for (auto _ : state) benchmark::DoNotOptimize(ResolveDocumentBackgroundColor(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(APage.size()));
}

void BM_BackgroundHelpPage(benchmark::State& state) { RunBackground(state, zef::bench::HelpPage()); }
void BM_BackgroundMailPage(benchmark::State& state) { RunBackground(state, zef::bench::MailPage()); }

void BM_SceneDumpText(benchmark::State& state) {
  std::vector<THtmlPaintItem> items(2000);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].Rect = {10, 20.0f * i, 610, 20.0f * i + 18};
    items[i].Text = u"Sehr geehrte Damen und Herren, Ihre Bestellung";
    for (int t = 0; t < 24; ++t) {
      THtmlTextLayoutToken token;
      token.Text = u"Wort";
      token.SourceNodeId = static_cast<uint64_t>(i * 100 + t);  // one node each: nothing merges
      token.Rect = {10.0f + 25 * t, 20.0f * i, 30.0f + 25 * t, 20.0f * i + 18};
      items[i].TextTokens.push_back(token);
    }
  }
  THtmlSceneDumpSource source;
  source.Items = items;
  const int64_t bytes = static_cast<int64_t>(SceneDumpJsonText(SceneDumpToJson(source)).size());
  for (auto _ : state) benchmark::DoNotOptimize(SceneDumpJsonText(SceneDumpToJson(source)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(items.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

}  // namespace

BENCHMARK(BM_BackgroundHelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDumpText)->Unit(benchmark::kMillisecond);
