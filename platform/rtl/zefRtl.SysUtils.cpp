/*
 * Converts numbers, amounts, texts and GUIDs, and adds ASCII text helpers, file access, heap
 * tuning and a stack query. Number formatting has two paths: doubles printed by std::to_chars, and
 * digit strings in TDigits, which RoundedFixed rounds in decimal so that scaled integers keep
 * their exact digits. FormatV chooses between them by argument kind, while FormatFloat and
 * FormatDecimal share the picture code on TDigits. The Try functions answer bad input with false;
 * StrToInt64 and StrToFloat raise EConvertError. The heap scopes share counters under one mutex,
 * and the thresholds follow from the kinds of scope alive.
 */
#include "platform/rtl/zefRtl.SysUtils.h"

#include <pthread.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"

void RaiseArgumentOutOfRange() {
  throw EArgumentOutOfRangeException("Argument außerhalb des gültigen Bereichs");
}

namespace {

// Being noreturn, it can close an if chain in FormatV that would otherwise leave a variable
// unassigned.
[[noreturn]] void FormatError(std::string_view pattern) {
  throw EConvertError("Format '" + std::string(pattern) + "' ungültig oder mit Argument unverträglich");
}

// Digits of |v| with thousands separators every three digits.
std::string GroupThousands(const std::string& digits, char sep) {
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    // rest is the number of digits still to come; a separator goes in wherever it is a multiple of
    // three. "1234567" has 6 left after the "1" and 3 left after the "4". The input must carry no
    // sign, and a zero character as separator switches grouping off.
    size_t rest = n - 1 - i;
    if (rest > 0 && rest % 3 == 0 && sep) out += sep;
  }
  return out;
}

std::string FixedText(double v, int prec, const TFormatSettings& fs, bool thousands) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (prec < 0) prec = 0;
  if (prec > 18) prec = 18;
  // The longest double has 309 integer digits; with a sign, the point and 18 places it fits well
  // within the buffer, so the result of to_chars needs no error check.
  char buf[512];
  // Rounds the exact binary value, with a tie going to the even digit: 0.125 with two places gives
  // "0.12". RoundedFixed, used for TDigits, gives "0.13".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  std::string s(buf, r.ptr);
  bool neg = !s.empty() && s[0] == '-';
  // The sign is taken off so that grouping sees digits alone; it is put back below unless every
  // digit shown is zero.
  if (neg) s.erase(0, 1);
  std::string ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  // "-0.00" reads as zero.
  bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  if (thousands) ip = GroupThousands(ip, fs.ThousandSeparator);
  std::string out = (neg && !allZero) ? "-" : "";
  out += ip;
  if (!fp.empty()) {
    out += fs.DecimalSeparator;
    out += fp;
  }
  return out;
}

std::string ExpText(double v, int prec, const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // prec counts significant digits, and one of them stands before the point, hence prec - 1 below.
  // 1500 with 3 digits gives "1.50E+003".
  if (prec <= 0 || prec > 18) prec = 15;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
  std::string s(buf, r.ptr);
  // Mantissa, "E", sign and at least three exponent digits, as the original RTL writes.
  auto e = s.find('e');
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  char sign = '+';
  if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
    sign = ex[0];
    ex.erase(0, 1);
  }
  while (ex.size() < 3) ex.insert(ex.begin(), '0');
  for (char& c : mant)
    if (c == '.') c = fs.DecimalSeparator;
  return mant + "E" + sign + ex;
}

// General format with the given number of significant digits.
std::string GeneralText(double v, int prec, const TFormatSettings& fs) {
  // Exponents down to -5 are written in full: 0.00001 stays "0.00001", while 0.000001 becomes
  // "1E-06".
  return FloatToStrGeneral(v, prec, -5, false, fs);
}
}  // namespace

