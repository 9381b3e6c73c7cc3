// Primary-content extraction on the 200 KB help page and on a 1 MB news-style page (navigation,
// teaser rails, share bars and a long article), and the lenient preparation around it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Writes a long article broken up by share bars and teaser rails, which the news benchmarks use as
// input beside the shared help page. Each benchmark generates its page and converts it to UTF-16
// before its loop, so only extraction or preparation is timed. The results go to DoNotOptimize,
// which keeps the calls alive.
std::string NewsPage() {
  std::string s = "<html><head><style>.rail{float:right;width:30%}.share{display:flex}</style></head><body>"
                  "<header class=site-header><nav class=main-nav><a href=/>Home</a><a href=/w>World</a></nav></header>"
                  "<div class=page><article class=story><h1 class=headline>Headline</h1>";
  for (int i = 0; s.size() < 1024 * 1024; ++i) {
    s += "<p class=story-text>Paragraph " + std::to_string(i) +
         " of the report. It carries several sentences: facts, quotes and more! Does it end? Here.</p>";
    // True for paragraphs 0, 20, 40 and so on, so 45 paragraphs would carry three share bars and
    // three rails.
    if (i % 20 == 0)
      s += "<div class=share><a href=s1>Share</a><a href=s2>Tweet</a></div><aside class=rail><a href=t" +
           std::to_string(i) + ">Teaser</a><a href=u>Another teaser</a></aside>";
  }
  return s + "</article></div><footer>Imprint</footer></body></html>";
}

void BM_ExtractHelpPage(benchmark::State& state) {
  const std::u16string page = Utf8ToUtf16(zef::bench::HelpPage());
  for (auto _ : state) benchmark::DoNotOptimize(ExtractPrimaryContentHtml(page));
  // One item is one whole page, so the reported rate is pages per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractHelpPage)->Unit(benchmark::kMillisecond);

void BM_ExtractNewsPage(benchmark::State& state) {
  const std::u16string page = Utf8ToUtf16(NewsPage());
  for (auto _ : state) benchmark::DoNotOptimize(ExtractPrimaryContentHtml(page));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractNewsPage)->Unit(benchmark::kMillisecond);

void BM_LenientNewsPage(benchmark::State& state) {
  // The same text as in BM_ExtractNewsPage, so the two times can be compared directly.
  const std::u16string page = Utf8ToUtf16(NewsPage());
  for (auto _ : state) benchmark::DoNotOptimize(PrepareHtmlForViewerLenient(page, true));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LenientNewsPage)->Unit(benchmark::kMillisecond);

}  // namespace
