// Script engine: what the host offers to scripts by name (functions, variables,
// objects, constants, classes), the per-class registration tables through which
// scripts reach host objects, and the bridge (TzpsRtti) between those tables'
// boxed values and script values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascalscript/zefPascalScript.Values.h"

using TzpsNativeFunction = std::function<TzpsValue(const std::vector<TzpsValue>&)>;
using TzpsGetter = std::function<TzpsValue()>;
using TzpsSetter = std::function<void(const TzpsValue&)>;

struct TzpsHostFunction {
  std::u16string Name;
  int32_t MinArgs = 0;
  int32_t MaxArgs = 0;  // below 0: no upper bound
  TzpsNativeFunction Func;
  bool IsProcedure = false;
};

struct TzpsHostVariable {
  std::u16string Name;
  TzpsGetter Getter;
  TzpsSetter Setter;  // empty: read-only for scripts
};

struct TzpsHostObject {
  std::u16string Name;
  TzpsObject* Obj = nullptr;
};

// A class reference is the class's registration table.
using TzpsClassRef = const TzpsClassInfo*;

class TzpsHostRegistry {
 public:
  void Clear();
  void AddFunction(std::u16string_view name, int32_t minArgs, int32_t maxArgs, TzpsNativeFunction func,
                   bool isProcedure = false);
  void AddVariable(std::u16string_view name, TzpsGetter getter, TzpsSetter setter = {});
  void AddObject(std::u16string_view name, TzpsObject* obj);
  void SetObject(std::u16string_view name, TzpsObject* obj);
  void AddConstant(std::u16string_view name, const TzpsValue& value);
  void AddClass(TzpsClassRef cls);

  int32_t FindFunction(std::u16string_view name) const;
  int32_t FindVariable(std::u16string_view name) const;
  int32_t FindObject(std::u16string_view name) const;
  bool FindConstant(std::u16string_view name, TzpsValue& value) const;
  int32_t FindClass(std::u16string_view name) const;

  const TzpsHostFunction& FunctionAt(int32_t index) const { return FFunctions.at(static_cast<size_t>(index)); }
  const TzpsHostVariable& VariableAt(int32_t index) const { return FVariables.at(static_cast<size_t>(index)); }
  TzpsObject* ObjectAt(int32_t index) const { return FObjects.at(static_cast<size_t>(index)).Obj; }
  TzpsClassRef ClassAt(int32_t index) const { return FClasses.at(static_cast<size_t>(index)); }
  std::vector<std::u16string> FunctionNames() const;

 private:
  void CheckName(std::u16string_view name, const char* kind);

  std::vector<TzpsHostFunction> FFunctions;
  std::vector<TzpsHostVariable> FVariables;
  std::vector<TzpsHostObject> FObjects;
  std::unordered_map<std::u16string, TzpsValue> FConstants;
  std::vector<TzpsClassRef> FClasses;
  std::unordered_map<std::u16string, const char*> FNames;  // name key -> kind word
};

// ---- Registration tables ----

// Kinds of boxed values, as the host's type descriptions know them.
enum TzpsTypeInfoKind : uint8_t {
  tkInteger,
  tkInt64,
  tkChar,
  tkWChar,
  tkEnumeration,
  tkFloat,
  tkShortString,
  tkLString,
  tkWString,
  tkUString,
  tkSet,
  tkClass,
  tkMethod,
  tkVariant,
  tkArray,
  tkDynArray,
  tkRecord,
  tkInterface,
  tkClassRef,
  tkPointer,
  tkProcedure
};

enum TzpsFloatType : uint8_t { ftDouble, ftSingle, ftDateTime, ftCurrency, ftExtended };

struct TzpsTypeInfo {
  TzpsTypeInfoKind Kind = tkInteger;
  std::u16string Name;
  TzpsFloatType FloatType = ftDouble;    // tkFloat
  bool IsBoolean = false;                // tkEnumeration
  std::vector<std::u16string> EnumNames; // tkEnumeration, by ordinal
  TzpsClassRef ClassRef = nullptr;       // tkClass: the declared class
  const TzpsTypeInfo* ElemType = nullptr;  // tkArray, tkDynArray
};

// Type descriptions of the common types.
extern const TzpsTypeInfo kZpsTypeInteger;
extern const TzpsTypeInfo kZpsTypeInt64;
extern const TzpsTypeInfo kZpsTypeChar;
extern const TzpsTypeInfo kZpsTypeBoolean;
extern const TzpsTypeInfo kZpsTypeDouble;
extern const TzpsTypeInfo kZpsTypeSingle;
extern const TzpsTypeInfo kZpsTypeCurrency;
extern const TzpsTypeInfo kZpsTypeDateTime;
extern const TzpsTypeInfo kZpsTypeString;
extern const TzpsTypeInfo kZpsTypeVariant;

