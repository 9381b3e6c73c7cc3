// CSS property values above the value layer: fonts, line heights, backgrounds and box shadows;
// intrinsic sizes, flex, alignment, grid placement, aspect ratio, box sides and list styles;
// transforms, transform origins, inset() clips and filters.
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

namespace {

using std::u16string;
using std::u16string_view;

// The unit is mandatory, so a bare number does not match. That keeps a weight such as "700" from
// being taken for a size in the font shorthand. A comma is accepted as the decimal sign, as in
// "1,5em".
const u16string kFontSizeWithUnit =
    u"^[-+]?(?:\\d+(?:[.,]\\d+)?|[.,]\\d+)(?:px|pt|pc|em|rem|ex|ch|in|cm|mm|%)$";
// The inner group is lazy, so it stops at the first closing parenthesis that can follow it, and
// the optional quotes and spaces around it stay outside. "url( 'a.png' )" yields a.png.
const u16string kUrl = u"url\\(\\s*['\"]?(.*?)['\"]?\\s*\\)";
// The second group runs to the first closing parenthesis, so arguments are plain text without
// nested functions. Names outside this list, such as translatez or rotatex, do not match and are
// skipped by the loop that folds the transform.
const u16string kTransformFunction =
    u"(translate(?:3d|x|y)?|scale(?:3d|x|y)?|rotate(?:z)?|skew(?:x|y)?|matrix(?:3d)?)\\s*\\(([^\\)]*)\\)";
// Filter functions other than these three do not match, so they neither count nor make the rest of
// the value unreadable.
const u16string kFilterFunction = u"(blur|brightness|grayscale)\\s*\\(([^\\)]*)\\)";

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;
using zef::html::css_text::IsCssSpace;
using zef::html::css_text::IsQuote;
using zef::html::css_text::StartsWith;
using zef::html::css_text::EndsWith;
using zef::html::css_text::Contains;

// The cleaned, trimmed, lower-cased value most parsers start from.
u16string CleanLower(u16string_view v) { return Lower(Trim(CleanCssValue(v))); }

// Pieces between separators, empty ones dropped.
std::vector<u16string> SplitAt(u16string_view s, bool (*sep)(char16_t)) {
  // The loop runs one step past the end, so the last piece is closed by the same branch as the
  // others. "a  b" gives two pieces, because the empty piece between the two spaces is dropped.
  std::vector<u16string> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || sep(s[i])) {
      if (i > from) out.emplace_back(s.substr(from, i - from));
      from = i + 1;
    }
  }
  return out;
}
// Splits at U+0020 alone; a tab stays inside its piece. Callers that must also split at other
// white space use SplitWhite or turn tabs into spaces first.
bool IsSpaceChar(char16_t c) { return c == u' '; }
std::vector<u16string> SplitSpaces(u16string_view s) { return SplitAt(s, IsSpaceChar); }
std::vector<u16string> SplitWhite(u16string_view s) { return SplitAt(s, IsCssSpace); }

// A decimal integer with an optional sign that fits 32 bits; ADefault otherwise.
int32_t StrToIntDef(u16string_view s, int32_t ADefault) {
  // The whole text must be the number: "12px", a lone sign and the empty text all give ADefault.
  // Spaces are not skipped either, so callers trim beforehand.
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (i == s.size()) return ADefault;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return ADefault;
    v = v * 10 + (s[i] - u'0');
    // One more than INT32_MAX is let through because the sign is applied later, and "-2147483648"
    // must stay readable. Leaving at the first larger value also keeps the 64-bit accumulator from
    // overflowing on a long run of digits.
    if (v > int64_t{INT32_MAX} + 1) return ADefault;
  }
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return ADefault;
  return static_cast<int32_t>(v);
}

// The number in front of a "%" as the value layer reads it, AFallback without one.
float LeadingNumber(u16string_view v, float AFallback) {
  // AFallback covers both cases: no number in the text, and a number that CssStrToFloat cannot
  // read.
  const u16string num = ExtractCssNumberText(v);
  return num.empty() ? AFallback : CssStrToFloat(num, AFallback);
}

// Guards the narrowing of a double to float. NaN, infinity and finite values beyond FLT_MAX are
// refused, since converting an out-of-range double to float is undefined.
bool Finite(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

// The text with every lone surrogate replaced by U+FFFD, so that a search for all matches may
// tell the engine that the text is well formed: otherwise each of the searches checks the rest
// of the text again, and a long value with many functions costs quadratic time.
u16string WellFormed(u16string_view s) {
  u16string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    // A proper pair is stepped over as a whole. Without the extra increment its low half would be
    // looked at alone in the next round and replaced as if it were unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) ++i;
    else if (c >= 0xD800 && c <= 0xDFFF) out[i] = 0xFFFD;
  }
  return out;
}

// The four sides of a box shorthand in the order top, right, bottom, left.
std::array<u16string, 4> BoxSides(const std::vector<u16string>& p) {
  // The list must hold at least one value, because the default branch reads four elements; the
  // callers return early on an empty list. Values after the fourth are ignored. "1px 2px 3px"
  // becomes 1, 2, 3, 2: the left side repeats the right one.
  switch (p.size()) {
    case 1: return {p[0], p[0], p[0], p[0]};
    case 2: return {p[0], p[1], p[0], p[1]};
    case 3: return {p[0], p[1], p[2], p[1]};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

}  // namespace

// ---- fonts and backgrounds ----------------------------------------------------------------

float ParseCssFontSize(std::u16string_view AValue, float ADefault, float AParentSize) {
  // Keywords map to fixed pixel sizes whatever the parent is, "smaller" and "larger" step from the
  // reference size, and everything else goes to the length parser. Empty text gives ADefault.
  const u16string v = CleanLower(AValue);
  if (v.empty()) return ADefault;
  // The reference is the parent's size, else the default, else 16. It is therefore above 0 for the
  // relative keywords and serves below as the base of both percentages and em.
  const float ref = AParentSize > 0 ? AParentSize : ADefault > 0 ? ADefault : 16.0f;
  static constexpr std::pair<u16string_view, float> kKeywords[] = {
      {u"xx-small", 9}, {u"x-small", 10}, {u"small", 13},    {u"medium", 16},
      {u"large", 18},   {u"x-large", 24}, {u"xx-large", 32}, {u"xxx-large", 48}};
  for (const auto& [k, size] : kKeywords)
    if (v == k) return size;
  // One step of the browsers' ratio of 1.2 down, as "larger" is one up.
  if (v == u"smaller") return std::max(1.0f, static_cast<float>(ref / 1.2));
  // The product is formed in double and tested before narrowing, so a huge parent size yields
  // ADefault instead of an infinite one. A reference of 20 gives 24.
  if (v == u"larger") return Finite(ref * 1.2) ? static_cast<float>(ref * 1.2) : ADefault;
  return ParseCssLength(v, ADefault, ref, ref);
}

// HTML's legacy font size: digits after an optional sign (text after them is ignored), a signed
// one relative to 3, the result kept within 1 to 7; no digits give the default.
float LegacyFontSizeToPx(std::u16string_view ASize, float ADefault) {
  // Pixel sizes for the legacy sizes 1 to 7, so the index is the size minus one.
  static constexpr float kSizes[] = {10, 13, 16, 18, 24, 32, 48};
  size_t i = 0;
  while (i < ASize.size() && (ASize[i] == u' ' || ASize[i] == u'\t' || ASize[i] == u'\n' || ASize[i] == u'\f' ||
                              ASize[i] == u'\r'))
    ++i;
  const char16_t sign = i < ASize.size() && (ASize[i] == u'+' || ASize[i] == u'-') ? ASize[i++] : 0;
  if (i >= ASize.size() || ASize[i] < u'0' || ASize[i] > u'9') return ADefault;
  int32_t n = 0;
  // The cap of 1000 is applied at each digit, so the next product is at most 10009 and a long
  // digit run cannot overflow. All digits are still consumed.
  for (; i < ASize.size() && ASize[i] >= u'0' && ASize[i] <= u'9'; ++i) n = std::min(n * 10 + (ASize[i] - u'0'), 1000);
  if (sign == u'+') n = 3 + n;
  else if (sign == u'-') n = 3 - n;
  // "+2" becomes 5 and gives 24 px. "-5" becomes -2, is raised to 1 and gives 10 px. The clamp is
  // also what keeps the table index in bounds.
  return kSizes[std::clamp(n, 1, 7) - 1];
}

// Removes one pair of quotes, provided both ends carry the same kind; a single or mismatched quote
// stays in the name. Space is trimmed outside and again inside the quotes.
std::u16string UnquoteCssFontFamily(std::u16string_view AFamily) {
  u16string_view t = Trim(AFamily);
  if (t.size() >= 2 && IsQuote(t.front()) && t.front() == t.back()) t = Trim(t.substr(1, t.size() - 2));
  return u16string(t);
}

// The whole name is compared without regard to ASCII case, so the caller has to strip quotes and
// surrounding spaces first.
bool IsCssGenericFontKeyword(u16string_view AName) {
  static constexpr u16string_view kGenerics[] = {u"serif",    u"sans-serif", u"monospace", u"cursive", u"fantasy",
                                                 u"system-ui", u"ui-serif",  u"ui-sans-serif", u"ui-monospace",
                                                 u"ui-rounded", u"math",     u"emoji",     u"fangsong"};
  for (const u16string_view g : kGenerics)
    if (AsciiSameText(AName, g)) return true;
  return false;
}

// Splits at commas, unquotes and trims each name, drops empty and repeated ones and joins the rest
// with a comma and a space. "Arial, 'Open Sans', arial" becomes "Arial, Open Sans". The first
// spelling of a repeated name is the one kept, since the order is the order of preference.
std::u16string NormalizeCssFontFamilyList(std::u16string_view AList) {
  const u16string_view t = Trim(AList);
  if (t.empty()) return u16string();
  std::vector<u16string> parts;
  std::unordered_set<u16string> seen;  // folded names, so a long list is no quadratic scan
  size_t from = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != u',') continue;
    const u16string_view raw = Trim(t.substr(from, i - from));
    u16string p = UnquoteCssFontFamily(raw);
    // Has to move on before the checks below, because they may leave the round early and the next
    // name would then start at the old place.
    from = i + 1;
    // A quoted generic keyword names a family; the quotes keep it apart from the generic.
    if (p.size() + 2 <= raw.size() && IsCssGenericFontKeyword(p)) p = u"\"" + p + u"\"";
    // The folded name goes into the set with any quotes put back above, so a quoted "serif" and
    // the bare generic serif count as two different entries and both survive.
    if (p.empty() || !seen.insert(Lower(p)).second) continue;
    parts.push_back(std::move(p));
  }
  // Reached when no entry had a name in it, for instance with a lone comma; the trimmed and
  // unquoted text is then handed back as it is.
  if (parts.empty()) return UnquoteCssFontFamily(t);
  // A browser skips a family installed only through a stand-in, even alone; bare, the text
  // layer would take the name for one it resolved itself and draw it with the stand-in.
  if (parts.size() == 1 && parts[0].front() != u'"' && IsHandedOutStandInFamily(parts[0]))
    parts[0] = u"\"" + parts[0] + u"\"";
  u16string out;
  for (const u16string& p : parts) out.append(out.empty() ? u"" : u", ").append(p);
  return out;
}

