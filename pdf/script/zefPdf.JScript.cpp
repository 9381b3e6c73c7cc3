// Form JavaScript: values, objects, number text and the engine.
#include "pdf/script/zefPdf.JScript.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Rough heap cost of what the engine keeps for its whole life.
constexpr int64_t kObjectBytes = 192;
constexpr int64_t kPropBytes = 64;
constexpr int64_t kValueItemBytes = sizeof(TjsValue);

// Widens byte by byte, so only 7-bit text comes through unchanged.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// A canonical array index: decimal digits without sign or leading zero, below 2^31.
bool ArrayIndex(const std::u16string& s, size_t& out) {
  // Ten digits is the length of 2147483647, so v stays far inside 64 bits and the exact limit is
  // checked after the loop: "2147483648" passes here and fails there. A name such as "01" is no
  // index and is treated as an ordinary property.
  if (s.empty() || s.size() > 10) return false;
  if (s.size() > 1 && s[0] == u'0') return false;
  uint64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (v > 2147483647u) return false;
  out = static_cast<size_t>(v);
  return true;
}

// Checks the whole text before std::from_chars sees it, because that function stops quietly at the
// first character it can't use and also accepts words such as "inf". "5.", ".5" and "1e+3" pass;
// ".", "1e" and "1.2.3" don't.
bool IsDecimalShape(const std::u16string& t) {
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
  size_t digits = 0, points = 0;
  for (; i < n && ((t[i] >= u'0' && t[i] <= u'9') || t[i] == u'.'); ++i) {
    if (t[i] == u'.') ++points;
    else ++digits;
  }
  if (digits == 0 || points > 1) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    size_t ed = 0;
    for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i) ++ed;
    if (ed == 0) return false;
  }
  return i == n;
}

}  // namespace

// ---- number text ----

double JsStrToNum(const std::u16string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && AText[b] <= 0x20) ++b;
  while (e > b && AText[e - 1] <= 0x20) --e;
  std::u16string t = AText.substr(b, e - b);
  // Blank text converts to 0, not NaN.
  if (t.empty()) return 0;
  if (t == u"Infinity" || t == u"+Infinity") return std::numeric_limits<double>::infinity();
  if (t == u"-Infinity") return -std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A sign is not accepted before 0x: "-0x10" ends up in IsDecimalShape, which rejects the x, and
  // gives NaN.
  if (t.size() >= 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
    if (t.size() == 2) return nan;
    double v = 0;
    uint64_t u = 0;
    size_t digits = 0;
    for (size_t i = 2; i < t.size(); ++i) {
      char16_t c = t[i];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return nan;
      // The first 16 digits fit exactly into u. At the 16th digit v takes over that value, and
      // further digits go on in v: a 1 followed by 16 zeros has u = v = 2^60 after 16 digits and v
      // = 2^64 after the 17th.
      if (digits < 16) u = u * 16 + d;
      else v = v * 16 + d;  // beyond 64 bits the value is only approximate
      if (digits == 15) v = static_cast<double>(u);
      ++digits;
    }
    return digits <= 16 ? static_cast<double>(u) : v;
  }
  if (!IsDecimalShape(t)) return nan;
  // Narrowing loses nothing, since IsDecimalShape has let only ASCII characters through.
  std::string a(t.begin(), t.end());
  const char* p = a.data();
  // std::from_chars accepts a leading minus but not a plus.
  if (*p == '+') ++p;
  double v = 0;
  auto r = std::from_chars(p, a.data() + a.size(), v, std::chars_format::general);
  // In this case from_chars leaves v untouched, so the result has to be chosen here.
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: infinity for a large value, zero for a tiny one.
    size_t ep = a.find_first_of("eE");
    // The search for a minus starts at the exponent, so the sign of the number itself doesn't
    // count: "-1e400" becomes minus infinity, "1e-400" becomes 0.
    bool tiny = ep != std::string::npos && a.find('-', ep) != std::string::npos;
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (a[0] == '-') v = -v;
  }
  return v;
}

// ---- values ----

