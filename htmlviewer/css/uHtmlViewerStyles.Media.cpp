// The style elements of a document into one indexed style sheet: style element and comment
// scans, rule blocks with @media evaluated against the viewport and the screen, and the
// process-wide cache of parsed sheets.
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "htmlviewer/css/uHtmlViewerCssSelectors.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"

namespace {

using std::u16string;
using std::u16string_view;

// Groups are value, operator, name, operator, value, so "400px <= width <= 700px" gives "400px",
// "<=", "width", "<=", "700px". TryRangeForms reads them by number, so a new group shifts its
// indexes. The names are lower case and the feature must be lowered before matching.
const u16string kRangeBetween =
    u"^\\s*([^\\s]+)\\s*(<=|<)\\s*(width|height|device-width|device-height)\\s*(<=|<)\\s*([^\\s]+)\\s*$";
// "<=" and ">=" stand before "<" and ">" in the alternation. The other way round, "width<=700px"
// would match "<" with "=700px" as its value.
const u16string kRangeNameFirst = u"^\\s*(width|height|device-width|device-height)\\s*(<=|>=|<|>)\\s*([^\\s]+)\\s*$";
const u16string kRangeValueFirst = u"^\\s*([^\\s]+)\\s*(<=|>=|<|>)\\s*(width|height|device-width|device-height)\\s*$";

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;
using zef::html::css_text::IsCssSpace;
using zef::html::css_text::IsQuote;
using zef::html::css_text::StartsWith;
using zef::html::css_text::EndsWith;

// Tells "<style" from a longer tag name such as "<styles": a word character right after the name
// means another element.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Finds ANeedle in AText from AFrom and counts the units the search passed over.
size_t CountedFind(u16string_view AText, u16string_view ANeedle, size_t AFrom) {
  const size_t at = AText.find(ANeedle, AFrom);
  // A miss counts the whole rest of the text. AFrom must not lie past the end of AText, or the
  // unsigned subtraction wraps; the callers only pass positions up to its size.
  zef::html::detail::StyleScanUnits() += (at == u16string_view::npos ? AText.size() : at + ANeedle.size()) - AFrom;
  return at;
}

// CountedFind with A-Z folded in AText (ANeedle is lower case): no lowered copy of a document.
size_t CountedFoldedFind(u16string_view AText, u16string_view ANeedle, size_t AFrom) {
  const size_t at = AsciiPosText(ANeedle, AText, AFrom);
  zef::html::detail::StyleScanUnits() += (at == u16string_view::npos ? AText.size() : at + ANeedle.size()) - AFrom;
  return at;
}

// The contents of the style elements, in document order. One forward scan over the text,
// A-Z folded: once no ">" or no "</style>" follows a start tag, none follows a later one either, so
// the scan ends there instead of trying every later "<style" against the rest of the text.
std::vector<u16string> FindStyleElements(u16string_view AHtml) {
  std::vector<u16string> result;
  const u16string_view text(AHtml);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = CountedFoldedFind(text, u"<style", pos);
    if (open == u16string_view::npos) break;
    const size_t after = open + 6;
    // When the text ends right after "<style" this test is passed over, and the search for ">"
    // then misses and ends the scan.
    if (after < text.size() && IsWordChar(text[after])) {
      pos = after;
      continue;
    }
    const size_t gt = CountedFind(text, u">", after);
    if (gt == u16string_view::npos) break;
    const size_t close = CountedFoldedFind(text, u"</style>", gt + 1);
    if (close == u16string_view::npos) break;
    // For "<style>a{}</style>" gt is 6 and close is 10, so three units from 7 are copied. The scan
    // goes on at 18, after the 8 units of the end tag.
    result.emplace_back(AHtml.substr(gt + 1, close - gt - 1));
    pos = close + 8;
  }
  return result;
}

