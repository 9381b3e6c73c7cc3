/*
 * Fills a host registry with the built-in functions and procedures that scripts can call. Each
 * entry pairs a name and an argument range with a lambda that reads its arguments from a vector of
 * values and returns one value. The helpers in the unnamed namespace hold the shared rules for
 * text, number, rounding, random and date work, and the lambdas mostly convert arguments, call a
 * helper and wrap the result. Number and date entries read the format settings through one
 * captured pointer, and the random entries share one process-wide seed behind a mutex. Operations
 * whose result can far outgrow their input report its size to ZpsChargeBytes.
 */
#include "pascalscript/zefPascalScript.Runtime.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TArgs = std::vector<TzpsValue>;

std::u16string U16(std::string_view s) { return Utf8ToUtf16(s); }

// The noreturn mark matters to callers: the Format entry ends its catch block with this call and
// has no return after it.
[[noreturn]] void Fail(const std::string& m) { throw ZpsRuntimeError(m); }

TzpsValue Str(std::u16string s) { return TzpsValue::FromString(std::move(s)); }
// Keeps the low 32 bits and reads them as signed, so 4294967297 becomes 1 and 2147483648 becomes
// -2147483648. Callers widen the result to 64 bits, so their own sums cannot overflow.
int32_t Low32(const TzpsValue& v) { return static_cast<int32_t>(static_cast<uint32_t>(v.AsInt())); }