TjsValue TjsValue::Null() {
  TjsValue v;
  v.Kind = jkNull;
  return v;
}
TjsValue TjsValue::Num(double x) {
  TjsValue v;
  v.Kind = jkNumber;
  v.N = x;
  return v;
}
TjsValue TjsValue::Str(std::u16string x) {
  TjsValue v;
  v.Kind = jkString;
  v.S = std::move(x);
  return v;
}
TjsValue TjsValue::Bool(bool x) {
  TjsValue v;
  v.Kind = jkBool;
  v.B = x;
  return v;
}
// A null pointer turns into the script value null, so an object value made here has a usable O.
// The conversions below dereference O without a check and rely on that.
TjsValue TjsValue::Obj(TjsObject* x) {
  if (!x) return Null();
  TjsValue v;
  v.Kind = jkObject;
  v.O = x;
  return v;
}

// Dates give their stored milliseconds and arrays depend on their length: [] is 0, ["7"] is 7,
// [1,2] is NaN. Other objects are converted through their text.
double TjsValue::ToNumber() const {
  switch (Kind) {
    case jkUndefined: return std::numeric_limits<double>::quiet_NaN();
    case jkNull: return 0;
    case jkBool: return B ? 1 : 0;
    case jkNumber: return N;
    case jkString: return JsStrToNum(S);
    case jkObject: break;
  }
  if (O->ClassName == u"Date") return O->Prim.ToNumber();
  if (O->IsArray()) {
    if (O->Items->empty()) return 0;
    if (O->Items->size() > 1) return std::numeric_limits<double>::quiet_NaN();
    // An array holding itself reads as empty text, as in ToStr.
    if (O->Engine && O->Engine->Converting(O)) return 0;
    // A copy, because converting the element may run a script's toString that resizes this array
    // and moves its storage.
    TjsValue first = (*O->Items)[0];
    if (!O->Engine) return first.ToNumber();
    // The nest comes before the push: if it throws, nothing is left on FConverting. TPop then
    // removes the entry on return and on exception alike.
    TjsEngine::TNest nest(O->Engine);
    O->Engine->FConverting.push_back(O);
    struct TPop {
      TjsEngine* E;
      ~TPop() { E->FConverting.pop_back(); }
    } pop{O->Engine};
    return first.ToNumber();
  }
  return JsStrToNum(ToStr());
}

namespace {

std::u16string DateText(double ms) {
  // The limit is the ECMAScript time range, 8.64e15 ms either side of 1970. NaN is caught here
  // too, before the cast to time_t, which couldn't represent it.
  if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return u"Invalid Date";
  // The second that holds the instant, also before 1970.
  time_t secs = static_cast<time_t>(std::floor(ms / 1000));
  std::tm tm{};
  // The text shows the local time zone of the process and doesn't name the zone.
  localtime_r(&secs, &tm);
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s = Format("%s %s %.2d %.4d %.2d:%.2d:%.2d",
                         {kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec});
  return Ascii(s.c_str());
}

}  // namespace

// Turns a value into script text. Arrays join their items with commas and leave null and undefined
// empty, so [1,null,[2,3]] gives "1,,2,3". Converting an object may run script code through its
// toString, so callers must expect exceptions and changed objects.
std::u16string TjsValue::ToStr() const {
  switch (Kind) {
    case jkUndefined: return u"undefined";
    case jkNull: return u"null";
    case jkBool: return B ? u"true" : u"false";
    case jkNumber: return JsNumToStr(N);
    case jkString: return S;
    case jkObject: break;
  }
  TjsEngine* eng = O->Engine;
  if (O->IsArray()) {
    // An array met again inside its own conversion gives empty text.
    if (eng && eng->Converting(O)) return u"";
    // Held by pointer because an object without an engine has no depth to count. It is declared
    // before pop, so the FConverting entry goes first and the depth count after it.
    std::unique_ptr<TjsEngine::TNest> nest;
    if (eng) {
      nest = std::make_unique<TjsEngine::TNest>(eng);
      eng->FConverting.push_back(O);
    }
    struct TPop {
      TjsEngine* E;
      ~TPop() {
        if (E) E->FConverting.pop_back();
      }
    } pop{eng};
    std::u16string r;
    // The size is read again in each round and the item is copied, since an item's own toString
    // may shrink or grow this array meanwhile.
    for (size_t i = 0; i < O->Items->size(); ++i) {
      if (i) r += u',';
      const TjsValue item = (*O->Items)[i];
      if (!item.IsNullish()) r += item.ToStr();
      // Checked after each item, so the conversion stops at the first one that takes the text past
      // the limit.
      if (eng) eng->CheckStringLength(r.size());
    }
    return r;
  }
  if (O->ClassName == u"Date") return DateText(O->Prim.ToNumber());
  if (O->ClassName == u"RegExp") return u"/" + O->Prim.S + u"/" + O->Flags;
  if (O->ClassName == u"Error") return O->Get(u"name").ToStr() + u": " + O->Get(u"message").ToStr();
  if (O->IsCallable()) return u"function () { [native code] }";
  if (eng && O->Has(u"toString")) {
    TjsValue fn = O->Get(u"toString");
    if (fn.Kind == jkObject) {
      TjsValue base = eng->FObjectProto->Get(u"toString");
      // Compares function identity: an object that merely inherits the base toString gets the
      // fixed text at the end without a call. Only a replaced toString is run.
      if (!(base.Kind == jkObject && base.O == fn.O)) {
        TjsEngine::TNest nest(eng);
        // The result goes through ToStr again, so a toString that returns another object is
        // converted in turn.
        return eng->Call(fn, *this, {}).ToStr();
      }
    }
  }
  return u"[object " + O->ClassName + u"]";
}

