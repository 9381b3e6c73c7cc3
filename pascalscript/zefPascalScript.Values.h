// Script engine: the value record, declared types, array and record storage, the
// conversion and comparison rules every part of the engine shares, and its errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpsKind : uint8_t {
  zkNull = 0,
  zkBool,
  zkInt,
  zkFloat,
  zkCurr,
  zkString,
  zkArray,
  zkRecord,
  zkObject,
  zkRoutine
};

enum TzpsTypeKind : uint8_t {
  ztVariant = 0,
  ztBool,
  ztInt,
  ztFloat,
  ztCurr,
  ztString,
  ztChar,
  ztDateTime,
  ztArray,
  ztRecord,
  ztObject
};

// Currency: a 64-bit count of ten-thousandths (12345 is 1.2345).
using TzpsCurrency = int64_t;

struct TzpsClassInfo;

// Base of every object a host hands to scripts. The host owns it; values only
// point at it. Its class name is what scripts see as the object's text. What a
// script may reach of it is its class's registration table (ClassInfo); an object
// without one offers only ClassName.
class TzpsObject {
 public:
  virtual ~TzpsObject() = default;
  virtual std::u16string ClassName() const;
  virtual const TzpsClassInfo* ClassInfo() const { return nullptr; }
};

class TzpsType;
struct TzpsValue;
using PzpsValue = TzpsValue*;

// Common base of array and record storage, so that one counted reference holds either.
class IzpsStorage {
 public:
  virtual ~IzpsStorage() = default;
};

class IzpsArray : public IzpsStorage {
 public:
  virtual int32_t GetCount() const = 0;
  virtual void SetCount(int32_t n) = 0;
  // index is zero-based (the caller subtracts the low bound).
  virtual PzpsValue ItemPtr(int32_t index) = 0;
  virtual int64_t GetLow() const = 0;
  virtual TzpsType* GetElemType() const = 0;
};

class IzpsRecord : public IzpsStorage {
 public:
  virtual TzpsType* RecordType() const = 0;
  // index must be a valid field index; unchecked.
  virtual PzpsValue FieldPtr(int32_t index) = 0;
  virtual std::shared_ptr<IzpsRecord> Clone() const = 0;
};

// Bytes of text, storage and objects that live values hold on this thread (ZpsStorageBytes);
// values and storage add and take back their own share.
inline int64_t& ZpsLiveBytes() {
  thread_local int64_t bytes = 0;
  return bytes;
}

struct TzpsValue {
  TzpsKind Kind = zkNull;
  int64_t I = 0;
  double F = 0;
  TzpsCurrency C = 0;
  std::u16string S;
  std::shared_ptr<IzpsStorage> Ref;
  TzpsObject* Obj = nullptr;  // borrowed from the host

  // Every copy, move and end of a value settles the heap text it holds with the live total,
  // so the memory budget sees strings kept in variables, arrays and records, whatever the
  // order in which they were made.
  TzpsValue() = default;
  TzpsValue(const TzpsValue& o) : Kind(o.Kind), I(o.I), F(o.F), C(o.C), S(o.S), Ref(o.Ref), Obj(o.Obj) { Count(); }
  TzpsValue(TzpsValue&& o) noexcept
      : Kind(o.Kind), I(o.I), F(o.F), C(o.C), S(std::move(o.S)), Ref(std::move(o.Ref)), Obj(o.Obj) {
    o.Recount();
    Count();
  }
  TzpsValue& operator=(const TzpsValue& o) {
    if (this != &o) {
      Kind = o.Kind, I = o.I, F = o.F, C = o.C, S = o.S, Ref = o.Ref, Obj = o.Obj;
      Recount();
    }
    return *this;
  }
  TzpsValue& operator=(TzpsValue&& o) noexcept {
    if (this != &o) {
      Kind = o.Kind, I = o.I, F = o.F, C = o.C, S = std::move(o.S), Ref = std::move(o.Ref), Obj = o.Obj;
      o.Recount();
      Recount();
    }
    return *this;
  }
  ~TzpsValue() { ZpsLiveBytes() -= FTextBytes; }

  static TzpsValue Null() { return {}; }
  static TzpsValue FromBool(bool v);
  static TzpsValue FromInt(int64_t v);
  static TzpsValue FromFloat(double v);
  static TzpsValue FromCurr(TzpsCurrency v);
  static TzpsValue FromString(std::u16string v);
  static TzpsValue FromObject(TzpsObject* v);
  static TzpsValue NewArray(int32_t count);

  bool IsNull() const { return Kind == zkNull; }
  bool IsNumeric() const { return Kind == zkInt || Kind == zkFloat || Kind == zkCurr; }

  // Readers; each failure raises EzpsRuntimeError and leaves the value unchanged.
  bool AsBool() const;
  int64_t AsInt() const;
  double AsFloat() const;
  TzpsCurrency AsCurr() const;
  std::u16string AsString() const;
  TzpsObject* AsObject() const;
  // AsString, with a string value between single quotes.
  std::u16string Describe() const;
  std::string KindName() const;

  // The storage behind Ref; only valid for the matching kind.
  IzpsArray* Array() const { return static_cast<IzpsArray*>(Ref.get()); }
  IzpsRecord* Record() const { return static_cast<IzpsRecord*>(Ref.get()); }

