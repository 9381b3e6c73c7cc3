// CSS values: lengths, numbers, calc(), min(), max(), clamp(), custom properties and var(), the
// screen size, table display kinds; colours and linear gradients.
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/css/uHtmlViewerCssText.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "platform/rtl/zefRtl.Hsl.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Screen.h"

namespace {

using std::u16string;
using std::u16string_view;

// The length of the number at the start of AText ([-+]? then digits with a "." or "," and more
// digits, or such a fraction alone), 0 without one. Every length of every style goes through here:
// scanned by hand, not by a regular expression.
size_t CssNumberPrefixLength(u16string_view AText) {
  const auto digit = [AText](size_t k) { return k < AText.size() && AText[k] >= u'0' && AText[k] <= u'9'; };
  // A point or comma counts only with a digit behind it: "12." gives 1 digit pair of length 2,
  // ".5" also gives 2, and "-1.5em" gives 4. An exponent is not read, so that "2em" ends after the
  // 2 and leaves "em" as the unit.
  const auto fraction = [&](size_t k) { return k < AText.size() && (AText[k] == u'.' || AText[k] == u',') && digit(k + 1); };
  size_t i = 0;
  if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) ++i;
  if (!digit(i) && !fraction(i)) return 0;
  while (digit(i)) ++i;
  // Taken once only, so a second point ends the number: "1.2.3" gives 3.
  if (fraction(i))
    for (++i; digit(i);) ++i;
  return i;
}

bool IsCssRegExSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
// Finds a colour whose last argument is 0, 0.0, 0.00 and so on. The closing parenthesis has to
// follow at once, so an alpha of 0.5 does not match.
const u16string kZeroAlpha = u"rgba\\s*\\([^)]*,\\s*0(?:\\.0+)?\\s*\\)";
// These patterns only find a candidate in a longer text. They accept 5 or 7 digits as well, which
// TryParseCssHexColor refuses later.
const u16string kHexLower = u"#[0-9a-f]{3,8}";
const u16string kHexAnyCase = u"#[0-9a-fA-F]{3,8}";
const u16string kRgbFunction = u"rgba?\\s*\\([^\\)]+\\)";
const u16string kHslFunction = u"hsla?\\s*\\([^\\)]+\\)";
// Bound to the start of the item. The bare word comes last, because it would otherwise take just
// "rgb" from "rgb(1, 2, 3)". A direction such as "to right" matches with the word "to", which then
// fails as a colour; "90deg" does not match at all.
const u16string kStopColor = u"^\\s*(#[0-9a-fA-F]{3,8}|rgba?\\s*\\([^\\)]+\\)|hsla?\\s*\\([^\\)]+\\)|[a-zA-Z]+)";
const u16string kStopPosition = u"([-+]?(?:\\d+(?:[.,]\\d+)?|[.,]\\d+))\\s*%";

using zef::html::css_text::Lower;

using zef::html::css_text::Trim;
using zef::html::css_text::IsCssSpace;
using zef::html::css_text::IsQuote;
using zef::html::css_text::StartsWith;
using zef::html::css_text::EndsWith;
using zef::html::css_text::Contains;


// A 64-bit result stored as a 32-bit float, or the default when a float cannot hold it.
float ToFloat(double AValue, float ADefault) {
  // The range is tested before the cast, as C++ does not define the conversion of a double that
  // lies beyond what a float can represent.
  if (!std::isfinite(AValue) || std::fabs(AValue) > FLT_MAX) return ADefault;
  return static_cast<float>(AValue);
}

// The invariant number syntax: sign, digits with one optional point, optional exponent. No
// "inf", "nan" or hexadecimal form; a value beyond the 32-bit float range fails.
bool ParseInvariant(u16string_view AText, double& AValue) {
  const u16string_view t = Trim(AText);
  // Far more digits than a float can tell apart: garbage, not a number.
  if (t.empty() || t.size() > 4096) return false;
  // A narrow copy, because from_chars reads char. It also rejects a leading "+", which is why only
  // a minus sign is copied. AValue is not written until everything has succeeded.
  std::string a;
  a.reserve(t.size());
  size_t i = 0;
  if (t[0] == u'+' || t[0] == u'-') {
    if (t[0] == u'-') a += '-';
    ++i;
  }
  size_t digits = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) a += static_cast<char>(t[i]);
  if (i < t.size() && t[i] == u'.') {
    a += '.';
    for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) a += static_cast<char>(t[i]);
  }
  // Digits on either side of the point are enough, so ".5" is read, while a lone sign or point is
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    a += 'e';
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) a += static_cast<char>(t[i++]);
    size_t exp = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++exp) a += static_cast<char>(t[i]);
    // An exponent letter needs digits after it: "1.5e2" gives 150, "1e" fails.
    if (exp == 0) return false;
  }
  // Nothing may follow the number. "16px" fails here, so callers cut the number out first, mostly
  // with ExtractCssNumberText.
  if (i != t.size()) return false;
  double v = 0;
  // Out of the double range either way (also a vanishing magnitude) counts as unreadable.
  const auto r = std::from_chars(a.data(), a.data() + a.size(), v);
  if (r.ec != std::errc() || r.ptr != a.data() + a.size()) return false;
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  AValue = v;
  return true;
}

// Counts the min(), max() and clamp() calls open on this thread. Their recursion runs through
// public functions such as ParseCssLength, which have no parameter for a depth, so the count is
// kept beside them.
thread_local int32_t tFunctionDepth = 0;

// Raises the count for as long as the object lives, so each return path lowers it again. The
// object counts itself: a depth equal to kCssFunctionMaxDepth is still allowed, the next one is
// not.
struct TFunctionDepth {
  TFunctionDepth() { ++tFunctionDepth; }
  ~TFunctionDepth() { --tFunctionDepth; }
  bool TooDeep() const { return tFunctionDepth > kCssFunctionMaxDepth; }
};

// One scanner for the three splitters: ASeparator 0 splits at whitespace. A part is the stretch
// of the text since the last split, taken whole.
std::vector<u16string> Scan(u16string_view AText, char16_t ASeparator, bool ASlashAsToken) {
  std::vector<u16string> out;
  if (Trim(AText).empty()) return out;
  char16_t quote = 0;
  int64_t depth = 0;
  size_t start = 0;
  // Cuts the part that ends before AEnd, trims it and drops it when empty, then starts again one
  // unit later, behind the separator. "a, ,b" gives "a" and "b".
  const auto flush = [&](size_t AEnd) {
    const u16string_view t = Trim(AText.substr(start, AEnd - start));
    if (!t.empty()) out.emplace_back(t);
    start = AEnd + 1;
  };
  // The units below 64 any branch below reads: the others, all but the separator, pass by.
  uint64_t marks = (uint64_t{1} << u'"') | (uint64_t{1} << u'\'') | (uint64_t{1} << u'(') | (uint64_t{1} << u')');
  // One bit for each unit that matters, so that ordinary text costs a single test. The separators
  // used here, ";" at 59 and "," at 44, fit below 64; a higher one is compared directly in the
  // loop.
  if (ASeparator == 0) {
    for (const char16_t space : {u'\t', u'\n', u'\r', u' '}) marks |= uint64_t{1} << space;
  } else if (ASeparator < 64) {
    marks |= uint64_t{1} << ASeparator;
  }
  if (ASlashAsToken) marks |= uint64_t{1} << u'/';
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c < 64 ? ((marks >> c) & 1) == 0 : c != ASeparator || ASeparator == 0) continue;
    // Inside quotes only the same quote counts, so a ";" or "(" in a quoted URL splits nothing. A
    // quote that is never closed makes the rest of the text one part.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // A stray ")" must not bring the depth below 0, because separators count only at exactly 0
      // and none after it would split any more.
      if (depth > 0) --depth;
    } else if (depth == 0 && (ASeparator ? c == ASeparator : IsCssSpace(c))) {
      flush(i);
    } else if (depth == 0 && ASlashAsToken && c == u'/') {
      // Ends the part before the slash and then adds the slash itself: "10px/1.5" gives "10px",
      // "/" and "1.5".
      flush(i);
      out.emplace_back(u"/");
    }
  }
  flush(AText.size());
  return out;
}

// The position of the parenthesis that closes the one before AFrom, quotes not considered.
size_t FindClosing(u16string_view AText, size_t AFrom) {
  // Starts at 1 for the parenthesis the caller has already passed. In "var(--a)" AFrom is 4 and
  // the answer is 7. Without a closing parenthesis the answer is kHtmlNoPosition, which callers
  // must test before using it as an index.
  int64_t depth = 1;
  for (size_t i = AFrom; i < AText.size(); ++i) {
    if (AText[i] == u'(') ++depth;
    else if (AText[i] == u')' && --depth == 0) return i;
  }
  return kHtmlNoPosition;
}

// The calc() walk shared by lengths and percentages: ATerm is called per non-empty term with
// its sign and answers false to end the walk as failed.
template <typename F>
bool WalkCalcTerms(u16string_view AInner, F ATerm) {
  u16string buf;
  float sign = 1;
  // Hands over the collected term with the sign that stood before it. An empty term is skipped, so
  // a leading sign does no harm: "-5px + 20px" arrives as 5px with -1 and 20px with +1.
  const auto take = [&]() -> bool {
    const u16string_view t = Trim(buf);
    bool ok = true;
    if (!t.empty()) ok = ATerm(t, sign);
    buf.clear();
    return ok;
  };
  for (const char16_t c : AInner) {
    if (c == u'+' || c == u'-') {
      if (!take()) return false;
      sign = c == u'+' ? 1.0f : -1.0f;
    } else {
      buf += c;
    }
  }
  return take();
}

