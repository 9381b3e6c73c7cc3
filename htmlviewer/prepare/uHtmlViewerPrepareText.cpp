/*
 * Turns text into HTML documents and repairs or strips HTML by plain string work, without building
 * a tree. Surrogates are repaired first in most entry points, because the later steps expect
 * well-formed UTF-16. BuildFallbackDocumentHtml sends tagless text to PlainTextToHtmlDocument and
 * reduces other input to bare text for WrapPlainTextDocument. Pattern work goes through the Prep
 * helpers, which share one set of regex options and cut the text at the last possible match end
 * before they scan. White space is collapsed outside elements that show it. The one piece of
 * shared state is a per-thread flag that lets SanitizedUtf16 skip its scan.
 */
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace zef::html::detail_prepare_text {

constexpr std::u16string_view kDocHead = u"<html><head><meta charset=\"utf-8\"></head>";
// The start and end pieces belong in pairs: kPreStart with kPreEnd, kFlowStart and kLineBodyStart
// with kDocEnd. A mixed pair leaves the pre element open or closes one that never began.
constexpr std::u16string_view kPreStart =
    u"<body style=\"margin:16px; background:#ffffff;\"><pre style=\"margin:0; white-space:pre-wrap; "
    u"overflow-wrap:break-word; font-family:Consolas, 'Courier New', monospace; font-size:14px;\">";
constexpr std::u16string_view kPreEnd = u"</pre></body></html>";
constexpr std::u16string_view kFlowStart =
    u"<body style=\"font-family:Segoe UI, Arial, sans-serif; font-size:14px; margin:16px;\">";
constexpr std::u16string_view kDocEnd = u"</body></html>";
constexpr std::u16string_view kLineBodyStart =
    u"<body style=\"margin:10px; background:#ffffff; color:#000000; "
    u"font-family:Calibri, 'Segoe UI', Arial, sans-serif; font-size:11pt; line-height:1.35;\">";
// pre-wrap is what keeps runs of spaces visible, among them the four that ExpandTabsAndEscape
// writes for a tab.
constexpr std::u16string_view kLineStart = u"<div style=\"margin:0; white-space:pre-wrap; overflow-wrap:break-word;\">";
// The height of 1.35em equals the line-height set in kLineBodyStart, so a blank line is as tall as
// a line of text; change both together.
constexpr std::u16string_view kBlankLine = u"<div style=\"min-height:1.35em;\">&#160;</div>";
constexpr std::u16string_view kFallbackText = u"HTML-Inhalt konnte nicht direkt dargestellt werden.";
// Blank lines shown in a row by the line document.
constexpr int32_t kMaxBlankLines = 2;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The first unpaired surrogate at or after AFrom, or npos.
size_t FindUnpaired(const std::u16string& s, size_t AFrom) {
  for (size_t i = FindSurrogateUnit(s, AFrom); i != kHtmlNoPosition; i = FindSurrogateUnit(s, i + 1)) {
    const char16_t c = s[i];
    // A valid pair is stepped over as a whole. Without the extra step the search would meet its
    // low half next and report it as unpaired.
    if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
      ++i;
      continue;
    }
    return i;
  }
  return std::u16string::npos;
}

// Works in place, one unit for one, so length and later offsets stay valid: D83D 0041 becomes
// "?A". The start must not be the low half of a valid pair, which would then be overwritten; a
// position from FindUnpaired meets this.
void RepairFrom(std::u16string& s, size_t i) {
  for (; i < s.size(); ++i) {
    if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
      ++i;
    } else if (IsHigh(s[i]) || IsLow(s[i])) {
      s[i] = u'?';
    }
  }
}