bool TjsValue::ToBool() const {
  switch (Kind) {
    case jkUndefined:
    case jkNull: return false;
    case jkBool: return B;
    // Both zeros and NaN are false. Strings go by length alone, so "0" is true.
    case jkNumber: return !(N == 0 || std::isnan(N));
    case jkString: return !S.empty();
    case jkObject: return true;
  }
  return false;
}

// Wraps modulo 2^32 into the signed range, as the bit operators of the language expect. NaN and
// the infinities give 0.
int32_t TjsValue::ToInt32() const {
  double d = Kind == jkNumber ? N : ToNumber();
  if (!std::isfinite(d)) return 0;
  double t = std::trunc(d);
  const double two32 = 4294967296.0;
  // The remainder keeps the sign of t and lies strictly between -2^32 and 2^32, so one correction
  // is enough: 4294967295 becomes -1 and -2147483649 becomes 2147483647. Without the folding the
  // cast could be out of range, which is undefined in C++.
  double r = t - two32 * std::trunc(t / two32);
  if (r >= 2147483648.0) r -= two32;
  else if (r < -2147483648.0) r += two32;
  return static_cast<int32_t>(r);
}

std::u16string TjsValue::TypeName() const {
  switch (Kind) {
    case jkUndefined: return u"undefined";
    // The typeof operator of the language reports null as "object".
    case jkNull: return u"object";
    case jkBool: return u"boolean";
    case jkNumber: return u"number";
    case jkString: return u"string";
    case jkObject: return O->IsCallable() ? u"function" : u"object";
  }
  return u"undefined";
}

// ---- objects ----

TjsObject::TjsObject(TjsEngine* AEngine, TjsObject* AProto, std::u16string AClass)
    : Engine(AEngine), Proto(AProto), ClassName(std::move(AClass)) {}

TjsObject::~TjsObject() = default;

// Looks at this object only, in a fixed order: the OnGet hook, then array length and items, then
// FProps. The hook can therefore hide anything stored under the same name.
bool TjsObject::GetOwn(const std::u16string& AName, TjsValue& AValue) {
  if (OnGet && OnGet(AName, AValue)) return true;
  if (Items) {
    if (AName == u"length") {
      AValue = TjsValue::Num(static_cast<double>(Items->size()));
      return true;
    }
    size_t i;
    if (ArrayIndex(AName, i)) {
      if (i < Items->size()) {
        AValue = (*Items)[i];
        return true;
      }
      // An index past the end counts as missing, so Get goes on to the prototype. The value is
      // reset because a hook that declined may have written to it.
      AValue = TjsValue();
      return false;
    }
  }
  auto it = FProps.find(AName);
  if (it == FProps.end()) return false;
  AValue = it->second;
  return true;
}

