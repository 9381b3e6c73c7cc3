// util.printf, printd, scand and printx of the form script host.
#include <unicode/uchar.h>

#include <chrono>
#include <cmath>

#include "pdf/script/zefPdf.FormScript.h"
#include "pdf/script/zefPdf.JScript.Library.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
// TokenAt takes the first entry that fits, so a longer token must stand before its own prefix:
// with "m" ahead of "mmmm" a month name would come out as four numbers. Case matters: mm is the
// month, MM the minute.
const char16_t* const kTokens[] = {u"yyyy", u"yy", u"mmmm", u"mmm", u"mm", u"m", u"dddd", u"ddd", u"dd", u"d",
                                   u"HH",   u"H",  u"hh",   u"h",   u"MM", u"M", u"ss",   u"s",   u"tt", u"t"};

// Pads the magnitude first and adds the sign last, so the width counts digits only: -5 with width
// 4 gives "-0005".
std::u16string Digits(int64_t v, size_t AWidth) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (s.size() < AWidth) s.insert(s.begin(), '0');
  if (v < 0) s.insert(s.begin(), '-');
  return std::u16string(s.begin(), s.end());
}

// The token of the list at position P of the pattern, or nullptr.
const char16_t* TokenAt(const std::u16string& APattern, size_t P) {
  for (const char16_t* t : kTokens) {
    const std::u16string_view tv(t);
    // compare cuts the range at the end of the pattern, so a token longer than the rest does not
    // match. P must not lie beyond the end, or compare throws.
    if (APattern.compare(P, tv.size(), tv) == 0) return t;
  }
  return nullptr;
}

// Rounds toward minus infinity, which plain division does not; b must be positive. FloorDiv(-1,
// 86400) is -((1 + 86399) / 86400) = -1, the day before 1970-01-01.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, because it indexes the table unchecked.
int32_t MonthDays(int64_t y, int32_t m) {
  static const int32_t kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kLen[m - 1];
}

