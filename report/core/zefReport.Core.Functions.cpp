// The call node: aggregates, the lazy functions and the function library.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.Expr.h"

namespace {

[[noreturn]] void FunctionFail(const std::string& AMessage) { throw EzrExpressionError(AMessage); }

bool AggregateOf(std::u16string_view n, TzrAggregate& k) {
  if (n == u"SUM") k = agSum;
  else if (n == u"COUNT") k = agCount;
  else if (n == u"AVG") k = agAvg;
  else if (n == u"MIN") k = agMin;
  else if (n == u"MAX") k = agMax;
  else return false;
  return true;
}

void CheckCount(const std::u16string& name, size_t n, size_t lo, size_t hi) {
  if (n < lo || n > hi)
    FunctionFail(Utf16ToUtf8(name) + ": falsche Anzahl Argumente (" + std::to_string(n) + ").");
}

// The root locale keeps the result independent of the user's language. u only borrows the
// characters of s, and the length is taken from m because the mapping can change it: straße has
// six units, STRASSE seven.
std::u16string CaseMapped(const std::u16string& s, bool upper) {
  icu::UnicodeString u(false, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
  icu::UnicodeString m(u);
  if (upper) m.toUpper(icu::Locale::getRoot());
  else m.toLower(icu::Locale::getRoot());
  return std::u16string(reinterpret_cast<const char16_t*>(m.getBuffer()), static_cast<size_t>(m.length()));
}

// Counts taken as 32-bit numbers.
int32_t Arg32(const TzrValue& v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.AsInt()))); }

// Rounds halves away from zero. Integers and NULL pass unchanged. A float accepts a negative d and
// then rounds left of the point, while a decimal limits d to 0 to 4.
TzrValue Round(const TzrValue& a, int32_t d) {
  if (a.IsNull() || a.Kind == vkInt) return a;
  if (a.Kind == vkFloat) {
    int8_t dd = static_cast<int8_t>(static_cast<uint8_t>(d & 0xFF));
    double scale = std::pow(10.0, -static_cast<double>(dd));
    double x = a.F;
    double t = std::trunc(x / scale + (x >= 0 ? 0.5 : -0.5));
    return TzrValue::FromFloat(t * scale);
  }
  // v counts ten-thousandths. For 2.345 and d = 2, v is 23450, m is 100, q is 234 and r is 50;
  // since 2 * 50 >= 100 the result is 235 * 100 = 23500, that is 2.35.
  int64_t v = a.AsDecimal();
  int e = std::max(0, std::min<int>(d, 4));
  int64_t m = 1;
  for (int k = 0; k < 4 - e; ++k) m *= 10;
  int64_t q = v / m, r = v % m;
  int64_t mag = r < 0 ? -r : r;
  // 128 bits hold the product even near the 64-bit limits, so the range check below can raise
  // before the value is narrowed.
  __int128 res = static_cast<__int128>(q) * m;
  if (2 * mag >= m) res = static_cast<__int128>(v >= 0 ? q + 1 : q - 1) * m;
  if (res > INT64_MAX || res < INT64_MIN) throw EInvalidOperation("Ungültige Gleitkommaoperation");
  return TzrValue::FromDecimal(static_cast<int64_t>(res));
}

}  // namespace

bool TCallNode::HasAggregate() const {
  TzrAggregate k;
  if (AggregateOf(Name, k)) return true;
  for (const auto& a : Args)
    if (a->HasAggregate()) return true;
  return false;
}

