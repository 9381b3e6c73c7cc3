// The CSS value parsers on the declaration values of a mail-style page (2 MB, as in
// html_dom_bench): every value of every style attribute through the length, colour and font
// parsers, each pattern taken from the per-thread cache. Reported per value.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "HtmlBenchPages.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void CollectValues(const THtmlNode& n, std::vector<std::u16string>& out) {
  if (n.Kind == hnElement) {
    for (const std::u16string& d : SplitCssDeclarations(n.Attr(u"style"))) {
      const size_t colon = d.find(u':');
      if (colon != std::u16string::npos) out.push_back(d.substr(colon + 1));
    }
  }
  for (const auto& c : n.Children) CollectValues(*c, out);
}

const std::vector<std::u16string>& Values() {
  static const std::vector<std::u16string> values = [] {
    std::vector<std::u16string> out;
    const auto tree = ParseHtmlTree(Utf8ToUtf16(zef::bench::StyledMailPage()));
    CollectValues(*tree, out);
    return out;
  }();
  return values;
}

template <typename F>
void Run(benchmark::State& state, F AParse) {
  const std::vector<std::u16string>& values = Values();
  for (auto _ : state)
    for (const std::u16string& v : values) AParse(v);
  // Seconds per value (shown with an SI prefix: "1.1u" is 1.1 microseconds).
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations() * values.size()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["values"] = static_cast<double>(values.size());
}

void BM_Lengths(benchmark::State& state) {
  Run(state, [](const std::u16string& v) { benchmark::DoNotOptimize(ParseCssLength(v, 0, 600, 16)); });
}
void BM_Colors(benchmark::State& state) {
  Run(state, [](const std::u16string& v) { benchmark::DoNotOptimize(ParseCssColor(v, 0)); });
}
void BM_Fonts(benchmark::State& state) {
  THtmlResolvedStyle s = DefaultHtmlResolvedStyle();
  Run(state, [&](const std::u16string& v) {
    benchmark::DoNotOptimize(ParseCssFontSize(v, 16, 16));
    ApplyCssFontShorthand(v, s);
  });
}
BENCHMARK(BM_Lengths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fonts)->Unit(benchmark::kMillisecond);

}  // namespace
