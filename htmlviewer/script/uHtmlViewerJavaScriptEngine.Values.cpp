// Script values: number text, the decimal reader, conversions, equality, arithmetic, source
// text, and the scopes of one run.
#include <charconv>
#include <cmath>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace html_script_values {

using namespace html_script_common;

// Turns script values into text, numbers and source text, compares and combines them, and keeps
// the variables of a run in a stack of scopes. Text used as a number passes through the decimal
// reader, both for arithmetic and ordering and for loose equality. Failure is a false result with
// the output reset, so callers must test the flag before using the value. A let or const has to be
// predeclared in its block before it is declared; until then, touching it sets a flag that stays
// set until it is cleared. Composite values carry identities from the shared counter, and equality
// compares those instead of their texts.
std::atomic<uint64_t> GReferenceCounter{0};



// Widens char by char without decoding, so the input has to be plain ASCII, as number text is.
std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Escapes backslashes and double quotes; with AControls also CR, LF and TAB.
std::u16string Quoted(const std::u16string& s, bool AControls) {
  std::u16string out;
  out.reserve(s.size() + 2);
  out += u'"';
  for (char16_t c : s) {
    // Without these escapes a quote inside the text would end the literal early when it is read
    // back: a"b becomes "a\"b".
    if (c == u'\\') out += u"\\\\";
    else if (c == u'"') out += u"\\\"";
    else if (AControls && c == u'\r') out += u"\\r";
    else if (AControls && c == u'\n') out += u"\\n";
    else if (AControls && c == u'\t') out += u"\\t";
    else out += c;
  }
  out += u'"';
  return out;
}

}  // namespace html_script_values

using namespace html_script_values;
using namespace html_script_common;

// fetch_add answers the old count, so adding 1 makes the first identity 1 and keeps 0 free for
// "none". Relaxed order is enough because the numbers only have to be unique and guard no other
// data.
uint64_t NextScriptReferenceId() { return GReferenceCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

std::u16string FormatScriptNumber(double AValue) {
  return Ascii16(FloatToJsText(AValue));
}

// Checks the whole grammar by hand before from_chars converts, because the digit counts are needed
// later to tell underflow from overflow. Only spaces are trimmed here; TryScriptValueToNumber
// strips other control characters first. AValue is 0 whenever the answer is false.
bool TryReadScriptDecimal(std::u16string_view AText, double& AValue) {
  AValue = 0;
  size_t b = 0, e = AText.size();
  while (b < e && AText[b] == u' ') ++b;
  while (e > b && AText[e - 1] == u' ') --e;
  std::u16string_view t = AText.substr(b, e - b);
  // The code below reads the first character without a check, so empty text must leave here.
  if (t.empty()) return false;
  // NaN and the infinities ("Infinity" as numbers print, "INF"), in any letter case.
  {
    std::u16string_view w = t;
    bool neg = false, sign = false;
    if (w[0] == u'+' || w[0] == u'-') {
      neg = w[0] == u'-';
      sign = true;
      w.remove_prefix(1);
    }
    // A signed "nan" is not taken here and then fails for lack of digits, while a signed infinity
    // is accepted below.
    if (!sign && SameAscii(w, u"nan")) {
      AValue = std::nan("");
      return true;
    }
    if (SameAscii(w, u"inf") || SameAscii(w, u"infinity")) {
      AValue = neg ? -HUGE_VAL : HUGE_VAL;
      return true;
    }
  }
  size_t i = 0;
  if (t[i] == u'+' || t[i] == u'-') ++i;
  // These counts locate the first significant digit. Leading integer zeros are not counted: "007"
  // has one integer digit, and "0.002" has none but two leading fraction zeros.
  size_t digits = 0, intDigits = 0, leadingFractionZeros = 0;
  bool seenPoint = false, seenNonZero = false;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (IsDigit(c)) {
      ++digits;
      if (!seenPoint) {
        if (c != u'0' || intDigits > 0) ++intDigits;
      } else if (!seenNonZero && intDigits == 0 && c == u'0') {
        ++leadingFractionZeros;
      }
      if (c != u'0') seenNonZero = true;
    } else if (c == u'.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  int64_t exponent = 0;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
    size_t expDigits = 0;
    // Digits beyond the cap are consumed but no longer added, so the exponent stays at or below
    // 999999 and cannot overflow however long the text is.
    for (; i < t.size() && IsDigit(t[i]); ++i, ++expDigits)
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - u'0');
    if (expDigits == 0) return false;
    if (neg) exponent = -exponent;
  }
  // Past this point the text holds nothing but digits, signs, a point and an exponent letter,
  // which makes the narrowing to char below lossless.
  if (i != t.size()) return false;
  std::string ascii(t.begin(), t.end());
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  const char* first = ascii.data() + (ascii[0] == u'+' ? 1 : 0);
  double v = 0;
  const auto r = std::from_chars(first, ascii.data() + ascii.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large is refused rather than read as infinite.
    if (!seenNonZero) {
      v = 0;
    } else {
      // from_chars reports the same error for too large and too small, so the power of ten of the
      // first significant digit decides. "12e400" gives 2 - 1 + 400 = 401 and is refused;
      // "0.001e-400" gives -2 - 1 - 400 = -403 and reads as zero.
      const int64_t magnitude =
          (intDigits > 0 ? static_cast<int64_t>(intDigits) - 1 : -static_cast<int64_t>(leadingFractionZeros) - 1) +
          exponent;
      if (magnitude >= 0) return false;
      // Underflow keeps the sign, so "-1e-400" becomes -0.
      v = ascii[0] == '-' ? -0.0 : 0.0;
    }
  } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
    return false;
  }
  AValue = v;
  return true;
}