// Tells whether a token can be the size in a font shorthand. It is a test of form: the value is
// not computed here, so the caller checks separately that it comes out above 0.
bool IsCssFontSizeToken(std::u16string_view AToken) {
  u16string t = Lower(Trim(AToken));
  const size_t slash = t.find(u'/');
  // A line height attached to the size is cut off, so "12px/1.5" is judged as "12px". If the slash
  // stands inside a math function, the prefix tested below is still there and the answer does not
  // change.
  if (slash != u16string::npos) t.resize(slash);
  static constexpr u16string_view kKeywords[] = {u"xx-small", u"x-small", u"small",     u"medium",  u"large",
                                                 u"x-large",  u"xx-large", u"xxx-large", u"smaller", u"larger"};
  for (const u16string_view k : kKeywords)
    if (t == k) return true;
  if (StartsWith(t, u"calc(") || StartsWith(t, u"min(") || StartsWith(t, u"max(") || StartsWith(t, u"clamp("))
    return true;
  return TCachedRegEx::IsMatch(t, kFontSizeWithUnit, roIgnoreCase);
}

// Finds the first token that can be a size and uses it as the pivot: tokens before it give slant
// and weight, those after it line height and family. In "italic 700 20px / 1.5 Arial" the pivot is
// 20px, which gives italic, weight 700, a line height of 30 and the family Arial.
void ApplyCssFontShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const std::vector<u16string> tokens = SplitCssValueTokens(AValue, true);
  const size_t n = tokens.size();
  // The token count stands for "no size found yet", as no index can equal it.
  size_t si = n;
  u16string sizeText, lhText;
  bool sizeHasSlash = false;
  // A unitless 0 is a length too: "font:0/0 a" hides the white space of mail layouts.
  const auto zero = [](u16string_view ASize) {
    // Looks for the end of the leading zeros and dots. "0px" leaves "px", which makes a valid size
    // once a 1 is put in front, so it is zero. "0.5px" leaves "5px", whose digit rules it out. "0"
    // alone has nothing left and is zero too.
    const size_t unit = ASize.find_first_not_of(u"0.");
    if (unit == 0 || ASize.empty() || ASize[0] == u'.') return false;
    if (unit == u16string_view::npos) return true;
    // "05px" is five: only a unit may follow the zeros.
    const u16string_view rest = ASize.substr(unit);
    return rest.find_first_of(u"0123456789") == u16string_view::npos &&
           IsCssFontSizeToken(u16string(u"1") + u16string(rest));
  };
  const auto size = [&](const u16string& AToken) {
    // The part before a slash is what gets measured. The check for a result above 0 uses 0 as the
    // default, so a token that looks like a size but cannot be read is refused as well.
    const u16string_view v = u16string_view(AToken).substr(0, AToken.find(u'/'));
    return zero(v) || (IsCssFontSizeToken(AToken) && ParseCssFontSize(v, 0, AStyle.FontSize) > 0);
  };
  for (size_t i = 0; i < n; ++i) {
    const u16string t = Lower(tokens[i]);
    const size_t slash = t.find(u'/');
    if (slash != u16string::npos && size(t)) {
      sizeText = t.substr(0, slash);
      lhText = t.substr(slash + 1);
      sizeHasSlash = true;
      si = i;
      break;
    }
    if (size(t)) {
      sizeText = t;
      // With the slash as a token of its own, the line height is the token after it, and both must
      // exist. Otherwise lhText stays empty and the line height is reset to normal below.
      if (i + 2 < n && tokens[i + 1] == u"/") lhText = tokens[i + 2];
      si = i;
      break;
    }
  }
  // Nothing has been written to AStyle so far, so a shorthand without a size leaves the style
  // exactly as it was.
  if (si == n) return;
  // The shorthand sets the weight whole: a numeric one given here, else none of the parent's.
  AStyle.FontWeight = 0;
  for (size_t j = 0; j < si; ++j) {
    const u16string t = Lower(tokens[j]);
    if (t == u"italic" || t == u"oblique") AStyle.Italic = true;
    else if (t != u"normal" && (t == u"bold" || t == u"bolder" || StrToIntDef(t, 0) >= 600)) AStyle.Bold = true;
    // Numbers from 1 to 1000 are weights, and 600 or more also sets Bold above. "700" therefore
    // gives Bold and a FontWeight of 700, while the word "bold" gives Bold with FontWeight left at
    // 0. The range fits the 16-bit field.
    if (const int32_t w = StrToIntDef(t, 0); w >= 1 && w <= 1000) AStyle.FontWeight = static_cast<int16_t>(w);
  }
  // A zero size is stored as 1 px and other sizes are held between 1 and 144. This assignment has
  // to come before the line height, which is computed from the new font size.
  AStyle.FontSize = zero(sizeText) ? 1.0f
                                    : std::clamp(ParseCssFontSize(sizeText, AStyle.FontSize, AStyle.FontSize), 1.0f, 144.0f);
  AStyle.LineHeightZero = false;
  if (!lhText.empty() && Lower(CleanCssValue(lhText)) != u"normal") {
    AStyle.LineHeight = ParseCssLineHeight(lhText, AStyle.FontSize, AStyle.LineHeight);
    // The multiplier is kept beside the pixel value: at a font size of 20, "1.5" stores 30 px, the
    // unitless mark and 1.5. A value with a unit clears the mark and sets the multiplier to 0.
    AStyle.LineHeightIsUnitless = IsUnitlessCssLineHeight(lhText, AStyle.LineHeightMultiplier);
    // A line height of 0 is a set one, as the property's is.
    if (ParseCssLineHeight(lhText, AStyle.FontSize, -1) == 0) {
      AStyle.LineHeightZero = true;
      AStyle.LineHeight = kHtmlZeroLineHeightPx;
      AStyle.LineHeightIsUnitless = false;
      AStyle.LineHeightMultiplier = 0;
    }
  } else {
    // A missing or "normal" line height resets all three fields; the shorthand does not let an
    // inherited line height through.
    AStyle.LineHeight = 0;
    AStyle.LineHeightMultiplier = 0;
    AStyle.LineHeightIsUnitless = false;
  }
  size_t from = si + 1;
  if (from < n && tokens[from] == u"/") from += 2;
  else if (sizeHasSlash && from < n) from += 1;
  u16string family;
  for (size_t k = from; k < n; ++k) {
    // A slash left among the family tokens is not part of a name. The other tokens are joined with
    // spaces again, so an unquoted name of several words such as Open Sans comes out whole.
    if (tokens[k] == u"/") continue;
    family.append(family.empty() ? u"" : u" ").append(tokens[k]);
  }
  // Without any family token the family the style already had stays in place.
  if (!family.empty()) AStyle.FontFamily = NormalizeCssFontFamilyList(family);
}

// Returns pixels. "normal", unreadable text, a result too large for a float, and a percentage or
// em without a positive font size give ADefault. A zero is returned as 0, which callers can tell
// apart by passing a default of their own.
float ParseCssLineHeight(std::u16string_view AValue, float AFontSize, float ADefault) {
  const u16string v = Lower(CleanCssValue(AValue));
  if (v.empty() || v == u"normal") return ADefault;
  const u16string num = ExtractCssNumberText(v);
  // An unreadable number gives the default itself, not the default times the font size.
  const float n32 = CssStrToFloat(num, NAN);
  if (num.empty() || std::isnan(n32)) return ADefault;
  const double n = n32, fs = AFontSize;
  // A number that meets none of the branches below counts as pixels. For a bare number the last
  // branch decides: from above 0 up to 10 it is a multiplier, so at font size 20 "1.5" gives 30,
  // while "24" stays 24 px.
  double r = n;
  if (Contains(v, u'%')) {
    if (AFontSize <= 0) return ADefault;
    // A line height of 150% at a font size of 20 gives 30. In the suffix tests that follow, "rem"
    // has to come before "em", because every text ending in "rem" also ends in "em" and would be
    // scaled by the font size instead of 16.
    r = fs * n / 100.0;
  } else if (EndsWith(v, u"rem")) r = n * 16;
  else if (EndsWith(v, u"em")) {
    if (AFontSize <= 0) return ADefault;
    r = n * fs;
  } else if (EndsWith(v, u"px")) r = n;
  else if (EndsWith(v, u"pt")) r = n * 1.3333333333333333;
  else if (EndsWith(v, u"pc")) r = n * 16;
  else if (EndsWith(v, u"in")) r = n * 96;
  else if (EndsWith(v, u"cm")) r = n * 37.79527559055118;
  else if (EndsWith(v, u"mm")) r = n * 3.779527559055118;
  else if (n > 0 && n <= 10 && AFontSize > 0) r = n * fs;
  return Finite(r) ? static_cast<float>(r) : ADefault;
}

// True for a bare number above 0 and up to 10, the same range in which ParseCssLineHeight
// multiplies by the font size. AMultiplier is 0 whenever the result is false.
bool IsUnitlessCssLineHeight(std::u16string_view AValue, float& AMultiplier) {
  AMultiplier = 0;
  const u16string v = Lower(CleanCssValue(AValue));
  const u16string num = ExtractCssNumberText(v);
  // If the extracted number is not the complete text, something such as a unit or a percent sign
  // is attached, and the value is no multiplier.
  if (num.empty() || num != v) return false;
  const float n = CssStrToFloat(num, 0);
  if (n <= 0 || n > 10) return false;
  AMultiplier = n;
  return true;
}

