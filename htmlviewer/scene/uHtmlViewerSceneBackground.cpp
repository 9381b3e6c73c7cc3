#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"

#include "htmlviewer/scene/uHtmlViewerSceneImageRefs.h"

#include <algorithm>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

namespace zef::html::detail_background {

// Two defaults no colour text gives both of.
constexpr TAlphaColor kProbeDefaultA = 0x01234567u;
constexpr TAlphaColor kProbeDefaultB = 0x89ABCDEFu;
// What currentcolor stands for in the shorthand.
constexpr TAlphaColor kShorthandCurrentColor = 0xFF000000u;

// The searches run over the whole document: told that the text is well formed, the engine skips
// its check of the rest of the text on every search, which would make a scan of all matches
// quadratic. Lone surrogates become U+FFFD (one unit for one, so positions stay).
constexpr TRegExOptions kBackgroundRegExOptions = roNotEmpty | roWellFormed;

std::u16string BackgroundWellFormedText(std::u16string_view s) {
  std::u16string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      out[i] = 0xFFFD;
  }
  return out;
}

bool IsTagSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

std::u16string TrimmedCopy(std::u16string_view s) { return std::u16string(zef::html::detail::TrimmedView(s)); }

// The brace walk of a style text, advanced in steps so that a scan over all rules of a sheet
// stays linear: each rule's start is reached from the previous one.
struct TCssBraceWalk {
  std::u16string_view Css;
  size_t Pos = 0;
  int32_t Depth = 0;
  int32_t Parens = 0;
  char16_t Quote = 0;

  int32_t AdvanceTo(size_t ACount) {
    const size_t end = std::min(ACount, Css.size());
    while (Pos < end) {
      const char16_t c = Css[Pos++];
      if (Quote != 0) {
        if (c == u'\\') {
          if (Pos < end) ++Pos;
        } else if (c == Quote) {
          Quote = 0;
        }
      } else if (c == u'"' || c == u'\'') {
        Quote = c;
      } else if (c == u'(') {
        ++Parens;
      } else if (c == u')') {
        if (Parens > 0) --Parens;
      } else if (Parens == 0 && c == u'{') {
        ++Depth;
      } else if (Parens == 0 && c == u'}') {
        if (Depth > 0) --Depth;
      }
    }
    return Depth;
  }
};

}  // namespace zef::html::detail_background

using namespace zef::html::detail_background;

// The one reader of a tag's attributes: names are tokens of the tag, so "data-src" is no "src"
// and a value that holds "src=" is no attribute.
std::u16string GetHtmlTagAttribute(std::u16string_view ATag, std::u16string_view AName) {
  const size_t n = ATag.size();
  size_t pos = 0;
  while (pos < n && IsTagSpace(ATag[pos])) ++pos;
  if (pos >= n || ATag[pos] != u'<') return {};
  ++pos;
  while (pos < n && !IsTagSpace(ATag[pos]) && ATag[pos] != u'/' && ATag[pos] != u'>') ++pos;
  // Every step below moves pos forward, so the walk ends within the tag's length.
  while (pos < n) {
    while (pos < n && (IsTagSpace(ATag[pos]) || ATag[pos] == u'/')) ++pos;
    if (pos >= n || ATag[pos] == u'>') break;
    const size_t nameStart = pos++;  // a leading "=" belongs to the name
    while (pos < n && !IsTagSpace(ATag[pos]) && ATag[pos] != u'/' && ATag[pos] != u'>' && ATag[pos] != u'=') ++pos;
    const std::u16string_view name = ATag.substr(nameStart, pos - nameStart);
    size_t look = pos;
    while (look < n && IsTagSpace(ATag[look])) ++look;
    std::u16string_view value;
    if (look < n && ATag[look] == u'=') {
      pos = look + 1;
      while (pos < n && IsTagSpace(ATag[pos])) ++pos;
      if (pos < n && (ATag[pos] == u'"' || ATag[pos] == u'\'')) {
        const char16_t quote = ATag[pos++];
        const size_t close = std::min(ATag.find(quote, pos), n);
        value = ATag.substr(pos, close - pos);
        pos = close < n ? close + 1 : n;
      } else {
        const size_t valueStart = pos;
        while (pos < n && !IsTagSpace(ATag[pos]) && ATag[pos] != u'>') ++pos;
        value = ATag.substr(valueStart, pos - valueStart);
      }
    }
    if (AsciiSameText(name, AName)) return TrimmedCopy(value);
  }
  return {};
}

