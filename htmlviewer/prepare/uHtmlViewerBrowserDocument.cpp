/*
 * Turns fetched or given HTML into a document that stands on its own: linked stylesheets and their
 * imports become style elements, a base element is inserted, and URLs in attributes and CSS are
 * made absolute. LoadBrowserDocumentFromUrl fetches the page and hands it to
 * LoadBrowserDocumentFromHtml, which runs these steps in a fixed order and then collects preload
 * hints. InlineDocumentStylesheets is a separate entry that also expands imports inside style
 * elements and registers web fonts. Stylesheet fetches go through TryFetchStylesheetText, where a
 * process-wide override can replace the shared loader. Long loops poll a cancel query.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserDocument.h"

#include <mutex>

#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserDownloadNames.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Uri.h"

namespace zef::html {

using namespace detail_browser;

namespace detail_browser_document {

// In these patterns (?is) ignores case and lets a dot match line ends. Without the multi-line
// flag, ^ here is the start of the sheet only.
const std::u16string kCharsetPattern = uR"re((?is)^\s*@charset\s+["'][^"']+["']\s*;)re";
// Group 1 is the URL, group 2 the media text up to the semicolon: '@import url("a.css") screen;'
// gives "a.css" and "screen".
const std::u16string kImportPattern = uR"re((?is)@import\s+(?:url\(\s*)?["']?([^"'\)\s;]+)["']?\s*\)?\s*([^;]*);)re";
// Group 1 is the opening quote or empty, and \1 demands the same at the end; group 2 is the URL.
// RewriteCssUrls needs both groups to put the quotes back.
const std::u16string kCssUrlPattern = uR"re((?is)url\(\s*(["']?)([^)'"]+)\1\s*\))re";
const std::u16string kFontFamilyPattern = uR"re((?is)font-family\s*:\s*(?:"([^"]+)"|'([^']+)'|([^;]+))\s*;)re";
// Group 1 is the attribute name, group 2 a double-quoted and group 3 a single-quoted value. The
// srcset pattern below keeps the same numbering so that AttributeValueUrl serves both.
const std::u16string kUrlAttributePattern =
    uR"re((?is)\b(src|href|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|data-orig-src|data-src-retina|poster)\s*=\s*(?:"([^"]+)"|'([^']+)'))re";
const std::u16string kSrcsetAttributePattern =
    uR"re((?is)\b(srcset|data-srcset|imagesrcset)\s*=\s*(?:"([^"]+)"|'([^']+)'))re";
const char16_t kFontAccept[] = u"font/woff2,font/woff,font/ttf,font/otf,application/font-sfnt;q=0.9,*/*;q=0.2";

// The lock and the override live in functions, so they are built on first use, whatever the order
// in which other static objects are set up.
std::mutex& FetchLock() {
  static std::mutex lock;
  return lock;
}
THtmlBrowserStylesheetFetch& FetchOverride() {
  static THtmlBrowserStylesheetFetch fetch;
  return fetch;
}
// Returns a copy made under the lock, so the override runs unlocked and can be replaced during a
// fetch.
THtmlBrowserStylesheetFetch CurrentFetchOverride() {
  std::lock_guard guard(FetchLock());
  return FetchOverride();
}

