/*
 * Converts, compares and formats the report's tagged values. A TzrValue is built by a factory that
 * sets Kind and the matching payload, and the conversions then switch on Kind to read that
 * payload. Decimals stay scaled integers, so text and integer sources reach them without passing
 * through a double. Formatting goes through one shared set of German settings, while text input
 * takes either a comma or a point as decimal separator. Text that is no number or date, and floats
 * outside the int64 range, raise exceptions instead of yielding a default.
 */
#include "report/core/zefReport.Core.Values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::u16string U16(std::string_view s) { return Utf8ToUtf16(s); }

[[noreturn]] void RaiseNoNumber(const std::u16string& s) {
  throw EzrExpressionError("\"" + Utf16ToUtf8(s) + "\" ist keine Zahl.");
}

// The text with its first "," turned into ".", as UTF-8.
std::string FirstCommaToPoint(const std::u16string& s) {
  // Grouping separators are not understood: "1.234,56" becomes "1.234.56", which both number
  // readers refuse because of the second point.
  std::string t = Utf16ToUtf8(s);
  auto p = t.find(',');
  if (p != std::string::npos) t[p] = '.';
  return t;
}

bool TryReadFloat(std::string_view t, double& out) {
  std::string s = Trim(t);
  std::string_view v = s;
  // std::from_chars accepts a leading minus but no plus, so a single plus is dropped first.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+') return false;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  // The whole text must be consumed, so "12abc" fails. from_chars also reads "inf" and "nan",
  // which the last test turns away.
  return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(out);
}

}  // namespace

// The factories fill only the payload field named by Kind; the others keep their defaults, so a
// payload may be read only after Kind has been checked.
TzrValue TzrValue::FromBool(bool v) { TzrValue r; r.Kind = vkBool; r.B = v; return r; }
TzrValue TzrValue::FromInt(int64_t v) { TzrValue r; r.Kind = vkInt; r.I = v; return r; }
TzrValue TzrValue::FromDecimal(int64_t raw) { TzrValue r; r.Kind = vkDecimal; r.D = raw; return r; }
TzrValue TzrValue::FromFloat(double v) { TzrValue r; r.Kind = vkFloat; r.F = v; return r; }
TzrValue TzrValue::FromString(std::u16string v) { TzrValue r; r.Kind = vkString; r.S = std::move(v); return r; }
TzrValue TzrValue::FromDate(double v) { TzrValue r; r.Kind = vkDate; r.T = v; return r; }

namespace {
TFormatSettings MakeReportSettings() {
  TFormatSettings fs = TFormatSettings::German();
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = fs.LongDateFormat = "dd.mm.yyyy";
  // "nn" stands for minutes because "mm" already means the month in these patterns.
  fs.ShortTimeFormat = "hh:nn";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}
// Built once, read-only afterwards.
const TFormatSettings& ReportSettings() {
  static const TFormatSettings fs = MakeReportSettings();
  return fs;
}
}  // namespace

TFormatSettings ZrFormatSettings() { return ReportSettings(); }

std::string ZrFormatFloat(std::string_view APattern, double AValue) {
  return FormatFloat(APattern, AValue, ReportSettings());
}

std::string ZrFormatDateTime(std::string_view APattern, double AValue) {
  return FormatDateTime(APattern, AValue, ReportSettings());
}

int64_t ZrRoundToInt64(double v) {
  double r = std::nearbyint(v);  // the default rounding mode: ties to even
  // Written as a negated range test so that NaN, for which each comparison is false, also raises.
  // The upper bound is exclusive because 2^63 is a double but no longer an int64.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(r);
}

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2, with the same range rule as ZrRoundToInt64.
int64_t ZrTruncToInt64(double v) {
  double r = std::trunc(v);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(r);
}

