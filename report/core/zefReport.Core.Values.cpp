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
  std::string t = Utf16ToUtf8(s);
  auto p = t.find(',');
  if (p != std::string::npos) t[p] = '.';
  return t;
}

bool TryReadFloat(std::string_view t, double& out) {
  std::string s = Trim(t);
  std::string_view v = s;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+') return false;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(out);
}

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view s, size_t i, std::string_view w) {
  if (s.size() - i < w.size()) return false;
  for (size_t k = 0; k < w.size(); ++k)
    if (Lower(s[i + k]) != w[k]) return false;
  return true;
}

// Date patterns with the report's conventions; nested "ddddd"/"t"/"c" patterns expand
// once (they hold no further nesting letters).
void FormatDate(std::string& out, std::string_view p, double v, int nest) {
  // Outside the years 1 to 9999 there is no calendar date to show.
  if (!(v > -693594 && v < 2958466)) {
    out += FloatToStr(v, ZrFormatSettings());
    return;
  }
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(v, y, mo, d, h, mi, s, ms);
  int64_t day = static_cast<int64_t>(std::floor(v));
  int dow = static_cast<int>(((day % 7) + 6 + 7) % 7);
  bool twelve = false;
  for (size_t i = 0; i < p.size(); ++i)
    if (StartsNoCase(p, i, "am/pm") || StartsNoCase(p, i, "a/p") || StartsNoCase(p, i, "ampm")) twelve = true;
  bool lastWasHour = false;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    char lc = Lower(c);
    size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == lc) ++run;
    if (c == '\'' || c == '"') {
      size_t e = p.find(c, i + 1);
      if (e == std::string_view::npos) e = p.size();
      out.append(p.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    bool hourNow = false;
    switch (lc) {
      case 'd':
        if (run == 1) out += std::to_string(d);
        else if (run == 2) out += Pad(d, 2);
        else if (run == 3) out += kShortDays[dow];
        else if (run == 4) out += kLongDays[dow];
        else if (nest == 0) FormatDate(out, "dd.mm.yyyy", v, 1);
        break;
      case 'm':
        if (lastWasHour && run <= 2) out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
        else if (run == 1) out += std::to_string(mo);
        else if (run == 2) out += Pad(mo, 2);
        else if (run == 3) out += kShortMonths[mo - 1];
        else out += kLongMonths[mo - 1];
        break;
      case 'y':
        out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
        break;
      case 'h': {
        int hh = h;
        if (twelve) hh = h % 12 == 0 ? 12 : h % 12;
        out += run == 1 ? std::to_string(hh) : Pad(hh, 2);
        hourNow = true;
        break;
      }
      case 'n': out += run == 1 ? std::to_string(mi) : Pad(mi, 2); break;
      case 's': out += run == 1 ? std::to_string(s) : Pad(s, 2); break;
      case 'z': out += run < 3 ? std::to_string(ms) : Pad(ms, 3); break;
      case 't':
        if (nest == 0) FormatDate(out, run == 1 ? "hh:nn" : "hh:nn:ss", v, 1);
        break;
      case 'c':
        if (nest == 0) {
          FormatDate(out, "dd.mm.yyyy", v, 1);
          if (h || mi || s || ms) { out += ' '; FormatDate(out, "hh:nn:ss", v, 1); }
        }
        break;
      case 'a':
        if (StartsNoCase(p, i, "am/pm")) {
          out.append(p.substr(i + (h < 12 ? 0 : 3), 2));
          run = 5;
        } else if (StartsNoCase(p, i, "a/p")) {
          out += p[i + (h < 12 ? 0 : 2)];
          run = 3;
        } else if (StartsNoCase(p, i, "ampm")) {
          out += h < 12 ? "AM" : "PM";
          run = 4;
        } else {
          out.append(p.substr(i, run));
        }
        break;
      case '/': out.append(run, '.'); break;
      default: out.append(p.substr(i, run)); break;
    }
    if (lc >= 'a' && lc <= 'z') lastWasHour = hourNow;
    i += run;
  }
}

}  // namespace

