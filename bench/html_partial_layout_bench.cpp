// Typing at the end of a paragraph in a 200 KB editable document: each keystroke applied through
// the editable text replacement (partial layout), against loading the edited HTML anew. The
// partial run reports the 95th percentile of its keystrokes as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"

namespace {

// Two benchmarks type the letter x at the end of a paragraph near the middle of the same generated
// document. The partial one keeps a single viewport and edits its text in place, so each keystroke
// builds on the one before. The reload one edits the HTML string and loads it into a new viewport
// every round. Both install the scene build services before they create a viewport, and both load
// through LoadEditable, so size and mode agree.
constexpr int kParagraphs = 400;
constexpr int kWordsPerParagraph = 80;

std::u16string BenchDocument() {
  std::u16string html = u"<html><body>";
  for (int p = 0; p < kParagraphs; ++p) {
    html += u"<p>";
    for (int w = 0; w < kWordsPerParagraph; ++w) html += u"word ";
    html += u"end</p>";
  }
  return html + u"</body></html>";
}

void LoadEditable(THtmlViewerViewportCore& AViewport, const std::u16string& AHtml) {
  AViewport.SetControlSize(824, 600);
  AViewport.SetEditable(true);
  AViewport.LoadHtml(AHtml);
}

// The run of the middle paragraph's text.
const THtmlLayoutRun* MiddleRun(const THtmlViewerViewportCore& AViewport) {
  const auto& blocks = AViewport.Blocks();
  // Gives null for an empty document or a middle block without runs, so callers must check.
  if (blocks.empty() || blocks[blocks.size() / 2].Runs.empty()) return nullptr;
  return &blocks[blocks.size() / 2].Runs.back();
}

void BM_PartialKeystroke(benchmark::State& AState) {
  InstallViewerSceneBuildServices();
  ClearViewerSceneCaches();
  THtmlViewerViewportCore viewport;
  LoadEditable(viewport, BenchDocument());
  std::vector<double> times;
  int64_t partial = 0;
  for (auto _ : AState) {
    // Looked up again each round, because an edit can replace the blocks this pointer leads into
    // and moves the end of the text.
    const THtmlLayoutRun* run = MiddleRun(viewport);
    if (!run) {
      AState.SkipWithError("no run");
      break;
    }
    // One past the run's last character: offset 0 and length 403 give 403. Passing it as both ends
    // selects nothing, so the x is inserted.
    const int32_t end = run->SourceTextOffset + run->SourceTextLength;
    const auto start = std::chrono::steady_clock::now();
    viewport.TryApplyEditableTextReplacement({run->SourceNodeId, end, run->SourceNodeId, end}, u"x", u"", false);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    partial += viewport.LastLayoutUsedPartialUpdate() ? 1 : 0;
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    // With 1000 samples the index is 950, the 951st smallest time. The check for an empty list
    // also guards the division below.
    AState.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    AState.counters["partial_share"] = static_cast<double>(partial) / static_cast<double>(times.size());
  }
}
BENCHMARK(BM_PartialKeystroke)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_FullReloadKeystroke(benchmark::State& AState) {
  InstallViewerSceneBuildServices();
  std::u16string html = BenchDocument();
  const size_t found = html.find(u"end</p>", html.size() / 2);
  if (found == std::u16string::npos) {
    AState.SkipWithError("no paragraph");
    return;
  }
  // Skips the three letters of "end", so the x lands just before the closing tag.
  const size_t at = found + 3;
  for (auto _ : AState) {
    ClearViewerSceneCaches();
    html.insert(at, 1, u'x');
    THtmlViewerViewportCore viewport;
    LoadEditable(viewport, html);
    benchmark::DoNotOptimize(viewport.Items().size());
  }
}
BENCHMARK(BM_FullReloadKeystroke)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