// Link tags, style elements and font rules are found by scanning instead of the patterns
// "<link\b[^>]*>", "(<style\b[^>]*>)(.*?)</style\s*>" and "@font-face\s*\{(.*?)\}", with the same
// matches: a pattern engine retries every unclosed opener up to the end of the text, which costs
// openers times length on hostile pages. Once an opener finds no end, no later one can.
bool IsRegexWordChar(char16_t c) {
  // Stands in for \b after a tag name: a word character there means a longer name.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool IsRegexSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// AEnd is exclusive. Groups are numbered by the order of the calls, so callers must add them in
// the order their readers expect.
void AddGroup(TMatch& AMatch, const std::u16string& AText, size_t AStart, size_t AEnd) {
  TGroup g;
  g.Success = true;
  g.Index = static_cast<int64_t>(AStart);
  g.Length = static_cast<int64_t>(AEnd - AStart);
  g.Value = AText.substr(AStart, AEnd - AStart);
  AMatch.Groups.push_back(std::move(g));
}

// Like a match of the pattern engine, the result carries the whole span as group 0; further groups
// start at 1.
TMatch SpanMatch(const std::u16string& AText, size_t AStart, size_t AEnd) {
  TMatch m;
  m.Success = true;
  m.Index = static_cast<int64_t>(AStart);
  m.Length = static_cast<int64_t>(AEnd - AStart);
  m.Value = AText.substr(AStart, AEnd - AStart);
  AddGroup(m, AText, AStart, AEnd);
  return m;
}

// The next start tag "<name" (ALowerOpen lower case) from APos up to its ">": [start, end).
bool NextStartTag(const std::u16string& ALower, std::u16string_view ALowerOpen, size_t& APos, size_t& AStart,
                  size_t& AEnd) {
  for (size_t pos = APos; (pos = ALower.find(ALowerOpen, pos)) != std::u16string::npos;) {
    const size_t after = pos + ALowerOpen.size();
    // "<linked>" has an "e" after "<link" and is passed over, while "<link>" and "<link rel" go
    // on.
    if (after < ALower.size() && IsRegexWordChar(ALower[after])) {
      pos = after;
      continue;
    }
    const size_t close = ALower.find(u'>', after);
    if (close == std::u16string::npos) break;
    AStart = pos;
    AEnd = close + 1;
    // The next search starts behind this tag, so matches never overlap.
    APos = AEnd;
    return true;
  }
  // Moving to the end makes a further call return false at once.
  APos = ALower.size();
  return false;
}

TMatchCollection ScanLinkTags(const std::u16string& AHtml) {
  // The search runs on the lower-case copy while the spans are cut from the original, which works
  // because lowering ASCII letters moves no position.
  const std::u16string lower = BrowserLowerAscii(AHtml);
  TMatchCollection out;
  size_t pos = 0, start, end;
  while (NextStartTag(lower, u"<link", pos, start, end)) out.push_back(SpanMatch(AHtml, start, end));
  return out;
}

// Groups: 1 the start tag, 2 the style text.
TMatchCollection ScanStyleElements(const std::u16string& AHtml) {
  const std::u16string lower = BrowserLowerAscii(AHtml);
  TMatchCollection out;
  size_t pos = 0, start, openEnd;
  while (NextStartTag(lower, u"<style", pos, start, openEnd)) {
    size_t close = openEnd, end = std::u16string::npos;
    // Looks for "</style", optional white space and ">". Something like "</styles>" is stepped
    // over by the 7 characters of the opener. On success close stays at the start of the end tag
    // and so bounds the style text.
    while ((close = lower.find(u"</style", close)) != std::u16string::npos) {
      size_t i = close + 7;
      while (i < lower.size() && IsRegexSpace(lower[i])) ++i;
      if (i < lower.size() && lower[i] == u'>') {
        end = i + 1;
        break;
      }
      close += 7;
    }
    if (end == std::u16string::npos) break;
    TMatch m = SpanMatch(AHtml, start, end);
    AddGroup(m, AHtml, start, openEnd);
    AddGroup(m, AHtml, openEnd, close);
    out.push_back(std::move(m));
    pos = end;
  }
  return out;
}

// Group 1: the rule's body.
TMatchCollection ScanFontFaceRules(const std::u16string& ACss) {
  const std::u16string lower = BrowserLowerAscii(ACss);
  TMatchCollection out;
  for (size_t pos = 0; (pos = lower.find(u"@font-face", pos)) != std::u16string::npos;) {
    size_t i = pos + 10;
    while (i < lower.size() && IsRegexSpace(lower[i])) ++i;
    // Without a brace after the name this is no rule, so the search resumes behind the 10
    // characters of "@font-face".
    if (i >= lower.size() || lower[i] != u'{') {
      pos += 10;
      continue;
    }
    // The first closing brace ends the rule, as in the lazy pattern.
    const size_t close = lower.find(u'}', i + 1);
    if (close == std::u16string::npos) break;
    TMatch m = SpanMatch(ACss, pos, close + 1);
    AddGroup(m, ACss, i + 1, close);
    out.push_back(std::move(m));
    pos = close + 1;
  }
  return out;
}

// A media text of "print" gives "@media print {", the sheet and a closing brace. Blank or "all"
// restricts nothing, so the sheet stays as it is.
std::u16string WrapInMedia(const std::u16string& ACss, const std::u16string& AMedia) {
  const std::u16string media = BrowserTrim(AMedia);
  if (media.empty() || BrowserLowerAscii(media) == u"all") return ACss;
  return u"@media " + media + u" {\n" + ACss + u"\n}";
}

// The value of an attribute as written (either quote form): a double quote inside single quotes
// would end the rewritten attribute, so it is percent-encoded before resolving.
std::u16string AttributeValueUrl(const TMatch& AMatch) {
  const std::u16string& raw = AMatch.Groups[2].Success ? AMatch.Groups[2].Value : AMatch.Groups[3].Value;
  std::u16string value;
  // Decoding comes first, so a quote written as an entity is caught too: a&quot;b.png becomes
  // a%22b.png.
  for (char16_t c : HtmlDecodeText(raw)) {
    if (c == u'"')
      value += u"%22";
    else
      value += c;
  }
  return value;
}

}  // namespace detail_browser_document