 private:
  // Text in the string's own buffer costs nothing beyond the value.
  static int64_t HeapBytes(const std::u16string& s) {
    return s.capacity() > kInlineChars ? static_cast<int64_t>(s.capacity() + 1) * 2 : 0;
  }
  static inline const size_t kInlineChars = std::u16string().capacity();
  void Count() {
    FTextBytes = HeapBytes(S);
    ZpsLiveBytes() += FTextBytes;
  }
  void Recount() {
    ZpsLiveBytes() -= FTextBytes;
    Count();
  }
  int64_t FTextBytes = 0;  // what this value added to ZpsLiveBytes
};

struct TzpsField {
  std::u16string Name;
  TzpsType* FieldType = nullptr;  // owned by the program's type list
};

class TzpsType {
 public:
  TzpsTypeKind Kind = ztVariant;
  std::u16string Name;
  TzpsType* ElemType = nullptr;  // owned by the program's type list
  int64_t StaticLow = 0;
  int64_t StaticHigh = 0;
  bool IsStatic = false;
  std::vector<TzpsField> Fields;
  std::u16string ClassName;
  // Number of values ZpsDefaultValue builds for this type (nested static arrays
  // and records included), saturating; the parser keeps it bounded.
  int64_t ValueCount = 1;

  TzpsType() = default;
  TzpsType(TzpsTypeKind kind, std::u16string name) : Kind(kind), Name(std::move(name)) {}
  // Index of the field with this name (ASCII case ignored), or -1.
  int32_t FieldIndex(std::u16string_view name) const;
};

class TzpsArrayData final : public IzpsArray {
 public:
  TzpsArrayData(int32_t count, int64_t low, TzpsType* elemType);
  ~TzpsArrayData() override;
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  void SetCount(int32_t n) override;
  PzpsValue ItemPtr(int32_t index) override;
  int64_t GetLow() const override { return FLow; }
  TzpsType* GetElemType() const override { return FElemType; }

 private:
  void Account();
  std::vector<TzpsValue> FItems;
  size_t FCounted = 0;  // items counted in ZpsStorageBytes
  int64_t FLow;
  TzpsType* FElemType;  // owned by the program's type list; may be null
};

class TzpsRecordData final : public IzpsRecord {
 public:
  explicit TzpsRecordData(TzpsType* recordType);
  ~TzpsRecordData() override;
  TzpsType* RecordType() const override { return FType; }
  PzpsValue FieldPtr(int32_t index) override { return &FValues[static_cast<size_t>(index)]; }
  std::shared_ptr<IzpsRecord> Clone() const override;

 private:
  TzpsRecordData(TzpsType* recordType, std::vector<TzpsValue> values);
  TzpsType* FType;  // owned by the program's type list
  std::vector<TzpsValue> FValues;
};

// Errors of the engine. Message() carries "Zeile %d, Spalte %d: " before the raw
// message when the error has a position.
class EzpsError : public Exception {
 public:
  // No position: line and column 0, raw message empty.
  explicit EzpsError(std::string message) : Exception(std::move(message)) {}
  // The constructor with position (CreatePos): line <= 0 keeps the message alone.
  EzpsError(std::string message, int32_t line, int32_t col);
  int32_t Line() const { return FLine; }
  int32_t Col() const { return FCol; }
  const std::string& RawMessage() const { return FRawMessage; }

 protected:
  int32_t FLine = 0;
  int32_t FCol = 0;
  std::string FRawMessage;
};

class EzpsCompileError : public EzpsError {
 public:
  using EzpsError::EzpsError;
};

class EzpsRuntimeError : public EzpsError {
 public:
  using EzpsError::EzpsError;
  const std::string& CallStack() const { return FCallStack; }
  void SetCallStack(std::string s) { FCallStack = std::move(s); }

 private:
  std::string FCallStack;
};

class EzpsScriptException : public EzpsRuntimeError {
 public:
  using EzpsRuntimeError::EzpsRuntimeError;
};

class EzpsAbort : public EzpsRuntimeError {
 public:
  using EzpsRuntimeError::EzpsRuntimeError;
};

TzpsValue ZpsDefaultValue(const TzpsType* type);
TzpsValue ZpsCopyValue(const TzpsValue& value);
TzpsValue ZpsCoerceValue(const TzpsValue& value, const TzpsType* type);
int ZpsCompareValues(const TzpsValue& a, const TzpsValue& b);
bool ZpsValuesEqual(const TzpsValue& a, const TzpsValue& b);
// A new runtime error with the message alone (not raised).
EzpsRuntimeError ZpsRuntimeError(std::string message);
// Invariant text of a double: 15 significant digits, "E" notation outside
// 0.0001 <= |x| < 1E15 ("1E15", "5E-5").
std::u16string ZpsFloatToStr(double x);
// Invariant text of a currency amount with up to four decimals ("12.5", "-0.0001").
std::u16string ZpsCurrToStr(TzpsCurrency c);
// A number as run-time messages write it, in the German form of the other texts: the
// invariant text with a decimal comma ("-0,5", "5E-5").
std::string ZpsMessageNumber(double x);
std::string ZpsMessageCurr(TzpsCurrency c);

// Bytes that live values hold on this thread: array items and record fields (one TzpsValue
// each), the heap text of strings and the script's exception objects; the interpreter holds
// scripts to a budget with it.
int64_t ZpsStorageBytes();
// The byte budget of the running interpreter on this thread (0: none); routines that
// build large texts ask ZpsChargeBytes before allocating.
int64_t& ZpsByteLimit();
// Raises the interpreter's memory-limit error when bytes more would cross the budget.
void ZpsChargeBytes(int64_t bytes);

// Script names compare without the case of ASCII letters.
std::u16string ZpsLowerName(std::u16string_view s);
bool ZpsSameName(std::u16string_view a, std::u16string_view b);