// Gives the trimmed address inside the first url(), without its quotes, or empty text if there is
// none.
std::u16string ExtractCssUrl(std::u16string_view AValue) {
  // Without a parenthesis there is no url(): most values (and every absent attribute) are answered
  // without running the expression, which style resolution asks three times per element.
  if (AValue.find(u'(') == std::u16string_view::npos) return u16string();
  const TMatch m = TCachedRegEx::Match(u16string(AValue), kUrl, roIgnoreCase);
  if (!m.Success || m.Groups.size() < 2) return u16string();
  return u16string(Trim(m.Groups[1].Value));
}

// Two passes in order of preference: first a url() in one of the three attributes, then the plain
// text of an attribute as the address itself. The data attributes appear in both lists because
// they may carry either form. A null node or no usable attribute gives empty text.
std::u16string BackgroundImageFromAttributes(const THtmlNode* ANode) {
  if (!ANode) return u16string();
  for (const char16_t* name : {u"background-image", u"data-bg", u"data-background"}) {
    u16string url = ExtractCssUrl(ANode->Attr(name));
    if (!url.empty()) return url;
  }
  for (const char16_t* name : {u"background", u"data-bg", u"data-background"}) {
    const u16string v(Trim(ANode->Attr(name)));
    if (!v.empty()) return v;
  }
  return u16string();
}

// Reads one of the two measures of background-size. Empty text or text without a number comes back
// with Valid unset. "auto" is valid but carries no measure, so callers have to test IsAuto before
// they use Percent or Px.
THtmlBackgroundSizeComponent ParseBackgroundSizeComponent(std::u16string_view AComponent) {
  THtmlBackgroundSizeComponent c;
  const u16string v = Lower(CleanCssValue(AComponent));
  if (v.empty()) return c;
  if (v == u"auto") {
    c.Valid = c.IsAuto = true;
    return c;
  }
  const u16string num = ExtractCssNumberText(v);
  if (num.empty()) return c;
  const float n = CssStrToFloat(num, 0);
  c.Valid = true;
  if (Contains(v, u'%')) {
    c.IsPercent = true;
    // Negative measures are raised to 0 in both branches; percentages are also capped at 1000.
    c.Percent = std::clamp(n, 0.0f, 1000.0f);
  } else {
    c.Px = std::max(0.0f, n);
  }
  return c;
}

// The keywords cover and contain change the kind and return, leaving the measures as they were.
// Any other value sets the kind to auto and fills the measures anew.
void ApplyCssBackgroundSize(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const u16string v = Lower(CleanCssValue(AValue));
  if (v == u"cover" || v == u"contain") {
    AStyle.BackgroundSize = v == u"cover" ? mbsCover : mbsContain;
    return;
  }
  AStyle.BackgroundSize = mbsAuto;
  // Cleared first because the lambda below writes nothing for an "auto" or unreadable part;
  // without this, a measure from an earlier declaration would remain in force.
  AStyle.HasBackgroundWidthPercent = AStyle.HasBackgroundHeightPercent = false;
  AStyle.BackgroundWidthPercent = AStyle.BackgroundHeightPercent = 0;
  AStyle.BackgroundWidthPx = AStyle.BackgroundHeightPx = 0;
  const std::vector<u16string> parts = SplitWhite(v);
  const auto apply = [](u16string_view part, bool& hasPercent, float& percent, float& px) {
    const THtmlBackgroundSizeComponent c = ParseBackgroundSizeComponent(part);
    if (!c.Valid || c.IsAuto) return;
    if (c.IsPercent) {
      hasPercent = true;
      percent = c.Percent;
    } else {
      px = c.Px;
    }
  };
  if (!parts.empty())
    apply(parts[0], AStyle.HasBackgroundWidthPercent, AStyle.BackgroundWidthPercent, AStyle.BackgroundWidthPx);
  // A missing second value is read as "auto". "50%" therefore gives a width of 50 percent and
  // leaves the height at its cleared state.
  apply(parts.size() > 1 ? u16string_view(parts[1]) : u16string_view(u"auto"), AStyle.HasBackgroundHeightPercent,
        AStyle.BackgroundHeightPercent, AStyle.BackgroundHeightPx);
}

// For cover and contain the answer is true but AComponent is not touched, so a caller that needs
// the measure has to check for these words itself.
bool TryParseBackgroundSizeToken(THtmlBackgroundSizeComponent& AComponent, std::u16string_view AToken) {
  const u16string t = Lower(CleanCssValue(AToken));
  if (t == u"cover" || t == u"contain") return true;
  AComponent = ParseBackgroundSizeComponent(AToken);
  return AComponent.Valid;
}

// Finds the size part of a background shorthand, which follows the first slash outside quotes and
// parentheses. "url(a/b.png) center / 50% auto no-repeat" gives "50% auto": the slash inside url()
// is passed over. Empty text means that no size was given.
std::u16string ExtractBackgroundShorthandSize(std::u16string_view AValue) {
  char16_t quote = 0;
  int64_t depth = 0;
  size_t slash = kHtmlNoPosition;
  for (size_t i = 0; i < AValue.size() && slash == kHtmlNoPosition; ++i) {
    const char16_t c = AValue[i];
    if (quote) {
      // A quote after a backslash belongs to the string and does not end it.
      if (c == quote && (i == 0 || AValue[i - 1] != u'\\')) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // A stray closing parenthesis must not take the depth below 0, or a later slash would no
      // longer be seen at depth 0.
      if (depth > 0) --depth;
    } else if (c == u'/' && depth == 0) {
      slash = i;
    }
  }
  if (slash == kHtmlNoPosition) return u16string();
  const std::vector<u16string> parts = SplitWhite(Trim(AValue.substr(slash + 1)));
  THtmlBackgroundSizeComponent c;
  if (parts.empty() || !TryParseBackgroundSizeToken(c, parts[0])) return u16string();
  const u16string first = Lower(parts[0]);
  // The second token joins only if it reads as a size. In "50% no-repeat" the second one has no
  // number, so the result is "50%". After cover or contain no second token is looked for.
  if (first != u"cover" && first != u"contain" && parts.size() > 1 && TryParseBackgroundSizeToken(c, parts[1]))
    return parts[0] + u" " + parts[1];
  return parts[0];
}

THtmlBackgroundRepeatKind ParseCssBackgroundRepeat(std::u16string_view AValue, THtmlBackgroundRepeatKind ADefault) {
  const u16string v = Lower(CleanCssValue(AValue));
  if (v.empty()) return ADefault;
  const std::vector<u16string> parts = SplitWhite(v);
  // The pair form has to be settled first: "repeat no-repeat" means repetition along x, but the
  // text search below would find "no-repeat" in it and switch repetition off.
  if (parts.size() >= 2) {
    const bool r0 = parts[0] == u"repeat", n0 = parts[0] == u"no-repeat";
    const bool r1 = parts[1] == u"repeat", n1 = parts[1] == u"no-repeat";
    if (r0 && n1) return mbrRepeatX;
    if (n0 && r1) return mbrRepeatY;
    if (r0 && r1) return mbrRepeat;
    if (n0 && n1) return mbrNoRepeat;
  }
  // Searching instead of comparing allows other text around the keyword. The longer words come
  // first because "repeat" is contained in each of them and would win over all three.
  if (v.find(u"repeat-x") != u16string::npos) return mbrRepeatX;
  if (v.find(u"repeat-y") != u16string::npos) return mbrRepeatY;
  if (v.find(u"no-repeat") != u16string::npos) return mbrNoRepeat;
  if (v.find(u"repeat") != u16string::npos) return mbrRepeat;
  return ADefault;
}

// Reads one token of a position. Horizontal and Vertical tell which axes it may serve: left and
// right serve x, top and bottom y, while center and numbers fit both. The caller sorts the tokens
// by these flags. Valid stays unset for anything else.
THtmlBackgroundPositionComponent ParseBackgroundPositionComponent(std::u16string_view AComponent) {
  THtmlBackgroundPositionComponent c;
  u16string v = Lower(CleanCssValue(AComponent));
  const size_t slash = v.find(u'/');
  // A size attached with a slash is cut off, so "center/cover" is read as "center".
  if (slash != u16string::npos) v.resize(slash);
  v = u16string(Trim(v));
  if (v.empty()) return c;
  const auto keyword = [&](THtmlBackgroundPositionKind k, bool h, bool vert) {
    c.Valid = true;
    c.Kind = k;
    c.Horizontal = h;
    c.Vertical = vert;
    return c;
  };
  if (v.find(u"left") != u16string::npos) return keyword(mbpLeft, true, false);
  if (v.find(u"right") != u16string::npos) return keyword(mbpRight, true, false);
  if (v.find(u"top") != u16string::npos) return keyword(mbpTop, false, true);
  if (v.find(u"bottom") != u16string::npos) return keyword(mbpBottom, false, true);
  if (v.find(u"center") != u16string::npos) return keyword(mbpCenter, true, true);
  const u16string num = ExtractCssNumberText(v);
  if (num.empty()) return c;
  const float n = CssStrToFloat(num, -1000);
  c.Valid = c.Horizontal = c.Vertical = true;
  if (Contains(v, u'%')) {
    c.IsPercent = true;
    c.Percent = std::clamp(n, 0.0f, 100.0f);
    // Percentages near an edge or the middle also get the matching kind: up to 1 left, from 99
    // right, 49 to 51 center. The rest, such as 30, stay auto and are settled for each axis by
    // ApplyBackgroundPositionAxis. The percentage itself is kept either way.
    c.Kind = c.Percent <= 1 ? mbpLeft : c.Percent >= 99 ? mbpRight : std::fabs(c.Percent - 50) <= 1 ? mbpCenter : mbpAuto;
  } else {
    c.IsPx = true;
    c.Px = n;
  }
  return c;
}

// Writes all five fields of one axis from one component, so no percentage or pixel offset of an
// earlier declaration is left beside the new one. An invalid component changes nothing.
void ApplyBackgroundPositionAxis(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent, bool& AHasPx,
                                 float& APx, const THtmlBackgroundPositionComponent& AComponent, bool AHorizontal) {
  if (!AComponent.Valid) return;
  AKind = AComponent.Kind;
  AHasPercent = AComponent.IsPercent;
  APercent = AComponent.IsPercent ? AComponent.Percent : 0;
  AHasPx = AComponent.IsPx;
  APx = AComponent.IsPx ? AComponent.Px : 0;
  // A position that names no edge is measured from the left or the top, depending on the axis.
  // "30%" for x thus becomes the left edge with 30 percent.
  if (AKind == mbpAuto) AKind = AHorizontal ? mbpLeft : mbpTop;
}