// PCRE's \s without Unicode classes.
bool IsRegexSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
// ASCII only, like \w without Unicode classes. It stands in for \b after a tag name, so that
// "<prefix" is not taken for "<pre".
bool IsRegexWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Runs of two or more spaces become one " "; a lone space character stays as written. Text
// between runs is copied in one piece.
void AppendCollapsed(std::u16string& out, std::u16string_view s) {
  const size_t n = s.size();
  size_t done = 0;
  size_t i = 0;
  // Invariant: the unit before i is no space, so a run found here starts at i. If s[i + 1] is no
  // space, no run can include it and two units are skipped at once. In "a  b" the run is found at
  // i = 1, "a" and one space are written, and done moves to 3.
  while (i + 1 < n) {
    if (!IsRegexSpace(s[i + 1])) {
      i += 2;
      continue;
    }
    if (!IsRegexSpace(s[i])) {
      ++i;
      continue;
    }
    size_t j = i + 2;
    while (j < n && IsRegexSpace(s[j])) ++j;
    out.append(s.data() + done, i - done);
    out += u' ';
    done = i = j;
  }
  out.append(s.data() + done, n - done);
}

// The length of the pre or textarea start-tag name at APos ("<pre" + a non-word character or
// the end), 0 when none starts there.
size_t PreformattedNameAt(std::u16string_view s, size_t APos) {
  for (std::u16string_view name : {std::u16string_view(u"<pre"), std::u16string_view(u"<textarea")}) {
    if (APos + name.size() <= s.size() && AsciiStartsText(name, s.substr(APos, name.size())) &&
        (APos + name.size() == s.size() || !IsRegexWordChar(s[APos + name.size()])))
      return name.size();
  }
  return 0;
}

bool IsAsciiAlnum(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// The end of the element whose start tag begins at APos when its own style keeps white space
// (white-space pre, pre-wrap, pre-line or break-spaces): the position of its closing tag, found by
// counting nested elements of its name, or the text's end. 0 when no such start tag is there.
size_t SpaceKeepingElementEnd(std::u16string_view s, size_t APos) {
  // An end tag, a comment or a lone "<" has no letter or digit here, which gives an empty name and
  // the result 0.
  size_t i = APos + 1;
  while (i < s.size() && IsAsciiAlnum(s[i])) ++i;
  if (i == APos + 1) return 0;
  const std::u16string_view name = s.substr(APos + 1, i - APos - 1);
  char16_t quote = 0;
  size_t close = i;
  // Finds the ">" that ends the start tag; one inside a quoted attribute value does not count.
  for (; close < s.size(); ++close) {
    const char16_t c = s[close];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      break;
    }
  }
  if (close >= s.size()) return 0;
  const std::u16string_view tag = s.substr(i, close - i);
  // Only the first "white-space" in the attributes is looked at. The 11 below is its length, and
  // blanks are allowed on both sides of the colon.
  size_t at = AsciiPosText(u"white-space", tag);
  if (at == kHtmlNoPosition) return 0;
  at += 11;
  while (at < tag.size() && (tag[at] == u' ' || tag[at] == u'\t')) ++at;
  if (at >= tag.size() || tag[at] != u':') return 0;
  ++at;
  while (at < tag.size() && (tag[at] == u' ' || tag[at] == u'\t')) ++at;
  // The prefix "pre" covers pre, pre-wrap and pre-line in one test; values such as normal or
  // nowrap give 0.
  const std::u16string_view value = tag.substr(at);
  if (!AsciiStartsText(u"pre", value.substr(0, 3)) && !AsciiStartsText(u"break-spaces", value.substr(0, 12)))
    return 0;
  // A self-closed tag has no content to keep.
  if (close > 0 && s[close - 1] == u'/') return 0;
  // Nested elements of the same name, then its own closing tag.
  size_t depth = 1;
  // In "<div style='white-space:pre'><div></div></div>" the inner start tag raises depth to 2, the
  // first end tag lowers it to 1 and the second to 0, whose "<" is returned. A longer name such as
  // "<divx" is not counted.
  for (size_t k = close + 1; k + 1 < s.size(); ++k) {
    if (s[k] != u'<') continue;
    const bool closing = s[k + 1] == u'/';
    const size_t from = k + (closing ? 2 : 1);
    if (from + name.size() > s.size() || !AsciiStartsText(name, s.substr(from, name.size()))) continue;
    if (from + name.size() < s.size() && IsAsciiAlnum(s[from + name.size()])) continue;
    if (!closing) ++depth;
    else if (--depth == 0) return k;
  }
  return s.size();
}

