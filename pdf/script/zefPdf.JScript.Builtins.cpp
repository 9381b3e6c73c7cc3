// Form JavaScript: the built-in library of every engine (globals, Object, Function,
// Boolean, errors, console, Array and String). Number, Math, Date, RegExp and JSON live in
// zefPdf.JScript.Library.cpp.
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/script/zefPdf.JScript.Library.h"

namespace {

using TArgs = std::vector<TjsValue>;

// Memory accounted for one array slot, on top of ValueBytes of the value in it. shift, unshift and
// splice edit Items directly, so they must Charge or Release this sum themselves; push and pop go
// through PushItem and SetItemCount instead.
constexpr int64_t kItemBytes = sizeof(TjsValue);

TjsValue Num(double v) { return TjsValue::Num(v); }
TjsValue Str(std::u16string v) { return TjsValue::Str(std::move(v)); }

// Code units up to U+0020 removed at both ends.
std::u16string TrimControl(const std::u16string& s) {
  // b and e close in from both ends as a half-open range. The second loop stops at b, so a text of
  // blanks only ends with b == e and gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 0x20) ++b;
  while (e > b && s[e - 1] <= 0x20) --e;
  return s.substr(b, e - b);
}

// Reads the longest run of digits valid in the radix and ignores what follows: "12px" gives 12,
// "-0x1F" gives -31. Radix 0 means that none was given, which is what parseInt passes for a
// missing second argument.
double ParseInt(const std::u16string& AText, int32_t ARadix) {
  std::u16string t = TrimControl(AText);
  size_t p = 0;
  bool neg = false;
  if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) {
    neg = t[p] == u'-';
    ++p;
  }
  // The prefix is skipped for radix 16 as well as for an open radix. A leading zero alone does not
  // change the base, so "010" reads as 10. "0x" with nothing behind it loses its prefix here and
  // ends as NaN for want of digits.
  if ((ARadix == 0 || ARadix == 16) && p + 1 < t.size() && t[p] == u'0' && (t[p + 1] == u'x' || t[p + 1] == u'X')) {
    ARadix = 16;
    p += 2;
  }
  if (ARadix == 0) ARadix = 10;
  double v = 0;
  size_t digits = 0;
  for (; p < t.size(); ++p) {
    char16_t c = t[p];
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'Z' ? c - u'A' + 10 : c >= u'a' && c <= u'z' ? c - u'a' + 10 : 99;
    if (d >= ARadix) break;
    // Summing in a double lets long digit runs lose precision or reach infinity instead of
    // wrapping round as an integer would.
    v = v * ARadix + d;
    ++digits;
  }
  // The counter tells a text with no digit from a real zero, as v is 0 in both cases.
  if (digits == 0) return std::numeric_limits<double>::quiet_NaN();
  return neg ? -v : v;
}

// Finds where the leading decimal number ends and leaves the conversion to JsStrToNum, so that
// function never sees the trailing text. "3.14abc" passes on "3.14", and "5." and ".5" both count
// as numbers.
double ParseFloat(const std::u16string& AText) {
  std::u16string t = TrimControl(AText);
  size_t p = 0;
  if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) ++p;
  auto digit = [&](size_t i) { return i < t.size() && t[i] >= u'0' && t[i] <= u'9'; };
  size_t q = p;
  bool ok = false;
  if (digit(q)) {
    while (digit(q)) ++q;
    if (q < t.size() && t[q] == u'.') ++q;
    while (digit(q)) ++q;
    ok = true;
  } else if (q < t.size() && t[q] == u'.' && digit(q + 1)) {
    ++q;
    while (digit(q)) ++q;
    ok = true;
  }
  if (ok) {
    // The exponent is taken only when a digit follows the letter and its optional sign. Otherwise
    // q stays in front of the "e", so "2e+x" is read as 2.
    if (q < t.size() && (t[q] == u'e' || t[q] == u'E')) {
      size_t r = q + 1;
      if (r < t.size() && (t[r] == u'+' || t[r] == u'-')) ++r;
      if (digit(r)) {
        while (digit(r)) ++r;
        q = r;
      }
    }
    // The cut starts at 0 and not at p, which keeps the sign in the text to convert.
    return JsStrToNum(t.substr(0, q));
  }
  // Only the first eight units are compared, so text behind the word does no harm; a shorter or
  // empty text simply compares unequal.
  if (t.compare(0, 8, u"Infinity") == 0) return std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