TjsValue TjsObject::Get(const std::u16string& AName) {
  TjsValue v;
  // Prototype chains are built by scripts: a cycle is possible through "prototype"
  // objects only when the host links them, so the walk is bounded anyway.
  int guard = 0;
  for (TjsObject* o = this; o && guard < 100000; o = o->Proto, ++guard)
    if (o->GetOwn(AName, v)) return v;
  // A new value instead of v, which may hold what a declining hook left behind.
  return TjsValue();
}

// Does a full read, so OnGet hooks run here as well. A property that exists with the value
// undefined counts as present.
bool TjsObject::Has(const std::u16string& AName) {
  TjsValue v;
  int guard = 0;
  for (TjsObject* o = this; o && guard < 100000; o = o->Proto, ++guard)
    if (o->GetOwn(AName, v)) return true;
  return false;
}

// Writes to this object and never to its prototype, so a name inherited so far is shadowed by a
// property of its own. OnSet may take the write over by returning true.
void TjsObject::Put(const std::u16string& AName, const TjsValue& AValue) {
  if (OnSet && OnSet(AName, AValue)) return;
  if (Items) {
    if (AName == u"length") {
      double n = std::trunc(AValue.ToNumber());
      // The condition is negated so that NaN fails it as well. Fractions were cut off before: 3.7
      // sets the length 3.
      if (!(n >= 0 && n <= 4294967295.0)) Engine->Throw(u"Ungültige Arraylänge", u"RangeError");
      SetItemCount(static_cast<size_t>(n));
      return;
    }
    size_t i;
    if (ArrayIndex(AName, i)) {
      SetItem(i, AValue);
      return;
    }
  }
  auto it = FProps.find(AName);
  if (it == FProps.end()) {
    // The name is charged at four bytes per character because it is kept twice, in FProps and in
    // FKeys, at two bytes each. Charging comes first: if it throws, neither container has changed
    // and they still match.
    if (Engine) Engine->Charge(kPropBytes + int64_t(AName.size()) * 4 + TjsEngine::ValueBytes(AValue));
    FProps.emplace(AName, AValue);
    FKeys.push_back(AName);
  } else {
    if (Engine) {
      // The new value is charged before the old one is released, so a refused charge leaves the
      // old value and the balance intact. For that moment the budget must have room for both.
      Engine->Charge(TjsEngine::ValueBytes(AValue));
      Engine->Release(TjsEngine::ValueBytes(it->second));
    }
    it->second = AValue;
  }
}

// Removes only entries of FProps; array items and length are not affected. The amount released
// must mirror the one charged in Put, or the balance drifts.
void TjsObject::Delete(const std::u16string& AName) {
  auto it = FProps.find(AName);
  if (it == FProps.end()) return;
  if (Engine) Engine->Release(kPropBytes + int64_t(AName.size()) * 4 + TjsEngine::ValueBytes(it->second));
  FProps.erase(it);
  FKeys.erase(std::find(FKeys.begin(), FKeys.end(), AName));
}

// Array indices come first, then the names in the order they were added. Overwriting keeps a
// name's place, while deleting and adding it again moves it to the end. The array length and names
// served only by OnGet are not listed.
std::vector<std::u16string> TjsObject::Keys() const {
  std::vector<std::u16string> r;
  if (Items) {
    r.reserve(Items->size() + FKeys.size());
    for (size_t i = 0; i < Items->size(); ++i) {
      std::string s = std::to_string(i);
      r.emplace_back(s.begin(), s.end());
    }
  }
  r.insert(r.end(), FKeys.begin(), FKeys.end());
  return r;
}

// Items must exist. Changes the length and the memory balance together; shrinking drops the items
// at the end.
void TjsObject::SetItemCount(size_t ACount) {
  size_t n = Items->size();
  if (ACount > n) {
    // Charged before the resize, so a huge length set by a script ends in a script error instead
    // of a huge allocation.
    if (Engine) Engine->Charge(int64_t(ACount - n) * kValueItemBytes);
    Items->resize(ACount);
  } else {
    if (Engine) {
      int64_t freed = 0;
      // Each dropped item gives back its slot and what its value was charged on top of that.
      for (size_t i = ACount; i < n; ++i) freed += kValueItemBytes + TjsEngine::ValueBytes((*Items)[i]);
      Engine->Release(freed);
    }
    Items->resize(ACount);
  }
}