// Scans once from left to right and does not search the inserted text again. The text to find must
// not be empty: done would then never advance and the loop would not end.
std::u16string ReplaceAllText(const std::u16string& s, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  out.reserve(s.size());
  size_t done = 0;
  for (size_t p = s.find(from); p != std::u16string::npos; p = s.find(from, done)) {
    out.append(s, done, p - done).append(to);
    done = p + from.size();
  }
  out.append(s, done, std::u16string::npos);
  return out;
}

// The last position of sub in text with A-Z folded; kHtmlNoPosition when absent.
size_t LastAsciiPosText(std::u16string_view sub, std::u16string_view text) { return AsciiLastPosText(sub, text); }

}  // namespace zef::html::detail_prepare_text

using namespace zef::html::detail_prepare_text;

std::u16string SanitizeUtf16(const std::u16string& AText) {
  const size_t i = FindUnpaired(AText, 0);
  if (i == std::u16string::npos) return AText;
  std::u16string out = AText;
  RepairFrom(out, i);
  return out;
}

namespace {
// Set while the code on this thread vouches that its texts hold no unpaired surrogates. Only
// SanitizedUtf16 reads it; both SanitizeUtf16 overloads scan regardless. Being thread-local, it
// does not reach work handed to a pool thread.
thread_local bool tWellFormedText = false;
}  // namespace

// The previous value is kept and put back, so the end of an inner scope does not switch off an
// outer one.
THtmlWellFormedTextScope::THtmlWellFormedTextScope() : FOwn(tWellFormedText) { tWellFormedText = true; }
THtmlWellFormedTextScope::~THtmlWellFormedTextScope() { tWellFormedText = FOwn; }

// Avoids a copy for well-formed text: the result refers to AText itself, or to AStorage when a
// repair was needed. Both must outlive the use of the result, and AStorage is left untouched when
// nothing was repaired.
const std::u16string& SanitizedUtf16(const std::u16string& AText, std::u16string& AStorage) {
  if (tWellFormedText) return AText;
  const size_t i = FindUnpaired(AText, 0);
  if (i == std::u16string::npos) return AText;
  AStorage = AText;
  RepairFrom(AStorage, i);
  return AStorage;
}

// Repairs in the caller's buffer and moves it out, so no copy is made even when there is something
// to repair.
std::u16string SanitizeUtf16(std::u16string&& AText) {
  const size_t i = FindUnpaired(AText, 0);
  if (i != std::u16string::npos) RepairFrom(AText, i);
  return std::move(AText);
}

std::u16string HtmlEscapeText(const std::u16string& AText) { return EscapeHtmlText(SanitizeUtf16(AText)); }

// A tab is a fixed four spaces, not a jump to the next tab stop.
std::u16string ExpandTabsAndEscape(const std::u16string& ALine) {
  std::u16string s;
  s.reserve(ALine.size());
  for (char16_t c : ALine) {
    if (c == u'\t') {
      s += u"    ";
    } else {
      s += c;
    }
  }
  return HtmlEscapeText(s);
}

// Escaping comes before the line feeds are replaced; the other way round the "<br/>" tags would be
// escaped and shown as text. In the preformatted shape line feeds stay, since pre shows them.
std::u16string WrapPlainTextDocument(const std::u16string& AText, bool APreformatted) {
  const std::u16string escaped = HtmlEscapeText(AText);
  std::u16string out(kDocHead);
  if (APreformatted) {
    out.append(kPreStart).append(escaped).append(kPreEnd);
    return out;
  }
  out.append(kFlowStart);
  for (char16_t c : escaped) {
    if (c == u'\n') {
      out += u"<br/>";
    } else {
      out += c;
    }
  }
  out.append(kDocEnd);
  return out;
}

