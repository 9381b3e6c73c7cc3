// A parsed mail for the layout benchmarks: its tree, style sheet, computed styles and every
// element in document order.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"

namespace zef::bench {

struct TBenchMailTree {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  THtmlComputedStyleMap Styles;
  std::vector<const THtmlNode*> Elements;

  explicit TBenchMailTree(std::u16string_view AHtml) {
    Root = ParseHtmlTree(AHtml);
    Sheet = ParseDocumentStylesheet(AHtml, 800);
    Styles.Build(Root.get(), DefaultHtmlResolvedStyle(), Sheet.get());
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement) Elements.push_back(n);
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
  }
  // The computed style, the initial style for a node without one.
  const THtmlResolvedStyle& StyleOf(const THtmlNode* ANode) const {
    static const THtmlResolvedStyle kBase = DefaultHtmlResolvedStyle();
    const THtmlResolvedStyle* s = Styles.Find(ANode);
    return s ? *s : kBase;
  }
};

}  // namespace zef::bench
