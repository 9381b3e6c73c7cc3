// Form JavaScript: Number, Math, Date, RegExp and JSON built-ins.
#include "pdf/script/zefPdf.JScript.Library.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"

namespace {

using TArgs = std::vector<TjsValue>;

// Widens char by char, which is right only for 7-bit text. The callers here pass number texts.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Date: local date-times are the rtl's TDateTime ----

constexpr int64_t kUnixDays = 25569;
// 0001-01-01 and 10000-01-01 as days since 1970-01-01.
constexpr int64_t kFirstDay = -719162, kEndDay = 2932897;

// Takes milliseconds of local wall time since 1970 and raises outside the years 1 to 9999. The day
// is rounded down, not towards zero: -1 ms belongs to day -1, where plain division would say 0 and
// let times just before the first day through.
TDateTime DateOfWallMs(int64_t AWall) {
  int64_t day = AWall >= 0 ? AWall / kMSecsPerDay : -((-AWall + kMSecsPerDay - 1) / kMSecsPerDay);
  if (day < kFirstDay || day >= kEndDay) RaiseDateEncodeError();
  return MillisecondsToDateTime(AWall + kUnixDays * kMSecsPerDay);
}

int64_t WallMsOf(TDateTime ADate) { return DateTimeToMilliseconds(ADate) - kUnixDays * kMSecsPerDay; }

// Goes through whole milliseconds, so repeated steps add up exactly, and the year range is checked
// again on each step.
TDateTime AddMs(TDateTime ADate, int64_t AMs) { return DateOfWallMs(WallMsOf(ADate) + AMs); }

// Time value to local date-time; NaN reads as 0.
TDateTime JsTimeToDate(double T) {
  if (std::isnan(T)) T = 0;
  // Written as a negated comparison and placed before the casts: infinities and values too large
  // for int64 stop here, since converting them would be undefined.
  if (!(std::fabs(T) <= 8.64e15)) RaiseDateEncodeError();
  // Both parts are cut towards zero, so for negative times the rest is negative too: -1500 splits
  // into -1 s and -500 ms, which add up again below. The split is needed because the local offset
  // is looked up by whole second.
  int64_t secs = static_cast<int64_t>(std::trunc(T / 1000));
  int64_t rem = static_cast<int64_t>(std::trunc(T)) - secs * 1000;
  return DateOfWallMs((secs + LocalOffsetAt(secs)) * 1000 + rem);
}

double JsDateToTime(TDateTime ADate) {
  int64_t w = WallMsOf(ADate);
  // LocalToUnix takes whole seconds, so the wall time is rounded down to one and the rest, 0 to
  // 999 ms, is added afterwards. For -1500 that is second -2 and 500 ms.
  int64_t ws = w >= 0 ? w / 1000 : -((-w + 999) / 1000);
  return static_cast<double>(LocalToUnix(ws) * 1000 + (w - ws * 1000));
}

double NowMs() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The invariant "m/d/yyyy[ h:n[:s]][ AM|PM]" form; false when the text is not one.
bool ParseDateText(const std::u16string& AText, TDateTime& AValue) {
  std::string t;
  for (char16_t c : AText) {
    // Refusing other units here makes the narrowing cast below lossless.
    if (c > 0x7F) return false;
    t += static_cast<char>(c);
  }
  t = Trim(t);
  size_t p = 0;
  // Reads one to maxDigits digits at p and moves p past them; false when there is none. Further
  // digits stay in the text, so "123/1/2000" fails at the slash it expects after "12".
  auto number = [&](int32_t& v, size_t maxDigits) {
    size_t b = p;
    v = 0;
    while (p < t.size() && p - b < maxDigits && t[p] >= '0' && t[p] <= '9') v = v * 10 + (t[p++] - '0');
    return p > b;
  };
  auto take = [&](char c) {
    if (p < t.size() && t[p] == c) {
      ++p;
      return true;
    }
    return false;
  };
  int32_t mo, d, y, h = 0, mi = 0, s = 0;
  // Month comes first. The year may have fewer than four digits and is taken as written, so "24"
  // is the year 24.
  if (!number(mo, 2) || !take('/') || !number(d, 2) || !take('/') || !number(y, 4)) return false;
  while (take(' ')) {}
  if (p < t.size() && t[p] >= '0' && t[p] <= '9') {
    if (!number(h, 2) || !take(':') || !number(mi, 2)) return false;
    // The seconds are optional, but once the second colon is there digits must follow.
    if (take(':') && !number(s, 2)) return false;
    while (take(' ')) {}
    std::string rest = UpperCase(t.substr(p));
    if (rest == "AM" || rest == "PM") {
      if (h < 1 || h > 12) return false;
      // The remainder maps 12 to 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and 2 PM
      // is 14. Without AM or PM the hour stays as read.
      h = h % 12 + (rest == "PM" ? 12 : 0);
      // Marks the suffix as used; otherwise the test for left-over text below would reject it.
      p = t.size();
    }
  }
  if (p != t.size()) return false;
  // The values have only been read so far, not checked against the calendar. A month 13 passes the
  // reading above and is left to this call to judge.
  return TryEncodeDateTime(y, mo, d, h, mi, s, 0, AValue);
}

int32_t Weekday(TDateTime ADate) {
  int64_t w = WallMsOf(ADate);
  int64_t day = w >= 0 ? w / kMSecsPerDay : -((-w + kMSecsPerDay - 1) / kMSecsPerDay);
  // Sunday is 0. Day 0 gives 4, Thursday. Days before 1970 can leave a negative remainder, which
  // the next line lifts: day -5 gives -1 and so 6, Saturday.
  int64_t wd = (day + 4) % 7;  // 1970-01-01 was a Thursday
  return static_cast<int32_t>(wd < 0 ? wd + 7 : wd);
}

// ---- RegExp ----

bool HasFlag(const TjsObject* ARe, char16_t AFlag) { return ARe->Flags.find(AFlag) != std::u16string::npos; }

bool IsRegExp(const TjsValue& V) { return V.Kind == jkObject && V.O->ClassName == u"RegExp"; }

// Compiles the pattern anew on each call, so code that matches in a loop should hold on to the
// result. "g" is not an option of the engine; the callers look it up with HasFlag and do the
// repeating themselves.
std::unique_ptr<TRegEx16> JsRegExpOf(TjsObject* ARe) {
  uint32_t opts = roNone;
  if (HasFlag(ARe, u'i')) opts |= roIgnoreCase;
  if (HasFlag(ARe, u'm')) opts |= roMultiLine;
  return std::make_unique<TRegEx16>(ARe->Prim.ToStr(), opts);
}

std::u16string Group(const std::u16string& s, const std::vector<int64_t>& g, size_t n) {
  // g holds a start and an end for each group. The size test comes first because the list may be
  // shorter than the group count; a negative start marks a group that took no part. With {2, 5,
  // -1, -1}, group 0 is units 2 to 4 and group 1 is empty.
  if (2 * n + 1 >= g.size() || g[2 * n] < 0) return u"";
  return s.substr(static_cast<size_t>(g[2 * n]), static_cast<size_t>(g[2 * n + 1] - g[2 * n]));
}

// Whole match then every group, "" for groups that took no part; with "index" and "input".
TjsValue MatchArray(TjsEngine* E, const TRegEx16& re, const std::u16string& s, const std::vector<int64_t>& g) {
  std::vector<TjsValue> items;
  for (int32_t i = 0; i <= re.GroupCount(); ++i) items.push_back(TjsValue::Str(Group(s, g, static_cast<size_t>(i))));
  TjsObject* a = E->NewArray(items);
  // Needs a successful match, since g[0] is read unchecked. The position refers to the whole of s,
  // also when the search began further on.
  a->Put(u"index", TjsValue::Num(static_cast<double>(g[0])));
  a->Put(u"input", TjsValue::Str(s));
  return TjsValue::Obj(a);
}

// Next search position after a match: an empty match moves on by one unit.
size_t After(const std::vector<int64_t>& g) { return static_cast<size_t>(g[1] > g[0] ? g[1] : g[1] + 1); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The group a name or a number text stands for, or -1.
int32_t GroupByText(const TRegEx16& re, const std::u16string& AName) {
  if (AName.empty()) return -1;
  bool digits = true;
  for (char16_t c : AName) digits = digits && IsDigit(c);
  if (!digits) return re.GroupNumber(AName);
  // Six digits at most keep n below a million, so the sum cannot overflow int32.
  if (AName.size() > 6) return -1;
  int32_t n = 0;
  for (char16_t c : AName) n = n * 10 + (c - u'0');
  return n <= re.GroupCount() ? n : -1;
}

// The engine's replacement syntax ("$1", "\1", "$&", "${name}", "\g<name>", ...).
std::u16string ExpandReplacement(const std::u16string& r, const TRegEx16& re, const std::u16string& s, const std::vector<int64_t>& g) {
  std::u16string out;
  const size_t n = r.size();
  size_t i = 0;
  // Each recognised form appends its text, moves i past itself and continues. Whatever falls
  // through to the end is copied as one plain unit, so an unknown escape or a group that does not
  // exist stays in the output as written.
  while (i < n) {
    char16_t c = r[i];
    if ((c == u'$' || c == u'\\') && i + 1 < n) {
      char16_t d = r[i + 1];
      // "$$" and "\$" give "$", and a doubled backslash gives one. "$\" is not an escape.
      if (d == u'$' || (c == u'\\' && d == u'\\')) {
        out += d;
        i += 2;
        continue;
      }
      if (d == u'&') {
        out += Group(s, g, 0);
        i += 2;
        continue;
      }
      if (IsDigit(d)) {
        int32_t num = d - u'0';
        size_t len = 2;
        // A second digit is taken only if such a group exists. With 3 groups "$12" is group 1
        // followed by a "2"; with 12 groups it is group 12.
        if (i + 2 < n && IsDigit(r[i + 2]) && num * 10 + (r[i + 2] - u'0') <= re.GroupCount()) {
          num = num * 10 + (r[i + 2] - u'0');
          len = 3;
        }
        if (num <= re.GroupCount()) {
          out += Group(s, g, static_cast<size_t>(num));
          i += len;
          continue;
        }
      }
      // The backtick stands for the subject in front of the match, the apostrophe below for the
      // subject behind it.
      if (d == u'`') {
        out += s.substr(0, static_cast<size_t>(g[0]));
        i += 2;
        continue;
      }
      if (d == u'\'') {
        out += s.substr(static_cast<size_t>(g[1]));
        i += 2;
        continue;
      }
      if (d == u'+' && re.GroupCount() > 0) {
        out += Group(s, g, static_cast<size_t>(re.GroupCount()));
        i += 2;
        continue;
      }
      if (c == u'$' && d == u'_') {
        out += s;
        i += 2;
        continue;
      }
      // The two spellings differ in brackets and in where the name starts: "${" is two units long,
      // "\g<" three. When the test below holds, nameAt is at most n, so substr does not throw.
      char16_t open = c == u'$' ? u'{' : u'<', close = c == u'$' ? u'}' : u'>';
      size_t nameAt = c == u'$' ? i + 2 : i + 3;
      if ((c == u'$' && d == u'{') || (c == u'\\' && d == u'g' && i + 2 < n && r[i + 2] == open)) {
        // Group names and numbers are short; a longer look would make many "${" quadratic.
        size_t end = r.substr(nameAt, 40).find(close);
        if (end != std::u16string::npos) {
          end += nameAt;
          int32_t num = GroupByText(re, r.substr(nameAt, end - nameAt));
          // A name that is not known leaves the whole construct to be copied literally.
          if (num >= 0) {
            out += Group(s, g, static_cast<size_t>(num));
            i = end + 1;
            continue;
          }
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

TjsObject* ThisRegExp(TjsEngine* E, const TjsValue& AThis) {
  if (!IsRegExp(AThis)) E->Throw(u"Kein RegExp-Objekt", u"TypeError");
  return AThis.O;
}

// ---- JSON ----

void JsJsonQuote(const std::u16string& t, std::u16string& out) {
  out += u'"';
  for (char16_t c : t) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      default: out += c;
    }
  }
  out += u'"';
}

// Appends the JSON text of one value to out and calls itself for items and properties. Each value
// costs one unit of work and checks the text so far, which bounds wide structures; the depth limit
// bounds deep ones.
void JsJsonValue(TjsEngine* E, const TjsValue& v, int32_t depth, std::u16string& out) {
  E->Work(1);
  E->CheckStringLength(out.size());
  switch (v.Kind) {
    case jkUndefined:
    case jkNull: out += u"null"; return;
    case jkBool:
    case jkNumber: out += v.ToStr(); return;
    case jkString: JsJsonQuote(v.S, out); return;
    case jkObject: break;
  }
  // The outermost value has depth 0, so arrays and objects are written down to depth 20 and
  // replaced by null below that. This also ends the recursion for an object that contains itself.
  if (depth >= 21) {
    out += u"null";
    return;
  }
  TjsObject* o = v.O;
  if (o->IsArray()) {
    out += u'[';
    for (size_t i = 0; i < o->Items->size(); ++i) {
      if (i) out += u',';
      // Copied, since the recursion could otherwise work on a reference into the array. The size
      // is read again on each pass.
      TjsValue item = JsItem(o, i);
      JsJsonValue(E, item, depth + 1, out);
    }
    out += u']';
    return;
  }
  if (o->IsCallable()) {
    out += u"null";
    return;
  }
  out += u'{';
  bool first = true;
  for (const std::u16string& k : o->Keys()) {
    if (!first) out += u',';
    first = false;
    JsJsonQuote(k, out);
    out += u':';
    TjsValue pv = o->Get(k);
    // A property is written even when its value is undefined or a function; both come out as null,
    // so each key keeps its place.
    JsJsonValue(E, pv.Kind == jkObject && pv.O->IsCallable() ? TjsValue::Null() : pv, depth + 1, out);
  }
  out += u'}';
}

}  // namespace

// ---- Number ----

std::u16string JsToFixed(double x, int32_t n) {
  // Rounds on the decimal digits of x instead of multiplying by a power of ten. D holds the
  // digits, p says how many of them stand before the point, and R with rp is the same pair after
  // rounding.
  if (std::isnan(x)) return u"NaN";
  if (n < 0) n = 0;
  // The pattern "0." and n zeros passes the formatter's 224 characters from n = 223 on.
  if (n > 222) RaiseFormatTooLong();
  if (!std::isfinite(x)) return JsNumToStr(x);
  // From here on the number comes from FloatToStr and n no longer adds decimals.
  if (std::fabs(x) >= 1e18) return Ascii(FloatToStr(x));
  std::string D;
  int p = 1;
  if (x != 0) {
    // 17 significant digits first, then halves away from zero at the n-th decimal.
    char buf[64];
    // Precision 16 in scientific form means one digit before the point and 16 behind it. The sign
    // is left out here and added from x at the end.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
    std::string s(buf, r.ptr);
    size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
      if (s[i] != '.') D += s[i];
    int exp10 = 0;
    // from_chars does not accept a plus sign, so it is stepped over; a minus sign is read as part
    // of the number.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    p = exp10 + 1;  // digits before the point
  } else {
    D = "0";
  }
  // The number of digits of D that survive. It can be 0 or negative for small values: 0.001 with n
  // = 1 has p = -2 and keep = -1, leaves R empty and prints as "0.0".
  int keep = p + n;
  std::string R;
  int rp = p;
  if (keep >= static_cast<int>(D.size())) {
    R = D;
  } else if (keep >= 0) {
    R = D.substr(0, static_cast<size_t>(keep));
    // Looks only at the first digit dropped. With keep = 0 the result may still be a digit: 0.05
    // with n = 1 has p = -1 and a leading 5, so R becomes "1" with rp = 0 and prints as "0.1".
    if (D[static_cast<size_t>(keep)] >= '5') {
      int i = keep;
      while (i > 0 && R[static_cast<size_t>(i) - 1] == '9') R[static_cast<size_t>(--i)] = '0';
      // Every kept digit was a 9, so the number grows by one place. 9.99 with n = 1 keeps "99",
      // turns it into "100" with rp = 2 and prints as "10.0".
      if (i == 0) {
        R.insert(R.begin(), '1');
        ++rp;
      } else {
        ++R[static_cast<size_t>(i) - 1];
      }
    }
  }
  // R[0] stands at 10^(rp-1).
  auto digitAt = [&](int k) {
    int idx = rp - 1 - k;
    return idx >= 0 && idx < static_cast<int>(R.size()) ? R[static_cast<size_t>(idx)] : '0';
  };
  // The sign follows x and not the rounded result, so -0.01 with n = 1 prints as "-0.0".
  std::string out = x < 0 ? "-" : "";
  for (int k = std::max(rp, 1) - 1; k >= 0; --k) out += digitAt(k);
  if (n > 0) {
    out += '.';
    for (int k = -1; k >= -n; --k) out += digitAt(k);
  }
  return Ascii(out);
}

std::u16string JsToRadix(double x, int32_t radix) {
  // Digits in another radix are produced only for whole, finite numbers; everything else takes the
  // decimal form.
  if (radix == 10 || std::isnan(x) || std::isinf(x) || std::trunc(x) != x) return JsNumToStr(x);
  int64_t t = Trunc(x);
  // Negating in unsigned arithmetic also works for the smallest int64, whose positive counterpart
  // does not fit in the signed type.
  uint64_t m = t < 0 ? uint64_t(0) - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
  std::u16string r;
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are put in
  // front: 255 in radix 16 gives "ff", with 87 + 15 being the code of "f".
  do {
    uint64_t d = m % static_cast<uint64_t>(radix);
    r.insert(r.begin(), static_cast<char16_t>(d <= 9 ? u'0' + d : 87 + d));
    m /= static_cast<uint64_t>(radix);
  } while (m != 0);
  if (t < 0) r.insert(r.begin(), u'-');
  return r;
}

void TjsEngine::InitNumberBuiltins() {
  TjsEngine* E = this;
  TjsObject* num = NewConstructor(u"Number", [](const TjsValue&, const TArgs& A) {
    // Number() is 0, whereas an explicit argument is converted even if it is undefined.
    return TjsValue::Num(A.empty() ? 0 : A[0].ToNumber());
  }, 1, FNumberProto);
  num->Put(u"MAX_VALUE", TjsValue::Num(std::numeric_limits<double>::max()));
  num->Put(u"MIN_VALUE", TjsValue::Num(std::numeric_limits<double>::denorm_min()));
  num->Put(u"NaN", TjsValue::Num(kNaN));
  num->Put(u"POSITIVE_INFINITY", TjsValue::Num(std::numeric_limits<double>::infinity()));
  num->Put(u"NEGATIVE_INFINITY", TjsValue::Num(-std::numeric_limits<double>::infinity()));
  JsAddNative(FNumberProto, u"toFixed", [](const TjsValue& T, const TArgs& A) {
    return TjsValue::Str(JsToFixed(T.ToNumber(), JsArgInt(JsArg(A, 0), 0)));
  }, 1);
  JsAddNative(FNumberProto, u"toString", [E](const TjsValue& T, const TArgs& A) {
    int32_t radix = JsArgInt(JsArg(A, 0), 10);
    double x = T.ToNumber();
    // Below 2 the digit loop has no end; such a radix is refused like node does.
    if (radix < 2) E->Throw(u"Ungültige Basis für toString", u"RangeError");
    return TjsValue::Str(JsToRadix(x, radix));
  }, 1);
  JsAddNative(FNumberProto, u"valueOf", [](const TjsValue& T, const TArgs&) { return TjsValue::Num(T.ToNumber()); }, 0);
}

void TjsEngine::InitMathDateBuiltins() {
  TjsEngine* E = this;
  TjsObject* m = NewObject(u"Math");
  SetGlobal(u"Math", TjsValue::Obj(m));
  m->Put(u"PI", TjsValue::Num(3.141592653589793));
  m->Put(u"E", TjsValue::Num(std::exp(1.0)));
  m->Put(u"LN2", TjsValue::Num(std::log(2.0)));
  m->Put(u"LN10", TjsValue::Num(std::log(10.0)));
  m->Put(u"SQRT2", TjsValue::Num(std::sqrt(2.0)));
  // Installs a function of one number. AFn is a plain function pointer, so only lambdas without
  // captures can be passed.
  auto fn1 = [m](const char16_t* AName, double (*AFn)(double)) {
    JsAddNative(m, AName, [AFn](const TjsValue&, const TArgs& A) { return TjsValue::Num(AFn(JsArg(A, 0).ToNumber())); }, 1);
  };
  fn1(u"abs", [](double x) { return std::fabs(x); });
  fn1(u"floor", [](double x) { return std::floor(x); });
  fn1(u"ceil", [](double x) { return std::ceil(x); });
  // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. NaN and the infinities are
  // returned as they are.
  fn1(u"round", [](double x) { return std::isfinite(x) ? std::floor(x + 0.5) : x; });
  fn1(u"sqrt", [](double x) { return x < 0 ? kNaN : std::sqrt(x); });
  JsAddNative(m, u"pow", [](const TjsValue&, const TArgs& A) {
    double x = JsArg(A, 0).ToNumber(), y = JsArg(A, 1).ToNumber();
    return TjsValue::Num(y == 0 ? 1 : std::pow(x, y));
  }, 2);
  fn1(u"exp", [](double x) { return std::exp(x); });
  fn1(u"log", [](double x) { return x < 0 ? kNaN : std::log(x); });
  fn1(u"sin", [](double x) { return std::sin(x); });
  fn1(u"cos", [](double x) { return std::cos(x); });
  fn1(u"tan", [](double x) { return std::tan(x); });
  fn1(u"atan", [](double x) { return std::atan(x); });
  JsAddNative(m, u"random", [](const TjsValue&, const TArgs&) {
    // One 32-bit generator for the program, seeded once from a clock.
    static std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                                  std::chrono::system_clock::now().time_since_epoch().count()));
    // Engines on other threads share it.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // The generator gives 0 to 2^32 - 1, so dividing by 2^32 includes 0 and never reaches 1.
    return TjsValue::Num(static_cast<double>(gen()) / 4294967296.0);
  }, 0);
  auto extreme = [m](const char16_t* AName, bool AMax) {
    JsAddNative(m, AName, [AMax](const TjsValue&, const TArgs& A) {
      // Starting at the opposite infinity lets the first number win, and is the result when there
      // are no arguments. A NaN decides the result at once, and later arguments are not converted.
      double r = AMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      for (const TjsValue& v : A) {
        double x = v.ToNumber();
        if (std::isnan(x)) return TjsValue::Num(kNaN);
        if (AMax ? x > r : x < r) r = x;
      }
      return TjsValue::Num(r);
    }, 2);
  };
  extreme(u"min", false);
  extreme(u"max", true);

  TjsObject* date = NewConstructor(u"Date", [E](const TjsValue& T, const TArgs& A) {
    // The constructor recognises "new" by a sentinel string passed as This. A plain call ignores
    // its arguments and returns the current date as text, not as an object.
    if (!(T.Kind == jkString && T.S == JsConstructSentinel))
      return TjsValue::Str(TjsValue::Obj(E->NewDate(JsDateToTime(JsTimeToDate(NowMs())))).ToStr());
    if (A.empty()) return TjsValue::Obj(E->NewDate(JsDateToTime(JsTimeToDate(NowMs()))));
    if (A.size() == 1) {
      if (A[0].Kind == jkString) {
        TDateTime dt;
        // Text that does not parse still gives a Date object, with NaN as its time value.
        return TjsValue::Obj(E->NewDate(ParseDateText(A[0].S, dt) ? JsDateToTime(dt) : kNaN));
      }
      // The number is stored without a range check; one that is too large raises only when a
      // method converts it to a date.
      return TjsValue::Obj(E->NewDate(A[0].ToNumber()));
    }
    // Keeps the low 16 bits of the year, so -1 becomes 65535 and is then left to the encoder to
    // refuse. Small years are taken literally: 99 is the year 99.
    int32_t year = JsArgInt(JsArg(A, 0), 1970) & 0xFFFF;
    TDateTime dt;
    if (!TryEncodeDateTime(year, 1, 1, 0, 0, 0, 0, dt)) RaiseDateEncodeError();
    // Months count from 0 and may run past the year: 14 leads to March of the next one. Starting
    // from 1 January means the target month always has the day.
    dt = IncMonth(dt, JsArgInt(JsArg(A, 1), 0));
    // Days count from 1, and 0 gives the last day of the month before: (2024, 2, 0) is 29 February
    // 2024. The casts here and below widen before multiplying, as the product can exceed int32.
    dt = AddMs(dt, (int64_t(JsArgInt(JsArg(A, 2), 1)) - 1) * kMSecsPerDay);
    dt = AddMs(dt, int64_t(JsArgInt(JsArg(A, 3), 0)) * 3600000);
    dt = AddMs(dt, int64_t(JsArgInt(JsArg(A, 4), 0)) * 60000);
    dt = AddMs(dt, int64_t(JsArgInt(JsArg(A, 5), 0)) * 1000);
    return TjsValue::Obj(E->NewDate(JsDateToTime(dt)));
  }, 7, FDateProto);
  JsAddNative(date, u"now", [](const TjsValue&, const TArgs&) { return TjsValue::Num(JsDateToTime(JsTimeToDate(NowMs()))); }, 0);

  // Every Date method but toString reads This through this.
  auto thisDate = [E](const TjsValue& T) -> TjsObject* {
    if (T.Kind != jkObject || T.O->ClassName != u"Date") E->Throw(u"Kein Datum", u"TypeError");
    return T.O;
  };
  using TField = int32_t (*)(TDateTime);
  auto getter = [this, thisDate](const char16_t* AName, TField AField) {
    JsAddNative(FDateProto, AName, [thisDate, AField](const TjsValue& T, const TArgs&) {
      return TjsValue::Num(AField(JsTimeToDate(thisDate(T)->Prim.ToNumber())));
    }, 0);
  };
  // Returns the stored value without going through a local date, so NaN stays NaN here while the
  // field getters read it as 0.
  auto timeValue = [thisDate](const TjsValue& T, const TArgs&) { return TjsValue::Num(thisDate(T)->Prim.ToNumber()); };
  JsAddNative(FDateProto, u"getTime", timeValue, 0);
  JsAddNative(FDateProto, u"valueOf", timeValue, 0);
  struct TParts {
    int32_t Y, M, D, H, N, S, Ms;
    // Splits a local date-time once for the getters and setters. M counts from 1, which is why the
    // month methods add or subtract 1.
    explicit TParts(TDateTime dt) { DecodeDateTime(dt, Y, M, D, H, N, S, Ms); }
  };
  getter(u"getFullYear", [](TDateTime d) { return TParts(d).Y; });
  getter(u"getYear", [](TDateTime d) { return TParts(d).Y - 1900; });
  getter(u"getMonth", [](TDateTime d) { return TParts(d).M - 1; });
  getter(u"getDate", [](TDateTime d) { return TParts(d).D; });
  getter(u"getDay", [](TDateTime d) { return Weekday(d); });
  getter(u"getHours", [](TDateTime d) { return TParts(d).H; });
  getter(u"getMinutes", [](TDateTime d) { return TParts(d).N; });
  getter(u"getSeconds", [](TDateTime d) { return TParts(d).S; });
  getter(u"getMilliseconds", [](TDateTime d) { return TParts(d).Ms; });
  JsAddNative(FDateProto, u"getTimezoneOffset", [thisDate](const TjsValue& T, const TArgs&) {
    double t = thisDate(T)->Prim.ToNumber();
    if (std::isnan(t)) t = 0;
    // Called only to raise for a time out of range; the result is dropped. It has to come before
    // the cast to int64 in the next line.
    JsTimeToDate(t);  // range check
    // The sign is turned round and seconds become minutes: a zone 3600 s ahead of UTC gives -60.
    // Rounding down picks the right second for times before 1970.
    return TjsValue::Num(-static_cast<double>(LocalOffsetAt(static_cast<int64_t>(std::floor(t / 1000)))) / 60);
  }, 0);
  using TMove = TDateTime (*)(TDateTime, const TArgs&);
  auto setter = [this, thisDate](const char16_t* AName, TMove AMove) {
    JsAddNative(FDateProto, AName, [thisDate, AMove](const TjsValue& T, const TArgs& A) {
      TjsObject* d = thisDate(T);
      // The change is made in local time and converted back before Prim is written. If any step
      // raises, the date keeps its old value.
      double t = JsDateToTime(AMove(JsTimeToDate(d->Prim.ToNumber()), A));
      d->Prim = TjsValue::Num(t);
      return TjsValue::Num(t);
    }, 1);
  };
  setter(u"setFullYear", [](TDateTime dt, const TArgs& A) {
    TParts p(dt);
    // Only the year is replaced; month, day and time are encoded again unchanged. If the encoder
    // refuses the combination, the setter raises.
    int32_t y = JsArgInt(JsArg(A, 0), p.Y) & 0xFFFF;
    TDateTime r;
    if (!TryEncodeDateTime(y, p.M, p.D, p.H, p.N, p.S, p.Ms, r)) RaiseDateEncodeError();
    return r;
  });
  setter(u"setMonth", [](TDateTime dt, const TArgs& A) {
    // Moves by the distance from the current month. In March, setMonth(0) steps by 0 + 1 - 3 = -2
    // to January, and setMonth(12) steps by 10 into January of the next year.
    return IncMonth(dt, int64_t(JsArgInt(JsArg(A, 0), 0)) + 1 - TParts(dt).M);
  });
  setter(u"setDate", [](TDateTime dt, const TArgs& A) {
    // Moves by whole days from the current one, so values outside the month carry over: on the
    // 10th, setDate(0) goes back 10 days to the last day of the month before.
    return AddMs(dt, (int64_t(JsArgInt(JsArg(A, 0), 1)) - TParts(dt).D) * kMSecsPerDay);
  });
  setter(u"setHours", [](TDateTime dt, const TArgs& A) {
    dt = AddMs(dt, (int64_t(JsArgInt(JsArg(A, 0), 0)) - TParts(dt).H) * 3600000);
    // The size test leaves the minutes alone when no second argument is given. Their distance is
    // taken from dt after the hour step, so the two moves build on each other.
    if (A.size() > 1) dt = AddMs(dt, (int64_t(JsArgInt(A[1], 0)) - TParts(dt).N) * 60000);
    return dt;
  });
  setter(u"setMinutes", [](TDateTime dt, const TArgs& A) {
    return AddMs(dt, (int64_t(JsArgInt(JsArg(A, 0), 0)) - TParts(dt).N) * 60000);
  });
  JsAddNative(FDateProto, u"setTime", [thisDate](const TjsValue& T, const TArgs& A) {
    TjsObject* d = thisDate(T);
    // Stores the number as it is, NaN included. The range is checked later, when a method converts
    // it.
    d->Prim = TjsValue::Num(JsArg(A, 0).ToNumber());
    return d->Prim;
  }, 1);
  JsAddNative(FDateProto, u"toString", [](const TjsValue& T, const TArgs&) { return TjsValue::Str(T.ToStr()); }, 0);
}

void TjsEngine::InitRegExpBuiltins() {
  TjsEngine* E = this;
  NewConstructor(u"RegExp", [E](const TjsValue&, const TArgs& A) {
    TjsValue p = JsArg(A, 0), f = JsArg(A, 1);
    TjsObject* r = E->NewObject(u"RegExp");
    r->Proto = E->FRegExpProto;
    // A RegExp argument contributes only its pattern text; the flags come from the second argument
    // alone. The pattern is not compiled here but each time it is used.
    r->Prim = TjsValue::Str(IsRegExp(p) ? p.O->Prim.ToStr() : p.ToStr());
    r->Flags = f.IsUndef() ? u"" : f.ToStr();
    // These properties are for scripts. Matching reads Prim and Flags; of the three, exec reads
    // back only lastIndex.
    r->Put(u"source", r->Prim);
    r->Put(u"global", TjsValue::Bool(HasFlag(r, u'g')));
    r->Put(u"lastIndex", TjsValue::Num(0));
    return TjsValue::Obj(r);
  }, 2, FRegExpProto);
  JsAddNative(FRegExpProto, u"test", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* re = ThisRegExp(E, T);
    std::u16string s = JsArg(A, 0).ToStr();
    std::vector<int64_t> g;
    // Searches from the start each time and leaves lastIndex alone, also with "g".
    return TjsValue::Bool(JsRegExpOf(re)->Match(s, 0, g));
  }, 1);
  JsAddNative(FRegExpProto, u"exec", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* re = ThisRegExp(E, T);
    std::u16string s = JsArg(A, 0).ToStr();
    const bool global = HasFlag(re, u'g');
    // With "g" the search resumes at lastIndex, a negative one counting as 0. For /a/g on "aba"
    // two calls match at 0 and 2 and leave 1 and 3; the third finds nothing, sets 0 and returns
    // null, which ends the usual script loop.
    int64_t start = global ? std::max<int32_t>(0, JsArgInt(re->Get(u"lastIndex"), 0)) : 0;
    // The end of the text itself is still a valid start, since an empty match may lie there; only
    // positions beyond it are turned away before Match.
    if (start > static_cast<int64_t>(s.size())) {
      re->Put(u"lastIndex", TjsValue::Num(0));
      return TjsValue::Null();
    }
    auto rx = JsRegExpOf(re);
    std::vector<int64_t> g;
    if (!rx->Match(s, static_cast<size_t>(start), g)) {
      re->Put(u"lastIndex", TjsValue::Num(0));
      return TjsValue::Null();
    }
    TjsValue r = MatchArray(E, *rx, s, g);
    if (global && g[1] > g[0]) re->Put(u"lastIndex", TjsValue::Num(static_cast<double>(g[1])));
    return r;
  }, 1);
}