// Builds one div per line. The line ends are unified first, with the lone "\r" last: replaced
// earlier, it would turn each "\r\n" into two line feeds and so add a blank line.
std::u16string PlainTextToHtmlDocument(const std::u16string& AText) {
  const std::u16string text = SanitizeUtf16(AText);
  std::u16string out;
  out.reserve(text.size() + 512);
  out.append(kDocHead).append(kLineBodyStart);
  int32_t blanks = 0;
  std::u16string line;
  auto flush = [&] {
    // A line of white space only counts as blank. In "a\n\n\n\nb" the three empty lines raise
    // blanks to 1, 2 and 3, so two are shown and the third is dropped; the next line with text
    // resets the count.
    if (!TrimHtmlView(line).empty()) {
      blanks = 0;
      out.append(kLineStart).append(ExpandTabsAndEscape(line)).append(u"</div>");
    } else if (++blanks <= kMaxBlankLines) {
      out.append(kBlankLine);
    }
    line.clear();
  };
  // "\r\n", then "\n\r", then every other "\r" as a line feed, in that order.
  const std::u16string lf = ReplaceAllText(ReplaceAllText(ReplaceAllText(text, u"\r\n", u"\n"), u"\n\r", u"\n"),
                                           u"\r", u"\n");
  for (char16_t c : lf) {
    if (c == u'\n') {
      flush();
    } else {
      line += c;
    }
  }
  // Only a last line without a line feed is still pending. The test keeps "a\n" from gaining a
  // blank line at its end.
  if (!line.empty()) flush();
  out.append(kDocEnd);
  return out;
}

namespace {

// "<[a-z!/][^>]*>" without case: each "<" that starts a tag ends at the next ">"; a "<" inside
// that run is part of it. Counts up to ALimit.
int32_t CountHtmlTagsUpTo(std::u16string_view AText, int32_t ALimit) {
  int32_t n = 0;
  size_t i = 0;
  while (i < AText.size() && n < ALimit) {
    // "a < b" is no tag, as a space follows the "<". "<a <b>" counts once, because the search for
    // ">" runs over the second "<".
    if (AText[i] == u'<' && i + 1 < AText.size()) {
      const char16_t c = AsciiLowerChar(AText[i + 1]);
      if ((c >= u'a' && c <= u'z') || c == u'!' || c == u'/') {
        const size_t close = AText.find(u'>', i + 2);
        // With no ">" left, no later "<" can be closed either, so the count is final.
        if (close == std::u16string::npos) break;
        ++n;
        i = close + 1;
        continue;
      }
    }
    ++i;
  }
  return n;
}

}  // namespace

int32_t CountHtmlTags(const std::u16string& AText) { return CountHtmlTagsUpTo(AText, INT32_MAX); }

// The limit of 1 ends the scan at the first tag. Blank text is not plain text here, and character
// references do not count as markup.
bool LooksLikePlainText(const std::u16string& AText) {
  // A repaired surrogate would be a "?", neither blank nor part of a tag: the text is read as it is.
  const std::u16string_view t = TrimHtmlView(AText);
  return !t.empty() && CountHtmlTagsUpTo(t, 1) == 0;
}

std::u16string TrimHtmlText(const std::u16string& AText) { return std::u16string(TrimHtmlView(AText)); }

// The view points into the caller's text and is valid only as long as that text; TrimHtmlText
// gives a copy instead.
std::u16string_view TrimHtmlView(std::u16string_view AText) { return zef::html::detail::TrimmedView(AText); }

