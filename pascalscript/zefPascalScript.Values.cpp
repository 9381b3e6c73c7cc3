/*
 * Converts, compares, copies and accounts for script values. A value's Kind selects which of its
 * members holds the content; the readers (AsInt, AsCurr and the rest) switch on it, parse text
 * when needed and raise a German runtime error if no conversion exists. Assignment to a declared
 * type goes through ZpsCoerceValue, which builds on those readers, while ZpsDefaultValue and the
 * storage classes call each other to build nested arrays and records. Storage adds its size to a
 * per-thread live total, which ZpsChargeBytes checks against a per-thread limit.
 */
#include "pascalscript/zefPascalScript.Values.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "pascalscript/zefPascalScript.Host.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Ten-thousandths per whole currency unit: 1.2345 is stored as 12345.
constexpr int64_t kCurrScale = 10000;

// Widens byte by byte, so the input must be ASCII; UTF-8 text with umlauts would come out wrong.
std::u16string AsciiU16(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

// Number texts are ASCII: anything else makes them invalid.
bool ToAscii(std::u16string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c > 127) return false;
    out += static_cast<char>(c);
  }
  return true;
}

// Removes spaces and control characters up to U+0020 at both ends; a text of nothing else becomes
// empty, which both parsers reject.
std::u16string_view TrimControls(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return s.substr(b, e - b);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Optional sign, then decimal digits or hexadecimal digits after "$" or "0x".
bool ParseScriptInt(std::u16string_view text, int64_t& out) {
  std::string s;
  if (!ToAscii(TrimControls(text), s) || s.empty()) return false;
  size_t p = 0;
  bool neg = false;
  if (s[p] == '+' || s[p] == '-') neg = s[p++] == '-';
  if (p < s.size() && s[p] == '$') {
    ++p;
  } else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
    p += 2;
  } else {
    // The minus sign is parsed together with the digits so that -9223372036854775808 is accepted;
    // its positive counterpart would not fit.
    std::string digits = (neg ? "-" : "") + s.substr(p);
    // The character after the sign must be a digit, otherwise from_chars would take a second
    // minus, as in "+-5".
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out, 10);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
  }
  if (p >= s.size()) return false;
  uint64_t v = 0;
  int significant = 0;
  for (; p < s.size(); ++p) {
    char c = s[p];
    if (!IsHexDigit(c)) return false;
    // Setting bit 0x20 folds upper case to lower case: "F" becomes "f", and 'f' - 'a' + 10 is 15.
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    // Leading zeros are not counted, so "$" followed by twenty zeros and a 1 is still valid, while
    // a 17th significant digit would overflow 64 bits.
    if (v != 0 || d != 0) ++significant;
    if (significant > 16) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  // 16 digits with the top bit set wrap to negative, as hexadecimal literals do.
  out = static_cast<int64_t>(neg ? 0 - v : v);
  return true;
}

// Optional sign, digits, optional "." fraction, optional exponent; "," is no separator.
bool ParseScriptFloat(std::u16string_view text, double& out) {
  std::string s;
  if (!ToAscii(TrimControls(text), s) || s.empty()) return false;
  size_t p = 0;
  if (s[p] == '+' || s[p] == '-') ++p;
  size_t digits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." and "+" do not.
  if (digits == 0) return false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    size_t expDigits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (p != s.size()) return false;
  const char* b = s.data();
  // from_chars takes a leading minus but no plus, so the plus is skipped here.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, s.data() + s.size(), out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Takes the number as finished text, so floating-point and currency callers can each format their
// own value exactly.
[[noreturn]] void NotWhole(const std::string& numberText) {
  throw ZpsRuntimeError(Format("%s ist keine Ganzzahl (Round/Trunc verwenden).", {numberText}));
}

// Doubles at or beyond +-2^63 have no 64-bit integer.
constexpr double kTwo63 = 9223372036854775808.0;

TzpsCurrency FloatToCurr(double f) {
  double scaled = f * kCurrScale;
  // The test is negated so that NaN, for which every comparison is false, also ends in the error
  // rather than in the rounding.
  if (!(scaled >= -kTwo63 && scaled < kTwo63))
    throw ZpsRuntimeError(
        Format("%s liegt außerhalb des Currency-Bereichs.", {ZpsMessageNumber(f)}));
  return RoundHalfEven(scaled);
}

TzpsCurrency IntToCurr(int64_t i) {
  TzpsCurrency c;
  // The product is checked because whole numbers beyond about 922 trillion do not fit once
  // multiplied by 10000.
  if (__builtin_mul_overflow(i, kCurrScale, &c))
    throw ZpsRuntimeError(Format("%d liegt außerhalb des Currency-Bereichs.", {i}));
  return c;
}

// Doubles compare equal within a relative tolerance of 1e-12 (absolute near zero).
int CompareWithTolerance(double x, double y) {
  // The smaller magnitude sets the tolerance: near 1,000,000 it is 0.000001, so a difference of
  // 0.0000001 counts as equal. Below magnitude 1 the fixed 1e-12 applies.
  double tol = std::max(std::min(std::fabs(x), std::fabs(y)) * 1e-12, 1e-12);
  if (std::fabs(x - y) <= tol) return 0;
  return x < y ? -1 : 1;
}

// Exact ten-thousandths of a Boolean, integer or currency value, without overflow.
__int128 ExactTenThousandths(const TzpsValue& v) {
  if (v.Kind == zkCurr) return v.C;
  return static_cast<__int128>(v.I) * kCurrScale;
}

bool InSet(TzpsKind k, std::initializer_list<TzpsKind> kinds) {
  for (TzpsKind x : kinds)
    if (x == k) return true;
  return false;
}

}  // namespace