std::string FloatToStrGeneral(double v, int prec, int lowestFixedExp, bool plainExponent,
                              const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (prec <= 0 || prec > 18) prec = 15;
  if (v == 0) return "0";
  char buf[64];
  // Scientific output delivers the rounded digits and the exponent separately, and every layout
  // below is put together from the two. 1234.5 yields the digits "12345" and exponent 3, so four
  // digits stand before the separator.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  int exp10 = 0;
  // std::from_chars does not accept a plus sign, so it is stepped over; a minus is read with the
  // number.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  bool neg = s[0] == '-';
  std::string digits;
  for (size_t i = neg ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  // From exponent prec on, the number would need more integer digits than were computed. With 15
  // digits 1e14 is still written out, while 1e15 becomes "1E+15".
  if (exp10 >= prec || exp10 < lowestFixedExp) {
    out += digits[0];
    if (digits.size() > 1) {
      out += fs.DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    if (exp10 < 0) out += '-';
    else if (!plainExponent) out += '+';
    std::string ed = std::to_string(std::abs(exp10));
    // The exponent has at least two digits, as in "1E-06"; plainExponent drops both the padding
    // and the plus sign, giving "1E-6" and "1E15".
    if (ed.size() < 2 && !plainExponent) ed.insert(ed.begin(), '0');
    out += ed;
    return out;
  }
  if (exp10 < 0) {
    out += '0';
    out += fs.DecimalSeparator;
    // An exponent of -3 puts two zeros between the separator and the first digit: 0.0025 has the
    // digits "25".
    out += std::string(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
    return out;
  }
  size_t intLen = static_cast<size_t>(exp10) + 1;
  if (digits.size() <= intLen) {
    // Trailing zeros were stripped above, so those that belong to the integer part are added
    // again: digits "12" with exponent 3 give "1200".
    out += digits + std::string(intLen - digits.size(), '0');
  } else {
    out += digits.substr(0, intLen);
    out += fs.DecimalSeparator;
    out += digits.substr(intLen);
  }
  return out;
}

namespace {

// A decimal number as its significant digits: the value is 0.Digits × 10^IntLen. Doubles
// give their first 18 significant digits, scaled integers (currency, report decimals) all
// of theirs, so amounts are formatted from their exact digits.
struct TDigits {
  bool Neg = false;
  std::string Digits;  // no leading zeros; empty for zero
  // Number of digits before the point. It may be negative or larger than Digits: 12.5 is "125"
  // with 2, and 0.00125 is "125" with -2.
  int IntLen = 0;
};

TDigits DigitsOfDouble(double v) {
  TDigits d;
  d.Neg = v < 0;
  // Zero keeps Digits empty, which the rounding code understands as 0. Non-finite values end up
  // the same way, so FormatFloat handles them before calling.
  if (v == 0 || !std::isfinite(v)) return d;
  char buf[64];
  // 17 places after the leading digit make 18 significant digits. The binary error can show in
  // them: 0.1 gives "100000000000000006" with IntLen 0.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  for (size_t i = 0; i < e; ++i)
    if (sci[i] != '.') d.Digits += sci[i];
  std::string_view ex = sci.substr(e + 1);
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
  d.IntLen = exp10 + 1;
  return d;
}

TDigits DigitsOfScaled(int64_t raw, int scale) {
  TDigits d;
  d.Neg = raw < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does not
  // fit the signed type.
  const uint64_t m = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  if (m == 0) return d;
  d.Digits = std::to_string(m);
  // raw 125000 with scale 4 has six digits, so two stand before the point and the value is 12.5. A
  // small raw value gives a negative count.
  d.IntLen = static_cast<int>(d.Digits.size()) - scale;
  return d;
}

// Fixed text of |value| with ADecimals places ("12.50"), rounded half away from zero by the
// first dropped digit (a picture shows 0.125 as "0,13" and 2.5 as "3").
std::string RoundedFixed(const TDigits& v, int ADecimals) {
  std::string digits = v.Digits;
  int intLen = v.IntLen;
  if (digits.empty()) {
    digits = "0";
    intLen = 1;
  }
  if (intLen <= 0) {
    // Leading zeros are added until one digit stands before the point: "125" with IntLen -2 gets
    // three and becomes "000125", read as 0.00125.
    digits.insert(0, static_cast<size_t>(1 - intLen), '0');
    intLen = 1;
  }
  const size_t keep = static_cast<size_t>(intLen) + static_cast<size_t>(ADecimals);
  // Pads so that the digit at index keep exists, since the next line reads it to decide the
  // rounding.
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    // The carry runs left over the nines. 9.996 with two places keeps "999", turns it into "000"
    // and, with no digit left to raise, gains a leading 1: "1000" with two integer digits, shown
    // as "10.00".
    size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
      ++intLen;
    } else {
      ++digits[i - 1];
    }
  }
  std::string out = digits.substr(0, static_cast<size_t>(intLen));
  if (ADecimals > 0) out += "." + digits.substr(static_cast<size_t>(intLen));
  return out;
}

// FixedText of exact digits: prec places, optional grouping, no minus when all digits are 0.
std::string FixedDigitsText(const TDigits& v, int prec, const TFormatSettings& fs, bool thousands) {
  // RoundedFixed converts the count to size_t, so a negative one must be cut to zero before the
  // call.
  prec = std::clamp(prec, 0, 18);
  std::string s = RoundedFixed(v, prec), ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  const bool allZero = s.find_first_not_of("0.") == std::string::npos;
  if (thousands) ip = GroupThousands(ip, fs.ThousandSeparator);
  std::string out = v.Neg && !allZero ? "-" : "";
  out += ip;
  if (!fp.empty()) {
    out += fs.DecimalSeparator;
    out += fp;
  }
  return out;
}

// The amount text (without sign) with the settings' currency string placed by its currency
// formats; an amount that shows as zero takes no minus.
std::string CurrencyText(bool negative, const std::string& amount, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative || amount.find_first_not_of("0.,") == std::string::npos) {
    // Codes not listed put the currency string directly before the amount. Code 3 gives the
    // amount, a blank and the string, as the German settings use it.
    switch (fs.CurrencyFormat) {
      case 1: return amount + c;
      case 2: return c + " " + amount;
      case 3: return amount + " " + c;
      default: return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return "(" + c + amount + ")";
    case 5: return "-" + amount + c;
    case 8: return "-" + amount + " " + c;
    // A negative amount with a code not listed gets the minus first, then the currency string,
    // then the digits.
    default: return "-" + c + amount;
  }
}

std::string CurrencyText(double v, int prec, const TFormatSettings& fs) {
  // The amount is formatted from the magnitude and the sign goes separately, because the currency
  // format decides where it stands.
  return CurrencyText(v < 0, FixedText(std::fabs(v), prec, fs, true), fs);
}

}  // namespace

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Utf8Chars(std::string_view s) {
  size_t n = 0;
  // Each character has exactly one byte that is not a continuation byte, so counting those counts
  // characters without decoding them.
  for (char c : s) n += !IsUtf8Continuation(c);
  return n;
}

// The byte length of the first AChars characters of s.
size_t Utf8PrefixBytes(std::string_view s, size_t AChars) {
  size_t i = 0;
  for (size_t n = 0; i < s.size(); ++i) {
    // Stops at the first byte of the character after the wanted ones, so continuation bytes stay
    // with their character. Two characters of "Müller" are 3 bytes. A text with fewer characters
    // is taken whole.
    if (!IsUtf8Continuation(s[i]) && n++ == AChars) break;
  }
  return i;
}

}  // namespace