// Offsets refer to AHtml, and the spans come in document order without overlap. For
// "<body>hi</body>" gt is 5 and end is 8, which gives start 6 and length 2. A body without its end
// tag is not reported and ends the search.
std::vector<THtmlBodySpan> FindHtmlBodyElements(const std::u16string& AHtml) {
  std::vector<THtmlBodySpan> out;
  size_t from = 0;
  while (from < AHtml.size()) {
    size_t p = AsciiPosText(u"<body", AHtml, from);
    if (p == kHtmlNoPosition) break;
    if (p + 5 < AHtml.size() && IsRegexWordChar(AHtml[p + 5])) {
      from = p + 1;
      continue;
    }
    const size_t gt = AHtml.find(u'>', p + 5);
    if (gt == std::u16string::npos) break;
    const size_t end = AsciiPosText(u"</body>", AHtml, gt + 1);
    if (end == kHtmlNoPosition) break;
    out.push_back({gt + 1, end - gt - 1});
    from = end + 7;
  }
  return out;
}

// The second pass resolves references that were escaped twice: "&amp;lt;" becomes "&lt;" and then
// "<". Text meant to show "&lt;" literally is therefore decoded as well.
std::u16string DecodeHtmlReferencesTwice(const std::u16string& AText) {
  if (AText.find(u'&') == std::u16string::npos) return AText;
  return HtmlDecodeText(HtmlDecodeText(AText));
}

// The order of the steps matters: elements whose content must not be shown go first, then line
// ends are taken from block tags, then the remaining tags are dropped, and only then are
// references decoded. Blank input runs through to kFallbackText.
std::u16string BuildFallbackDocumentHtml(const std::u16string& AHtml) {
  std::u16string text = SanitizeUtf16(AHtml);
  if (LooksLikePlainText(text)) return PlainTextToHtmlDocument(text);
  if (AsciiContainsText(text, u"<body")) {
    const std::vector<THtmlBodySpan> bodies = FindHtmlBodyElements(text);
    if (!bodies.empty()) {
      // Several bodies, as in joined documents, are all kept, and whatever stands outside them is
      // dropped. Without a complete body the whole text goes on.
      std::u16string joined;
      for (size_t i = 0; i < bodies.size(); ++i) {
        if (i) joined += u"\n\n";
        joined.append(text, bodies[i].ContentStart, bodies[i].ContentLength);
      }
      text = std::move(joined);
    }
  }
  // Style and script go with their content; the general tag pass below would remove just the tags
  // and leave CSS and code as visible text. The lazy ".*?" stops at the first end tag, so text
  // between two such elements survives.
  text = PrepReplaceClosed(std::move(text), u"(?is)<style\\b[^>]*>.*?</style>", u" ", {u"</style>"});
  text = PrepReplaceClosed(std::move(text), u"(?is)<script\\b[^>]*>.*?</script>", u" ", {u"</script>"});
  text = PrepReplaceClosed(std::move(text), u"(?is)<noscript\\b[^>]*>.*?</noscript>", u" ", {u"</noscript>"});
  text = PrepReplaceClosed(std::move(text), u"(?is)<head\\b[^>]*>.*?</head>", u" ", {u"</head>"});
  text = PrepReplaceComments(std::move(text), u" ");
  // The end tag is tied to the captured name by \1. As that name can be any, the only closer
  // common to all matches is "</".
  text = PrepReplaceClosed(std::move(text), u"(?is)<([a-z][\\w:-]*)\\b[^>]*\\baria-hidden\\s*=\\s*[\"']true[\"'][^>]*>.*?</\\1\\s*>",
                           u" ", {u"</"});
  // Line breaks and block ends must become line feeds before the general tag pass, which would
  // turn them into spaces.
  text = PrepReplace(std::move(text), u"(?is)<br\\s*/?>", u"\n");
  text = PrepReplace(std::move(text), u"(?is)</(?:p|div|tr|table|section|article|li|h[1-6])\\s*>", u"\n");
  // A space rather than nothing, so that words parted only by tags, as in table cells, do not run
  // together.
  text = PrepReplace(std::move(text), u"(?is)<[^>]+>", u" ");
  // Decoded after the tags are gone: "&lt;b&gt;" is then text, which the final wrapping escapes
  // again. Decoded earlier, it would be removed as a tag.
  text = DecodeHtmlReferencesTwice(text);
  text = PrepReplace(std::move(text), u"[ \\t]{2,}", u" ");
  // Consecutive line ends, with any white space between them, become one, so the result has no
  // blank lines; the "\n\n" between joined bodies shrinks too.
  text = PrepReplace(std::move(text), u"(\\r?\\n\\s*){2,}", u"\n");
  text = TrimHtmlText(text);
  if (text.empty()) text = kFallbackText;
  return WrapPlainTextDocument(text, false);
}