bool TryParseCssColorExact(std::u16string_view AText, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const TAlphaColor a = ParseCssColor(AText, kProbeDefaultA);
  if (a != ParseCssColor(AText, kProbeDefaultB)) return false;
  AColor = a;
  return true;
}

bool TryParseCssBackgroundColorExact(std::u16string_view AText, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const TAlphaColor a = ParseCssBackgroundColor(AText, kShorthandCurrentColor, kProbeDefaultA);
  if (a != ParseCssBackgroundColor(AText, kShorthandCurrentColor, kProbeDefaultB)) return false;
  AColor = a;
  return true;
}

bool TryGetDeclarationBackgroundColor(std::u16string_view ADeclarations, std::u16string_view APropertyName,
                                      TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const std::u16string wanted = AsciiLowerText(APropertyName);
  size_t start = 0;
  while (start <= ADeclarations.size()) {
    const size_t semi = std::min(ADeclarations.find(u';', start), ADeclarations.size());
    const std::u16string_view piece = ADeclarations.substr(start, semi - start);
    start = semi + 1;
    const size_t colon = piece.find(u':');
    if (colon == std::u16string_view::npos) continue;
    if (AsciiLowerText(zef::html::detail::TrimmedView(piece.substr(0, colon))) != wanted) continue;
    const std::u16string_view value = zef::html::detail::TrimmedView(piece.substr(colon + 1));
    return wanted == u"background" ? TryParseCssBackgroundColorExact(value, AColor)
                                   : TryParseCssColorExact(value, AColor);
  }
  return false;
}

bool TryGetTagBackgroundColor(const std::u16string& ATag, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const std::u16string bgcolor = GetHtmlTagAttribute(ATag, u"bgcolor");
  if (!bgcolor.empty() && TryParseCssColorExact(bgcolor, AColor)) return true;
  const std::u16string style = GetHtmlTagAttribute(ATag, u"style");
  if (style.empty()) return false;
  return TryGetDeclarationBackgroundColor(style, u"background-color", AColor) ||
         TryGetDeclarationBackgroundColor(style, u"background", AColor);
}

int32_t CssBraceDepthAt(std::u16string_view ACss, int64_t ACount) {
  TCssBraceWalk walk{ACss};
  return walk.AdvanceTo(ACount <= 0 ? 0 : static_cast<size_t>(ACount));
}