TzrValue TzrValue::FromBool(bool v) { TzrValue r; r.Kind = vkBool; r.B = v; return r; }
TzrValue TzrValue::FromInt(int64_t v) { TzrValue r; r.Kind = vkInt; r.I = v; return r; }
TzrValue TzrValue::FromDecimal(int64_t raw) { TzrValue r; r.Kind = vkDecimal; r.D = raw; return r; }
TzrValue TzrValue::FromFloat(double v) { TzrValue r; r.Kind = vkFloat; r.F = v; return r; }
TzrValue TzrValue::FromString(std::u16string v) { TzrValue r; r.Kind = vkString; r.S = std::move(v); return r; }
TzrValue TzrValue::FromDate(double v) { TzrValue r; r.Kind = vkDate; r.T = v; return r; }

TFormatSettings ZrFormatSettings() { return TFormatSettings::German(); }

int64_t ZrRoundToInt64(double v) {
  double r = std::nearbyint(v);  // the default rounding mode: ties to even
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(r);
}

int64_t ZrTruncToInt64(double v) {
  double r = std::trunc(v);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return static_cast<int64_t>(r);
}

bool ZrTryParseDecimal(std::string_view AText, int64_t& ARaw) {
  std::string s = Trim(AText);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  unsigned __int128 whole = 0;
  int digits = 0, frac = 0;
  bool point = false;
  unsigned __int128 limit = static_cast<unsigned __int128>(1) << 100;
  int roundDigit = -1;
  bool sticky = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !point) { point = true; continue; }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (point && frac >= 4) {
      if (roundDigit < 0) roundDigit = c - '0';
      else if (c != '0') sticky = true;
      continue;
    }
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    if (whole > limit) return false;
    if (point) ++frac;
  }
  if (digits == 0) return false;
  for (; frac < 4; ++frac) whole *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || (whole & 1)))) ++whole;
  unsigned __int128 max = neg ? static_cast<unsigned __int128>(1) << 63 : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (whole > max) return false;
  ARaw = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(whole)) : static_cast<int64_t>(whole);
  return true;
}