// Returns whole elements, tags included, in document order, each followed by a line feed; empty
// when no style end tag occurs.
std::u16string CollectStyleBlocks(const std::u16string& AHtml) {
  const std::u16string text = SanitizeUtf16(AHtml);
  std::u16string out;
  // No style element ends after the last end tag.
  const size_t last = LastAsciiPosText(u"</style>", text);
  if (last == kHtmlNoPosition) return out;
  // The cut after the last end tag (8 is its length) spares the lazy pattern a scan to the text's
  // end for a style element that is never closed.
  for (const TMatch& m : PrepMatches(text.substr(0, last + 8), u"(?is)<style\\b[^>]*>.*?</style>")) {
    out += m.Value;
    out += u'\n';
  }
  return out;
}

std::u16string StripOfficeMarkup(const std::u16string& AHtml) {
  std::u16string s = SanitizeUtf16(AHtml);
  s = PrepReplaceComments(std::move(s), u" ");
  s = PrepReplaceClosed(std::move(s), u"(?is)<noscript\\b[^>]*>.*?</noscript>", u" ", {u"</noscript>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<\\?xml\\b.*?\\?>", u" ", {u"?>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<xml\\b[^>]*>.*?</xml>", u" ", {u"</xml>"});
  // Must run before the next pass: "<o:p>Hi</o:p>" keeps "Hi" here, while the general "o:" pattern
  // would drop the content with the tags.
  s = PrepReplaceClosed(std::move(s), u"(?is)<o:p\\b[^>]*>(.*?)</o:p>", u"$1", {u"</o:p>"});
  s = PrepReplaceClosed(std::move(s), u"(?is)<o:[^>]+>.*?</o:[^>]+>", u" ", {u"</o:"});
  // Every match holds its prefix ("v:", "w:"; no letter of them folds to another): a text
  // without it is not scanned by the pattern.
  if (AsciiContainsText(s, u"v:")) s = PrepReplace(std::move(s), u"(?is)</?v:[^>]+>", u" ");
  // As for "v:", only the tags go and the content between them stays.
  if (AsciiContainsText(s, u"w:")) s = PrepReplace(std::move(s), u"(?is)</?w:[^>]+>", u" ");
  return CollapseWhitespaceOutsidePreformatted(s);
}

// Lenient towards broken shells: without a body start tag the input comes back unchanged, and
// without an end tag the content runs to the end of the text.
std::u16string ExtractBodyInnerHtml(const std::u16string& AHtml) {
  const size_t p = AsciiPosText(u"<body", AHtml);
  if (p == kHtmlNoPosition) return AHtml;
  const size_t q = AHtml.find(u'>', p);
  if (q == std::u16string::npos) return AHtml;
  const size_t r = AsciiPosText(u"</body>", AHtml, q + 1);
  if (r == kHtmlNoPosition) return AHtml.substr(q + 1);
  return AHtml.substr(q + 1, r - q - 1);
}

// The first match in document order, the root itself included. The name is compared exactly, so
// its case must match that of the tree. The result still belongs to the tree.
THtmlNode* FindFirstElementByTag(THtmlNode* ARoot, const std::u16string& ATagName) {
  if (!ARoot) return nullptr;
  // An explicit stack: a tree may be deeper than the call stack allows.
  std::vector<THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->TagName == ATagName) return n;
    // Children are pushed last to first so that the first child is popped next, which keeps
    // document order.
    for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
  }
  return nullptr;
}