std::string FormatV(std::string_view pattern, const std::vector<TFormatArg>& args, const TFormatSettings& fs) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t argIndex = 0;
  size_t i = 0;
  auto nextArg = [&]() -> const TFormatArg& {
    // Too few arguments raise an error. An explicit index moves argIndex, and later specifiers go
    // on from there: "%1:s %s" uses arguments 1 and 2.
    if (argIndex >= args.size()) FormatError(pattern);
    return args[argIndex++];
  };
  // Reads a written number or takes a "*" from the arguments. False means that neither was there
  // and value is 0, so callers must put back their own default.
  auto readNumber = [&](int& value) -> bool {
    if (i < pattern.size() && pattern[i] == '*') {
      const TFormatArg& a = nextArg();
      if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
      // Bounded like a written width, so that an argument cannot ask for gigabytes of padding.
      value = static_cast<int>(std::clamp<int64_t>(a.AsInt(), -1000000, 1000000));
      ++i;
      return true;
    }
    bool any = false;
    value = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
      // Growth stops once six digits are reached, so the int cannot overflow; further digits are
      // still consumed as part of the number.
      if (value < 100000) value = value * 10 + (pattern[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= pattern.size()) FormatError(pattern);
    if (pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    size_t save = i;
    int num = 0;
    // Only digits can form an index; a "*" here is the width and must not take an argument twice.
    if (i < pattern.size() && pattern[i] != '*' && readNumber(num) && i < pattern.size() && pattern[i] == ':') {
      if (num < 0 || static_cast<size_t>(num) >= args.size()) FormatError(pattern);
      argIndex = static_cast<size_t>(num);
      ++i;
    } else {
      // The digits were a width and not an index, so they are read again below: "%8d" reads 8,
      // finds no colon and goes back.
      i = save;
    }
    bool left = false;
    if (i < pattern.size() && pattern[i] == '-') {
      left = true;
      ++i;
    }
    int width = -1, prec = -1;
    if (!readNumber(width)) width = -1;
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      // A point without digits means precision 0, while no point at all leaves -1, which lets each
      // type choose its own default.
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= pattern.size()) FormatError(pattern);
    // Setting this bit turns capital letters into small ones, so "%D" works like "%d".
    char t = static_cast<char>(pattern[i] | 0x20);
    ++i;
    const TFormatArg& a = nextArg();
    std::string s;
    switch (t) {
      case 'd':
      case 'u': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        int64_t v = a.AsInt();
        // The magnitude is formed in unsigned arithmetic, which covers the smallest int64_t. The
        // sign is added after the zero padding, so "%.3d" with -5 gives "-005".
        std::string digits = t == 'u' ? std::to_string(static_cast<uint64_t>(v))
                                      : std::to_string(v < 0 ? -(static_cast<uint64_t>(v)) : static_cast<uint64_t>(v));
        if (prec > 0 && static_cast<int>(digits.size()) < prec)
          digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
        s = (t == 'd' && v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        char buf[32];
        // A negative number is printed as its 64-bit two's complement, so -1 gives sixteen F.
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a.AsInt()), 16);
        s.assign(buf, r.ptr);
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (prec > 0 && static_cast<int>(s.size()) < prec) s.insert(0, static_cast<size_t>(prec) - s.size(), '0');
        break;
      }
      case 's':
        if (a.Kind() != TFormatArg::fkString) FormatError(pattern);
        s = a.AsString();
        // Precision counts characters: cutting bytes could split a UTF-8 sequence.
        if (prec >= 0 && s.size() > static_cast<size_t>(prec)) s.resize(Utf8PrefixBytes(s, static_cast<size_t>(prec)));
        break;
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        // AsInt delivers ten-thousandths for this kind, so 123450 is 12.345. The fixed types work
        // on those digits, while "e" and "g" divide and go through a double.
        if (a.Kind() == TFormatArg::fkCurr && (t == 'f' || t == 'n' || t == 'm')) {
          // A currency amount keeps its exact ten-thousandths.
          TDigits d = DigitsOfScaled(a.AsInt(), 4);
          if (t == 'm') {
            TDigits mag = d;
            // The digits are formatted without a sign, since CurrencyText places the minus or the
            // brackets itself.
            mag.Neg = false;
            s = CurrencyText(d.Neg, FixedDigitsText(mag, prec < 0 ? fs.CurrencyDecimals : prec, fs, true), fs);
          } else {
            s = FixedDigitsText(d, prec < 0 ? 2 : prec, fs, t == 'n');
          }
          break;
        }
        double v;
        if (a.Kind() == TFormatArg::fkFloat) v = a.AsFloat();
        else if (a.Kind() == TFormatArg::fkCurr) v = static_cast<double>(a.AsInt()) / 10000.0;
        else FormatError(pattern);
        if (t == 'f') s = FixedText(v, prec < 0 ? 2 : prec, fs, false);
        else if (t == 'n') s = FixedText(v, prec < 0 ? 2 : prec, fs, true);
        else if (t == 'm') s = CurrencyText(v, prec < 0 ? fs.CurrencyDecimals : prec, fs);
        else if (t == 'e') s = ExpText(v, prec, fs);
        else s = GeneralText(v, prec, fs);
        break;
      }
      case 'p': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        s = IntToHex(static_cast<uint64_t>(a.AsInt()), 16);
        break;
      }
      default:
        FormatError(pattern);
    }
    // The width counts characters, so that columns of "Müller" and "Meier" line up.
    if (const size_t chars = Utf8Chars(s); width > 0 && chars < static_cast<size_t>(width)) {
      std::string pad(static_cast<size_t>(width) - chars, ' ');
      // A width of zero or below pads nothing, and a longer text is kept whole.
      s = left ? s + pad : pad + s;
    }
    out += s;
  }
  return out;
}

