/*
 * Reads a page's text for start tags once, walks that list for link tags, picture-like attributes
 * and srcset lists, and then runs regular expressions over the style blocks and over the whole
 * page. Each address found goes through AddPreloadHint, which decodes, trims and resolves it and
 * drops it when the shared hint list already holds that address with the same kind. The first find
 * therefore wins, and the order of the passes decides which media and type texts are kept.
 * GetTagAttribute splits attributes with the same reader as the scan, so both agree on names,
 * quotes and repeated attributes.
 */
#include "htmlviewer/prepare/uHtmlViewerPreloadHints.h"

#include <utility>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Uri.h"

namespace zef::html::detail_preload {

bool IsTagSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folds A-Z only, so two addresses that differ in the case of a non-ASCII letter stay distinct.
std::u16string LowerText(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = LowerAscii(c);
  return r;
}

std::u16string TrimText(std::u16string_view s) { return std::u16string(TrimHtmlView(s)); }

// Only s is folded: lowerPrefix must already be lower case.
bool StartsWithLower(std::u16string_view s, std::u16string_view lowerPrefix) {
  if (s.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i)
    if (LowerAscii(s[i]) != lowerPrefix[i]) return false;
  return true;
}

// Compares exactly; PreloadKindFromUrl lowers the address before it asks.
bool EndsWith(std::u16string_view s, std::u16string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The first position at or after AFrom where ALowerNeedle starts (A-Z case ignored), npos if none.
size_t FindLower(std::u16string_view s, std::u16string_view lowerNeedle, size_t from) {
  // Treating an empty needle as a miss also keeps lowerNeedle[0] below valid.
  if (lowerNeedle.empty() || s.size() < lowerNeedle.size()) return std::u16string_view::npos;
  for (size_t i = from; i + lowerNeedle.size() <= s.size(); ++i) {
    if (LowerAscii(s[i]) != lowerNeedle[0]) continue;
    if (StartsWithLower(s.substr(i), lowerNeedle)) return i;
  }
  return std::u16string_view::npos;
}

struct TTagAttribute {
  std::u16string Name;  // lower case
  std::u16string Value;
};

struct TStartTag {
  std::u16string Name;  // lower case
  std::vector<TTagAttribute> Attributes;

  // Points into Attributes, so the result holds only until that list changes. Null means the
  // attribute is absent, while an attribute written without a value gives an empty string; Get
  // turns both into an empty string.
  const std::u16string* Find(std::u16string_view lowerName) const {
    for (const auto& a : Attributes)
      if (a.Name == lowerName) return &a.Value;
    return nullptr;
  }
  std::u16string Get(std::u16string_view lowerName) const {
    const std::u16string* v = Find(lowerName);
    return v ? *v : std::u16string();
  }
};

// Reads the attributes after a tag name at APos up to the closing ">" (or the end), as the
// HTML tokenizer splits them; the first of two equal names wins. APos ends after the ">".
void ReadTagAttributes(std::u16string_view s, size_t& pos, std::vector<TTagAttribute>& attrs) {
  const size_t n = s.size();
  while (pos < n) {
    while (pos < n && (IsTagSpace(s[pos]) || s[pos] == u'/')) ++pos;
    if (pos >= n) return;
    if (s[pos] == u'>') {
      ++pos;
      return;
    }
    const size_t nameStart = pos;
    ++pos;  // a first "=" belongs to the name
    while (pos < n && !IsTagSpace(s[pos]) && s[pos] != u'/' && s[pos] != u'>' && s[pos] != u'=') ++pos;
    std::u16string name = LowerText(s.substr(nameStart, pos - nameStart));
    // Looks ahead over spaces for a "=" without moving pos. In "async src=x" the look-ahead from
    // "async" lands on "s", so "async" gets an empty value and the next round starts right after
    // it.
    size_t p = pos;
    while (p < n && IsTagSpace(s[p])) ++p;
    std::u16string value;
    if (p < n && s[p] == u'=') {
      ++p;
      while (p < n && IsTagSpace(s[p])) ++p;
      if (p < n && (s[p] == u'"' || s[p] == u'\'')) {
        const char16_t q = s[p++];
        const size_t end = s.find(q, p);
        // A quote that is never closed takes the rest of the text as its value.
        const size_t stop = end == std::u16string_view::npos ? n : end;
        value.assign(s.substr(p, stop - p));
        p = end == std::u16string_view::npos ? n : end + 1;
      } else {
        // An unquoted value ends at white space or ">", not at "/", so that src=img/a.png is read
        // whole.
        const size_t vs = p;
        while (p < n && !IsTagSpace(s[p]) && s[p] != u'>') ++p;
        value.assign(s.substr(vs, p - vs));
      }
      pos = p;
    }
    // Attributes over the limit are still parsed, only not stored, so pos reaches the real end of
    // the tag.
    if (attrs.size() >= kPreloadMaxTagAttributes) continue;
    bool dup = false;
    for (const auto& a : attrs) dup = dup || a.Name == name;
    if (!dup) attrs.push_back({std::move(name), std::move(value)});
  }
}

// Every start tag of the text in order; comments, and the content of script and style elements,
// hold no tags.
std::vector<TStartTag> ScanStartTags(std::u16string_view s) {
  std::vector<TStartTag> tags;
  const size_t n = s.size();
  size_t pos = 0;
  while (pos < n && tags.size() < kPreloadMaxStartTags) {
    // Both wanted units are the same, which makes this a search for a single character.
    const size_t lt = FindEitherUnit(s, pos, u'<', u'<');
    if (lt == kHtmlNoPosition || lt + 1 >= n) break;
    // Moving past the "<" before any test guarantees progress on every path below.
    pos = lt + 1;
    if (s.compare(lt, 4, u"<!--") == 0) {
      const size_t next = HtmlCommentSpan(s, lt).Next;
      // A comment without a next position ends the scan.
      pos = next == kHtmlNoPosition ? n : next;
      continue;
    }
    // End tags, doctypes and a stray "<" in text have no letter here and are passed over.
    if (!IsAsciiLetter(s[pos])) continue;
    const size_t nameStart = pos;
    while (pos < n && !IsTagSpace(s[pos]) && s[pos] != u'/' && s[pos] != u'>') ++pos;
    TStartTag tag;
    tag.Name = LowerText(s.substr(nameStart, pos - nameStart));
    ReadTagAttributes(s, pos, tag.Attributes);
    const bool rawText = tag.Name == u"script" || tag.Name == u"style";
    // Built before the tag is moved into the list, as its name is gone afterwards. The closing ">"
    // is left out so that white space before it does not matter.
    const std::u16string closer = u"</" + tag.Name;
    tags.push_back(std::move(tag));
    if (rawText) {
      // The script or style tag itself is already stored, so its src is still seen. pos stops at
      // the "<" of the end tag, which the next round skips because a "/" follows.
      const size_t end = FindLower(s, closer, pos);
      pos = end == std::u16string_view::npos ? n : end;
    }
  }
  return tags;
}

// Both bounds are inclusive, and groups the match does not have are ignored. The value comes back
// untrimmed.
std::u16string FirstNonBlankGroup(const TMatch& m, size_t from, size_t to) {
  for (size_t g = from; g <= to && g < m.Groups.size(); ++g)
    if (m.Groups[g].Success && !TrimText(m.Groups[g].Value).empty()) return m.Groups[g].Value;
  return {};
}

// Group 1 is the optional quote, which \1 demands again at the end; group 2 is the address.
// Without quotes, group 2 also takes spaces before the bracket, "a.png " in url( a.png ), so
// callers trim it.
const std::u16string kUrlFunctionPattern = u"(?is)url\\(\\s*([\"']?)([^)'\"]+)\\1\\s*\\)";

}  // namespace zef::html::detail_preload

using namespace zef::html::detail_preload;

std::u16string GetTagAttribute(std::u16string_view ATagText, std::u16string_view AName) {
  size_t pos = 0;
  const size_t n = ATagText.size();
  while (pos < n && IsTagSpace(ATagText[pos])) ++pos;
  if (pos >= n || ATagText[pos] != u'<') return {};
  ++pos;
  if (pos >= n || !IsAsciiLetter(ATagText[pos])) return {};  // end tags, comments, declarations
  while (pos < n && !IsTagSpace(ATagText[pos]) && ATagText[pos] != u'/' && ATagText[pos] != u'>') ++pos;
  std::vector<TTagAttribute> attrs;
  ReadTagAttributes(ATagText, pos, attrs);
  const std::u16string name = LowerText(AName);
  for (const auto& a : attrs)
    if (a.Name == name) return a.Value;
  return {};
}

// Any other word, or none, gives hbpkUnknown; a preload link is still recorded with that kind.
THtmlBrowserPreloadKind PreloadKindFromAs(std::u16string_view AValue) {
  const std::u16string v = LowerText(TrimText(AValue));
  if (v == u"style") return hbpkStylesheet;
  if (v == u"image" || v == u"imagesrcset") return hbpkImage;
  if (v == u"script") return hbpkScript;
  if (v == u"font") return hbpkFont;
  return hbpkUnknown;
}

// Only the end of the address is tested: "site.css" is a stylesheet, but "site.css?v=2" is
// unknown. Image data addresses are recognised by their start instead.
THtmlBrowserPreloadKind PreloadKindFromUrl(std::u16string_view AUrl) {
  const std::u16string u = LowerText(TrimText(AUrl));
  if (EndsWith(u, u".css")) return hbpkStylesheet;
  if (EndsWith(u, u".js")) return hbpkScript;
  for (std::u16string_view e : {u".woff", u".woff2", u".ttf", u".otf", u".eot"})
    if (EndsWith(u, e)) return hbpkFont;
  for (std::u16string_view e : {u".png", u".jpg", u".jpeg", u".gif", u".bmp", u".webp", u".svg"})
    if (EndsWith(u, e)) return hbpkImage;
  if (u.starts_with(u"data:image/")) return hbpkImage;
  return hbpkUnknown;
}

std::u16string ResolveDocumentUrl(const std::u16string& ABaseUrl, const std::u16string& AUrl) {
  const std::u16string u = TrimText(AUrl);
  if (u.empty() || StartsWithLower(u, u"data:") || StartsWithLower(u, u"mailto:") ||
      StartsWithLower(u, u"javascript:"))
    return u;
  // A letter followed by letters, digits, "+", "." or "-" up to a ":" is a scheme, so the address
  // is already absolute. "cid:logo" is returned as it stands, while "img/a.png" stops at the "/"
  // and goes on to be resolved.
  if (IsAsciiLetter(u[0])) {
    size_t i = 1;
    while (i < u.size() && (IsAsciiLetter(u[i]) || (u[i] >= u'0' && u[i] <= u'9') || u[i] == u'+' || u[i] == u'.' ||
                            u[i] == u'-'))
      ++i;
    if (i < u.size() && u[i] == u':') return u;
  }
  const std::u16string base = TrimText(ABaseUrl);
  if (base.empty()) return u;
  // "#", "?" and "//" references resolve by RFC 3986 to the forms document loading wants; a
  // base or reference the parser rejects stays unresolved rather than failing the scan.
  std::string resolved;
  if (!UriTryResolve(Utf16ToUtf8(base), Utf16ToUtf8(u), resolved)) return u;
  return Utf8ToUtf16(resolved);
}

void AddPreloadHint(THtmlPreloadHintList& AHints, const std::u16string& ABaseUrl, const std::u16string& ARawUrl,
                    THtmlBrowserPreloadKind AKind, const std::u16string& AMedia, const std::u16string& AMimeType) {
  // Trimmed again after decoding, because a character reference can itself stand for white space.
  std::u16string url = TrimText(HtmlDecodeText(TrimText(ARawUrl)));
  // A fragment names a place in this document, never a resource to fetch.
  if (url.empty() || url[0] == u'#') return;
  if (!TrimText(ABaseUrl).empty()) url = TrimText(ResolveDocumentUrl(ABaseUrl, url));
  if (url.empty()) return;
  // The key is the folded address plus one digit for the kind: "A.png" as an image gives "a.png2".
  // The same address may thus appear once as an image and once as a script, and the stored hint
  // keeps its own spelling.
  std::u16string key = LowerText(url);
  key.push_back(static_cast<char16_t>(u'0' + AKind));
  // A repeat is dropped whole; its media and type do not complete the earlier hint.
  if (!AHints.Seen.insert(std::move(key)).second) return;
  AHints.Hints.push_back({std::move(url), AKind, TrimText(AMedia), TrimText(AMimeType)});
}

void AddSrcsetPreloadHints(THtmlPreloadHintList& AHints, const std::u16string& ABaseUrl, const std::u16string& ASrcset) {
  size_t start = 0;
  // In "a.png 1x, b.png 2x" the first comma is at 8, so the second candidate starts at 9. The last
  // one ends at the length, 18, which sets start to 19 and ends the loop. Empty candidates add
  // nothing.
  while (start <= ASrcset.size()) {
    size_t comma = ASrcset.find(u',', start);
    if (comma == std::u16string::npos) comma = ASrcset.size();
    const std::u16string candidate = TrimText(std::u16string_view(ASrcset).substr(start, comma - start));
    const size_t space = candidate.find(u' ');
    // Without a space the position is npos, and substr then takes the whole candidate.
    const std::u16string first = candidate.substr(0, space);
    if (!first.empty()) AddPreloadHint(AHints, ABaseUrl, first, hbpkImage, {}, {});
    start = comma + 1;
  }
}

void CollectCssPreloadHints(THtmlPreloadHintList& AHints, const std::u16string& ACssText, const std::u16string& ABaseUrl) {
  // Addresses already taken as imports or fonts in this call, folded but not resolved. The last
  // loop needs them because the hint list tells kinds apart: without them a font called "f.bin"
  // would be listed again as an image.
  std::unordered_set<std::u16string> imports, fonts;
  // Each pattern needs its word, looked for first: the whole document is searched too, and most
  // pages hold none of them (letters without a non-ASCII case partner, so folding A-Z suffices).
  const bool anyImport = AsciiContainsText(ACssText, u"@import"), anyUrl = AsciiContainsText(ACssText, u"url(");
  if (!anyImport && !anyUrl) return;
  if (anyImport) {
    for (const TMatch& m : TCachedRegEx::Matches(
             ACssText, u"(?is)@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?")) {
      // Groups 1 to 3 are the double-quoted, single-quoted and bare forms, of which one match
      // fills one.
      const std::u16string url = TrimText(FirstNonBlankGroup(m, 1, 3));
      if (url.empty() || url[0] == u'#') continue;
      imports.insert(LowerText(url));
      AddPreloadHint(AHints, ABaseUrl, url, hbpkStylesheet, {}, {});
    }
  }
  // A text with quoted imports only has nothing for the two url( searches.
  if (!anyUrl) return;
  for (const TMatch& face : TCachedRegEx::Matches(ACssText, u"(?is)@font-face\\s*\\{(.*?)\\}")) {
    for (const TMatch& m : TCachedRegEx::Matches(face.Groups[1].Value, kUrlFunctionPattern)) {
      const std::u16string url = TrimText(m.Groups[2].Value);
      if (url.empty() || url[0] == u'#') continue;
      fonts.insert(LowerText(url));
      AddPreloadHint(AHints, ABaseUrl, url, hbpkFont, {}, {});
    }
  }
  for (const TMatch& m : TCachedRegEx::Matches(ACssText, kUrlFunctionPattern)) {
    const std::u16string url = TrimText(m.Groups[2].Value);
    if (url.empty() || url[0] == u'#') continue;
    const std::u16string lower = LowerText(url);
    if (imports.contains(lower) || fonts.contains(lower)) continue;
    THtmlBrowserPreloadKind kind = PreloadKindFromUrl(url);
    // An address outside imports and font faces whose ending tells nothing is taken for a picture.
    if (kind == hbpkUnknown) kind = hbpkImage;
    AddPreloadHint(AHints, ABaseUrl, url, kind, {}, {});
  }
}

std::vector<THtmlBrowserPreloadHint> CollectDocumentPreloadHints(const std::u16string& AHtml,
                                                                 const std::u16string& ABaseUrl) {
  THtmlPreloadHintList hints;
  if (TrimText(AHtml).empty()) return {};
  const std::vector<TStartTag> tags = ScanStartTags(AHtml);
  // Links come first, so their media and type are kept when a later pass meets the same address
  // and kind.
  for (const TStartTag& tag : tags) {
    if (tag.Name != u"link") continue;
    const std::u16string rel = LowerText(tag.Get(u"rel"));
    const std::u16string href = tag.Get(u"href"), as = tag.Get(u"as");
    const std::u16string media = tag.Get(u"media"), type = tag.Get(u"type");
    // rel may hold several words, so the word is looked for anywhere in it: "alternate stylesheet"
    // counts. Stylesheet is tested before preload and wins when both are present.
    if (rel.find(u"stylesheet") != std::u16string::npos)
      AddPreloadHint(hints, ABaseUrl, href, hbpkStylesheet, media, type);
    else if (rel.find(u"preload") != std::u16string::npos || rel.find(u"prefetch") != std::u16string::npos)
      AddPreloadHint(hints, ABaseUrl, href, PreloadKindFromAs(as), media, type);
    const std::u16string srcset = TrimText(tag.Get(u"imagesrcset"));
    // Only adds these pictures earlier in the list; the srcset pass below reads the same attribute
    // again and its repeats are dropped.
    if (PreloadKindFromAs(as) == hbpkImage && !srcset.empty()) AddSrcsetPreloadHints(hints, ABaseUrl, srcset);
  }
  static const std::u16string_view kImageAttributes[] = {
      u"src",          u"background",     u"data-src",      u"data-original",   u"data-lazy-src",
      u"data-background", u"data-actualsrc", u"data-orig-src", u"data-src-retina", u"poster"};
  for (const TStartTag& tag : tags) {
    for (const TTagAttribute& a : tag.Attributes) {
      bool imageLike = false;
      for (auto name : kImageAttributes) imageLike = imageLike || a.Name == name;
      if (!imageLike || TrimText(a.Value).empty()) continue;
      THtmlBrowserPreloadKind kind = hbpkImage;
      if (a.Name == u"src") {
        if (tag.Name == u"script") kind = hbpkScript;
        // Frames load documents, not pictures.
        if (tag.Name == u"iframe" || tag.Name == u"frame") continue;
      }
      AddPreloadHint(hints, ABaseUrl, a.Value, kind, {}, {});
    }
  }
  for (const TStartTag& tag : tags)
    for (const TTagAttribute& a : tag.Attributes)
      if ((a.Name == u"srcset" || a.Name == u"data-srcset" || a.Name == u"imagesrcset") && !TrimText(a.Value).empty())
        AddSrcsetPreloadHints(hints, ABaseUrl, a.Value);
  // Every match ends with a "</style>": the search stops after the last one, as the pattern finds
  // it, instead of going on to the end of a page whose style blocks are all in its head.
  if (const size_t close = PatternLastPosText(u"</style>", AHtml); close != kHtmlNoPosition) {
    // 8 is the length of "</style>", so the cut text still holds the last end tag.
    const size_t cut = close + 8;
    const TMatchCollection blocks = TCachedRegEx::Matches(cut == AHtml.size() ? AHtml : AHtml.substr(0, cut),
                                                          u"(?is)<style\\b[^>]*>(.*?)</style>");
    for (const TMatch& m : blocks) CollectCssPreloadHints(hints, m.Groups[1].Value, ABaseUrl);
  }
  // This pass also reaches style attributes. It meets the style blocks a second time, and finds
  // with the same address and kind are dropped.
  CollectCssPreloadHints(hints, AHtml, ABaseUrl);
  // The explicit move matters: a member of a local object is otherwise copied on return.
  return std::move(hints.Hints);
}
