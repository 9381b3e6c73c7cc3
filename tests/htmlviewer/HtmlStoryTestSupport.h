// A parsed page with its stylesheet and a primary-content context over both, for the tests of
// the story rules; elements are found by their id.
#pragma once

#include <memory>
#include <string>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/prepare/uHtmlViewerPrimaryContent.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace zef::test::html {

struct TStoryPage {
  explicit TStoryPage(const std::string& html)
      : Tree(ParseHtmlTree(U(html))), Sheet(ParseDocumentStylesheet(U(html), 0)) {
    Context.Stylesheet = Sheet.get();
  }
  const THtmlNode* ById(const char* id) const { return Find(Tree.get(), U(id)); }
  static const THtmlNode* Find(const THtmlNode* n, const std::u16string& id) {
    if (n->Kind == hnElement && n->Attr(u"id") == id) return n;
    for (const auto& c : n->Children)
      if (const THtmlNode* f = Find(c.get(), id)) return f;
    return nullptr;
  }
  // The style resolved down from the root, as the extraction sees it.
  THtmlResolvedStyle StyleOf(const THtmlNode* n) const {
    if (!n || !n->Parent) return DefaultHtmlResolvedStyle();
    return ResolveHtmlNodeStyle(n, StyleOf(n->Parent), Sheet.get());
  }
  std::unique_ptr<THtmlNode> Tree;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  TPrimaryContentContext Context;
};

// Running text of exactly ALength characters.
inline std::string StoryWords(size_t ALength) {
  std::string s;
  while (s.size() < ALength) s += "word ";
  s.resize(ALength);
  if (!s.empty() && s.back() == ' ') s.back() = 'x';
  return s;
}

}  // namespace zef::test::html
