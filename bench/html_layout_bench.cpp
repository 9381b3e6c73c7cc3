// The layout's value routines on mail-sized input: the list markers of a 100,000-item list (one
// count of the list for all items), the white-space normalisation of 2 MB of mail text in each
// of its three modes, the styled serialization of a 2 MB mail's body, and the subtree queries
// and classifiers on mails from 10 KB to 2 MB (flat once their limits bite).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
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

// A parsed mail page with its sheet; the body is the node the serializers and queries see.
struct TMail {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  const THtmlNode* Body = nullptr;
};

TMail ParseMail(const std::string& page) {
  TMail m;
  const std::u16string html = Utf8ToUtf16(page);
  m.Root = ParseHtmlTree(html);
  m.Sheet = ParseDocumentStylesheet(html, 800);
  std::vector<const THtmlNode*> stack{m.Root.get()};
  while (!stack.empty() && !m.Body) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->TagName == u"body") m.Body = n;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  if (!m.Body) m.Body = m.Root.get();
  return m;
}

// The mail page cut to about the given size at a row boundary.
std::string MailOfSize(size_t bytes) {
  static const std::string full = zef::bench::MailPage();
  const size_t cut = full.rfind("</table>\n", bytes);
  return full.substr(0, cut == std::string::npos ? bytes : cut + 9) + "</body></html>";
}

void BM_StyledSerializeMailBody(benchmark::State& state) {
  const TMail m = ParseMail(state.range(0) == 0 ? zef::bench::MailPage() : zef::bench::StyledMailPage());
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  size_t units = 0;
  for (auto _ : state) {
    const std::u16string html = SerializeStyledNodeHtml(m.Body, base, m.Sheet.get(), 800);
    units = html.size();
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(units * sizeof(char16_t)));
}
// 0: the mail page, 1: the same with long style attributes.
BENCHMARK(BM_StyledSerializeMailBody)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainSerializeMailBody(benchmark::State& state) {
  const TMail m = ParseMail(zef::bench::MailPage());
  for (auto _ : state) benchmark::DoNotOptimize(SerializeNodeHtml(m.Body).size());
}
BENCHMARK(BM_PlainSerializeMailBody)->Unit(benchmark::kMillisecond);

// Each query on the body of mails from 10 KB to 2 MB (second argument, in KB). A counter whose
// limit bites stays flat; one that finds too little walks the whole body, as its rule says.
void BM_LayoutQuery(benchmark::State& state) {
  const TMail m = ParseMail(MailOfSize(static_cast<size_t>(state.range(1)) * 1024));
  const THtmlNode* b = m.Body;
  const THtmlNode* table = FindFirstDescendantTable(b);
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  const int64_t query = state.range(0);
  for (auto _ : state) {
    int64_t n = 0;
    int32_t budget = 256;
    switch (query) {
      case 0: n = CountDescendantTags(b, u"tr", 40) + CountDescendantElements(b, 260); break;
      case 1: n = CountClassOrIdContaining(b, u"mj-column-per-", 24); break;
      case 2: n = IsSimpleLayoutTable(table) + IsSimpleStackTable(table); break;
      case 3: n = static_cast<int64_t>(VisibleTextSample(b, 0, budget).size()); break;
      case 4: n = static_cast<int64_t>(zef::html::layout::NodeTextContent(b).size()); break;
      case 5: n = IsStructuredContent(b); break;
      case 6: n = IsCompactTextContainer(b) + ContainsUnsizedImage(b); break;
      case 7:
        n = IsLegacyLayoutTable(table) + IsDecoratedLayoutTable(table) + IsCompactMultiColumnTable(table) +
            IsCenteredCardTable(table, m.Sheet.get());
        break;
      default: n = HasVisibleContentBesideTables(b, base, m.Sheet.get()); break;
    }
    benchmark::DoNotOptimize(n);
  }
}
// Queries: 0 counters whose limits bite, 1 a class count that finds nothing, 2 the compact-table
// tests, 3 the text sample, 4 the text content, 5 structured content, 6 compact text and unsized
// images, 7 the classifiers on the first table, 8 content beside tables.
BENCHMARK(BM_LayoutQuery)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {10, 100, 500, 2048}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
