// Value syntax of form controls: e-mail, URL, numbers, dates, times, colours, patterns, steps,
// and the sanitisation that keeps a value in its type's form. Numbers are read and written with
// "." whatever the locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Uri.h"

namespace uHtmlViewerForms_Values {

using std::u16string;
using std::u16string_view;

// The comparison is exact, so the type tests built on it expect lower-case names.
bool IsOneOf(u16string_view AType, std::initializer_list<u16string_view> ATypes) {
  for (const u16string_view t : ATypes)
    if (AType == t) return true;
  return false;
}

bool IsHtmlSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' '; }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A field of ASCII digits only, as an integer; false for anything else.
bool TryDigits(u16string_view AText, int64_t& AValue) {
  // Twelve digits fit easily in 64 bits, so the sum below cannot overflow. On failure AValue may
  // already hold part of the number.
  if (AText.empty() || AText.size() > 12) return false;
  AValue = 0;
  for (const char16_t c : AText) {
    if (!IsAsciiDigit(c)) return false;
    AValue = AValue * 10 + (c - u'0');
  }
  return true;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Counts the days from the start of year 1 to the start of year y in the Gregorian calendar, with
// one leap day added for each earlier leap year.
int64_t DaysBeforeYear(int64_t y) { return (y - 1) * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; }

int32_t DaysInMonth(int64_t y, int64_t m) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 of a valid date.
int64_t DayNumber(int64_t y, int64_t m, int64_t d) {
  static constexpr int32_t kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t n = DaysBeforeYear(y) + kBefore[m - 1] + d - DaysBeforeYear(1970);
  // The day of the month starts at 1 and the result at 0, so one is taken off. After February of a
  // leap year the extra leap day cancels this: 1970-01-01 gives 0, and 1972-03-01 gives 730 + 59 +
  // 1 = 790.
  if (m <= 2 || !IsLeapYear(y)) --n;
  return n;
}

// Monday is 1 and Sunday is 7. Day 0 gives 4, a Thursday. The second modulo is for days before
// 1970, where the first one can be negative: day -4 gives 7.
int64_t IsoWeekday(int64_t ADay) { return ((ADay + 3) % 7 + 7) % 7 + 1; }

// A year has at least four digits, as in 0099, and may have more; year 0 is refused.
bool TryYear(u16string_view AText, int64_t& AYear) {
  return AText.size() >= 4 && TryDigits(AText, AYear) && AYear > 0 && AYear < 1000000000;
}

bool TryDate(u16string_view s, int64_t& ADay) {
  const size_t dash = s.find(u'-');
  // The first hyphen fixes the length of the year, and the total length has to fit it exactly. The
  // length is tested before s[dash + 3] is read, so a short text cannot cause a read past its end.
  if (dash == u16string_view::npos || dash < 4 || s.size() != dash + 6 || s[dash + 3] != u'-') return false;
  int64_t y = 0, m = 0, d = 0;
  if (!TryYear(s.substr(0, dash), y) || !TryDigits(s.substr(dash + 1, 2), m) || !TryDigits(s.substr(dash + 4, 2), d))
    return false;
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  ADay = DayNumber(y, m, d);
  return true;
}

bool TryMonth(u16string_view s, double& ANumber) {
  const size_t dash = s.find(u'-');
  if (dash == u16string_view::npos || dash < 4 || s.size() != dash + 3) return false;
  int64_t y = 0, m = 0;
  if (!TryYear(s.substr(0, dash), y) || !TryDigits(s.substr(dash + 1, 2), m) || m < 1 || m > 12) return false;
  // Months are counted from January 1970: 1970 * 12 + 1 is 23641, so 1970-01 gives 0 and 2024-03
  // gives 650.
  ANumber = static_cast<double>(y * 12 + m - 23641);
  return true;
}

bool TryWeek(u16string_view s, double& ANumber) {
  const size_t dash = s.find(u'-');
  if (dash == u16string_view::npos || dash < 4 || s.size() != dash + 4 || s[dash + 1] != u'W') return false;
  int64_t y = 0, w = 0;
  if (!TryYear(s.substr(0, dash), y) || !TryDigits(s.substr(dash + 2, 2), w)) return false;
  const int64_t jan1 = IsoWeekday(DayNumber(y, 1, 1));
  // An ISO year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year. 2020
  // is a leap year that began on a Wednesday, so 2020-W53 is accepted.
  const int64_t weeks = jan1 == 4 || (jan1 == 3 && IsLeapYear(y)) ? 53 : 52;
  if (w < 1 || w > weeks) return false;
  // January 4 lies in week 1 of any ISO year. Going back from it to its Monday and forward by w -
  // 1 weeks gives the start of the week, in milliseconds from 1970.
  const int64_t jan4 = DayNumber(y, 1, 4);
  ANumber = static_cast<double>(jan4 + (w - 1) * 7 - IsoWeekday(jan4) + 1) * 8.64e7;
  return true;
}

bool TryTime(u16string_view s, double& ANumber) {
  // The accepted shapes are HH:MM, HH:MM:SS and the latter with one to three decimals, so lengths
  // 6 and 7 can never fit.
  if (s.size() < 5 || s[2] != u':' || s.size() == 6 || s.size() == 7) return false;
  int64_t h = 0, m = 0, sec = 0, ms = 0;
  if (!TryDigits(s.substr(0, 2), h) || !TryDigits(s.substr(3, 2), m) || h > 23 || m > 59) return false;
  if (s.size() >= 8) {
    if (s[5] != u':' || !TryDigits(s.substr(6, 2), sec) || sec > 59) return false;
    if (s.size() >= 9) {
      const u16string_view frac = s.substr(9);
      if (s[8] != u'.' || frac.empty() || frac.size() > 3 || !TryDigits(frac, ms)) return false;
      // The fraction is scaled to milliseconds by its length: .5 becomes 500 and .05 becomes 50.
      for (size_t i = frac.size(); i < 3; ++i) ms *= 10;
    }
  }
  ANumber = static_cast<double>((h * 3600 + m * 60 + sec) * 1000 + ms);
  return true;
}

bool TryLocalDateTime(u16string_view s, double& ANumber) {
  size_t split = s.find(u'T');
  if (split == u16string_view::npos) split = s.find(u' ');
  if (split == u16string_view::npos) return false;
  int64_t day = 0;
  double time = 0;
  if (!TryDate(s.substr(0, split), day) || !TryTime(s.substr(split + 1), time)) return false;
  ANumber = static_cast<double>(day) * 8.64e7 + time;
  return true;
}

}  // namespace uHtmlViewerForms_Values