std::string Format(std::string_view pattern, std::initializer_list<TFormatArg> args, const TFormatSettings& fs) {
  return FormatV(pattern, std::vector<TFormatArg>(args), fs);
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string IntToHex(uint64_t v, int digits) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // digits is a minimum: 255 with 4 gives "00FF", while a longer number is not cut.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string FloatToStr(double v, const TFormatSettings& fs) { return GeneralText(v, 15, fs); }

// Writes a number as JavaScript's own conversion to text does: the shortest digits that read back
// as the same double, laid out by JsDigitsText. Both zeros give "0", without a sign.
std::string FloatToJsText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  const double a = std::fabs(v);
  std::string out = v < 0 ? "-" : "";
  char buf[64];
  // Integers up to 2^53 are exact, and their digits are the shortest ones.
  if (a <= 9007199254740992.0 && std::trunc(a) == a) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a));
    return out.append(buf, r.ptr);
  }
  // Without a precision argument std::to_chars chooses the shortest digits that restore the value.
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  const size_t ePos = s.find('e');
  int exp10 = 0;
  std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  std::string d;
  for (size_t i = 0; i < ePos; ++i)
    if (s[i] != '.') d.push_back(s[i]);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  // The exponent counts from behind the first digit, while JsDigitsText wants the point's place
  // counted from before it, hence the 1. 1.5e-7 passes "15" and -6 and gives "1.5e-7".
  return JsDigitsText(d, exp10 + 1, v < 0);
}

// The value is 0.d times 10^n, and d must not be empty. "12" with 4 gives "1200", "123" with 2
// gives "12.3", "5" with -2 gives "0.005" and "1" with 22 gives "1e+21".
std::string JsDigitsText(std::string_view d, int n, bool negative) {
  std::string out = negative ? "-" : "";
  const int k = static_cast<int>(d.size());
  if (k <= n && n <= 21) {
    out += d;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(d.substr(0, static_cast<size_t>(n))).append(".").append(d.substr(static_cast<size_t>(n)));
  } else if (-5 <= n && n <= 0) {
    out.append("0.").append(static_cast<size_t>(-n), '0').append(d);
  } else {
    out += d[0];
    if (k > 1) out.append(".").append(d.substr(1));
    out += n - 1 < 0 ? "e" : "e+";
    out += std::to_string(n - 1);
  }
  return out;
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars reads a minus but no plus, so a leading plus is skipped; a plus alone is
  // refused.
  if (*b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, out, 10);
  // The number must fill the whole text: blanks, trailing characters and values beyond 64 bits all
  // give false.
  return r.ec == std::errc() && r.ptr == e;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  // Reads 64 bits first and then checks the range, so out stays untouched when the number does not
  // fit.
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v = 0;
  // A leading "$" marks hexadecimal, read as a bit pattern of up to 16 digits: "$FFFFFFFFFFFFFFFF"
  // gives -1. "$" alone falls through to the error.
  if (!s.empty() && s[0] == '$') {
    std::string_view h = s.substr(1);
    uint64_t u = 0;
    auto r = std::from_chars(h.data(), h.data() + h.size(), u, 16);
    if (!h.empty() && h.size() <= 16 && r.ec == std::errc() && r.ptr == h.data() + h.size())
      return static_cast<int64_t>(u);
  } else if (TryStrToInt64(s, v)) {
    return v;
  }
  throw EConvertError("'" + std::string(s) + "' ist kein gültiger Integerwert");
}

double StrToFloat(std::string_view s) {
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + std::string(s) + "' ist kein gültiger Gleitkommawert");
  return v;
}

bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs) {
  // Works on a trimmed copy because the separator is rewritten to the point that std::from_chars
  // expects. Anything left over after the number makes the result false.
  std::string t(Trim(s));
  if (t.empty()) return false;
  for (char& c : t)
    if (c == fs.DecimalSeparator) c = '.';
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  // Changes ASCII letters alone. Bytes of multi-byte UTF-8 characters lie outside the range, so
  // "Ä" stays as it is.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string XmlEscapeText(std::string_view s, bool AApostrophe) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if (AApostrophe) {
          out += "&apos;";
          break;
        }
        // Without AApostrophe the character is copied like any other.
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding ASCII case does not change the length, so different sizes settle the answer. Umlauts
  // must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}
