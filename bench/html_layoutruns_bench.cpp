// The paragraph runs of every text node of a 2 MB mail (styles resolved once beforehand), and
// the cell runs of all its cells. Bytes are the UTF-16 text of the nodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Node is borrowed from the tree in TMailRuns::Root. ParentStyle is the style handed to the run
// builders: the parent's for a text node, but the cell's own for an entry in Cells.
struct TStyledNode {
  const THtmlNode* Node;
  THtmlResolvedStyle ParentStyle;
};

// Root owns the nodes that Texts and Cells point to, so the parts must stay together. Moving the
// struct is fine: the nodes keep their addresses when the unique_ptr moves.
struct TMailRuns {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  std::vector<TStyledNode> Texts;
  std::vector<TStyledNode> Cells;  // with their own style
  int64_t TextBytes = 0;
};

// Parsed and styled once and shared by both benchmarks; the call stands before their loops, so
// none of this is timed.
const TMailRuns& Mail() {
  static const TMailRuns mail = [] {
    TMailRuns m;
    const std::u16string html = Utf8ToUtf16(zef::bench::MailPage());
    m.Root = ParseHtmlTree(html);
    m.Sheet = ParseDocumentStylesheet(html, 800);
    // An explicit stack instead of recursion, so deeply nested tables do not use up the call
    // stack. Each entry carries the style its children inherit from.
    std::vector<TStyledNode> stack{{m.Root.get(), DefaultHtmlResolvedStyle()}};
    while (!stack.empty()) {
      // Moved out before pop_back, which destroys the element.
      TStyledNode item = std::move(stack.back());
      stack.pop_back();
      if (item.Node->Kind == hnText) {
        m.TextBytes += static_cast<int64_t>(item.Node->Text.size() * sizeof(char16_t));
        m.Texts.push_back(std::move(item));
        continue;
      }
      // Nodes other than elements have no style of their own and pass the inherited one on, as the
      // root does with the default style.
      THtmlResolvedStyle own = item.Node->Kind == hnElement
                                   ? ResolveHtmlNodeStyle(item.Node, item.ParentStyle, m.Sheet.get())
                                   : item.ParentStyle;
      // The walk goes on into the cell, so a td inside a nested table gets an entry besides the
      // one for its outer td.
      if (zef::html::detail::IsTag(item.Node, u"td")) m.Cells.push_back({item.Node, own});
      // Pushed last to first, so the first child is popped first and Texts ends up in document
      // order.
      for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
        stack.push_back({it->get(), own});
    }
    return m;
  }();
  return mail;
}

void BM_ParagraphRunsOfMail(benchmark::State& state) {
  const TMailRuns& m = Mail();
  for (auto _ : state) {
    THtmlLayoutBuilderState st;
    st.Stylesheet = m.Sheet.get();
    size_t runs = 0;
    for (const TStyledNode& t : m.Texts) {
      AppendParagraphTextRun(st, t.Node->Text, t.ParentStyle, t.Node);
      // Flushing in batches of 64 or more keeps the pending list short. The runs are counted
      // before FlushPendingBlock gets the state, and clearing Blocks stops finished blocks from
      // piling up over the whole mail.
      if (st.PendingRuns.size() >= 64) {
        runs += st.PendingRuns.size();
        FlushPendingBlock(st);
        st.Blocks.clear();
      }
    }
    benchmark::DoNotOptimize(runs);
  }
  state.SetBytesProcessed(state.iterations() * m.TextBytes);
}
BENCHMARK(BM_ParagraphRunsOfMail)->Unit(benchmark::kMillisecond);

void BM_CellRunsOfMail(benchmark::State& state) {
  const TMailRuns& m = Mail();
  for (auto _ : state) {
    size_t runs = 0;
    for (const TStyledNode& c : m.Cells) {
      std::vector<THtmlLayoutRun> cellRuns;
      // A new vector for each cell, so no cell sees another's runs, and its allocation is part of
      // the time.
      CollectCellRuns(c.Node, c.ParentStyle, m.Sheet.get(), cellRuns, false);
      runs += cellRuns.size();
    }
    benchmark::DoNotOptimize(runs);
  }
  // The base is the text of the whole mail, as in the paragraph benchmark, so the two rates can be
  // compared directly.
  state.SetBytesProcessed(state.iterations() * m.TextBytes);
}
BENCHMARK(BM_CellRunsOfMail)->Unit(benchmark::kMillisecond);

}  // namespace
