// The scene build's own work over the prepared help page (200 KB) and mail page (2 MB) at 800 px:
// the flow, placement and deferred pass with boxes of the blocks' declared heights standing in
// for the viewer's item builders; the refresh-mode scan an arriving image costs over the mail;
// and nested intrinsic widths of a card, cold and from the measure cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/scene/uHtmlViewerScenePlacement.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

THtmlSceneBuildServices DeclaredHeightServices() {
  THtmlSceneBuildServices s;
  s.IsEmptyCollapsibleBlock = [](const THtmlLayoutBlock& b) {
    return b.Kind == mlbParagraph && b.Runs.empty() && b.HeightPx <= 0;
  };
  s.IsBoxSizedBlock = [](const THtmlLayoutBlock& b) { return b.FloatKind == mfNone && HasBlockWidthConstraint(b); };
  s.BlockAllowsMarginCollapse = [](const THtmlLayoutBlock& b) { return b.FloatKind == mfNone; };
  s.BuildTextBlockPaintItem = [](const THtmlLayoutBlock& b, const THtmlTextFlowExclusions&, float left, float top,
                                 float width) {
    THtmlPaintItem item;
    item.Rect = {left, top, left + width, top + std::max(b.HeightPx, 16.0f)};
    return item;
  };
  return s;
}

THtmlPreparedDocument Prepared(const std::string& APage, THtmlViewerContentProfile AProfile) {
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 800;
  options.ContentProfile = AProfile;
  return PrepareHtmlDocument(Utf8ToUtf16(APage), options);
}

// AReal: the viewer's item builders; else boxes of their declared heights (the flow alone).
void SceneBuild(benchmark::State& AState, const THtmlPreparedDocument& ADoc, bool AReal = false) {
  const THtmlLayoutKernel kernel = BuildHtmlLayoutKernel(ADoc.Blocks, 800);
  if (AReal) InstallViewerSceneBuildServices();
  const THtmlSceneBuildServices services = AReal ? DefaultSceneBuildServices() : DeclaredHeightServices();
  std::vector<THtmlPaintItem> items;
  for (auto _ : AState)
    benchmark::DoNotOptimize(
        BuildSceneItemsFromBlocks(services, ADoc.Blocks, kSceneModeDocument, nullptr, kernel, items, 800));
  AState.counters["items"] = static_cast<double>(items.size());
  AState.counters["items_per_s"] =
      benchmark::Counter(static_cast<double>(items.size()) * AState.iterations(), benchmark::Counter::kIsRate);
}

void BM_SceneBuildHelpPage(benchmark::State& AState) {
  static const THtmlPreparedDocument doc = Prepared(zef::bench::HelpPage(), hvcpGeneric);
  SceneBuild(AState, doc);
}

void BM_SceneBuildMailPage(benchmark::State& AState) {
  static const THtmlPreparedDocument doc = Prepared(zef::bench::MailPage(), hvcpEmail);
  SceneBuild(AState, doc);
}

void BM_SceneBuildHelpPageWithItemBuilders(benchmark::State& AState) {
  static const THtmlPreparedDocument doc = Prepared(zef::bench::HelpPage(), hvcpGeneric);
  SceneBuild(AState, doc, true);
}

void BM_SceneBuildMailPageWithItemBuilders(benchmark::State& AState) {
  static const THtmlPreparedDocument doc = Prepared(zef::bench::MailPage(), hvcpEmail);
  SceneBuild(AState, doc, true);
}

void BM_ImageRefreshModeMailPage(benchmark::State& AState) {
  const std::u16string html = Utf8ToUtf16(zef::bench::MailPage());
  for (auto _ : AState) benchmark::DoNotOptimize(HtmlImageRefreshMode(html, u"https://cdn.example/new.png"));
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(html.size() * 2));
}

void BM_NestedIntrinsicWidths(benchmark::State& AState) {
  const bool cold = AState.range(0) != 0;
  int64_t n = 0;
  for (auto _ : AState) {
    // A new text per round defeats the measure cache for the cold case.
    const std::u16string html = u"<div><h3>Karte " + (cold ? Utf8ToUtf16(std::to_string(n++)) : u"") +
                                u"</h3><p>Ein kurzer Text &uuml;ber zwei Zeilen mit einem <b>Wort</b>.</p></div>";
    float minWidth = 0, preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(html, minWidth, preferred);
    benchmark::DoNotOptimize(preferred);
  }
}

}  // namespace

BENCHMARK(BM_SceneBuildHelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBuildMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBuildHelpPageWithItemBuilders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBuildMailPageWithItemBuilders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageRefreshModeMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedIntrinsicWidths)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