// ---- Makers and readers ----

TzpsValue TzpsValue::FromBool(bool v) {
  TzpsValue r;
  r.Kind = zkBool;
  r.I = v ? 1 : 0;
  return r;
}

TzpsValue TzpsValue::FromInt(int64_t v) {
  TzpsValue r;
  r.Kind = zkInt;
  r.I = v;
  return r;
}

TzpsValue TzpsValue::FromFloat(double v) {
  TzpsValue r;
  r.Kind = zkFloat;
  r.F = v;
  return r;
}

TzpsValue TzpsValue::FromCurr(TzpsCurrency v) {
  TzpsValue r;
  r.Kind = zkCurr;
  r.C = v;
  return r;
}

TzpsValue TzpsValue::FromString(std::u16string v) {
  TzpsValue r;
  r.Kind = zkString;
  r.S = std::move(v);
  return r;
}

// A null pointer yields a nil value (zkNull) rather than an object value holding null.
TzpsValue TzpsValue::FromObject(TzpsObject* v) {
  TzpsValue r;
  if (v) {
    r.Kind = zkObject;
    r.Obj = v;
  }
  return r;
}

TzpsValue TzpsValue::NewArray(int32_t count) {
  TzpsValue r;
  r.Kind = zkArray;
  // Without an element type the items start as nil and the low bound is 0.
  r.Ref = std::make_shared<TzpsArrayData>(count, 0, nullptr);
  return r;
}

bool TzpsValue::AsBool() const {
  switch (Kind) {
    case zkNull: return false;
    case zkBool:
    case zkInt: return I != 0;
    case zkFloat: return F != 0;
    case zkCurr: return C != 0;
    case zkString:
      // Only the empty text, "false" and "true" (in any ASCII case) are accepted; "1" or "0"
      // raises the error.
      if (S.empty() || ZpsSameName(S, u"false")) return false;
      if (ZpsSameName(S, u"true")) return true;
      throw ZpsRuntimeError(Format("\"%s\" ist kein Wahrheitswert.", {Utf16ToUtf8(S)}));
    case zkObject: return Obj != nullptr;
    default: throw ZpsRuntimeError(Format("%s ist kein Wahrheitswert.", {KindName()}));
  }
}

int64_t TzpsValue::AsInt() const {
  switch (Kind) {
    case zkNull: return 0;
    case zkBool:
    case zkInt: return I;
    case zkFloat:
      // Infinity minus its truncation is NaN, and NaN differs from 0, so both infinity and NaN are
      // reported here as not whole. Only finite whole numbers reach the range test.
      if (F - std::trunc(F) != 0) NotWhole(ZpsMessageNumber(F));
      // The range must be tested before the cast, because converting an out-of-range double to an
      // integer is undefined in C++.
      if (!(F >= -kTwo63 && F < kTwo63))
        throw ZpsRuntimeError(
            Format("%s liegt außerhalb des Ganzzahlbereichs.", {ZpsMessageNumber(F)}));
      return static_cast<int64_t>(F);
    case zkCurr:
      // Exact test: the double quotient loses ten-thousandths of large amounts.
      if (C % kCurrScale != 0) NotWhole(ZpsMessageCurr(C));
      return C / kCurrScale;
    case zkString: {
      int64_t v;
      if (!ParseScriptInt(S, v)) throw ZpsRuntimeError(Format("\"%s\" ist keine Ganzzahl.", {Utf16ToUtf8(S)}));
      return v;
    }
    default: throw ZpsRuntimeError(Format("%s ist keine Zahl.", {KindName()}));
  }
}

