// The HTML document model: the lean tree, the source-keeping document and the export form on a
// generated help page (200 KB) and a mail-style page (2 MB), and lean trees of 1,000 to 10,000
// empty style elements (the time must grow linearly). Chromium beside it: navigation start to a
// closing script of the same pages (headless, the script writes performance.now() into the title).
#include <benchmark/benchmark.h>

#include <string>

#include "HtmlBenchPages.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using zef::bench::HelpPage;
using zef::bench::MailPage;


std::string EmptyStyles(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<style></style>";
  return s + "<p>Ende</p>";
}

const std::u16string& Help() {
  static const std::u16string s = Utf8ToUtf16(HelpPage());
  return s;
}
const std::u16string& Mail() {
  static const std::u16string s = Utf8ToUtf16(MailPage());
  return s;
}

void BM_LeanTree(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlTree(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size() * 2));
}
void BM_Document(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlDocument(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size() * 2));
}
void BM_Export(benchmark::State& state, const std::u16string& (*page)()) {
  auto doc = ParseHtmlDocument(page());
  for (auto _ : state) benchmark::DoNotOptimize(doc->ToHtmlForExport());
}
BENCHMARK_CAPTURE(BM_LeanTree, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeanTree, mail2m, Mail)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, mail2m, Mail)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, mail2m, Mail)->Unit(benchmark::kMillisecond);

void BM_LeanEmptyStyles(benchmark::State& state) {
  const std::u16string html = Utf8ToUtf16(EmptyStyles(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ParseHtmlTree(html));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LeanEmptyStyles)->RangeMultiplier(2)->Range(1000, 10000)->Unit(benchmark::kMicrosecond)->Complexity();

// Chromium's milliseconds from navigation start to the page's closing script.
void BM_Chromium(benchmark::State& state, std::string (*page)()) {
  const std::string html = page();
  for (auto _ : state) {
    const std::string t = zef::bench::ChromiumTitleFigures(html, "document.title='T'+performance.now()");
    if (t.empty()) {
      state.SkipWithError("chromium gave no time");
      break;
    }
    state.SetIterationTime(std::stod(t) / 1000.0);
  }
}
BENCHMARK_CAPTURE(BM_Chromium, help200k, HelpPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chromium, mail2m, MailPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