// substr shortens itself to the text, so a text shorter than the prefix compares unequal without a
// size check.
bool StartsStr(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }
bool EndsStr(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string TrimLeft(std::string_view s) {
  // Everything up to the blank counts as white space, control characters and zero bytes included;
  // the unsigned cast keeps UTF-8 bytes from looking like negative, smaller values.
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b));
}
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(0, e));
}
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

TBytes ReadAllBytes(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  return f.ReadToEnd();
}

void WriteAllBytes(const std::string& fileName, const TBytes& data) {
  // Never in place: a failure or a kill halfway would leave the old content lost.
  ReplaceFileBytes(fileName, data);
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts. Directories, devices and
  // paths that cannot be examined give false.
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RaiseListIndexError(int64_t AIndex) {
  throw EListError("Listenindex überschreitet das Maximum (" + std::to_string(AIndex) + ")");
}

void RaiseDateEncodeError() { throw EConvertError("Ungültiges Argument für Datumscodierung"); }

void RaiseFormatTooLong() { throw EConvertError("Formatstring zu lang"); }

TFormatSettings TFormatSettings::GermanFull() {
  TFormatSettings f = German();
  f.CurrencyString = "\xE2\x82\xAC";
  f.CurrencyFormat = 3;
  f.NegCurrFormat = 8;
  f.CurrencyDecimals = 2;
  f.DateSeparator = '.';
  f.TimeSeparator = ':';
  f.ShortDateFormat = "dd.mm.yyyy";
  f.LongDateFormat = "dddd, d. mmmm yyyy";
  f.ShortTimeFormat = "hh:nn";
  f.LongTimeFormat = "hh:nn:ss";
  const char* sm[12] = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  const char* lm[12] = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  // Day names start with Sunday at index 0, and the month names with January at 0; code that
  // indexes these arrays depends on both.
  const char* sd[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  const char* ld[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  for (int i = 0; i < 12; ++i) {
    f.ShortMonthNames[i] = sm[i];
    f.LongMonthNames[i] = lm[i];
  }
  for (int i = 0; i < 7; ++i) {
    f.ShortDayNames[i] = sd[i];
    f.LongDayNames[i] = ld[i];
  }
  return f;
}

namespace {

// The sections of a picture split at ";" outside quotes.
std::vector<std::string_view> PictureSections(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' && out.size() < 2) {
      out.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(p.substr(start));
  return out;
}


std::string FormatSection(std::string_view sec, const TDigits& v, const TFormatSettings& fs) {
  // First pass: what the placeholders ask for.
  int intZeros = 0, decZeros = 0, decMax = 0, expDigits = 0;
  // The scan only counts, because the number must be rounded and padded as a whole before any of
  // it can be placed among the literals.
  bool seenDot = false, thousands = false, anyDigit = false, expSign = false, hasExp = false;
  char quote = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (hasExp) {
      if (c == '0') ++expDigits;
    } else if (c == '0' || c == '#') {
      anyDigit = true;
      if (seenDot) {
        ++decMax;
        // Places up to the last "0" are mandatory, even those written "#" before it: "0.0#0"
        // always shows three, "0.0##" one to three.
        if (c == '0') decZeros = decMax;
      } else if (c == '0') {
        ++intZeros;
      }
    } else if (c == '.') {
      seenDot = true;
    } else if (c == ',') {
      thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      // An exponent counts once a digit placeholder has come before it; from then on the scan
      // counts its zeros, which set the least number of exponent digits.
      hasExp = anyDigit;
      expSign = sec[i + 1] == '+';
      ++i;
    }
  }
  // A section of literals alone shows no number; it is returned without its quotes.
  if (!anyDigit) {
    std::string lit;
    for (char c : sec) if (c != '"' && c != '\'') lit += c;
    return lit;
  }
  if (decMax > 18) decMax = 18;
  if (decZeros > decMax) decZeros = decMax;
  TDigits a = v;
  int exp10 = 0;
  if (hasExp && !a.Digits.empty()) {
    // Shift the digits so that intPlaces of them stand before the point; a carry of the
    // rounding that adds a digit shifts once more.
    const int intPlaces = std::max(intZeros, 1);
    // For 1234 in "0.00E+00" the point moves from behind four digits to behind one, which makes
    // the exponent 3 and the text "1.23E+03".
    exp10 = a.IntLen - intPlaces;
    a.IntLen = intPlaces;
    if (RoundedFixed(a, decMax).find('.') > static_cast<size_t>(intPlaces)) {
      --a.IntLen;
      ++exp10;
    }
  }
  std::string s = RoundedFixed(a, decMax), ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  while (static_cast<int>(fp.size()) > decZeros && !fp.empty() && fp.back() == '0') fp.pop_back();
  // A zero before the point is shown if the picture asks for it: "#.##" writes 0.5 with nothing
  // before the separator, while the next line restores the zero for "0.##".
  if (ip == "0") ip.clear();
  if (static_cast<int>(ip.size()) < intZeros) ip.insert(0, static_cast<size_t>(intZeros) - ip.size(), '0');
  if (thousands && ip.size() > 3) {
    std::string g;
    for (size_t i = 0; i < ip.size(); ++i) {
      // Grouping follows the zero padding, so padded zeros are grouped too: 12 in "0,000" has the
      // four digits "0012" and gets one separator after the first.
      if (i && (ip.size() - i) % 3 == 0) g += fs.ThousandSeparator;
      g += ip[i];
    }
    ip = g;
  }
  // Second pass: literals in place, the number at its first placeholder.
  std::string out;
  bool numberDone = false;
  quote = 0;
  bool inNumber = false;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    bool placeholder = c == '0' || c == '#' || c == '.' || c == ',';
    if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-') && inNumber) {
      std::string ed = std::to_string(std::abs(exp10));
      if (static_cast<int>(ed.size()) < expDigits) ed.insert(0, static_cast<size_t>(expDigits) - ed.size(), '0');
      out += c;
      // "E-" shows a sign for negative exponents alone, "E+" for both. The zeros after it are
      // skipped below, as ed already holds the digits.
      if (exp10 < 0) out += '-';
      else if (expSign) out += '+';
      out += ed;
      ++i;
      while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
      continue;
    }
    if (placeholder && !numberDone) {
      // The whole number goes out at its first placeholder, and the placeholders directly after it
      // are swallowed. "0.00 kg" therefore writes the number once and then the literal.
      out += ip;
      if (!fp.empty()) {
        out += fs.DecimalSeparator;
        out += fp;
      }
      numberDone = true;
      inNumber = true;
      continue;
    }
    if (placeholder && inNumber) continue;
    inNumber = false;
    out += c;
  }
  return out;
}


// A picture applied to exact digits: the negative section takes the magnitude, a missing
// one the first section with a minus; a text without a non-zero digit takes the zero section.
std::string FormatPicture(std::string_view picture, const TDigits& v, const TFormatSettings& fs) {
  auto secs = PictureSections(picture);
  std::string_view sec = secs[0];
  bool sign = v.Neg;
  // A negative section brings its own marking, such as brackets, so the automatic minus is
  // switched off. An empty second section counts as missing.
  if (v.Neg && secs.size() >= 2 && !secs[1].empty()) {
    sec = secs[1];
    sign = false;
  }
  std::string text = FormatSection(sec, v, fs);
  // The test looks at the finished text, so a value that rounds to zero also takes the zero
  // section: -0.001 in "0.00;(0.00);none" gives "none".
  bool zero = text.find_first_of("123456789") == std::string::npos;
  if (zero && secs.size() >= 3 && !secs[2].empty()) return FormatSection(secs[2], TDigits{}, fs);
  // The minus stands before the whole text, leading literals included; a result that shows as zero
  // gets none.
  if (sign && !zero) text.insert(0, 1, '-');
  return text;
}

}  // namespace