void ApplyBackgroundPositionAxisWithOffset(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent,
                                           bool& AHasPx, float& APx, const THtmlBackgroundPositionComponent& AKeyword,
                                           const THtmlBackgroundPositionComponent& AOffset, bool AHorizontal) {
  // The keyword goes first, because it resets both offsets; the offset is then laid over it
  // without touching the kind. "right 10px" ends as the right edge with 10 px.
  ApplyBackgroundPositionAxis(AKind, AHasPercent, APercent, AHasPx, APx, AKeyword, AHorizontal);
  if (!AOffset.Valid) return;
  if (AOffset.IsPercent) {
    AHasPercent = true;
    APercent = AOffset.Percent;
    AHasPx = false;
    APx = 0;
  } else if (AOffset.IsPx) {
    AHasPx = true;
    APx = AOffset.Px;
    AHasPercent = false;
    APercent = 0;
  }
}

// Collects the readable tokens and assigns them to the axes by their number and flags. If none is
// readable, the style keeps its position.
void ApplyCssBackgroundPosition(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  std::vector<THtmlBackgroundPositionComponent> c;
  for (const u16string& part : SplitWhite(CleanCssValue(AValue))) {
    const THtmlBackgroundPositionComponent p = ParseBackgroundPositionComponent(part);
    if (p.Valid) c.push_back(p);
    // No form below looks past the fourth component, so the cap merely bounds the work on a long
    // value.
    if (c.size() == 8) break;
  }
  const size_t n = c.size();
  if (n == 0) return;
  THtmlResolvedStyle& s = AStyle;
  const auto x = [&](const THtmlBackgroundPositionComponent& k) {
    ApplyBackgroundPositionAxis(s.BackgroundPositionX, s.HasBackgroundPositionXPercent, s.BackgroundPositionXPercent,
                                s.HasBackgroundPositionXPx, s.BackgroundPositionXPx, k, true);
  };
  const auto y = [&](const THtmlBackgroundPositionComponent& k) {
    ApplyBackgroundPositionAxis(s.BackgroundPositionY, s.HasBackgroundPositionYPercent, s.BackgroundPositionYPercent,
                                s.HasBackgroundPositionYPx, s.BackgroundPositionYPx, k, false);
  };
  const auto xo = [&](const THtmlBackgroundPositionComponent& k, const THtmlBackgroundPositionComponent& o) {
    ApplyBackgroundPositionAxisWithOffset(s.BackgroundPositionX, s.HasBackgroundPositionXPercent,
                                          s.BackgroundPositionXPercent, s.HasBackgroundPositionXPx,
                                          s.BackgroundPositionXPx, k, o, true);
  };
  const auto yo = [&](const THtmlBackgroundPositionComponent& k, const THtmlBackgroundPositionComponent& o) {
    ApplyBackgroundPositionAxisWithOffset(s.BackgroundPositionY, s.HasBackgroundPositionYPercent,
                                          s.BackgroundPositionYPercent, s.HasBackgroundPositionYPx,
                                          s.BackgroundPositionYPx, k, o, false);
  };
  const auto centreX = [&] {
    s.BackgroundPositionX = mbpCenter;
    s.HasBackgroundPositionXPercent = s.HasBackgroundPositionXPx = false;
    s.BackgroundPositionXPercent = s.BackgroundPositionXPx = 0;
  };
  const auto centreY = [&] {
    s.BackgroundPositionY = mbpCenter;
    s.HasBackgroundPositionYPercent = s.HasBackgroundPositionYPx = false;
    s.BackgroundPositionYPercent = s.BackgroundPositionYPx = 0;
  };
  // Both helpers are false for center and for numbers, since these carry both flags. They are true
  // just for words that belong to one axis.
  const auto onlyH = [](const THtmlBackgroundPositionComponent& k) { return k.Horizontal && !k.Vertical; };
  const auto onlyV = [](const THtmlBackgroundPositionComponent& k) { return k.Vertical && !k.Horizontal; };
  const auto offset = [](const THtmlBackgroundPositionComponent& k) { return k.IsPercent || k.IsPx; };
  if (n == 1) {
    if (onlyH(c[0])) {
      x(c[0]);
      centreY();
    } else if (onlyV(c[0])) {
      centreX();
      y(c[0]);
    } else {
      x(c[0]);
      // One number sets x and centres y: "30%" is 30 percent across and centred down. One "center"
      // is not an offset and goes to both axes.
      if (offset(c[0])) centreY();
      else y(c[0]);
    }
    return;
  }
  // The form with offsets from named edges. "right 10px bottom 5px" gives x the right edge with 10
  // px and y the bottom edge with 5 px. With three values, as in "right 10px center", the second
  // axis has no offset. The next branch does the same with the vertical edge first.
  if (n >= 3 && onlyH(c[0]) && offset(c[1]) && c[2].Vertical) {
    xo(c[0], c[1]);
    if (n >= 4 && offset(c[3])) yo(c[2], c[3]);
    else y(c[2]);
  } else if (n >= 3 && onlyV(c[0]) && offset(c[1]) && c[2].Horizontal) {
    yo(c[0], c[1]);
    if (n >= 4 && offset(c[3])) xo(c[2], c[3]);
    else x(c[2]);
  } else if (onlyV(c[0]) && c[1].Horizontal) {
    // "top left" is written vertical first, so the two components change places. In the remaining
    // case the plain order x, then y applies.
    x(c[1]);
    y(c[0]);
  } else {
    x(c[0]);
    y(c[1]);
  }
}

// Reuses the background parser by way of a temporary style. The current object position has to be
// copied in first, because the parser leaves its fields alone for an unreadable value, and the
// copy back would otherwise overwrite the old position with defaults.
void ApplyCssObjectPosition(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  THtmlResolvedStyle t{};
  t.BackgroundPositionX = AStyle.ObjectPositionX;
  t.BackgroundPositionY = AStyle.ObjectPositionY;
  t.HasBackgroundPositionXPercent = AStyle.HasObjectPositionXPercent;
  t.HasBackgroundPositionYPercent = AStyle.HasObjectPositionYPercent;
  t.HasBackgroundPositionXPx = AStyle.HasObjectPositionXPx;
  t.HasBackgroundPositionYPx = AStyle.HasObjectPositionYPx;
  t.BackgroundPositionXPercent = AStyle.ObjectPositionXPercent;
  t.BackgroundPositionYPercent = AStyle.ObjectPositionYPercent;
  t.BackgroundPositionXPx = AStyle.ObjectPositionXPx;
  t.BackgroundPositionYPx = AStyle.ObjectPositionYPx;
  ApplyCssBackgroundPosition(AValue, t);
  AStyle.ObjectPositionX = t.BackgroundPositionX;
  AStyle.ObjectPositionY = t.BackgroundPositionY;
  AStyle.HasObjectPositionXPercent = t.HasBackgroundPositionXPercent;
  AStyle.HasObjectPositionYPercent = t.HasBackgroundPositionYPercent;
  AStyle.HasObjectPositionXPx = t.HasBackgroundPositionXPx;
  AStyle.HasObjectPositionYPx = t.HasBackgroundPositionYPx;
  AStyle.ObjectPositionXPercent = t.BackgroundPositionXPercent;
  AStyle.ObjectPositionYPercent = t.BackgroundPositionYPercent;
  AStyle.ObjectPositionXPx = t.BackgroundPositionXPx;
  AStyle.ObjectPositionYPx = t.BackgroundPositionYPx;
}

// A shadow counts as visible if at least one layer has a length other than 0 and its color, when
// one is given, is not fully transparent. "0 0 0 #000" has no such length and is not visible.
bool HasVisibleCssBoxShadow(std::u16string_view AValue) {
  u16string v;
  for (size_t from = 0;;) {
    const size_t at = AsciiPosText(u"!important", AValue, from);
    if (at == kHtmlNoPosition) {
      v.append(AValue.substr(from));
      break;
    }
    v.append(AValue.substr(from, at - from));
    // The marker is 10 characters long. Text on both sides of each occurrence is copied, so the
    // test for keywords below sees the value without it.
    from = at + 10;
  }
  const u16string_view t = Trim(v);
  if (t.empty() || AsciiMatchText(t, {u"none", u"initial", u"unset", u"inherit"})) return false;
  // Layers at commas and tokens at whitespace outside parentheses; here a closing parenthesis
  // always lowers the depth.
  const auto split = [](u16string_view s, bool atComma) {
    std::vector<u16string_view> out;
    int64_t depth = 0;
    size_t from = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
      const bool end = i == s.size();
      if (!end && s[i] == u'(') ++depth;
      else if (!end && s[i] == u')') --depth;
      if (end || (depth == 0 && (atComma ? s[i] == u',' : IsCssSpace(s[i])))) {
        // Pieces are views into the text passed in, so they stay valid just as long as that text
        // does. Empty pieces, as from two spaces in a row, are dropped.
        const u16string_view piece = Trim(s.substr(from, i - from));
        if (!piece.empty()) out.push_back(piece);
        from = i + 1;
      }
    }
    return out;
  };
  for (const u16string_view layer : split(t, true)) {
    bool length = false, hasColor = false;
    TAlphaColor color = 0xFF000000;
    for (const u16string_view token : split(layer, false)) {
      if (AsciiSameText(token, u"inset")) continue;
      // Measures the leading run of signs, dots and digits. In "2px" it is "2", and the unit does
      // not matter, since the question is merely whether the length is 0. A color such as "#000"
      // has a run of 0 and goes on to the color parser.
      size_t run = 0;
      while (run < token.size() && (token[run] == u'+' || token[run] == u'-' || token[run] == u'.' ||
                                    (token[run] >= u'0' && token[run] <= u'9')))
        ++run;
      float n = 0;
      if (run > 0 && TryParseCssFloat(token.substr(0, run), n)) {
        if (std::fabs(n) > 0.0001f) length = true;
        // A number is finished here even if it is 0, so a zero length is not tried as a color.
        continue;
      }
      TAlphaColor c = 0;
      if (TryParseShadowColor(token, c)) {
        hasColor = true;
        color = c;
      }
    }
    // The top byte of the color is its alpha. A layer without a readable color counts as visible
    // as soon as it has a length.
    if (length && (!hasColor || (color >> 24) != 0)) return true;
  }
  return false;
}

// ---- layout values ------------------------------------------------------------------------

