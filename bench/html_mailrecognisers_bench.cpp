// The mail recognisers the builder walk asks per element, over every element of a 2 MB mail in
// the shape a mail builder writes (wrapper divs with a max-width, one-cell presentation tables,
// button tables, image cells, footers): section role and table box alignment for each element,
// button cells for each cell, button links for each link, buttons for each one-cell wrapper.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchMailTree.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Generates one synthetic mail, builds a styled element tree from it once, and times a walk that
// puts every element through the recognisers. Mail() owns the tree and its stylesheet for the life
// of the process, and each round only reads them. Generation and tree building happen before the
// timed loop, so they do not count. The recognisers' answers are added into one hit count, which
// keeps the calls from being dropped as unused work.
std::string BuilderMail() {
  std::string s = "<html><head><style>.mj-column-per-100{width:100%!important}</style></head>"
                  "<body style=\"background:#f4f4f4\">";
  // The size is tested before a section is appended, so the text passes 2,097,152 bytes by at most
  // one section, and the footer comes on top. The number i makes the class, link and image names
  // differ from section to section.
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    s += "<div class=\"section-" + n + "\" style=\"margin:0 auto;max-width:600px;background:#fff\">"
         "<table align=\"center\" role=\"presentation\" style=\"width:100%\"><tbody><tr>"
         "<td style=\"padding:20px 0;text-align:center\"><div class=\"mj-column-per-100\" style=\"width:100%\">"
         "<table role=\"presentation\" width=\"100%\"><tbody>"
         "<tr><td align=\"center\" style=\"padding:10px 25px\"><table role=\"presentation\"><tbody><tr><td>"
         "<a href=\"https://example.test/p" + n + "\"><img src=\"https://example.test/i" + n + ".png\" width=\"240\" "
         "alt=\"Item\"></a></td></tr></tbody></table></td></tr>"
         "<tr><td style=\"padding:10px 25px\"><div style=\"font-family:Arial;font-size:14px\">Item " + n +
         " is back in stock, with free delivery this week.</div></td></tr>"
         "<tr><td align=\"center\" style=\"padding:10px 25px\"><table role=\"presentation\" style=\"border-collapse:"
         "separate\"><tbody><tr><td bgcolor=\"#e85d04\" style=\"border-radius:6px;background:#e85d04\">"
         "<a href=\"https://example.test/buy" + n + "\" style=\"display:inline-block;background:#e85d04;color:#fff;"
         "padding:10px 25px;border-radius:6px\">Buy now</a></td></tr></tbody></table></td></tr>"
         "</tbody></table></div></td></tr></tbody></table></div>\n";
  }
  return s + "<div style=\"font-size:11px\"><a href=\"https://example.test/unsubscribe\">Unsubscribe</a></div>"
             "</body></html>";
}

using TMail = zef::bench::TBenchMailTree;

// The static is built on the first call. The library may enter the benchmark function several
// times while it settles the iteration count, and later entries reuse the same tree.
const TMail& Mail() {
  static const TMail mail(Utf8ToUtf16(BuilderMail()));
  return mail;
}

const THtmlResolvedStyle& StyleOf(const TMail& AMail, const THtmlNode* ANode) { return AMail.StyleOf(ANode); }

void BM_MailRecognisersPerElement(benchmark::State& state) {
  const TMail& m = Mail();
  THtmlCssStylesheet* sheet = m.Sheet.get();
  for (auto _ : state) {
    int64_t hits = 0;
    for (const THtmlNode* e : m.Elements) {
      const THtmlResolvedStyle& style = StyleOf(m, e);
      const THtmlResolvedStyle& parent = StyleOf(m, e->Parent);
      // This style is resolved inside the timed loop, from the default style and not from the
      // parent's, so its cost is part of the result.
      hits += ClassifyLayoutSection(e, ResolveHtmlNodeStyle(e, DefaultHtmlResolvedStyle(), sheet)) != mlsNone;
      THtmlTableBoxAlignment alignment;
      hits += ResolveTableBoxAlignment(e, parent, sheet, alignment);
      // The branches exclude each other: an element is tried as a cell, a link or a table, and any
      // other tag, such as a div, gets only the two calls above.
      if (zef::html::detail::IsCellTag(e)) {
        float before = 0, after = 0;
        hits += IsButtonCell(e, style, sheet, before, after);
      } else if (zef::html::detail::IsTag(e, u"a")) {
        hits += IsButtonLink(e, style, parent, sheet);
      } else if (zef::html::detail::IsTag(e, u"table")) {
        const THtmlNode* cell = nullptr;
        THtmlResolvedStyle cellStyle;
        THtmlButton button;
        // The order matters: cell starts as null and is an output of the first call, so
        // IsSoleLinkContent may read it only after that call has succeeded. The "Buy now" table
        // has the shape sought here, one td holding one link.
        if (IsSingleCellWrapperTable(e, style, sheet, cell, cellStyle) && IsSoleLinkContent(cell))
          hits += FindButton(e, parent, sheet, button);
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  // Items are elements, not calls, and each element costs at least two recogniser calls.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.Elements.size()));
}
BENCHMARK(BM_MailRecognisersPerElement)->Unit(benchmark::kMillisecond);

}  // namespace