// calc() with products, quotients and parentheses (nested calc( reads as a parenthesis): a
// recursive descent over sums of products of factors. A factor is a number, a length (its number,
// units not converted, as in a plain sum) or a percentage of the base. Sums take like with like, a
// product needs a plain number on one side, a quotient a non-zero plain number on the right; any
// other text, a depth past 32 or a result a float cannot hold fails the whole expression.
class TCalcProductParser {
 public:
  // Keeps only a view of the text, so the caller's string has to outlive the parser. The text must
  // already be in lower case, since units and "calc(" are compared that way; CalcInner sees to
  // that.
  TCalcProductParser(u16string_view AText, float APercentBase, bool APercentsOnly)
      : Text(AText), PercentBase(APercentBase), PercentsOnly(APercentsOnly) {}

  bool Evaluate(double& AValue) {
    TValue v;
    if (!Sum(v, 0)) return false;
    Skip();
    // The whole text must be used up and the result must be a length or a percentage: "2*3px"
    // gives 6, while "2*3" is a plain number and fails. AValue is written on success only, and
    // then fits a float.
    if (Pos != Text.size() || v.Number || !std::isfinite(v.Amount) || std::fabs(v.Amount) > FLT_MAX) return false;
    AValue = v.Amount;
    return true;
  }

 private:
  struct TValue {
    // A percentage is stored here already as a share of the base, so from then on it adds up with
    // lengths.
    double Amount = 0;
    bool Number = true;  // a plain number, not a length or percentage
  };

  void Skip() {
    while (Pos < Text.size() && IsCssSpace(Text[Pos])) ++Pos;
  }

  // Product has consumed every "*" and "/" before the loop looks for a sign, which gives products
  // their precedence. With a base of 400, "(100% - 20px) / 2" becomes 400, then 380, then 190. The
  // depth is passed on unchanged and grows only inside parentheses.
  bool Sum(TValue& AValue, int ADepth) {
    if (!Product(AValue, ADepth)) return false;
    for (;;) {
      Skip();
      if (Pos >= Text.size() || (Text[Pos] != u'+' && Text[Pos] != u'-')) return true;
      const bool minus = Text[Pos++] == u'-';
      TValue r;
      // Both sides must be of one kind: "10px + 5" fails and does not count the 5 as pixels.
      if (!Product(r, ADepth) || r.Number != AValue.Number) return false;
      AValue.Amount += minus ? -r.Amount : r.Amount;
    }
  }

  bool Product(TValue& AValue, int ADepth) {
    if (!Factor(AValue, ADepth)) return false;
    for (;;) {
      Skip();
      if (Pos >= Text.size() || (Text[Pos] != u'*' && Text[Pos] != u'/')) return true;
      const bool divide = Text[Pos++] == u'/';
      TValue r;
      if (!Factor(r, ADepth)) return false;
      if (divide) {
        // Dividing by a length has no meaning here, and a zero divisor is caught before the
        // division.
        if (!r.Number || r.Amount == 0) return false;
        AValue.Amount /= r.Amount;
      } else {
        if (!r.Number && !AValue.Number) return false;
        AValue.Amount *= r.Amount;
        // The product remains a plain number only when both sides were; once a length takes part,
        // the result is a length.
        AValue.Number = AValue.Number && r.Number;
      }
      if (!std::isfinite(AValue.Amount)) return false;
    }
  }

  bool Factor(TValue& AValue, int ADepth) {
    Skip();
    // The depth limit also bounds the recursion, which would otherwise grow with each "(" in the
    // text.
    if (Pos >= Text.size() || ADepth >= 32) return false;
    const u16string_view rest = Text.substr(Pos);
    // The number of characters that open a group: 1 for "(", 5 for "calc(", 0 when a number has to
    // follow.
    const size_t open = rest[0] == u'(' ? 1 : StartsWith(rest, u"calc(") ? 5 : 0;
    if (open > 0) {
      Pos += open;
      if (!Sum(AValue, ADepth + 1)) return false;
      Skip();
      if (Pos >= Text.size() || Text[Pos] != u')') return false;
      ++Pos;
      return true;
    }
    bool negative = false;
    if (rest[0] == u'-' || rest[0] == u'+') {
      // A sign belongs to the number only when a digit or point follows at once.
      negative = rest[0] == u'-';
      if (rest.size() < 2 || !(rest[1] == u'.' || (rest[1] >= u'0' && rest[1] <= u'9'))) return false;
      ++Pos;
    }
    const size_t length = CssNumberPrefixLength(Text.substr(Pos));
    if (length == 0) return false;
    double n = 0;
    u16string number(Text.substr(Pos, length));
    // Brings the number into the form ParseInvariant accepts: ",5" becomes ".5" and then "0.5".
    std::replace(number.begin(), number.end(), u',', u'.');
    if (!number.empty() && number[0] == u'.') number.insert(number.begin(), u'0');
    if (!ParseInvariant(number, n)) return false;
    Pos += length;
    size_t unit = Pos;
    while (unit < Text.size() && ((Text[unit] >= u'a' && Text[unit] <= u'z') || Text[unit] == u'%')) ++unit;
    const u16string_view u = Text.substr(Pos, unit - Pos);
    Pos = unit;
    AValue.Amount = negative ? -n : n;
    AValue.Number = u.empty();
    if (u == u"%") {
      // A base of 0 or less means that none is known. The expression fails, and the caller falls
      // back to its default instead of a share of nothing.
      if (PercentBase <= 0) return false;
      AValue.Amount = PercentBase * AValue.Amount / 100.0;
    } else if (!u.empty() && PercentsOnly) {
      // Percentage results cannot hold pixels, so one length term makes the whole expression fail.
      return false;
    }
    return true;
  }

  u16string_view Text;
  size_t Pos = 0;
  double PercentBase;
  bool PercentsOnly;
};

// Whether calc() text needs the product parser: it holds a product, a quotient or a parenthesis.
bool NeedsCalcProducts(u16string_view AInner) {
  for (const char16_t c : AInner)
    if (c == u'*' || c == u'/' || c == u'(') return true;
  return false;
}

// The text between "calc(" and the final ")", or false.
bool CalcInner(u16string_view AValue, u16string& AInner) {
  const u16string v = Lower(Trim(AValue));
  if (!StartsWith(v, u"calc(") || !EndsWith(v, u")")) return false;
  // Drops the 5 characters of "calc(" and the last one: "calc(1px)" has 9 and leaves 3. The two
  // tests above need at least 6 characters to pass, so the subtraction cannot go below zero.
  AInner = u16string(Trim(u16string_view(v).substr(5, v.size() - 6)));
  return true;
}

// The characters written so far, shared by reference across all levels of one resolution. Each
// text may be within its own limit while nested properties repeat one another many times; this
// total stops that.
struct TVarWork {
  size_t Written = 0;
};

// Replaces the first var() on each pass, 8 at most on a level; what is left after that stays as
// written. A replacement that holds var() itself is resolved one level deeper before it is put in.
// On false AText may be partly replaced, so the caller has to restore it.
bool ResolveLevel(u16string& AText, const THtmlResolvedStyle& AStyle, int32_t ADepth, TVarWork& AWork) {
  for (int pass = 0; pass < 8; ++pass) {
    const size_t at = AsciiPosText(u"var(", AText);
    if (at == kHtmlNoPosition) break;
    const size_t close = FindClosing(AText, at + 4);
    if (close == kHtmlNoPosition) break;
    // This view, and the name and fallback cut from it, point into AText. They must not be used
    // after the new text is moved into AText at the end of the pass.
    const u16string_view arg = Trim(u16string_view(AText).substr(at + 4, close - at - 4));
    // Only a comma outside parentheses starts the fallback: in "var(--a, rgb(1, 2, 3))" it is the
    // whole "rgb(1, 2, 3)".
    const size_t comma = FindTopLevelComma(arg);
    const u16string_view name = Trim(comma == kHtmlNoPosition ? arg : arg.substr(0, comma));
    const u16string_view fallback = comma == kHtmlNoPosition ? u16string_view() : Trim(arg.substr(comma + 1));
    u16string repl;
    // A property that is not set takes the fallback, and without one the var() is replaced by
    // nothing.
    if (!TryGetCssCustomProperty(AStyle, name, repl)) repl = u16string(fallback);
    if (AsciiPosText(u"var(", repl) != kHtmlNoPosition) {
      // A property that refers to itself, directly or by way of others, ends here, as each round
      // goes one level deeper.
      if (ADepth >= kCssVarMaxDepth) return false;
      if (!ResolveLevel(repl, AStyle, ADepth + 1, AWork)) return false;
    }
    // The text before the var(), the replacement and the text after it, measured before anything
    // is allocated. For "1px var(--a) 2px" with "red" that is 4 + 3 + 4 = 11.
    const size_t size = at + repl.size() + (AText.size() - close - 1);
    AWork.Written += size;
    if (size > kCssVarMaxLength || AWork.Written > kCssVarMaxWork) return false;
    u16string next;
    next.reserve(size);
    next.append(AText, 0, at).append(repl).append(AText, close + 1, u16string::npos);
    AText = std::move(next);
  }
  return true;
}

struct TNamedColor {
  const char16_t* Name;
  TAlphaColor Color;
};

// The entries must stay sorted by name, in lower case and by code unit, because
// TryParseCssNamedColor finds them by binary search.
constexpr TNamedColor kNamedColors[] = {
#include "htmlviewer/css/uHtmlViewerStyles.Colors.inc"
};

struct TSystemColor {
  u16string_view Name;
  TAlphaColor Color;
};