using namespace detail_browser_document;

// An empty function brings the shared loader back.
void SetBrowserStylesheetFetchForTesting(THtmlBrowserStylesheetFetch AFetch) {
  std::lock_guard guard(FetchLock());
  FetchOverride() = std::move(AFetch);
}

// An empty query means that the load can't be cancelled.
bool IsBrowserLoadCancelled(const THtmlBrowserCancelQuery& AShouldCancel) { return AShouldCancel && AShouldCancel(); }

// Meant for double-quoted attributes, hence single quotes stay. "p?a=1&b=2" becomes
// "p?a=1&amp;b=2", which a parser decodes to the same URL.
std::u16string UrlForHtmlAttribute(const std::u16string& AUrl) {
  std::u16string out;
  out.reserve(AUrl.size());
  for (char16_t c : AUrl) {
    switch (c) {
      case u'"': out += u"%22"; break;
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Exceptions end here as false with an empty text, so one broken sheet can't stop the rest of the
// document.
bool TryFetchStylesheetText(const std::u16string& AUrl, std::u16string& AText,
                            const THtmlBrowserCancelQuery& AShouldCancel, const std::u16string& AOriginUrl) {
  AText.clear();
  try {
    if (const THtmlBrowserStylesheetFetch fake = CurrentFetchOverride()) {
      if (IsBrowserLoadCancelled(AShouldCancel)) return false;
      return fake(AUrl, AText, AOriginUrl);
    }
    return SharedHtmlBrowserResourceLoader().FetchText(AUrl, AText, hbrkStylesheet, AShouldCancel, AOriginUrl);
  } catch (const std::exception&) {
    AText.clear();
    return false;
  }
}

std::u16string RewriteCssUrls(const std::u16string& ACss, const std::u16string& ABaseUrl) {
  // The search in the text as written comes first because it needs no copy; the lower-case copy is
  // made only when that finds nothing.
  if (ACss.find(u"url(") == std::u16string::npos && BrowserLowerAscii(ACss).find(u"url(") == std::u16string::npos)
    return ACss;
  return TCachedRegEx::Replace(ACss, kCssUrlPattern, [&](const TMatch& m) -> std::u16string {
    const std::u16string value = BrowserTrim(m.Groups[2].Value);
    // Embedded data and fragment references don't depend on the sheet's location, so the match
    // goes back unchanged.
    if (value.empty() || BrowserStartsWithNoCase(value, u"data:") || value.front() == u'#') return m.Value;
    const std::u16string& quote = m.Groups[1].Value;
    return u"url(" + quote + ResolveDocumentUrl(ABaseUrl, value) + quote + u")";
  });
}

// Every import is resolved against the sheet that names it; the origin stays the page's.
static std::u16string InlineCssImportsFor(const std::u16string& ACss, const std::u16string& ABaseUrl, int ADepth,
                                          const THtmlBrowserCancelQuery& AShouldCancel,
                                          const std::u16string& AOriginUrl) {
  // The depth limit also ends sheets that import each other in a circle.
  if (ADepth > kHtmlCssImportMaxDepth) return ACss;
  if (BrowserLowerAscii(ACss).find(u"@import") == std::u16string::npos) return ACss;
  const TMatchCollection matches = TCachedRegEx::Matches(ACss, kImportPattern);
  std::u16string out;
  out.reserve(ACss.size());
  size_t at = 0, done = 0;
  for (const TMatch& m : matches) {
    if (done >= kHtmlCssImportsPerSheet) break;
    // Stopping early still returns a whole sheet: the part done so far and the untouched rest.
    if (IsBrowserLoadCancelled(AShouldCancel)) return out + ACss.substr(at);
    ++done;
    const std::u16string url = ResolveDocumentUrl(ABaseUrl, m.Groups[1].Value);
    std::u16string text;
    // As "at" does not move, the failed import rule is copied with the text that follows and stays
    // in the sheet.
    if (!TryFetchStylesheetText(url, text, AShouldCancel, AOriginUrl)) continue;
    // Relative URLs must be resolved against the imported sheet before its text joins the
    // importing one, where their origin is lost: url(x.png) in "css/sub/b.css" has to become
    // "css/sub/x.png", not "css/x.png". Deeper imports come back with their own URLs already
    // resolved.
    text = RewriteCssUrls(InlineCssImportsFor(text, url, ADepth + 1, AShouldCancel, AOriginUrl), url);
    text = WrapInMedia(text, m.Groups[2].Value);
    out.append(ACss, at, static_cast<size_t>(m.Index) - at);
    out += text;
    at = static_cast<size_t>(m.Index + m.Length);
  }
  out.append(ACss, at, std::u16string::npos);
  return out;
}

std::u16string InlineCssImports(const std::u16string& ACss, const std::u16string& ABaseUrl, int ADepth,
                                const THtmlBrowserCancelQuery& AShouldCancel) {
  // Without a page, the sheet itself is the origin: a web stylesheet imports no local file.
  return InlineCssImportsFor(ACss, ABaseUrl, ADepth, AShouldCancel, ABaseUrl);
}

// The page's URL is the origin of every fetch, so that a web page reads no local file.
static std::u16string InlineLinkedStylesheetsFor(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                                 const THtmlBrowserCancelQuery& AShouldCancel) {
  if (BrowserTrim(AHtml).empty()) return AHtml;
  const TMatchCollection links = ScanLinkTags(AHtml);
  if (links.empty()) return AHtml;
  std::u16string out;
  out.reserve(AHtml.size() + 2048);
  size_t at = 0, fetched = 0;
  for (const TMatch& m : links) {
    // Cancelling discards the sheets already inlined and returns the page as it came.
    if (IsBrowserLoadCancelled(AShouldCancel)) return AHtml;
    const std::u16string& tag = m.Value;
    const std::u16string rel = BrowserLowerAscii(GetTagAttribute(tag, u"rel"));
    const std::u16string href = BrowserTrim(GetTagAttribute(tag, u"href"));
    if (rel.find(u"stylesheet") == std::u16string::npos || href.empty() || fetched >= kHtmlLinkedStylesheetsPerPage)
      continue;
    const std::u16string url = ResolveDocumentUrl(ABaseUrl, HtmlDecodeText(href));
    // A link to a font is left in place and uses up none of the page's stylesheet quota.
    if (PreloadKindFromUrl(url) == hbpkFont) continue;
    // Counted before the fetch, so failed sheets use up the quota too and a page can't cause
    // endless requests.
    ++fetched;
    std::u16string css;
    if (!TryFetchStylesheetText(url, css, AShouldCancel, ABaseUrl)) continue;
    // @charset has meaning only at the start of a sheet file; the text is already decoded and is
    // about to move into a style element.
    css = TCachedRegEx::Replace(css, kCharsetPattern, u"");
    css = RewriteCssUrls(InlineCssImportsFor(css, url, 0, AShouldCancel, ABaseUrl), url);
    // The link's media attribute would vanish with the tag, so its condition moves into the CSS.
    css = WrapInMedia(css, GetTagAttribute(tag, u"media"));
    out.append(AHtml, at, static_cast<size_t>(m.Index) - at);
    out += u"<style>" + css + u"</style>";
    at = static_cast<size_t>(m.Index + m.Length);
  }
  out.append(AHtml, at, std::u16string::npos);
  return out;
}

std::u16string InlineLinkedStylesheets(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                       const THtmlBrowserCancelQuery& AShouldCancel) {
  return InlineLinkedStylesheetsFor(AHtml, BrowserTrim(ABaseUrl), AShouldCancel);
}

void RegisterDocumentWebFonts(const std::u16string& ACss, const std::u16string& ABaseUrl,
                              const THtmlBrowserCancelQuery& AShouldCancel) {
  if (BrowserTrim(ACss).empty()) return;
  size_t rules = 0;
  for (const TMatch& rule : ScanFontFaceRules(ACss)) {
    // Rules are counted before their name is looked at, so rules without one count as well.
    if (IsBrowserLoadCancelled(AShouldCancel) || ++rules > kHtmlFontFacesPerStyle) return;
    const std::u16string& body = rule.Groups[1].Value;
    const TMatch family = TCachedRegEx::Match(body, kFontFamilyPattern);
    std::u16string name;
    // Just one of the three alternatives (double-quoted, single-quoted, bare) takes part in a
    // match; the loop takes the first that yields a name. The size check covers a match with fewer
    // groups.
    for (size_t g = 1; family.Success && g <= 3 && g < family.Groups.size() && name.empty(); ++g)
      if (family.Groups[g].Success) name = BrowserTrim(family.Groups[g].Value);
    if (name.empty()) continue;
    // Sources are tried in the order written until one is both fetched and accepted by
    // RegisterWebFont; the rest are then left alone.
    for (const TMatch& source : TCachedRegEx::Matches(body, kCssUrlPattern)) {
      if (IsBrowserLoadCancelled(AShouldCancel)) return;
      const std::u16string url = ResolveDocumentUrl(ABaseUrl, BrowserTrim(source.Groups[2].Value));
      if (url.empty()) continue;
      // Caught for each source, so a failing one only leads to the next.
      try {
        TBytes bytes;
        std::u16string finalUrl, mime;
        if (SharedHtmlBrowserResourceLoader().FetchBytes(url, bytes, finalUrl, mime, hbrkBinary, kFontAccept,
                                                         AShouldCancel, ABaseUrl) &&
            RegisterWebFont(name, bytes))
          break;
      } catch (const std::exception&) {
        // the next source
      }
    }
  }
}

std::u16string InlineDocumentStylesheets(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                         const THtmlBrowserCancelQuery& AShouldCancel) {
  // Linked sheets become style elements first, so the loop below finds their font rules as well.
  const std::u16string linked = InlineLinkedStylesheets(AHtml, ABaseUrl, AShouldCancel);
  const std::u16string base = BrowserTrim(ABaseUrl);
  if (BrowserTrim(linked).empty() || IsBrowserLoadCancelled(AShouldCancel)) return linked;
  const TMatchCollection styles = ScanStyleElements(linked);
  if (styles.empty()) return linked;
  std::u16string out;
  out.reserve(linked.size() + 4096);
  size_t at = 0;
  for (const TMatch& m : styles) {
    if (IsBrowserLoadCancelled(AShouldCancel)) return linked;
    out.append(linked, at, static_cast<size_t>(m.Index) - at);
    // The start tag is kept as written, so a media attribute on it stays in force and the CSS
    // needs no wrapping.
    out += m.Groups[1].Value;
    const std::u16string css =
        RewriteCssUrls(InlineCssImportsFor(m.Groups[2].Value, base, 0, AShouldCancel, base), base);
    // Fonts are registered from the CSS after imports are expanded, so font rules in imported
    // sheets are found, with their URLs already absolute.
    RegisterDocumentWebFonts(css, base, AShouldCancel);
    out += css + u"</style>";
    at = static_cast<size_t>(m.Index + m.Length);
  }
  out.append(linked, at, std::u16string::npos);
  return out;
}

std::u16string InjectBaseHref(const std::u16string& AHtml, const std::u16string& ABaseUrl) {
  const std::u16string base = BrowserTrim(ABaseUrl);
  if (BrowserTrim(AHtml).empty() || base.empty()) return AHtml;
  const std::u16string lower = BrowserLowerAscii(AHtml);
  // A base element the page brings along wins over the injected one.
  if (lower.find(u"<base ") != std::u16string::npos) return AHtml;
  const std::u16string element = u"<base href=\"" + UrlForHtmlAttribute(base) + u"\">";
  if (lower.find(u"<head") == std::u16string::npos)
    return u"<html><head>" + element + u"</head><body>" + AHtml + u"</body></html>";
  return TCachedRegEx::Replace(AHtml, uR"((?is)<head\b[^>]*>)",
                               [&](const TMatch& m) -> std::u16string { return m.Value + element; });
}

// With a base in "img/", "a.png 1x, b.png 2x" becomes "img/a.png 1x, img/b.png 2x": the first
// piece of each candidate is its URL, and later pieces such as "2x" are copied.
std::u16string ResolveSrcsetUrls(const std::u16string& ABaseUrl, const std::u16string& ASrcset) {
  const std::u16string srcset = BrowserTrim(ASrcset);
  if (srcset.empty()) return {};
  std::u16string out;
  size_t start = 0;
  for (;;) {
    const size_t comma = srcset.find(u',', start);
    const std::u16string candidate =
        BrowserTrim(std::u16string_view(srcset).substr(start, comma == std::u16string::npos ? comma : comma - start));
    std::u16string joined;
    size_t p = 0;
    bool first = true;
    while (p < candidate.size()) {
      // Without a further space find returns npos, and min turns that into the end of the
      // candidate.
      const size_t space = std::min(candidate.find(u' ', p), candidate.size());
      if (space > p) {
        std::u16string piece = candidate.substr(p, space - p);
        if (first) piece = ResolveDocumentUrl(ABaseUrl, piece);
        if (!joined.empty()) joined += u' ';
        joined += piece;
        first = false;
      }
      p = space + 1;
    }
    // The separator depends on the position, not on what was written, so an empty candidate keeps
    // its comma.
    if (start > 0) out += u", ";
    out += joined;
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::u16string AbsolutizeHtmlUrls(const std::u16string& AHtml, const std::u16string& ABaseUrl) {
  // Values are decoded, resolved and written back escaped, so that a quote or "&" inside keeps
  // its meaning in the double-quoted form.
  std::u16string html = TCachedRegEx::Replace(AHtml, kUrlAttributePattern, [&](const TMatch& m) -> std::u16string {
    return m.Groups[1].Value + u"=\"" + UrlForHtmlAttribute(ResolveDocumentUrl(ABaseUrl, AttributeValueUrl(m))) + u"\"";
  });
  // A srcset holds several URLs and needs its own pass. The first pattern leaves it alone because
  // it wants "=" right after "src", apart from white space.
  return TCachedRegEx::Replace(html, kSrcsetAttributePattern, [&](const TMatch& m) -> std::u16string {
    return m.Groups[1].Value + u"=\"" + UrlForHtmlAttribute(ResolveSrcsetUrls(ABaseUrl, AttributeValueUrl(m))) + u"\"";
  });
}

THtmlBrowserDocumentLoadResult LoadBrowserDocumentFromHtml(const std::u16string& AHtml, const std::u16string& ABaseUrl,
                                                           const THtmlBrowserCancelQuery& AShouldCancel) {
  THtmlBrowserDocumentLoadResult result;
  result.FinalUrl = BrowserTrim(ABaseUrl);
  result.Html = AHtml;
  // Without a base URL nothing can be resolved, so the HTML stays as given and only the hints are
  // collected.
  if (!result.FinalUrl.empty()) {
    result.Html = InlineLinkedStylesheets(result.Html, result.FinalUrl, AShouldCancel);
    // The empty result is what LoadBrowserDocumentFromUrl reports as a failed load.
    if (IsBrowserLoadCancelled(AShouldCancel)) return {};
    result.Html = InjectBaseHref(result.Html, result.FinalUrl);
    result.Html = AbsolutizeHtmlUrls(result.Html, result.FinalUrl);
  }
  // Collected last, from the rewritten HTML, so the hints see absolute URLs.
  result.PreloadHints = CollectDocumentPreloadHints(result.Html, result.FinalUrl);
  return result;
}

bool LoadBrowserDocumentFromUrl(const std::u16string& AUrl, THtmlBrowserDocumentLoadResult& AResult,
                                const THtmlBrowserCancelQuery& AShouldCancel) {
  // Emptied first so that nothing of an earlier load survives an early return.
  AResult = {};
  const std::u16string url = BrowserTrim(AUrl);
  if (url.empty() || IsBrowserLoadCancelled(AShouldCancel)) return false;
  std::u16string text, finalUrl;
  if (!SharedHtmlBrowserResourceLoader().FetchDocument(url, text, finalUrl, AShouldCancel) ||
      IsBrowserLoadCancelled(AShouldCancel))
    return false;
  finalUrl = BrowserTrim(finalUrl);
  // The URL the loader ended at becomes the base for resolving; the requested one stands in when
  // none was reported.
  if (finalUrl.empty()) finalUrl = url;
  AResult = LoadBrowserDocumentFromHtml(text, finalUrl, AShouldCancel);
  return !IsBrowserLoadCancelled(AShouldCancel) && !BrowserTrim(AResult.Html).empty();
}

std::u16string StripUrlFragment(const std::u16string& AUrl) {
  std::u16string s = BrowserTrim(AUrl);
  const size_t hash = s.find(u'#');
  if (hash != std::u16string::npos) s.resize(hash);
  return s;
}

// Makes an implied port equal to a written one: https without a port and https with 443 both give
// 443. Other schemes without a port give -1 and so match each other.
int EffectiveUrlPort(const TUri& AUri) {
  if (AUri.Port >= 0) return AUri.Port;
  const std::u16string scheme = BrowserLowerAscii(Utf8ToUtf16(AUri.Scheme));
  if (scheme == u"http") return 80;
  if (scheme == u"https") return 443;
  return -1;
}

bool IsSameDocumentUrl(const std::u16string& AUrlA, const std::u16string& AUrlB) {
  // Blank URLs name no document, so even two blank ones are not the same.
  if (BrowserTrim(AUrlA).empty() || BrowserTrim(AUrlB).empty()) return false;
  const std::u16string a = StripUrlFragment(AUrlA), b = StripUrlFragment(AUrlB);
  TUri ua, ub;
  // If either URL can't be parsed, the texts without their fragments must match exactly.
  if (!UriTryParse(Utf16ToUtf8(a), ua) || !UriTryParse(Utf16ToUtf8(b), ub)) return a == b;
  // Scheme and host ignore letter case, as URLs define them; path and query below are compared
  // exactly.
  auto same = [](const std::string& x, const std::string& y) {
    return BrowserLowerAscii(Utf8ToUtf16(x)) == BrowserLowerAscii(Utf8ToUtf16(y));
  };
  return same(ua.Scheme, ub.Scheme) && same(ua.Host, ub.Host) && EffectiveUrlPort(ua) == EffectiveUrlPort(ub) &&
         ua.Path == ub.Path && ua.Query == ub.Query;
}

}  // namespace zef::html
