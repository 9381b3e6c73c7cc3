// The built-in objects of expressions: Object and Array, the error constructors, Set, Map,
// iterators, and the members of arrays, strings, errors and plain objects. Every call reads its
// receiver from its text again and writes a changed one as a whole new text.
#include <cmath>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace html_script_builtins {

using namespace html_script_common;


// Evaluates member reads, method calls, index reads and construction for script values whose
// contents are kept as source text. InvokeScriptValueMember picks a handler by the receiver's
// Kind; the handler parses StringValue into lists, works on those and fills AResult. The receiver
// is const, so a grown Set or Map or an advanced iterator goes back as a copy that the caller has
// to store. IndexScriptValue and ConstructScriptBuiltin are the other ways in, and calling an
// error name also ends in the latter. A false return means failure, while true with an undefined
// result means that nothing was found.
constexpr std::u16string_view kErrorNames[] = {u"Error",     u"EvalError", u"RangeError", u"ReferenceError",
                                               u"SyntaxError", u"TypeError", u"URIError", u"AggregateError"};

bool IsErrorName(std::u16string_view n) {
  for (std::u16string_view e : kErrorNames)
    if (SameAscii(n, e)) return true;
  return false;
}

// A whole number within a relative tolerance of 1e-12 (at least 1e-12 absolute), rounded to it.
bool TryWholeNumber(const TSimpleEventValue& AValue, double& AWhole) {
  AWhole = 0;
  double v = 0;
  // The finite test has to come first: for NaN or infinity v - r is NaN, the comparison below is
  // then false, and the value would pass as whole.
  if (!TryScriptValueToNumber(AValue, v) || !std::isfinite(v)) return false;
  const double r = std::round(v);
  // 3.0000000000001 is off by 1e-13, within the allowed 3e-12, and gives 3; 2.5 is off by 0.5 and
  // fails.
  if (std::fabs(v - r) > std::max(1e-12, 1e-12 * std::fabs(v))) return false;
  // Rounding -1e-13 gives a negative zero, which is stored as plain 0 so that callers do not meet
  // a signed zero.
  AWhole = r == 0 ? 0.0 : r;
  return true;
}

// Leading spaces, an optional sign, then decimal digits, or hexadecimal digits after "$", "x"
// or "0x"; nothing after; within 32 bits.
bool TryReadIndexKey(std::u16string_view s, int64_t& AIndex) {
  AIndex = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with nothing behind it, such as "-", "$" or "0x", is no number, and neither
  // is an empty text.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < s.size(); ++i, ++digits) {
    const char16_t c = s[i];
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits, however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  int64_t r = 0;
  // "$FFFFFFFF" gives -1, whereas the decimal 4294967295 is refused below. A minus sign is applied
  // afterwards, so "-$FFFFFFFF" gives 1.
  if (hex) r = static_cast<int32_t>(static_cast<uint32_t>(v));  // two's complement, as 32-bit reads
  else if (!neg && v > 0x7FFFFFFFull) return false;
  else if (neg && v > 0x80000000ull) return false;
  else r = static_cast<int64_t>(v);
  AIndex = neg ? -r : r;
  // "-$80000000" is what this test stops: r is INT32_MIN and its negation, 2147483648, fits
  // int64_t but not 32 bits.
  return AIndex >= INT32_MIN && AIndex <= INT32_MAX;
}

// Writes the items without holes and gives the array a new reference id. When the text is over
// kScriptMaxCollectionText, AValue stays undefined and no id is taken.
bool MakeArray(const std::vector<TSimpleEventValue>& AItems, TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  std::u16string text = FormatScriptArrayText(AItems, {});
  if (text.size() > kScriptMaxCollectionText) return false;
  AValue.Kind = sevArray;
  AValue.ReferenceId = NextScriptReferenceId();
  AValue.StringValue = std::move(text);
  return true;
}

// MakeScriptIteratorValue has no limit of its own, so the finished text is measured here and an
// oversized iterator is reset to undefined.
bool MakeIterator(const std::vector<TSimpleEventValue>& AItems, const std::u16string& AType, TSimpleEventValue& AValue) {
  AValue = MakeScriptIteratorValue(AItems, AType);
  if (AValue.StringValue.size() <= kScriptMaxCollectionText) return true;
  AValue = TSimpleEventValue();
  return false;
}