// Installs the String methods that accept either a RegExp or text: split, replace, match and
// search.
void JsAddPatternMethods(TjsEngine* E, TjsObject* P) {
  JsAddNative(P, u"split", [E](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    TjsValue sep = JsArg(A, 0);
    std::vector<TjsValue> items;
    if (sep.IsUndef()) {
      items.push_back(TjsValue::Str(s));
    } else if (IsRegExp(sep)) {
      auto rx = JsRegExpOf(sep.O);
      std::vector<int64_t> g;
      // last is where the current piece begins, pos where the next search starts. They part ways
      // on empty matches, which move pos but not last.
      size_t last = 0, pos = 0;
      while (!s.empty() && pos <= s.size() && rx->Match(s, pos, g)) {
        E->Work(1);
        pos = After(g);
        // An empty match where a piece begins or at the end splits nothing.
        if (g[0] == g[1] && (static_cast<size_t>(g[0]) == last || static_cast<size_t>(g[0]) == s.size())) continue;
        items.push_back(TjsValue::Str(s.substr(last, static_cast<size_t>(g[0]) - last)));
        // Captured groups become items between the pieces: "a1b" split at /(\d)/ gives "a", "1",
        // "b".
        for (int32_t i = 1; i <= rx->GroupCount(); ++i) items.push_back(TjsValue::Str(Group(s, g, static_cast<size_t>(i))));
        last = static_cast<size_t>(g[1]);
      }
      if (!s.empty()) items.push_back(TjsValue::Str(s.substr(last)));
    } else {
      std::u16string t = sep.ToStr();
      if (t.empty()) {
        E->Work(static_cast<int64_t>(s.size()));
        // One item per UTF-16 unit, so a surrogate pair is split into its halves.
        for (char16_t c : s) items.push_back(TjsValue::Str(std::u16string(1, c)));
      } else if (!s.empty()) {
        size_t last = 0, p;
        while ((p = JsFind(s, t, last)) != std::u16string::npos) {
          E->Work(1);
          items.push_back(TjsValue::Str(s.substr(last, p - last)));
          last = p + t.size();
        }
        // The rest is added even when empty: "a,b," split at "," ends with an empty third item.
        items.push_back(TjsValue::Str(s.substr(last)));
      }
    }
    return TjsValue::Obj(E->NewArray(items));
  }, 2);
  JsAddNative(P, u"replace", [E](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    TjsValue p = JsArg(A, 0), r = JsArg(A, 1);
    const bool callable = r.Kind == jkObject && r.O->IsCallable();
    // A text pattern is searched literally and only its first occurrence is replaced. A callback
    // then gets the text, its position and the subject, with no groups.
    if (!IsRegExp(p)) {
      std::u16string t = p.ToStr();
      size_t at = JsFind(s, t);
      if (at == std::u16string::npos) return TjsValue::Str(s);
      std::u16string rep;
      if (callable) {
        rep = E->Call(r, TjsValue(), {TjsValue::Str(t), TjsValue::Num(static_cast<double>(at)), TjsValue::Str(s)}).ToStr();
      } else {
        std::u16string text = r.ToStr();
        for (size_t i = 0; i < text.size(); ++i) {
          // This is the one form expanded for a text pattern. Forms such as "$1" stay as written,
          // because there are no groups to refer to.
          if (text.compare(i, 2, u"$&") == 0) {
            rep += t;
            ++i;
          } else {
            rep += text[i];
          }
        }
      }
      std::u16string out = s.substr(0, at) + rep + s.substr(at + t.size());
      E->CheckStringLength(out.size());
      return TjsValue::Str(std::move(out));
    }
    auto rx = JsRegExpOf(p.O);
    const bool global = HasFlag(p.O, u'g');
    std::u16string text = callable ? u"" : r.ToStr();
    std::u16string out;
    std::vector<int64_t> g;
    size_t last = 0, pos = 0;
    while (pos <= s.size() && rx->Match(s, pos, g)) {
      E->Work(1);
      out.append(s, last, static_cast<size_t>(g[0]) - last);
      if (callable) {
        std::vector<TjsValue> args;
        for (int32_t i = 0; i <= rx->GroupCount(); ++i) args.push_back(TjsValue::Str(Group(s, g, static_cast<size_t>(i))));
        args.push_back(TjsValue::Num(static_cast<double>(g[0])));
        args.push_back(TjsValue::Str(s));
        out += E->Call(r, TjsValue(), args).ToStr();
      } else {
        // ExpandReplacement reads the whole replacement text for each match, so its length is
        // charged each time on top of the match itself.
        E->Work(static_cast<int64_t>(text.size()));
        out += ExpandReplacement(text, *rx, s, g);
      }
      E->CheckStringLength(out.size());
      last = static_cast<size_t>(g[1]);
      pos = After(g);
      if (!global) break;
    }
    out.append(s, last, std::u16string::npos);
    E->CheckStringLength(out.size());
    return TjsValue::Str(std::move(out));
  }, 2);
  JsAddNative(P, u"match", [E](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    TjsValue p = JsArg(A, 0);
    std::unique_ptr<TRegEx16> rx;
    std::vector<int64_t> g;
    if (IsRegExp(p)) {
      rx = JsRegExpOf(p.O);
      // With "g" the result is a plain list of whole matches without groups, index or input, and
      // null instead of an empty list when nothing matched.
      if (HasFlag(p.O, u'g')) {
        std::vector<TjsValue> items;
        size_t pos = 0;
        while (pos <= s.size() && rx->Match(s, pos, g)) {
          E->Work(1);
          items.push_back(TjsValue::Str(Group(s, g, 0)));
          pos = After(g);
        }
        if (items.empty()) return TjsValue::Null();
        return TjsValue::Obj(E->NewArray(items));
      }
    } else {
      // Text is compiled as a pattern here, not searched literally as in replace. search compiles
      // it too, but with roNone.
      rx = std::make_unique<TRegEx16>(p.ToStr(), roNotEmpty);
    }
    if (!rx->Match(s, 0, g)) return TjsValue::Null();
    return MatchArray(E, *rx, s, g);
  }, 1);
  JsAddNative(P, u"search", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    TjsValue p = JsArg(A, 0);
    auto rx = IsRegExp(p) ? JsRegExpOf(p.O) : std::make_unique<TRegEx16>(p.ToStr(), roNone);
    std::vector<int64_t> g;
    // Searches from the start whatever the flags are, and lastIndex is neither read nor written.
    return TjsValue::Num(rx->Match(s, 0, g) ? static_cast<double>(g[0]) : -1);
  }, 1);
}

void TjsEngine::InitJsonBuiltins() {
  TjsEngine* E = this;
  TjsObject* json = NewObject(u"JSON");
  SetGlobal(u"JSON", TjsValue::Obj(json));
  JsAddNative(json, u"stringify", [E](const TjsValue&, const TArgs& A) {
    std::u16string out;
    JsJsonValue(E, JsArg(A, 0), 0, out);
    // JsJsonValue checks the length only on entry, so whatever the last value and the closing
    // brackets added is checked here.
    E->CheckStringLength(out.size());
    return TjsValue::Str(std::move(out));
  }, 1);
}