namespace zef::html::detail_background {

bool IsCssSpace(char16_t c) { return IsTagSpace(c) || c == u'\v'; }

bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The content of the next "<style ...>" ... "</style >" element from AFrom on, as the pattern
// "(?is)<style\b[^>]*>(.*?)</style\s*>" finds it. Walked by hand: the lazy pattern runs into the
// engine's match limit on a style sheet of a megabyte and would then find nothing.
bool NextStyleBlockText(const std::u16string& AHtml, size_t& AFrom, std::u16string& ACss) {
  const size_t n = AHtml.size();
  while (AFrom < n) {
    const size_t open = AsciiPosText(u"<style", AHtml, AFrom);
    if (open == kHtmlNoPosition) break;
    AFrom = open + 6;
    if (AFrom < n && IsWordChar(AHtml[AFrom])) continue;
    const size_t gt = AHtml.find(u'>', AFrom);
    if (gt == std::u16string::npos) break;
    // The first end tag that closes with ">" after optional white space ends the element.
    for (size_t at = gt + 1; (at = AsciiPosText(u"</style", AHtml, at)) != kHtmlNoPosition; ++at) {
      size_t end = at + 7;
      while (end < n && IsCssSpace(AHtml[end])) ++end;
      if (end < n && AHtml[end] == u'>') {
        ACss = AHtml.substr(gt + 1, at - gt - 1);
        AFrom = end + 1;
        return true;
      }
    }
    break;  // no end tag after this start, so none after any later one either
  }
  AFrom = n;
  return false;
}

// The sources over a text made well formed once.
bool FindBodyOpenTagIn(const std::u16string& AHtml, std::u16string& ATag) {
  ATag.clear();
  const TMatch m = TCachedRegEx::Match(AHtml, u"(?is)<body\\b[^>]*>", kBackgroundRegExOptions);
  if (!m.Success) return false;
  ATag = m.Value;
  return true;
}

bool FindBodyBackgroundColorIn(const std::u16string& AHtml, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  std::u16string tag;
  return FindBodyOpenTagIn(AHtml, tag) && TryGetTagBackgroundColor(tag, AColor);
}

bool FindElementIdBackgroundColorIn(const std::u16string& AHtml, const std::u16string& AId, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  if (zef::html::detail::TrimmedView(AId).empty()) return false;
  // "id" as a whole attribute name: after a space, a quote or "/", so that data-id is no id.
  const std::u16string pattern =
      u"(?is)<\\w+\\b[^>]*(?<=[\\s\"'/])id\\s*=\\s*[\"']" + TCachedRegEx::Escape(AId) + u"[\"'][^>]*>";
  const TMatch m = TCachedRegEx::Match(AHtml, pattern, kBackgroundRegExOptions);
  return m.Success && TryGetTagBackgroundColor(m.Value, AColor);
}

bool FindStyleRuleBackgroundColorIn(const std::u16string& AHtml, const std::u16string& ASelector, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const std::u16string_view selector = zef::html::detail::TrimmedView(ASelector);
  if (selector.empty()) return false;
  bool found = false;
  size_t from = 0;
  std::u16string css;
  while (NextStyleBlockText(AHtml, from, css)) {
    css = TCachedRegEx::Replace(css, u"(?is)/\\*.*?\\*/", u"", kBackgroundRegExOptions);
    TCssBraceWalk walk{css};
    for (const TMatch& rule : TCachedRegEx::Matches(css, u"(?is)(?<selectors>[^{}]+)\\{(?<declarations>[^{}]*)\\}",
                                                    kBackgroundRegExOptions)) {
      if (rule.Groups.size() < 3) continue;
      // Rules inside a block (@media, @supports) do not apply to the page as a whole.
      if (walk.AdvanceTo(static_cast<size_t>(rule.Index)) > 0) continue;
      const std::u16string_view selectors = rule.Groups[1].Value;
      bool matches = false;
      size_t start = 0;
      while (!matches && start <= selectors.size()) {
        const size_t comma = std::min(selectors.find(u',', start), selectors.size());
        matches = zef::html::detail::TrimmedView(selectors.substr(start, comma - start)) == selector;
        start = comma + 1;
      }
      if (!matches) continue;
      const std::u16string& declarations = rule.Groups[2].Value;
      TAlphaColor c = kHtmlNoDocumentBackground;
      if (TryGetDeclarationBackgroundColor(declarations, u"background-color", c) ||
          TryGetDeclarationBackgroundColor(declarations, u"background", c)) {
        AColor = c;
        found = true;
      }
    }
  }
  return found;
}

bool FindSoleWrapperBackgroundColorIn(const std::u16string& AHtml, TAlphaColor& AColor) {
  AColor = kHtmlNoDocumentBackground;
  const TMatch m = TCachedRegEx::Match(
      AHtml, u"(?is)<body\\b[^>]*>.*?(<(?<tag>div|table|center|section|article)\\b[^>]*>)", kBackgroundRegExOptions);
  if (!m.Success || m.Groups.size() < 3 || !m.Groups[1].Success || m.Groups[1].Value.empty()) return false;
  const TGroup& wrapper = m.Groups[1];
  const std::u16string tagName = AsciiLowerText(m.Groups[2].Value);
  int64_t depth = 0;
  int64_t wrapperEnd = -1;
  for (const TMatch& t : TCachedRegEx::Matches(AHtml, u"(?is)</?" + TCachedRegEx::Escape(tagName) + u"\\b[^>]*>",
                                               kBackgroundRegExOptions)) {
    if (t.Index < wrapper.Index) continue;
    depth += t.Value.starts_with(u"</") ? -1 : 1;
    if (depth == 0) {
      wrapperEnd = t.Index + t.Length;
      break;
    }
  }
  if (wrapperEnd < 0) return false;
  const size_t from = static_cast<size_t>(wrapperEnd);
  const size_t bodyEnd = std::min(AsciiPosText(u"</body", AHtml, from), AHtml.size());
  const std::u16string_view tail = std::u16string_view(AHtml).substr(from, bodyEnd - from);
  // What the page shows after the wrapper: a comment left open hides the rest.
  std::u16string rest;
  for (size_t at = 0; at != kHtmlNoPosition;) {
    const size_t open = FindText(tail, u"<!--", at);
    rest.append(tail.substr(at, open == kHtmlNoPosition ? std::u16string_view::npos : open - at));
    at = open == kHtmlNoPosition ? kHtmlNoPosition : HtmlCommentSpan(tail, open).Next;
  }
  rest = TCachedRegEx::Replace(rest, u"(?i)&nbsp;", u"", kBackgroundRegExOptions);
  if (!zef::html::detail::TrimmedView(rest).empty()) return false;
  return TryGetTagBackgroundColor(wrapper.Value, AColor);
}

}  // namespace zef::html::detail_background