// Writes units up to 0xFF as %XX and larger ones as %uXXXX: U+00E4 becomes "%E4", U+20AC becomes
// "%u20AC". It works per code unit, so a surrogate pair gives two %u groups. The result can be six
// times as long as the input, which is why the caller checks its length.
std::u16string Escape(const std::u16string& s) {
  static const char16_t* kHex = u"0123456789ABCDEF";
  std::u16string r;
  for (char16_t c : s) {
    bool keep = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                std::u16string_view(u"@*_+-./").find(c) != std::u16string_view::npos;
    if (keep) {
      r += c;
    } else if (c <= 0xFF) {
      r += u'%';
      r += kHex[c >> 4];
      r += kHex[c & 15];
    } else {
      r += u"%u";
      for (int sh = 12; sh >= 0; sh -= 4) r += kHex[(c >> sh) & 15];
    }
  }
  return r;
}

// Maps the whole string through ICU, because the result can differ in length from the input ("ß"
// becomes "SS"). The first try has 16 spare units; on overflow ICU reports the length it needs and
// the second try uses just that. If ICU fails, the text comes back unchanged.
std::u16string CaseMap(const std::u16string& s, bool AUpper) {
  if (s.empty()) return s;
  std::u16string r(s.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = AUpper ? u_strToUpper(reinterpret_cast<UChar*>(r.data()), static_cast<int32_t>(r.size()),
                                      reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &err)
                       : u_strToLower(reinterpret_cast<UChar*>(r.data()), static_cast<int32_t>(r.size()),
                                      reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      r.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    // A result that fills the buffer to the last unit, as on the second try, yields only a
    // missing-terminator warning. U_FAILURE does not count warnings, so that result is kept.
    if (U_FAILURE(err)) return s;
    r.resize(static_cast<size_t>(n));
    return r;
  }
  return s;
}

// A negative position counts from the end, at least 0; capped at ALen.
int64_t FromEnd(int64_t v, int64_t ALen) {
  // With ALen 5, -2 becomes 3, -9 becomes 0 and 7 becomes 5. The result lies in 0..ALen, so
  // callers can use it as an iterator offset or a substr start.
  if (v < 0) v = std::max<int64_t>(0, ALen + v);
  return std::min(v, ALen);
}

}  // namespace

// Lets the natives read an argument without looking at the count. A missing argument and an
// explicit undefined look the same here; natives that must tell them apart, such as reduce, test
// AArgs.size() themselves.
TjsValue JsArg(const std::vector<TjsValue>& AArgs, size_t I) { return I < AArgs.size() ? AArgs[I] : TjsValue(); }

// Turns an argument into an int32 by cutting towards zero and saturating: 2.9 gives 2, -2.9 gives
// -2, 1e12 gives 2147483647. Only undefined selects the default; NaN gives 0. The limits also
// catch the infinities, so the final cast sees only values that fit.
int32_t JsArgInt(const TjsValue& V, int32_t ADefault) {
  if (V.IsUndef()) return ADefault;
  double x = V.ToNumber();
  if (std::isnan(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483647.0) return -2147483647;
  return static_cast<int32_t>(std::trunc(x));
}

// Creates the function in the engine of the target and stores it under its own name. The function
// is returned so that a caller can store the same object under a second name, as console.log does.
TjsObject* JsAddNative(TjsObject* ATarget, const std::u16string& AName, TjsNative ANative, int32_t ALength) {
  TjsObject* f = ATarget->Engine->NewFunction(AName, std::move(ANative), ALength);
  ATarget->Put(AName, TjsValue::Obj(f));
  return f;
}

// Search in time linear in both lengths, whatever the script passes in. An empty text is reported
// as not found, so callers that want another answer for it must test for it first.
size_t JsFind(const std::u16string& ASubject, const std::u16string& AText, size_t AFrom) {
  const size_t m = AText.size(), n = ASubject.size();
  // AFrom > n has to be tested before n - AFrom, since the unsigned subtraction would wrap. The
  // test of m also keeps AText[0] valid below.
  if (m == 0 || AFrom > n || n - AFrom < m) return std::u16string::npos;
  // Knuth-Morris-Pratt: the failure table of the text, then one pass over the subject.
  std::vector<size_t> fail(m, 0);
  // fail[i] is the length of the longest proper prefix of the text that also ends at i: "abab"
  // gives 0, 0, 1, 2. After a mismatch the search goes on from there and does not reread the
  // subject.
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && AText[i] != AText[k]) k = fail[k - 1];
    if (AText[i] == AText[k]) ++k;
    fail[i] = k;
  }
  for (size_t i = AFrom, k = 0; i < n; ++i) {
    while (k > 0 && ASubject[i] != AText[k]) k = fail[k - 1];
    if (ASubject[i] == AText[k]) ++k;
    // i is the last unit of the match, so "abab" in "xabab" completes at i = 4 and starts at 1.
    // Returning at once also keeps k below m for the next AText[k].
    if (k == m) return i + 1 - m;
  }
  return std::u16string::npos;
}