TzrValue TCallNode::Evaluate(TzrExpressionContext* AContext) const {
  const size_t n = Args.size();
  TzrAggregate kind;
  if (AggregateOf(Name, kind)) {
    CheckCount(Name, n, kind == agCount ? 0 : 1, 1);
    TzrValue v;
    // The argument is handed over as a node, unevaluated. Without a context, or when the context
    // declines, the aggregate is an error.
    if (!AContext || !AContext->Aggregate(kind, n ? Args[0].get() : nullptr, v))
      FunctionFail(Utf16ToUtf8(Name) + " ist hier nicht möglich (nur im Gruppen- oder Reportfuß).");
    return v;
  }
  if (Name == u"IF" || Name == u"IIF") {
    CheckCount(Name, n, 3, 3);
    // Only the chosen branch is evaluated, so an error in the other one does not surface.
    return Args[0]->Evaluate(AContext).AsBool() ? Args[1]->Evaluate(AContext) : Args[2]->Evaluate(AContext);
  }
  if (Name == u"COALESCE") {
    CheckCount(Name, n, 1, 99);
    for (const auto& a : Args) {
      TzrValue v = a->Evaluate(AContext);
      // The arguments after the first hit stay unevaluated. Only NULL is skipped here, while
      // ISNULL below also accepts an empty string.
      if (!v.IsNull()) return v;
    }
    return TzrValue::Null();
  }
  std::vector<TzrValue> a;
  a.reserve(n);
  // From here on all arguments are evaluated before the function is looked up, so an error inside
  // an argument is raised ahead of a wrong count or an unknown name.
  for (const auto& arg : Args) a.push_back(arg->Evaluate(AContext));
  auto count = [&](size_t lo, size_t hi) { CheckCount(Name, n, lo, hi); };
  const std::u16string& f = Name;
  if (f == u"FORMAT") {
    count(2, 2);
    return TzrValue::FromString(ZrFormatValue(a[0], a[1].AsText()));
  }
  if (f == u"FORMATDATE") {
    count(2, 2);
    if (a[0].IsNull()) return TzrValue::FromString(u"");
    std::string p = Utf16ToUtf8(a[1].AsText());
    return TzrValue::FromString(Utf8ToUtf16(ZrFormatDateTime(p.empty() ? "c" : p, a[0].AsDate())));
  }
  if (f == u"UPPER" || f == u"LOWER") {
    count(1, 1);
    return TzrValue::FromString(CaseMapped(a[0].AsText(), f == u"UPPER"));
  }
  if (f == u"TRIM") {
    count(1, 1);
    std::u16string s = a[0].AsText();
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= 32) ++b;
    while (e > b && s[e - 1] <= 32) --e;
    return TzrValue::FromString(s.substr(b, e - b));
  }
  if (f == u"LEN") {
    count(1, 1);
    // Counts UTF-16 units, so a character stored as a surrogate pair counts as two.
    return TzrValue::FromInt(static_cast<int64_t>(a[0].AsText().size()));
  }
  if (f == u"LEFT") {
    count(2, 2);
    std::u16string s = a[0].AsText();
    int64_t k = std::max<int64_t>(Arg32(a[1]), 0);
    return TzrValue::FromString(s.substr(0, static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(s.size())))));
  }
  if (f == u"RIGHT") {
    count(2, 2);
    std::u16string s = a[0].AsText();
    int64_t k = Arg32(a[1]);
    if (k <= 0) return TzrValue::FromString(u"");
    // Must precede the subtraction below, which would drop beneath zero for a k larger than the
    // text.
    if (k >= static_cast<int64_t>(s.size())) return TzrValue::FromString(s);
    return TzrValue::FromString(s.substr(s.size() - static_cast<size_t>(k)));
  }
  if (f == u"MID") {
    count(2, 3);
    std::u16string s = a[0].AsText();
    int64_t start = std::max<int64_t>(Arg32(a[1]), 1);
    // substr throws for a start beyond the end, so that case is settled here. Positions count from
    // 1: Report with start 3 and length 2 becomes substr(2, 2), which is "po".
    if (start > static_cast<int64_t>(s.size())) return TzrValue::FromString(u"");
    size_t len = n == 3 ? static_cast<size_t>(std::max<int64_t>(Arg32(a[2]), 0)) : std::u16string::npos;
    return TzrValue::FromString(s.substr(static_cast<size_t>(start - 1), len));
  }
  if (f == u"ROUND") {
    count(1, 2);
    return Round(a[0], n == 2 ? Arg32(a[1]) : 0);
  }
  if (f == u"ABS") {
    count(1, 1);
    const TzrValue& v = a[0];
    if (v.IsNull()) return v;
    if (v.Kind == vkInt) return TzrValue::FromInt(static_cast<int64_t>(v.I < 0 ? 0 - static_cast<uint64_t>(v.I) : static_cast<uint64_t>(v.I)));
    if (v.Kind == vkFloat) return TzrValue::FromFloat(std::fabs(v.F));
    int64_t d = v.AsDecimal();
    if (d == INT64_MIN) throw EInvalidOperation("Ungültige Gleitkommaoperation");
    return TzrValue::FromDecimal(d < 0 ? -d : d);
  }
  if (f == u"INT") {
    count(1, 1);
    return TzrValue::FromInt(a[0].AsInt());
  }
  if (f == u"STR") {
    count(1, 1);
    return TzrValue::FromString(a[0].AsText());
  }
  if (f == u"YEAR" || f == u"MONTH" || f == u"DAY") {
    count(1, 1);
    double t = a[0].AsDate();
    // NaN, infinity and far-off values are refused before they reach the calendar conversion.
    if (!std::isfinite(t) || std::fabs(t) > 3e6) throw EConvertError("Ungültiges Argument für Datumscodierung");
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return TzrValue::FromInt(f == u"YEAR" ? y : f == u"MONTH" ? mo : d);
  }
  if (f == u"ISNULL") {
    count(1, 1);
    return TzrValue::FromBool(a[0].IsNull() || (a[0].Kind == vkString && a[0].S.empty()));
  }
  FunctionFail("Unbekannte Funktion \"" + Utf16ToUtf8(Name) + "\".");
}