namespace {
// The em base that length parsing without a font size argument uses on this thread. It is 16 until
// a THtmlCssEmBaseScope sets another one.
thread_local float tCssEmBase = 16;
// Points into the innermost active scope that brought a family list, and is null when there is
// none. The text is owned by that scope.
thread_local const std::u16string* tCssExFamily = nullptr;
}  // namespace

// Height of an "ex" as a share of the font size: measured for the family in scope, one half
// without one.
float CssExRatio() { return tCssExFamily ? FaceXHeightRatio(*tCssExFamily) : 0.5f; }

// Takes em from the current scope and uses a percentage base of 0; the overload below lets the
// caller supply that base.
float ParseCssLength16(std::u16string_view AValue, float ADefault) {
  return ParseCssLength(AValue, ADefault, 0, tCssEmBase);
}

float ParseCssLength16(std::u16string_view AValue, float ADefault, float APercentBase) {
  return ParseCssLength(AValue, ADefault, APercentBase, tCssEmBase);
}

// Makes a font size and family list the base for lengths parsed on this thread while the object
// lives. The outer values are saved before they are replaced, so scopes can be nested, and they
// must end in the reverse order of their creation.
THtmlCssEmBaseScope::THtmlCssEmBaseScope(float AFontSize, std::u16string_view AFamilyList)
    : FOuter(tCssEmBase), FOuterFamily(tCssExFamily), FFamily(AFamilyList) {
  // A size that is not positive and finite leaves the outer base in force; an empty family list
  // does the same for the family.
  if (AFontSize > 0 && std::isfinite(AFontSize)) tCssEmBase = AFontSize;
  // The pointer refers to this object's own member, so it is good for the object's lifetime and at
  // its present address.
  if (!FFamily.empty()) tCssExFamily = &FFamily;
}

THtmlCssEmBaseScope::~THtmlCssEmBaseScope() {
  // Puts back what the constructor found, including a null family, so that no pointer to this
  // object's list is left behind.
  tCssEmBase = FOuter;
  tCssExFamily = FOuterFamily;
}

void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec) { ASpec = THtmlIntrinsicSizeSpec{}; }

// The spec is cleared before anything is read, so it is empty whenever the result is false. Plain
// lengths and "auto" give false and are left to the caller.
bool TryParseCssIntrinsicSize(std::u16string_view AValue, THtmlIntrinsicSizeSpec& ASpec, float APercentBase) {
  ClearIntrinsicSizeSpec(ASpec);
  const u16string v = CleanLower(AValue);
  if (v == u"min-content") ASpec.Kind = misMinContent;
  else if (v == u"max-content") ASpec.Kind = misMaxContent;
  else if (v == u"fit-content") ASpec.Kind = misFitContent;
  else if (StartsWith(v, u"fit-content(") && EndsWith(v, u")")) {
    ASpec.Kind = misFitContent;
    // The prefix takes 12 characters and the closing parenthesis one more. "fit-content(50%)" has
    // 16 characters, so the 3 from position 12 on are "50%".
    const u16string_view arg = Trim(u16string_view(v).substr(12, v.size() - 13));
    ASpec.LimitPercent = ParseCssPercent(arg);
    ASpec.HasPercentLimit = ASpec.LimitPercent > 0;
    // The two limits exclude each other: a percentage above 0 is kept as such, anything else is
    // read as a length and not allowed below 0.
    if (!ASpec.HasPercentLimit) ASpec.LimitPx = std::max(0.0f, ParseCssLength(arg, 0, APercentBase, 0));
  } else {
    return false;
  }
  return true;
}

// All three forms of the basis are cleared first, so at most one of intrinsic size, percentage and
// pixels is set afterwards. "auto", "content" and empty text leave all of them cleared.
void ApplyCssFlexBasis(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  ClearIntrinsicSizeSpec(AStyle.FlexBasisIntrinsicSize);
  AStyle.FlexBasisPx = AStyle.FlexBasisPercent = 0;
  const u16string v = CleanLower(AValue);
  if (v.empty() || v == u"auto" || v == u"content") return;
  if (TryParseCssIntrinsicSize(v, AStyle.FlexBasisIntrinsicSize, 0)) return;
  if (Contains(v, u'%')) AStyle.FlexBasisPercent = std::max(0.0f, LeadingNumber(v, 0));
  else AStyle.FlexBasisPx = std::max(0.0f, ParseCssLength16(v, 0));
}

// Accepts text made of digits, signs and dots alone. This is how the flex shorthand tells a factor
// from a basis: "2" is a factor, "100px" is not. AFactor is 0 on failure.
bool TryParseCssFlexFactor(std::u16string_view AValue, float& AFactor) {
  AFactor = 0;
  const u16string v = CleanLower(AValue);
  if (v.empty()) return false;
  for (const char16_t c : v)
    if (!(c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'))) return false;
  AFactor = ParseCssLengthPx(v, 0);
  return true;
}

// The keywords stand for fixed triples: none is 0 0, auto 1 1 and initial 0 1, each with a cleared
// basis. Other values are told apart by how many there are and which of them are factors. An empty
// value changes nothing.
void ApplyCssFlexShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const auto clearBasis = [&] {
    ClearIntrinsicSizeSpec(AStyle.FlexBasisIntrinsicSize);
    AStyle.FlexBasisPx = AStyle.FlexBasisPercent = 0;
  };
  const auto set = [&](float grow, float shrink) {
    AStyle.FlexGrow = std::max(0.0f, grow);
    AStyle.FlexShrink = std::max(0.0f, shrink);
  };
  const u16string_view t = Trim(AValue);
  if (AsciiSameText(t, u"none") || AsciiSameText(t, u"auto") || AsciiSameText(t, u"initial")) {
    if (AsciiSameText(t, u"none")) set(0, 0);
    else if (AsciiSameText(t, u"auto")) set(1, 1);
    else set(0, 1);
    clearBasis();
    return;
  }
  const std::vector<u16string> p = SplitSpaces(CleanCssValue(AValue));
  float f0 = 0, f1 = 0;
  if (p.empty()) return;
  if (p.size() == 1) {
    // A single "2" means grow 2, shrink 1 and no basis. A single "100px" is a basis and gets grow
    // 1 and shrink 1.
    if (TryParseCssFlexFactor(p[0], f0)) {
      set(f0, 1);
      clearBasis();
    } else {
      set(1, 1);
      ApplyCssFlexBasis(p[0], AStyle);
    }
  } else if (p.size() == 2) {
    const bool a = TryParseCssFlexFactor(p[0], f0);
    // "2 3" is grow and shrink. In "2 100px" the second part is no factor, so it becomes the basis
    // while shrink is 1. If the first part is no factor either, grow falls back to 1.
    if (a && TryParseCssFlexFactor(p[1], f1)) {
      set(f0, f1);
      clearBasis();
    } else {
      set(a ? f0 : 1, 1);
      ApplyCssFlexBasis(p[1], AStyle);
    }
  } else {
    // With three values a factor that cannot be read keeps what the style had, while the basis is
    // set anew in any case. Negative factors become 0.
    if (TryParseCssFlexFactor(p[0], f0)) AStyle.FlexGrow = std::max(0.0f, f0);
    if (TryParseCssFlexFactor(p[1], f1)) AStyle.FlexShrink = std::max(0.0f, f1);
    ApplyCssFlexBasis(p[2], AStyle);
  }
}

// Direction and wrapping may come in either order, and a part that is not mentioned keeps its
// value. The reverse forms are stored as the plain direction or as plain wrapping. Unknown words
// are passed over.
void ApplyCssFlexFlow(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  for (const u16string& piece : SplitSpaces(CleanCssValue(AValue))) {
    const u16string p = Lower(Trim(piece));
    if (p == u"row" || p == u"row-reverse") AStyle.FlexDirection = mfdRow;
    else if (p == u"column" || p == u"column-reverse") AStyle.FlexDirection = mfdColumn;
    else if (p == u"wrap" || p == u"wrap-reverse") AStyle.FlexWrap = mfwWrap;
    else if (p == u"nowrap") AStyle.FlexWrap = mfwNoWrap;
  }
}

// The first word with a meaning decides. Empty text keeps ACurrent, whereas text without any known
// word gives stretch.
THtmlFlexAlignItemsKind ParseCssItemAlignment(std::u16string_view AValue, THtmlFlexAlignItemsKind ACurrent) {
  const u16string v = CleanLower(AValue);
  if (v.empty()) return ACurrent;
  const std::vector<u16string> tokens = SplitCssValueTokens(v, false);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const u16string t = Lower(Trim(tokens[i]));
    if (t.empty() || t == u"safe" || t == u"unsafe") continue;
    if (t == u"normal") return mfaStretch;
    if (t == u"center") return mfaCenter;
    if (t == u"baseline") return mfaBaseline;
    // "first" and "last" mean something just in front of "baseline", so the next token is looked
    // at; both forms are stored as plain baseline.
    if ((t == u"first" || t == u"last") && i + 1 < tokens.size() && Lower(Trim(tokens[i + 1])) == u"baseline")
      return mfaBaseline;
    if (AsciiMatchText(t, {u"flex-end", u"end", u"self-end", u"right"})) return mfaEnd;
    if (AsciiMatchText(t, {u"flex-start", u"start", u"self-start", u"left"})) return mfaStart;
  }
  return mfaStretch;
}

// Works like ParseCssItemAlignment, but for the distribution of free space: empty text keeps
// ACurrent and text without a known word gives start. The words safe and unsafe are skipped, so
// "safe center" is center.
THtmlFlexJustifyKind ParseCssContentDistribution(std::u16string_view AValue, THtmlFlexJustifyKind ACurrent) {
  const u16string v = CleanLower(AValue);
  if (v.empty()) return ACurrent;
  for (const u16string& token : SplitCssValueTokens(v, false)) {
    const u16string t = Lower(Trim(token));
    if (t.empty() || t == u"safe" || t == u"unsafe") continue;
    if (t == u"normal") return mfjStart;
    if (t == u"center") return mfjCenter;
    if (AsciiMatchText(t, {u"flex-end", u"end", u"right", u"bottom"})) return mfjEnd;
    if (AsciiMatchText(t, {u"flex-start", u"start", u"left"})) return mfjStart;
    if (t == u"space-between") return mfjSpaceBetween;
    if (t == u"space-around") return mfjSpaceAround;
    if (t == u"space-evenly") return mfjSpaceEvenly;
  }
  return mfjStart;
}

void AssignCssToken(std::u16string& ATarget, std::u16string_view AToken) { ATarget = u16string(AToken); }