// Unlike AppendCollapsed, this also turns a lone tab or line feed into a space: "a\nb" becomes "a
// b". Both ends are trimmed.
std::u16string NormalizeWhitespaceText(const std::u16string& AText) {
  const std::u16string s = SanitizeUtf16(AText);
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (IsRegexSpace(s[i])) {
      while (i < s.size() && IsRegexSpace(s[i])) ++i;
      out += u' ';
    } else {
      out += s[i++];
    }
  }
  return TrimHtmlText(out);
}

// Everything before done has been written to out. Stretches between kept elements go through
// AppendCollapsed, markup included, so runs of spaces inside ordinary tags shrink too; kept
// elements are copied unchanged.
std::u16string CollapseWhitespaceOutsidePreformatted(const std::u16string& AHtml) {
  const std::u16string_view s(AHtml);
  std::u16string out;
  out.reserve(s.size());
  size_t done = 0;
  size_t i = FindEitherUnit(s, 0, u'<', u'<');
  while (i != std::u16string::npos) {
    const size_t nameLength = PreformattedNameAt(s, i);
    if (nameLength == 0) {
      // An element whose own style keeps its white space stays as written up to its closing tag.
      if (const size_t end = SpaceKeepingElementEnd(s, i); end > 0) {
        AppendCollapsed(out, s.substr(done, i - done));
        out.append(s.substr(i, end - i));
        done = end;
        if (end >= s.size()) break;
        i = FindEitherUnit(s, end + 1, u'<', u'<');
        continue;
      }
      i = FindEitherUnit(s, i + 1, u'<', u'<');
      continue;
    }
    AppendCollapsed(out, s.substr(done, i - done));
    // "</pre" or "</textarea" closes; the start tag and the content stay as written.
    std::u16string closer = u"</";
    // The leading "<" of the matched name is left out, so "<pre" gives "</pre". With no ">" in it,
    // an end tag with a space before its ">" is found as well.
    closer.append(s.substr(i + 1, nameLength - 1));
    // The first end tag closes the element, with no count of nested ones; an unclosed element
    // keeps the rest of the text as written.
    size_t end = AsciiPosText(closer, s, i + nameLength);
    if (end == kHtmlNoPosition) end = s.size();
    out.append(s.substr(i, end - i));
    done = end;
    if (end >= s.size()) break;
    // end is the "<" of the end tag, which opens nothing, so the search resumes behind it. The tag
    // itself is written with the next stretch.
    i = FindEitherUnit(s, end + 1, u'<', u'<');
  }
  if (done < s.size()) AppendCollapsed(out, s.substr(done));
  return out;
}

std::u16string PrepReplace(const std::u16string& AText, const std::u16string& APattern,
                           const std::u16string& AReplacement) {
  return TCachedRegEx::Replace(AText, APattern, AReplacement, kPrepareRegExOptions);
}

std::u16string PrepReplace(std::u16string&& AText, const std::u16string& APattern,
                           const std::u16string& AReplacement) {
  TCachedRegEx::ReplaceIn(AText, APattern, AReplacement, kPrepareRegExOptions);
  return std::move(AText);
}

TMatchCollection PrepMatches(const std::u16string& AText, const std::u16string& APattern) {
  return TCachedRegEx::Matches(AText, APattern, kPrepareRegExOptions);
}

TMatch PrepMatch(const std::u16string& AText, const std::u16string& APattern) {
  return TCachedRegEx::Match(AText, APattern, kPrepareRegExOptions);
}

bool PrepIsMatch(const std::u16string& AText, const std::u16string& APattern) {
  return TCachedRegEx::IsMatch(AText, APattern, kPrepareRegExOptions);
}

