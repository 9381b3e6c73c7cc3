// Stylesheets of a page and their imports over a fake fetch that answers every URL with the
// input itself: the inlining ends at its depth and bounds, whatever the sheets say.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/prepare/uHtmlViewerBrowserDocument.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html;

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  size_t fetches = 0;
  SetBrowserStylesheetFetchForTesting([&](const std::u16string& AUrl, std::u16string& AText, const std::u16string&) {
    ++fetches;
    AText = text;
    return !AUrl.empty();
  });
  const std::u16string css = InlineCssImports(text, u"http://fuzz.test/a/b.css", 0, nullptr);
  // Each level reads at most its bound of imports.
  constexpr size_t kBound = kHtmlCssImportsPerSheet * (1 + kHtmlCssImportsPerSheet * (1 + kHtmlCssImportsPerSheet));
  Check(fetches <= kBound);
  RewriteCssUrls(css, u"http://fuzz.test/");
  const std::u16string page = u"<head><link rel=stylesheet href=x.css>" + text + u"</head>";
  fetches = 0;
  const THtmlBrowserDocumentLoadResult r = LoadBrowserDocumentFromHtml(page, u"http://fuzz.test/p.html", nullptr);
  Check(!r.Html.empty());
  SetBrowserStylesheetFetchForTesting(nullptr);
  return 0;
}
