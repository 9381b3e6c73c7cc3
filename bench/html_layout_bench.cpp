// The layout's value routines on mail-sized input: the list markers of a 100,000-item list (one
// count of the list for all items) and the white-space normalisation of 2 MB of mail text in
// each of its three modes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr int kListItems = 100000;

const THtmlNode& BigList() {
  static const std::unique_ptr<THtmlNode> root = [] {
    std::u16string html = u"<ol reversed start=2147483647>";
    for (int i = 0; i < kListItems; ++i) html += i % 1000 == 0 ? u"<li value=7>x</li>" : u"<li>x</li>";
    return ParseHtmlTree(html + u"</ol>");
  }();
  return *root->Children[0];
}

// Mail text as a builder meets it: references single and double escaped, CR LF line ends,
// runs of spaces and tabs, no-break spaces.
const std::u16string& MailText() {
  static const std::u16string text = [] {
    std::string s;
    for (int i = 0; s.size() < 2 * 1024 * 1024; ++i)
      s += "Sehr geehrte Damen und Herren,\r\n\r\n  Ihre Bestellung Nr. " + std::to_string(i) +
           " &ndash; vom 12.&nbsp;M&auml;rz &amp;amp; &#x20AC;&nbsp;19,99\t\twurde   versandt.\r\n"
           "Mit freundlichen Gr&uuml;&szlig;en &lt;Ihr Team&gt;   \n";
    return Utf8ToUtf16(s);
  }();
  return text;
}

void BM_ListMarkers(benchmark::State& state) {
  const THtmlNode& list = BigList();
  THtmlResolvedStyle style;
  style.ListStyleType = mlstDecimal;
  for (auto _ : state) {
    THtmlListOrdinals ordinals;
    size_t units = 0;
    for (const auto& item : list.Children) units += BuildListMarkerText(item.get(), style, &ordinals).size();
    benchmark::DoNotOptimize(units);
  }
  state.SetItemsProcessed(state.iterations() * kListItems);
}
BENCHMARK(BM_ListMarkers)->Unit(benchmark::kMillisecond);

void BM_NormalizeMailText(benchmark::State& state) {
  const std::u16string& text = MailText();
  const bool whitespace = state.range(0) == 2, lineBreaks = state.range(0) == 1;
  for (auto _ : state) benchmark::DoNotOptimize(NormalizeHtmlText(text, whitespace, lineBreaks));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}
// 0: collapse everything, 1: keep line breaks, 2: keep all white space.
BENCHMARK(BM_NormalizeMailText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
