// Mail HTML written back by the layout's serializers: parsed, serialized with styles, parsed and
// serialized again. The second text is a fixed point (the first may gain the tbody the parser
// adds to a rewritten table); the plain copy, the queries and the rewrites must not crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerImageCandidates.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The stylesheet is read from the same text as the tree, so a second pass sees only what the first
// one wrote out. The width of 600 is fixed because two passes are comparable only under equal
// conditions.
std::u16string Styled(const std::u16string& html) {
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 600);
  return SerializeStyledNodeHtml(root.get(), DefaultHtmlResolvedStyle(), sheet.get(), 600);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string html = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const std::u16string once = Styled(html);
  const std::u16string twice = Styled(once);
  // Three passes in all: html gives once, once gives twice, and a pass over twice must return it
  // unchanged. A difference between once and twice is accepted.
  Check(Styled(twice) == twice);

  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
  const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(html, 600);
  // Every node below is queried with this default style, not with one resolved through its
  // ancestors.
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  (void)SerializeNodeHtml(root.get());
  std::vector<THtmlNode*> stack{root.get()};
  size_t visited = 0;
  while (!stack.empty() && visited++ < 2000) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    // Children are pushed before the kind test, so elements below a node that is no element are
    // still reached.
    for (auto& c : n->Children) stack.push_back(c.get());
    if (n->Kind != hnElement) continue;
    (void)InlineBlockFallbackHtml(n, base, sheet.get(), true, 600);
    (void)SynthesizeAlignedTablesRow(n, base, sheet.get());
    (void)ResolveImageSourceUrl(n, 0);
    (void)IsSimpleLayoutTable(n);
    (void)IsSimpleStackTable(n);
    (void)IsLegacyLayoutTable(n);
    (void)IsCompactMultiColumnTable(n);
    (void)IsDecoratedLayoutTable(n);
    (void)IsCenteredCardTable(n, sheet.get());
    (void)IsScopedCompactTable(n, sheet.get());
    (void)IsCenteredTableInWrapperCell(n, sheet.get());
    (void)IsCompactTextContainer(n);
    (void)HasVisibleContentBesideTables(n, base, sheet.get());
    (void)IsStructuredContent(n);
    // Each node starts with a fresh budget. The sampling may use it up to exactly 0, but must not
    // overdraw it.
    int32_t budget = 256;
    (void)VisibleTextSample(n, 0, budget);
    Check(budget >= 0);
    const uint64_t id = LayoutSourceNodeId(n);
    (void)id;
  }
  // The fallback gets the unparsed source text, so it runs once per input, outside the walk.
  std::u16string result;
  (void)TryInlineBlockFallbackDocument(html, result, u"", 0);
  return 0;
}