std::string FormatFloat(std::string_view picture, double v, const TFormatSettings& fs) {
  if (picture.size() > 1000000) RaiseFormatTooLong();
  // These must be caught before DigitsOfDouble, which would hand them on as zero.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (picture.empty()) return FloatToStr(v, fs);
  return FormatPicture(picture, DigitsOfDouble(v), fs);
}

std::string FormatDecimal(std::string_view picture, int64_t raw, int scale, const TFormatSettings& fs) {
  if (picture.size() > 1000000) RaiseFormatTooLong();
  // Without a picture the general layout with 15 digits is used, the same limits FloatToStr
  // applies to doubles.
  if (picture.empty()) return DecimalToStrGeneral(raw, scale, 15, -5, false, fs);
  return FormatPicture(picture, DigitsOfScaled(raw, scale), fs);
}

std::string DecimalToStrGeneral(int64_t raw, int scale, int prec, int lowestFixedExp, bool plainExponent,
                                const TFormatSettings& fs) {
  // 19 is the most digits an int64_t can have, so with 19 nothing is rounded away.
  if (prec <= 0 || prec > 19) prec = 15;
  TDigits d = DigitsOfScaled(raw, scale);
  if (d.Digits.empty()) return "0";
  // Round to prec significant digits, half away from zero, on the exact digits.
  TDigits sig = d;
  // Declaring prec digits as the integer part makes rounding to whole numbers a rounding to prec
  // significant digits; the real magnitude is kept in exp10. 1234.56 with prec 4 gives "1235" and
  // exponent 3.
  sig.IntLen = prec;
  std::string r = RoundedFixed(sig, 0);
  int exp10 = d.IntLen - 1;
  // A carry through all digits adds one: 9999.6 with prec 4 gives "10000". The extra zero is
  // dropped and the exponent raised to 4, so the text becomes "1E+04".
  if (static_cast<int>(r.size()) > prec) {
    ++exp10;
    r.pop_back();
  }
  while (r.size() > 1 && r.back() == '0') r.pop_back();
  std::string out = d.Neg ? "-" : "";
  if (exp10 >= prec || exp10 < lowestFixedExp) {
    out += r[0];
    if (r.size() > 1) {
      out += fs.DecimalSeparator;
      out += r.substr(1);
    }
    out += 'E';
    if (exp10 < 0) out += '-';
    else if (!plainExponent) out += '+';
    std::string ed = std::to_string(std::abs(exp10));
    if (ed.size() < 2 && !plainExponent) ed.insert(ed.begin(), '0');
    return out + ed;
  }
  if (exp10 < 0) return out + "0" + fs.DecimalSeparator + std::string(static_cast<size_t>(-exp10 - 1), '0') + r;
  const size_t intLen = static_cast<size_t>(exp10) + 1;
  if (r.size() <= intLen) return out + r + std::string(intLen - r.size(), '0');
  return out + r.substr(0, intLen) + fs.DecimalSeparator + r.substr(intLen);
}