// A value of a host type. Type null means empty. Numbers sit in I (integers,
// characters as code, enumerations as ordinal, Booleans 0/1), F (floats) or C
// (currency); strings in S, objects in Obj, array items in Items. A variant keeps
// its own kind in VariantKind. Kinds without a script form carry their text in S.
struct TzpsBoxed {
  const TzpsTypeInfo* Type = nullptr;
  int64_t I = 0;
  double F = 0;
  TzpsCurrency C = 0;
  std::u16string S;
  TzpsObject* Obj = nullptr;
  std::vector<TzpsBoxed> Items;
  TzpsKind VariantKind = zkNull;

  bool IsEmpty() const { return Type == nullptr; }
  static TzpsBoxed Of(const TzpsTypeInfo& type) {
    TzpsBoxed b;
    b.Type = &type;
    return b;
  }
};

enum TzpsVisibility : uint8_t { zvPrivate, zvProtected, zvPublic, zvPublished };

struct TzpsParamInfo {
  std::u16string Name;
  const TzpsTypeInfo* Type = nullptr;
  bool IsVar = false;
  bool IsOut = false;
};

using TzpsBoxedArgs = std::vector<TzpsBoxed>;

struct TzpsPropInfo {
  std::u16string Name;
  const TzpsTypeInfo* Type = nullptr;
  TzpsVisibility Visibility = zvPublished;
  std::function<TzpsBoxed(TzpsObject*)> Get;  // empty: write-only
  std::function<void(TzpsObject*, const TzpsBoxed&)> Set;  // empty: read-only
};

struct TzpsFieldInfo {
  std::u16string Name;
  const TzpsTypeInfo* Type = nullptr;
  TzpsVisibility Visibility = zvPublic;
  std::function<TzpsBoxed(TzpsObject*)> Get;
  std::function<void(TzpsObject*, const TzpsBoxed&)> Set;
};

struct TzpsMethodInfo {
  std::u16string Name;
  TzpsVisibility Visibility = zvPublic;
  bool IsConstructor = false;
  bool IsDestructor = false;
  std::vector<TzpsParamInfo> Params;
  // Self is null for a constructor, whose result carries the new object in Obj.
  std::function<TzpsBoxed(TzpsObject* self, const TzpsBoxedArgs& args)> Invoke;
};

struct TzpsIndexedPropInfo {
  std::u16string Name;
  bool IsDefault = false;
  const TzpsTypeInfo* Type = nullptr;
  std::vector<TzpsParamInfo> Params;  // of the read accessor, else of the write accessor
  std::function<TzpsBoxed(TzpsObject*, const TzpsBoxedArgs& index)> Get;  // empty: not readable
  std::function<void(TzpsObject*, const TzpsBoxedArgs& index, const TzpsBoxed&)> Set;
};

// The table a class registers: the allow-list of what scripts reach of it.
struct TzpsClassInfo {
  std::u16string Name;
  TzpsClassRef Parent = nullptr;
  std::vector<TzpsPropInfo> Properties;
  std::vector<TzpsFieldInfo> Fields;
  std::vector<TzpsMethodInfo> Methods;
  std::vector<TzpsIndexedPropInfo> IndexedProperties;
  // Base object construction: a new instance with no constructor of the class run.
  std::function<TzpsObject*()> Factory;

  bool InheritsFrom(TzpsClassRef other) const;
};

// The bridge; stateless. Errors are EzpsRuntimeError without position.
class TzpsRtti {
 public:
  static TzpsValue ToValue(const TzpsBoxed& boxed);
  static TzpsBoxed FromValue(const TzpsValue& value, const TzpsTypeInfo* type);
  static bool GetMember(TzpsObject* obj, std::u16string_view name, TzpsValue& value);
  static bool SetMember(TzpsObject* obj, std::u16string_view name, const TzpsValue& value);
  static bool HasMethod(TzpsObject* obj, std::u16string_view name);
  // Free with no arguments deletes the object; the interpreter decides before
  // whether a script may do that.
  static TzpsValue CallMethod(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& args);
  static bool GetIndexed(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& indexes,
                         TzpsValue& value);
  static bool SetIndexed(TzpsObject* obj, std::u16string_view name, const std::vector<TzpsValue>& indexes,
                         const TzpsValue& value);
  static TzpsObject* CreateObject(TzpsClassRef cls, const std::vector<TzpsValue>& args);
  static std::vector<std::u16string> MemberNames(TzpsObject* obj);

  // argCount -1: any count.
  static const TzpsMethodInfo* FindMethod(TzpsObject* obj, std::u16string_view name, int32_t argCount);
  static TzpsBoxedArgs ConvertArgs(const TzpsMethodInfo& method, const std::vector<TzpsValue>& args);
  static const TzpsIndexedPropInfo* FindIndexedProperty(TzpsObject* obj, std::u16string_view name);
  // Whether the object's class or an ancestor has this class name (ASCII case ignored).
  static bool IsA(TzpsObject* obj, std::u16string_view className);
};