// Holes read as undefined.
std::vector<TSimpleEventValue> Filled(std::vector<TSimpleEventValue> AItems, const std::vector<bool>& APresent) {
  // The list is taken by value, so a caller that is done with its own can move it in. A position
  // past the end of APresent counts as present.
  for (size_t i = 0; i < AItems.size(); ++i)
    if (i < APresent.size() && !APresent[i]) AItems[i] = TSimpleEventValue();
  return AItems;
}

std::vector<TSimpleEventValue> Indices(size_t ACount) {
  std::vector<TSimpleEventValue> out(ACount);
  for (size_t i = 0; i < ACount; ++i) SetScriptNumberValue(out[i], static_cast<double>(i));
  return out;
}

// Builds the object that next returns, as text that InvokeObject parses when value or done is
// read. A null AItem means the iterator has run out; a pointer is used because an item that is
// itself undefined must still give done:false.
void MakeNextResult(const TSimpleEventValue* AItem, TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  AValue.Kind = sevObject;
  AValue.ReferenceId = NextScriptReferenceId();
  AValue.StringValue =
      AItem ? u"{value:" + ScriptValueToSourceText(*AItem) + u",done:false}" : u"{value:undefined,done:true}";
}

// Bundles what the literal evaluators need. It holds references and a bare pointer, so it must not
// outlive the InvokeScriptValueMember call that builds it.
struct TContext {
  const std::u16string& EventName;
  const THtmlViewerDomEventResult& EventResult;
  TSimpleEventEnvironment* Variables;
};

// keys, values and entries of a list of keys and values; false for other members.
bool CollectionIterator(std::u16string_view AMember, const std::vector<TSimpleEventValue>& AKeys,
                        const std::vector<TSimpleEventValue>& AValues, const std::u16string& AType,
                        TSimpleEventValue& AResult) {
  // A false return can also mean that the iterator's text was over the limit; the handlers pass
  // both cases on as a failure.
  if (SameAscii(AMember, u"keys")) return MakeIterator(AKeys, AType, AResult);
  if (SameAscii(AMember, u"values")) return MakeIterator(AValues, AType, AResult);
  if (SameAscii(AMember, u"entries")) {
    std::vector<TSimpleEventValue> pairs;
    BuildScriptEntryPairs(AKeys, AValues, pairs);
    return MakeIterator(pairs, AType, AResult);
  }
  return false;
}

bool IsIteratorMember(std::u16string_view m) { return SameAscii(m, u"keys") || SameAscii(m, u"values") || SameAscii(m, u"entries"); }

bool InvokeBuiltin(const TSimpleEventValue& R, const std::u16string& M, bool ACall,
                   const std::vector<TSimpleEventValue>& A, const TContext& C, TSimpleEventValue& AResult) {
  if (SameAscii(R.TypeName, u"Object")) {
    if (!ACall || A.size() != 1 || A[0].Kind != sevObject || !IsIteratorMember(M)) return false;
    std::vector<std::u16string> keys;
    std::vector<TSimpleEventValue> values;
    if (!EvaluateScriptObjectLiteral(A[0].StringValue, C.EventName, C.EventResult, C.Variables, keys, values) ||
        keys.size() > kScriptMaxCollectionItems)
      return false;
    std::vector<TSimpleEventValue> keyValues;
    for (const std::u16string& k : keys) AppendScriptStringItem(keyValues, k);
    if (SameAscii(M, u"keys")) return MakeArray(keyValues, AResult);
    if (SameAscii(M, u"values")) return MakeArray(values, AResult);
    // IsIteratorMember let three names through and two have returned, so this is entries:
    // {a:1,b:2} gives the pairs a,1 and b,2.
    std::vector<TSimpleEventValue> pairs;
    BuildScriptEntryPairs(keyValues, values, pairs);
    return MakeArray(pairs, AResult);
  }
  if (SameAscii(R.TypeName, u"Array")) {
    if (!ACall || A.size() != 1 || !SameAscii(M, u"from")) return false;
    std::vector<TSimpleEventValue> items;
    std::vector<bool> present;
    if (!ExpandScriptIterable(A[0], C.EventName, C.EventResult, C.Variables, items, present)) return false;
    return MakeArray(Filled(std::move(items), present), AResult);
  }
  if (IsErrorName(R.TypeName) && M.empty() && ACall)
    return ConstructScriptBuiltin(R.TypeName, C.EventName, A, C.EventResult, C.Variables, AResult);
  return false;
}