// Searches both strings reversed and maps the hit back. For "ab" in "abcab" the reversed search
// finds 0, and 5 - 0 - 2 gives 3. Both strings are copied for this.
size_t JsFindLast(const std::u16string& ASubject, const std::u16string& AText) {
  std::u16string s(ASubject.rbegin(), ASubject.rend()), t(AText.rbegin(), AText.rend());
  size_t p = JsFind(s, t);
  return p == std::u16string::npos ? p : ASubject.size() - p - AText.size();
}

// Gate for the array methods that work on Items: any other This raises a TypeError. The return
// after it relies on Throw not coming back, because AThis.O means nothing for a non-object.
TjsObject* JsThisArray(TjsEngine* E, const TjsValue& AThis) {
  if (AThis.Kind != jkObject || !AThis.O->IsArray()) E->Throw(u"Kein Array", u"TypeError");
  return AThis.O;
}

// Checked access that raises a list index error when the array has become shorter than the caller
// assumed. The result is a reference into Items, so copy it before anything that may change the
// array, such as a script callback.
const TjsValue& JsItem(TjsObject* A, size_t I) {
  if (I >= A->Items->size()) RaiseListIndexError(static_cast<int64_t>(I));
  return (*A->Items)[I];
}

// Creates the constructor function and publishes it as a global. Without AProto the function gets
// no "prototype" property from here; the derived error kinds use that.
TjsObject* TjsEngine::NewConstructor(const std::u16string& AName, TjsNative ANative, int32_t ALength, TjsObject* AProto) {
  TjsObject* f = NewFunction(AName, std::move(ANative), ALength);
  if (AProto) f->Put(u"prototype", TjsValue::Obj(AProto));
  SetGlobal(AName, TjsValue::Obj(f));
  return f;
}

// The prototypes come first because the installers below add methods to them and hand them to
// NewConstructor. FObjectProto and FGlobal are used as well but not created here, so they must
// exist before this runs.
void TjsEngine::InitBuiltins() {
  FFunctionProto = NewObject(u"Function");
  FArrayProto = NewObject(u"Array");
  FStringProto = NewObject(u"String");
  FNumberProto = NewObject(u"Number");
  FBoolProto = NewObject(u"Boolean");
  FDateProto = NewObject(u"Date");
  // The prototype carries the class name Date itself, so thisDate accepts it as This; the 0 gives
  // the getters a number to read there.
  FDateProto->Prim = TjsValue::Num(0);
  FRegExpProto = NewObject(u"RegExp");
  FErrorProto = NewObject(u"Error");
  // The install order is the key order scripts see.
  InitObjectBuiltins();
  InitArrayStringBuiltins();
  InitNumberBuiltins();
  InitGlobalBuiltins();
  InitMathDateBuiltins();
  InitRegExpBuiltins();
  InitErrorBuiltins();
  InitJsonBuiltins();
  InitConsoleBuiltins();
}