bool ZrTryReportDate(std::string_view AText, double& ADate) {
  int parts[3] = {0, 0, 0};
  int n = 0, len = 0;
  for (char c : AText) {
    if (c == '.') {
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
  if (len <= 2) year += year < 50 ? 2000 : 1900;
  return TryEncodeDateTime(year, parts[1], parts[0], 0, 0, 0, 0, ADate);
}

std::string ZrDecimalText(int64_t ARaw, char ASeparator) {
  uint64_t m = ARaw < 0 ? 0 - static_cast<uint64_t>(ARaw) : static_cast<uint64_t>(ARaw);
  std::string s = ARaw < 0 ? "-" : "";
  s += std::to_string(m / kZrDecimalScale);
  uint64_t f = m % kZrDecimalScale;
  if (f) {
    std::string fd = std::to_string(f);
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
    case vkFloat: return U16(FloatToStrGeneral(F, 15, -4, true, ZrFormatSettings()));
    case vkString: return S;
    case vkDate: {
      std::string out;
      if (!std::isfinite(T)) return U16(FloatToStr(T));
      double whole = std::trunc(T);
      if (T == whole) FormatDate(out, "dd.mm.yyyy", T, 0);
      else if (whole != 0) FormatDate(out, "dd.mm.yyyy hh:nn", T, 0);
      else FormatDate(out, "hh:nn", T, 0);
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
  if (A.IsNull() || B.IsNull()) return (A.IsNull() ? 0 : 1) - (B.IsNull() ? 0 : 1);
  if (A.IsNumeric() && B.IsNumeric()) {
    if (A.Kind == vkFloat || B.Kind == vkFloat) return CompareTolerant(A.AsFloat(), B.AsFloat());
    int64_t a = A.AsDecimal(), b = B.AsDecimal();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  if (A.Kind == vkDate || B.Kind == vkDate) return CompareTolerant(A.AsDate(), B.AsDate());
  if (A.Kind == vkBool && B.Kind == vkBool) return static_cast<int>(A.B) - static_cast<int>(B.B);
  std::u16string a = A.AsText(), b = B.AsText();
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string ZrFormatDateTime(std::string_view APattern, double AValue) {
  std::string out;
  FormatDate(out, APattern, AValue, 0);
  return out;
}

namespace {

// Splits a number pattern into its ";" sections, quotes respected.
std::vector<std::string_view> NumberSections(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char q = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (q) { if (c == q) q = 0; }
    else if (c == '\'' || c == '"') q = c;
    else if (c == ';' && out.size() < 2) { out.push_back(p.substr(start, i - start)); start = i + 1; }
  }
  out.push_back(p.substr(start));
  return out;
}

// The magnitude's 18 significant digits and the decimal exponent of the first one.
void SignificantDigits(double v, std::string& digits, int& exp10) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  std::string_view ex = s.substr(e + 1);
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
}

// Rounds the digits (value = 0.d1d2… × 10^(exp10+1)) to `frac` fraction places, the first
// dropped digit deciding away from zero; returns integral and fraction digit texts.
void RoundDigits(const std::string& digits, int exp10, int frac, std::string& intPart, std::string& fracPart) {
  int point = exp10 + 1;  // digits before the point
  int keep = point + frac;
  std::string kept;
  if (keep > 0) {
    kept = digits.substr(0, static_cast<size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
    bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
    kept.append(static_cast<size_t>(std::max(0, keep - static_cast<int>(kept.size()))), '0');
    if (up) {
      int k = static_cast<int>(kept.size()) - 1;
      while (k >= 0 && kept[static_cast<size_t>(k)] == '9') kept[static_cast<size_t>(k--)] = '0';
      if (k < 0) { kept.insert(kept.begin(), '1'); ++point; }
      else ++kept[static_cast<size_t>(k)];
    }
  } else if (keep == 0 && !digits.empty() && digits[0] >= '5') {
    kept = "1";
    ++point;
    // One digit at the lowest kept place.
    std::string z(static_cast<size_t>(frac), '0');
    if (frac > 0) { intPart = "0"; fracPart = z; fracPart.back() = '1'; return; }
  }
  std::string all = kept;
  if (point <= 0) { all.insert(0, static_cast<size_t>(-point) + 0, '0'); point = 0; }
  if (static_cast<int>(all.size()) < point + frac) all.append(static_cast<size_t>(point + frac) - all.size(), '0');
  intPart = all.substr(0, static_cast<size_t>(point));
  fracPart = all.substr(static_cast<size_t>(point), static_cast<size_t>(frac));
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "" : intPart.substr(nz);
}

std::string FormatSection(std::string_view sec, double v, bool withMinus, const TFormatSettings& fs) {
  // First pass: the shape of the number.
  int intZeros = 0, fracZeros = 0, fracAll = 0, expWidth = 0;
  bool point = false, group = false, sci = false, expPlus = false, firstZero = false;
  size_t firstPh = std::string_view::npos, lastPh = 0;
  char q = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (q) { if (c == q) q = 0; continue; }
    if (c == '\'' || c == '"') { q = c; continue; }
    if (sci) continue;
    if (c == '0' || c == '#') {
      if (firstPh == std::string_view::npos) firstPh = i;
      lastPh = i;
      if (point) { ++fracAll; if (c == '0') fracZeros = fracAll; }
      else if (c == '0' || firstZero) { firstZero = true; ++intZeros; }
    } else if (c == '.' && !point) {
      point = true;
      if (firstPh == std::string_view::npos) firstPh = i;
      lastPh = i;
    } else if (c == ',' && !point) {
      group = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      sci = true;
      expPlus = sec[i + 1] == '+';
      size_t k = i + 2;
      while (k < sec.size() && sec[k] == '0') { ++expWidth; ++k; }
      lastPh = k - 1;
    }
  }
  if (firstPh == std::string_view::npos) {
    // No digit place: the pattern is copied as text.
    std::string out;
    q = 0;
    for (char c : sec) {
      if (q) { if (c == q) q = 0; else out += c; }
      else if (c == '\'' || c == '"') q = c;
      else out += c;
    }
    return out;
  }
  std::string num;
  std::string digits;
  int exp10 = 0;
  if (v != 0) SignificantDigits(v, digits, exp10);
  else { digits = "0"; exp10 = 0; }
  std::string ip, fp;
  int shownExp = 0;
  if (sci) {
    int lead = std::max(1, intZeros);
    shownExp = v == 0 ? 0 : exp10 - (lead - 1);
    RoundDigits(digits, v == 0 ? -1 : lead - 1, fracAll, ip, fp);
    if (static_cast<int>(ip.size()) > lead) {  // rounding carried into a new digit
      ++shownExp;
      RoundDigits(digits, lead - 1, fracAll, ip, fp);
      ip = ip.substr(0, static_cast<size_t>(lead));
    }
  } else {
    if (v == 0) { ip = ""; fp.assign(static_cast<size_t>(fracAll), '0'); }
    else RoundDigits(digits, exp10, fracAll, ip, fp);
  }
  while (static_cast<int>(fp.size()) > fracZeros && fp.back() == '0') fp.pop_back();
  if (static_cast<int>(ip.size()) < intZeros) ip.insert(0, static_cast<size_t>(intZeros) - ip.size(), '0');
  bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  if (group && ip.size() > 3) {
    std::string g;
    size_t lead = ip.size() % 3;
    for (size_t k = 0; k < ip.size(); ++k) {
      if (k && (k % 3) == lead % 3) g += fs.ThousandSeparator;
      g += ip[k];
    }
    ip = g;
  }
  if (withMinus && !allZero) num += '-';
  num += ip;
  if (!fp.empty()) { num += fs.DecimalSeparator; num += fp; }
  if (sci) {
    num += 'E';
    if (shownExp < 0) num += '-';
    else if (expPlus) num += '+';
    std::string ed = std::to_string(std::abs(shownExp));
    if (static_cast<int>(ed.size()) < expWidth) ed.insert(0, static_cast<size_t>(expWidth) - ed.size(), '0');
    num += ed;
  }
  // Second pass: literals before and after the digit places, the number in between.
  std::string out;
  q = 0;
  bool placed = false;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (q) { if (c == q) q = 0; else out += c; continue; }
    if (c == '\'' || c == '"') { q = c; continue; }
    if (i >= firstPh && i <= lastPh) {
      if (!placed) { out += num; placed = true; }
      continue;
    }
    if (c == ',' && i < firstPh) continue;
    out += c;
  }
  return out;
}

}  // namespace

std::string ZrFormatFloat(std::string_view APattern, double AValue) {
  if (APattern.size() > 224) RaiseFormatTooLong();
  TFormatSettings fs = ZrFormatSettings();
  if (!std::isfinite(AValue)) return FloatToStr(AValue, fs);
  auto secs = NumberSections(APattern);
  if (AValue == 0 && secs.size() >= 3 && !secs[2].empty()) return FormatSection(secs[2], 0, false, fs);
  if (AValue < 0 && secs.size() >= 2 && !secs[1].empty()) return FormatSection(secs[1], -AValue, false, fs);
  return FormatSection(secs[0], std::fabs(AValue), AValue < 0, fs);
}

std::u16string ZrFormatValue(const TzrValue& AValue, std::u16string_view APattern) {
  if (APattern.empty() || AValue.Kind == vkNull || AValue.Kind == vkBool || AValue.Kind == vkString)
    return AValue.AsText();
  std::string p = Utf16ToUtf8(APattern);
  if (AValue.Kind == vkFloat) return Utf8ToUtf16(ZrFormatFloat(p, AValue.F));
  if (AValue.Kind == vkDate) return Utf8ToUtf16(ZrFormatDateTime(p, AValue.T));
  return Utf8ToUtf16(ZrFormatFloat(p, static_cast<double>(AValue.AsDecimal()) / kZrDecimalScale));
}