// Reads a decimal text into an integer scaled by 10^scale without going through a double. The
// significant digits are collected, the point and exponent become one shift, and the digits are
// cut and rounded there. "12.345" with scale 2 is a tie and gives 1234, while "12.355" gives 1236.
// raw is written on success alone.
bool TryStrToScaled(std::string_view s, int scale, int64_t& raw, char decimalSeparator) {
  std::string t = Trim(s);
  size_t p = 0;
  bool neg = false;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
  std::string digits;
  int fracDigits = 0, count = 0;
  int64_t extraInt = 0;
  bool point = false, sticky = false;
  for (; p < t.size(); ++p) {
    const char c = t[p];
    if (c == decimalSeparator && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      ++count;
      // Leading zeros are not stored, but behind the point they still move it: "0.05" has the
      // digits "5" and two fraction places.
      if (digits.empty() && c == '0') {
        if (point) ++fracDigits;
        continue;
      }
      // Past 40 significant digits a digit only decides the rounding; an integral one still
      // moves the point.
      if (digits.size() >= 40) {
        if (!point) ++extraInt;
        sticky = sticky || c != '0';
        continue;
      }
      digits += c;
      if (point) ++fracDigits;
    } else {
      break;
    }
  }
  // At least one digit is required, zeros included, so an empty text, a lone sign or a lone
  // separator is refused.
  if (count == 0) return false;
  int64_t exp = 0;
  if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    bool eneg = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) eneg = t[p++] == '-';
    size_t start = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
      // The exponent stops growing below one million, which keeps it from overflowing; the
      // remaining digits are still consumed.
      if (exp < 100000) exp = exp * 10 + (t[p] - '0');
      ++p;
    }
    if (p == start) return false;
    if (eneg) exp = -exp;
  }
  if (p != t.size()) return false;
  // value = digits × 10^(exp - fracDigits); raw = value × 10^scale, ties to even.
  const int64_t shift = exp - fracDigits + scale + extraInt;
  if (digits.empty()) {
    raw = 0;
    return true;
  }
  // Number of digits raw will have. Twenty or more cannot fit an int64_t, while 19 may and is
  // checked against the exact limit below.
  const int64_t intCount = static_cast<int64_t>(digits.size()) + shift;
  if (intCount > 19) return false;
  if (intCount < 0) {
    // Below half a unit of the last place.
    raw = 0;
    return true;
  }
  const size_t keepN = static_cast<size_t>(std::min<int64_t>(intCount, static_cast<int64_t>(digits.size())));
  std::string kept = digits.substr(0, keepN);
  // A shift to the right of the stored digits needs zeros: "5" with scale 2 has one digit of three
  // and becomes "500".
  kept.append(static_cast<size_t>(intCount) - keepN, '0');
  const std::string_view dropped = std::string_view(digits).substr(keepN);
  unsigned __int128 m = 0;
  for (char c : kept) m = m * 10 + static_cast<unsigned>(c - '0');
  if (!dropped.empty()) {
    // An exact half goes to the even neighbour, so anything non-zero behind the 5 matters,
    // including digits beyond the 40 stored, which sticky remembers.
    const bool rest = sticky || dropped.find_first_not_of('0', 1) != std::string_view::npos;
    if (dropped[0] > '5' || (dropped[0] == '5' && (rest || (m & 1)))) ++m;
  }
  // The negative side reaches one further, to 2^63. The check follows the rounding, because that
  // can push the number over the limit.
  const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 63) - (neg ? 0 : 1);
  if (m > limit) return false;
  // The negation is done unsigned, so a magnitude of 2^63 becomes the smallest int64_t without
  // signed overflow.
  raw = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(m)) : static_cast<int64_t>(m);
  return true;
}

void ReleaseFreeHeapMemory() {
#ifdef __GLIBC__
  // Returns free memory to the system, with no padding kept at the top of the heap. On other C
  // libraries the function does nothing.
  malloc_trim(0);
#endif
}

namespace {
// Guards the counters and the flag, and also keeps each counter change together with its mallopt
// calls, so two threads cannot apply their policies in the wrong order.
std::mutex HeapPolicyLock;
int BatchHeapScopes = 0, LargeJobHeapScopes = 0, LeanHeapScopes = 0;
bool LeanHeapApplied = false;

// The thresholds for the scopes alive, under HeapPolicyLock.
void ApplyHeapPolicy() {
#ifdef __GLIBC__
  // When kinds overlap, the large job comes first, then batch, then lean. A lean scope opened
  // inside a batch therefore changes nothing until the batch has ended.
  if (LargeJobHeapScopes > 0) {
    // glibc's own ceilings for the thresholds it raises by itself after freeing a large block.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  } else if (BatchHeapScopes > 0) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
  } else if (LeanHeapScopes > 0) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    LeanHeapApplied = true;
  } else {
    // A fixed mapping threshold stays fixed: back to glibc's ceiling, not to every block mapped.
    if (LeanHeapApplied) mallopt(M_MMAP_THRESHOLD, 32 << 20);
    LeanHeapApplied = false;
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
  }
#endif
}