void TjsObject::SetItem(size_t AIndex, const TjsValue& AValue) {
  // Writing past the end fills the gap with default values: index 5 in an array of two makes it
  // six long, and the four new slots are all charged.
  if (AIndex >= Items->size()) SetItemCount(AIndex + 1);
  // Taken only after the possible resize, which may move the storage.
  TjsValue& slot = (*Items)[AIndex];
  if (Engine) {
    Engine->Charge(TjsEngine::ValueBytes(AValue));
    Engine->Release(TjsEngine::ValueBytes(slot));
  }
  slot = AValue;
}

void TjsObject::PushItem(const TjsValue& AValue) { SetItem(Items->size(), AValue); }

// ---- exceptions ----

EjsThrow EjsThrow::CreateValue(const TjsValue& AValue) {
  // The exception carries the value itself and a UTF-8 text of it. For a value that is not an
  // Error, making the text may run a script's toString.
  std::u16string msg;
  if (AValue.Kind == jkObject && AValue.O->ClassName == u"Error")
    msg = AValue.O->Get(u"name").ToStr() + u": " + AValue.O->Get(u"message").ToStr();
  else
    msg = AValue.ToStr();
  return EjsThrow(Utf16ToUtf8(msg), AValue);
}

// The length is given because the text starts with a NUL character and would otherwise be read as
// empty.
const std::u16string JsConstructSentinel(u"\0new", 4);

// ---- engine ----

TjsEngine::TNest::TNest(TjsEngine* AEngine) : FEngine(AEngine) {
  // Checked before counting up: when a constructor throws, its destructor doesn't run, so FDepth
  // must still be unchanged here.
  if (FEngine->FDepth >= kMaxCallDepth || FEngine->StackExhausted()) FEngine->ThrowDepth();
  ++FEngine->FDepth;
}

bool TjsEngine::StackExhausted() const {
  // No base means that no Eval, Run, Compile or Call is active, and then the stack isn't limited.
  if (FStackBase == 0) return false;
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // Relies on a stack that grows towards lower addresses.
  return here < FStackBase && FStackBase - here > FStackLimit;
}

// Compares by identity, so two arrays with equal contents don't block each other.
bool TjsEngine::Converting(const TjsObject* O) const {
  return std::find(FConverting.begin(), FConverting.end(), O) != FConverting.end();
}

void TjsEngine::ThrowDepth() { Throw(u"Skript abgebrochen (zu tiefe Rekursion)", u"RangeError"); }

void TjsEngine::Charge(int64_t ABytes) {
  // A refused charge is not added, so a script that catches the error can still make smaller
  // allocations.
  if (FMemory + ABytes > FMaxMemory) Throw(u"Skript abgebrochen (zu viel Speicher)", u"RangeError");
  FMemory += ABytes;
}

void TjsEngine::Work(int64_t AUnits) {
  // Added before the check, unlike in Charge: once the limit is passed, further work throws again
  // until an outermost Eval or Run resets the count.
  FWork += AUnits;
  if (FWork > FMaxWork) Throw(u"Skript abgebrochen (zu viele Schritte)", u"RangeError");
}

void TjsEngine::CheckStringLength(size_t ALength) {
  // Counts UTF-16 units, not bytes.
  if (ALength > kMaxStringLength) Throw(u"Skript abgebrochen (zu viel Speicher)", u"RangeError");
}

// Marks one running Eval or Call; the outermost one owns the step budget and the stack base.
class TjsEngine::TActive {
 public:
  explicit TActive(TjsEngine* AEngine) : E(AEngine), FOuter(AEngine->FActive == 0) {
    if (FOuter) {
      E->FStackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      E->FStackLimit = kMaxStackBytes;
      const uintptr_t low = ThreadStackLow();
      // Allows at most half of what is left of the thread's stack: with 1 MB below the base the
      // limit is 512 KB or less. If the lower end is given as 0, kMaxStackBytes stands.
      if (low != 0 && E->FStackBase > low) E->FStackLimit = std::min(kMaxStackBytes, (E->FStackBase - low) / 2);
      // Only the outermost activation starts from zero. Nested ones keep counting, so recursion
      // that passes through host callbacks adds up too.
      E->FDepth = 0;
      E->FConverting.clear();
    }
    ++E->FActive;
  }
  ~TActive() {
    --E->FActive;
    // A base kept after the run would be measured against unrelated frames later on.
    if (FOuter) E->FStackBase = 0;
  }
  bool Outer() const { return FOuter; }