// Splits a place shorthand into its two halves, lower-cased. "center" fills both halves and "start
// end" one each. Both are empty for an empty value.
void SplitCssPlaceShorthand(std::u16string_view AValue, std::u16string& AFirst, std::u16string& ASecond) {
  AFirst.clear();
  ASecond.clear();
  const std::vector<u16string> tokens = SplitCssValueTokens(CleanLower(AValue), true);
  if (tokens.empty()) return;
  const auto slash = std::find(tokens.begin(), tokens.end(), u"/");
  if (slash == tokens.end()) {
    AFirst = tokens[0];
    ASecond = tokens.size() > 1 && !tokens[1].empty() ? tokens[1] : AFirst;
    return;
  }
  // With a slash, each side may hold several tokens and the last one on that side is kept, because
  // each assignment replaces the one before.
  for (auto it = tokens.begin(); it != slash; ++it)
    if (!it->empty()) AssignCssToken(AFirst, *it);
  for (auto it = slash + 1; it != tokens.end(); ++it)
    if (!it->empty() && *it != u"/") AssignCssToken(ASecond, *it);
  // A half that is missing takes over the other, so "/ end" gives "end" twice.
  if (AFirst.empty()) AFirst = ASecond;
  if (ASecond.empty()) ASecond = AFirst;
}

// ALine 0 means that no line is set: for "auto", empty text and names that are not numbers.
// Negative numbers are kept. With AIsSpan set, ALine is a count of tracks instead of a line.
void ParseCssGridLine(std::u16string_view AValue, int32_t& ALine, bool& AIsSpan) {
  ALine = 0;
  AIsSpan = false;
  const u16string v = CleanLower(AValue);
  if (v.empty() || v == u"auto") return;
  if (StartsWith(v, u"span ")) {
    AIsSpan = true;
    // The prefix "span " has 5 characters. The count is at least 1, so "span 0" and a span with an
    // unreadable count both give 1.
    ALine = std::max(1, StrToIntDef(Trim(u16string_view(v).substr(5)), 1));
    return;
  }
  ALine = StrToIntDef(v, 0);
}

void ParseCssGridLinePair(std::u16string_view AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan) {
  AStart = AEnd = 0;
  AEndIsSpan = false;
  ASpan = 1;
  const u16string v = CleanLower(AValue);
  if (v.empty()) return;
  const size_t slash = v.find(u'/');
  if (slash == u16string::npos) {
    if (StartsWith(v, u"span ")) ASpan = std::max(1, StrToIntDef(Trim(u16string_view(v).substr(5)), 1));
    else AStart = StrToIntDef(v, 0);
    return;
  }
  const u16string_view a = Trim(u16string_view(v).substr(0, slash)), b = Trim(u16string_view(v).substr(slash + 1));
  int32_t aLine = 0;
  bool aSpan = false;
  if (!a.empty()) ParseCssGridLine(a, aLine, aSpan);
  // "span 2 / 5" has no start line: AStart stays 0, the end is 5 and the span is 2.
  if (aSpan) ASpan = std::max(1, aLine);
  else AStart = aLine;
  if (b.empty()) return;
  int32_t bLine = 0;
  bool bSpan = false;
  ParseCssGridLine(b, bLine, bSpan);
  AEnd = bLine;
  AEndIsSpan = bSpan;
  if (bSpan) ASpan = std::max(1, bLine);
  // In 64 bits: lines far apart in both directions would overflow 32.
  else if (AStart > 0)
    ASpan = static_cast<int32_t>(std::clamp<int64_t>(int64_t{AEnd} - AStart, 1, INT32_MAX));
  else if (aSpan)
    ASpan = std::max(1, aLine);
}

bool IsCssGridAreaName(std::u16string_view AValue) {
  const u16string v = CleanLower(AValue);
  // INT32_MAX as the default marks text that is no integer. "header" is thus a name, while "3",
  // "auto", "span 2" and anything with a slash are not.
  return !v.empty() && v != u"auto" && !StartsWith(v, u"span ") && StrToIntDef(v, INT32_MAX) == INT32_MAX &&
         !Contains(v, u'/');
}

// Resets the name and both axes before reading, so nothing of an earlier placement is mixed with
// the new one. An empty value therefore also leaves the reset state.
void ApplyCssGridArea(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  AStyle.GridAreaName.clear();
  AStyle.GridColumnStart = AStyle.GridColumnEnd = 0;
  AStyle.GridColumnEndIsSpan = false;
  AStyle.GridColumnSpan = 1;
  AStyle.GridRowStart = AStyle.GridRowEnd = 0;
  AStyle.GridRowEndIsSpan = false;
  AStyle.GridRowSpan = 1;
  std::vector<u16string> parts;
  for (const u16string& p : SplitAt(CleanCssValue(AValue), [](char16_t c) { return c == u'/'; })) {
    const u16string_view t = Trim(p);
    if (!t.empty()) parts.emplace_back(t);
    if (parts.size() == 4) break;
  }
  if (parts.empty()) return;
  if (parts.size() == 1) {
    if (IsCssGridAreaName(parts[0])) AStyle.GridAreaName = CleanLower(parts[0]);
    return;
  }
  // The order is row start, column start, row end, column end, so each axis takes every second
  // part. "1 / 2 / 3 / 4" is put together as "1 / 3" for the rows and "2 / 4" for the columns.
  u16string row = parts[0], column = parts[1];
  if (parts.size() >= 3) row += u" / " + parts[2];
  if (parts.size() >= 4) column += u" / " + parts[3];
  ParseCssGridLinePair(row, AStyle.GridRowStart, AStyle.GridRowEnd, AStyle.GridRowEndIsSpan, AStyle.GridRowSpan);
  ParseCssGridLinePair(column, AStyle.GridColumnStart, AStyle.GridColumnEnd, AStyle.GridColumnEndIsSpan,
                       AStyle.GridColumnSpan);
}

// Drops quoted strings together with their quotes and reduces the gaps they leave to one space.
// From a row text such as "a b" 50px "c d" auto, with the names in quotes, the sizes 50px and auto
// remain.
std::u16string StripCssQuotedStrings(std::u16string_view AText) {
  u16string kept;
  char16_t quote = 0;
  for (const char16_t c : AText) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else {
      kept += c;
    }
  }
  u16string out = CleanCssValue(kept);
  // One pass that keeps single spaces does what replacing double spaces until none is left does.
  u16string single;
  single.reserve(out.size());
  for (const char16_t c : out)
    if (!(c == u' ' && !single.empty() && single.back() == u' ')) single += c;
  return single;
}

// The part before the slash gives the rows, the part after it the columns; without a slash the
// text is taken as columns. The area text is cleared for every value that is not empty.
void ApplyCssGridTemplate(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const u16string v(Trim(CleanCssValue(AValue)));
  if (v.empty()) return;
  AStyle.GridTemplateAreasText.clear();
  const size_t slash = v.find(u'/');
  if (slash == u16string::npos) {
    AStyle.GridTemplateColumnsText = v;
    return;
  }
  u16string row(Trim(u16string_view(v).substr(0, slash)));
  const u16string column(Trim(u16string_view(v).substr(slash + 1)));
  if (Contains(row, u'"') || Contains(row, u'\'')) {
    // Quotes in the row part mean named areas. The area text keeps that part whole, sizes
    // included, and the row sizes are what is left when the strings are taken out.
    AStyle.GridTemplateAreasText = row;
    row = StripCssQuotedStrings(row);
  }
  // An empty half does not overwrite the track list the style already has.
  if (!row.empty()) AStyle.GridTemplateRowsText = row;
  if (!column.empty()) AStyle.GridTemplateColumnsText = column;
}

// Looks for the words anywhere in the value, so their order is free. "dense" alone gives row flow
// with dense packing, and a value without "column" gives row flow.
void ApplyCssGridAutoFlow(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const u16string v = CleanLower(AValue);
  AStyle.GridAutoFlow = v.find(u"column") != u16string::npos ? mgafColumn : mgafRow;
  AStyle.GridAutoFlowDense = v.find(u"dense") != u16string::npos;
}

// "16/9" gives 16 and 9, and a single "1.5" is the ratio 1.5 to 1. With a slash the sides are
// written before they are checked, so one of them may be nonzero when the result is false; callers
// have to go by the result.
bool TryParseCssAspectRatio(std::u16string_view AValue, float& AWidth, float& AHeight) {
  AWidth = AHeight = 0;
  const u16string v = CleanLower(AValue);
  if (v.empty() || v == u"auto") return false;
  const size_t slash = v.find(u'/');
  if (slash == u16string::npos) {
    const float w = ParseCssLengthPx(v, 0);
    if (w <= 0) return false;
    AWidth = w;
    AHeight = 1;
    return true;
  }
  AWidth = ParseCssLengthPx(Trim(u16string_view(v).substr(0, slash)), 0);
  AHeight = ParseCssLengthPx(Trim(u16string_view(v).substr(slash + 1)), 0);
  return AWidth > 0 && AHeight > 0;
}

// One value serves as both start and end; an empty value leaves both texts empty.
void SplitCssStartEndPair(std::u16string_view AValue, std::u16string& AStart, std::u16string& AEnd) {
  AStart.clear();
  AEnd.clear();
  const std::vector<u16string> p = SplitCssValueTokens(CleanCssValue(AValue), false);
  if (p.empty()) return;
  AStart = u16string(Trim(p[0]));
  AEnd = p.size() > 1 ? u16string(Trim(p[1])) : AStart;
}

namespace {
// A margin's percentage may be negative, as its length may.
bool TryParseCssMarginPercent(std::u16string_view AValue, float& APx, float& APercent) {
  const u16string v = CleanCssValue(AValue);
  // A sum of a percentage and pixels keeps both, the percentage for the containing block.
  float percent = 0;
  THtmlPercentExtra extra;
  // A sum with a lower or upper bound is not taken, because pixels and percentage are the two
  // things that can be stored for a margin. "calc(10% + 5px)" can be kept as 10 percent and 5
  // pixels.
  if (TryParseCssPercentLength(v, percent, extra, tCssEmBase) && !extra.HasLow && !extra.HasHigh) {
    APx = std::clamp(extra.Px, -1e6f, 1e6f);
    APercent = std::clamp(percent, -1000.0f, 1000.0f);
    return true;
  }
  // A calc() that was not readable above must not be treated as a plain percentage just because a
  // number can be found in it. The outputs are still untouched when this returns false.
  if (!EndsWith(v, u"%") || StartsWith(Lower(v), u"calc(")) return false;
  const float p = CssStrToFloat(ExtractCssNumberText(v), 0);
  if (!std::isfinite(p)) return false;
  APx = 0;
  APercent = std::clamp(p, -1000.0f, 1000.0f);
  return true;
}
}  // namespace

