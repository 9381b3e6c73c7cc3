// The viewer's item builders over the block list of a 2 MB mail-style page (tables, text,
// images), stacked top to bottom as the scene builder would, and the shared measure cache under
// eight threads. The second and later runs of the builders measure only through the cache; the
// counter "newKeys" tells how many keys a run still added (0: every measurement was a hit).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/viewer/core/uHtmlViewerBlockFlow.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemBuilders.h"
#include "htmlviewer/viewer/core/uHtmlViewerMeasure.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

const std::vector<THtmlLayoutBlock>& MailBlocks() {
  static const std::vector<THtmlLayoutBlock> blocks =
      BuildHtmlLayout(Utf8ToUtf16(zef::bench::MailPage()), u"", 800, 0);
  return blocks;
}

int64_t BuildItems(const std::vector<THtmlLayoutBlock>& ABlocks, std::vector<THtmlPaintItem>& AItems) {
  THtmlSceneItemList list;
  list.Items = &AItems;
  float top = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(ABlocks.size()); ++i) {
    const THtmlLayoutBlock& b = ABlocks[static_cast<size_t>(i)];
    THtmlPaintItem item;
    float bottom = top;
    int32_t last = i;
    if (TryBuildTableGroupPaintItem(ABlocks, i, nullptr, nullptr, nullptr, item, bottom, last, top, 0, 800, 0, 800)) {
      i = last;
    } else if (!TryBuildBlockPaintItem(b, true, nullptr, nullptr, i, item, bottom, top, 0, 800)) {
      item = BuildTextBlockPaintItem(b, THtmlTextFlowExclusions{}, 0, top, 800);
      bottom = item.Rect.Bottom;
    }
    AppendSceneItem(list, item);
    top = bottom;
  }
  return list.Count;
}

void BM_BuildMailPageItems(benchmark::State& AState) {
  InstallViewerSceneBuildServices();  // tables solved by the scene's solver
  const std::vector<THtmlLayoutBlock>& blocks = MailBlocks();
  std::vector<THtmlPaintItem> items;
  BuildItems(blocks, items);  // warms the measure cache
  int64_t built = 0;
  size_t newKeys = 0;
  for (auto _ : AState) {
    items.clear();
    const size_t before = ViewerMeasureCacheCount();
    built += BuildItems(blocks, items);
    newKeys += ViewerMeasureCacheCount() - before;
    benchmark::DoNotOptimize(items.data());
  }
  AState.counters["items/s"] = benchmark::Counter(static_cast<double>(built), benchmark::Counter::kIsRate);
  AState.counters["blocks"] = static_cast<double>(blocks.size());
  AState.counters["newKeys"] = static_cast<double>(newKeys);
}
BENCHMARK(BM_BuildMailPageItems)->Unit(benchmark::kMillisecond);

// Each thread looks up 4,096 keys of its own range and stores those it misses (half of them hit).
void BM_MeasureCacheEightThreads(benchmark::State& AState) {
  const std::u16string prefix = u"bench|" + Utf8ToUtf16(std::to_string(AState.thread_index())) + u"|";
  std::vector<std::u16string> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(prefix + Utf8ToUtf16(std::to_string(i % 2048)));
  int64_t ops = 0;
  for (auto _ : AState) {
    for (const std::u16string& k : keys) {
      float v = 0;
      if (!TryGetViewerMeasureCacheValue(k, v)) StoreViewerMeasureCacheValue(k, 1);
      ++ops;
    }
  }
  AState.counters["ops/s"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureCacheEightThreads)->Threads(8)->UseRealTime();

}  // namespace