// CSS comments (an unclosed one runs to nothing, as the lazy pattern has it), then the HTML
// comment delimiters, each replaced by one space; linear for the same reason as above.
u16string StripComments(u16string_view ACss) {
  u16string noComments;
  noComments.reserve(ACss.size());
  size_t pos = 0;
  while (pos < ACss.size()) {
    const size_t open = CountedFind(ACss, u"/*", pos);
    if (open == u16string_view::npos) break;
    const size_t close = CountedFind(ACss, u"*/", open + 2);
    if (close == u16string_view::npos) break;
    noComments.append(ACss.substr(pos, open - pos));
    noComments += u' ';
    pos = close + 2;
  }
  noComments.append(ACss.substr(pos));

  u16string out;
  out.reserve(noComments.size());
  zef::html::detail::StyleScanUnits() += noComments.size();
  // The text between the units that may open a marker is taken whole.
  for (size_t i = 0; i < noComments.size();) {
    const size_t next = FindEitherUnit(noComments, i, u'<', u'-');
    if (next == kHtmlNoPosition) {
      out.append(noComments, i, u16string::npos);
      break;
    }
    out.append(noComments, i, next - i);
    i = next;
    // This runs on the text already freed of CSS comments, so a delimiter inside such a comment is
    // gone by now. compare shortens its range at the end of the text, so a marker cut off there
    // simply does not match.
    if (noComments.compare(i, 4, u"<!--") == 0) {
      out += u' ';
      i += 4;
    } else if (noComments.compare(i, 3, u"-->") == 0) {
      out += u' ';
      i += 3;
    } else {
      // A lone "<" or "-", as in "font-size", is copied as it is. Stepping one unit on is what
      // keeps the loop moving.
      out += noComments[i++];
    }
  }
  return out;
}