void TjsEngine::InitObjectBuiltins() {
  TjsEngine* E = this;
  JsAddNative(FObjectProto, u"toString", [](const TjsValue& T, const TArgs&) {
    if (T.Kind == jkObject) return Str(u"[object " + T.O->ClassName + u"]");
    return Str(T.ToStr());
  }, 0);
  // GetOwn needs somewhere to put the value, but only its result counts here. Values that are not
  // objects have no own properties and give false.
  JsAddNative(FObjectProto, u"hasOwnProperty", [](const TjsValue& T, const TArgs& A) {
    if (T.Kind != jkObject) return TjsValue::Bool(false);
    TjsValue v;
    return TjsValue::Bool(T.O->GetOwn(JsArg(A, 0).ToStr(), v));
  }, 1);
  JsAddNative(FObjectProto, u"valueOf", [](const TjsValue& T, const TArgs&) { return T; }, 0);

  // An object argument is handed back as the same object, not a copy. For anything else,
  // primitives included, the result is a new empty object.
  TjsObject* obj = NewConstructor(u"Object", [E](const TjsValue&, const TArgs& A) {
    if (!A.empty() && A[0].Kind == jkObject) return A[0];
    return TjsValue::Obj(E->NewObject(u"Object"));
  }, 1, FObjectProto);
  // A value that is not an object gives an empty array and no error. The work is charged from the
  // key count before the strings are turned into values.
  JsAddNative(obj, u"keys", [E](const TjsValue&, const TArgs& A) {
    TjsValue o = JsArg(A, 0);
    std::vector<TjsValue> items;
    if (o.Kind == jkObject) {
      std::vector<std::u16string> keys = o.O->Keys();
      E->Work(static_cast<int64_t>(keys.size()));
      items.reserve(keys.size());
      for (auto& k : keys) items.push_back(Str(std::move(k)));
    }
    return TjsValue::Obj(E->NewArray(items));
  }, 1);

  // The global exists so that scripts can reach the function prototype, but calling it raises a
  // TypeError: no code is built from text. The return type is spelled out because the body has no
  // return to deduce it from.
  NewConstructor(u"Function", [E](const TjsValue&, const TArgs&) -> TjsValue {
    E->Throw(u"Function() wird nicht unterstützt", u"TypeError");
  }, 0, FFunctionProto);
  JsAddNative(FFunctionProto, u"call", [E](const TjsValue& T, const TArgs& A) {
    // Drops the first argument, which becomes This of the call. The size test keeps begin() + 1
    // from being formed on an empty list.
    TArgs rest(A.size() > 1 ? A.begin() + 1 : A.end(), A.end());
    return E->Call(T, JsArg(A, 0), rest);
  }, 1);
  JsAddNative(FFunctionProto, u"apply", [E](const TjsValue& T, const TArgs& A) {
    TjsValue list = JsArg(A, 1);
    TArgs args;
    // The items are copied, so the called function can change the array without touching its own
    // arguments. Anything that is not an array counts as no arguments.
    if (list.Kind == jkObject && list.O->IsArray()) args = *list.O->Items;
    return E->Call(T, JsArg(A, 0), args);
  }, 2);
}