// The whole text is evaluated first, so one element that fails makes even length fail. Holes
// count: [1,,3] has length 3, with present[1] false.
bool InvokeArray(const TSimpleEventValue& R, const std::u16string& M, bool ACall, const std::vector<TSimpleEventValue>& A,
                 const TContext& C, TSimpleEventValue& AResult) {
  std::vector<TSimpleEventValue> items;
  std::vector<bool> present;
  if (!EvaluateScriptArrayLiteral(R.StringValue, C.EventName, C.EventResult, C.Variables, items, present)) return false;
  if (SameAscii(M, u"length") && !ACall) {
    SetScriptNumberValue(AResult, static_cast<double>(items.size()));
    return true;
  }
  if (SameAscii(M, u"at") && ACall && A.size() == 1) {
    double index = 0;
    if (!TryWholeNumber(A[0], index)) return false;
    const double n = static_cast<double>(items.size());
    // With three items, -1 becomes 2 and reads the last one. -4 becomes -1, fails the range test
    // below and leaves AResult undefined, yet the call succeeds.
    if (index < 0) index += n;
    if (index >= 0 && index < n && present[static_cast<size_t>(index)]) AResult = items[static_cast<size_t>(index)];
    return true;
  }
  if (ACall && A.empty() && IsIteratorMember(M)) {
    if (items.size() > kScriptMaxCollectionItems) return false;
    // Has to be built before items is moved into Filled on the next line, since a moved-from
    // vector has no size to rely on.
    const std::vector<TSimpleEventValue> indices = Indices(items.size());
    return CollectionIterator(M, indices, Filled(std::move(items), present), u"Array", AResult);
  }
  return false;
}

// The receiver with its new text, handed back as the result and as the changed receiver; a text
// over the limit fails and changes nothing.
bool StoreChangedText(const TSimpleEventValue& R, std::u16string AText, TSimpleEventValue& AResult,
                      TSimpleEventValue& AChanged, bool& AWasChanged) {
  if (AText.size() > kScriptMaxCollectionText) return false;
  // Starting from R keeps Kind, TypeName and ReferenceId, so ScriptValuesSame still takes the
  // changed collection for the same one.
  AChanged = R;
  AChanged.StringValue = std::move(AText);
  AWasChanged = true;
  AResult = AChanged;
  return true;
}

// Linear search, -1 when absent. Lookup, insertion and construction of Set and Map share it, so
// they agree on which keys are equal.
int FindSame(const std::vector<TSimpleEventValue>& AItems, const TSimpleEventValue& AValue) {
  for (size_t i = 0; i < AItems.size(); ++i)
    if (ScriptValuesSame(AItems[i], AValue)) return static_cast<int>(i);
  return -1;
}

bool InvokeSet(const TSimpleEventValue& R, const std::u16string& M, bool ACall, const std::vector<TSimpleEventValue>& A,
               const TContext& C, TSimpleEventValue& AResult, TSimpleEventValue& AChanged, bool& AWasChanged) {
  std::vector<TSimpleEventValue> members;
  std::vector<bool> present;
  if (!ExpandScriptIterable(R, C.EventName, C.EventResult, C.Variables, members, present)) return false;
  members = Filled(std::move(members), present);
  if (SameAscii(M, u"size") && !ACall) {
    SetScriptNumberValue(AResult, static_cast<double>(members.size()));
    return true;
  }
  if (SameAscii(M, u"has") && ACall && A.size() == 1) {
    SetScriptBooleanValue(AResult, FindSame(members, A[0]) >= 0);
    return true;
  }
  if (SameAscii(M, u"add") && ACall && A.size() == 1) {
    // A value already present returns the set with AWasChanged still false, so the caller has
    // nothing to store. This comes before the size limit, so a full set still accepts a value it
    // holds.
    if (FindSame(members, A[0]) >= 0) {
      AResult = R;
      return true;
    }
    if (members.size() >= kScriptMaxCollectionItems) return false;
    members.push_back(A[0]);
    return StoreChangedText(R, FormatScriptArrayText(members, {}), AResult, AChanged, AWasChanged);
  }
  // A Set has no separate keys: keys and values give the same list, and entries gives each member
  // paired with itself.
  if (ACall && A.empty() && IsIteratorMember(M)) return CollectionIterator(M, members, members, u"Set", AResult);
  return false;
}