// Searched from start to end, so the order is free. Colours are written as alpha, red, green, blue
// from the highest byte down.
constexpr TSystemColor kSystemColors[] = {
    {u"windowtext", 0xFF000000},  {u"canvastext", 0xFF000000},   {u"buttontext", 0xFF000000},
    {u"fieldtext", 0xFF000000},   {u"menutext", 0xFF000000},     {u"window", 0xFFFFFFFF},
    {u"canvas", 0xFFFFFFFF},      {u"field", 0xFFFFFFFF},        {u"highlighttext", 0xFFFFFFFF},
    {u"buttonface", 0xFFF0F0F0},  {u"buttonshadow", 0xFF767676}, {u"buttonborder", 0xFF767676},
    {u"graytext", 0xFF808080},    {u"highlight", 0xFF3399FF},    {u"linktext", 0xFF0000EE},
    {u"hotlight", 0xFF0000EE},    {u"visitedtext", 0xFF551A8B},  {u"activetext", 0xFFFF0000},
};

// The order decides: the first name of this list found anywhere in the gradient wins, not the
// first one in the gradient. "linear-gradient(red, white)" gives white.
constexpr u16string_view kGradientFallbackNames[] = {
    u"white", u"black", u"red",    u"green",  u"blue",   u"gray", u"grey", u"silver",  u"maroon",
    u"navy",  u"teal",  u"purple", u"orange", u"yellow", u"lime", u"aqua", u"fuchsia"};

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

uint8_t ClampByte(double v) {
  // Rounds first and clamps afterwards, so 300 gives 255 and -3 gives 0 instead of wrapping round
  // in the byte.
  const int64_t r = RoundHalfEven(v);
  return static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
}

// Brings degrees into [0, 360).
float NormalizeDegrees(double a) {
  // The floor also handles negative angles: for -90 it is -1, which gives -90 + 360 = 270.
  a -= 360.0 * std::floor(a / 360.0);
  const float f = static_cast<float>(a);
  // A double just below 360 can round up to 360 as a float; that is the same direction as 0 and is
  // brought back into the range.
  return (f >= 360.0f || f < 0.0f) ? 0.0f : f;
}

}  // namespace

// ---- values -------------------------------------------------------------------------------

std::u16string CleanCssValue(std::u16string_view AValue) {
  const u16string_view t = Trim(AValue);
  // Most values hold no "!important" to cut: only the quotes round a whole value go.
  if (t.find(u'!') == u16string_view::npos) {
    u16string_view r = t;
    // Removed only as a pair of the same kind, so a lone quote or two different ones stay. The
    // size test keeps a single quote from counting as both ends.
    if (r.size() >= 2 && IsQuote(r.front()) && r.front() == r.back()) r = Trim(r.substr(1, r.size() - 2));
    return u16string(r);
  }
  u16string out;
  out.reserve(t.size());
  for (size_t from = 0;;) {
    const size_t at = AsciiPosText(u"!important", t, from);
    if (at == kHtmlNoPosition) {
      out.append(t.substr(from));
      break;
    }
    out.append(t.substr(from, at - from));
    // 10 is the length of "!important". The loop goes on behind it, so repeated marks are cut too,
    // and a value with some other "!" comes through whole.
    from = at + 10;
  }
  // Trimmed again, because "red !important" leaves a blank after "red"; the quotes can be
  // recognised only after that.
  u16string_view r = Trim(out);
  if (r.size() >= 2 && IsQuote(r.front()) && r.front() == r.back()) r = Trim(r.substr(1, r.size() - 2));
  return u16string(r);
}

// Parts at ADelimiter outside quotes and parentheses, each trimmed, empty ones dropped.
std::vector<std::u16string> SplitCssTopLevel(std::u16string_view AText, char16_t ADelimiter) {
  // Scan would take a delimiter of 0 as white space, so it is handled apart: the whole text is one
  // part, or none when it is blank.
  if (ADelimiter == 0) {
    const u16string_view t = Trim(AText);
    return t.empty() ? std::vector<u16string>() : std::vector<u16string>{u16string(t)};
  }
  return Scan(AText, ADelimiter, false);
}

std::vector<std::u16string> SplitCssDeclarations(std::u16string_view AText) { return Scan(AText, u';', false); }

std::vector<std::u16string> SplitCssCommaList(std::u16string_view AText) { return Scan(AText, u',', false); }

std::vector<std::u16string> SplitCssValueTokens(std::u16string_view AText, bool ASlashAsToken) {
  return Scan(AText, 0, ASlashAsToken);
}

bool HasCssDeclaration(std::u16string_view ADeclarations, std::u16string_view AProperty) {
  const u16string want = Lower(Trim(AProperty));
  if (want.empty() || Trim(ADeclarations).empty()) return false;
  // A declaration's name is a stretch of the text: without the name anywhere there is nothing to
  // split (style resolution asks this of every element's style attribute, mostly in vain).
  if (!AsciiContainsText(ADeclarations, want)) return false;
  // Finding the name somewhere is not enough, since "color" also occurs in "border-color" or in a
  // value. Only the text before the first colon of a declaration is compared.
  for (const u16string& item : SplitCssDeclarations(ADeclarations)) {
    const size_t colon = item.find(u':');
    if (colon == u16string::npos) continue;
    if (Lower(Trim(u16string_view(item).substr(0, colon))) == want) return true;
  }
  return false;
}

// Returns the leading number in the form ParseInvariant reads: ",5em" gives "0.5", "-.5em" gives
// "-0.5". A value that does not start with a number, such as "auto", gives an empty text, which
// callers use as the sign that there is none.
std::u16string ExtractCssNumberText(std::u16string_view AValue) {
  const u16string clean = CleanCssValue(AValue);
  size_t start = 0;
  while (start < clean.size() && IsCssRegExSpace(clean[start])) ++start;
  const size_t length = CssNumberPrefixLength(u16string_view(clean).substr(start));
  if (length == 0) return u16string();
  u16string t(clean, start, length);
  std::replace(t.begin(), t.end(), u',', u'.');
  if (!t.empty() && t[0] == u'.') t.insert(t.begin(), u'0');
  else if (t.size() >= 2 && (t[0] == u'+' || t[0] == u'-') && t[1] == u'.') t.insert(t.begin() + 1, u'0');
  return t;
}

// The whole text has to be a number; "16px" gives the default, not 16.
float CssStrToFloat(std::u16string_view AText, float ADefault) {
  double v = 0;
  return ParseInvariant(AText, v) ? static_cast<float>(v) : ADefault;
}

namespace {
// The length of the digits, with one point and more digits, that a plain number or pixel value
// ("0", "16px", "1.5px") is made of; 0 for any other value.
size_t PlainPixelNumberLength(u16string_view AValue) {
  const auto digits = [&](size_t k) {
    while (k < AValue.size() && AValue[k] >= u'0' && AValue[k] <= u'9') ++k;
    return k;
  };
  // Gives 2 for "16px" and 3 for "1.5px". A sign, an exponent, a point without digits after it or
  // any other unit gives 0, and ParseCssLength then takes its longer way.
  size_t end = digits(0);
  if (end == 0) return 0;
  if (end < AValue.size() && AValue[end] == u'.') {
    const size_t fraction = digits(end + 1);
    if (fraction == end + 1) return 0;
    end = fraction;
  }
  const u16string_view unit = AValue.substr(end);
  return unit.empty() || unit == u"px" ? end : 0;
}
}  // namespace

float ParseCssLength(std::u16string_view AValue, float ADefault, float APercentBase, float AEmBase) {
  const u16string v = Lower(CleanCssValue(AValue));
  if (v.empty()) return ADefault;
  // Most lengths are plain pixels: no function, unit or percentage to read.
  if (const size_t plain = PlainPixelNumberLength(v); plain > 0) {
    double n = 0;
    return ParseInvariant(u16string_view(v).substr(0, plain), n) ? ToFloat(n, ADefault) : ADefault;
  }
  // Tested before any number is looked for, as a function has its own parser and a failure there
  // already yields the default.
  if (StartsWith(v, u"calc(")) return EvaluateCssCalcLength(v, ADefault, APercentBase);
  float mm = ADefault;
  // Each argument of the function comes back through ParseCssLength, so units, calc() and further
  // functions can be nested in it.
  if (TryEvaluateCssMinMaxLength(v, mm, ADefault, APercentBase, AEmBase)) return mm;
  const u16string num = ExtractCssNumberText(v);
  double n = 0;
  // A number a float cannot hold is unreadable: the default, not the default times the unit.
  if (num.empty() || !ParseInvariant(num, n)) return ADefault;
  // A percentage without a known base cannot be worked out and gives the default. With a base of
  // 400, "25%" gives 100.
  if (Contains(v, u'%')) return APercentBase > 0 ? ToFloat(APercentBase * n / 100.0, ADefault) : ADefault;
  const size_t numberLength = CssNumberPrefixLength(v);
  const u16string_view unit = numberLength > 0 ? Trim(u16string_view(v).substr(numberLength)) : u16string_view();
  const double em = AEmBase, pb = APercentBase;
  // From here on the unit decides the factor, at 96 pixels to the inch: 12pt gives 16. A rem is
  // always 16 pixels here, whatever the font size of the root.
  if (StartsWith(unit, u"pt")) return ToFloat(n * 1.3333333333333333, ADefault);
  if (StartsWith(unit, u"pc") || StartsWith(unit, u"rem")) return ToFloat(n * 16, ADefault);
  // An em needs the font size and gives the default without it, whereas ex and ch then fall back
  // to 8 pixels. With a size of 20, "2ch" gives 2 * 20 * 0.5 = 20.
  if (StartsWith(unit, u"em")) return AEmBase > 0 ? ToFloat(n * em, ADefault) : ADefault;
  if (StartsWith(unit, u"ex")) return AEmBase > 0 ? ToFloat(n * em * CssExRatio(), ADefault) : ToFloat(n * 8, ADefault);
  if (StartsWith(unit, u"ch")) return AEmBase > 0 ? ToFloat(n * em * 0.5, ADefault) : ToFloat(n * 8, ADefault);
  if (StartsWith(unit, u"vw")) return APercentBase > 0 ? ToFloat(n * pb / 100.0, ADefault) : ADefault;
  if (StartsWith(unit, u"vh") || StartsWith(unit, u"vmin") || StartsWith(unit, u"vmax")) return ADefault;
  if (StartsWith(unit, u"in")) return ToFloat(n * 96, ADefault);
  if (StartsWith(unit, u"cm")) return ToFloat(n * 37.79527559055118, ADefault);
  if (StartsWith(unit, u"mm")) return ToFloat(n * 3.779527559055118, ADefault);
  // Pixels, and also a number with no unit or one not listed above, count as they stand.
  return ToFloat(n, ADefault);
}