void TjsEngine::InitArrayStringBuiltins() {
  TjsEngine* E = this;
  // A single number is a length, anything else is a list of items: Array(3) has three slots, while
  // Array("3") and Array(1, 2) hold what was passed. A length of 0 or less gives an empty array.
  TjsObject* arr = NewConstructor(u"Array", [E](const TjsValue&, const TArgs& A) {
    if (A.size() == 1 && A[0].Kind == jkNumber) {
      TjsObject* a = E->NewArray({});
      int32_t n = A[0].ToInt32();
      if (n > 0) a->SetItemCount(static_cast<size_t>(n));
      return TjsValue::Obj(a);
    }
    return TjsValue::Obj(E->NewArray(A));
  }, 1, FArrayProto);
  JsAddNative(arr, u"isArray", [](const TjsValue&, const TArgs& A) {
    TjsValue v = JsArg(A, 0);
    return TjsValue::Bool(v.Kind == jkObject && v.O->IsArray());
  }, 1);

  TjsObject* P = FArrayProto;
  JsAddNative(P, u"push", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    for (const TjsValue& v : A) a->PushItem(v);
    return Num(static_cast<double>(a->Items->size()));
  }, 1);
  JsAddNative(P, u"pop", [E](const TjsValue& T, const TArgs&) {
    TjsObject* a = JsThisArray(E, T);
    if (a->Items->empty()) return TjsValue();
    TjsValue v = a->Items->back();
    a->SetItemCount(a->Items->size() - 1);
    return v;
  }, 0);
  JsAddNative(P, u"shift", [E](const TjsValue& T, const TArgs&) {
    TjsObject* a = JsThisArray(E, T);
    if (a->Items->empty()) return TjsValue();
    // Erasing the front moves every remaining item, so the cost follows the length and is charged
    // as work.
    E->Work(static_cast<int64_t>(a->Items->size()));
    TjsValue v = a->Items->front();
    a->Items->erase(a->Items->begin());
    E->Release(kItemBytes + TjsEngine::ValueBytes(v));
    return v;
  }, 0);
  JsAddNative(P, u"unshift", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    E->Work(static_cast<int64_t>(a->Items->size() + A.size()));
    int64_t bytes = 0;
    for (const TjsValue& v : A) bytes += kItemBytes + TjsEngine::ValueBytes(v);
    // The charge comes before the insert, so a charge that is refused leaves the array as it was.
    E->Charge(bytes);
    a->Items->insert(a->Items->begin(), A.begin(), A.end());
    return Num(static_cast<double>(a->Items->size()));
  }, 1);
  // Null and undefined items contribute nothing but keep their separators: [1, null, 3] gives
  // "1,,3". The item is copied and the size read again on each pass, and the length is checked
  // after each item so that growth stops early.
  JsAddNative(P, u"join", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    TjsValue s = JsArg(A, 0);
    std::u16string sep = s.IsUndef() ? u"," : s.ToStr();
    std::u16string r;
    for (size_t i = 0; i < a->Items->size(); ++i) {
      E->Work(1);
      if (i) r += sep;
      TjsValue item = (*a->Items)[i];
      if (!item.IsNullish()) r += item.ToStr();
      E->CheckStringLength(r.size());
    }
    return Str(std::move(r));
  }, 1);
  JsAddNative(P, u"toString", [](const TjsValue& T, const TArgs&) { return Str(T.ToStr()); }, 0);
  // Compares with strict equality from the start index on. A start behind the last item gives -1
  // before the sign is looked at; a negative start raises a list index error and does not count
  // from the end.
  JsAddNative(P, u"indexOf", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    int64_t start = JsArgInt(JsArg(A, 1), 0);
    int64_t count = static_cast<int64_t>(a->Items->size());
    if (start > count - 1) return Num(-1);
    if (start < 0) RaiseListIndexError(start);
    TjsValue v = JsArg(A, 0);
    E->Work(count - start);
    for (int64_t i = start; i < count; ++i)
      if (JsStrictEquals((*a->Items)[static_cast<size_t>(i)], v)) return Num(static_cast<double>(i));
    return Num(-1);
  }, 1);
  JsAddNative(P, u"slice", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    int64_t count = static_cast<int64_t>(a->Items->size());
    int64_t b = FromEnd(JsArgInt(JsArg(A, 0), 0), count);
    // The default for a missing end is the item count, capped because JsArgInt takes an int32. On
    // five items slice(-2) gives b = 3 and e = 5; a range that is empty or reversed leaves r
    // empty.
    int64_t e = FromEnd(JsArgInt(JsArg(A, 1), static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX))), count);
    std::vector<TjsValue> r;
    if (b < e) r.assign(a->Items->begin() + b, a->Items->begin() + e);
    E->Work(static_cast<int64_t>(r.size()));
    return TjsValue::Obj(E->NewArray(r));
  }, 2);
  // Removes a range, puts the further arguments in its place and returns what was removed. On [a,
  // b, c, d], splice(1, 2, x) has start 1 and del 2, returns [b, c] and leaves [a, x, d].
  JsAddNative(P, u"splice", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    int64_t count = static_cast<int64_t>(a->Items->size());
    int64_t start = FromEnd(JsArgInt(JsArg(A, 0), 0), count);
    int64_t del = JsArgInt(JsArg(A, 1), static_cast<int32_t>(count - start));
    // Bounds the count to what lies behind start, so that start + del stays within the array for
    // the iterators below.
    del = std::max<int64_t>(0, std::min(del, count - start));
    E->Work(count + static_cast<int64_t>(A.size()));
    std::vector<TjsValue> removed(a->Items->begin() + start, a->Items->begin() + start + del);
    // The result is built from copies while the source is still whole; if it cannot be created,
    // the array has not changed.
    TjsObject* r = E->NewArray(removed);
    int64_t freed = 0;
    for (const TjsValue& v : removed) freed += kItemBytes + TjsEngine::ValueBytes(v);
    a->Items->erase(a->Items->begin() + start, a->Items->begin() + start + del);
    E->Release(freed);
    if (A.size() > 2) {
      int64_t bytes = 0;
      for (size_t i = 2; i < A.size(); ++i) bytes += kItemBytes + TjsEngine::ValueBytes(A[i]);
      E->Charge(bytes);
      a->Items->insert(a->Items->begin() + start, A.begin() + 2, A.end());
    }
    return TjsValue::Obj(r);
  }, 2);
  JsAddNative(P, u"concat", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    std::vector<TjsValue> r = *a->Items;
    for (const TjsValue& v : A) {
      // Array arguments are opened one level deep: [1].concat([2, [3]]) gives [1, 2, [3]]. The
      // array in This is only read.
      if (v.Kind == jkObject && v.O->IsArray()) r.insert(r.end(), v.O->Items->begin(), v.O->Items->end());
      else r.push_back(v);
    }
    E->Work(static_cast<int64_t>(r.size()));
    return TjsValue::Obj(E->NewArray(r));
  }, 1);
  JsAddNative(P, u"reverse", [E](const TjsValue& T, const TArgs&) {
    TjsObject* a = JsThisArray(E, T);
    E->Work(static_cast<int64_t>(a->Items->size()));
    std::reverse(a->Items->begin(), a->Items->end());
    return T;
  }, 0);
  JsAddNative(P, u"sort", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    TjsValue cmp = JsArg(A, 0);
    std::vector<TjsValue> items = *a->Items;
    const size_t n = items.size();
    // Insertion sort on a copy: stable, and the array stays as it was when a comparator fails.
    if (cmp.Kind == jkObject) {
      for (size_t i = 1; i < n; ++i) {
        TjsValue x = items[i];
        size_t j = i;
        while (j > 0) {
          E->Work(1);
          // x moves left only on a result below 0. Zero and NaN both end the loop, which keeps
          // equal items in order and stops a comparator that returns no number from moving
          // anything.
          if (!(E->Call(cmp, TjsValue(), {x, items[j - 1]}).ToNumber() < 0)) break;
          items[j] = items[j - 1];
          --j;
        }
        items[j] = x;
      }
    } else {
      // Without a comparator each item is turned into text once, up front, and the texts are
      // compared by code unit. So 10 sorts before 9.
      std::vector<std::pair<std::u16string, TjsValue>> keyed;
      keyed.reserve(n);
      for (const TjsValue& v : items) keyed.emplace_back(v.ToStr(), v);
      for (size_t i = 1; i < n; ++i) {
        auto x = std::move(keyed[i]);
        size_t j = i;
        while (j > 0) {
          E->Work(1);
          if (!(x.first < keyed[j - 1].first)) break;
          keyed[j] = std::move(keyed[j - 1]);
          --j;
        }
        keyed[j] = std::move(x);
      }
      for (size_t i = 0; i < n; ++i) items[i] = std::move(keyed[i].second);
    }
    // Reached only after every comparison has succeeded. The sorted copy then replaces the
    // content, including anything a comparator did to the array meanwhile.
    a->SetItemCount(0);
    for (const TjsValue& v : items) a->PushItem(v);
    return T;
  }, 1);

  // forEach, map, filter: the count is taken once; a shortened array fails on the next read.
  auto each = [E](const TjsValue& T, const TArgs& A, const std::function<void(size_t, const TjsValue&, const TjsValue&)>& AOn) {
    TjsObject* a = JsThisArray(E, T);
    TjsValue cb = JsArg(A, 0), self = JsArg(A, 1);
    size_t count = a->Items->size();
    for (size_t i = 0; i < count; ++i) {
      TjsValue item = JsItem(a, i);
      TjsValue r = E->Call(cb, self, {item, Num(static_cast<double>(i)), T});
      AOn(i, r, T);
    }
  };
  JsAddNative(P, u"forEach", [each](const TjsValue& T, const TArgs& A) {
    each(T, A, [](size_t, const TjsValue&, const TjsValue&) {});
    return TjsValue();
  }, 1);
  JsAddNative(P, u"map", [E, each](const TjsValue& T, const TArgs& A) {
    TjsObject* r = E->NewArray({});
    each(T, A, [r](size_t, const TjsValue& v, const TjsValue&) { r->PushItem(v); });
    return TjsValue::Obj(r);
  }, 1);
  JsAddNative(P, u"filter", [E, each](const TjsValue& T, const TArgs& A) {
    TjsObject* r = E->NewArray({});
    // The item is read again from the source after the callback has run. A value the callback
    // changed is kept in its new form, and one it cut off raises the list index error.
    each(T, A, [r](size_t i, const TjsValue& v, const TjsValue& AThis) {
      if (v.ToBool()) r->PushItem(JsItem(AThis.O, i));
    });
    return TjsValue::Obj(r);
  }, 1);
  JsAddNative(P, u"reduce", [E](const TjsValue& T, const TArgs& A) {
    TjsObject* a = JsThisArray(E, T);
    TjsValue cb = JsArg(A, 0);
    size_t count = a->Items->size(), i = 0;
    TjsValue acc;
    // Tests the argument count so that an explicit undefined still serves as start value. Without
    // one, item 0 starts and the loop begins at 1: adding up [1, 2, 3] goes 1, 3, 6. A single item
    // is then returned without a call.
    if (A.size() < 2) {
      if (count == 0) E->Throw(u"reduce ohne Startwert", u"TypeError");
      acc = JsItem(a, 0);
      i = 1;
    } else {
      acc = A[1];
    }
    for (; i < count; ++i) {
      TjsValue item = JsItem(a, i);
      acc = E->Call(cb, TjsValue(), {acc, item, Num(static_cast<double>(i)), T});
    }
    return acc;
  }, 1);

  TjsObject* str = NewConstructor(u"String", [](const TjsValue&, const TArgs& A) {
    // Tests for no arguments instead of using JsArg, so that String() gives an empty text and not
    // the text of undefined.
    return Str(A.empty() ? std::u16string() : A[0].ToStr());
  }, 1, FStringProto);
  JsAddNative(str, u"fromCharCode", [E](const TjsValue&, const TArgs& A) {
    std::u16string r;
    E->CheckStringLength(A.size());
    // Keeps the low 16 bits of each number: 65601 is 0x10041 and gives "A".
    for (const TjsValue& v : A) r += static_cast<char16_t>(static_cast<uint32_t>(v.ToInt32()) & 0xFFFF);
    return Str(std::move(r));
  }, 1);
  // From here on P is the String prototype; the helpers of the Array part no longer apply to it.
  P = FStringProto;
  JsAddNative(P, u"toString", [](const TjsValue& T, const TArgs&) { return Str(T.ToStr()); }, 0);
  JsAddNative(P, u"valueOf", [](const TjsValue& T, const TArgs&) { return Str(T.ToStr()); }, 0);
  JsAddNative(P, u"charAt", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    int32_t i = JsArgInt(JsArg(A, 0), 0);
    if (i < 0 || static_cast<size_t>(i) >= s.size()) return Str(u"");
    return Str(std::u16string(1, s[static_cast<size_t>(i)]));
  }, 1);
  JsAddNative(P, u"charCodeAt", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    int32_t i = JsArgInt(JsArg(A, 0), 0);
    if (i < 0 || static_cast<size_t>(i) >= s.size()) return Num(std::numeric_limits<double>::quiet_NaN());
    return Num(s[static_cast<size_t>(i)]);
  }, 1);
  JsAddNative(P, u"indexOf", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr(), t = JsArg(A, 0).ToStr();
    int32_t start = JsArgInt(JsArg(A, 1), 0);
    if (t.empty() || start < 0 || static_cast<size_t>(start) >= s.size()) return Num(-1);
    size_t p = JsFind(s, t, static_cast<size_t>(start));
    return Num(p == std::u16string::npos ? -1 : static_cast<double>(p));
  }, 1);
  JsAddNative(P, u"lastIndexOf", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr(), t = JsArg(A, 0).ToStr();
    // Answered here because JsFind, and so JsFindLast, reports an empty text as not found.
    if (t.empty()) return Num(static_cast<double>(s.size()));
    size_t p = JsFindLast(s, t);
    return Num(p == std::u16string::npos ? -1 : static_cast<double>(p));
  }, 1);
  // Both ends are clamped to 0..len and swapped if reversed: "hello".substring(4, 1) gives "ell".
  // A negative position counts as 0, unlike in slice.
  JsAddNative(P, u"substring", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    int64_t len = static_cast<int64_t>(s.size());
    int64_t a = std::clamp<int64_t>(JsArgInt(JsArg(A, 0), 0), 0, len);
    int64_t b = std::clamp<int64_t>(JsArgInt(JsArg(A, 1), static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX))), 0, len);
    if (b < a) std::swap(a, b);
    return Str(s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  }, 2);
  // The second argument is a count, not an end: "hello".substr(-3, 2) starts at 2 and gives "ll".
  // The default count may be negative when start lies behind the text, and the max turns it into
  // 0.
  JsAddNative(P, u"substr", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    int64_t len = static_cast<int64_t>(s.size());
    int64_t start = JsArgInt(JsArg(A, 0), 0);
    if (start < 0) start = std::max<int64_t>(0, len + start);
    int64_t count = std::max<int64_t>(0, JsArgInt(JsArg(A, 1), static_cast<int32_t>(std::clamp<int64_t>(len - start, -INT32_MAX, INT32_MAX))));
    // std::u16string::substr throws when the start lies beyond the end, so this test must come
    // first. A count that is too large is cut by substr itself.
    if (start >= len) return Str(u"");
    return Str(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
  }, 2);
  // Negative positions count from the end and the ends are not swapped: "hello".slice(-3, -1)
  // covers 2 to 4 and gives "ll", while slice(4, 1) is empty.
  JsAddNative(P, u"slice", [](const TjsValue& T, const TArgs& A) {
    std::u16string s = T.ToStr();
    int64_t len = static_cast<int64_t>(s.size());
    int64_t a = FromEnd(JsArgInt(JsArg(A, 0), 0), len);
    int64_t b = FromEnd(JsArgInt(JsArg(A, 1), static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX))), len);
    if (a >= b) return Str(u"");
    return Str(s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  }, 2);
  JsAddNative(P, u"toUpperCase", [E](const TjsValue& T, const TArgs&) {
    std::u16string r = CaseMap(T.ToStr(), true);
    E->CheckStringLength(r.size());
    return Str(std::move(r));
  }, 0);
  JsAddNative(P, u"toLowerCase", [E](const TjsValue& T, const TArgs&) {
    std::u16string r = CaseMap(T.ToStr(), false);
    E->CheckStringLength(r.size());
    return Str(std::move(r));
  }, 0);
  JsAddNative(P, u"trim", [](const TjsValue& T, const TArgs&) { return Str(TrimControl(T.ToStr())); }, 0);
  JsAddNative(P, u"concat", [E](const TjsValue& T, const TArgs& A) {
    std::u16string r = T.ToStr();
    for (const TjsValue& v : A) {
      r += v.ToStr();
      // Checked after every piece, so a long argument list cannot build up an oversized string
      // first.
      E->CheckStringLength(r.size());
    }
    return Str(std::move(r));
  }, 1);
  JsAddPatternMethods(this, FStringProto);
}

