// A parsed fragment with its style sheet, for the tests of the layout heuristics.
#pragma once

#include <memory>
#include <string_view>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace zef::test::html {

struct TLayoutDoc {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  explicit TLayoutDoc(std::string_view AHtml) : Root(ParseHtmlTree(U(AHtml))), Sheet(ParseDocumentStylesheet(U(AHtml), 800)) {}
  const THtmlNode* Id(const char* AId) const { return ElementById(Root.get(), U(AId)); }
  // The element's own style: resolved from the initial style, nothing inherited.
  THtmlResolvedStyle Own(const char* AId) const {
    return ResolveHtmlNodeStyle(Id(AId), DefaultHtmlResolvedStyle(), Sheet.get());
  }
};

}  // namespace zef::test::html