std::u16string ScriptValueToString(const TSimpleEventValue& AValue) {
  switch (AValue.Kind) {
    case sevUndefined: return u"undefined";
    case sevNull: return u"null";
    case sevBoolean: return AValue.BooleanValue ? u"true" : u"false";
    case sevNumber: return FormatScriptNumber(AValue.NumberValue);
    case sevString:
    case sevArray: return AValue.StringValue;
    case sevObject: return u"[object Object]";
    case sevError:
      // An error of type TypeError with the message "bad" reads "TypeError: bad"; without a
      // message the type name stands alone.
      return AValue.StringValue.empty() ? AValue.TypeName : AValue.TypeName + u": " + AValue.StringValue;
    case sevSet: return u"[object Set]";
    case sevMap: return u"[object Map]";
    case sevIterator: return u"[object " + AValue.TypeName + u" Iterator]";
    case sevBuiltin: return AValue.TypeName;
  }
  return u"undefined";
}

// Undefined and composite values are refused instead of becoming NaN, which makes arithmetic and
// ordering on them fail as a whole. ANumber stays 0 on failure.
bool TryScriptValueToNumber(const TSimpleEventValue& AValue, double& ANumber) {
  ANumber = 0;
  switch (AValue.Kind) {
    case sevNull: return true;
    case sevBoolean: ANumber = AValue.BooleanValue ? 1 : 0; return true;
    case sevNumber: ANumber = AValue.NumberValue; return true;
    case sevString: {
      std::u16string_view s = AValue.StringValue;
      while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
      while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
      // Blank text counts as 0, although the decimal reader itself refuses it.
      if (s.empty()) return true;
      double v = 0;
      if (!TryReadScriptDecimal(s, v)) return false;
      ANumber = v;
      return true;
    }
    default: return false;
  }
}

bool MakeScriptString(std::u16string AText, TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  if (AText.size() > kScriptMaxStringLength) return false;
  AValue.Kind = sevString;
  AValue.StringValue = std::move(AText);
  return true;
}