void TjsEngine::InitGlobalBuiltins() {
  TjsEngine* E = this;
  NewConstructor(u"Boolean", [](const TjsValue&, const TArgs& A) { return TjsValue::Bool(JsArg(A, 0).ToBool()); }, 1, FBoolProto);
  JsAddNative(FBoolProto, u"toString", [](const TjsValue& T, const TArgs&) { return Str(T.ToStr()); }, 0);
  JsAddNative(FGlobal, u"parseInt", [](const TjsValue&, const TArgs& A) {
    std::u16string t = JsArg(A, 0).ToStr();
    return Num(ParseInt(t, JsArgInt(JsArg(A, 1), 0)));
  }, 2);
  JsAddNative(FGlobal, u"parseFloat", [](const TjsValue&, const TArgs& A) { return Num(ParseFloat(JsArg(A, 0).ToStr())); }, 1);
  JsAddNative(FGlobal, u"isNaN", [](const TjsValue&, const TArgs& A) { return TjsValue::Bool(std::isnan(JsArg(A, 0).ToNumber())); }, 1);
  JsAddNative(FGlobal, u"isFinite", [](const TjsValue&, const TArgs& A) { return TjsValue::Bool(std::isfinite(JsArg(A, 0).ToNumber())); }, 1);
  JsAddNative(FGlobal, u"escape", [E](const TjsValue&, const TArgs& A) {
    std::u16string r = Escape(JsArg(A, 0).ToStr());
    E->CheckStringLength(r.size());
    return Str(std::move(r));
  }, 1);
  SetGlobal(u"NaN", Num(std::numeric_limits<double>::quiet_NaN()));
  SetGlobal(u"Infinity", Num(std::numeric_limits<double>::infinity()));
  SetGlobal(u"undefined", TjsValue());
}