// keys[i] belongs to values[i] throughout, in order of insertion. Both lists are decoded from the
// text, and set writes them back together.
bool InvokeMap(const TSimpleEventValue& R, const std::u16string& M, bool ACall, const std::vector<TSimpleEventValue>& A,
               const TContext& C, TSimpleEventValue& AResult, TSimpleEventValue& AChanged, bool& AWasChanged) {
  std::vector<TSimpleEventValue> keys, values;
  if (!DecodeScriptMapEntries(R, C.EventName, C.EventResult, C.Variables, keys, values)) return false;
  if (SameAscii(M, u"size") && !ACall) {
    SetScriptNumberValue(AResult, static_cast<double>(keys.size()));
    return true;
  }
  if ((SameAscii(M, u"get") || SameAscii(M, u"has")) && ACall && A.size() == 1) {
    const int at = FindSame(keys, A[0]);
    // For get, a missing key leaves AResult undefined and still succeeds, so has is the way to
    // tell it from a stored undefined.
    if (SameAscii(M, u"has")) SetScriptBooleanValue(AResult, at >= 0);
    else if (at >= 0) AResult = values[static_cast<size_t>(at)];
    return true;
  }
  if (SameAscii(M, u"set") && ACall && A.size() == 2) {
    const int at = FindSame(keys, A[0]);
    // An existing key is overwritten in its place and needs no room: setting a to 9 on a:1,b:2
    // gives a:9,b:2.
    if (at >= 0) {
      values[static_cast<size_t>(at)] = A[1];
    } else {
      if (keys.size() >= kScriptMaxCollectionItems) return false;
      keys.push_back(A[0]);
      values.push_back(A[1]);
    }
    return StoreChangedText(R, FormatScriptMapText(keys, values), AResult, AChanged, AWasChanged);
  }
  if (ACall && A.empty() && IsIteratorMember(M)) return CollectionIterator(M, keys, values, u"Map", AResult);
  return false;
}

// The item text stays as it is and NumberValue serves as the cursor. On [10,20] with cursor 1,
// next gives 20 and a copy with cursor 2; the call after that gives done:true and changes nothing.
bool InvokeIterator(const TSimpleEventValue& R, const std::u16string& M, bool ACall,
                    const std::vector<TSimpleEventValue>& A, const TContext& C, TSimpleEventValue& AResult,
                    TSimpleEventValue& AChanged, bool& AWasChanged) {
  if (!SameAscii(M, u"next") || !ACall || !A.empty()) return false;
  if (R.StringValue.size() > kScriptMaxCollectionText) return false;
  std::vector<TSimpleEventValue> items;
  std::vector<bool> present;
  if (!EvaluateScriptArrayLiteral(R.StringValue, C.EventName, C.EventResult, C.Variables, items, present)) return false;
  double cursor = std::trunc(R.NumberValue);
  // Written as a negated test so that NaN, like a negative cursor, starts at 0.
  if (!(cursor > 0)) cursor = 0;
  if (cursor < static_cast<double>(items.size())) {
    const size_t at = static_cast<size_t>(cursor);
    const TSimpleEventValue item = present[at] ? items[at] : TSimpleEventValue();
    MakeNextResult(&item, AResult);
    AChanged = R;
    AChanged.NumberValue = cursor + 1;
    AWasChanged = true;
  } else {
    MakeNextResult(nullptr, AResult);
  }
  return true;
}

// Evaluates the complete object for a single read, so one property that fails to evaluate fails
// them all. Keys are compared exactly, and a call gets no further than hasOwnProperty.
bool InvokeObject(const TSimpleEventValue& R, const std::u16string& M, bool ACall,
                  const std::vector<TSimpleEventValue>& A, const TContext& C, TSimpleEventValue& AResult) {
  std::vector<std::u16string> keys;
  std::vector<TSimpleEventValue> values;
  if (!EvaluateScriptObjectLiteral(R.StringValue, C.EventName, C.EventResult, C.Variables, keys, values)) return false;
  if (ACall) {
    if (!SameAscii(M, u"hasOwnProperty") || A.size() != 1) return false;
    const std::u16string key = ScriptValueToString(A[0]);
    bool found = false;
    for (const std::u16string& k : keys) found = found || k == key;
    SetScriptBooleanValue(AResult, found);
    return true;
  }
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == M) {
      AResult = values[i];
      return true;
    }
  // An unknown property is no failure: AResult is still the undefined that InvokeScriptValueMember
  // put there.
  return true;
}

}  // namespace html_script_builtins