float ParseCssLengthPx(std::u16string_view AValue, float ADefault) { return ParseCssLength(AValue, ADefault, 0, 0); }

// The answer lies between 0 and 100: "150%" gives 100. A value without a percentage gives 0, so
// the caller cannot tell it from "0%".
float ParseCssPercent(std::u16string_view AValue) {
  const u16string v = Lower(CleanCssValue(AValue));
  if (StartsWith(v, u"calc(")) return EvaluateCssCalcPercent(v);
  float p = 0;
  if (TryEvaluateCssMinMaxPercent(v, p)) return p;
  if (Contains(v, u'%')) return std::clamp(CssStrToFloat(ExtractCssNumberText(v), 0), 0.0f, 100.0f);
  return 0;
}

bool ParseCalcTerm(float APercentBase, std::u16string_view ATerm, float& AValue) {
  AValue = 0;
  const u16string t = Lower(Trim(ATerm));
  const u16string num = ExtractCssNumberText(t);
  if (num.empty()) return false;
  float v = CssStrToFloat(num, 0);
  if (Contains(t, u'%')) {
    // Fails the whole sum. A term that silently counted as 0 would turn "100% - 20px" into -20
    // when no base is known.
    if (APercentBase <= 0) return false;
    // Worked out as a double, so that a product too large for a float is noticed before the cast.
    const double p = static_cast<double>(APercentBase) * v / 100.0;
    if (!std::isfinite(p) || std::fabs(p) > FLT_MAX) return false;
    v = static_cast<float>(p);
  }
  AValue = v;
  return true;
}

float EvaluateCssCalcLength(std::u16string_view AValue, float ADefault, float APercentBase) {
  u16string inner;
  if (!CalcInner(AValue, inner)) return ADefault;
  // Plain sums take the simple walk; only an expression with "*", "/" or "(" needs the full
  // parser. On the walk, "calc(100% - 20px)" with a base of 300 gives 300 - 20 = 280.
  if (NeedsCalcProducts(inner)) {
    double v = 0;
    return TCalcProductParser(inner, APercentBase, false).Evaluate(v) ? static_cast<float>(v) : ADefault;
  }
  float sum = 0;
  // Tells an empty calc() from one whose sum is 0: "calc()" gives the default, "calc(0px)" gives
  // 0.
  bool read = false;
  const bool ok = WalkCalcTerms(inner, [&](u16string_view ATerm, float ASign) {
    float v = 0;
    if (!ParseCalcTerm(APercentBase, ATerm, v)) return false;
    sum += ASign * v;
    read = true;
    return true;
  });
  if (!ok || !read || !std::isfinite(sum)) return ADefault;
  return sum;
}

float EvaluateCssCalcPercent(std::u16string_view AValue) {
  u16string inner;
  if (!CalcInner(AValue, inner)) return 0;
  if (NeedsCalcProducts(inner)) {
    double v = 0;
    // With a base of 100 a percentage comes out as its own number, so "calc(20% * 3)" gives 60.
    // The second argument true refuses lengths.
    return TCalcProductParser(inner, 100, true).Evaluate(v) ? std::clamp(static_cast<float>(v), 0.0f, 100.0f) : 0;
  }
  float sum = 0;
  bool read = false;
  const bool ok = WalkCalcTerms(inner, [&](u16string_view ATerm, float ASign) {
    const u16string t = Lower(ATerm);
    const u16string num = ExtractCssNumberText(t);
    // One term that is no percentage makes the whole result 0.
    if (!Contains(t, u'%') || num.empty()) return false;
    sum += ASign * CssStrToFloat(num, 0);
    read = true;
    return true;
  });
  if (!ok || !read || !std::isfinite(sum)) return 0;
  // Clamped only once the sum is complete, so "120% - 30%" gives 90 and not 70.
  return std::clamp(sum, 0.0f, 100.0f);
}

namespace {

// The arguments of min(, max( or clamp( with the function's kind: 1 min, 2 max, 3 clamp.
int MinMaxArgs(std::u16string_view AValue, std::vector<u16string>& AParts) {
  const u16string v = Lower(Trim(CleanCssValue(AValue)));
  // 5 is the length of "min()", the shortest form, so the subtractions below cannot go below zero.
  if (v.size() < 5 || v.back() != u')') return 0;
  if (StartsWith(v, u"min(") || StartsWith(v, u"max(")) {
    AParts = SplitCssCommaList(u16string_view(v).substr(4, v.size() - 5));
    // The second letter tells min from max. Fewer than two arguments, or three for clamp(), give
    // kind 0, which means that the value is no such function.
    return AParts.size() >= 2 ? (v[1] == u'i' ? 1 : 2) : 0;
  }
  if (StartsWith(v, u"clamp(")) {
    AParts = SplitCssCommaList(u16string_view(v).substr(6, v.size() - 7));
    return AParts.size() >= 3 ? 3 : 0;
  }
  return 0;
}

// AConvert reads one argument and may lead back here for a nested function, which is why the depth
// is counted first. AOut is written on success only, so the callers store their default in it
// beforehand.
template <typename F>
bool EvaluateMinMax(std::u16string_view AValue, float& AOut, F AConvert) {
  const TFunctionDepth depth;
  if (depth.TooDeep()) return false;
  std::vector<u16string> parts;
  const int kind = MinMaxArgs(AValue, parts);
  if (kind == 0) return false;
  const float a = AConvert(parts[0]), b = AConvert(parts[1]);
  if (kind == 1) AOut = std::min(a, b);
  else if (kind == 2) AOut = std::max(a, b);
  else {
    const float c = AConvert(parts[2]);
    AOut = b < a ? a : std::min(b, c);
  }
  return true;
}

}  // namespace

bool TryEvaluateCssMinMaxLength(std::u16string_view AValue, float& ALength, float ADefault, float APercentBase,
                                float AEmBase) {
  ALength = ADefault;
  // The default also stands in for an argument that cannot be read, and is then compared like any
  // other length.
  return EvaluateMinMax(AValue, ALength,
                        [&](const u16string& p) { return ParseCssLength(p, ADefault, APercentBase, AEmBase); });
}

bool TryEvaluateCssMinMaxPercent(std::u16string_view AValue, float& APercent) {
  APercent = 0;
  return EvaluateMinMax(AValue, APercent, [](const u16string& p) { return ParseCssPercent(p); });
}

namespace {

// A calc() term kept apart by kind: a percentage and pixels, or a plain number.
struct TPercentPx {
  double Percent = 0;
  // While Number is true this holds the plain number itself, which Product uses as a factor or
  // divisor.
  double Px = 0;
  bool Number = true;
};

// The recursive descent of calc() again, a percentage kept apart from the pixels beside it.
// A "+" or "-" between terms needs white space on both sides, as in CSS ("100%-40px" is no sum).
class TPercentPxParser {
 public:
  TPercentPxParser(u16string_view AText, float AEmBase) : Text(AText), EmBase(AEmBase) {}

  // Succeeds only if the text is used up and the result is a length or percentage. AValue may
  // already have been changed when the answer is false.
  bool Whole(TPercentPx& AValue) {
    if (!Sum(AValue, 0)) return false;
    Skip();
    return Pos == Text.size() && !AValue.Number && std::isfinite(AValue.Percent) && std::isfinite(AValue.Px);
  }

 private:
  // Reports whether it passed over any white space; Sum needs that to check the blank before a
  // sign.
  bool Skip() {
    const size_t from = Pos;
    while (Pos < Text.size() && IsCssSpace(Text[Pos])) ++Pos;
    return Pos > from;
  }

  bool Sum(TPercentPx& AValue, int ADepth) {
    if (!Product(AValue, ADepth)) return false;
    for (;;) {
      const bool spaced = Skip();
      if (Pos >= Text.size() || (Text[Pos] != u'+' && Text[Pos] != u'-')) return true;
      const bool minus = Text[Pos++] == u'-';
      if (!spaced || Pos >= Text.size() || !IsCssSpace(Text[Pos])) return false;
      TPercentPx r;
      if (!Product(r, ADepth) || r.Number != AValue.Number) return false;
      // Percentages and pixels are added up separately, so no base is needed yet: "100% - 40px"
      // gives 100 and -40.
      AValue.Percent += minus ? -r.Percent : r.Percent;
      AValue.Px += minus ? -r.Px : r.Px;
    }
  }

