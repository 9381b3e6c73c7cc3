// Selector text against a small tree: matching on every node, specificity, the key compound,
// lists and white-space normalisation. The first byte picks the text's encoding (UTF-16LE, so
// that lone surrogates occur, or UTF-8).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Traps instead of using assert, so a broken property stops the run even in builds where NDEBUG
// removes assertions.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Walks with its own stack rather than by recursion, so depth costs no call stack. The root is
// included, and the last child is taken first, which is not document order.
void CollectNodes(const THtmlNode* root, std::vector<const THtmlNode*>& out) {
  std::vector<const THtmlNode*> stack{root};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  // Built on the first input that gets here and kept for later ones. The node list below holds raw
  // pointers into this tree, so the tree must be declared first and stay unchanged.
  static const std::unique_ptr<THtmlNode> tree = BuildHtmlNodeTree(
      u"<div id=a class='x y' lang=en-GB><h1>t</h1><!--c--><p class=x title=''>a<b></b></p><p> </p>"
      u"<ul><li>1</li><li id=two>2</li><li>3</li></ul><a href=u>l</a><input type=checkbox disabled></div>",
      true);
  static const std::vector<const THtmlNode*> nodes = [] {
    std::vector<const THtmlNode*> out;
    CollectNodes(tree.get(), out);
    return out;
  }();
  std::u16string sel;
  if (data[0] & 1) {
    // Two bytes make one unit, low byte first: 3D D8 gives 0xD83D, a lone surrogate if no low one
    // follows. An odd last byte is dropped.
    for (size_t i = 1; i + 1 < size; i += 2) sel += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    sel = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  for (const THtmlNode* n : nodes) {
    (void)MatchesCssSelector(sel, n);
    (void)MatchesCompoundSelector(sel, n);
  }
  Check(CssSelectorSpecificity(sel) >= 0);
  const std::u16string key = ExtractCssKeyCompound(sel);
  Check(key.find(u' ') == std::u16string::npos);
  for (const std::u16string& item : SplitCssSelectorList(sel)) {
    // The emptiness test must come first, since front() and back() are undefined on an empty
    // string.
    Check(!item.empty() && item.front() > u' ' && item.back() > u' ');
    (void)CssSelectorSpecificity(item);
  }
  const std::u16string norm = NormalizeCssSelectorWhitespace(sel);
  Check(norm.find(u"  ") == std::u16string::npos);
  return 0;
}