void TjsEngine::InitErrorBuiltins() {
  TjsEngine* E = this;
  NewConstructor(u"Error", [E](const TjsValue&, const TArgs& A) { return E->NewError(JsArg(A, 0).ToStr(), u"Error"); }, 1, FErrorProto);
    FErrorProto->Put(u"name", Str(u"Error"));
    JsAddNative(FErrorProto, u"toString", [](const TjsValue& T, const TArgs&) { return Str(T.ToStr()); }, 0);
    // These kinds get no prototype of their own. The name is copied into each lambda because the
    // loop variable is gone by the time a script calls the constructor.
    for (const char16_t* kind : {u"TypeError", u"RangeError", u"SyntaxError", u"ReferenceError"}) {
      std::u16string name(kind);
      NewConstructor(name, [E, name](const TjsValue&, const TArgs& A) { return E->NewError(JsArg(A, 0).ToStr(), name); }, 1, nullptr);
    }
}

void TjsEngine::InitConsoleBuiltins() {
  TjsEngine* E = this;
  TjsObject* con = NewObject(u"console");
  SetGlobal(u"console", TjsValue::Obj(con));
  TjsObject* println = JsAddNative(con, u"println", [E](const TjsValue&, const TArgs& A) {
    std::u16string s = JsArg(A, 0).ToStr();
    // Checks the whole collected output including the new line break before anything is appended,
    // so a refused line leaves FOutput without a partial one.
    E->CheckStringLength(E->FOutput.size() + s.size() + 1);
    E->FOutput += s;
    E->FOutput += u'\n';
    return TjsValue();
  }, 1);
  // log and println are the same function object, so they share the one output buffer.
  con->Put(u"log", TjsValue::Obj(println));
  // show and clear exist only so that scripts calling them run on; clear leaves FOutput as it is.
  JsAddNative(con, u"show", [](const TjsValue&, const TArgs&) { return TjsValue(); }, 0);
  JsAddNative(con, u"clear", [](const TjsValue&, const TArgs&) { return TjsValue(); }, 0);
}
