// Mail HTML through the container path: every element's promotion, nesting and transparency
// tests, the flex and CSS-table rewrites (whose output must parse), and the container gates on
// its promoted HTML. Nothing may crash; an accepted container never holds more than the limit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The trap ends the process at the failed check, also in a build where NDEBUG removes assert.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string html = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 600);
  // The state holds only a raw pointer to the stylesheet, so sheet must outlive it; declaring
  // sheet first guarantees that, as locals are destroyed in reverse order.
  THtmlLayoutBuilderState state;
  state.Stylesheet = sheet.get();
  state.ViewportWidth = 600;
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Parent;
  };
  std::vector<TItem> stack{{root.get(), DefaultHtmlResolvedStyle()}};
  size_t visited = 0;
  // Text nodes count towards the 400 as well. The increment happens in the test, so visited is
  // already 1 while the root is handled.
  while (!stack.empty() && visited++ < 400) {
    const TItem item = stack.back();
    stack.pop_back();
    const THtmlNode* n = item.Node;
    // A node that is no element has no style of its own and hands its parent's style on to its
    // children.
    const THtmlResolvedStyle s = n->Kind == hnElement ? ResolveHtmlNodeStyle(n, item.Parent, sheet.get()) : item.Parent;
    for (const auto& c : n->Children) stack.push_back({c.get(), s});
    if (n->Kind != hnElement) continue;
    (void)IsPromotableWrapperTable(n, s, sheet.get());
    (void)IsBuilderSectionContainer(n, s);
    (void)IsCentredBadgeTable(n, s, sheet.get());
    (void)IsNestedLayoutContainer(n, s, sheet.get());
    (void)IsTransparentWrapper(n, s);
    (void)MaxEscapingZIndex(n, s, sheet.get());
    // The three results live in the initializer list until the loop ends, so binding them by
    // reference is sound. An empty result is not parsed.
    for (const std::u16string& r :
         {FlexContainerToTableHtml(state, n, s), ChildrenHtmlWithFlexTables(state, n, s),
          CssTableFallbackHtml(n, s, sheet.get())})
      if (!r.empty()) Check(ParseHtmlTree(r) != nullptr);
    if (IsPromotedContainerCandidate(n, sheet.get())) {
      const std::u16string source = PromotedContainerSourceHtml(state, n, s);
      const size_t before = state.Blocks.size();
      // The parity of visited varies the last argument: true for the first node, false for the
      // second. Blocks accumulate over the whole walk, hence the comparison with the count taken
      // just before.
      if (TryAppendContainerBlock(state, s, mlsNone, source, n, (visited & 1) != 0)) {
        Check(state.Blocks.size() == before + 1);
        // The limit applies to the length without comments, so the stored HTML itself may be
        // longer.
        Check(CommentFreeHtmlLength(state.Blocks.back().NestedHtml) <= kContainerMaxHtmlLength);
      }
    }
  }
  (void)ForceTableTagFullWidth(html);
  (void)HasBalancedAnchors(html);
  (void)InjectStyleIntoFirstTag(html, u"x:1;");
  (void)SetFirstTableAlign(html, u"center");
  return 0;
}
