// The preparation pipeline on the generated 200 KB help page and 2 MB mail (each run a cache
// miss), the hint scan of the mail alone, and a cache hit. Chromium beside them is timed by hand
// through htmlprobe and "chromium --headless --dump-dom" on the same files.
#include <benchmark/benchmark.h>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void PrepareFresh(benchmark::State& AState, const std::string& APage, THtmlViewerContentProfile AProfile) {
  const std::u16string html = Utf8ToUtf16(APage);
  THtmlViewerPrepareOptions options;
  options.ContentProfile = AProfile;
  options.ViewportWidth = 800;
  for (auto _ : AState) {
    ClearPreparedDocumentCache();
    benchmark::DoNotOptimize(PrepareHtmlDocument(html, options));
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(APage.size()));
}

void BM_PipelineHelpPage(benchmark::State& AState) { PrepareFresh(AState, zef::bench::HelpPage(), hvcpGeneric); }
void BM_PipelineMailPage(benchmark::State& AState) { PrepareFresh(AState, zef::bench::MailPage(), hvcpEmail); }

void BM_PreloadHintsMailPage(benchmark::State& AState) {
  const std::u16string html = Utf8ToUtf16(zef::bench::MailPage());
  for (auto _ : AState) benchmark::DoNotOptimize(CollectDocumentPreloadHints(html, u"https://example.org/mail/"));
}

void BM_PipelineCacheHit(benchmark::State& AState) {
  const std::u16string html = Utf8ToUtf16(zef::bench::HelpPage());
  THtmlViewerPrepareOptions options;
  options.ContentProfile = hvcpGeneric;
  ClearPreparedDocumentCache();
  PrepareHtmlDocument(html, options);
  for (auto _ : AState) benchmark::DoNotOptimize(PrepareHtmlDocument(html, options));
}

// The text a full cache of 24 mail documents holds (source and prepared HTML, UTF-16).
void BM_FullCacheOfMails(benchmark::State& AState) {
  const std::string mail = zef::bench::MailPage();
  THtmlViewerPrepareOptions options;
  double bytes = 0;
  for (auto _ : AState) {
    ClearPreparedDocumentCache();
    bytes = 0;
    for (size_t i = 0; i < kPreparedDocumentCacheCapacity; ++i) {
      const auto doc = PrepareHtmlDocument(Utf8ToUtf16(mail + "<!--" + std::to_string(i) + "-->"), options);
      bytes += 2.0 * static_cast<double>(doc.SourceHtml.size() + doc.PreparedHtml.size());
    }
  }
  AState.counters["cache_text_MB"] = bytes / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_FullCacheOfMails)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PipelineHelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineMailPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreloadHintsMailPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineCacheHit)->Unit(benchmark::kMillisecond);
