// Browser document loading: a fetched or local page made self-contained for the pipeline
// (linked stylesheets and their imports inlined with absolute url() references, a base element,
// absolute attribute URLs, preload hints), and the web fonts of a style text registered.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"

struct TUri;

namespace zef::html {

// @import rules are followed to this depth (0 is the stylesheet itself).
inline constexpr int kHtmlCssImportMaxDepth = 2;
// Bounds on hostile pages: import rules read per style text, link tags and font rules per page.
inline constexpr size_t kHtmlCssImportsPerSheet = 64;
inline constexpr size_t kHtmlLinkedStylesheetsPerPage = 256;
inline constexpr size_t kHtmlFontFacesPerStyle = 64;

struct THtmlBrowserDocumentLoadResult {
  std::u16string Html;
  std::u16string FinalUrl;
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
};

bool LoadBrowserDocumentFromUrl(const std::u16string& AUrl, THtmlBrowserDocumentLoadResult& AResult,
                                const THtmlBrowserCancelQuery& AShouldCancel);
THtmlBrowserDocumentLoadResult LoadBrowserDocumentFromHtml(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                                           const THtmlBrowserCancelQuery& AShouldCancel);
std::u16string InlineLinkedStylesheets(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                       const THtmlBrowserCancelQuery& AShouldCancel);
// Linked and embedded stylesheets, with their web fonts registered.
std::u16string InlineDocumentStylesheets(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                         const THtmlBrowserCancelQuery& AShouldCancel);
std::u16string InlineCssImports(const std::u16string& ACss, const std::u16string& ABaseUrl, int ADepth,
                                const THtmlBrowserCancelQuery& AShouldCancel);
std::u16string RewriteCssUrls(const std::u16string& ACss, const std::u16string& ABaseUrl);
void RegisterDocumentWebFonts(const std::u16string& ACss, const std::u16string& ABaseUrl,
                              const THtmlBrowserCancelQuery& AShouldCancel);
std::u16string InjectBaseHref(const std::u16string& AHtml, const std::u16string& ABaseUrl);
std::u16string AbsolutizeHtmlUrls(const std::u16string& AHtml, const std::u16string& ABaseUrl);
std::u16string ResolveSrcsetUrls(const std::u16string& ABaseUrl, const std::u16string& ASrcset);
// Stylesheets are fetched on behalf of ABaseUrl's page: a web page reads no local file.
bool TryFetchStylesheetText(const std::u16string& AUrl, std::u16string& AText,
                            const THtmlBrowserCancelQuery& AShouldCancel, const std::u16string& AOriginUrl = {});
// The same document: scheme, host (letter case ignored), effective port, path and query; the
// fragment does not count.
bool IsSameDocumentUrl(const std::u16string& AUrlA, const std::u16string& AUrlB);
std::u16string StripUrlFragment(const std::u16string& AUrl);
int EffectiveUrlPort(const TUri& AUri);
bool IsBrowserLoadCancelled(const THtmlBrowserCancelQuery& AShouldCancel);
// A URL written into a double-quoted attribute: '"' as %22, '&', '<' and '>' as references.
std::u16string UrlForHtmlAttribute(const std::u16string& AUrl);

namespace detail_browser_document {
// Linear scans with the matches of "<link\b[^>]*>", "(<style\b[^>]*>)(.*?)</style\s*>" and
// "@font-face\s*\{(.*?)\}" (case ignored, "." across lines); exposed for tests.
TMatchCollection ScanLinkTags(const std::u16string& AHtml);
TMatchCollection ScanStyleElements(const std::u16string& AHtml);
TMatchCollection ScanFontFaceRules(const std::u16string& ACss);
}  // namespace detail_browser_document

// The fetch the stylesheet and font routines use; tests put a fake in its place (empty: the
// shared loader).
using THtmlBrowserStylesheetFetch =
    std::function<bool(const std::u16string& AUrl, std::u16string& AText, const std::u16string& AOriginUrl)>;
void SetBrowserStylesheetFetchForTesting(THtmlBrowserStylesheetFetch AFetch);

}  // namespace zef::html