bool ApplyScriptArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, std::u16string_view AOperator,
                           TSimpleEventValue& AResult) {
  // The result is reset before the operands are read, so AResult must not be the same object as
  // ALeft or ARight.
  AResult = TSimpleEventValue();
  if (AOperator == u"+" && (ALeft.Kind == sevString || ARight.Kind == sevString)) {
    // Sized before it is built, so a doubling in a loop stops at the limit without allocating.
    const std::u16string l = ALeft.Kind == sevString ? std::u16string() : ScriptValueToString(ALeft);
    const std::u16string r = ARight.Kind == sevString ? std::u16string() : ScriptValueToString(ARight);
    // A string operand is used in place and not copied; l and r hold converted text for the other
    // kinds and must live as long as these references.
    const std::u16string& ls = ALeft.Kind == sevString ? ALeft.StringValue : l;
    const std::u16string& rs = ARight.Kind == sevString ? ARight.StringValue : r;
    if (ls.size() + rs.size() > kScriptMaxStringLength) return false;
    std::u16string text;
    text.reserve(ls.size() + rs.size());
    zef::html::detail::ScriptWork().StringUnits += ls.size() + rs.size();
    text += ls;
    text += rs;
    return MakeScriptString(std::move(text), AResult);
  }
  double a = 0, b = 0;
  if (!TryScriptValueToNumber(ALeft, a) || !TryScriptValueToNumber(ARight, b)) return false;
  double v = 0;
  if (AOperator == u"+") v = a + b;
  else if (AOperator == u"-") v = a - b;
  else if (AOperator == u"*") v = a * b;
  else if (AOperator == u"/") {
    // A zero divisor, -0 included, fails the operation, so no infinity comes from dividing by
    // zero.
    if (b == 0) return false;
    v = a / b;
  } else if (AOperator == u"%") {
    if (b == 0) return false;
    // Truncation toward zero gives the remainder the sign of the dividend: for -7 % 3 the quotient
    // truncates to -2, and -7 + 6 is -1.
    v = a - std::trunc(a / b) * b;
  } else {
    return false;
  }
  SetScriptNumberValue(AResult, v);
  return true;
}

bool CompareScriptValues(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, int32_t& AOrder) {
  AOrder = 0;
  if (ALeft.Kind == sevString && ARight.Kind == sevString) {
    // Two strings compare by code units, so "10" sorts before "9"; with a number on either side
    // both are converted, and "10" is greater than 9.
    const int c = ALeft.StringValue.compare(ARight.StringValue);
    AOrder = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
  }
  double a = 0, b = 0;
  if (!TryScriptValueToNumber(ALeft, a) || !TryScriptValueToNumber(ARight, b)) return false;
  if (std::isnan(a) || std::isnan(b)) return true;
  AOrder = a < b ? -1 : (a > b ? 1 : 0);
  return true;
}

// The text is meant to be read back as an expression, which is why strings gain quotes and escapes
// here but not in ScriptValueToString.
std::u16string ScriptValueToSourceText(const TSimpleEventValue& AValue) {
  switch (AValue.Kind) {
    case sevNull: return u"null";
    case sevBoolean:
    case sevNumber: return ScriptValueToString(AValue);
    case sevString: return Quoted(AValue.StringValue, true);
    case sevArray:
    case sevObject: return AValue.StringValue;
    case sevError: return u"new " + AValue.TypeName + u"(" + Quoted(AValue.StringValue, false) + u")";
    case sevSet: return u"new Set(" + AValue.StringValue + u")";
    case sevMap: return u"new Map(" + AValue.StringValue + u")";
    case sevIterator: return AValue.StringValue + u".values()";
    case sevBuiltin: return AValue.TypeName;
    default: return u"undefined";
  }
}

bool TSimpleEventConditionParser::IsTruthy(const TSimpleEventValue& AValue) {
  switch (AValue.Kind) {
    case sevUndefined:
    case sevNull: return false;
    case sevBoolean: return AValue.BooleanValue;
    // NaN needs its own test because NaN != 0 is true.
    case sevNumber: return AValue.NumberValue != 0 && !std::isnan(AValue.NumberValue);
    case sevString: return !AValue.StringValue.empty();
    default: return true;
  }
}

bool TSimpleEventConditionParser::ValuesEqual(const TSimpleEventValue& A, const TSimpleEventValue& B, bool AStrict) {
  if (A.Kind == B.Kind) {
    switch (A.Kind) {
      case sevUndefined:
      case sevNull: return true;
      case sevBoolean: return A.BooleanValue == B.BooleanValue;
      case sevNumber: return A.NumberValue == B.NumberValue;  // false for NaN, 0 equals -0
      case sevString: return A.StringValue == B.StringValue;
      case sevBuiltin: return SameAscii(A.TypeName, B.TypeName);
      // Composites are equal by identity, so two arrays with the same text differ, and a value
      // without an identity equals nothing, not even itself.
      default: return A.ReferenceId != 0 && A.ReferenceId == B.ReferenceId;
    }
  }
  if (AStrict) return false;
  const auto nullish = [](const TSimpleEventValue& v) { return v.Kind == sevUndefined || v.Kind == sevNull; };
  if (nullish(A) && nullish(B)) return true;
  // The kinds differ from here on, so num and str can never point at the same operand.
  const TSimpleEventValue* num = A.Kind == sevNumber ? &A : (B.Kind == sevNumber ? &B : nullptr);
  const TSimpleEventValue* str = A.Kind == sevString ? &A : (B.Kind == sevString ? &B : nullptr);
  if (num && str) {
    double v = 0;
    return TryReadScriptDecimal(str->StringValue, v) && v == num->NumberValue;
  }
  return false;
}