 private:
  TjsEngine* E;
  bool FOuter;
};

TjsEngine::TjsEngine() {
  // The root prototype is built by hand because NewObject already needs FObjectProto. Its own
  // prototype is null, which ends the lookup chains. The global object and scope follow, before
  // InitBuiltins runs.
  FObjects.push_back(std::make_unique<TjsObject>(this, nullptr, u"Object"));
  FObjectProto = FObjects.back().get();
  FGlobal = NewObject(u"global");
  FScopes.push_back(std::make_unique<TjsScope>(nullptr));
  FGlobalScope = FScopes.back().get();
  InitBuiltins();
}

TjsEngine::~TjsEngine() = default;

// FObjects owns the object and the caller gets a bare pointer, so objects may refer to each other
// in cycles without ownership trouble.
TjsObject* TjsEngine::NewObject(const std::u16string& AClass) {
  Charge(kObjectBytes);
  FObjects.push_back(std::make_unique<TjsObject>(this, FObjectProto, AClass));
  return FObjects.back().get();
}

TjsObject* TjsEngine::NewArray(const std::vector<TjsValue>& AItems) {
  int64_t bytes = int64_t(AItems.size()) * kValueItemBytes;
  for (const TjsValue& v : AItems) bytes += ValueBytes(v);
  // The items are charged before they are copied; NewObject adds the cost of the object itself.
  Charge(bytes);
  TjsObject* a = NewObject(u"Array");
  a->Proto = FArrayProto;
  a->Items = std::make_unique<std::vector<TjsValue>>(AItems);
  return a;
}

TjsObject* TjsEngine::NewFunction(const std::u16string& AName, TjsNative ANative, int32_t ALength) {
  TjsObject* f = NewObject(u"Function");
  f->Proto = FFunctionProto;
  f->Native = std::move(ANative);
  // Name and length are ordinary properties here: they are charged, appear in Keys and can be
  // overwritten.
  f->Put(u"name", TjsValue::Str(AName));
  f->Put(u"length", TjsValue::Num(ALength));
  return f;
}

TjsValue TjsEngine::NewError(const std::u16string& AMessage, const std::u16string& AName) {
  // The error of a spent budget must still be made, so it is not charged.
  FObjects.push_back(std::make_unique<TjsObject>(this, FErrorProto, u"Error"));
  TjsObject* e = FObjects.back().get();
  int64_t saved = FMaxMemory;
  // With the limit lifted the two Puts can't be refused. Otherwise a spent budget would make
  // Charge throw, which calls NewError again, without end. The bytes are still added to the
  // balance.
  FMaxMemory = std::numeric_limits<int64_t>::max();
  e->Put(u"message", TjsValue::Str(AMessage));
  e->Put(u"name", TjsValue::Str(AName));
  FMaxMemory = saved;
  return TjsValue::Obj(e);
}

TjsObject* TjsEngine::NewDate(double AMs) {
  TjsObject* d = NewObject(u"Date");
  d->Proto = FDateProto;
  // Milliseconds since 1970, as ToNumber and DateText read them; NaN stands for an invalid date.
  d->Prim = TjsValue::Num(AMs);
  return d;
}

// Never returns, which is why functions with a result may end in a call to it.
void TjsEngine::Throw(const std::u16string& AMessage, const std::u16string& AName) {
  throw EjsThrow::CreateValue(NewError(AMessage, AName));
}

TjsValue TjsEngine::Eval(const std::u16string& ACode) { return Eval(ACode, TjsValue::Obj(FGlobal)); }

TjsValue TjsEngine::Eval(const std::u16string& ACode, const TjsValue& AThis) {
  TActive active(this);
  // A script that runs while another one is running (a host callback) spends the
  // running script's budget; only the outermost evaluation starts afresh.
  if (active.Outer()) {
    FSteps = 0;
    FWork = 0;
  }
  TjsNode* prog;
  {
    // The parser is gone before the program runs, so the nodes must not depend on its lifetime.
    TjsParser parser(this, ACode);
    prog = parser.Program_();
  }
  TjsRunner runner(this);
  return runner.RunProgram(prog, AThis);
}