double TzpsValue::AsFloat() const {
  switch (Kind) {
    case zkNull: return 0.0;
    case zkBool:
    case zkInt: return static_cast<double>(I);
    case zkFloat: return F;
    case zkCurr: return static_cast<double>(C) / kCurrScale;
    case zkString: {
      double v;
      if (!ParseScriptFloat(S, v)) throw ZpsRuntimeError(Format("\"%s\" ist keine Zahl.", {Utf16ToUtf8(S)}));
      return v;
    }
    default: throw ZpsRuntimeError(Format("%s ist keine Zahl.", {KindName()}));
  }
}

TzpsCurrency TzpsValue::AsCurr() const {
  switch (Kind) {
    case zkNull: return 0;
    case zkBool:
    case zkInt: return IntToCurr(I);
    case zkFloat: return FloatToCurr(F);
    case zkCurr: return C;
    case zkString: {
      double v;
      // Parsing as a double first makes the script's number syntax decide what is accepted, before
      // the exact conversion is tried.
      if (!ParseScriptFloat(S, v)) throw ZpsRuntimeError(Format("\"%s\" ist keine Zahl.", {Utf16ToUtf8(S)}));
      // Exact ten-thousandths from the digits; only a text beyond the range reaches the double.
      TzpsCurrency c;
      if (TryStrToScaled(Utf16ToUtf8(S), 4, c, '.')) return c;
      return FloatToCurr(v);
    }
    default: throw ZpsRuntimeError(Format("%s ist keine Zahl.", {KindName()}));
  }
}

