/*
 * Keeps the registry of names a host offers to scripts and carries values between script code and
 * host objects. The registry appends entries to one list per kind but checks every new name
 * against a shared name table, so a function and a constant can't have the same name. The bridge
 * half works on class tables: it looks a member up from the object's class towards its ancestors,
 * converts script values to boxed ones with FromValue, calls the registered accessor and turns the
 * result back with ToValue. Conversion and lookup errors are thrown without a position, while some
 * lookups return false so that the caller can choose the message.
 */
#include "pascalscript/zefPascalScript.Host.h"

#include <cmath>

#include "pascalscript/zefPascalScript.Lexer.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Linear search that returns the first match or -1. The position doubles as the index accepted by
// FunctionAt, VariableAt and ObjectAt.
template <typename T>
int32_t FindByName(const std::vector<T>& list, std::u16string_view name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (ZpsSameName(list[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

TzpsTypeInfo MakeType(TzpsTypeInfoKind kind, std::u16string name) {
  TzpsTypeInfo t;
  t.Kind = kind;
  t.Name = std::move(name);
  return t;
}

TzpsTypeInfo MakeFloat(TzpsFloatType ft, std::u16string name) {
  TzpsTypeInfo t = MakeType(tkFloat, std::move(name));
  t.FloatType = ft;
  return t;
}

// The names stand in ordinal order, so False is 0 and True is 1. IsBoolean makes both conversions
// use a script Boolean instead of an ordinal.
TzpsTypeInfo MakeBoolean() {
  TzpsTypeInfo t = MakeType(tkEnumeration, u"Boolean");
  t.IsBoolean = true;
  t.EnumNames = {u"False", u"True"};
  return t;
}

const TzpsClassInfo* InfoOf(TzpsObject* obj) { return obj ? obj->ClassInfo() : nullptr; }

const TzpsPropInfo* FindProperty(const TzpsClassInfo* c, std::u16string_view name) {
  for (; c; c = c->Parent) {
    int32_t i = FindByName(c->Properties, name);
    if (i >= 0) return &c->Properties[static_cast<size_t>(i)];
  }
  return nullptr;
}

// The nearest declaration of the name decides. A private field in a descendant therefore hides a
// public one of the same name in an ancestor, and the search ends with null instead of going on.
const TzpsFieldInfo* FindPublicField(const TzpsClassInfo* c, std::u16string_view name) {
  for (; c; c = c->Parent)
    for (const TzpsFieldInfo& f : c->Fields)
      if (ZpsSameName(f.Name, name)) return f.Visibility >= zvPublic ? &f : nullptr;
  return nullptr;
}

}  // namespace

// Boxed values refer to these descriptions by address. They are filled during dynamic
// initialisation, so a static initialiser in another translation unit may take an address but
// can't rely on the contents yet.
const TzpsTypeInfo kZpsTypeInteger = MakeType(tkInteger, u"Integer");
const TzpsTypeInfo kZpsTypeInt64 = MakeType(tkInt64, u"Int64");
const TzpsTypeInfo kZpsTypeChar = MakeType(tkWChar, u"Char");
const TzpsTypeInfo kZpsTypeBoolean = MakeBoolean();
const TzpsTypeInfo kZpsTypeDouble = MakeFloat(ftDouble, u"Double");
const TzpsTypeInfo kZpsTypeSingle = MakeFloat(ftSingle, u"Single");
const TzpsTypeInfo kZpsTypeCurrency = MakeFloat(ftCurrency, u"Currency");
const TzpsTypeInfo kZpsTypeDateTime = MakeFloat(ftDateTime, u"TDateTime");
const TzpsTypeInfo kZpsTypeString = MakeType(tkUString, u"string");
const TzpsTypeInfo kZpsTypeVariant = MakeType(tkVariant, u"Variant");

// ---- Registry ----

void TzpsHostRegistry::Clear() {
  // Entries are otherwise only appended or replaced in place, so an index from a Find method stays
  // valid until this call. Objects and class tables are held as plain pointers and are not deleted
  // here.
  FFunctions.clear();
  FVariables.clear();
  FObjects.clear();
  FConstants.clear();
  FClasses.clear();
  // Has to go together with the lists; a name left behind would make its next registration fail as
  // a duplicate.
  FNames.clear();
}

// Validates and reserves a name in one step. The Add methods call it before they touch their list,
// so a refused name leaves the registry unchanged. The lower-case key makes "Foo" and "FOO"
// collide, across kinds too. The kind pointer is stored, not copied, and must outlive the entry,
// which string literals do.
void TzpsHostRegistry::CheckName(std::u16string_view name, const char* kind) {
  if (!ZpsIsValidName(name)) throw EzpsError(Format("\"%s\" ist kein gültiger Name.", {Utf16ToUtf8(name)}));
  std::u16string key = ZpsLowerName(name);
  auto it = FNames.find(key);
  if (it != FNames.end())
    throw EzpsError(Format("\"%s\" ist bereits als %s registriert.", {Utf16ToUtf8(name), std::string(it->second)}));
  FNames.emplace(std::move(key), kind);
}

void TzpsHostRegistry::AddFunction(std::u16string_view name, int32_t minArgs, int32_t maxArgs,
                                   TzpsNativeFunction func, bool isProcedure) {
  CheckName(name, "Funktion");
  FFunctions.push_back({std::u16string(name), minArgs, maxArgs, std::move(func), isProcedure});
}

void TzpsHostRegistry::AddVariable(std::u16string_view name, TzpsGetter getter, TzpsSetter setter) {
  CheckName(name, "Variable");
  FVariables.push_back({std::u16string(name), std::move(getter), std::move(setter)});
}

void TzpsHostRegistry::AddObject(std::u16string_view name, TzpsObject* obj) {
  CheckName(name, "Objekt");
  FObjects.push_back({std::u16string(name), obj});
}

// Replaces the pointer in place, so the index and the reserved name stay as they were; going
// through AddObject for a known name would throw. An unknown name is registered as new.
void TzpsHostRegistry::SetObject(std::u16string_view name, TzpsObject* obj) {
  int32_t i = FindObject(name);
  if (i < 0) return AddObject(name, obj);
  FObjects[static_cast<size_t>(i)].Obj = obj;
}

void TzpsHostRegistry::AddConstant(std::u16string_view name, const TzpsValue& value) {
  CheckName(name, "Konstante");
  FConstants[ZpsLowerName(name)] = value;
}

void TzpsHostRegistry::AddClass(TzpsClassRef cls) {
  // Registering a class again is silently ignored, and so is another table with the same class
  // name: the first one stays. A name taken by another kind still throws in CheckName.
  if (!cls || FindClass(cls->Name) >= 0) return;
  CheckName(cls->Name, "Klasse");
  FClasses.push_back(cls);
}

int32_t TzpsHostRegistry::FindFunction(std::u16string_view name) const { return FindByName(FFunctions, name); }
int32_t TzpsHostRegistry::FindVariable(std::u16string_view name) const { return FindByName(FVariables, name); }
int32_t TzpsHostRegistry::FindObject(std::u16string_view name) const { return FindByName(FObjects, name); }

bool TzpsHostRegistry::FindConstant(std::u16string_view name, TzpsValue& value) const {
  // On a miss the caller's value is null, not what it held before.
  value = TzpsValue::Null();
  auto it = FConstants.find(ZpsLowerName(name));
  if (it == FConstants.end()) return false;
  value = it->second;
  return true;
}

int32_t TzpsHostRegistry::FindClass(std::u16string_view name) const {
  for (size_t i = 0; i < FClasses.size(); ++i)
    if (ZpsSameName(FClasses[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

std::vector<std::u16string> TzpsHostRegistry::FunctionNames() const {
  std::vector<std::u16string> r;
  r.reserve(FFunctions.size());
  for (const TzpsHostFunction& f : FFunctions) r.push_back(f.Name);
  return r;
}

// ---- Registration tables ----

bool TzpsClassInfo::InheritsFrom(TzpsClassRef other) const {
  for (TzpsClassRef c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// ---- Bridge ----

TzpsValue TzpsRtti::ToValue(const TzpsBoxed& b) {
  // A host procedure that returns an empty box thus gives the script null.
  if (b.IsEmpty()) return TzpsValue::Null();
  switch (b.Type->Kind) {
    case tkInteger:
    case tkInt64: return TzpsValue::FromInt(b.I);
    case tkChar:
    case tkWChar: return TzpsValue::FromString(std::u16string(1, static_cast<char16_t>(b.I)));
    case tkShortString:
    case tkLString:
    case tkWString:
    case tkUString: return TzpsValue::FromString(b.S);
    // Other enumerations reach the script as ordinals, although FromValue also accepts their
    // names. With the names Red and Green, writing "green" stores 1 and reading gives 1.
    case tkEnumeration: return b.Type->IsBoolean ? TzpsValue::FromBool(b.I != 0) : TzpsValue::FromInt(b.I);
    case tkFloat:
      // Currency travels in C and the other float types in F; reading the wrong field would give
      // 0.
      return b.Type->FloatType == ftCurrency ? TzpsValue::FromCurr(b.C) : TzpsValue::FromFloat(b.F);
    case tkClass: return TzpsValue::FromObject(b.Obj);
    case tkArray:
    case tkDynArray: {
      // Items are converted recursively, so nested arrays keep their shape. There is no way back:
      // FromValue refuses array types.
      TzpsValue r = TzpsValue::NewArray(static_cast<int32_t>(b.Items.size()));
      for (size_t i = 0; i < b.Items.size(); ++i) *r.Array()->ItemPtr(static_cast<int32_t>(i)) = ToValue(b.Items[i]);
      return r;
    }
    case tkVariant:
      // The declared type only says variant, so the kind stored with the value picks the field to
      // read.
      switch (b.VariantKind) {
        case zkBool: return TzpsValue::FromBool(b.I != 0);
        case zkInt: return TzpsValue::FromInt(b.I);
        case zkFloat: return TzpsValue::FromFloat(b.F);
        case zkCurr: return TzpsValue::FromCurr(b.C);
        case zkString: return TzpsValue::FromString(b.S);
        default: return TzpsValue::Null();
      }
    default:
      // Sets, records, pointers and the like: their text, or the type's name in parentheses.
      return TzpsValue::FromString(b.S.empty() ? u"(" + b.Type->Name + u")" : b.S);
  }
}

// Converts by the target type, not by the kind of the script value, and fills just the field that
// ToValue reads for that type. Without a type the result is an empty box and the value is dropped.
TzpsBoxed TzpsRtti::FromValue(const TzpsValue& v, const TzpsTypeInfo* type) {
  if (!type) return {};
  TzpsBoxed b;
  b.Type = type;
  switch (type->Kind) {
    case tkInteger:
    case tkInt64: b.I = v.AsInt(); break;
    case tkChar:
    case tkWChar: {
      std::u16string s = v.AsString();
      // Counts UTF-16 units, so an empty string and a character that needs a surrogate pair are
      // both refused.
      if (s.size() != 1) throw ZpsRuntimeError(Format("%s ist kein einzelnes Zeichen.", {Utf16ToUtf8(v.Describe())}));
      b.I = s[0];
      break;
    }
    case tkEnumeration:
      if (type->IsBoolean) {
        b.I = v.AsBool() ? 1 : 0;
      } else if (v.Kind == zkString) {
        int32_t found = -1;
        // The position in EnumNames is the ordinal. The search stops at the first hit, and a name
        // that isn't listed throws rather than falling back to a number.
        for (size_t i = 0; i < type->EnumNames.size() && found < 0; ++i)
          if (ZpsSameName(type->EnumNames[i], v.S)) found = static_cast<int32_t>(i);
        if (found < 0) throw ZpsRuntimeError(Format("\"%s\" ist kein Wert von %s.", {Utf16ToUtf8(v.S), Utf16ToUtf8(type->Name)}));
        b.I = found;
      } else {
        // A number is taken as the ordinal as it stands, without comparing it with the count of
        // names.
        b.I = v.AsInt();
      }
      break;
    case tkFloat:
      // The detour through float rounds to single precision before the value is widened again: 0.1
      // is stored as about 0.100000001.
      if (type->FloatType == ftCurrency) b.C = v.AsCurr();
      else if (type->FloatType == ftSingle) b.F = static_cast<float>(v.AsFloat());
      else b.F = v.AsFloat();
      break;
    case tkShortString:
    case tkLString:
    case tkWString:
    case tkUString: b.S = v.AsString(); break;
    case tkClass: {
      TzpsObject* o = v.AsObject();
      const TzpsClassInfo* info = InfoOf(o);
      // Nil passes for any class type. An object without a class table is refused when the type
      // names a class, because its ancestry can't be established.
      if (o && type->ClassRef && !(info && info->InheritsFrom(type->ClassRef)))
        throw ZpsRuntimeError(Format("%s ist kein %s.", {Utf16ToUtf8(o->ClassName()), Utf16ToUtf8(type->Name)}));
      b.Obj = o;
      break;
    }
    case tkVariant:
      // Just these four kinds keep their kind. Everything else, null included, is turned into text
      // and comes back from ToValue as a string.
      b.VariantKind = v.Kind == zkBool || v.Kind == zkInt || v.Kind == zkFloat || v.Kind == zkCurr ? v.Kind : zkString;
      switch (b.VariantKind) {
        case zkBool: b.I = v.I != 0 ? 1 : 0; break;
        case zkInt: b.I = v.I; break;
        case zkFloat: b.F = v.F; break;
        case zkCurr: b.C = v.C; break;
        default: b.S = v.AsString();
      }
      break;
    default: throw ZpsRuntimeError(Format("Typ %s kann nicht übergeben werden.", {Utf16ToUtf8(type->Name)}));
  }
  return b;
}

bool TzpsRtti::GetMember(TzpsObject* obj, std::u16string_view name, TzpsValue& value) {
  if (!obj) throw ZpsRuntimeError(Format("Zugriff auf %s über nil.", {Utf16ToUtf8(name)}));
  const TzpsClassInfo* info = obj->ClassInfo();
  const TzpsPropInfo* p = FindProperty(info, name);
  // A property without a getter doesn't end the lookup; a readable public field of that name, then
  // the built-in ClassName, still get their turn. False means that nothing matched and value is
  // untouched.
  if (p && p->Get) {
    value = ToValue(p->Get(obj));
    return true;
  }
  if (const TzpsFieldInfo* f = FindPublicField(info, name); f && f->Get) {
    value = ToValue(f->Get(obj));
    return true;
  }
  if (ZpsSameName(name, u"ClassName")) {
    value = TzpsValue::FromString(obj->ClassName());
    return true;
  }
  return false;
}

bool TzpsRtti::SetMember(TzpsObject* obj, std::u16string_view name, const TzpsValue& value) {
  if (!obj) throw ZpsRuntimeError(Format("Zugriff auf %s über nil.", {Utf16ToUtf8(name)}));
  const TzpsClassInfo* info = obj->ClassInfo();
  if (const TzpsPropInfo* p = FindProperty(info, name)) {
    // Unlike reading, a property found without a setter ends the search with an error, so a field
    // of the same name isn't written in its place.
    if (!p->Set) throw ZpsRuntimeError(Format("%s.%s ist nur lesbar.", {Utf16ToUtf8(obj->ClassName()), Utf16ToUtf8(name)}));
    p->Set(obj, FromValue(value, p->Type));
    return true;
  }
  if (const TzpsFieldInfo* f = FindPublicField(info, name); f && f->Set) {
    f->Set(obj, FromValue(value, f->Type));
    return true;
  }
  return false;
}

// Searches from the object's class upwards for a public method with a matching parameter count;
// types play no part. If only the name fits, the first such method is returned so that ConvertArgs
// can report the count. For a method with two parameters called with three arguments, the message
// says 2 expected, 3 passed.
const TzpsMethodInfo* TzpsRtti::FindMethod(TzpsObject* obj, std::u16string_view name, int32_t argCount) {
  const TzpsMethodInfo* first = nullptr;
  for (const TzpsClassInfo* c = InfoOf(obj); c; c = c->Parent) {
    for (const TzpsMethodInfo& m : c->Methods) {
      if (!ZpsSameName(m.Name, name) || m.Visibility < zvPublic || m.IsConstructor || m.IsDestructor) continue;
      if (argCount < 0 || static_cast<int32_t>(m.Params.size()) == argCount) return &m;
      if (!first) first = &m;
    }
  }
  return first;
}

bool TzpsRtti::HasMethod(TzpsObject* obj, std::u16string_view name) {
  // Free counts as present on every object because CallMethod handles it without a table entry.
  return obj && (FindMethod(obj, name, -1) || ZpsSameName(name, u"Free"));
}

TzpsBoxedArgs TzpsRtti::ConvertArgs(const TzpsMethodInfo& m, const std::vector<TzpsValue>& args) {
  // Must come first, since the loop below indexes Params by the position of the argument.
  if (m.Params.size() != args.size())
    throw ZpsRuntimeError(Format("%s erwartet %d Argument(e), übergeben: %d.",
                                 {Utf16ToUtf8(m.Name), static_cast<int64_t>(m.Params.size()), static_cast<int64_t>(args.size())}));
  TzpsBoxedArgs r;
  r.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // The boxes are copies handed over as const, so a value written by the method could not get
    // back to the script variable.
    if (m.Params[i].IsVar || m.Params[i].IsOut)
      throw ZpsRuntimeError(Format("%s: var-Parameter von Host-Methoden werden nicht unterstützt.", {Utf16ToUtf8(m.Name)}));
    r.push_back(FromValue(args[i], m.Params[i].Type));
  }
  return r;
}

TzpsValue TzpsRtti::CallMethod(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& args) {
  if (!obj) throw ZpsRuntimeError(Format("Aufruf von %s über nil.", {Utf16ToUtf8(name)}));
  // Tested before the tables, so a registered Free without parameters is not reached. After the
  // delete every other pointer to the object dangles, and the caller must not use obj again.
  if (args.empty() && ZpsSameName(name, u"Free")) {
    delete obj;
    return TzpsValue::Null();
  }
  const TzpsMethodInfo* m = FindMethod(obj, name, static_cast<int32_t>(args.size()));
  if (!m || !m->Invoke)
    throw ZpsRuntimeError(Format("%s hat keine Methode %s.", {Utf16ToUtf8(obj->ClassName()), Utf16ToUtf8(name)}));
  TzpsBoxedArgs boxed = ConvertArgs(*m, args);
  return ToValue(m->Invoke(obj, boxed));
}

const TzpsIndexedPropInfo* TzpsRtti::FindIndexedProperty(TzpsObject* obj, std::u16string_view name) {
  for (const TzpsClassInfo* c = InfoOf(obj); c; c = c->Parent)
    for (const TzpsIndexedPropInfo& p : c->IndexedProperties)
      if (name.empty() ? p.IsDefault : ZpsSameName(p.Name, name)) return &p;
  return nullptr;
}

namespace {

// A wrong number of index values fails like a wrong number of arguments.
TzpsBoxedArgs ConvertIndexArgs(const TzpsIndexedPropInfo& p, const std::vector<TzpsValue>& indexes) {
  if (p.Params.size() != indexes.size())
    throw ZpsRuntimeError(Format("%s erwartet %d Argument(e), übergeben: %d.",
                                 {Utf16ToUtf8(p.Name), static_cast<int64_t>(p.Params.size()), static_cast<int64_t>(indexes.size())}));
  TzpsBoxedArgs r;
  r.reserve(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) r.push_back(TzpsRtti::FromValue(indexes[i], p.Params[i].Type));
  return r;
}

}  // namespace

bool TzpsRtti::GetIndexed(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& indexes,
                          TzpsValue& value) {
  if (!obj) throw ZpsRuntimeError("Indexzugriff über nil.");
  const TzpsIndexedPropInfo* p = FindIndexedProperty(obj, name);
  // False leaves value alone and means that there is no readable property of this name; wrong
  // index counts or types throw instead.
  if (!p || !p->Get) return false;
  TzpsBoxedArgs idx = ConvertIndexArgs(*p, indexes);
  value = ToValue(p->Get(obj, idx));
  return true;
}

bool TzpsRtti::SetIndexed(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& indexes,
                          const TzpsValue& value) {
  if (!obj) throw ZpsRuntimeError("Indexzugriff über nil.");
  const TzpsIndexedPropInfo* p = FindIndexedProperty(obj, name);
  if (!p || !p->Set) return false;
  TzpsBoxedArgs idx = ConvertIndexArgs(*p, indexes);
  // Indexes and value are both converted before the setter runs, so a failed conversion leaves the
  // object unchanged.
  TzpsBoxed v = FromValue(value, p->Type);
  p->Set(obj, idx, v);
  return true;
}

// Takes the first public Create with the right number of parameters, the class's own before
// inherited ones. The factory serves only as a fallback for a call without arguments. cls must not
// be null, because the fallback and the error messages read it.
TzpsObject* TzpsRtti::CreateObject(TzpsClassRef cls, const std::vector<TzpsValue>& args) {
  for (TzpsClassRef c = cls; c; c = c->Parent) {
    for (const TzpsMethodInfo& m : c->Methods) {
      if (!m.IsConstructor || m.Visibility < zvPublic || !ZpsSameName(m.Name, u"Create") ||
          m.Params.size() != args.size() || !m.Invoke)
        continue;
      TzpsBoxedArgs boxed = ConvertArgs(m, args);
      // A constructor has no object yet, hence the null self; the new one comes back in the Obj
      // field of the result.
      return m.Invoke(nullptr, boxed).Obj;
    }
  }
  if (!args.empty())
    throw ZpsRuntimeError(Format("%s.Create mit %d Argument(en) gibt es nicht.",
                                 {Utf16ToUtf8(cls->Name), static_cast<int64_t>(args.size())}));
  if (!cls->Factory) throw ZpsRuntimeError(Format("%s.Create mit %d Argument(en) gibt es nicht.", {Utf16ToUtf8(cls->Name), int64_t{0}}));
  return cls->Factory();
}

std::vector<std::u16string> TzpsRtti::MemberNames(TzpsObject* obj) {
  std::vector<std::u16string> r;
  // Lists properties only, the object's own class first. A name declared again in a descendant
  // appears once for each class that declares it.
  for (const TzpsClassInfo* c = InfoOf(obj); c; c = c->Parent)
    for (const TzpsPropInfo& p : c->Properties)
      if (p.Visibility >= zvPublic) r.push_back(p.Name);
  return r;
}

bool TzpsRtti::IsA(TzpsObject* obj, std::u16string_view className) {
  if (!obj) return false;
  const TzpsClassInfo* c = obj->ClassInfo();
  // Without a table there are no ancestors to walk, so only the object's own class name can match.
  if (!c) return ZpsSameName(obj->ClassName(), className);
  for (; c; c = c->Parent)
    if (ZpsSameName(c->Name, className)) return true;
  return false;
}