// For patterns whose matches all end with one of AClosers up to its ">". Text behind the last such
// end cannot hold a match and is appended unscanned, which spares a lazy pattern long runs from
// unclosed start tags. A pattern that can end otherwise would miss matches there. For
// "<style>a</style>bbb" last is 8 and cut is 16, so "bbb" is not searched.
std::u16string PrepReplaceClosed(const std::u16string& AText, const std::u16string& APattern,
                                 const std::u16string& AReplacement, std::initializer_list<std::u16string_view> AClosers) {
  size_t last = kHtmlNoPosition;
  for (std::u16string_view closer : AClosers) {
    const size_t p = LastAsciiPosText(closer, AText);
    if (p != kHtmlNoPosition && (last == kHtmlNoPosition || p > last)) last = p;
  }
  if (last == kHtmlNoPosition) return AText;
  // A closer may be only the start of an end tag, such as "</o:", so the cut lies behind the ">"
  // that completes it.
  const size_t gt = AText.find(u'>', last);
  const size_t cut = gt == std::u16string::npos ? AText.size() : gt + 1;
  if (cut >= AText.size()) return PrepReplace(AText, APattern, AReplacement);
  std::u16string out = PrepReplace(AText.substr(0, cut), APattern, AReplacement);
  out.append(AText, cut, std::u16string::npos);
  return out;
}

// A linear scan in place of a pattern. Text without a comment is moved through untouched.
std::u16string PrepReplaceComments(std::u16string&& AText, std::u16string_view AReplacement, bool AKeepConditional) {
  const std::u16string_view text(AText);
  size_t open = FindText(text, u"<!--");
  if (open == kHtmlNoPosition) return std::move(AText);
  std::u16string out;
  out.reserve(AText.size());
  size_t at = 0;
  for (; open != kHtmlNoPosition; open = FindText(text, u"<!--", open)) {
    // A kept conditional comment is only stepped over: at stays where it is, so its text is copied
    // with the next piece. The search goes on inside it, and a further comment found there is
    // still replaced.
    if (AKeepConditional && AsciiStartsText(u"[if", text.substr(open + 4))) {
      open += 4;
      continue;
    }
    const size_t next = HtmlCommentSpan(text, open).Next;
    // When no end is reported for a comment, the loop stops and the rest, its opener included, is
    // copied as it stands.
    if (next == kHtmlNoPosition) break;
    out.append(text.substr(at, open - at));
    out.append(AReplacement);
    at = open = next;
  }
  out.append(text.substr(at));
  return out;
}

namespace {

// Where the text is cut for a pattern whose matches end with one of AClosers: after the ">" that
// follows the last closer; kHtmlNoPosition when no closer occurs.
size_t ClosedCut(const std::u16string& AText, std::initializer_list<std::u16string_view> AClosers) {
  size_t last = kHtmlNoPosition;
  for (std::u16string_view closer : AClosers) {
    const size_t p = LastAsciiPosText(closer, AText);
    if (p != kHtmlNoPosition && (last == kHtmlNoPosition || p > last)) last = p;
  }
  if (last == kHtmlNoPosition) return kHtmlNoPosition;
  const size_t gt = AText.find(u'>', last);
  return gt == std::u16string::npos ? AText.size() : gt + 1;
}

}  // namespace

// Same rule for the closers as the overload for const text, but the buffer is reused when no
// closer occurs or the cut is the text's end; only a real split copies.
std::u16string PrepReplaceClosed(std::u16string&& AText, const std::u16string& APattern,
                                 const std::u16string& AReplacement, std::initializer_list<std::u16string_view> AClosers) {
  const size_t cut = ClosedCut(AText, AClosers);
  if (cut == kHtmlNoPosition) return std::move(AText);
  if (cut >= AText.size()) return PrepReplace(std::move(AText), APattern, AReplacement);
  std::u16string out = PrepReplace(AText.substr(0, cut), APattern, AReplacement);
  out.append(AText, cut, std::u16string::npos);
  return out;
}