// A scope of the kind counted by ACount begins or ends; true when it was the last of its kind.
void EnterHeapScope(int& ACount) {
  // Further scopes of the same kind change just the count, since the policy depends on whether a
  // kind is present.
  if (ACount++ == 0) ApplyHeapPolicy();
}

bool LeaveHeapScope(int& ACount) {
  if (--ACount > 0) return false;
  // The count is already zero here, so the policy is chosen from the scopes still alive.
  ApplyHeapPolicy();
  return true;
}
}  // namespace

TBatchHeapScope::TBatchHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  EnterHeapScope(BatchHeapScopes);
}

// A large job still running keeps its free memory until it ends itself.
TBatchHeapScope::~TBatchHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  // The new thresholds are set before the memory is given back. LeaveHeapScope must stand first in
  // the condition, as it does the counting.
  if (LeaveHeapScope(BatchHeapScopes) && LargeJobHeapScopes == 0) ReleaseFreeHeapMemory();
}

TLargeJobHeapScope::TLargeJobHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  EnterHeapScope(LargeJobHeapScopes);
}

TLargeJobHeapScope::~TLargeJobHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  if (LeaveHeapScope(LargeJobHeapScopes)) ReleaseFreeHeapMemory();
}

TLeanHeapScope::TLeanHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  EnterHeapScope(LeanHeapScopes);
}

TLeanHeapScope::~TLeanHeapScope() {
  std::lock_guard<std::mutex> guard(HeapPolicyLock);
  // Free memory is returned here if no batch or large job is running that might soon need it
  // again.
  if (LeaveHeapScope(LeanHeapScopes) && BatchHeapScopes == 0 && LargeJobHeapScopes == 0) ReleaseFreeHeapMemory();
}

uintptr_t ThreadStackLow() {
  thread_local uintptr_t low = 0;
  thread_local bool known = false;
  if (!known) {
    // Set before the query, so a failure is not repeated on each call; the thread then keeps the
    // answer 0, meaning unknown.
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* base = nullptr;
      size_t size = 0;
      // pthread_attr_getstack gives the lowest address of the stack, the end it grows towards on
      // platforms with downward stacks.
      if (pthread_attr_getstack(&attr, &base, &size) == 0) low = reinterpret_cast<uintptr_t>(base);
      pthread_attr_destroy(&attr);
    }
  }
  return low;
}

TGUID CreateGUID() {
  uint8_t b[16];
  size_t got = 0;
  while (got < sizeof b) {
    // getrandom may be interrupted or deliver fewer bytes than asked, so the loop asks for the
    // rest until all 16 are there.
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No getrandom (an old kernel or a filter): the library's device reads /dev/urandom.
      std::random_device device;
      while (got < sizeof b) b[got++] = static_cast<uint8_t>(device());
      break;
    }
    got += static_cast<size_t>(n);
  }
  // These two lines overwrite six random bits, leaving 122. In the text the third group then
  // starts with 4 and the fourth with 8, 9, A or B.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  TGUID g;
  // The first byte goes to the highest place, so the text shows the bytes in order: 12 34 56 78
  // becomes "12345678" on any byte order.
  g.D1 = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  g.D2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  g.D3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(g.D4, b + 8, 8);
  return g;
}

std::string GUIDToString(const TGUID& AGuid) {
  // 32 digits, four dashes and two braces make 38 characters, plus the terminating zero.
  char s[39];
  std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", AGuid.D1, AGuid.D2, AGuid.D3,
                AGuid.D4[0], AGuid.D4[1], AGuid.D4[2], AGuid.D4[3], AGuid.D4[4], AGuid.D4[5], AGuid.D4[6],
                AGuid.D4[7]);
  return s;
}

bool TryStringToGUID(std::string_view AText, TGUID& AGuid) {
  // Cleared first, so a refused text leaves a default GUID and not the caller's old value.
  AGuid = TGUID();
  if (AText.size() != 38 || AText.front() != '{' || AText.back() != '}') return false;
  uint8_t b[16];
  size_t k = 0;
  for (size_t i = 1; i < 37;) {
    // The dashes must stand at these indexes. The groups between them have 8, 4, 4, 4 and 12
    // digits, all even, so a pair read below cannot straddle a dash, and the 32 digits fill b
    // exactly.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (AText[i] != '-') return false;
      ++i;
      continue;
    }
    int v = 0;
    for (int d = 0; d < 2; ++d) {
      const char c = AText[i + static_cast<size_t>(d)];
      int x;
      if (c >= '0' && c <= '9') x = c - '0';
      else if (c >= 'a' && c <= 'f') x = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') x = c - 'A' + 10;
      else return false;
      v = v * 16 + x;
    }
    b[k++] = static_cast<uint8_t>(v);
    i += 2;
  }
  // The same byte order as in CreateGUID, so a GUID written by GUIDToString reads back unchanged.
  AGuid.D1 = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  AGuid.D2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  AGuid.D3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(AGuid.D4, b + 8, 8);
  return true;
}