using namespace html_script_builtins;
using namespace html_script_common;

// Wider than what ConstructScriptBuiltin accepts: Object and Array are receivers for InvokeBuiltin
// but are not constructed there.
bool IsScriptBuiltinName(std::u16string_view AName) {
  return IsErrorName(AName) || SameAscii(AName, u"Object") || SameAscii(AName, u"Array") || SameAscii(AName, u"Set") ||
         SameAscii(AName, u"Map");
}

// AResult and AChangedReceiver are overwritten before the receiver is used, so they must be
// objects other than AReceiver. When AChanged comes back true, the caller has to store
// AChangedReceiver, or the addition or cursor step is lost.
bool InvokeScriptValueMember(const TSimpleEventValue& AReceiver, const std::u16string& AMember,
                             const std::u16string& AEventName, bool AIsCall,
                             const std::vector<TSimpleEventValue>& AArguments,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             TSimpleEventValue& AResult, TSimpleEventValue& AChangedReceiver, bool& AChanged) {
  AResult = TSimpleEventValue();
  AChangedReceiver = AReceiver;
  AChanged = false;
  const TContext c{AEventName, AEventResult, AVariables};
  bool ok = false;
  // Handlers write to this copy, which is handed out after success, so a failed call reports no
  // change.
  TSimpleEventValue changed = AReceiver;
  bool wasChanged = false;
  switch (AReceiver.Kind) {
    case sevBuiltin: ok = InvokeBuiltin(AReceiver, AMember, AIsCall, AArguments, c, AResult); break;
    case sevError:
      if (!AIsCall && SameAscii(AMember, u"name")) ok = MakeScriptString(AReceiver.TypeName, AResult);
      else if (!AIsCall && SameAscii(AMember, u"message")) ok = MakeScriptString(AReceiver.StringValue, AResult);
      else if (AIsCall && AArguments.empty() && SameAscii(AMember, u"toString"))
        ok = MakeScriptString(ScriptValueToString(AReceiver), AResult);
      break;
    case sevArray: ok = InvokeArray(AReceiver, AMember, AIsCall, AArguments, c, AResult); break;
    case sevString:
      if (!AIsCall && SameAscii(AMember, u"length")) {
        SetScriptNumberValue(AResult, static_cast<double>(AReceiver.StringValue.size()));
        ok = true;
      }
      break;
    case sevSet: ok = InvokeSet(AReceiver, AMember, AIsCall, AArguments, c, AResult, changed, wasChanged); break;
    case sevMap: ok = InvokeMap(AReceiver, AMember, AIsCall, AArguments, c, AResult, changed, wasChanged); break;
    case sevIterator:
      ok = InvokeIterator(AReceiver, AMember, AIsCall, AArguments, c, AResult, changed, wasChanged);
      break;
    case sevObject: ok = InvokeObject(AReceiver, AMember, AIsCall, AArguments, c, AResult); break;
    // Numbers, booleans, null and undefined have no members here, so the call fails.
    default: break;
  }
  if (!ok) {
    AResult = TSimpleEventValue();
    return false;
  }
  if (wasChanged) {
    AChangedReceiver = std::move(changed);
    AChanged = true;
  }
  return true;
}