bool TryGetBodyOpenTag(const std::u16string& AHtml, std::u16string& ATag) {
  return FindBodyOpenTagIn(BackgroundWellFormedText(AHtml), ATag);
}

bool TryGetBodyBackgroundColor(const std::u16string& AHtml, TAlphaColor& AColor) {
  return FindBodyBackgroundColorIn(BackgroundWellFormedText(AHtml), AColor);
}

bool TryGetElementIdBackgroundColor(const std::u16string& AHtml, const std::u16string& AId, TAlphaColor& AColor) {
  return FindElementIdBackgroundColorIn(BackgroundWellFormedText(AHtml), AId, AColor);
}

bool TryGetStyleRuleBackgroundColor(const std::u16string& AHtml, const std::u16string& ASelector, TAlphaColor& AColor) {
  return FindStyleRuleBackgroundColorIn(BackgroundWellFormedText(AHtml), ASelector, AColor);
}

bool TryGetSoleWrapperBackgroundColor(const std::u16string& AHtml, TAlphaColor& AColor) {
  return FindSoleWrapperBackgroundColorIn(BackgroundWellFormedText(AHtml), AColor);
}

TAlphaColor ResolveDocumentBackgroundColor(const std::u16string& ADocumentHtml) {
  const std::u16string html = BackgroundWellFormedText(ADocumentHtml);
  TAlphaColor c = kHtmlNoDocumentBackground;
  if (FindBodyBackgroundColorIn(html, c)) return c;
  if (FindStyleRuleBackgroundColorIn(html, u"body", c)) return c;
  if (FindElementIdBackgroundColorIn(html, u"bodyCell", c)) return c;
  if (FindElementIdBackgroundColorIn(html, u"bodyTable", c)) return c;
  if (FindStyleRuleBackgroundColorIn(html, u"#bodyCell", c)) return c;
  if (FindStyleRuleBackgroundColorIn(html, u"#bodyTable", c)) return c;
  if (FindStyleRuleBackgroundColorIn(html, u"html", c)) return c;
  if (FindSoleWrapperBackgroundColorIn(html, c)) return c;
  return kHtmlNoDocumentBackground;
}
