// The cascade on the 200 KB help page and the 2 MB mail-style page: the lean tree, the document's
// style sheet and the computed style map of every node, against Chromium's parse plus
// getComputedStyle of every element (its closing script times both). Unclosed "<style" tags from
// 1,000 to 5,000 must grow the sheet extraction linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "HtmlBenchPages.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Screen.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using zef::html::detail::ClearStylesheetCache;
using zef::html::detail::StylesheetCacheCount;
using zef::html::detail::StylesheetCacheCssBytes;

const std::u16string& Help() {
  static const std::u16string s = Utf8ToUtf16(zef::bench::HelpPage());
  return s;
}
const std::u16string& Mail() {
  static const std::u16string s = Utf8ToUtf16(zef::bench::MailPage());
  return s;
}

// Parse, sheet and map from scratch each round; the sheet cache is emptied so every round parses.
void BM_Cascade(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  SetScreenFacts({1440, 900, 1});
  size_t nodes = 0;
  for (auto _ : state) {
    ClearStylesheetCache();
    const auto tree = ParseHtmlTree(html);
    const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 800);
    THtmlComputedStyleMap map;
    map.Build(tree.get(), DefaultHtmlResolvedStyle(), sheet.get());
    nodes = map.Count();
    benchmark::DoNotOptimize(map.Count());
  }
  ClearScreenFacts();
  state.counters["nodes"] = static_cast<double>(nodes);
  // The map's own storage: one resolved record and a hash node per tree node.
  state.counters["map_bytes_per_node"] =
      static_cast<double>(sizeof(THtmlResolvedStyle) + sizeof(const THtmlNode*) + 2 * sizeof(void*));
  state.counters["sheet_cache_entries"] = static_cast<double>(StylesheetCacheCount());
  state.counters["sheet_cache_css_bytes"] = static_cast<double>(StylesheetCacheCssBytes());
}
BENCHMARK_CAPTURE(BM_Cascade, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cascade, mail2m, Mail)->Unit(benchmark::kMillisecond);

// The map alone over a parsed tree with a warm sheet: what a second layout run at one width pays.
void BM_MapOnly(benchmark::State& state, const std::u16string& (*page)()) {
  const std::u16string& html = page();
  SetScreenFacts({1440, 900, 1});
  const auto tree = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 800);
  for (auto _ : state) {
    THtmlComputedStyleMap map;
    map.Build(tree.get(), DefaultHtmlResolvedStyle(), sheet.get());
    benchmark::DoNotOptimize(map.Count());
  }
  ClearScreenFacts();
}
BENCHMARK_CAPTURE(BM_MapOnly, help200k, Help)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapOnly, mail2m, Mail)->Unit(benchmark::kMillisecond);

void BM_UnclosedStyles(benchmark::State& state) {
  std::u16string html;
  for (int64_t i = 0; i < state.range(0); ++i) html += u"<style>p{color:red}";
  for (auto _ : state) {
    ClearStylesheetCache();
    benchmark::DoNotOptimize(ParseDocumentStylesheet(html, 800));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnclosedStyles)->DenseRange(1000, 5000, 1000)->Unit(benchmark::kMicrosecond)->Complexity();

// Chromium: navigation start to the closing script (parse), then getComputedStyle of every element
// reading colour and font size (style); manual time is the sum, the parts are counters.
void BM_Chromium(benchmark::State& state, std::string (*page)()) {
  const std::string html = page();
  const std::string script =
      "const t0=performance.now();let n=0;for(const e of document.querySelectorAll('*')){const s=getComputedStyle(e);"
      "if(s.color&&s.fontSize)++n;}document.title='T'+t0+'|'+(performance.now()-t0)+'|'+n";
  double parse = 0, style = 0, elements = 0;
  for (auto _ : state) {
    const std::string t = zef::bench::ChromiumTitleFigures(html, script);
    const size_t a = t.find('|'), b = t.find('|', a + 1);
    if (t.empty() || a == std::string::npos || b == std::string::npos) {
      state.SkipWithError("chromium gave no figures");
      break;
    }
    parse = std::stod(t.substr(0, a));
    style = std::stod(t.substr(a + 1, b - a - 1));
    elements = std::stod(t.substr(b + 1));
    state.SetIterationTime((parse + style) / 1000.0);
  }
  state.counters["parse_ms"] = parse;
  state.counters["style_ms"] = style;
  state.counters["elements"] = elements;
}
BENCHMARK_CAPTURE(BM_Chromium, help200k, zef::bench::HelpPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chromium, mail2m, zef::bench::MailPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
