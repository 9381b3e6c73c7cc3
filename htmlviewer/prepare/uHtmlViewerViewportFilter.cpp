#include "htmlviewer/prepare/uHtmlViewerViewportFilter.h"

#include <exception>
#include <memory>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "platform/rtl/zefRtl.Unicode.h"

std::u16string ExtractOrBuildHeadHtml(const std::u16string& AHtml) {
  const TMatch head = TCachedRegEx::Match(AHtml, u"(?is)<head\\b[^>]*>.*?</head>");
  if (head.Success) return head.Value;
  return u"<head><meta charset=\"utf-8\">" + CollectStyleBlocks(AHtml) + u"</head>";
}

std::u16string ApplyViewportVisibilityFilter(const std::u16string& AHtml, float AViewportWidth) {
  if (TrimHtmlText(AHtml).empty()) return AHtml;
  try {
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
    if (!tree) return AHtml;
    const std::unique_ptr<THtmlCssStylesheet> sheet = ParseDocumentStylesheet(AHtml, AViewportWidth);
    THtmlNode* htmlElement = FindFirstElementByTag(tree.get(), u"html");
    THtmlNode* body = FindFirstElementByTag(tree.get(), u"body");
    if (!body) return AHtml;
    THtmlResolvedStyle parentStyle = DefaultHtmlResolvedStyle();
    if (htmlElement) parentStyle = ResolveHtmlNodeStyle(htmlElement, DefaultHtmlResolvedStyle(), sheet.get());
    const THtmlResolvedStyle bodyStyle = ResolveHtmlNodeStyle(body, parentStyle, sheet.get());
    const std::u16string content =
        bodyStyle.Display == mdHidden ? std::u16string() : SerializeChildrenHtmlFiltered(body, bodyStyle, sheet.get());
    const std::u16string head = ExtractOrBuildHeadHtml(AHtml);
    const std::u16string htmlOpen = htmlElement ? HtmlStartTagText(htmlElement) : u"<html>";
    const std::u16string htmlClose = htmlElement ? HtmlEndTagText(htmlElement) : u"</html>";
    const std::u16string bodyOpen = HtmlStartTagText(body), bodyClose = HtmlEndTagText(body);
    // Sized once: the document is kept as long as it is shown.
    std::u16string out;
    out.reserve(htmlOpen.size() + head.size() + bodyOpen.size() + content.size() + bodyClose.size() + htmlClose.size());
    out.append(htmlOpen).append(head).append(bodyOpen).append(content).append(bodyClose).append(htmlClose);
    return out;
  } catch (const std::exception& e) {
    if (ComponentLogEnabled())
      ComponentLog(u"MAILHTML",
                   u"viewport visibility filter skipped after DOM/CSS prune failure: " + Utf8ToUtf16(e.what()));
    return AHtml;
  }
}
