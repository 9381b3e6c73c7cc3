// A parsed fragment with its style sheet, for the tests of the layout heuristics.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"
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

// The "MAILHTML" lines written while it lives.
class TMailLogSink {
 public:
  // Some line starts with APrefix.
  bool Has(const std::string& APrefix) const {
    for (const auto& l : Lines)
      if (l.rfind(APrefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> Lines;

 private:
  // This thread's lines only: the layout runs on it, and earlier tests' workers may still log.
  TScopedComponentLog FLog{[this](const std::u16string& cat, const std::u16string& msg) {
                             if (cat == u"MAILHTML") Lines.push_back(U8(msg));
                           },
                           TScopedComponentLog::tlThisThread};
};

}  // namespace zef::test::html