// round to nearest, halves to even, as a decimal integer.
u16string RoundedHundredths(float AValue) {
  double v = std::nearbyint(static_cast<double>(AValue) * 100.0);
  // NaN and infinity become 0, and the clamp below keeps the value inside the range of long long;
  // converting a double outside that range is undefined.
  if (!std::isfinite(v)) v = 0;
  v = std::fmax(-9.0e18, std::fmin(9.0e18, v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Fills from the last digit backwards and keeps leading zeros, so the result has 16 digits for
// every value: 255 gives "00000000000000FF".
u16string Hex16(uint64_t AValue) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  u16string out(16, u'0');
  for (int i = 15; i >= 0; --i, AValue >>= 4) out[static_cast<size_t>(i)] = kDigits[AValue & 15];
  return out;
}

// A cached sheet with the size of its comment-free CSS text in bytes. That same number is added to
// the cache total on insertion and taken off on removal.
struct TSheetEntry {
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  size_t CssBytes = 0;
};

// Lock guards the other members. Each key in Sheets stands once in Order, and CssBytes is the sum
// over the entries, so whoever adds or removes a sheet must update all three under one lock.
struct TStylesheetCache {
  std::mutex Lock;
  std::unordered_map<u16string, TSheetEntry> Sheets;
  std::deque<u16string> Order;  // insertion order, oldest first
  size_t CssBytes = 0;

  // The caller must hold Lock, which is not recursive, and Order must not be empty. The size is
  // subtracted before the erase because the erase invalidates the iterator.
  void RemoveOldest() {
    const auto it = Sheets.find(Order.front());
    if (it != Sheets.end()) {
      CssBytes -= it->second.CssBytes;
      Sheets.erase(it);
    }
    Order.pop_front();
  }
};

// The local static is built on first use, and the language makes that initialisation thread-safe.
TStylesheetCache& StylesheetCache() {
  static TStylesheetCache cache;
  return cache;
}

// The body of a block from AStart (just after its "{"): up to the "}" that closes it, or the
// rest of the text when it never closes. AEnd is where the scan continues.
u16string_view BlockBody(u16string_view ACss, size_t AStart, size_t& AEnd) {
  int64_t depth = 1;
  for (size_t i = AStart; i < ACss.size(); ++i) {
    if (ACss[i] == u'{') ++depth;
    else if (ACss[i] == u'}' && --depth == 0) {
      AEnd = i + 1;
      return ACss.substr(AStart, i - AStart);
    }
  }
  AEnd = ACss.size();
  return ACss.substr(AStart);
}

// Walks one nesting level of rules in source order. The views point into the caller's text, which
// must outlive the call. Rules inside a matching conditional block are added by recursion at the
// place of that block, so their order relative to the surrounding rules is kept.
void ParseRules(THtmlCssParseContext& AContext, u16string_view ACss, int32_t ADepth) {
  size_t pos = 0;
  const size_t n = ACss.size();
  while (true) {
    while (pos < n && IsCssSpace(ACss[pos])) ++pos;
    if (pos >= n) return;
    const size_t start = pos;
    // An at-rule may end at ";" without a block. Without this scan "@import url(x); p{color:red}"
    // would take "@import url(x); p" as its prelude, and the p rule would be lost with it.
    if (ACss[pos] == u'@') {
      char16_t quote = 0;
      int64_t parens = 0;
      bool statement = false;
      size_t i = pos;
      for (; i < n; ++i) {
        const char16_t c = ACss[i];
        // Semicolons and braces inside quotes or parentheses are passed over, so the ";" in
        // url(data:a;b) does not end the statement.
        if (quote) {
          if (c == quote) quote = 0;
        } else if (IsQuote(c)) {
          quote = c;
        } else if (c == u'(') {
          ++parens;
        } else if (c == u')') {
          // A stray ")" leaves the count at 0; a negative count would keep the parens == 0 tests
          // from ever seeing the real end.
          if (parens > 0) --parens;
        } else if (parens == 0 && c == u';') {
          statement = true;
          break;
        } else if (parens == 0 && c == u'{') {
          break;
        }
      }
      if (statement) {
        pos = i + 1;
        continue;
      }
      // Moves to the "{" found by the scan, so the plain search below cannot stop at a quoted one
      // before it. start still marks the "@", which keeps the prelude complete. If the text ran
      // out, pos is n and the search returns nothing.
      pos = i;
    }
    const size_t brace = ACss.find(u'{', pos);
    if (brace == u16string_view::npos) return;
    const u16string_view prelude = Trim(ACss.substr(start, brace - start));
    size_t next = n;
    const u16string_view body = Trim(BlockBody(ACss, brace + 1, next));
    // Advancing before the empty check lets the continue below go on with the next rule instead of
    // reading this one again.
    pos = next;
    if (prelude.empty() || body.empty()) continue;
    // Nested blocks combine as "and", because an inner @media is only reached when the outer one
    // matched. Blocks at the nesting limit are dropped, which bounds the recursion. An @supports
    // block is entered without evaluating its condition.
    if (AsciiStartsText(u"@media", prelude)) {
      if (ADepth < kCssMaxBlockNesting && EvaluateCssMediaQueryList(AContext, prelude))
        ParseRules(AContext, body, ADepth + 1);
    } else if (AsciiStartsText(u"@supports", prelude)) {
      if (ADepth < kCssMaxBlockNesting) ParseRules(AContext, body, ADepth + 1);
    } else if (prelude[0] != u'@') {
      AddCssRulesForBlock(AContext, prelude, body);
    }
  }
}

// The actual value of a media length feature, with the fallback height 768 where it applies.
float HeightOrFallback(const THtmlCssParseContext& AContext) {
  // The result is above 0 for every input, which the aspect-ratio division relies on. The plain
  // height features use this value, while device-height takes ScreenHeight without the fallback
  // and so fails when that is 0.
  return AContext.ScreenHeight > 0 ? AContext.ScreenHeight : 768;
}

// A length of a media feature: ems and rems of the initial font size (16 px), viewport units of
// the actual dimension; a percentage or a bare number other than 0 is no length (-1).
float MediaLength(u16string_view AValue, float AActual) {
  const u16string v = Lower(Trim(AValue));
  if (v.find(u'%') != u16string::npos) return -1;
  const u16string number = ExtractCssNumberText(v);
  // "500" equals its own number text and is not 0, so it is refused; "0" passes, and "500px"
  // differs from "500" and goes on to the length parser. Callers take any negative result as no
  // match.
  if (!number.empty() && Trim(v) == number && CssStrToFloat(number, -1) != 0) return -1;
  return ParseCssLength(v, -1, AActual, 16);
}

// Declared ahead because EvaluateInParens and EvaluateCondition call each other.
bool EvaluateCondition(const THtmlCssParseContext& AContext, u16string_view ACondition, int32_t ADepth);

// The text inside the parentheses that open at AOpen; AEnd is just after the closing one, or npos.
u16string_view ParenGroupAt(u16string_view AText, size_t AOpen, size_t& AEnd) {
  int64_t depth = 0;
  for (size_t i = AOpen; i < AText.size(); ++i) {
    if (AText[i] == u'(') ++depth;
    else if (AText[i] == u')' && --depth == 0) {
      AEnd = i + 1;
      return AText.substr(AOpen + 1, i - AOpen - 1);
    }
  }
  AEnd = u16string_view::npos;
  return {};
}

// One parenthesised part: a nested condition or a feature.
bool EvaluateInParens(const THtmlCssParseContext& AContext, u16string_view AContent, int32_t ADepth) {
  const u16string_view c = Trim(AContent);
  // A feature starts with a name, so a leading "(" or "not" marks a nested condition. Only this
  // step raises the depth, and the limit ends the mutual recursion on deeply nested text.
  if (!c.empty() && (c[0] == u'(' || StartsWith(c, u"not ") || StartsWith(c, u"not(")))
    return ADepth < kCssMaxBlockNesting && EvaluateCondition(AContext, c, ADepth + 1);
  return EvaluateCssMediaFeature(AContext, c);
}

// "not (a)", "(a) and (b) …" or "(a) or (b) …"; and and or mixed without parentheses, or any
// other word between the parts, make the condition false as an invalid one is.
bool EvaluateCondition(const THtmlCssParseContext& AContext, u16string_view ACondition, int32_t ADepth) {
  u16string_view q = Trim(ACondition);
  if (StartsWith(q, u"not ") || StartsWith(q, u"not(")) {
    // Dropping three units removes "not" in both accepted spellings, with or without a space
    // before the parenthesis.
    q = Trim(q.substr(3));
    if (q.empty() || q[0] != u'(') return false;
    size_t end = 0;
    const u16string_view inner = ParenGroupAt(q, 0, end);
    // Nothing may follow the negated group: "not (a) and (b)" is false whatever a and b are.
    if (end == u16string_view::npos || !Trim(q.substr(end)).empty()) return false;
    return !EvaluateInParens(AContext, inner, ADepth);
  }
  u16string_view joiner;
  // Both results are kept because the joining word is only known after the first part. With a
  // single part and no joiner they are equal. Every part is visited without an early exit, so a
  // malformed tail still makes the whole condition false.
  bool all = true, any = false;
  size_t pos = 0;
  while (true) {
    if (pos >= q.size() || q[pos] != u'(') return false;
    size_t end = 0;
    const u16string_view inner = ParenGroupAt(q, pos, end);
    if (end == u16string_view::npos) return false;
    const bool v = EvaluateInParens(AContext, inner, ADepth);
    all = all && v;
    any = any || v;
    pos = end;
    while (pos < q.size() && IsCssSpace(q[pos])) ++pos;
    if (pos >= q.size()) break;
    size_t wordEnd = pos;
    while (wordEnd < q.size() && q[wordEnd] != u'(' && !IsCssSpace(q[wordEnd])) ++wordEnd;
    const u16string_view word = q.substr(pos, wordEnd - pos);
    // The first joiner fixes the word for the rest: in "(a) and (b) or (c)" the "or" differs from
    // "and" and the condition fails. The word also needs white space after it, so "and(" is
    // refused.
    if ((word != u"and" && word != u"or") || (!joiner.empty() && word != joiner) || wordEnd >= q.size() ||
        !IsCssSpace(q[wordEnd]))
      return false;
    joiner = word;
    pos = wordEnd;
    while (pos < q.size() && IsCssSpace(q[pos])) ++pos;
  }
  return joiner == u"or" ? any : all;
}

// Expects lower-case text, which EvaluateCssMediaQueryList provides. A leading "not" turns round
// the result of type and conditions together: "not screen and (min-width: 600px)" is false at a
// width of 800.
bool EvaluateQuery(const THtmlCssParseContext& AContext, u16string_view AQuery) {
  u16string_view q = Trim(AQuery);
  bool negated = false;
  if (StartsWith(q, u"only ")) {
    q = Trim(q.substr(5));
  } else if (StartsWith(q, u"not ")) {
    negated = true;
    q = Trim(q.substr(4));
    if (StartsWith(q, u"only ")) q = Trim(q.substr(5));
  }
  bool result = true;
  if (q.empty() || q[0] != u'(') {
    size_t end = 0;
    while (end < q.size() && !IsCssSpace(q[end]) && q[end] != u'(') ++end;
    const u16string_view type = q.substr(0, end);
    q = Trim(q.substr(end));
    // The mismatch is noted rather than returned, since negation may still make it a match. A
    // malformed rest returns false directly, past the negation: "not print" is true, "not print
    // foo" is false.
    if (type != u"all" && type != u"screen") result = false;
    // After a media type only "and" joins the conditions.
    if (!q.empty()) {
      // "and(" reads as a function, not the word.
      if (!StartsWith(q, u"and ")) return false;
      q = Trim(q.substr(3));
      if (q.empty()) return false;
    }
  }
  if (result && !q.empty()) result = EvaluateCondition(AContext, q, 0);
  return negated ? !result : result;
}

// The return value tells whether the feature was a usable range, and AResult holds its outcome
// only then. False sends the caller on to the "name: value" form. An unparsable length is still a
// recognised range, with the outcome false.
bool TryRangeForms(const THtmlCssParseContext& AContext, const u16string& AFeature, bool& AResult) {
  float actual = 0;
  TMatch m = TCachedRegEx::Match(AFeature, kRangeBetween);
  if (m.Success && TryGetMediaDimension(AContext, m.Groups[3].Value, actual)) {
    const float a = MediaLength(m.Groups[1].Value, actual), b = MediaLength(m.Groups[5].Value, actual);
    // The dimension is the right operand of the first comparison and the left one of the second.
    // At a width of 600, "400px <= width <= 700px" checks 400 <= 600 and 600 <= 700.
    AResult = a >= 0 && b >= 0 && CompareMediaRange(m.Groups[2].Value, a, actual) &&
              CompareMediaRange(m.Groups[4].Value, actual, b);
    return true;
  }
  m = TCachedRegEx::Match(AFeature, kRangeNameFirst);
  if (m.Success && TryGetMediaDimension(AContext, m.Groups[1].Value, actual)) {
    const float v = MediaLength(m.Groups[3].Value, actual);
    AResult = v >= 0 && CompareMediaRange(m.Groups[2].Value, actual, v);
    return true;
  }
  m = TCachedRegEx::Match(AFeature, kRangeValueFirst);
  if (m.Success && TryGetMediaDimension(AContext, m.Groups[3].Value, actual)) {
    const float v = MediaLength(m.Groups[1].Value, actual);
    // The value is the left operand here, as written: "600px < width" compares 600 with the actual
    // width, so the operator needs no mirroring.
    AResult = v >= 0 && CompareMediaRange(m.Groups[2].Value, v, actual);
    return true;
  }
  return false;
}

}  // namespace

// Continues from the digest passed in, so the order of calls matters, and the multiplication wraps
// modulo 2^64. The extra step with 255 marks the end of each text, so "ab" takes other steps than
// "a" followed by "b".
void HashCssText(uint64_t& ADigest, std::u16string_view AText) {
  constexpr uint64_t kPrime = 1099511628211ull;
  for (const char16_t u : AText) ADigest = (ADigest ^ u) * kPrime;
  ADigest = (ADigest ^ 255u) * kPrime;
}

// Returns only the outermost groups, trimmed: "(a) and (b (c))" gives "a" and "b (c)". Empty
// groups are left out, and an unclosed one ends the search with the groups found so far.
std::vector<std::u16string> ExtractCssParenGroups(std::u16string_view AText) {
  std::vector<u16string> groups;
  size_t pos = 0;
  while (true) {
    const size_t open = AText.find(u'(', pos);
    if (open == u16string_view::npos) break;
    int64_t depth = 1;
    size_t i = open + 1;
    for (; i < AText.size(); ++i) {
      if (AText[i] == u'(') ++depth;
      else if (AText[i] == u')' && --depth == 0) break;
    }
    if (i >= AText.size()) break;
    const u16string_view content = Trim(AText.substr(open + 1, i - open - 1));
    if (!content.empty()) groups.emplace_back(content);
    pos = i + 1;
  }
  return groups;
}

// The tolerance of 0.01 absorbs float noise. It widens the inclusive operators and narrows the
// strict ones, so "<" is the opposite of ">=" and "<=" of ">" for the same operands: 600 < 600 is
// false and 600 >= 600 true. An unknown operator is false.
bool CompareMediaRange(std::u16string_view AOperator, float A, float B) {
  if (AOperator == u"<") return A < B - 0.01f;
  if (AOperator == u"<=") return A <= B + 0.01f;
  if (AOperator == u">") return A > B + 0.01f;
  if (AOperator == u">=") return A >= B - 0.01f;
  return false;
}

// The name must be lower case. A known name still gives false when its dimension is not above 0,
// so AActual is meaningful only after a true result.
bool TryGetMediaDimension(const THtmlCssParseContext& AContext, std::u16string_view AName, float& AActual) {
  if (AName == u"width") AActual = AContext.ViewportWidth;
  else if (AName == u"device-width") AActual = AContext.ScreenWidth;
  else if (AName == u"height") AActual = HeightOrFallback(AContext);
  else if (AName == u"device-height") AActual = AContext.ScreenHeight;
  else return false;
  return AActual > 0;
}

bool MatchCssMediaLength(std::u16string_view AName, std::u16string_view AValue, float AActual) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(AActual > 0)) return false;
  const float v = MediaLength(AValue, AActual);
  if (v < 0) return false;
  if (StartsWith(AName, u"max-")) return AActual <= v + 0.01f;
  if (StartsWith(AName, u"min-")) return AActual >= v - 0.01f;
  // Without a prefix the feature asks for equality, taken to half a pixel: a width of 600.4
  // matches "width: 600px".
  return std::fabs(AActual - v) <= 0.5f;
}