// "auto" is reported by the flag with pixels and percentage at 0. For a length, the present APx is
// the default, so unreadable text keeps the old pixels, while the percentage is cleared.
void ParseCssMarginSide(std::u16string_view AValue, bool& AIsAuto, float& APx, float& APercent) {
  AIsAuto = AsciiSameText(Trim(AValue), u"auto");
  if (!AIsAuto && TryParseCssMarginPercent(AValue, APx, APercent)) return;
  APx = AIsAuto ? 0.0f : ParseCssLength16(AValue, APx);
  APercent = 0;
}

// For sides that have no auto flag in the style: "auto" is read as 0 and the flag is dropped.
void ParseCssMarginLength(std::u16string_view AValue, float& APx, float& APercent) {
  bool isAuto = false;
  ParseCssMarginSide(AValue, isAuto, APx, APercent);
}

void ApplyCssMarginShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const std::vector<u16string> p = SplitCssValueTokens(CleanCssValue(AValue), false);
  if (p.empty()) return;
  const auto sides = BoxSides(p);
  // Left and right record "auto", top and bottom treat it as 0. "0 auto" thus sets the vertical
  // margins to 0 and both horizontal flags, and a later "0" clears these flags again.
  ParseCssMarginLength(sides[0], AStyle.MarginTop, AStyle.MarginTopPercent);
  ParseCssMarginSide(sides[1], AStyle.MarginRightAuto, AStyle.MarginRight, AStyle.MarginRightPercent);
  ParseCssMarginLength(sides[2], AStyle.MarginBottom, AStyle.MarginBottomPercent);
  ParseCssMarginSide(sides[3], AStyle.MarginLeftAuto, AStyle.MarginLeft, AStyle.MarginLeftPercent);
}

// Like a margin side, but without "auto", and plain lengths and percentages are raised to 0 when
// negative. An unreadable length keeps the old pixels.
void ParseCssPaddingSide(std::u16string_view AValue, float& APx, float& APercent) {
  const u16string v = CleanCssValue(AValue);
  // Pixels beside a percentage may be below 0; their sum with its share of the containing block may not.
  float percent = 0;
  THtmlPercentExtra extra;
  if (TryParseCssPercentLength(v, percent, extra, tCssEmBase) && !extra.HasLow && !extra.HasHigh) {
    APx = std::clamp(extra.Px, -1e6f, 1e6f);
    // The percentage is limited upward only at this point, as the pixels beside it may make up for
    // it in the sum.
    APercent = std::min(percent, 1000.0f);
    return;
  }
  if (EndsWith(v, u"%")) {
    APx = 0;
    APercent = std::max(0.0f, ParseCssPercent(v));
  } else {
    APx = std::max(0.0f, ParseCssLength16(v, APx));
    APercent = 0;
  }
}

// The gap is either pixels or a percentage, and setting one clears the other. An unreadable length
// keeps the pixels it had.
void ApplyCssColumnGap(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const u16string v = CleanCssValue(AValue);
  if (EndsWith(v, u"%")) {
    AStyle.FlexGap = 0;
    AStyle.FlexGapPercent = std::max(0.0f, ParseCssPercent(v));
  } else {
    AStyle.FlexGap = ParseCssLength16(v, AStyle.FlexGap);
    AStyle.FlexGapPercent = 0;
  }
}

void ApplyCssPaddingShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const std::vector<u16string> p = SplitCssValueTokens(CleanCssValue(AValue), false);
  if (p.empty()) return;
  const auto sides = BoxSides(p);
  ParseCssPaddingSide(sides[0], AStyle.PaddingTop, AStyle.PaddingTopPercent);
  ParseCssPaddingSide(sides[1], AStyle.PaddingRight, AStyle.PaddingRightPercent);
  ParseCssPaddingSide(sides[2], AStyle.PaddingBottom, AStyle.PaddingBottomPercent);
  ParseCssPaddingSide(sides[3], AStyle.PaddingLeft, AStyle.PaddingLeftPercent);
}

// "auto" means that the side has no offset, which differs from an offset of 0: only the flag tells
// them apart. For any other text the flag is set and the present APx serves as the default.
void ParseCssInsetSide(std::u16string_view AValue, bool& AHasOffset, float& APx) {
  AHasOffset = !AsciiSameText(Trim(AValue), u"auto");
  APx = AHasOffset ? ParseCssLength16(AValue, APx) : 0.0f;
}

void ApplyCssInsetShorthand(std::u16string_view AValue, THtmlResolvedStyle& AStyle) {
  const std::vector<u16string> p = SplitSpaces(CleanCssValue(AValue));
  if (p.empty()) return;
  const auto sides = BoxSides(p);
  ParseCssInsetSide(sides[0], AStyle.HasPositionTop, AStyle.PositionTopPx);
  ParseCssInsetSide(sides[1], AStyle.HasPositionRight, AStyle.PositionRightPx);
  ParseCssInsetSide(sides[2], AStyle.HasPositionBottom, AStyle.PositionBottomPx);
  ParseCssInsetSide(sides[3], AStyle.HasPositionLeft, AStyle.PositionLeftPx);
  // The offsets above are stored as pixels, so percentage marks of an earlier declaration have to
  // go, or the new numbers would be taken for percentages.
  AStyle.PositionLeftIsPercent = AStyle.PositionRightIsPercent = false;
  AStyle.PositionTopIsPercent = AStyle.PositionBottomIsPercent = false;
}

// The whole trimmed text must be one of the names, in any case. The latin names share the kinds of
// the alpha ones. AKind is untouched when nothing matches, which lets the shorthand parser try one
// word after another.
bool TryParseCssListStyleType(std::u16string_view AValue, THtmlListStyleType& AKind) {
  static constexpr std::pair<u16string_view, THtmlListStyleType> kKinds[] = {
      {u"disc", mlstDisc},
      {u"circle", mlstCircle},
      {u"square", mlstSquare},
      {u"decimal", mlstDecimal},
      {u"decimal-leading-zero", mlstDecimalLeadingZero},
      {u"lower-alpha", mlstLowerAlpha},
      {u"lower-latin", mlstLowerAlpha},
      {u"upper-alpha", mlstUpperAlpha},
      {u"upper-latin", mlstUpperAlpha},
      {u"lower-roman", mlstLowerRoman},
      {u"upper-roman", mlstUpperRoman},
      {u"none", mlstNone}};
  const u16string t = Lower(Trim(AValue));
  for (const auto& [name, kind] : kKinds)
    if (t == name) {
      AKind = kind;
      return true;
    }
  return false;
}

bool TryParseCssListStyleShorthand(std::u16string_view AValue, THtmlListStyleType& AKind) {
  u16string t = Lower(Trim(AValue));
  // The split below knows just the space character, so tabs are turned into spaces first. In
  // "inside square" the first word is no type and the second one decides.
  std::replace(t.begin(), t.end(), u'\t', u' ');
  for (const u16string& piece : SplitSpaces(t))
    if (TryParseCssListStyleType(piece, AKind)) return true;
  return false;
}

// ---- transforms, clipping, filters --------------------------------------------------------

float ParseCssAngleDeg(std::u16string_view AText, float ADefault) {
  // Converts to degrees: "100grad" gives 90 and "0.25turn" gives 90. A number without a unit is
  // taken as degrees. In the table "grad" has to stand before "rad", since each text ending in
  // "grad" also ends in "rad".
  const u16string v = CleanLower(AText);
  if (v.empty()) return ADefault;
  static constexpr std::pair<u16string_view, double> kUnits[] = {
      {u"grad", 0.9}, {u"turn", 360}, {u"deg", 1}, {u"rad", 57.29577951308232}};
  for (const auto& [suffix, factor] : kUnits) {
    if (!EndsWith(v, suffix)) continue;
    const u16string_view num = u16string_view(v).substr(0, v.size() - suffix.size());
    // ADefault is in degrees already, so it is passed on just for "deg". With another unit it
    // would be multiplied by the factor, so an unreadable number counts as 0 there.
    const double a = ParseCssLengthPx(num, factor == 1 ? ADefault : 0.0f) * factor;
    return Finite(a) ? static_cast<float>(a) : ADefault;
  }
  return ParseCssLengthPx(v, ADefault);
}