// Full Unicode case mapping with the root locale, so results do not depend on the machine.
std::u16string MapCase(const std::u16string& s, bool upper) {
  if (s.empty()) return s;
  // Full mapping can lengthen text, as ß becomes SS, so the first try gets eight spare units.
  std::u16string out(s.size() + 8, u'\0');
  // Two passes are enough: if the first buffer is too small, ICU reports the needed length in n
  // and the second pass runs with exactly that size.
  for (int pass = 0; pass < 2; ++pass) {
    UErrorCode err = U_ZERO_ERROR;
    auto* dst = reinterpret_cast<UChar*>(out.data());
    auto* src = reinterpret_cast<const UChar*>(s.data());
    int32_t cap = static_cast<int32_t>(out.size()), len = static_cast<int32_t>(s.size());
    int32_t n = upper ? u_strToUpper(dst, cap, src, len, "", &err) : u_strToLower(dst, cap, src, len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    // A result that exactly fills the buffer only gives a "not terminated" warning, which
    // U_FAILURE does not count. On a real error the text comes back unmapped.
    if (U_FAILURE(err)) return s;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return s;
}

// Simple (length-keeping) upper case of each code unit, for searching.
std::u16string FoldUpper(const std::u16string& s) {
  // Surrogate units stay as they are, because half a pair has no case of its own. Positions found
  // in the result are valid in the original text, which Replace relies on.
  std::u16string r(s);
  for (char16_t& c : r)
    if (!(c >= 0xD800 && c <= 0xDFFF)) c = static_cast<char16_t>(u_toupper(c));
  return r;
}

// Touches a to z only, so ä and Ä stay different here, while FoldUpper makes them equal.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Counts the control characters up to 32 as blank along with the space; a no-break space (160) is
// not blank.
bool IsBlank(char16_t c) { return c <= 32; }

// In an all-blank text the left loop stops at e and the right loop then has nothing to do, so the
// result is empty.
std::u16string TrimText(const std::u16string& s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && IsBlank(s[b])) ++b;
  if (right)
    while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The start i counts from 1. A start below 1 is moved to the beginning without shortening n, so
// "abcde" with -1 and 2 gives "ab"; a start past the end gives an empty text, and a negative n
// counts as 0.
std::u16string Substring(const std::u16string& s, int64_t i, int64_t n) {
  int64_t l = static_cast<int64_t>(s.size());
  int64_t start = i >= 1 ? std::min(i - 1, l) : 0;
  if (n < 0) n = 0;
  n = std::min(n, l - start);
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(n));
}

std::u16string Replace(const std::u16string& s, const std::u16string& from, const std::u16string& to, bool ignoreCase) {
  // An empty search text would match at each position without moving pos forward, so the loop
  // would not end.
  if (from.empty()) return s;
  // Searching runs on the folded copies, but the output is cut from s, so the untouched parts keep
  // their own case.
  const std::u16string hay = ignoreCase ? FoldUpper(s) : s;
  const std::u16string needle = ignoreCase ? FoldUpper(from) : from;
  std::u16string out;
  size_t pos = 0;
  for (;;) {
    size_t f = hay.find(needle, pos);
    if (f == std::u16string::npos) break;
    out.append(s, pos, f - pos);
    out += to;
    // Charged inside the loop because a short search text with a long replacement can make the
    // result grow quickly; the amount is the output so far, at two bytes per unit.
    ZpsChargeBytes(static_cast<int64_t>(out.size()) * 2);
    // Continues behind the match in the source, so inserted text is not searched again: replacing
    // "a" by "aa" ends normally.
    pos = f + needle.size();
  }
  out.append(s, pos, std::u16string::npos);
  return out;
}

// Returns the difference of the first unequal units, or of the lengths if one text begins the
// other. With fold, "abc" against "ABD" gives 67 - 68 = -1, and "ab" against "abcd" gives -2.
// Callers should rely on the sign, not on -1 and 1.
int32_t CompareUnits(const std::u16string& a, const std::u16string& b, bool fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold ? AsciiUpper(a[i]) : a[i], y = fold ? AsciiUpper(b[i]) : b[i];
    if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
  }
  return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

// Integer reading: sign, then decimal digits or hex digits after $, 0x, 0X, x or X.
bool ReadInt(const std::u16string& s, int64_t& out) {
  try {
    // Uses the value type's own text conversion, so this reads the same forms as StrToInt. Only
    // EzpsError means "not a number"; other exceptions pass through, and out is left unset on
    // failure.
    out = TzpsValue::FromString(s).AsInt();
    return true;
  } catch (const EzpsError&) {
    return false;
  }
}

// Number reading: the settings first, then the invariant "." form.
bool ReadNumber(const std::u16string& s, const TFormatSettings& fs, double& out) {
  std::string t = Utf16ToUtf8(TrimText(s, true, true));
  // With "." for thousands and "," for decimals, "1.234" skips the settings pass and reads as
  // 1.234, not as 1234. If both separators are the same character, the test is off and the
  // settings pass runs first.
  if (t.find(fs.ThousandSeparator) != std::string::npos && fs.ThousandSeparator != fs.DecimalSeparator) {
    // Only the invariant pass may see a "." when it is the thousands separator.
    return TryStrToFloat(t, out, TFormatSettings::Invariant());
  }
  return TryStrToFloat(t, out, fs) || TryStrToFloat(t, out, TFormatSettings::Invariant());
}

// Number reading into a currency: exact ten-thousandths (ties to even), the settings' separator
// first, then the invariant "."; a number beyond the currency range fails with its own message.
bool ReadCurr(const std::u16string& s, const TFormatSettings& fs, TzpsCurrency& out) {
  std::string t = Utf16ToUtf8(TrimText(s, true, true));
  const bool thousandsSeen = fs.ThousandSeparator != fs.DecimalSeparator && t.find(fs.ThousandSeparator) != std::string::npos;
  // The factor of four decimal places gives ten-thousandths straight from the digits, without a
  // detour through double: "1,23" becomes 12300.
  if (!thousandsSeen && TryStrToScaled(t, 4, out, fs.DecimalSeparator)) return true;
  if (TryStrToScaled(t, 4, out, '.')) return true;
  double v;
  // The double only tells two failures apart: text that reads as a number but not as a currency
  // raises here, and false is left for text that is no number.
  if (ReadNumber(s, fs, v)) Fail(Format("%s liegt außerhalb des Währungsbereichs.", {ZpsMessageNumber(v)}));
  return false;
}

TzpsCurrency ToCurr(double v) {
  double c = std::nearbyint(v * 10000.0);
  // The limits lie just inside the 64-bit range, so the cast below is defined. Writing the test as
  // a negated "within" also catches NaN, which fails both comparisons.
  if (!(c > -9.2e18 && c < 9.2e18)) Fail(Format("%s liegt außerhalb des Währungsbereichs.", {ZpsMessageNumber(v)}));
  return static_cast<TzpsCurrency>(c);
}

int64_t CheckedInt64(double v, const char* name) {
  // The upper limit is exclusive because 2^63 is exact as a double while the largest int64 is not
  // and would round up to it. NaN fails the test too.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
    Fail(Format("%s: %s liegt außerhalb des Ganzzahlbereichs.", {name, ZpsMessageNumber(v)}));
  return static_cast<int64_t>(v);
}

int64_t CheckedInt32(double v, const char* name) {
  // Here the upper limit can be inclusive, as 2147483647 is exact in a double. Callers round
  // first, so the cast drops no fraction.
  if (!(v >= -2147483648.0 && v <= 2147483647.0))
    Fail(Format("%s: %s liegt außerhalb des 32-Bit-Bereichs.", {name, ZpsMessageNumber(v)}));
  return static_cast<int64_t>(v);
}

// Raises on NaN only; an infinity passes through as a value, such as 0 to the power of -1.
double CheckedMath(double r, const char* name) {
  if (std::isnan(r)) Fail(Format("%s: ungültiges Argument.", {name}));
  return r;
}

// Positive digits count decimal places and negative ones go left of the point: 1234.5 with -2 is
// scaled to 12.345, floored after adding a half to 12, and divided back to 1200.
double RoundToValue(double v, int64_t digits) {
  // Within 300 places the power of ten is still a finite, non-zero double, so the divisions below
  // stay meaningful.
  if (digits > 300 || digits < -300) Fail("RoundTo: zu viele Stellen.");
  double scale = std::pow(10.0, static_cast<double>(digits));
  double scaled = v * scale;
  // The scaled value, not v itself, has to fit, so more decimal places leave less room: with 2
  // digits the limit is about 21 million. NaN fails here as well.
  if (!(std::fabs(scaled) < 2147483648.0))
    Fail(Format("RoundTo: %s liegt außerhalb des 32-Bit-Bereichs.", {ZpsMessageNumber(v)}));
  // Rounds halves away from zero, with the negative branch as its mirror. The tiny addition lifts
  // products that fall just short of a half: 1.005 * 100 is 100.49999999999999 in binary, yet
  // gives 101 and so 1.01.
  if (v >= 0) return std::floor(scaled + 0.5 + 0.000000001) / scale;
  return -std::floor(0.5 - scaled + 0.000000001) / scale;
}

// One 32-bit generator per process.
std::mutex GRandomLock;
// Starts at 0 in each process, so without Randomize the sequence is the same on each run. Read and
// write it only while holding GRandomLock.
uint32_t GRandSeed = 0;

uint32_t NextRandom() {
  std::lock_guard<std::mutex> lock(GRandomLock);
  // Unsigned arithmetic wraps at 2^32 by definition, which the generator depends on. From seed 0
  // the first results are 1 and 134775814.
  GRandSeed = GRandSeed * 0x08088405u + 1u;
  return GRandSeed;
}

TDateTime DateArg(const TzpsValue& v) { return v.AsFloat(); }

// The array needs room for seven numbers; callers read the first six as year, month, day, hour,
// minute and second.
void Decode(TDateTime d, int32_t* parts) {
  DecodeDateTime(d, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
}

// Turns an impossible date, such as 31 February, into a raised error, so callers get a valid date
// or none.
TDateTime Encode(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t ms) {
  TDateTime r;
  if (!TryEncodeDateTime(y, m, d, h, mi, s, ms, r)) RaiseDateEncodeError();
  return r;
}

// Adds in whole milliseconds rather than in fractions of a day, so the sum itself brings in no
// binary rounding.
TDateTime AddMs(TDateTime d, int64_t ms) { return MillisecondsToDateTime(DateTimeToMilliseconds(d) + ms); }

// The month must be 1 to 12, as it indexes the table unchecked; the caller passes one from a
// decoded date. By the century rule 1900 has 28 days in February and 2000 has 29.
int32_t DaysInMonth(int32_t y, int32_t m) {
  static const int32_t k[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : k[m - 1];
}

std::string DateToText(TDateTime d, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, d, fs); }

TzpsValue Date(TDateTime d) { return TzpsValue::FromFloat(d); }

// Upper bound of what a Format pattern can produce beyond its arguments.
int64_t FormatBound(const std::u16string& pattern, const std::vector<TFormatArg>& args) {
  // One UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair needs four for its two
  // units.
  int64_t bytes = static_cast<int64_t>(pattern.size()) * 3;
  // Text counts with its real length and other arguments with a flat 32 bytes; larger widths are
  // added per placeholder below.
  for (const TFormatArg& a : args) bytes += a.Kind() == TFormatArg::fkString ? static_cast<int64_t>(a.AsString().size()) : 32;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != u'%') continue;
    int64_t w = 0;
    // Reads the placeholder's digits as one number, because ".", "-" and ":" do not reset w.
    // "%10.2f" therefore counts 102, which errs on the high side and is enough for a bound.
    for (size_t k = i + 1; k < pattern.size() && k < i + 24; ++k) {
      char16_t c = pattern[k];
      // A "*" takes its width from an argument, which is not looked up here, so a large flat
      // amount stands for it.
      if (c == u'*') w += 1000000;
      else if (c >= u'0' && c <= u'9') w = std::min<int64_t>(w * 10 + (c - u'0'), 1000000);
      else if (c != u'.' && c != u'-' && c != u':') break;
    }
    bytes += w;
  }
  return bytes;
}

}  // namespace