bool TryParseCssResolution(std::u16string_view AValue, float& ADotsPerPixel) {
  const u16string v = Lower(Trim(AValue));
  // A value without a number starts at -1 and stays negative through the scaling, which the return
  // value reports. 192dpi gives 192 / 96 = 2; dpcm goes through 2.54 cm per inch first. Other
  // units and bare numbers are taken as dots per pixel, which the -webkit- ratio features need.
  float n = CssStrToFloat(ExtractCssNumberText(v), -1);
  if (EndsWith(v, u"dpi")) n /= 96;
  else if (EndsWith(v, u"dpcm")) n = n * 2.54f / 96;
  ADotsPerPixel = n;
  return n >= 0;
}

// Takes the text between the parentheses, without them. The range forms go first because they have
// no colon and would otherwise be read as one unknown name. An unknown feature is false, so its
// block is left out unless a "not" turns that round.
bool EvaluateCssMediaFeature(const THtmlCssParseContext& AContext, std::u16string_view AFeature) {
  const u16string f = Lower(Trim(AFeature));
  if (f.empty()) return false;
  bool ranged = false;
  if (TryRangeForms(AContext, f, ranged)) return ranged;

  const size_t colon = f.find(u':');
  const bool hasValue = colon != u16string::npos;
  const u16string name(Trim(u16string_view(f).substr(0, hasValue ? colon : f.size())));
  const u16string value(hasValue ? Trim(u16string_view(f).substr(colon + 1)) : u16string_view());
  auto lengthFeature = [&](float AActual) {
    // A name without a value asks whether the dimension exists at all, so "(width)" is true for
    // any width above 0.
    return hasValue ? MatchCssMediaLength(name, value, AActual) : AActual > 0;
  };
  const float height = HeightOrFallback(AContext);
  const float width = AContext.ViewportWidth;

  if (AsciiMatchText(name, {u"width", u"min-width", u"max-width"})) return lengthFeature(width);
  if (AsciiMatchText(name, {u"device-width", u"min-device-width", u"max-device-width"}))
    return lengthFeature(AContext.ScreenWidth);
  if (AsciiMatchText(name, {u"height", u"min-height", u"max-height"})) return lengthFeature(height);
  if (AsciiMatchText(name, {u"device-height", u"min-device-height", u"max-device-height"}))
    return lengthFeature(AContext.ScreenHeight);
  if (name == u"orientation") {
    if (value == u"landscape") return width >= height - 0.01f;
    if (value == u"portrait") return height > width + 0.01f;
    return false;
  }
  if (AsciiMatchText(name, {u"aspect-ratio", u"min-aspect-ratio", u"max-aspect-ratio"})) {
    if (!(width > 0)) return false;
    const size_t slash = value.find(u'/');
    if (slash == u16string::npos) return false;
    const float a = CssStrToFloat(Trim(u16string_view(value).substr(0, slash)), -1);
    const float b = CssStrToFloat(Trim(u16string_view(value).substr(slash + 1)), -1);
    // b is a divisor and must be above 0; a missing or bad number arrives as -1 and is refused as
    // well. "16/9" gives 1.778, which 1280 by 720 meets within the tolerance of 0.001.
    if (a < 0 || !(b > 0)) return false;
    const float actual = width / height, wanted = a / b;
    if (StartsWith(name, u"min-")) return actual >= wanted - 0.001f;
    if (StartsWith(name, u"max-")) return actual <= wanted + 0.001f;
    return std::fabs(actual - wanted) <= 0.001f;
  }
  if (AsciiMatchText(name, {u"resolution", u"min-resolution", u"max-resolution", u"-webkit-device-pixel-ratio",
                            u"-webkit-min-device-pixel-ratio", u"-webkit-max-device-pixel-ratio"})) {
    float dppx = 0;
    if (!TryParseCssResolution(value, dppx)) return false;
    // The display counts as 1 dot per pixel: "min-resolution: 2dppx" is false and "max-resolution:
    // 1.5dppx" true. The prefix is searched for anywhere in the name because
    // "-webkit-min-device-pixel-ratio" has it inside.
    if (name.find(u"min-") != u16string::npos) return dppx - 0.001f <= 1;
    if (name.find(u"max-") != u16string::npos) return dppx + 0.001f >= 1;
    return std::fabs(1 - dppx) <= 0.001f;
  }
  if (name == u"prefers-color-scheme") return value == u"light" || value == u"no-preference";
  // A plain colour screen that asks for nothing special.
  if (AsciiMatchText(name, {u"prefers-reduced-motion", u"prefers-contrast", u"prefers-reduced-transparency"}))
    return value == u"no-preference";
  if (AsciiMatchText(name, {u"forced-colors", u"inverted-colors"})) return value == u"none";
  if (name == u"color") return !hasValue;
  if (name == u"monochrome") return hasValue && value == u"0";
  if (name == u"hover" || name == u"any-hover") return value == u"none";
  if (name == u"pointer" || name == u"any-pointer") return value == u"fine";
  return false;
}