// The index becomes a text key first, so 1 and "1" reach the same item. Arrays and strings need a
// key that TryReadIndexKey can read, so "length" fails here, while a plain object takes any text.
// AResult is cleared at once and must not be the receiver or the index.
bool IndexScriptValue(const TSimpleEventValue& AReceiver, const TSimpleEventValue& AIndex,
                      const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                      TSimpleEventEnvironment* AVariables, TSimpleEventValue& AResult) {
  AResult = TSimpleEventValue();
  std::u16string key;
  if (AIndex.Kind == sevString) {
    key = AIndex.StringValue;
  } else {
    double whole = 0;
    if (!TryWholeNumber(AIndex, whole)) return false;
    key = FormatScriptNumber(whole);
  }
  switch (AReceiver.Kind) {
    case sevArray: {
      int64_t index = 0;
      if (!TryReadIndexKey(key, index)) return false;
      std::vector<TSimpleEventValue> items;
      std::vector<bool> present;
      if (!EvaluateScriptArrayLiteral(AReceiver.StringValue, AEventName, AEventResult, AVariables, items, present))
        return false;
      // Unlike at, a negative index does not count from the end; it gives undefined, as do a hole
      // and an index past the end.
      if (index >= 0 && static_cast<uint64_t>(index) < items.size() && present[static_cast<size_t>(index)])
        AResult = items[static_cast<size_t>(index)];
      return true;
    }
    case sevString: {
      int64_t index = 0;
      if (!TryReadIndexKey(key, index)) return false;
      if (index >= 0 && static_cast<uint64_t>(index) < AReceiver.StringValue.size())
        return MakeScriptString(std::u16string(1, AReceiver.StringValue[static_cast<size_t>(index)]), AResult);
      return true;
    }
    case sevObject: {
      std::vector<std::u16string> keys;
      std::vector<TSimpleEventValue> values;
      if (!EvaluateScriptObjectLiteral(AReceiver.StringValue, AEventName, AEventResult, AVariables, keys, values))
        return false;
      for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
          AResult = values[i];
          break;
        }
      return true;
    }
    default: return false;
  }
}

bool ConstructScriptBuiltin(const std::u16string& AName, const std::u16string& AEventName,
                            const std::vector<TSimpleEventValue>& AArguments,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            TSimpleEventValue& AValue) {
  AValue = TSimpleEventValue();
  if (IsErrorName(AName)) {
    // AggregateError takes its list of errors first, so its message is the second argument.
    const size_t messageAt = SameAscii(AName, u"AggregateError") ? 1 : 0;
    AValue.Kind = sevError;
    AValue.TypeName = AName;
    AValue.ReferenceId = NextScriptReferenceId();
    // A missing or undefined message leaves the text empty instead of spelling out "undefined".
    if (AArguments.size() > messageAt && AArguments[messageAt].Kind != sevUndefined)
      AValue.StringValue = ScriptValueToString(AArguments[messageAt]);
    return true;
  }
  const bool isSet = SameAscii(AName, u"Set");
  if (!isSet && !SameAscii(AName, u"Map")) return false;
  if (AArguments.size() > 1) return false;
  std::vector<TSimpleEventValue> items;
  std::vector<bool> present;
  if (AArguments.size() == 1 &&
      !ExpandScriptIterable(AArguments[0], AEventName, AEventResult, AVariables, items, present))
    return false;
  std::u16string text;
  if (isSet) {
    items = Filled(std::move(items), present);
    std::vector<TSimpleEventValue> members;
    // The first occurrence keeps its place: [1,2,1] gives 1,2. The repeated search is quadratic,
    // bounded by the item limit in ExpandScriptIterable.
    for (const TSimpleEventValue& item : items)
      if (FindSame(members, item) < 0) members.push_back(item);
    text = FormatScriptArrayText(members, {});
  } else {
    std::vector<TSimpleEventValue> keys, values;
    for (size_t i = 0; i < items.size(); ++i) {
      // One hole or one item that is not an array fails the whole construction. Pairs may be
      // longer than two, and the extra elements are ignored.
      if (!present[i] || items[i].Kind != sevArray) return false;
      std::vector<TSimpleEventValue> pair;
      std::vector<bool> pairPresent;
      if (!EvaluateScriptArrayLiteral(items[i].StringValue, AEventName, AEventResult, AVariables, pair, pairPresent) ||
          pair.size() < 2)
        return false;
      const TSimpleEventValue key = pairPresent[0] ? pair[0] : TSimpleEventValue();
      const TSimpleEventValue value = pairPresent[1] ? pair[1] : TSimpleEventValue();
      // A repeated key takes the later value at the earlier place, so the pairs a,1 and a,2 give a
      // single entry a with 2.
      const int at = FindSame(keys, key);
      if (at >= 0) {
        values[static_cast<size_t>(at)] = value;
      } else {
        keys.push_back(key);
        values.push_back(value);
      }
    }
    text = FormatScriptMapText(keys, values);
  }
  // Tested before AValue gets its kind, so an oversized collection leaves it undefined.
  if (text.size() > kScriptMaxCollectionText) return false;
  AValue.Kind = isSet ? sevSet : sevMap;
  AValue.TypeName = isSet ? u"Set" : u"Map";
  AValue.ReferenceId = NextScriptReferenceId();
  AValue.StringValue = std::move(text);
  return true;
}
