// Container decisions and rewrites over a 2 MB builder mail: for every element the promotion,
// nesting and transparency tests the walk asks, the flex and CSS-table rewrites where they
// apply, and for each accepted candidate its HTML and the container gates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchMailTree.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Generates a mail from repeated builder-style sections, parses it once into a tree with resolved
// styles and times the container logic of the layout over it. Each pass walks the elements in
// order, asks whether they should be promoted, nested or treated as transparent, and runs the flex
// and CSS-table rewrites on them. Accepted elements also have their HTML produced and offered to
// the builder as a container block.
std::string ContainerMail() {
  std::string s = "<html><head><style>.row{display:flex;gap:12px;justify-content:center}"
                  ".cols{display:table;width:100%}.col{display:table-cell;width:50%;vertical-align:top}</style>"
                  "</head><body style=\"background:#f4f4f4\">";
  // Whole sections are added until the text reaches 2 MB, so the mail ends slightly above that
  // size. The number i keeps texts and links distinct.
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    s += "<div class=\"u-row-container\" style=\"max-width:600px;margin:0 auto;background:#fff;padding:10px\">"
         "<table class=\"contentTable\" role=\"presentation\" width=\"100%\"><tr><td style=\"padding:8px\">"
         "<h2>Section " + n + "</h2><div class=\"row\"><div style=\"width:180px\"><img src=\"https://example.test/a" +
         n + ".png\" width=\"180\"></div><div style=\"width:180px\">Item " + n + " with free delivery</div>"
         "<a href=\"https://example.test/b" + n + "\" style=\"width:120px;background:#e85d04;color:#fff\">Buy</a>"
         "</div></td></tr></table><div class=\"cols\"><div class=\"col\"><p>Left column text of section " + n +
         ".</p></div><div class=\"col\"><p>Right column <a href=\"https://example.test/c" + n + "\">link</a></p>"
         "</div></div><center><table role=\"presentation\"><tr><td>Footer " + n + "</td></tr></table></center>"
         "</div>\n";
  }
  return s + "</body></html>";
}

using TMail = zef::bench::TBenchMailTree;

const TMail& Mail() {
  // The tree is built on the first call and shared afterwards; the benchmark fetches it before its
  // loop, so parsing is not timed.
  static const TMail mail(Utf8ToUtf16(ContainerMail()));
  return mail;
}

void BM_ContainerDecisionsAndRewrites(benchmark::State& state) {
  const TMail& m = Mail();
  for (auto _ : state) {
    // A new builder per pass starts without blocks, so the containers counter shows the blocks of
    // one pass and not a running total.
    THtmlLayoutBuilderState builder;
    // The builder gets a plain pointer; the stylesheet stays owned by the static mail, which
    // outlives it.
    builder.Stylesheet = m.Sheet.get();
    builder.ViewportWidth = 600;
    int64_t hits = 0, written = 0;
    for (const THtmlNode* e : m.Elements) {
      const THtmlResolvedStyle& style = m.StyleOf(e);
      // The candidate test runs just for elements that pass one of the two cheaper-looking shape
      // tests, as && and || stop early.
      const bool promote = (IsPromotableWrapperTable(e, style, m.Sheet.get()) || IsBuilderSectionContainer(e, style)) &&
                           IsPromotedContainerCandidate(e, m.Sheet.get());
      const bool nested = IsNestedLayoutContainer(e, style, m.Sheet.get());
      hits += IsTransparentWrapper(e, style);
      // Both rewrites are called for every element, and their summed lengths keep the results in
      // use.
      written += static_cast<int64_t>(FlexContainerToTableHtml(builder, e, style).size() +
                                      CssTableFallbackHtml(e, style, m.Sheet.get()).size());
      if (promote || nested) {
        const std::u16string html = PromotedContainerSourceHtml(builder, e, style);
        hits += TryAppendContainerBlock(builder, style, mlsNone, html, e, false);
      }
    }
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(written);
    state.counters["containers"] = static_cast<double>(builder.Blocks.size());
  }
  // Items are elements, so the rate is elements per second over the complete set of decisions.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.Elements.size()));
}
BENCHMARK(BM_ContainerDecisionsAndRewrites)->Unit(benchmark::kMillisecond);

}  // namespace