// Gathers the digits as one integer with four fraction places and rounds by hand. "1.23445" is an
// exact tie after 12344 and stays at that even number, "1.23455" goes from 12345 to 12346, and
// "1.234451" is above the tie and gives 12345. ARaw is written only on success.
bool ZrTryParseDecimal(std::string_view AText, int64_t& ARaw) {
  std::string s = Trim(AText);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  unsigned __int128 whole = 0;
  int digits = 0, frac = 0;
  bool point = false;
  // The bound is tested after each digit, so neither the next multiplication by ten nor the later
  // padding by up to 10,000 can overflow 128 bits.
  unsigned __int128 limit = static_cast<unsigned __int128>(1) << 100;
  int roundDigit = -1;
  bool sticky = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !point) { point = true; continue; }
    if (c < '0' || c > '9') return false;
    ++digits;
    // From the fifth fraction digit on, only the first is kept for rounding; the rest merely
    // record whether something other than zero followed.
    if (point && frac >= 4) {
      if (roundDigit < 0) roundDigit = c - '0';
      else if (c != '0') sticky = true;
      continue;
    }
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    if (whole > limit) return false;
    if (point) ++frac;
  }
  // Refuses empty text, a lone sign and a lone point, while ".5" and "5." pass.
  if (digits == 0) return false;
  // Pads to four places: "3.5" has gathered 35 with one fraction digit and becomes 35000.
  for (; frac < 4; ++frac) whole *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || (whole & 1)))) ++whole;
  // The negative side reaches one further, to 2^63, whose negation in unsigned arithmetic below
  // gives INT64_MIN without signed overflow.
  unsigned __int128 max = neg ? static_cast<unsigned __int128>(1) << 63 : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (whole > max) return false;
  ARaw = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(whole)) : static_cast<int64_t>(whole);
  return true;
}