bool EvaluateCssMediaQueryList(const THtmlCssParseContext& AContext, std::u16string_view APrelude) {
  // Lowers a copy once for all the comparisons further down, which are case-sensitive; the block
  // body and its selectors are not touched.
  const u16string p = Lower(Trim(APrelude));
  if (!StartsWith(p, u"@media")) return false;
  const std::vector<u16string> queries = SplitCssTopLevel(Trim(u16string_view(p).substr(6)), u',');
  for (const u16string& q : queries) {
    if (Trim(q).empty()) continue;
    // The queries of the list are alternatives, so the first match decides.
    if (EvaluateQuery(AContext, q)) return true;
  }
  return false;
}

// Makes one rule per selector of the list, each with its own copy of the declarations: "h1, .a"
// gives two rules with the same StyleText but their own specificity. Without a sheet in the
// context nothing is added.
void AddCssRulesForBlock(THtmlCssParseContext& AContext, std::u16string_view ASelectors,
                         std::u16string_view ADeclarations) {
  if (!AContext.Sheet) return;
  const u16string_view style = Trim(ADeclarations);
  size_t pos = 0;
  while (true) {
    const size_t comma = ASelectors.find(u',', pos);
    const u16string_view piece =
        Trim(ASelectors.substr(pos, comma == u16string_view::npos ? u16string_view::npos : comma - pos));
    if (!piece.empty() && !style.empty()) {
      THtmlCssRule rule;
      rule.Selector = u16string(piece);
      rule.StyleText = u16string(style);
      rule.SelectorKind = mskComplex;
      rule.Specificity = CssSelectorSpecificity(piece);
      THtmlCssSelectorKind kind = mskComplex;
      u16string tag, cls, id;
      const u16string key = ExtractCssKeyCompound(piece);
      // A key compound shorter than the selector means there is more to match than the element
      // itself: for "div p" the key "p" has 1 unit against 5.
      rule.NeedsAncestors = key.size() != piece.size();
      // When the key cannot be classified, the rule keeps mskComplex and empty names as set above.
      if (ClassifyCssKeyCompound(key, kind, tag, cls, id)) {
        rule.SelectorKind = kind;
        rule.TagName = std::move(tag);
        rule.ClassName = std::move(cls);
        rule.IdName = std::move(id);
      }
      AContext.Sheet->AddRule(rule);
    }
    if (comma == u16string_view::npos) break;
    pos = comma + 1;
  }
}