  bool Product(TPercentPx& AValue, int ADepth) {
    if (!Factor(AValue, ADepth)) return false;
    for (;;) {
      // The space before a sum's sign is the sum's to see.
      const size_t before = Pos;
      Skip();
      if (Pos >= Text.size() || (Text[Pos] != u'*' && Text[Pos] != u'/')) {
        Pos = before;
        return true;
      }
      const bool divide = Text[Pos++] == u'/';
      TPercentPx r;
      if (!Factor(r, ADepth)) return false;
      double by = 0;
      if (divide) {
        if (!r.Number || r.Px == 0) return false;
        by = 1 / r.Px;
      } else if (r.Number) {
        by = r.Px;
      } else if (AValue.Number) {
        by = AValue.Px;
        // A plain number came first, as in "2 * 10%". Its amount has been saved as the factor, and
        // the value now takes over the other side with its kind, which gives 20%.
        AValue = r;
      } else {
        return false;
      }
      AValue.Percent *= by;
      AValue.Px *= by;
      if (!std::isfinite(AValue.Percent) || !std::isfinite(AValue.Px)) return false;
    }
  }

  bool Factor(TPercentPx& AValue, int ADepth) {
    Skip();
    if (Pos >= Text.size() || ADepth >= 32) return false;
    const u16string_view rest = Text.substr(Pos);
    const size_t open = rest[0] == u'(' ? 1 : StartsWith(rest, u"calc(") ? 5 : 0;
    if (open > 0) {
      Pos += open;
      if (!Sum(AValue, ADepth + 1)) return false;
      Skip();
      if (Pos >= Text.size() || Text[Pos] != u')') return false;
      ++Pos;
      return true;
    }
    const size_t start = Pos;
    if (rest[0] == u'-' || rest[0] == u'+') ++Pos;
    const size_t length = CssNumberPrefixLength(Text.substr(Pos));
    // CssNumberPrefixLength accepts a sign of its own, so without the second test "+-5" would
    // pass. The length is tested first, as the text may end right after the sign.
    if (length == 0 || (Pos > start && Text[Pos] != u'.' && !(Text[Pos] >= u'0' && Text[Pos] <= u'9'))) return false;
    size_t unit = Pos + length;
    while (unit < Text.size() && ((Text[unit] >= u'a' && Text[unit] <= u'z') || Text[unit] == u'%')) ++unit;
    const u16string_view term = Text.substr(start, unit - start);
    const u16string_view u = Text.substr(Pos + length, unit - Pos - length);
    Pos = unit;
    AValue = TPercentPx();
    if (u.empty() || u == u"%") {
      // Begins at the sign and stops before the unit, so ParseInvariant gets the signed number
      // alone.
      u16string number(Text.substr(start, Pos - start - u.size()));
      std::replace(number.begin(), number.end(), u',', u'.');
      double n = 0;
      if (!ParseInvariant(number, n)) return false;
      (u.empty() ? AValue.Px : AValue.Percent) = n;
      AValue.Number = u.empty();
      return true;
    }
    // Viewport units need the screen, which is a percentage basis of its own here.
    if (StartsWith(u, u"v")) return false;
    // NAN as the default shows an unreadable length, since no readable one gives it. "2em" with a
    // font size of 16 gives 32. The base of 0 has no effect, as percentages were handled above.
    const float px = ParseCssLength(term, NAN, 0, EmBase);
    if (!std::isfinite(px)) return false;
    AValue.Px = px;
    AValue.Number = false;
    return true;
  }

  u16string_view Text;
  size_t Pos = 0;
  float EmBase;
};

bool ParsePercentPxExpression(u16string_view AText, float AEmBase, TPercentPx& AValue) {
  if (AText.size() > 4096) return false;
  return TPercentPxParser(AText, AEmBase).Whole(AValue);
}

}  // namespace

bool TryParseCssPercentLength(std::u16string_view AValue, float& APercent, THtmlPercentExtra& AExtra, float AEmBase,
                              bool ANegativeShare) {
  // Both results are cleared first, so they hold nothing from an earlier call. "calc(100% - 40px)"
  // gives 100 with Px -40, "min(50%, 300px)" gives 50 with HighPx 300. A plain "50%" answers
  // false: it has no pixels or bounds to keep.
  APercent = 0;
  AExtra = THtmlPercentExtra();
  const u16string v = Lower(Trim(CleanCssValue(AValue)));
  if (!Contains(v, u'%')) return false;
  TPercentPx value;
  if (StartsWith(v, u"calc(")) {
    if (!ParsePercentPxExpression(v, AEmBase, value)) return false;
  } else {
    std::vector<u16string> parts;
    const int kind = MinMaxArgs(v, parts);
    if (kind == 0 || (kind == 3 && parts.size() != 3)) return false;
    // One argument holds the percentage; the others are plain lengths and become its bounds.
    int share = -1;
    std::vector<double> lengths(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
      TPercentPx p;
      if (!ParsePercentPxExpression(parts[i], AEmBase, p)) return false;
      if (p.Percent != 0) {
        // Two arguments with percentages cannot be stored as one share with fixed bounds, so the
        // value is refused.
        if (share >= 0) return false;
        share = static_cast<int>(i);
        value = p;
      } else {
        lengths[i] = p.Px;
      }
    }
    if (share < 0) return false;
    const auto low = [&](double x) {
      // Several bounds shrink to the strictest: "max(50%, 100px, 200px)" keeps 200 as the lower
      // one. For upper bounds the smallest is kept.
      AExtra.LowPx = AExtra.HasLow ? std::max(AExtra.LowPx, static_cast<float>(x)) : static_cast<float>(x);
      AExtra.HasLow = true;
    };
    const auto high = [&](double x) {
      AExtra.HighPx = AExtra.HasHigh ? std::min(AExtra.HighPx, static_cast<float>(x)) : static_cast<float>(x);
      AExtra.HasHigh = true;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
      if (static_cast<int>(i) == share) continue;
      // In min() each plain length is a ceiling for the percentage, in max() a floor. In clamp()
      // the position decides, and the percentage must be in the middle: "clamp(100px, 50%, 300px)"
      // gives a low of 100 and a high of 300.
      if (kind == 1) high(lengths[i]);
      else if (kind == 2) low(lengths[i]);
      else if (share != 1) return false;
      else if (i == 0) low(lengths[i]);
      else high(lengths[i]);
    }
  }
  // A share of 0 is refused either way, and a negative one unless the caller allows it, as not
  // every property can take one.
  const bool share = value.Percent > 0 || (ANegativeShare && value.Percent < 0);
  if (!share || std::fabs(value.Percent) > 1e6 || std::fabs(value.Px) > 1e7) return false;
  APercent = static_cast<float>(value.Percent);
  AExtra.Px = static_cast<float>(value.Px);
  return true;
}

namespace {

using TPercentExtraTriple = std::array<THtmlPercentExtra, 3>;

// Chunks that never move once published, so that readers on any thread need no lock; the
// writers intern under one.
class TPercentExtraTable {
 public:
  // 256 chunks of 256 entries make 65536 ids, just what a uint16_t can tell apart. A larger
  // product would need a wider id.
  static constexpr uint32_t kChunk = 256, kChunks = 256;

  const TPercentExtraTriple& At(uint32_t AId) const {
    static const TPercentExtraTriple kNone{};
    if (AId == 0 || AId >= kChunk * kChunks) return kNone;
    // Pairs with the release store in Intern: a reader that sees the pointer also sees the chunk's
    // initialised entries. The returned reference stays valid, as chunks are neither moved nor
    // freed.
    const TPercentExtraTriple* chunk = FChunks[AId / kChunk].load(std::memory_order_acquire);
    return chunk ? chunk[AId % kChunk] : kNone;
  }

