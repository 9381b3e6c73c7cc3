// The runs of fuzzed fragments: every text, br, image and form control of the tree goes through
// the paragraph run builders, every cell and paragraph through the cell collection and the
// inline content tests. Nothing may crash; runs keep their sources within their texts and a
// flush leaves no pending run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

using zef::html::detail::IsTag;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckRuns(const std::vector<THtmlLayoutRun>& ARuns) {
  for (const THtmlLayoutRun& r : ARuns) {
    // This comes first because a negative length would become a huge value in the size_t cast
    // below.
    Check(r.SourceTextOffset >= 0 && r.SourceTextLength >= 0);
    // A source range may exceed its text by one unit: a text of 5 units passes with a source
    // length of 6 and traps with 7. Other run kinds, runs without a source node and structural
    // breaks are exempt.
    if (r.Kind == mlrText && r.SourceNodeId != 0 && !r.IsStructuralBreak)
      Check(static_cast<size_t>(r.SourceTextLength) <= r.Text.size() + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string html = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 600);
  THtmlLayoutBuilderState st;
  st.Stylesheet = sheet.get();
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle ParentStyle;
  };
  // Each entry carries the style its node inherits, because a node's own style can only be
  // resolved against its parent's. The explicit stack also keeps deeply nested input from using up
  // the call stack here.
  std::vector<TItem> stack{{root.get(), DefaultHtmlResolvedStyle()}};
  size_t visited = 0;
  while (!stack.empty() && visited++ < 3000) {
    // The item is moved out before the pop, which destroys the stack's element; a reference would
    // dangle.
    TItem item = std::move(stack.back());
    stack.pop_back();
    const THtmlNode* n = item.Node;
    if (n->Kind == hnText) {
      // Text is laid out in the style of the element around it. The continue also skips the child
      // push at the end of the loop.
      AppendParagraphTextRun(st, n->Text, item.ParentStyle, n);
      continue;
    }
    const THtmlResolvedStyle own =
        n->Kind == hnElement ? ResolveHtmlNodeStyle(n, item.ParentStyle, sheet.get()) : item.ParentStyle;
    if (n->Kind == hnElement) {
      if (IsTag(n, u"br")) AppendParagraphLineBreakRun(st, n, own);
      else if (IsTag(n, u"img")) AppendParagraphImageRun(st, n, own);
      else if (FormControlKindOfNode(n) != hfckNone) AppendParagraphFormControlRun(st, n, own);
      if (own.MarginLeft > 0) AppendInlineGapSpaces(st, own, own.MarginLeft);
      if (AsciiMatchText(n->TagName, {u"p", u"div", u"td", u"th", u"li"})) {
        BeginLayoutBlock(st, mlbParagraph, 0, own, mlsNone, n);
        std::vector<THtmlLayoutRun> runs;
        // These runs go to a local vector, apart from st.PendingRuns, so they need their own
        // checks. The last argument is true for td and false for the other tags, th included.
        CollectCellRuns(n, own, sheet.get(), runs, IsTag(n, u"td"));
        CheckRuns(runs);
        TrimCellRuns(runs);
        // Checked again after trimming, since a text that became shorter must still cover its
        // source range. Both checks have to precede the move into the cell, which leaves runs
        // unspecified.
        CheckRuns(runs);
        THtmlLayoutCell cell;
        cell.Runs = std::move(runs);
        AdoptUniformRunFont(cell);
        (void)RunsText(cell.Runs);
        (void)IsVisuallyEmpty(n, sheet.get());
        (void)IsTrackingPixelOnly(n, item.ParentStyle, sheet.get());
        (void)IsLeadElementAndTableCell(n);
        (void)NodePlainText(n, item.ParentStyle, sheet.get());
      }
      if (IsTag(n, u"img")) {
        (void)ImageSharesLine(n, item.ParentStyle, sheet.get());
        (void)HasContentBesideInCell(n, item.ParentStyle, sheet.get());
        (void)HasFollowingContentInBlock(n, item.ParentStyle, sheet.get());
        (void)CellImageTakenTest(sheet.get())(n, item.ParentStyle);
        AppendAtomicBlock(st, mlbImage, n->Attr(u"alt"), n->Attr(u"src"), own, mlsNone, n, 300, 0);
      }
      if (IsTag(n, u"table")) (void)CountRowsAndCells(n, n);
      (void)NormalizeRunText(n->Attr(u"title"), own);
      AppendFormControlBlock(st, n, own);
    }
    // Children are pushed in reverse so that the first one is popped first. The walk then runs in
    // document order, which matters because the run builders all append to the same state.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), own});
  }
  // Runs still pending are checked before the flush empties the list; the loop over the blocks
  // below covers the runs that have reached a block.
  CheckRuns(st.PendingRuns);
  FlushPendingBlock(st);
  Check(st.PendingRuns.empty());
  for (const THtmlLayoutBlock& b : st.Blocks) CheckRuns(b.Runs);
  (void)HtmlLayoutBlocksJson(st.Blocks);
  return 0;
}