std::u16string TzpsValue::AsString() const {
  switch (Kind) {
    case zkNull: return {};
    case zkBool: return I != 0 ? u"True" : u"False";
    case zkInt: {
      // The longest 64-bit integer text has 20 characters including the sign, so to_chars cannot
      // run out of room.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, I);
      return AsciiU16(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    }
    case zkFloat: return ZpsFloatToStr(F);
    case zkCurr: return ZpsCurrToStr(C);
    case zkString: return S;
    case zkArray:
      return AsciiU16(Format("(Array, %d Elemente)", {Array() ? Array()->GetCount() : 0}));
    case zkRecord: return u"(Record)";
    case zkObject: return Obj ? Obj->ClassName() : u"nil";
    case zkRoutine: return u"(Routine)";
  }
  return {};
}

TzpsObject* TzpsValue::AsObject() const {
  if (Kind == zkNull) return nullptr;
  if (Kind == zkObject) return Obj;
  throw ZpsRuntimeError(Format("%s ist kein Objekt.", {KindName()}));
}

std::u16string TzpsValue::Describe() const {
  if (Kind == zkString) return u"'" + S + u"'";
  return AsString();
}

std::string TzpsValue::KindName() const {
  // Indexed by Kind, so the order must follow TzpsKind exactly; a new kind needs its name at the
  // same position.
  static const char* const kNames[] = {"nil",    "Boolean", "Integer", "Double", "Currency",
                                       "String", "Array",   "Record",  "Objekt", "Routine"};
  return Kind <= zkRoutine ? kNames[Kind] : "?";
}

// ---- Types and storage ----

int32_t TzpsType::FieldIndex(std::u16string_view name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (ZpsSameName(Fields[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

namespace {
constexpr int64_t kValueBytes = static_cast<int64_t>(sizeof(TzpsValue));
}  // namespace

int64_t ZpsStorageBytes() { return ZpsLiveBytes(); }

int64_t& ZpsByteLimit() {
  // 256 MiB per thread by default; the reference lets callers change it for the current thread.
  thread_local int64_t limit = 256LL << 20;
  return limit;
}

void ZpsChargeBytes(int64_t bytes) {
  int64_t max = ZpsByteLimit();
  // Comparing against max - bytes avoids overflow in a sum, and testing bytes > max first keeps
  // that difference from going negative. With a limit of 100 and 60 in use, 40 more pass and 41
  // raise the error.
  if (max > 0 && (bytes > max || ZpsStorageBytes() > max - bytes))
    throw EzpsAbort(Format("Speicherlimit von %d Bytes überschritten.", {max}));
}

TzpsArrayData::TzpsArrayData(int32_t count, int64_t low, TzpsType* elemType)
    : FLow(low), FElemType(elemType) {
  SetCount(count);
}

// Gives back the item slots only; each item's own destructor then takes back its heap text.
TzpsArrayData::~TzpsArrayData() { ZpsLiveBytes() -= static_cast<int64_t>(FCounted) * kValueBytes; }

// Books just the difference since the last call, so it may run after any change of size. FCounted
// must match what was added, or the destructor would subtract the wrong amount.
void TzpsArrayData::Account() {
  ZpsLiveBytes() += (static_cast<int64_t>(FItems.size()) - static_cast<int64_t>(FCounted)) * kValueBytes;
  FCounted = FItems.size();
}

// Growing keeps the existing items and fills the new places with defaults of the element type, or
// nil without one. Shrinking drops items from the end. Growth may move the items, so pointers from
// ItemPtr must not be kept across a call.
void TzpsArrayData::SetCount(int32_t n) {
  if (n < 0) throw ZpsRuntimeError("Negative Arraylänge.");
  size_t old = FItems.size();
  if (static_cast<size_t>(n) <= old) {
    FItems.resize(static_cast<size_t>(n));
    Account();
    return;
  }
  // Reserving up front means a failed allocation leaves the array unchanged, and the loop below
  // never has to move items.
  FItems.reserve(static_cast<size_t>(n));
  if (FElemType) {
    try {
      for (size_t i = old; i < static_cast<size_t>(n); ++i) FItems.push_back(ZpsDefaultValue(FElemType));
    } catch (...) {
      // Items already appended stay in the array when a later default fails, so they are booked
      // before the error goes on.
      Account();
      throw;
    }
  } else {
    FItems.resize(static_cast<size_t>(n));
  }
  Account();
}

PzpsValue TzpsArrayData::ItemPtr(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FItems.size()) {
    int64_t count = static_cast<int64_t>(FItems.size());
    // The message shows indexes as the script sees them: with low bound 1 and three items,
    // zero-based index 3 is reported as 4 outside 1..3.
    throw ZpsRuntimeError(Format("Arrayindex %d außerhalb des Bereichs %d..%d.",
                                 {FLow + index, FLow, FLow + count - 1}));
  }
  return &FItems[static_cast<size_t>(index)];
}

TzpsRecordData::TzpsRecordData(TzpsType* recordType) : FType(recordType) {
  FValues.reserve(recordType->Fields.size());
  // Values are created in the order of the type's Fields, so an index from FieldIndex can be
  // passed directly to FieldPtr. Nested records and static arrays are built recursively.
  for (const TzpsField& f : recordType->Fields) FValues.push_back(ZpsDefaultValue(f.FieldType));
  ZpsLiveBytes() += static_cast<int64_t>(FValues.size()) * kValueBytes;
}

TzpsRecordData::TzpsRecordData(TzpsType* recordType, std::vector<TzpsValue> values)
    : FType(recordType), FValues(std::move(values)) {
  ZpsLiveBytes() += static_cast<int64_t>(FValues.size()) * kValueBytes;
}

TzpsRecordData::~TzpsRecordData() { ZpsLiveBytes() -= static_cast<int64_t>(FValues.size()) * kValueBytes; }

std::shared_ptr<IzpsRecord> TzpsRecordData::Clone() const {
  std::vector<TzpsValue> values;
  values.reserve(FValues.size());
  // ZpsCopyValue clones nested records in turn, but an array field still refers to the same
  // storage in both records.
  for (const TzpsValue& v : FValues) values.push_back(ZpsCopyValue(v));
  return std::shared_ptr<IzpsRecord>(new TzpsRecordData(FType, std::move(values)));
}

EzpsError::EzpsError(std::string message, int32_t line, int32_t col)
    : Exception(line > 0 ? Format("Zeile %d, Spalte %d: %s", {line, col, message}) : message),
      FLine(line),
      FCol(col),
      FRawMessage(std::move(message)) {}

// ---- Shared value routines ----

TzpsValue ZpsDefaultValue(const TzpsType* type) {
  if (!type) return {};
  switch (type->Kind) {
    case ztBool: return TzpsValue::FromBool(false);
    case ztInt: return TzpsValue::FromInt(0);
    case ztCurr: return TzpsValue::FromCurr(0);
    case ztFloat:
    case ztDateTime: return TzpsValue::FromFloat(0);
    case ztString:
    case ztChar: return TzpsValue::FromString({});
    case ztArray: {
      TzpsValue r;
      r.Kind = zkArray;
      // Both bounds are inclusive: 1..3 gives three items with low bound 1. A dynamic array starts
      // empty with low bound 0.
      int64_t count = type->IsStatic ? type->StaticHigh - type->StaticLow + 1 : 0;
      int64_t low = type->IsStatic ? type->StaticLow : 0;
      r.Ref = std::make_shared<TzpsArrayData>(static_cast<int32_t>(count), low, type->ElemType);
      return r;
    }
    case ztRecord: {
      TzpsValue r;
      r.Kind = zkRecord;
      r.Ref = std::make_shared<TzpsRecordData>(const_cast<TzpsType*>(type));
      return r;
    }
    default: return {};
  }
}

// Gives records value semantics by cloning their storage; arrays, objects and routines go on
// sharing what they refer to.
TzpsValue ZpsCopyValue(const TzpsValue& value) {
  if (value.Kind != zkRecord || !value.Ref) return value;
  TzpsValue r = value;
  r.Ref = value.Record()->Clone();
  return r;
}

// Produces the value to store in a place of the declared type, or raises a runtime error. Without
// a type, or for a variant, the value keeps its own kind.
TzpsValue ZpsCoerceValue(const TzpsValue& value, const TzpsType* type) {
  if (!type) return ZpsCopyValue(value);
  switch (type->Kind) {
    case ztVariant: return ZpsCopyValue(value);
    case ztBool: return TzpsValue::FromBool(value.AsBool());
    case ztInt: return TzpsValue::FromInt(value.AsInt());
    case ztCurr: return TzpsValue::FromCurr(value.AsCurr());
    case ztString: return TzpsValue::FromString(value.AsString());
    case ztFloat:
    case ztDateTime: return TzpsValue::FromFloat(value.AsFloat());
    case ztChar: {
      std::u16string s = value.AsString();
      // Length is counted in UTF-16 units and the empty text is allowed, so a character outside
      // the basic plane, which takes two units, is rejected.
      if (s.size() >= 2)
        throw ZpsRuntimeError(Format("%s ist kein einzelnes Zeichen.", {Utf16ToUtf8(value.Describe())}));
      return TzpsValue::FromString(std::move(s));
    }
    case ztArray:
      // The array is shared, not copied, and its items are not converted to the declared element
      // type. Nil becomes a fresh default array.
      if (value.Kind == zkArray) return value;
      if (value.Kind == zkNull) return ZpsDefaultValue(type);
      throw ZpsRuntimeError(Format("%s ist kein Array.", {value.KindName()}));
    case ztRecord:
      // Types match by identity: another record type with the same fields is refused, and so is
      // nil.
      if (value.Kind == zkRecord && value.Ref && value.Record()->RecordType() == type)
        return ZpsCopyValue(value);
      throw ZpsRuntimeError(
          Format("%s passt nicht zum Record %s.", {value.KindName(), Utf16ToUtf8(type->Name)}));
    case ztObject:
      if (value.Kind == zkNull || value.Kind == zkObject) return value;
      throw ZpsRuntimeError(Format("%s ist kein Objekt.", {value.KindName()}));
  }
  return ZpsCopyValue(value);
}

// Returns a negative, zero or positive number; only the sign has a meaning. Kinds with no order,
// such as arrays or objects, raise an error unless the other side is a string.
int ZpsCompareValues(const TzpsValue& a, const TzpsValue& b) {
  if (a.Kind == zkString || b.Kind == zkString) {
    // Strings compare in place; only the other kind is converted.
    std::u16string ta, tb;
    // ta and tb hold converted text for as long as the references are used. One string makes the
    // whole comparison textual: "10" against the integer 9 compares "1" with "9" and comes out
    // smaller.
    const std::u16string& sa = a.Kind == zkString ? a.S : (ta = a.AsString());
    const std::u16string& sb = b.Kind == zkString ? b.S : (tb = b.AsString());
    size_t n = std::min(sa.size(), sb.size());
    // Compares UTF-16 code units, so upper and lower case differ. If one text is a prefix of the
    // other, the length decides: "ab" sorts before "abc".
    for (size_t i = 0; i < n; ++i)
      if (sa[i] != sb[i]) return static_cast<int>(sa[i]) - static_cast<int>(sb[i]);
    int64_t d = static_cast<int64_t>(sa.size()) - static_cast<int64_t>(sb.size());
    return static_cast<int>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
  }
  if (a.Kind == zkInt && b.Kind == zkInt) return a.I < b.I ? -1 : (a.I > b.I ? 1 : 0);
  // Exact for Booleans, integers and currency: a tolerance would make distinct amounts equal.
  if (InSet(a.Kind, {zkBool, zkInt, zkCurr}) && InSet(b.Kind, {zkBool, zkInt, zkCurr})) {
    __int128 x = ExactTenThousandths(a), y = ExactTenThousandths(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Reached when a double or nil takes part; nil counts as 0 here.
  if (InSet(a.Kind, {zkNull, zkBool, zkInt, zkFloat, zkCurr}) &&
      InSet(b.Kind, {zkNull, zkBool, zkInt, zkFloat, zkCurr}))
    return CompareWithTolerance(a.AsFloat(), b.AsFloat());
  throw ZpsRuntimeError(
      Format("%s und %s lassen sich nicht vergleichen.", {a.KindName(), b.KindName()}));
}

// Stricter than ZpsCompareValues and raises no error: nil equals only nil, not 0 or empty text,
// and a string never equals a number. True still equals the integer 1.
bool ZpsValuesEqual(const TzpsValue& a, const TzpsValue& b) {
  auto nilLike = [](const TzpsValue& v) {
    return v.Kind == zkNull || (v.Kind == zkObject && v.Obj == nullptr);
  };
  if (a.Kind == zkNull || b.Kind == zkNull) return nilLike(a) && nilLike(b);
  if (a.Kind == zkObject || b.Kind == zkObject)
    return a.Kind == zkObject && b.Kind == zkObject && a.Obj == b.Obj;
  // Arrays, records and routines are equal only if they share the same storage; their contents are
  // not compared.
  if (InSet(a.Kind, {zkArray, zkRecord, zkRoutine}) || InSet(b.Kind, {zkArray, zkRecord, zkRoutine}))
    return a.Kind == b.Kind && a.Ref == b.Ref && a.I == b.I;
  if (a.Kind == zkBool && b.Kind == zkBool) return a.I == b.I;
  if ((a.Kind == zkString) != (b.Kind == zkString)) return false;
  return ZpsCompareValues(a, b) == 0;
}

EzpsRuntimeError ZpsRuntimeError(std::string message) { return EzpsRuntimeError(std::move(message)); }

std::u16string ZpsFloatToStr(double x) {
  // "%.15g" chooses "E" notation below 1E-4 and from 1E15: exactly this rule.
  return AsciiU16(FloatToStrGeneral(x, 15, -4, true));
}

std::u16string ZpsCurrToStr(TzpsCurrency c) {
  // Negating in unsigned arithmetic also works for the smallest int64_t, which has no positive
  // counterpart.
  uint64_t u = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  std::string s = c < 0 ? "-" : "";
  s += std::to_string(u / kCurrScale);
  uint64_t frac = u % kCurrScale;
  if (frac != 0) {
    char d[5];
    // Fills four digits from the right so that leading zeros survive: -1 gives "0001" and thus
    // "-0.0001". For 125000 the digits "5000" are cut to "5", giving "12.5".
    for (int i = 3; i >= 0; --i, frac /= 10) d[i] = static_cast<char>('0' + frac % 10);
    int len = 4;
    while (d[len - 1] == '0') --len;
    s += '.';
    s.append(d, static_cast<size_t>(len));
  }
  return AsciiU16(s);
}

namespace {
// Replacing every point is enough because the invariant number texts contain no thousands
// separators.
std::string DecimalComma(std::u16string s) {
  std::string r = Utf16ToUtf8(s);
  for (char& c : r)
    if (c == '.') c = ',';
  return r;
}
}  // namespace

std::string ZpsMessageNumber(double x) { return DecimalComma(ZpsFloatToStr(x)); }
std::string ZpsMessageCurr(TzpsCurrency c) { return DecimalComma(ZpsCurrToStr(c)); }

std::u16string TzpsObject::ClassName() const {
  const TzpsClassInfo* info = ClassInfo();
  // An object without a registration table is shown under the general name.
  return info ? info->Name : u"TObject";
}

// Folds ASCII letters only, so umlauts keep their case. ZpsSameName applies the same rule without
// allocating; both must change together, or lowered names and direct comparisons would disagree.
std::u16string ZpsLowerName(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

bool ZpsSameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}