using namespace uHtmlViewerForms_Values;

bool IsNumericInputType(std::u16string_view AType) {
  return IsOneOf(AType, {u"number", u"range", u"date", u"month", u"week", u"time", u"datetime-local"});
}

bool IsSingleLineTextInputType(std::u16string_view AType) {
  return IsOneOf(AType, {u"text", u"search", u"tel", u"url", u"email", u"password"});
}

bool IsTextEntryInputType(std::u16string_view AType) {
  return IsSingleLineTextInputType(AType) || AType == u"textarea";
}

// Lists the types for which the required attribute has no effect, so an unknown type counts as one
// that can be required.
bool IsRequiredApplicableType(std::u16string_view AType) {
  return !IsOneOf(AType, {u"hidden", u"range", u"color", u"submit", u"image", u"reset", u"button"});
}

bool IsReadOnlyApplicableType(std::u16string_view AType) {
  return IsSingleLineTextInputType(AType) || AType == u"textarea" ||
         IsOneOf(AType, {u"date", u"month", u"week", u"time", u"datetime-local", u"number"});
}

// Just the five ASCII blanks of HTML are stripped; a no-break space stays.
std::u16string StripHtmlWhitespace(std::u16string_view AText) {
  size_t b = 0, e = AText.size();
  while (b < e && IsHtmlSpace(AText[b])) ++b;
  while (e > b && IsHtmlSpace(AText[e - 1])) --e;
  return std::u16string(AText.substr(b, e - b));
}