// Builds the result in one pass over the format: plain characters are copied, and each complete
// conversion takes the next argument, starting at 1 since 0 is the format itself. "%%" takes none.
std::u16string Printf(const std::vector<TjsValue>& A) {
  const std::u16string fmt = JsArg(A, 0).ToStr();
  std::u16string out;
  size_t arg = 1;
  const size_t n = fmt.size();
  for (size_t i = 0; i < n; ++i) {
    if (fmt[i] != u'%') {
      out += fmt[i];
      continue;
    }
    // A single percent sign at the very end is written as it stands.
    if (i + 1 >= n) {
      out += u'%';
      break;
    }
    if (fmt[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    size_t p = i + 1;
    // The digit after a comma picks the separators. For 1234.5 with two decimals: 0 gives
    // 1,234.50, 1 gives 1234.50, 2 gives 1.234,50, 3 gives 1234,50 and 4 gives 1'234.50. Without a
    // digit it stays 1.
    int32_t style = 1;
    if (fmt[p] == u',') {
      ++p;
      if (p < n && fmt[p] >= u'0' && fmt[p] <= u'4') style = fmt[p++] - u'0';
    }
    bool plus = false, zero = false;
    // Blank and # are accepted but change nothing. Zeros are used up here as a flag, so the width
    // that follows begins with another digit.
    while (p < n && (fmt[p] == u' ' || fmt[p] == u'#' || fmt[p] == u'+' || fmt[p] == u'0')) {
      plus |= fmt[p] == u'+';
      zero |= fmt[p] == u'0';
      ++p;
    }
    // The cap keeps a long run of digits from overflowing and bounds the padding a script can ask
    // for.
    size_t width = 0;
    while (p < n && fmt[p] >= u'0' && fmt[p] <= u'9') width = std::min<size_t>(width * 10 + (fmt[p++] - u'0'), 100000);
    // -1 means no precision was given: f then uses 6 decimals and text is not cut. A point without
    // digits means 0.
    int32_t prec = -1;
    if (p < n && fmt[p] == u'.') {
      ++p;
      prec = 0;
      while (p < n && fmt[p] >= u'0' && fmt[p] <= u'9') prec = std::min(prec * 10 + (fmt[p++] - u'0'), 100);
    }
    // A conversion cut off by the end of the format writes nothing and ends the output.
    if (p >= n) break;
    const char16_t conv = fmt[p];
    i = p;
    const TjsValue v = JsArg(A, arg++);
    std::u16string text;
    if (conv == u'd' || conv == u'f') {
      double x = v.ToNumber();
      if (std::isnan(x)) x = 0;
      if (conv == u'd') {
        x = std::trunc(x);
        prec = 0;
      } else if (prec < 0) {
        prec = 6;
      }
      // The sign is left out until the digits are grouped, so the grouping below counts digits
      // only.
      std::u16string digits = JsToFixed(std::fabs(x), prec);
      std::u16string intPart = digits, frac;
      if (size_t dot = digits.find(u'.'); dot != std::u16string::npos) {
        intPart = digits.substr(0, dot);
        frac = digits.substr(dot + 1);
      }
      const char16_t thousands = style == 0 ? u',' : style == 2 ? u'.' : style == 4 ? u'\'' : 0;
      // Works from the right so that earlier positions stay valid: 1234567 becomes 1234,567 at k =
      // 7 and 1,234,567 at k = 4.
      if (thousands)
        for (size_t k = intPart.size(); k > 3; k -= 3) intPart.insert(k - 3, 1, thousands);
      text = intPart;
      if (!frac.empty()) text += (style == 2 || style == 3 ? u',' : u'.') + frac;
      if (x < 0) text = u"-" + text;
      else if (plus) text = u"+" + text;
    } else if (conv == u'x') {
      // Negative numbers appear as 32-bit two's complement: -1 gives ffffffff. The do loop runs at
      // least once, so 0 gives "0".
      const uint32_t u = static_cast<uint32_t>(v.ToInt32());
      static const char16_t kHex[] = u"0123456789abcdef";
      uint32_t r = u;
      do {
        text.insert(text.begin(), kHex[r & 15]);
        r >>= 4;
      } while (r);
    } else {
      text = v.ToStr();
      // For text the precision is a maximum length: "%.3s" turns "Monday" into "Mon".
      if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
    }
    if (text.size() < width) text.insert(0, width - text.size(), zero && conv != u's' ? u'0' : u' ');
    out += text;
  }
  return out;
}

std::u16string Printd(TjsEngine* E, const std::vector<TjsValue>& A) {
  const TjsValue p = JsArg(A, 0);
  std::u16string pat = p.ToStr();
  // A number selects a ready-made pattern: 0 and 1 have their own, every other number takes the
  // third. It is truncated first, so 1.9 counts as 1.
  if (p.Kind == jkNumber) {
    const double k = std::trunc(p.N);
    pat = k == 0 ? u"D:yyyymmddHHMMss" : k == 1 ? u"yyyy.mm.dd HH:MM:ss" : u"m/d/yy h:MM:ss tt";
  }
  const TjsValue d = JsArg(A, 1);
  if (d.Kind != jkObject || d.O->ClassName != u"Date") return u"";
  const double t = d.O->Prim.ToNumber();
  if (!std::isfinite(t)) E->Throw(u"Ungültiges Datum", u"RangeError");
  const int64_t utc = static_cast<int64_t>(std::trunc(t / 1000));
  const int64_t local = utc + LocalOffsetAt(utc);
  // Floor division keeps sec within 0 to 86399 before 1970 too: local = -1 gives day -1 and second
  // 86399.
  const int64_t days = FloorDiv(local, 86400), sec = local - days * 86400;
  int64_t year;
  int32_t month, day;
  CivilFromDays(days, year, month, day);
  // Adding 11 makes the sum positive before the second modulo. Day 0 gives 11 % 7 = 4, Thursday in
  // kDays; day -1 gives 10 % 7 = 3, Wednesday.
  const int32_t wd = static_cast<int32_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const int32_t hh = static_cast<int32_t>(sec / 3600), mi = static_cast<int32_t>(sec / 60 % 60),
                ss = static_cast<int32_t>(sec % 60);
  const int32_t h12 = hh % 12 == 0 ? 12 : hh % 12;
  std::u16string out;
  for (size_t i = 0; i < pat.size();) {
    // A backslash writes the next character as it is, which is how a pattern can hold a letter
    // that would otherwise read as a token. At the end of the pattern it writes nothing.
    if (pat[i] == u'\\') {
      if (i + 1 < pat.size()) out += pat[i + 1];
      i += 2;
      continue;
    }
    const char16_t* tok = TokenAt(pat, i);
    if (!tok) {
      out += pat[i++];
      continue;
    }
    const std::u16string_view t(tok);
    i += t.size();
    if (t == u"yyyy") out += Digits(year, 4);
    else if (t == u"yy") out += Digits(((year % 100) + 100) % 100, 2);
    else if (t == u"mmmm") out += kMonths[month - 1];
    else if (t == u"mmm") out += std::u16string(kMonths[month - 1]).substr(0, 3);
    else if (t == u"mm") out += Digits(month, 2);
    else if (t == u"m") out += Digits(month, 1);
    else if (t == u"dddd") out += kDays[wd];
    else if (t == u"ddd") out += std::u16string(kDays[wd]).substr(0, 3);
    else if (t == u"dd") out += Digits(day, 2);
    else if (t == u"d") out += Digits(day, 1);
    else if (t == u"HH") out += Digits(hh, 2);
    else if (t == u"H") out += Digits(hh, 1);
    else if (t == u"hh") out += Digits(h12, 2);
    else if (t == u"h") out += Digits(h12, 1);
    else if (t == u"MM") out += Digits(mi, 2);
    else if (t == u"M") out += Digits(mi, 1);
    else if (t == u"ss") out += Digits(ss, 2);
    else if (t == u"s") out += Digits(ss, 1);
    else if (t == u"tt") out += hh >= 12 ? u"pm" : u"am";
    else out += hh >= 12 ? u"p" : u"a";
  }
  return out;
}

// Walks pattern and text side by side and returns a Date, or null as soon as they disagree. Parts
// the pattern does not name keep their defaults: the current local year, 1 January, midnight.
TjsValue Scand(TjsEngine* E, const std::vector<TjsValue>& A) {
  const std::u16string pat = JsArg(A, 0).ToStr();
  const std::u16string txt = A.size() > 1 ? A[1].ToStr() : u"";
  const int64_t nowSecs = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  int64_t curYear;
  int32_t cm, cd;
  CivilFromDays(FloorDiv(nowSecs + LocalOffsetAt(nowSecs), 86400), curYear, cm, cd);
  int64_t year = curYear;
  int32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool pm = false, am = false;
  size_t t = 0;
  // Reads at most AMax digits from t and fails only when there is none, so "mm" accepts both "3"
  // and "03".
  auto number = [&](size_t AMax, int32_t& AValue) {
    size_t b = t;
    AValue = 0;
    while (t < txt.size() && t - b < AMax && txt[t] >= u'0' && txt[t] <= u'9') AValue = AValue * 10 + (txt[t++] - u'0');
    return t > b;
  };
  auto letters = [&]() {
    size_t b = t;
    while (t < txt.size() && u_isalpha(txt[t])) ++t;
    return txt.substr(b, t - b);
  };
  for (size_t i = 0; i < pat.size();) {
    const char16_t* tok = TokenAt(pat, i);
    if (!tok) {
      // A blank in the pattern may be absent from the text; any other literal must be there
      // exactly.
      if (t < txt.size() && txt[t] == pat[i]) ++t;
      else if (pat[i] != u' ') return TjsValue::Null();
      ++i;
      continue;
    }
    const std::u16string_view k(tok);
    i += k.size();
    int32_t v = 0;
    if (k == u"yyyy") {
      if (!number(4, v)) return TjsValue::Null();
      year = v;
    } else if (k == u"yy") {
      if (!number(2, v)) return TjsValue::Null();
      // Two-digit years fall into 1950 to 2049: 49 gives 2049 and 50 gives 1950.
      year = v < 50 ? 2000 + v : 1900 + v;
    } else if (k == u"mmmm" || k == u"mmm") {
      const std::u16string run = letters();
      int32_t found = 0;
      // At least three letters are needed, enough to tell the twelve names apart. Any longer
      // beginning of a name works too, in either case: "sept" finds September.
      if (run.size() >= 3)
        for (int32_t m = 1; m <= 12; ++m) {
          const std::u16string name(kMonths[m - 1]);
          if (run.size() > name.size()) continue;
          bool same = true;
          for (size_t j = 0; j < run.size() && same; ++j) {
            char16_t a = run[j], b = name[j];
            if (a >= u'A' && a <= u'Z') a += 32;
            if (b >= u'A' && b <= u'Z') b += 32;
            same = a == b;
          }
          if (same) found = m;
        }
      if (!found) return TjsValue::Null();
      month = found;
    } else if (k == u"dddd" || k == u"ddd") {
      // The weekday is skipped and not compared with the date.
      letters();
    } else if (k == u"tt" || k == u"t") {
      if (t < txt.size() && (txt[t] == u'P' || txt[t] == u'p')) pm = true;
      else if (t < txt.size() && (txt[t] == u'A' || txt[t] == u'a')) am = true;
      letters();
    } else {
      if (!number(2, v)) return TjsValue::Null();
      if (k[0] == u'm') month = v;
      else if (k[0] == u'd') day = v;
      else if (k[0] == u'H' || k[0] == u'h') hour = v;
      else if (k[0] == u'M') minute = v;
      else second = v;
    }
  }
  if (t < txt.size()) return TjsValue::Null();
  // Applied after the loop, since the marker may stand before the hour. 3 pm becomes 15, 12 pm
  // stays 12, 12 am becomes 0.
  if (pm && hour <= 11) hour += 12;
  if (am && hour == 12) hour = 0;
  // The month is tested before MonthDays is called, which would otherwise index outside its table.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthDays(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return TjsValue::Null();
  const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  int64_t utc;
  try {
    utc = LocalToUnix(local);
  } catch (const Exception&) {
    // A local time that LocalToUnix refuses ends as null, like unreadable text, and not as a
    // script error.
    return TjsValue::Null();
  }
  return TjsValue::Obj(E->NewDate(static_cast<double>(utc) * 1000));
}

// Fills the mask from the source, whose position s only moves forward. "(999) 999-9999" with
// "5551234567" gives "(555) 123-4567".
std::u16string Printx(const std::vector<TjsValue>& A) {
  const std::u16string fmt = JsArg(A, 0).ToStr();
  const std::u16string src = A.size() > 1 ? A[1].ToStr() : u"";
  std::u16string out;
  size_t s = 0;
  // Source characters of the wrong kind are dropped on the way to the next fitting one. Once the
  // source is used up nothing is added, but the literals of the mask still appear.
  auto copyNext = [&](auto AAccept) {
    while (s < src.size() && !AAccept(src[s])) ++s;
    if (s < src.size()) out += src[s++];
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char16_t c = fmt[i];
    switch (c) {
      case u'?':
        if (s < src.size()) out += src[s++];
        break;
      case u'9': copyNext([](char16_t x) { return u_isdigit(x) != 0; }); break;
      case u'A': copyNext([](char16_t x) { return u_isalpha(x) != 0; }); break;
      case u'X':
      case u'O': copyNext([](char16_t x) { return u_isalnum(x) != 0; }); break;
      case u'*':
        out += src.substr(s);
        s = src.size();
        break;
      case u'\\':
        if (i + 1 < fmt.size()) out += fmt[++i];
        break;
      case u'<':
      case u'>':
      case u'=': break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void PdfAddFormUtil(TjsEngine* AEngine, TjsObject* AUtil) {
  // printd and scand keep this raw pointer to raise errors and create dates, so the engine must
  // live as long as the functions on AUtil.
  TjsEngine* E = AEngine;
  JsAddNative(AUtil, u"printf", [](const TjsValue&, const std::vector<TjsValue>& A) { return TjsValue::Str(Printf(A)); }, 1);
  JsAddNative(AUtil, u"printd", [E](const TjsValue&, const std::vector<TjsValue>& A) { return TjsValue::Str(Printd(E, A)); }, 2);
  JsAddNative(AUtil, u"scand", [E](const TjsValue&, const std::vector<TjsValue>& A) { return Scand(E, A); }, 2);
  JsAddNative(AUtil, u"printx", [](const TjsValue&, const std::vector<TjsValue>& A) { return TjsValue::Str(Printx(A)); }, 2);
}