// Here n counts the points seen and len the digits of the current part. Blanks are refused, since
// the text is not trimmed.
bool ZrTryReportDate(std::string_view AText, double& ADate) {
  int parts[3] = {0, 0, 0};
  int n = 0, len = 0;
  for (char c : AText) {
    if (c == '.') {
      // The count is checked before another digit is stored, so parts is never indexed past its
      // third element.
      if (len == 0 || ++n > 2) return false;
      len = 0;
    } else if (c >= '0' && c <= '9') {
      if (++len > 4) return false;
      parts[n] = parts[n] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (n != 2 || len == 0) return false;
  int year = parts[2];
  // The number of typed digits decides, not the value: "49" becomes 2049 and "50" becomes 1950,
  // but "0049" stays the year 49.
  if (len <= 2) year += year < 50 ? 2000 : 1900;
  return TryEncodeDateTime(year, parts[1], parts[0], 0, 0, 0, 0, ADate);
}

std::string ZrDecimalText(int64_t ARaw, char ASeparator) {
  // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN, which has no
  // positive int64 counterpart.
  uint64_t m = ARaw < 0 ? 0 - static_cast<uint64_t>(ARaw) : static_cast<uint64_t>(ARaw);
  std::string s = ARaw < 0 ? "-" : "";
  s += std::to_string(m / kZrDecimalScale);
  uint64_t f = m % kZrDecimalScale;
  if (f) {
    std::string fd = std::to_string(f);
    // Restores the leading zeros lost by to_string: raw 10500 leaves 500, padded to "0500" and
    // trimmed to "05", so the text is "1,05". The trimming ends because the fraction is not zero.
    fd.insert(0, 4 - fd.size(), '0');
    while (fd.back() == '0') fd.pop_back();
    s += ASeparator;
    s += fd;
  }
  return s;
}

bool TzrValue::AsBool() const {
  switch (Kind) {
    case vkBool: return B;
    case vkInt: return I != 0;
    case vkDecimal: return D != 0;
    case vkFloat: return F != 0;
    // Text counts as true only when it is exactly "1" or "true" in either case; nulls and dates
    // fall to false below.
    case vkString: return S == u"1" || SameText(Utf16ToUtf8(S), "true");
    default: return false;
  }
}

double TzrValue::AsFloat() const {
  switch (Kind) {
    case vkBool: return B ? 1 : 0;
    case vkInt: return static_cast<double>(I);
    case vkDecimal: return static_cast<double>(D) / kZrDecimalScale;
    case vkFloat: return F;
    case vkString: {
      double v;
      if (!TryReadFloat(FirstCommaToPoint(S), v)) RaiseNoNumber(S);
      return v;
    }
    case vkDate: return T;
    default: return 0;
  }
}

// Gives the scaled integer, so the number 3 yields 30000. Null and dates give 0.
int64_t TzrValue::AsDecimal() const {
  switch (Kind) {
    case vkBool: return B ? kZrDecimalScale : 0;
    case vkInt:
      // Beyond the decimal range the value would wrap; refuse it like a float out of range.
      if (I > INT64_MAX / kZrDecimalScale || I < INT64_MIN / kZrDecimalScale)
        throw EInvalidOperation("Ungültige Gleitkommaoperation");
      return I * kZrDecimalScale;
    case vkDecimal: return D;
    case vkFloat: return ZrRoundToInt64(F * kZrDecimalScale);
    case vkString: {
      int64_t raw;
      if (!ZrTryParseDecimal(FirstCommaToPoint(S), raw)) RaiseNoNumber(S);
      return raw;
    }
    default: return 0;
  }
}

// Fractions are cut toward zero for each kind that has them: raw -15000 gives -1, and the text
// "1,9" gives 1.
int64_t TzrValue::AsInt() const {
  switch (Kind) {
    case vkBool: return B ? 1 : 0;
    case vkInt: return I;
    case vkDecimal: return D / kZrDecimalScale;
    case vkFloat: return ZrTruncToInt64(F);
    case vkString: return ZrTruncToInt64(AsFloat());
    case vkDate: return ZrTruncToInt64(T);
    default: return 0;
  }
}

std::u16string TzrValue::AsText() const {
  switch (Kind) {
    case vkBool: return B ? u"Ja" : u"Nein";
    case vkInt: return U16(std::to_string(I));
    case vkDecimal: return U16(ZrDecimalText(D));
    case vkFloat: return U16(FloatToStrGeneral(F, 15, -4, true, ReportSettings()));
    case vkString: return S;
    case vkDate: {
      std::string out;
      // Must come before the whole-day tests: an infinite value equals its own truncation and
      // would otherwise reach the date formatter.
      if (!std::isfinite(T)) return U16(FloatToStr(T));
      // The integer part counts days and the fraction is the time of day: 45000 shows a date,
      // 45000.5 a date with "12:00", and 0.5 only "12:00".
      double whole = std::trunc(T);
      if (T == whole) out = ZrFormatDateTime("dd.mm.yyyy", T);
      else if (whole != 0) out = ZrFormatDateTime("dd.mm.yyyy hh:nn", T);
      else out = ZrFormatDateTime("hh:nn", T);
      return U16(out);
    }
    default: return u"";
  }
}

double TzrValue::AsDate() const {
  switch (Kind) {
    case vkString: {
      std::string t = Utf16ToUtf8(S);
      double d;
      // The German form is tried first, then ISO 8601. Other kinds are taken as a day count
      // through AsFloat.
      if (ZrTryReportDate(t, d) || TryISO8601ToDate(t, d)) return d;
      throw EzrExpressionError("\"" + t + "\" ist kein Datum.");
    }
    case vkDate: return T;
    default: return AsFloat();
  }
}

namespace {
int CompareTolerant(double a, double b) {
  double tol = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  if (std::fabs(a - b) <= tol) return 0;
  return a < b ? -1 : 1;
}
}  // namespace

int ZrCompareValues(const TzrValue& A, const TzrValue& B) {
  // Null orders before everything else and two nulls are equal.
  if (A.IsNull() || B.IsNull()) return (A.IsNull() ? 0 : 1) - (B.IsNull() ? 0 : 1);
  if (A.IsNumeric() && B.IsNumeric()) {
    if (A.Kind == vkFloat || B.Kind == vkFloat) return CompareTolerant(A.AsFloat(), B.AsFloat());
    // Without a float both sides are compared exactly as scaled integers: the integer 2 against
    // the decimal 2.5 is 20000 against 25000.
    int64_t a = A.AsDecimal(), b = B.AsDecimal();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  // One date is enough to read the other side as a date too, so text that is no date raises here.
  if (A.Kind == vkDate || B.Kind == vkDate) return CompareTolerant(A.AsDate(), B.AsDate());
  if (A.Kind == vkBool && B.Kind == vkBool) return static_cast<int>(A.B) - static_cast<int>(B.B);
  // What remains is compared by UTF-16 code units, without language rules: "Z" orders before "a",
  // and the number 10 before the text "9". When one text is a prefix of the other, the shorter
  // comes first.
  std::u16string a = A.AsText(), b = B.AsText();
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}


std::u16string ZrFormatValue(const TzrValue& AValue, std::u16string_view APattern) {
  // A pattern has no effect on nulls, booleans and text; they show their plain text.
  if (APattern.empty() || AValue.Kind == vkNull || AValue.Kind == vkBool || AValue.Kind == vkString)
    return AValue.AsText();
  std::string p = Utf16ToUtf8(APattern);
  if (AValue.Kind == vkFloat) return Utf8ToUtf16(ZrFormatFloat(p, AValue.F));
  if (AValue.Kind == vkDate) return Utf8ToUtf16(ZrFormatDateTime(p, AValue.T));
  // Integers and decimals are formatted from their exact digits, never through a double.
  if (AValue.Kind == vkInt) return Utf8ToUtf16(FormatDecimal(p, AValue.I, 0, ReportSettings()));
  return Utf8ToUtf16(FormatDecimal(p, AValue.D, 4, ReportSettings()));
}