std::u16string RemoveLineBreaks(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (const char16_t c : AText)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

std::u16string SanitizeEmailValue(std::u16string_view AValue, bool AMultiple) {
  if (!AMultiple) return StripHtmlWhitespace(AValue);
  std::u16string out;
  size_t start = 0;
  for (;;) {
    const size_t comma = AValue.find(u',', start);
    // Each address is stripped on its own and empty pieces are kept, so the commas survive for
    // IsValidEmailValue to judge. Given npos as its length, substr takes the rest of the text.
    out += StripHtmlWhitespace(AValue.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
    if (comma == std::u16string_view::npos) break;
    out += u',';
    start = comma + 1;
  }
  return out;
}

std::u16string FormatFormNumber(double AValue) {
  if (AValue == 0) AValue = 0;  // no "-0"
  char buf[64];
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 is written as 0.3. Large values
  // come out in exponent form, such as 1e+15, which TryParseFloatingPointNumber reads back.
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::general, 15);
  return Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

std::u16string SanitizeControlValue(std::u16string_view AInputType, std::u16string_view AValue,
                                    std::u16string_view AMin, std::u16string_view AMax, bool AMultiple) {
  std::u16string v = RemoveLineBreaks(AValue);
  if (AInputType == u"email") v = SanitizeEmailValue(v, AMultiple);
  if (AInputType == u"url") v = StripHtmlWhitespace(v);
  if (AInputType == u"color") return IsValidSimpleColor(v) ? AsciiLowerText(v) : std::u16string(u"#000000");
  // A range control ends up with a number in any case. With min 10 and max 20, the text abc gives
  // the midpoint 15, and 25 gives 20.
  if (AInputType == u"range") {
    double lo = 0, hi = 100, n = 0;
    if (!TryParseFloatingPointNumber(AMin, lo)) lo = 0;
    if (!TryParseFloatingPointNumber(AMax, hi)) hi = 100;
    // A maximum below the minimum is raised to it, which also keeps the bounds in the order
    // std::clamp requires.
    if (lo > hi) hi = lo;
    if (!TryParseFloatingPointNumber(v, n)) n = lo + (hi - lo) / 2;
    return FormatFormNumber(std::clamp(n, lo, hi));
  }
  double n = 0;
  // Text that is not valid for its numeric type is replaced by an empty value, not repaired.
  if (IsNumericInputType(AInputType) && !TryParseControlValueNumber(AInputType, v, n)) return std::u16string();
  return v;
}

bool IsValidEmailAddress(std::u16string_view AText) {
  const size_t at = AText.find(u'@');
  if (at == std::u16string_view::npos || at < 1 || at + 1 >= AText.size()) return false;
  if (AText.find(u'@', at + 1) != std::u16string_view::npos) return false;
  static constexpr std::u16string_view kLocalExtra = u".!#$%&'*+/=?^_`{|}~-";
  for (size_t i = 0; i < at; ++i) {
    const char16_t c = AText[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && kLocalExtra.find(c) == std::u16string_view::npos) return false;
  }
  // label counts the characters of the current domain label and last holds the previous character.
  // Each label has 1 to 63 characters and neither starts nor ends with a hyphen. No dot is
  // required, so a@b is valid.
  size_t label = 0;
  char16_t last = 0;
  for (size_t i = at + 1; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'.') {
      if (label == 0 || last == u'-') return false;
      label = 0;
    } else {
      if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'-') return false;
      if (c == u'-' && label == 0) return false;
      if (++label > 63) return false;
    }
    last = c;
  }
  // The loop checks the end of a label when it meets a dot, so the last label has to be checked
  // here.
  return label > 0 && last != u'-';
}