void ParseCssRulesInto(THtmlCssParseContext& AContext, std::u16string_view ACss) { ParseRules(AContext, ACss, 0); }

// Collects and hashes the CSS, looks for a sheet under the resulting key, and parses only on a
// miss. The caller owns the returned sheet in both cases; the cache keeps its own copy.
std::unique_ptr<THtmlCssStylesheet> ParseDocumentStylesheet(std::u16string_view AHtml, float AViewportWidth) {
  THtmlCssParseContext context;
  context.ViewportWidth = AViewportWidth;
  context.ScreenWidth = HtmlScreenWidth(AViewportWidth);
  context.ScreenHeight = HtmlScreenHeight(0);

  std::vector<u16string> texts = FindStyleElements(AHtml);
  size_t cssBytes = 0;
  for (u16string& css : texts) {
    // Comments go before hashing, so documents that differ only in comment text share a cached
    // sheet. The cleaned text is also the one parsed and counted.
    css = StripComments(css);
    HashCssText(context.Digest, css);
    cssBytes += css.size() * sizeof(char16_t);
  }
  // The dimensions belong in the key because the @media outcomes are already settled in the parsed
  // rules. A width of 800 on a 1920 by 1080 screen with two style elements gives
  // "80000|192000|108000|2|" and the digest.
  u16string key = RoundedHundredths(context.ViewportWidth) + u"|" + RoundedHundredths(context.ScreenWidth) + u"|" +
                  RoundedHundredths(context.ScreenHeight) + u"|";
  {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zu", texts.size());
    key.append(buf, buf + std::char_traits<char>::length(buf));
  }
  key += u"|" + Hex16(context.Digest);

  TStylesheetCache& cache = StylesheetCache();
  {
    std::lock_guard<std::mutex> guard(cache.Lock);
    const auto it = cache.Sheets.find(key);
    if (it != cache.Sheets.end()) {
      // Cloned while the lock is held, since another thread could otherwise evict the entry during
      // the copy.
      std::unique_ptr<THtmlCssStylesheet> clone = it->second.Sheet->CloneRulesOnly();
      // The key rounds to hundredths, so 800.001 and 800.004 find the same entry; the copy gets
      // the exact width of this call.
      clone->FViewportWidth = AViewportWidth;
      return clone;
    }
  }

  auto sheet = std::make_unique<THtmlCssStylesheet>();
  sheet->FCacheNamespace = key;
  sheet->FViewportWidth = AViewportWidth;
  // A borrowed pointer: the sheet stays owned here, and the context ends with this call. The rules
  // go in document order, one style element after the other.
  context.Sheet = sheet.get();
  for (const u16string& css : texts) ParseCssRulesInto(context, css);

  // Parsing ran without the lock, so other threads were not held up. Text above the byte limit is
  // not cached, as evicting every entry would still not make room for it.
  if (cssBytes <= kStylesheetCacheMaxCssBytes) {
    std::unique_ptr<THtmlCssStylesheet> stored = sheet->CloneRulesOnly();
    std::lock_guard<std::mutex> guard(cache.Lock);
    // Another thread may have stored the same key since the lookup. Its entry stays, because a
    // second push would put the key into Order twice.
    if (!cache.Sheets.contains(key)) {
      // Evicts in insertion order until both the entry count and the byte total leave room; a
      // cache hit does not renew an entry's place.
      while (!cache.Order.empty() && (cache.Sheets.size() >= kStylesheetCacheMaxEntries ||
                                      cache.CssBytes + cssBytes > kStylesheetCacheMaxCssBytes))
        cache.RemoveOldest();
      cache.Sheets.emplace(key, TSheetEntry{std::move(stored), cssBytes});
      cache.Order.push_back(key);
      cache.CssBytes += cssBytes;
    }
  }
  return sheet;
}