// ---- Scopes ----

TSimpleEventEnvironment::TSimpleEventEnvironment() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::EnterBlock() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::LeaveBlock() {
  // The remaining scopes rely on front() and back(), which need a non-empty vector; a surplus call
  // is therefore ignored.
  if (FScopes.size() > 1) FScopes.pop_back();
}

// Searches from the innermost scope outward and also answers bindings still in their dead zone, so
// these hide outer names and callers must test Initialized. Use the pointer before the scopes
// change.
TSimpleEventBinding* TSimpleEventEnvironment::Find(const std::u16string& AName) {
  for (size_t i = FScopes.size(); i-- > 0;) {
    auto it = FScopes[i].find(AName);
    if (it != FScopes[i].end()) return &it->second;
  }
  return nullptr;
}

bool TSimpleEventEnvironment::PredeclareBinding(const std::u16string& AName, TSimpleEventBindingKind AKind) {
  TScope& scope = AKind == sebkVar ? FScopes.front() : FScopes.back();
  auto it = scope.find(AName);
  // Repeating a var is harmless and keeps its value; any other clash within the same scope is
  // refused.
  if (it != scope.end()) return it->second.Kind == sebkVar && AKind == sebkVar;
  TSimpleEventBinding b;
  b.Kind = AKind;
  b.Initialized = AKind == sebkVar;
  scope.emplace(AName, std::move(b));
  return true;
}

bool TSimpleEventEnvironment::DeclareBinding(const std::u16string& AName, const TSimpleEventValue& AValue,
                                             TSimpleEventBindingKind AKind, bool AHasInitializer) {
  if (AKind == sebkConst && !AHasInitializer) return false;
  if (AKind != sebkVar) {
    auto it = FScopes.back().find(AName);
    // A let or const needs its own unused predeclaration in the innermost scope, so running the
    // same declaration twice without a new scope fails.
    if (it == FScopes.back().end() || it->second.Kind != AKind || it->second.Initialized) return false;
    it->second.Value = AValue;
    it->second.Initialized = true;
    return true;
  }
  TScope& global = FScopes.front();
  auto it = global.find(AName);
  if (it == global.end()) {
    if (!PredeclareBinding(AName, sebkVar)) return false;
    it = global.find(AName);
  }
  if (it->second.Kind != sebkVar) return false;
  // A var without an initializer leaves the old value: after "var x = 5; var x;" x is still 5.
  if (AHasInitializer) it->second.Value = AValue;
  it->second.Initialized = true;
  return true;
}

bool TSimpleEventEnvironment::Assign(const std::u16string& AName, const TSimpleEventValue& AValue,
                                     bool ACreateIfMissing) {
  if (TSimpleEventBinding* b = Find(AName)) {
    if (!b->Initialized) {
      // Lets callers tell a dead-zone access from a missing name, since both answer false.
      FUninitializedAccess = true;
      return false;
    }
    if (b->Kind == sebkConst) return false;
    b->Value = AValue;
    return true;
  }
  if (!ACreateIfMissing) return false;
  TSimpleEventBinding b;
  // A new binding starts uninitialized, so without this later reads would treat the name as being
  // in its dead zone.
  b.Initialized = true;
  b.Kind = sebkVar;
  b.Value = AValue;
  // An undeclared name lands in the global scope even when assigned inside a block, so it outlives
  // that block.
  FScopes.front().emplace(AName, std::move(b));
  return true;
}

bool TSimpleEventEnvironment::MutateValue(const std::u16string& AName, const TSimpleEventValue& AValue) {
  TSimpleEventBinding* b = Find(AName);
  if (!b) return false;
  if (!b->Initialized) {
    FUninitializedAccess = true;
    return false;
  }
  b->Value = AValue;
  return true;
}

bool TSimpleEventEnvironment::TryGetValue(const std::u16string& AName, TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  TSimpleEventBinding* b = Find(AName);
  if (!b) return false;
  if (!b->Initialized) {
    FUninitializedAccess = true;
    return false;
  }
  // The caller gets a copy; changes to it reach the variable only through Assign or MutateValue.
  AValue = b->Value;
  return true;
}