bool IsValidEmailValue(std::u16string_view AValue, bool AMultiple) {
  if (!AMultiple) return IsValidEmailAddress(AValue);
  if (AValue.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t comma = AValue.find(u',', start);
    const std::u16string part =
        StripHtmlWhitespace(AValue.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
    // One bad address fails the whole list, and so does an empty piece: a trailing comma is
    // invalid.
    if (!IsValidEmailAddress(part)) return false;
    if (comma == std::u16string_view::npos) return true;
    start = comma + 1;
  }
}

// Only absolute addresses with one of the listed schemes and a host pass, so mailto:a@b is refused
// here.
bool IsValidAbsoluteUrl(std::u16string_view AText) {
  const size_t colon = AText.find(u':');
  if (colon == std::u16string_view::npos || colon < 1 || !IsAsciiLetter(AText[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char16_t c = AText[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
  }
  for (size_t i = colon + 1; i < AText.size(); ++i)
    if (AText[i] <= 0x20 || AText[i] == 0x7F) return false;
  TUri uri;
  if (!UriTryParse(Utf16ToUtf8(AText), uri)) return false;
  const std::u16string scheme = AsciiLowerText(Utf8ToUtf16(uri.Scheme));
  // The parser has to see the same scheme as the check above; otherwise the two read the text
  // differently and it is refused.
  if (scheme != AsciiLowerText(AText.substr(0, colon))) return false;
  return IsOneOf(scheme, {u"http", u"https", u"ftp", u"ws", u"wss"}) && !uri.Host.empty();
}

bool TryParseFloatingPointNumber(std::u16string_view AText, double& ANumber) {
  // The grammar by hand: -?(digits(.digits*)?|.digits)([eE][+-]?digits)?
  size_t i = 0;
  const size_t n = AText.size();
  if (i < n && AText[i] == u'-') ++i;
  // The digit and zero counts play no part in the normal conversion. They serve to tell overflow
  // from underflow when from_chars reports a value out of range.
  size_t intDigits = 0, fracDigits = 0, leadingZeros = 0;
  bool nonZeroSeen = false;
  for (; i < n && IsAsciiDigit(AText[i]); ++i, ++intDigits) {
    if (AText[i] != u'0') nonZeroSeen = true;
    if (!nonZeroSeen) ++leadingZeros;
  }
  size_t fracLeadingZeros = 0;
  if (i < n && AText[i] == u'.') {
    ++i;
    for (; i < n && IsAsciiDigit(AText[i]); ++i, ++fracDigits) {
      if (AText[i] != u'0' && !nonZeroSeen) {
        nonZeroSeen = true;
        fracLeadingZeros = fracDigits;
      }
    }
    if (intDigits == 0 && fracDigits == 0) return false;
  } else if (intDigits == 0) {
    return false;
  }
  int64_t exponent = 0;
  if (i < n && (AText[i] == u'e' || AText[i] == u'E')) {
    ++i;
    bool negative = false;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-')) negative = AText[i++] == u'-';
    if (i == n) return false;
    // The cap keeps a very long exponent from overflowing the integer, and the capped value is
    // still far beyond what a double can hold.
    for (; i < n && IsAsciiDigit(AText[i]); ++i) exponent = std::min<int64_t>(exponent * 10 + (AText[i] - u'0'), 1 << 30);
    if (negative) exponent = -exponent;
  }
  // The whole text has to fit the grammar, so forms such as inf, nan, a leading plus or trailing
  // blanks do not get as far as from_chars.
  if (i != n) return false;
  const std::string text = Utf16ToUtf8(AText);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: overflow fails, an underflow is zero.
    const int64_t magnitude = intDigits > leadingZeros ? static_cast<int64_t>(intDigits - leadingZeros) - 1 + exponent
                                                      : -static_cast<int64_t>(fracLeadingZeros) - 1 + exponent;
    // magnitude is the power of ten of the first non-zero digit. For 12e400 it is 2 - 1 + 400 =
    // 401, an overflow; for 0.001e-400 it is -2 - 1 - 400 = -403, which counts as zero.
    if (!nonZeroSeen || magnitude < 0) {
      ANumber = AText[0] == u'-' ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  ANumber = v;
  return true;
}

// Months are counted in months; dates, weeks, times and local date-times in milliseconds.
// DefaultStepOfInputType has to use the same units, because IsStepMismatch divides one by the
// other. Types without a number return false.
bool TryParseControlValueNumber(std::u16string_view AInputType, std::u16string_view AText, double& ANumber) {
  if (AInputType == u"number" || AInputType == u"range") return TryParseFloatingPointNumber(AText, ANumber);
  if (AInputType == u"date") {
    int64_t day = 0;
    if (!TryDate(AText, day)) return false;
    ANumber = static_cast<double>(day) * 8.64e7;
    return true;
  }
  if (AInputType == u"month") return TryMonth(AText, ANumber);
  if (AInputType == u"week") return TryWeek(AText, ANumber);
  if (AInputType == u"time") return TryTime(AText, ANumber);
  if (AInputType == u"datetime-local") return TryLocalDateTime(AText, ANumber);
  return false;
}

bool IsValidSimpleColor(std::u16string_view AText) {
  if (AText.size() != 7 || AText[0] != u'#') return false;
  for (size_t i = 1; i < 7; ++i) {
    const char16_t c = AText[i];
    if (!IsAsciiDigit(c) && !((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

bool MatchesPatternAttribute(const std::u16string& AValue, const std::u16string& APattern) {
  // The page's pattern runs on the user's text: a pattern that does not compile, and a search
  // that hits the match or depth limit, never reject.
  try {
    // The group makes the anchors hold for the whole pattern. Without it, a|b would turn into
    // ^a|b$ and accept ax.
    const auto regex = TCachedRegEx::Get(u"^(?:" + APattern + u")$", roSingleLine);
    return regex->IsMatch(AValue);
  } catch (const ERegularExpressionError&) {
    return true;
  }
}

// AScale converts a step from the unit of the attribute to the unit of the parsed value: days,
// weeks of seven days and seconds become milliseconds. The default for times is 60 seconds, or
// 60000 ms.
double DefaultStepOfInputType(std::u16string_view AInputType, double& AScale) {
  if (AInputType == u"date") {
    AScale = 8.64e7;
    return 1;
  }
  if (AInputType == u"week") {
    AScale = 6.048e8;
    return 1;
  }
  if (AInputType == u"time" || AInputType == u"datetime-local") {
    AScale = 1000;
    return 60;
  }
  AScale = 1;
  return 1;
}

bool IsStepMismatch(std::u16string_view AInputType, std::u16string_view AStep, double ANumber, double AStepBase) {
  const std::u16string_view step = zef::html::detail::TrimmedView(AStep);
  if (AsciiSameText(step, u"any")) return false;
  double scale = 1;
  double stepValue = DefaultStepOfInputType(AInputType, scale);
  double given = 0;
  // A step that is missing, malformed, zero or negative leaves the default in place, so the
  // divisor below is not zero through a step of 0.
  if (!step.empty() && TryParseFloatingPointNumber(step, given) && given > 0) stepValue = given;
  const double n = (ANumber - AStepBase) / (stepValue * scale);
  if (!std::isfinite(n)) return false;
  double whole = 0;
  double f = std::fabs(std::modf(n, &whole));
  // Rounding can put n just below a whole number, so the distance is measured to the nearest one.
  // For value 0.3 and step 0.1, n is about 2.9999999999999996 and f shrinks to nearly 0; for 0.35,
  // f stays near 0.5, a mismatch.
  if (f > 0.5) f = 1 - f;
  // The tolerance grows with n because the rounding error of the division grows with it too.
  return f > std::max(1e-7, std::fabs(n) * 1e-12);
}