// Rewraps the cleaned contents of each style element in a new tag, one per line and in document
// order, without using the cache. Elements left blank once their comments are gone are skipped, so
// the result can be empty.
std::u16string EmbedDocumentStyles(std::u16string_view AHtml) {
  u16string out;
  if (Trim(AHtml).empty()) return out;
  for (const u16string& raw : FindStyleElements(AHtml)) {
    const u16string css = StripComments(raw);
    const u16string_view t = Trim(css);
    if (t.empty()) continue;
    if (!out.empty()) out += u'\n';
    out += u"<style data-htmlviewer-embedded-styles=\"1\">";
    out += t;
    out += u"</style>";
  }
  return out;
}

namespace zef::html::detail {

size_t StylesheetCacheCount() {
  TStylesheetCache& cache = StylesheetCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Sheets.size();
}

size_t StylesheetCacheCssBytes() {
  TStylesheetCache& cache = StylesheetCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.CssBytes;
}

// AKey must be spelled exactly as ParseDocumentStylesheet builds it. The view is copied because
// the map looks up by u16string.
bool StylesheetCacheHolds(std::u16string_view AKey) {
  TStylesheetCache& cache = StylesheetCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Sheets.contains(u16string(AKey));
}

// The map, the order and the byte total are reset together to keep them in step. Sheets already
// handed out are separate copies and stay valid.
void ClearStylesheetCache() {
  TStylesheetCache& cache = StylesheetCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.Sheets.clear();
  cache.Order.clear();
  cache.CssBytes = 0;
}

// Each thread has its own counter, so the scans add to it without a lock and a caller sees only
// the work of its own thread. The reference lets a caller set it back to 0 before measuring.
uint64_t& StyleScanUnits() {
  thread_local uint64_t units = 0;
  return units;
}

}  // namespace zef::html::detail