  uint16_t Intern(const TPercentExtraTriple& AValue) {
    // A triple with nothing in it needs no entry: id 0 stands for it, and At answers that without
    // looking at the chunks.
    if (AValue == TPercentExtraTriple{}) return 0;
    // Field by field: the record's padding bytes hold nothing to compare.
    std::string key;
    for (const THtmlPercentExtra& e : AValue) {
      for (const float f : {e.Percent, e.Px, e.LowPx, e.HighPx}) {
        // -0 and 0 are equal but differ in their bytes. Without this step equal triples would get
        // different ids.
        const float v = f == 0 ? 0.0f : f;
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
      key.push_back(static_cast<char>((e.HasLow ? 1 : 0) | (e.HasHigh ? 2 : 0)));
    }
    const std::lock_guard guard(FLock);
    if (const auto it = FIds.find(key); it != FIds.end()) return it->second;
    // Ids 1 to 65535 can be handed out. After that the answer is 0, which reads back as no extras.
    if (FNext >= kChunk * kChunks) return 0;
    const uint16_t id = static_cast<uint16_t>(FNext++);
    // Relaxed is enough, because chunks are stored only while this lock is held.
    TPercentExtraTriple* chunk = FChunks[id / kChunk].load(std::memory_order_relaxed);
    if (!chunk) {
      chunk = new TPercentExtraTriple[kChunk]();
      FChunks[id / kChunk].store(chunk, std::memory_order_release);
    }
    // Written before the id is returned, so whoever holds an id finds its entry filled in; after
    // that it is not changed again.
    chunk[id % kChunk] = AValue;
    FIds.emplace(key, id);
    return id;
  }

 private:
  std::array<std::atomic<TPercentExtraTriple*>, kChunks> FChunks{};
  std::mutex FLock;
  std::unordered_map<std::string, uint16_t> FIds;
  // Starts at 1, because 0 means no extras.
  uint32_t FNext = 1;
};

TPercentExtraTable& PercentExtraTable() {
  // Never deleted, so that references into it can still be read while other static objects are
  // destroyed at exit.
  static auto* table = new TPercentExtraTable;
  return *table;
}

}  // namespace

const THtmlPercentExtra& THtmlPercentExtras::operator[](THtmlPercentExtraSlot ASlot) const {
  return PercentExtraTable().At(FId)[ASlot];
}

void THtmlPercentExtras::Set(THtmlPercentExtraSlot ASlot, const THtmlPercentExtra& AValue) {
  if ((*this)[ASlot] == AValue) return;
  // Works on a copy, as the entry is shared by every style with the same id. Changing it in place
  // would change their widths too; this style gets the id of the new triple instead.
  TPercentExtraTriple triple = PercentExtraTable().At(FId);
  triple[ASlot] = AValue;
  FId = PercentExtraTable().Intern(triple);
}

float ResolvePercentLength(float APercent, const THtmlPercentExtra& AExtra, float ABase) {
  // "calc(50% - 40px)" on a base of 800 gives 400 - 40 = 360.
  double w = static_cast<double>(APercent) * ABase / 100.0 + AExtra.Px;
  if (AExtra.HasHigh) w = std::min(w, static_cast<double>(AExtra.HighPx));
  // Applied after the upper bound, so the lower one wins when they cross: a high of 300 and a low
  // of 400 give 400. The result is then kept from going below 0.
  if (AExtra.HasLow) w = std::max(w, static_cast<double>(AExtra.LowPx));
  return std::isfinite(w) ? static_cast<float>(std::max(0.0, w)) : 0.0f;
}

// The first comma outside parentheses: 3 for "--a, rgb(1, 2)". A stray ")" is ignored, so that it
// cannot hide the commas after it.
size_t FindTopLevelComma(std::u16string_view AText) {
  int64_t depth = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'(') ++depth;
    else if (AText[i] == u')') {
      if (depth > 0) --depth;
    } else if (AText[i] == u',' && depth == 0) {
      return i;
    }
  }
  return kHtmlNoPosition;
}

// The index holds for the list of names and the list of values alike; -1 means that the name is
// not set.
int32_t IndexOfCssCustomProperty(const THtmlResolvedStyle& AStyle, std::u16string_view AName) {
  const auto& names = AStyle.CustomPropertyNames;
  for (size_t i = 0; i < names.size(); ++i)
    if (AsciiSameText(names[i], AName)) return static_cast<int32_t>(i);
  return -1;
}

void SetCssCustomProperty(THtmlResolvedStyle& AStyle, std::u16string_view AName, std::u16string_view AValue) {
  const u16string_view name = Trim(AName);
  const u16string_view value = Trim(AValue);
  // A value that is too long is dropped as if it had not been declared, so an earlier value of the
  // same property stays.
  if (name.empty() || value.size() > kCssVarMaxLength) return;
  int32_t i = IndexOfCssCustomProperty(AStyle, name);
  if (i < 0) {
    i = static_cast<int32_t>(AStyle.CustomPropertyNames.size());
    // Both lists grow by one together. If only one did, the shared index would lead to the value
    // of another property.
    AStyle.CustomPropertyNames.push_back(u16string(name));
    AStyle.CustomPropertyValues.push_back(u16string());
  }
  AStyle.CustomPropertyValues.Mutable()[static_cast<size_t>(i)] = u16string(value);
}

bool TryGetCssCustomProperty(const THtmlResolvedStyle& AStyle, std::u16string_view AName, std::u16string& AValue) {
  const int32_t i = IndexOfCssCustomProperty(AStyle, AName);
  if (i < 0 || static_cast<size_t>(i) >= AStyle.CustomPropertyValues.size()) {
    AValue.clear();
    return false;
  }
  AValue = AStyle.CustomPropertyValues[static_cast<size_t>(i)];
  return true;
}

bool TryResolveCssVariables(std::u16string_view AValue, const THtmlResolvedStyle& AStyle, std::u16string& AResult) {
  AResult = u16string(AValue);
  TVarWork work;
  if (ResolveLevel(AResult, AStyle, 0, work)) return true;
  // The work was done in place and may have stopped halfway, so the original text is put back.
  // ResolveCssVariables relies on that and returns the value unchanged when this fails.
  AResult = u16string(AValue);
  return false;
}

std::u16string ResolveCssVariables(std::u16string_view AValue, const THtmlResolvedStyle& AStyle) {
  u16string out;
  TryResolveCssVariables(AValue, AStyle, out);
  return out;
}

bool TryGetHtmlScreenSize(THtmlScreenSize& ASize) {
  const TScreenFacts f = ScreenFacts();
  ASize = {std::isfinite(f.Width) ? f.Width : 0, std::isfinite(f.Height) ? f.Height : 0};
  // Both sides have to be known. The size is filled in even when the answer is false, with 0 for a
  // side that is not finite.
  return ASize.Width > 0 && ASize.Height > 0;
}

float HtmlScreenWidth(float AFallback) {
  THtmlScreenSize s;
  return TryGetHtmlScreenSize(s) ? s.Width : std::max(0.0f, AFallback);
}

float HtmlScreenHeight(float AFallback) {
  THtmlScreenSize s;
  return TryGetHtmlScreenSize(s) ? s.Height : std::max(0.0f, AFallback);
}

void ApplyTableElementDisplay(const THtmlNode* ANode, THtmlResolvedStyle& AStyle) {
  // A hidden element stays hidden, as giving it a table display would show it again.
  if (!ANode || AStyle.Display == mdHidden) return;
  const u16string_view tag = ANode->TagName;
  if (AsciiSameText(tag, u"table")) AStyle.Display = mdTable;
  else if (AsciiSameText(tag, u"tr")) AStyle.Display = mdTableRow;
  else if (AsciiSameText(tag, u"td") || AsciiSameText(tag, u"th")) {
    // Has to be read before the next line replaces Display, since afterwards nothing tells that
    // the cell was displayed as a block.
    AStyle.CellDisplayedAsBlock = AStyle.Display == mdBlock && !AStyle.IsInlineBlock;
    AStyle.Display = mdTableCell;
  }
}

// Drops only the pixels and bounds beside the percentages; the percentages stay. A cell is
// recognised by Display, so ApplyTableElementDisplay must have run before for a "td" or "th",
// while columns are recognised by their tag.
void ClearTableCellMixedWidths(const THtmlNode* ANode, THtmlResolvedStyle& AStyle) {
  if (!ANode || (AStyle.Display != mdTableCell && !AsciiSameText(ANode->TagName, u"col") &&
                 !AsciiSameText(ANode->TagName, u"colgroup")))
    return;
  AStyle.WidthExtras = THtmlPercentExtras();
}

void ClearTableRowBoxProperties(const THtmlNode* ANode, THtmlResolvedStyle& AStyle) {
  // Goes by Display and not by the tag, so it takes effect once the row display is set. Margins,
  // padding, widths, sizing, float and clear are cleared below; borders, background and height are
  // left alone.
  if (!ANode || AStyle.Display != mdTableRow) return;
  AStyle.MarginTop = AStyle.MarginBottom = AStyle.MarginLeft = AStyle.MarginRight = 0;
  AStyle.MarginLeftAuto = AStyle.MarginRightAuto = false;
  AStyle.MarginTopPercent = AStyle.MarginBottomPercent = AStyle.MarginLeftPercent = AStyle.MarginRightPercent = 0;
  AStyle.PaddingLeft = AStyle.PaddingTop = AStyle.PaddingRight = AStyle.PaddingBottom = 0;
  AStyle.PaddingLeftPercent = AStyle.PaddingTopPercent = AStyle.PaddingRightPercent = AStyle.PaddingBottomPercent = 0;
  AStyle.MinWidthPx = AStyle.MinWidthPercent = AStyle.WidthPx = AStyle.WidthPercent = 0;
  AStyle.MaxWidthPx = AStyle.MaxWidthPercent = 0;
  AStyle.WidthExtras = THtmlPercentExtras();
  AStyle.BoxSizingKind = mbxContentBox;
  AStyle.FloatKind = mfNone;
  AStyle.ClearKind = mcNone;
}

// ---- colours ------------------------------------------------------------------------------

TAlphaColor ParseCssColor(std::u16string_view AValue, TAlphaColor ADefault) {
  u16string v = Lower(CleanCssValue(AValue));
  // A gradient used where one colour is wanted is replaced by a colour found in it. If none is
  // found the text is empty, and the default is returned.
  if (StartsWith(v, u"linear-gradient")) v = ExtractGradientFallbackColor(v);
  if (v.empty()) return ADefault;
  TAlphaColor c = 0;
  if (TryParseCssHexColor(v, c) || TryParseCssColorFunction(v, c) || TryParseCssNamedColor(v, c)) return c;
  return ADefault;
}

bool TryParseCssHexColor(std::u16string_view AText, TAlphaColor& AColor) {
  AColor = 0;
  const u16string_view t = Trim(AText);
  if (t.size() < 2 || t[0] != u'#') return false;
  const u16string_view h = t.substr(1);
  if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return false;
  int d[8] = {};
  for (size_t i = 0; i < h.size(); ++i)
    if ((d[i] = HexDigit(h[i])) < 0) return false;
  uint32_t r, g, b, a = 255;
  // A short form doubles each digit, which is the same as times 17: "f" gives 15 * 17 = 255, "a"
  // gives 170. "#f00" becomes 0xFFFF0000.
  if (h.size() <= 4) {
    r = d[0] * 17u;
    g = d[1] * 17u;
    b = d[2] * 17u;
    if (h.size() == 4) a = d[3] * 17u;
  } else {
    r = d[0] * 16u + d[1];
    g = d[2] * 16u + d[3];
    b = d[4] * 16u + d[5];
    if (h.size() == 8) a = d[6] * 16u + d[7];
  }
  AColor = (a << 24) | (r << 16) | (g << 8) | b;
  return true;
}