TFormatSettings ZpsGermanFormatSettings() { return TFormatSettings::GermanFull(); }

// The settings are kept by pointer and read at call time, so they must not be null and must
// outlive the registered entries; later changes to them take effect. The lambdas index their
// required arguments unchecked and depend on the argument range given here. An empty output turns
// Write and WriteLn into no-ops.
void ZpsRegisterStandardLibrary(TzpsHostRegistry& reg, const TFormatSettings* settings, TzpsOutputProc output) {
  const TFormatSettings* fsp = settings;
  auto F = [&reg](const char16_t* name, int32_t mn, int32_t mx, TzpsNativeFunction f) {
    reg.AddFunction(name, mn, mx, std::move(f), false);
  };
  auto P = [&reg](const char16_t* name, int32_t mn, int32_t mx, TzpsNativeFunction f) {
    reg.AddFunction(name, mn, mx, std::move(f), true);
  };
  // Joins the arguments as text with nothing between them.
  auto joined = [](const TArgs& a) {
    std::u16string s;
    for (const TzpsValue& v : a) s += v.AsString();
    return s;
  };

  // Output.
  P(u"WriteLn", 0, -1, [output, joined](const TArgs& a) {
    // The flag is the only difference from Write: it tells the receiver that a line ends here.
    // Without a receiver the arguments are not even converted to text.
    if (output) output(joined(a), true);
    return TzpsValue::Null();
  });
  P(u"Write", 0, -1, [output, joined](const TArgs& a) {
    if (output) output(joined(a), false);
    return TzpsValue::Null();
  });

  // Text and characters.
  F(u"Length", 1, 1, [](const TArgs& a) {
    if (a[0].Kind == zkArray) return TzpsValue::FromInt(a[0].Array()->GetCount());
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    return TzpsValue::FromInt(static_cast<int64_t>(a[0].AsString().size()));
  });
  F(u"Copy", 2, 3, [](const TArgs& a) {
    int64_t i = Low32(a[1]);
    // Without a count, the largest 32-bit number stands for "up to the end" and is cut down later.
    int64_t n = a.size() > 2 ? Low32(a[2]) : 2147483647;
    if (a[0].Kind == zkArray) {
      IzpsArray* src = a[0].Array();
      int64_t count = src->GetCount();
      // For arrays the index is an offset from 0, whatever the array's low bound, while strings
      // count from 1. Copy of [10, 20, 30] with 1 and 2 gives [20, 30].
      i = std::clamp<int64_t>(i, 0, count);
      n = std::clamp<int64_t>(n, 0, count - i);
      // Charged before the new array is allocated, not after.
      ZpsChargeBytes(n * static_cast<int64_t>(sizeof(TzpsValue)));
      TzpsValue r = TzpsValue::NewArray(static_cast<int32_t>(n));
      for (int32_t k = 0; k < n; ++k)
        *r.Array()->ItemPtr(k) = ZpsCopyValue(*src->ItemPtr(static_cast<int32_t>(i) + k));
      return r;
    }
    return Str(Substring(a[0].AsString(), i, n));
  });
  F(u"Pos", 2, 3, [](const TArgs& a) {
    std::u16string sub = a[0].AsString(), s = a[1].AsString();
    int64_t off = a.size() > 2 ? Low32(a[2]) : 1;
    // An empty search text gives 0, where find would report a match, and an offset outside the
    // text gives 0 as well.
    if (sub.empty() || off < 1 || off > static_cast<int64_t>(s.size())) return TzpsValue::FromInt(0);
    size_t f = s.find(sub, static_cast<size_t>(off - 1));
    // The result counts from the start of the text, not from the offset: "a" in "banana" from 3 is
    // found at 4.
    return TzpsValue::FromInt(f == std::u16string::npos ? 0 : static_cast<int64_t>(f) + 1);
  });
  F(u"Trim", 1, 1, [](const TArgs& a) { return Str(TrimText(a[0].AsString(), true, true)); });
  F(u"TrimLeft", 1, 1, [](const TArgs& a) { return Str(TrimText(a[0].AsString(), true, false)); });
  F(u"TrimRight", 1, 1, [](const TArgs& a) { return Str(TrimText(a[0].AsString(), false, true)); });
  auto upper = [](const TArgs& a) { return Str(MapCase(a[0].AsString(), true)); };
  auto lower = [](const TArgs& a) { return Str(MapCase(a[0].AsString(), false)); };
  F(u"UpperCase", 1, 1, upper);
  F(u"LowerCase", 1, 1, lower);
  F(u"AnsiUpperCase", 1, 1, upper);
  F(u"AnsiLowerCase", 1, 1, lower);
  F(u"StringReplace", 3, 4, [](const TArgs& a) {
    // Replaces all matches in any case; the optional fourth argument only switches to ignoring
    // case.
    bool ic = a.size() > 3 && a[3].AsBool();
    return Str(Replace(a[0].AsString(), a[1].AsString(), a[2].AsString(), ic));
  });
  F(u"ReplaceStr", 3, 3,
    [](const TArgs& a) { return Str(Replace(a[0].AsString(), a[1].AsString(), a[2].AsString(), false)); });
  F(u"ReplaceText", 3, 3,
    [](const TArgs& a) { return Str(Replace(a[0].AsString(), a[1].AsString(), a[2].AsString(), true)); });
  F(u"LeftStr", 2, 2, [](const TArgs& a) { return Str(Substring(a[0].AsString(), 1, Low32(a[1]))); });
  F(u"RightStr", 2, 2, [](const TArgs& a) {
    std::u16string s = a[0].AsString();
    int64_t n = Low32(a[1]);
    // A count beyond the length moves the start below 1, which Substring takes as the beginning,
    // so the whole text returns. For "abcde" and 2 the start is 4 and the result "de".
    return Str(Substring(s, static_cast<int64_t>(s.size()) + 1 - n, n));
  });
  F(u"MidStr", 3, 3, [](const TArgs& a) { return Str(Substring(a[0].AsString(), Low32(a[1]), Low32(a[2]))); });
  F(u"StringOfChar", 2, 2, [](const TArgs& a) {
    std::u16string c = a[0].AsString();
    // The check counts UTF-16 units, so a character stored as a surrogate pair is refused.
    if (c.size() != 1) Fail("StringOfChar: erstes Argument muss ein Zeichen sein.");
    int64_t n = std::max<int64_t>(Low32(a[1]), 0);
    ZpsChargeBytes(n * 2);
    return Str(std::u16string(static_cast<size_t>(n), c[0]));
  });
  // Doubles the inner quotes and then adds the outer ones: it's becomes 'it''s'.
  F(u"QuotedStr", 1, 1, [](const TArgs& a) { return Str(u"'" + Replace(a[0].AsString(), u"'", u"''", false) + u"'"); });
  F(u"SameText", 2, 2,
    [](const TArgs& a) { return TzpsValue::FromBool(CompareUnits(a[0].AsString(), a[1].AsString(), true) == 0); });
  F(u"SameStr", 2, 2, [](const TArgs& a) { return TzpsValue::FromBool(a[0].AsString() == a[1].AsString()); });
  F(u"CompareText", 2, 2,
    [](const TArgs& a) { return TzpsValue::FromInt(CompareUnits(a[0].AsString(), a[1].AsString(), true)); });
  F(u"CompareStr", 2, 2,
    [](const TArgs& a) { return TzpsValue::FromInt(CompareUnits(a[0].AsString(), a[1].AsString(), false)); });
  F(u"ContainsText", 2, 2, [](const TArgs& a) {
    std::u16string sub = a[1].AsString();
    // An empty search text gives False here, whereas the Starts and Ends functions accept it as
    // True.
    return TzpsValue::FromBool(!sub.empty() && FoldUpper(a[0].AsString()).find(FoldUpper(sub)) != std::u16string::npos);
  });
  F(u"ContainsStr", 2, 2, [](const TArgs& a) {
    std::u16string sub = a[1].AsString();
    return TzpsValue::FromBool(!sub.empty() && a[0].AsString().find(sub) != std::u16string::npos);
  });
  F(u"StartsText", 2, 2, [](const TArgs& a) {
    std::u16string sub = a[0].AsString(), t = a[1].AsString();
    return TzpsValue::FromBool(sub.size() <= t.size() && CompareUnits(sub, t.substr(0, sub.size()), true) == 0);
  });
  F(u"EndsText", 2, 2, [](const TArgs& a) {
    std::u16string sub = FoldUpper(a[0].AsString()), t = FoldUpper(a[1].AsString());
    // The length test has to come first: with a longer ending the subtraction would wrap to a huge
    // position and compare would throw.
    return TzpsValue::FromBool(sub.size() <= t.size() && t.compare(t.size() - sub.size(), sub.size(), sub) == 0);
  });
  F(u"StartsStr", 2, 2, [](const TArgs& a) {
    std::u16string sub = a[0].AsString(), t = a[1].AsString();
    return TzpsValue::FromBool(t.compare(0, sub.size(), sub) == 0 && sub.size() <= t.size());
  });
  F(u"EndsStr", 2, 2, [](const TArgs& a) {
    std::u16string sub = a[0].AsString(), t = a[1].AsString();
    return TzpsValue::FromBool(sub.size() <= t.size() && t.compare(t.size() - sub.size(), sub.size(), sub) == 0);
  });
  F(u"ReverseString", 1, 1, [](const TArgs& a) {
    // Surrogate pairs stay together.
    std::u16string s = a[0].AsString(), r;
    r.reserve(s.size());
    for (size_t i = s.size(); i-- > 0;) {
      // Walking backwards meets the low half of a pair first, so both halves are appended in their
      // original order and the extra decrement skips the high one.
      if (i > 0 && s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) {
        r += s[i - 1];
        r += s[i];
        --i;
      } else {
        r += s[i];
      }
    }
    return Str(r);
  });
  F(u"Chr", 1, 1, [](const TArgs& a) {
    int64_t n = a[0].AsInt();
    // Surrogate values are refused because they are not characters on their own.
    if (n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) RaiseArgumentOutOfRange();
    std::u16string s;
    if (n > 0xFFFF) {
      // Splits the rest into two ten-bit halves: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      n -= 0x10000;
      s += static_cast<char16_t>(0xD800 + (n >> 10));
      s += static_cast<char16_t>(0xDC00 + (n & 0x3FF));
    } else {
      s += static_cast<char16_t>(n);
    }
    return Str(s);
  });
  F(u"Ord", 1, 1, [](const TArgs& a) {
    if (a[0].Kind == zkString) {
      // Only the first UTF-16 unit counts, so for a surrogate pair the result is the high half and
      // not the number that Chr took.
      if (a[0].S.empty()) Fail("Ord: leere Zeichenkette.");
      return TzpsValue::FromInt(a[0].S[0]);
    }
    return TzpsValue::FromInt(a[0].AsInt());
  });
  // Shares the mapping of UpperCase, so it takes a whole text, not just one character, and ß gives
  // SS.
  F(u"UpCase", 1, 1, upper);

  // Conversions.
  F(u"IntToStr", 1, 1, [](const TArgs& a) { return Str(U16(IntToStr(a[0].AsInt()))); });
  F(u"StrToInt", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(TzpsValue::FromString(a[0].AsString()).AsInt()); });
  F(u"StrToIntDef", 2, 2, [](const TArgs& a) {
    int64_t v;
    if (ReadInt(TrimText(a[0].AsString(), true, true), v)) return TzpsValue::FromInt(v);
    // The default is converted only when reading fails, so an unsuitable default goes unnoticed
    // while the text is valid.
    return TzpsValue::FromInt(a[1].AsInt());
  });
  F(u"IntToHex", 2, 2, [](const TArgs& a) {
    int64_t digits = std::clamp<int64_t>(Low32(a[1]), 0, 2147483647);
    ZpsChargeBytes(digits * 2);
    // The unsigned cast shows negative numbers in 64-bit two's complement, so -1 appears as
    // sixteen F digits.
    return Str(U16(IntToHex(static_cast<uint64_t>(a[0].AsInt()), static_cast<int>(digits))));
  });
  // Fixed notation down to 0,00001, as Free Pascal writes it; a currency rounds its exact
  // digits to 15 significant ones.
  F(u"FloatToStr", 1, 1, [fsp](const TArgs& a) {
    // The field C counts ten-thousandths, hence the scale of 4: 12.5 is held as 125000.
    if (a[0].Kind == zkCurr) return Str(U16(DecimalToStrGeneral(a[0].C, 4, 15, -5, true, *fsp)));
    return Str(U16(FloatToStrGeneral(a[0].AsFloat(), 15, -5, true, *fsp)));
  });
  F(u"CurrToStr", 1, 1, [fsp](const TArgs& a) {
    std::u16string s = ZpsCurrToStr(a[0].AsCurr());
    // ZpsCurrToStr writes a ".", which is swapped for the configured separator. The step through
    // unsigned char keeps a separator above 127 from being sign-extended.
    for (char16_t& c : s)
      if (c == u'.') c = static_cast<char16_t>(static_cast<unsigned char>(fsp->DecimalSeparator));
    return Str(s);
  });
  F(u"StrToFloat", 1, 1, [fsp](const TArgs& a) {
    std::u16string s = a[0].AsString();
    double v;
    if (!ReadNumber(s, *fsp, v)) Fail(Format("\"%s\" ist keine Zahl.", {Utf16ToUtf8(s)}));
    return TzpsValue::FromFloat(v);
  });
  F(u"StrToFloatDef", 2, 2, [fsp](const TArgs& a) {
    double v;
    if (!ReadNumber(a[0].AsString(), *fsp, v)) v = a[1].AsFloat();
    return TzpsValue::FromFloat(v);
  });
  F(u"StrToCurr", 1, 1, [fsp](const TArgs& a) {
    std::u16string s = a[0].AsString();
    TzpsCurrency c;
    if (!ReadCurr(s, *fsp, c)) Fail(Format("\"%s\" ist keine Zahl.", {Utf16ToUtf8(s)}));
    return TzpsValue::FromCurr(c);
  });
  F(u"BoolToStr", 1, 2, [](const TArgs& a) {
    bool b = a[0].AsBool();
    // Words appear only on request; by default True is "-1" and False is "0".
    if (a.size() > 1 && a[1].AsBool()) return Str(b ? u"True" : u"False");
    return Str(b ? u"-1" : u"0");
  });
  F(u"StrToBool", 1, 1, [](const TArgs& a) {
    std::u16string s = a[0].AsString();
    double v;
    // Numbers come first, and any non-zero one is True. This call does not use the registered
    // settings, and the words below must match in full, in any case but without blanks around
    // them.
    if (TryStrToFloat(Utf16ToUtf8(s), v)) return TzpsValue::FromBool(v != 0);
    std::u16string u = FoldUpper(s);
    if (u == u"TRUE") return TzpsValue::FromBool(true);
    if (u == u"FALSE") return TzpsValue::FromBool(false);
    throw EConvertError(Format("'%s' ist kein gültiger boolescher Wert", {Utf16ToUtf8(s)}));
  });
  F(u"VarToStr", 1, 1, [](const TArgs& a) { return Str(a[0].AsString()); });

  // Formatting.
  F(u"Format", 2, 2, [fsp](const TArgs& a) {
    // Even a single value has to come in an array.
    if (a[1].Kind != zkArray) Fail("Format: zweites Argument muss ein Array sein, z. B. Format('%d', [X]).");
    std::u16string pattern = a[0].AsString();
    IzpsArray* arr = a[1].Array();
    std::vector<TFormatArg> args;
    args.reserve(static_cast<size_t>(arr->GetCount()));
    for (int32_t i = 0; i < arr->GetCount(); ++i) {
      const TzpsValue& v = *arr->ItemPtr(i);
      switch (v.Kind) {
        // Booleans share the integer branch, so they reach the pattern as numbers; kinds without a
        // branch of their own are passed as text.
        case zkBool:
        case zkInt: args.emplace_back(static_cast<long long>(v.I)); break;
        case zkFloat: args.emplace_back(v.F); break;
        case zkCurr: args.push_back(TFormatArg::Curr(v.C)); break;
        default: args.emplace_back(Utf16ToUtf8(v.AsString())); break;
      }
    }
    // Charged before formatting, because a few characters such as "%1000000d" can ask for a very
    // long result. The bound counts characters, hence the factor of two for UTF-16.
    ZpsChargeBytes(FormatBound(pattern, args) * 2);
    try {
      return Str(U16(FormatV(Utf16ToUtf8(pattern), args, *fsp)));
    } catch (const EConvertError& e) {
      // Turns the formatter's conversion error into a script runtime error that names the
      // function.
      Fail(std::string("Format: ") + e.what());
    }
  });
  // A currency keeps its exact digits in either picture routine.
  F(u"FormatFloat", 2, 2, [fsp](const TArgs& a) {
    if (a[1].Kind == zkCurr) return Str(U16(FormatDecimal(Utf16ToUtf8(a[0].AsString()), a[1].C, 4, *fsp)));
    return Str(U16(FormatFloat(Utf16ToUtf8(a[0].AsString()), a[1].AsFloat(), *fsp)));
  });
  F(u"FormatCurr", 2, 2,
    [fsp](const TArgs& a) { return Str(U16(FormatDecimal(Utf16ToUtf8(a[0].AsString()), a[1].AsCurr(), 4, *fsp))); });

  // Arithmetic.
  F(u"Abs", 1, 1, [](const TArgs& a) {
    // Negates in unsigned arithmetic because the smallest int64 has no positive counterpart; it
    // comes back unchanged instead of overflowing. Integers and currencies keep their kind.
    if (a[0].Kind == zkInt) return TzpsValue::FromInt(a[0].I < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a[0].I)) : a[0].I);
    if (a[0].Kind == zkCurr) return TzpsValue::FromCurr(a[0].C < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a[0].C)) : a[0].C);
    return TzpsValue::FromFloat(std::fabs(a[0].AsFloat()));
  });
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  F(u"Round", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(CheckedInt64(std::nearbyint(a[0].AsFloat()), "Round")); });
  F(u"Trunc", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(CheckedInt64(std::trunc(a[0].AsFloat()), "Trunc")); });
  F(u"Frac", 1, 1, [](const TArgs& a) {
    double v = a[0].AsFloat();
    return TzpsValue::FromFloat(v - std::trunc(v));
  });
  F(u"Int", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(std::trunc(a[0].AsFloat())); });
  F(u"Ceil", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(CheckedInt32(std::ceil(a[0].AsFloat()), "Ceil")); });
  F(u"Floor", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(CheckedInt32(std::floor(a[0].AsFloat()), "Floor")); });
  F(u"Sqrt", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(CheckedMath(std::sqrt(a[0].AsFloat()), "Sqrt")); });
  F(u"Sqr", 1, 1, [](const TArgs& a) {
    if (a[0].Kind == zkInt) {
      uint64_t u = static_cast<uint64_t>(a[0].I);
      // Multiplies unsigned, so a product beyond 64 bits wraps around instead of being undefined.
      return TzpsValue::FromInt(static_cast<int64_t>(u * u));
    }
    double v = a[0].AsFloat();
    return TzpsValue::FromFloat(v * v);
  });
  F(u"Power", 2, 2, [](const TArgs& a) {
    return TzpsValue::FromFloat(CheckedMath(std::pow(a[0].AsFloat(), a[1].AsFloat()), "Power"));
  });
  F(u"Exp", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(std::exp(a[0].AsFloat())); });
  F(u"Ln", 1, 1, [](const TArgs& a) {
    double v = a[0].AsFloat();
    // Checked here because the logarithm of 0 is minus infinity, which CheckedMath would let
    // through. NaN is refused too.
    if (!(v > 0)) Fail("Ln: ungültiges Argument.");
    return TzpsValue::FromFloat(std::log(v));
  });
  F(u"Sin", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(CheckedMath(std::sin(a[0].AsFloat()), "Sin")); });
  F(u"Cos", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(CheckedMath(std::cos(a[0].AsFloat()), "Cos")); });
  F(u"ArcTan", 1, 1, [](const TArgs& a) { return TzpsValue::FromFloat(std::atan(a[0].AsFloat())); });
  F(u"Pi", 0, 0, [](const TArgs&) { return TzpsValue::FromFloat(3.141592653589793); });
  // Testing the lowest bit also works for negative numbers, where a remainder would be -1.
  F(u"Odd", 1, 1, [](const TArgs& a) { return TzpsValue::FromBool((a[0].AsInt() & 1) != 0); });
  // Returns the chosen argument itself, so its kind is kept; on a tie the first one wins. Max
  // follows the same rule.
  F(u"Min", 2, 2, [](const TArgs& a) { return ZpsCompareValues(a[1], a[0]) < 0 ? a[1] : a[0]; });
  F(u"Max", 2, 2, [](const TArgs& a) { return ZpsCompareValues(a[1], a[0]) > 0 ? a[1] : a[0]; });
  F(u"Random", 0, 1, [](const TArgs& a) {
    // Dividing by 2^32 gives a number from 0 up to but not including 1.
    if (a.empty()) return TzpsValue::FromFloat(static_cast<double>(NextRandom()) / 4294967296.0);
    int64_t n = Low32(a[0]);
    if (n <= 0) return TzpsValue::FromInt(0);
    // Scales by multiplying and keeping the upper half: a draw of 0x80000000 with n = 6 gives 3,
    // and the result stays below n. The product fits in 64 bits, as n is below 2^31.
    return TzpsValue::FromInt(static_cast<int64_t>((static_cast<uint64_t>(NextRandom()) * static_cast<uint64_t>(n)) >> 32));
  });
  P(u"Randomize", 0, 0, [](const TArgs&) {
    std::lock_guard<std::mutex> lock(GRandomLock);
    // Takes the same lock as NextRandom, as the seed is shared by all scripts in the process;
    // reseeding here changes the sequence for all of them.
    GRandSeed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return TzpsValue::Null();
  });
  F(u"RoundTo", 2, 2, [](const TArgs& a) {
    int64_t digits = Low32(a[1]);
    if (a[0].Kind == zkCurr)
      return TzpsValue::FromCurr(ToCurr(RoundToValue(static_cast<double>(a[0].C) / 10000.0, digits)));
    return TzpsValue::FromFloat(RoundToValue(a[0].AsFloat(), digits));
  });

  // Dates.
  F(u"Now", 0, 0, [](const TArgs&) { return Date(NowLocal()); });
  F(u"Date", 0, 0, [](const TArgs&) { return Date(std::floor(NowLocal())); });
  F(u"Time", 0, 0, [](const TArgs&) {
    TDateTime n = NowLocal();
    return Date(n - std::floor(n));
  });
  F(u"EncodeDate", 3, 3, [](const TArgs& a) {
    // Each part keeps only its low 16 bits before the date is checked, so 65538 counts as 2 and -1
    // as 65535.
    auto part = [&](int k) { return static_cast<int32_t>(static_cast<uint16_t>(a[static_cast<size_t>(k)].AsInt())); };
    return Date(Encode(part(0), part(1), part(2), 0, 0, 0, 0));
  });
  F(u"EncodeTime", 3, 4, [](const TArgs& a) {
    auto part = [&](size_t k) { return k < a.size() ? static_cast<int32_t>(static_cast<uint16_t>(a[k].AsInt())) : 0; };
    // 30 December 1899 is day 0, so the result is the bare fraction of a day: 12:00 gives 0.5.
    // Omitted milliseconds count as 0.
    return Date(Encode(1899, 12, 30, part(0), part(1), part(2), part(3)));
  });
  const int partIndex[6] = {0, 1, 2, 3, 4, 5};
  const char16_t* partNames[6] = {u"YearOf", u"MonthOf", u"DayOf", u"HourOf", u"MinuteOf", u"SecondOf"};
  for (int k = 0; k < 6; ++k) {
    int idx = partIndex[k];
    // The index is captured by value, so each of the six functions keeps its own part after the
    // loop has ended.
    F(partNames[k], 1, 1, [idx](const TArgs& a) {
      int32_t p[7];
      Decode(DateArg(a[0]), p);
      return TzpsValue::FromInt(p[idx]);
    });
  }
  F(u"DayOfWeek", 1, 1, [](const TArgs& a) { return TzpsValue::FromInt(DayOfWeek(DateArg(a[0]))); });
  F(u"IncDay", 1, 2, [](const TArgs& a) {
    int64_t n = a.size() > 1 ? a[1].AsInt() : 1;
    // The limit comes before the multiplication, so a huge count raises an error instead of
    // overflowing the milliseconds.
    if (n > 4000000 || n < -4000000) RaiseDateEncodeError();
    return Date(AddMs(DateArg(a[0]), n * kMSecsPerDay));
  });
  F(u"IncMonth", 1, 2, [](const TArgs& a) { return Date(IncMonth(DateArg(a[0]), a.size() > 1 ? a[1].AsInt() : 1)); });
  F(u"IncYear", 1, 2, [](const TArgs& a) {
    int64_t n = a.size() > 1 ? a[1].AsInt() : 1;
    if (n > 100000 || n < -100000) RaiseDateEncodeError();
    return Date(IncMonth(DateArg(a[0]), n * 12));
  });
  F(u"DaysBetween", 2, 2, [](const TArgs& a) {
    int64_t d = DateTimeToMilliseconds(DateArg(a[0])) - DateTimeToMilliseconds(DateArg(a[1]));
    // Counts full 24-hour spans, not changes of date: from 23:00 to 01:00 the next day gives 0.
    // The order of the arguments does not matter.
    return TzpsValue::FromInt((d < 0 ? -d : d) / kMSecsPerDay);
  });
  F(u"StartOfTheMonth", 1, 1, [](const TArgs& a) {
    int32_t p[7];
    Decode(DateArg(a[0]), p);
    return Date(Encode(p[0], p[1], 1, 0, 0, 0, 0));
  });
  F(u"EndOfTheMonth", 1, 1, [](const TArgs& a) {
    int32_t p[7];
    Decode(DateArg(a[0]), p);
    // Ends at the last millisecond of the month, so an upper-bound comparison with it includes the
    // whole last day.
    return Date(Encode(p[0], p[1], DaysInMonth(p[0], p[1]), 23, 59, 59, 999));
  });
  F(u"FormatDateTime", 2, 2,
    [fsp](const TArgs& a) { return Str(U16(FormatDateTime(Utf16ToUtf8(a[0].AsString()), DateArg(a[1]), *fsp))); });
  F(u"DateToStr", 1, 1, [fsp](const TArgs& a) { return Str(U16(DateToText(DateArg(a[0]), *fsp))); });
  F(u"TimeToStr", 1, 1, [fsp](const TArgs& a) { return Str(U16(FormatDateTime(fsp->LongTimeFormat, DateArg(a[0]), *fsp))); });
  F(u"DateTimeToStr", 1, 1, [fsp](const TArgs& a) {
    TDateTime d = DateArg(a[0]);
    std::string s = DateToText(d, *fsp);
    // The time is left out at exactly midnight, judged in whole milliseconds so that tiny
    // fractions in the float do not bring it back.
    if (DateTimeToMilliseconds(d) % kMSecsPerDay != 0) s += " " + FormatDateTime(fsp->LongTimeFormat, d, *fsp);
    return Str(U16(s));
  });
  auto readDate = [fsp](bool dateOnly) {
    // The inner lambda is what gets registered and outlives this call, so it holds the flag and
    // the settings pointer by value.
    return [fsp, dateOnly](const TArgs& a) {
      std::string s = Utf16ToUtf8(a[0].AsString());
      TDateTime d;
      if (!TryStrToDateTime(s, d, *fsp, dateOnly)) {
        if (s.size() > 200) s = s.substr(0, 200) + "...";
        throw EConvertError(Format(dateOnly ? "'%s' ist kein gültiges Datum" : "'%s' ist kein gültiges Datum mit Uhrzeit", {s}));
      }
      return Date(d);
    };
  };
  F(u"StrToDate", 1, 1, readDate(true));
  F(u"StrToDateTime", 1, 1, readDate(false));

  // Values.
  F(u"Assigned", 1, 1, [](const TArgs& a) {
    // Only null and an empty object reference count as unassigned; 0, an empty text and an empty
    // array are assigned.
    return TzpsValue::FromBool(!(a[0].Kind == zkNull || (a[0].Kind == zkObject && a[0].Obj == nullptr)));
  });
  F(u"High", 1, 1, [](const TArgs& a) {
    // An empty array with low bound 0 gives -1, so a loop from Low to High does not run. For text
    // the range is 1 to the length, matching Low.
    if (a[0].Kind == zkArray) return TzpsValue::FromInt(a[0].Array()->GetLow() + a[0].Array()->GetCount() - 1);
    return TzpsValue::FromInt(static_cast<int64_t>(a[0].AsString().size()));
  });
  F(u"Low", 1, 1, [](const TArgs& a) {
    if (a[0].Kind == zkArray) return TzpsValue::FromInt(a[0].Array()->GetLow());
    return TzpsValue::FromInt(1);
  });
}