// Parses without running and leaves the step counters alone. The activation still puts the parser
// under the stack limit.
TjsNode* TjsEngine::Compile(const std::u16string& ACode) {
  TActive active(this);
  TjsParser parser(this, ACode);
  return parser.Program_();
}

// Runs a parsed program under the same budget rules as Eval.
TjsValue TjsEngine::Run(TjsNode* AProgram, const TjsValue& AThis) {
  TActive active(this);
  if (active.Outer()) {
    FSteps = 0;
    FWork = 0;
  }
  TjsRunner runner(this);
  return runner.RunProgram(AProgram, AThis);
}

TjsValue TjsEngine::Call(const TjsValue& AFunc, const TjsValue& AThis, const std::vector<TjsValue>& AArgs) {
  if (AFunc.Kind != jkObject || !AFunc.O->IsCallable()) Throw(u"Keine Funktion", u"TypeError");
  // Unlike Eval and Run, this doesn't reset FSteps and FWork even when it is outermost, so a
  // direct call from the host goes on from the counts of the last run.
  TActive active(this);
  TjsRunner runner(this);
  return runner.Invoke(AFunc.O, AThis, AArgs);
}

// Primitive values read straight from their shared prototype, without a wrapper object. Strings
// answer length and character positions first.
TjsValue TjsEngine::GetProp(const TjsValue& ABase, const std::u16string& AName) {
  switch (ABase.Kind) {
    case jkBool: return FBoolProto->Get(AName);
    case jkNumber: return FNumberProto->Get(AName);
    case jkString: {
      if (AName == u"length") return TjsValue::Num(static_cast<double>(ABase.S.size()));
      // Any optional sign and decimal digits index a string, "01" and "+1" too.
      if (!AName.empty() && AName.size() <= 12) {
        size_t i = 0;
        bool neg = false;
        if (AName[0] == u'+' || AName[0] == u'-') {
          neg = AName[0] == u'-';
          i = 1;
        }
        if (i < AName.size()) {
          // The name has at most 12 characters, so v can't overflow. A character that is no digit
          // clears ok, and v is then not used.
          int64_t v = 0;
          bool ok = true;
          for (; i < AName.size() && ok; ++i) {
            ok = AName[i] >= u'0' && AName[i] <= u'9';
            v = v * 10 + (AName[i] - u'0');
          }
          // "-0" still reads the first character; other negative positions fail the range check
          // and are looked up as names in the string prototype.
          if (neg) v = -v;
          if (ok && v >= 0 && v <= INT32_MAX && static_cast<size_t>(v) < ABase.S.size())
            return TjsValue::Str(std::u16string(1, ABase.S[static_cast<size_t>(v)]));
        }
      }
      return FStringProto->Get(AName);
    }
    case jkObject: return ABase.O->Get(AName);
    default: break;
  }
  // Only undefined and null get here, since the other kinds have returned.
  Throw(u"Eigenschaft \"" + AName + u"\" von " + ABase.ToStr() + u" kann nicht gelesen werden", u"TypeError");
}

// Writing a property on a number, string or boolean is silently ignored; only undefined and null
// raise an error.
void TjsEngine::SetProp(const TjsValue& ABase, const std::u16string& AName, const TjsValue& AValue) {
  if (ABase.Kind == jkObject) {
    ABase.O->Put(AName, AValue);
  } else if (ABase.IsNullish()) {
    Throw(u"Eigenschaft \"" + AName + u"\" von " + ABase.ToStr() + u" kann nicht gesetzt werden", u"TypeError");
  }
}

// Globals set by the host are plain properties of the global object, so its OnSet hook and the
// memory budget apply.
void TjsEngine::SetGlobal(const std::u16string& AName, const TjsValue& AValue) { FGlobal->Put(AName, AValue); }

// A missing name gives undefined, but the lookup also covers the prototype of the global object.
TjsValue TjsEngine::GetGlobal(const std::u16string& AName) { return FGlobal->Get(AName); }