std::vector<std::u16string> SplitCssColorFunctionArgs(std::u16string_view AText) {
  std::vector<u16string> out;
  const size_t open = AText.find(u'('), close = AText.rfind(u')');
  if (open == u16string_view::npos || close == u16string_view::npos || close <= open) return out;
  u16string piece;
  for (size_t i = open + 1; i < close; ++i) {
    const char16_t c = AText[i];
    // Commas, blanks and the slash all separate, so "rgb(1, 2, 3)" and "rgb(1 2 3 / 50%)" go the
    // same way and an alpha value is always the fourth argument.
    if (c == u',' || c == u'/' || IsCssSpace(c)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // Moving leaves the string in an unspecified state, so it is cleared before the next piece
      // is collected.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

bool TryParseCssFloat(std::u16string_view AText, float& AValue) {
  double v = 0;
  AValue = 0;
  if (!ParseInvariant(AText, v)) return false;
  AValue = static_cast<float>(v);
  return true;
}

bool TryParseCssRgbChannel(std::u16string_view AText, uint8_t& AValue) {
  AValue = 0;
  u16string_view t = Trim(AText);
  if (AsciiSameText(t, u"none")) t = u"0";
  const bool percent = EndsWith(t, u"%");
  if (percent) t.remove_suffix(1);
  float n = 0;
  if (!TryParseCssFloat(t, n)) return false;
  // "50%" gives 127.5 and is rounded to 128. Values outside the range are not refused but clamped:
  // 300 gives 255.
  AValue = ClampByte(percent ? n * 255.0 / 100.0 : n);
  return true;
}

bool TryParseCssAlphaChannel(std::u16string_view AText, uint8_t& AValue) {
  AValue = 0;
  u16string_view t = Trim(AText);
  if (AsciiSameText(t, u"none")) t = u"0";
  const bool percent = EndsWith(t, u"%");
  if (percent) t.remove_suffix(1);
  float n = 0;
  if (!TryParseCssFloat(t, n)) return false;
  // A plain alpha runs from 0 to 1, so "0.5" and "50%" both give 128.
  AValue = ClampByte((percent ? n / 100.0 : static_cast<double>(n)) * 255.0);
  return true;
}

bool TryParseCssHue(std::u16string_view AText, float& ADegrees) {
  ADegrees = 0;
  const u16string t = Lower(Trim(AText));
  u16string_view num = t;
  double factor = 1;
  // "grad" has to be tested before "rad", which it ends with. "0.5turn" gives 180, "100grad" gives
  // 90, and a number without a unit counts as degrees.
  if (EndsWith(t, u"turn")) factor = 360, num.remove_suffix(4);
  else if (EndsWith(t, u"grad")) factor = 0.9, num.remove_suffix(4);
  else if (EndsWith(t, u"rad")) factor = 57.29578, num.remove_suffix(3);
  else if (EndsWith(t, u"deg")) num.remove_suffix(3);
  float n = 0;
  if (!TryParseCssFloat(num, n)) return false;
  ADegrees = NormalizeDegrees(n * factor);
  return true;
}

bool TryParseCssHslPercent(std::u16string_view AText, float& AValue) {
  AValue = 0;
  u16string_view t = Trim(AText);
  if (AsciiSameText(t, u"none")) t = u"0%";
  // The percent sign is required, so "50" fails. The result is a share from 0 to 1, as RgbFromHsl
  // is called with it.
  if (!EndsWith(t, u"%")) return false;
  t.remove_suffix(1);
  float n = 0;
  if (!TryParseCssFloat(t, n)) return false;
  AValue = std::clamp(n / 100.0f, 0.0f, 1.0f);
  return true;
}

bool TryParseCssColorFunction(std::u16string_view AText, TAlphaColor& AColor) {
  AColor = 0;
  const u16string t = Lower(Trim(AText));
  const bool rgb = StartsWith(t, u"rgb(") || StartsWith(t, u"rgba(");
  const bool hsl = StartsWith(t, u"hsl(") || StartsWith(t, u"hsla(");
  if (!rgb && !hsl) return false;
  const std::vector<u16string> args = SplitCssColorFunctionArgs(t);
  // The count of arguments decides about alpha, not the name: "rgb(" may have four and "rgba("
  // three, which is then opaque.
  if (args.size() != 3 && args.size() != 4) return false;
  uint8_t a = 255;
  if (args.size() == 4 && !TryParseCssAlphaChannel(args[3], a)) return false;
  uint32_t r = 0, g = 0, b = 0;
  if (rgb) {
    uint8_t c[3];
    for (int i = 0; i < 3; ++i)
      if (!TryParseCssRgbChannel(args[static_cast<size_t>(i)], c[i])) return false;
    r = c[0], g = c[1], b = c[2];
  } else {
    float h = 0, s = 0, l = 0;
    if (!TryParseCssHue(args[0], h) || !TryParseCssHslPercent(args[1], s) || !TryParseCssHslPercent(args[2], l))
      return false;
    double R = 0, G = 0, B = 0;
    RgbFromHsl(h / 360.0, s, l, R, G, B);
    r = ClampByte(R * 255), g = ClampByte(G * 255), b = ClampByte(B * 255);
  }
  AColor = (uint32_t{a} << 24) | (r << 16) | (g << 8) | b;
  return true;
}

bool TryParseCssNamedColor(std::u16string_view AText, TAlphaColor& AColor) {
  const u16string t = Lower(Trim(AText));
  // Colour 0 is fully transparent. The answer true is what tells it from a text that could not be
  // read, which also leaves 0 or the caller's value.
  if (t == u"transparent" || t == u"null") {
    AColor = 0;
    return true;
  }
  if (t == u"rebeccapurple") {
    AColor = 0xFF663399;
    return true;
  }
  for (const TSystemColor& s : kSystemColors)
    if (s.Name == t) {
      AColor = s.Color;
      return true;
    }
  const auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), t,
                                   [](const TNamedColor& e, const u16string& k) { return u16string_view(e.Name) < k; });
  // The search stops at the first name that is not smaller, which need not be the one asked for,
  // so it is compared once more.
  if (it == std::end(kNamedColors) || u16string_view(it->Name) != t) return false;
  AColor = it->Color;
  return true;
}

std::u16string ExtractGradientFallbackColor(std::u16string_view AText) {
  const u16string t(AText);
  // A gradient that is see-through somewhere gives no solid colour, as a full fill would cover
  // what should show through. The text has to be in lower case, as ParseCssColor passes it.
  if (!StartsWith(t, u"linear-gradient") || t.find(u"transparent") != u16string::npos ||
      TCachedRegEx::IsMatch(t, kZeroAlpha))
    return u16string();
  // The kind of notation goes before the position: in "linear-gradient(rgb(1,2,3), #fff)" the
  // answer is "#fff". Names are tried only when no pattern matches.
  for (const u16string* pattern : {&kHexLower, &kRgbFunction, &kHslFunction}) {
    const TMatch m = TCachedRegEx::Match(t, *pattern);
    if (m.Success) return m.Value;
  }
  for (const u16string_view name : kGradientFallbackNames)
    if (t.find(name) != u16string::npos) return u16string(name);
  return u16string();
}

bool TryParseShadowColor(std::u16string_view AToken, TAlphaColor& AColor) {
  u16string_view t = Trim(AToken);
  while (!t.empty() && (t.back() == u',' || t.back() == u';')) t.remove_suffix(1);
  while (!t.empty() && t.front() == u',') t.remove_prefix(1);
  if (t.empty()) return false;
  // ParseCssColor reports failure only by returning the default, so a marker is passed as the
  // default and its return read as a failure. AColor is left untouched then.
  constexpr TAlphaColor kNoColor = 0x01234567;
  const TAlphaColor c = ParseCssColor(t, kNoColor);
  if (c == kNoColor) return false;
  AColor = c;
  return true;
}

bool TryParseCssColorOrCurrent(std::u16string_view AToken, TAlphaColor ACurrent, TAlphaColor& AColor) {
  // Handled here because it needs the element's own colour, which the parser below is not given.
  if (AsciiSameText(Trim(AToken), u"currentcolor")) {
    AColor = ACurrent;
    return true;
  }
  return TryParseShadowColor(AToken, AColor);
}

TAlphaColor ParseCssBackgroundColor(std::u16string_view AValue, TAlphaColor ACurrent, TAlphaColor ADefault) {
  bool found = false;
  TAlphaColor color = 0;
  for (const u16string& token : SplitCssValueTokens(AValue, false)) {
    if (AsciiStartsText(u"url(", Trim(token))) continue;
    TAlphaColor c = 0;
    if (TryParseCssColorOrCurrent(token, ACurrent, c)) {
      // A later colour replaces an earlier one, so "#fff url(a.png) red" gives red. Only when no
      // token is a colour is the value read as a whole, with the default as the last resort.
      color = c;
      found = true;
    }
  }
  return found ? color : ParseCssColor(AValue, ADefault);
}

namespace {

// One to four values spread over top, right, bottom, left as the box shorthands do.
template <typename T>
std::array<T, 4> SpreadCssSides(const T (&AValues)[4], size_t ACount) {
  // The order is top, right, bottom, left, and a missing side copies the opposite one: "1px 2px
  // 3px" gives 2 to the left as well. Callers make sure that there are one to four values.
  switch (ACount) {
    case 1: return {AValues[0], AValues[0], AValues[0], AValues[0]};
    case 2: return {AValues[0], AValues[1], AValues[0], AValues[1]};
    case 3: return {AValues[0], AValues[1], AValues[2], AValues[1]};
    default: return {AValues[0], AValues[1], AValues[2], AValues[3]};
  }
}

}  // namespace

bool TryParseCssBorderSideColors(std::u16string_view AValue, TAlphaColor ACurrent, THtmlBorderSideColors& ASides) {
  const std::vector<u16string> tokens = SplitCssValueTokens(AValue, false);
  if (tokens.empty() || tokens.size() > 4) return false;
  TAlphaColor c[4] = {};
  // One token that is no colour fails the whole value, and ASides is written only after the loop,
  // so it keeps what it had.
  for (size_t i = 0; i < tokens.size(); ++i)
    if (!TryParseCssColorOrCurrent(tokens[i], ACurrent, c[i])) return false;
  ASides = SpreadCssSides(c, tokens.size());
  return true;
}

bool TryExtractCssBorderColor(std::u16string_view AValue, TAlphaColor ADefault, TAlphaColor& AColor) {
  AColor = ADefault;
  const u16string v(AValue);
  // The functions are looked for in the whole text first, because the split at blanks further down
  // would tear "rgb(1, 2, 3)" apart. What remains for the words are colour names.
  for (const u16string* pattern : {&kHexAnyCase, &kRgbFunction, &kHslFunction}) {
    const TMatch m = TCachedRegEx::Match(v, *pattern);
    if (m.Success) {
      AColor = ParseCssColor(m.Value, ADefault);
      return true;
    }
  }
  size_t from = 0;
  while (from < v.size()) {
    size_t sp = v.find(u' ', from);
    if (sp == u16string::npos) sp = v.size();
    const u16string_view piece = u16string_view(v).substr(from, sp - from);
    from = sp + 1;
    if (piece.empty()) continue;
    // Words such as "solid" are no colours and are passed over, until the first one that is.
    if (TryParseShadowColor(piece, AColor)) return true;
  }
  AColor = ADefault;
  return false;
}

bool TryParseCssBorderSideWidths(std::u16string_view AValue, THtmlBorderSideWidths& ASides) {
  const std::vector<u16string> tokens = SplitCssValueTokens(AValue, false);
  if (tokens.empty() || tokens.size() > 4) return false;
  float w[4] = {};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const u16string t = Lower(Trim(tokens[i]));
    if (t == u"thin" || t == u"medium" || t == u"thick") {
      w[i] = t == u"thin" ? 1.0f : t == u"medium" ? 3.0f : 5.0f;
      continue;
    }
    // A minus sign or a word ends it here, so "solid" is not taken for a width.
    if (t.empty() || !((t[0] >= u'0' && t[0] <= u'9') || t[0] == u'+' || t[0] == u'.')) return false;
    w[i] = ParseCssLength(t, -1, 0, 0);
    // -1 stands for unreadable, which includes percentages and em, as no base is passed for them.
    // Written with "not", the test also refuses a value that is not a number.
    if (!(w[i] >= 0)) return false;
  }
  ASides = SpreadCssSides(w, tokens.size());
  return true;
}