bool TryParseCssTransform(std::u16string_view AValue, float& ATranslateX, float& ATranslateY, float& AScaleX,
                          float& AScaleY, float& ARotationDeg, float& ASkewXDeg, float& ASkewYDeg) {
  // The outputs start as the identity and are written again only after all functions have been
  // read. "none" and a result too large for a float therefore return false with the identity in
  // place.
  ATranslateX = ATranslateY = 0;
  AScaleX = AScaleY = 1;
  ARotationDeg = ASkewXDeg = ASkewYDeg = 0;
  const u16string v = Lower(CleanCssValue(AValue));
  if (v.empty() || v == u"none") return false;
  // Folded in 64 bits; the result must fit 32-bit floats.
  double tx = 0, ty = 0, sx = 1, sy = 1, rot = 0, kx = 0, ky = 0;
  // These three readers fix the neutral value of an unreadable argument: 0 for a length or an
  // angle, which are added, and 1 for a factor, which is multiplied.
  const auto len = [](const u16string& a) { return static_cast<double>(ParseCssLength(a, 0, 0, 0)); };
  const auto factor = [](const u16string& a) { return static_cast<double>(ParseCssLengthPx(a, 1)); };
  const auto angle = [](const u16string& a) { return static_cast<double>(ParseCssAngleDeg(a, 0)); };
  // Folds all functions into one value of each kind: translations and angles are added up and
  // factors multiplied, without regard to their order. "translate(10px, 5px) scale(2) scale(3)"
  // gives 10, 5 and a scale of 6 on both axes.
  for (const TMatch& m : TCachedRegEx::Matches(WellFormed(v), kTransformFunction, roIgnoreCase | roWellFormed)) {
    if (m.Groups.size() < 3) continue;
    const u16string name = Lower(Trim(m.Groups[1].Value));
    std::vector<u16string> args = SplitAt(m.Groups[2].Value, [](char16_t c) { return c == u','; });
    // With no comma in the arguments they may be separated by spaces, as in "translate(10px 5px)".
    // Empty parentheses leave no argument, and the function is skipped below.
    if (args.size() == 1) args = SplitSpaces(m.Groups[2].Value);
    for (u16string& a : args) a = u16string(Trim(a));
    if (args.empty()) continue;
    const size_t n = args.size();
    if (name == u"translatex") tx += len(args[0]);
    else if (name == u"translatey") ty += len(args[0]);
    else if (name == u"translate" || name == u"translate3d") {
      tx += len(args[0]);
      if (n > 1) ty += len(args[1]);
    } else if (name == u"scale") {
      sx *= factor(args[0]);
      // A single factor applies to both axes. With translate and skew, in contrast, a missing
      // second argument leaves the y value as it is.
      sy *= factor(n > 1 ? args[1] : args[0]);
    } else if (name == u"scalex") sx *= factor(args[0]);
    else if (name == u"scaley") sy *= factor(args[0]);
    else if (name == u"scale3d") {
      sx *= factor(args[0]);
      if (n > 1) sy *= factor(args[1]);
    } else if (name == u"rotate" || name == u"rotatez") rot += angle(args[0]);
    else if (name == u"skewx") kx += angle(args[0]);
    else if (name == u"skewy") ky += angle(args[0]);
    else if (name == u"skew") {
      kx += angle(args[0]);
      if (n > 1) ky += angle(args[1]);
    } else if ((name == u"matrix" && n >= 6) || (name == u"matrix3d" && n >= 16)) {
      // A matrix3d is listed column by column, so the entries for the plane are 0, 1, 4 and 5, and
      // the translation is at 12 and 13. In the six-value form the same quantities are the
      // arguments 0 to 5 in order.
      const bool m3 = name == u"matrix3d";
      const double a = ParseCssLengthPx(args[0], 1), b = ParseCssLengthPx(args[1], 0);
      const double c = ParseCssLengthPx(args[m3 ? 4 : 2], 0), d = ParseCssLengthPx(args[m3 ? 5 : 3], 1);
      tx += len(args[m3 ? 12 : 4]);
      ty += len(args[m3 ? 13 : 5]);
      // The length of each column is the scale of its axis, and the direction of the first column
      // is the rotation. "matrix(0, 2, -2, 0, 10, 0)" gives a scale of 2 on both axes, a rotation
      // of 90 degrees and 10 px along x. A column of almost no length leaves the scale alone.
      const double msx = std::hypot(a, b), msy = std::hypot(c, d);
      if (msx > 0.001) sx *= msx;
      if (msy > 0.001) sy *= msy;
      rot += std::atan2(b, a) * 57.29577951308232;
    }
  }
  for (const double x : {tx, ty, sx, sy, rot, kx, ky})
    if (!Finite(x)) return false;
  ATranslateX = static_cast<float>(tx);
  ATranslateY = static_cast<float>(ty);
  AScaleX = static_cast<float>(sx);
  AScaleY = static_cast<float>(sy);
  ARotationDeg = static_cast<float>(rot);
  ASkewXDeg = static_cast<float>(kx);
  ASkewYDeg = static_cast<float>(ky);
  // True means that the transform differs visibly from the identity. A tiny one returns false even
  // though its values have been written to the outputs.
  return std::fabs(tx) > 0.01 || std::fabs(ty) > 0.01 || std::fabs(sx - 1) > 0.001 || std::fabs(sy - 1) > 0.001 ||
         std::fabs(rot) > 0.01 || std::fabs(kx) > 0.01 || std::fabs(ky) > 0.01;
}

bool ParseCssOriginComponent(std::u16string_view AText, bool AHorizontal, float& AValue, bool& AIsPercent) {
  const u16string v = CleanLower(AText);
  if (v.empty()) return false;
  const u16string_view low = AHorizontal ? u"left" : u"top", high = AHorizontal ? u"right" : u"bottom";
  if (v == low || v == u"center" || v == high) {
    // The words are positions along the axis in percent: 0 for left or top, 50 for center and 100
    // for right or bottom. A word of the other axis is not recognised here, so callers put the
    // components in order first.
    AValue = v == low ? 0.0f : v == high ? 100.0f : 50.0f;
    AIsPercent = true;
  } else if (Contains(v, u'%')) {
    AValue = LeadingNumber(v, 50);
    AIsPercent = true;
  } else {
    AValue = ParseCssLength(v, 0, 0, 0);
    AIsPercent = false;
  }
  return true;
}

bool TryParseCssTransformOrigin(std::u16string_view AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent) {
  // The middle of the box is the starting value and also what remains for y if a single horizontal
  // component is given.
  AX = AY = 50;
  AXIsPercent = AYIsPercent = true;
  u16string v = CleanCssValue(AValue);
  // Commas are allowed between the components, so they are treated as spaces.
  std::replace(v.begin(), v.end(), u',', u' ');
  const std::vector<u16string> p = SplitSpaces(v);
  if (p.empty()) return false;
  const auto vertical = [](const u16string& s) { return AsciiMatchText(s, {u"top", u"bottom"}); };
  // A lone "top" or "bottom" belongs to y, and x becomes the center. The plain "&" here and below
  // makes both calls run, so that both outputs are written.
  if (p.size() == 1 && vertical(p[0]))
    return ParseCssOriginComponent(u"center", true, AX, AXIsPercent) & ParseCssOriginComponent(p[0], false, AY, AYIsPercent);
  // "top left" names the vertical edge first, so the components change places. In any other order
  // the first one is x and the second one y.
  if (p.size() >= 2 && vertical(p[0]) && AsciiMatchText(p[1], {u"left", u"right"}))
    return ParseCssOriginComponent(p[1], true, AX, AXIsPercent) & ParseCssOriginComponent(p[0], false, AY, AYIsPercent);
  if (!ParseCssOriginComponent(p[0], true, AX, AXIsPercent)) return false;
  return p.size() < 2 || ParseCssOriginComponent(p[1], false, AY, AYIsPercent);
}

// Fails on empty text alone. The flag tells whether AValue is a percentage or pixels, and each
// side of an inset may have a different kind.
bool ParseCssInsetLength(std::u16string_view AText, float& AValue, bool& AIsPercent) {
  const u16string v = CleanLower(AText);
  if (v.empty()) return false;
  AIsPercent = Contains(v, u'%');
  AValue = AIsPercent ? LeadingNumber(v, 0) : ParseCssLength(v, 0, 0, 0);
  return true;
}

bool TryParseCssClipPathInset(std::u16string_view AValue, float& ATop, float& ARight, float& ABottom, float& ALeft,
                              bool& ATopIsPercent, bool& ARightIsPercent, bool& ABottomIsPercent, bool& ALeftIsPercent) {
  const auto reset = [&] {
    ATop = ARight = ABottom = ALeft = 0;
    ATopIsPercent = ARightIsPercent = ABottomIsPercent = ALeftIsPercent = false;
  };
  reset();
  const u16string v = CleanLower(AValue);
  if (!StartsWith(v, u"inset(") || !EndsWith(v, u")")) return false;
  // "inset(" takes 6 characters and the closing parenthesis one. "inset(10px)" has 11, so the 4
  // from position 6 on are "10px".
  u16string_view inner = Trim(u16string_view(v).substr(6, v.size() - 7));
  // Corner radii after "round" are not kept: "inset(10px round 4px)" is read as 10 px on each
  // side.
  const size_t round = inner.find(u" round ");
  if (round != u16string_view::npos) inner = Trim(inner.substr(0, round));
  const std::vector<u16string> p = SplitWhite(inner);
  if (p.empty()) return false;
  const auto sides = BoxSides(p);
  if (ParseCssInsetLength(sides[0], ATop, ATopIsPercent) && ParseCssInsetLength(sides[1], ARight, ARightIsPercent) &&
      ParseCssInsetLength(sides[2], ABottom, ABottomIsPercent) && ParseCssInsetLength(sides[3], ALeft, ALeftIsPercent))
    return true;
  // Sides before the failing one have been written already, so all of them go back to 0 and the
  // caller does not get half a result.
  reset();
  return false;
}

bool TryParseCssFilter(std::u16string_view AValue, float& ABlurPx, float& ABrightness, float& AGrayscale) {
  // Starts from the neutral filter, which stays in the outputs when the value is "none" or
  // unreadable.
  ABlurPx = 0;
  ABrightness = 1;
  AGrayscale = 0;
  const u16string v = Lower(CleanCssValue(AValue));
  if (v.empty() || v == u"none") return false;
  double blur = 0, brightness = 1, gray = 0;
  // Repeated functions add up: blurs and grayscale amounts are added, brightness factors
  // multiplied. "blur(2px) blur(3px)" gives 5 px, and "brightness(50%) brightness(50%)" gives
  // 0.25. The first argument of each function is the one read.
  for (const TMatch& m : TCachedRegEx::Matches(WellFormed(v), kFilterFunction, roIgnoreCase | roWellFormed)) {
    if (m.Groups.size() < 3) continue;
    const u16string name = Lower(Trim(m.Groups[1].Value));
    const std::vector<u16string> args = SplitAt(m.Groups[2].Value, [](char16_t c) { return c == u','; });
    if (args.empty()) continue;
    const u16string a(Trim(args[0]));
    // Percentages are divided by 100, so "50%" and "0.5" mean the same. Each brightness factor is
    // held between 0 and 8. The gray sum is held between 0 and 1 in each round, which is why it
    // needs no check for size afterwards.
    const bool pct = Contains(a, u'%');
    if (name == u"blur") blur += std::max(0.0f, ParseCssLength(a, 0, 0, 0));
    else if (name == u"brightness")
      brightness *= std::clamp(pct ? LeadingNumber(a, 100) / 100.0 : ParseCssLengthPx(a, 1), 0.0, 8.0);
    else if (name == u"grayscale")
      gray = std::clamp(gray + (pct ? LeadingNumber(a, 0) / 100.0 : ParseCssLengthPx(a, 0)), 0.0, 1.0);
  }
  // Many blurs or brightness factors together can pass what a float holds: unreadable.
  if (!Finite(blur) || !Finite(brightness)) return false;
  ABlurPx = static_cast<float>(blur);
  ABrightness = static_cast<float>(brightness);
  AGrayscale = static_cast<float>(gray);
  // A filter that changes next to nothing returns false, although its values have been written.
  // This includes factors that cancel out, as in "brightness(2) brightness(0.5)".
  return blur > 0.01 || std::fabs(brightness - 1) > 0.001 || gray > 0.001;
}