// Looks for the first width among other parts, so "solid 2px red" gives 2. Unlike
// TryParseCssBorderSideWidths it passes over what it cannot read, including a negative length, and
// fails only when nothing is left.
bool TryParseCssBorderWidth(std::u16string_view AValue, float& AWidth, float ADefault) {
  AWidth = ADefault;
  size_t from = 0;
  while (from < AValue.size()) {
    size_t sp = AValue.find_first_of(u" \t", from);
    if (sp == u16string_view::npos) sp = AValue.size();
    const u16string piece = Lower(Trim(AValue.substr(from, sp - from)));
    from = sp + 1;
    // Commas, semicolons and parentheses stuck to the word are peeled off before it is compared.
    u16string_view p = piece;
    while (!p.empty() && (p.back() == u')' || p.back() == u',' || p.back() == u';')) p.remove_suffix(1);
    while (!p.empty() && (p.front() == u'(' || p.front() == u',')) p.remove_prefix(1);
    if (p.empty()) continue;
    if (p == u"thin" || p == u"medium" || p == u"thick") {
      AWidth = p == u"thin" ? 1.0f : p == u"medium" ? 3.0f : 5.0f;
      return true;
    }
    if ((p[0] >= u'0' && p[0] <= u'9') || p[0] == u'+' || p[0] == u'-' || p[0] == u'.') {
      const float w = ParseCssLength(p, -1, 0, 0);
      if (w >= 0) {
        AWidth = w;
        return true;
      }
    }
  }
  return false;
}

bool TryParseCssGradientStop(std::u16string_view AItem, THtmlLinearGradientStop& AStop, bool& AHasOffset) {
  AStop = {};
  AHasOffset = false;
  const u16string t(Trim(AItem));
  const TMatch m = TCachedRegEx::Match(t, kStopColor);
  if (!m.Success) return false;
  TAlphaColor c = 0;
  if (!TryParseShadowColor(Trim(m.Value), c)) return false;
  AStop.Color = c;
  const size_t end = static_cast<size_t>(m.Index + m.Length);
  // The position is looked for behind the colour and the one character after it: in "red 25%" the
  // colour ends at 3, and "25%" gives 0.25. Only percentages count; without one AHasOffset stays
  // false and the caller works out the offset.
  if (end + 1 < t.size()) {
    const TMatch p = TCachedRegEx::Match(t.substr(end + 1), kStopPosition);
    if (p.Success && p.Groups.size() > 1) {
      u16string num = p.Groups[1].Value;
      std::replace(num.begin(), num.end(), u',', u'.');
      AStop.Offset = std::clamp(CssStrToFloat(num, 0) / 100.0f, 0.0f, 1.0f);
      AHasOffset = true;
    }
  }
  return true;
}

float ParseCssGradientAngle(std::u16string_view AItem) {
  // 180 runs from top to bottom and is also the answer for a direction that cannot be read. 0
  // points to the top and 90 to the right.
  double a = 180;
  const u16string t = Lower(Trim(AItem));
  if (EndsWith(t, u"deg")) {
    a = CssStrToFloat(ExtractCssNumberText(t), 180);
  } else if (StartsWith(t, u"to ")) {
    const u16string_view r = Trim(u16string_view(t).substr(3));
    if (r == u"top right" || r == u"right top") a = 45;
    else if (r == u"right") a = 90;
    else if (r == u"bottom right" || r == u"right bottom") a = 135;
    else if (r == u"bottom") a = 180;
    else if (r == u"bottom left" || r == u"left bottom") a = 225;
    else if (r == u"left") a = 270;
    else if (r == u"top left" || r == u"left top") a = 315;
    else if (r == u"top") a = 0;
  }
  return NormalizeDegrees(a);
}

bool TryParseCssLinearGradient(std::u16string_view AValue, float& AAngle, std::vector<THtmlLinearGradientStop>& AStops) {
  AStops.clear();
  AAngle = 180;
  const u16string_view t = Trim(AValue);
  // The position found in the lower-case copy is used on the original text, so Lower must not
  // change the length. 16 below is the length of "linear-gradient(".
  const size_t at = Lower(t).find(u"linear-gradient(");
  if (at == u16string::npos) return false;
  const size_t start = at + 16;
  const size_t close = FindClosing(t, start);
  if (close == kHtmlNoPosition || close == start) return false;
  const std::vector<u16string> items = SplitCssCommaList(t.substr(start, close - start));
  if (items.size() < 2) return false;
  size_t first = 0;
  THtmlLinearGradientStop probe;
  bool probeOffset = false;
  // The first item is optional as a direction. If it reads as a colour stop it is one, and the
  // angle stays at 180; otherwise it is taken as the angle and the stops begin with the next item.
  if (!TryParseCssGradientStop(items[0], probe, probeOffset)) {
    AAngle = ParseCssGradientAngle(items[0]);
    first = 1;
  }
  const size_t n = items.size() - first;
  if (n < 2 || n > kCssGradientMaxStops) return false;
  std::vector<bool> has(n);
  AStops.resize(n);
  for (size_t k = 0; k < n; ++k) {
    bool h = false;
    if (!TryParseCssGradientStop(items[first + k], AStops[k], h)) {
      // A single unreadable stop makes the gradient fail, and the stops read so far must not reach
      // the caller.
      AStops.clear();
      return false;
    }
    has[k] = h;
  }
  // The ends default to 0 and 1. With both fixed, each gap between them has a known stop on either
  // side.
  if (!has[0]) AStops[0].Offset = 0, has[0] = true;
  if (!has[n - 1]) AStops[n - 1].Offset = 1, has[n - 1] = true;
  for (size_t i = 0; i < n - 1;) {
    size_t j = i + 1;
    while (j < n - 1 && !has[j]) ++j;
    // Offsets may not run backwards: in "red 60%, blue 30%" blue is raised to 0.6, which makes a
    // hard edge there.
    if (AStops[j].Offset < AStops[i].Offset) AStops[j].Offset = AStops[i].Offset;
    const float a = AStops[i].Offset, b = AStops[j].Offset;
    // Spreads the stops without an offset evenly between their known neighbours: "red 20%, lime,
    // blue, black 80%" gives 0.2, 0.4, 0.6 and 0.8.
    for (size_t k = i + 1; k < j; ++k)
      AStops[k].Offset = a + (b - a) * static_cast<float>(k - i) / static_cast<float>(j - i);
    i = j;
  }
  return true;
}
