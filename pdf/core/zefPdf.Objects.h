// The in-memory model of PDF objects, their serialisation and the PDF text routines.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TStream;

enum TpdfObjectKind : uint8_t { okNull = 0, okBool, okNumber, okString, okName, okArray, okDict, okStream, okRef };

class TpdfOutput;
class TpdfObject;
using TpdfObjectPtr = std::unique_ptr<TpdfObject>;

// Abstract PDF object. Containers own their items; everything handed out by a
// container is borrowed.
class TpdfObject {
 public:
  virtual ~TpdfObject() = default;
  virtual TpdfObjectKind Kind() const = 0;
  // Deep copy that the caller owns.
  virtual TpdfObjectPtr Clone() const = 0;
  virtual void WriteTo(TpdfOutput& out) const = 0;
  // The object's syntax, each byte as one character U+0000..U+00FF (UTF-8 encoded).
  std::string ToPdfString() const;
  // The object's syntax as raw bytes.
  TBytes ToPdfBytes() const;
  bool IsNull() const { return Kind() == okNull; }

 protected:
  TpdfObject() = default;
  TpdfObject(const TpdfObject&) = default;
};

// Checked downcast: nullptr when the object is nil or of another kind.
template <typename T>
inline T* PdfCast(TpdfObject* o) {
  return (o && o->Kind() == T::kKind) ? static_cast<T*>(o) : nullptr;
}
template <typename T>
inline const T* PdfCast(const TpdfObject* o) {
  return (o && o->Kind() == T::kKind) ? static_cast<const T*>(o) : nullptr;
}

class TpdfNull final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okNull;
  TpdfObjectKind Kind() const override { return okNull; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
};

class TpdfBool final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okBool;
  explicit TpdfBool(bool v) : FValue(v) {}
  TpdfObjectKind Kind() const override { return okBool; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  bool Value() const { return FValue; }
  void SetValue(bool v) { FValue = v; }

 private:
  bool FValue;
};

class TpdfNumber final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okNumber;
  static std::unique_ptr<TpdfNumber> CreateInt(int64_t v);
  static std::unique_ptr<TpdfNumber> CreateReal(double v);
  TpdfObjectKind Kind() const override { return okNumber; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  bool IsInt() const { return FIsInt; }
  int64_t IntValue() const { return FInt; }
  double Value() const { return FIsInt ? static_cast<double>(FInt) : FReal; }

 private:
  TpdfNumber(bool isInt, int64_t i, double r) : FIsInt(isInt), FInt(i), FReal(r) {}
  bool FIsInt;
  int64_t FInt;
  double FReal;
};

class TpdfString final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okString;
  TpdfString(TBytes bytes, bool hex) : FBytes(std::move(bytes)), FHex(hex) {}
  // A PDF text string (PDFDocEncoding or UTF-16BE with BOM) of UTF-8 text.
  static std::unique_ptr<TpdfString> CreateText(std::string_view text);
  // The low byte of every character of the text.
  static std::unique_ptr<TpdfString> FromAscii(std::string_view text);
  TpdfObjectKind Kind() const override { return okString; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  const TBytes& Bytes() const { return FBytes; }
  void SetBytes(TBytes b) { FBytes = std::move(b); }
  bool Hex() const { return FHex; }
  void SetHex(bool h) { FHex = h; }
  // The string read as a PDF text string (BOMs for UTF-16BE/LE and UTF-8, else PDFDocEncoding).
  std::string AsText() const;

 private:
  TBytes FBytes;
  bool FHex;
};

class TpdfName final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okName;
  explicit TpdfName(std::string v) : FValue(std::move(v)) {}
  TpdfObjectKind Kind() const override { return okName; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  // Without the slash, escapes decoded, UTF-8.
  const std::string& Value() const { return FValue; }

 private:
  std::string FValue;
};

class TpdfArray final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okArray;
  TpdfArray() = default;
  TpdfObjectKind Kind() const override { return okArray; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EArgumentOutOfRangeException for a bad index.
  TpdfObject* Items(int32_t index) const;
  template <typename T>
  T* Add(std::unique_ptr<T> o) {
    T* raw = o.get();
    AddObject(std::move(o));
    return raw;
  }
  void Insert(int32_t index, TpdfObjectPtr o);
  void Delete(int32_t index);
  void Put(int32_t index, TpdfObjectPtr o);
  TpdfObjectPtr Extract(int32_t index);
  void Clear() { FItems.clear(); }
  TpdfArray* AddInt(int64_t v);
  TpdfArray* AddReal(double v);
  TpdfArray* AddName(std::string v);
  // Position of this very object, -1 when absent.
  int32_t IndexOf(const TpdfObject* o) const;
  // The item's number value when in range and a number, else the default (no reference followed).
  double NumberAt(int32_t index, double def) const;
  // Whole values below 1e15 in magnitude become integers, every other value a real.
  static std::unique_ptr<TpdfArray> FromNumbers(std::span<const double> values);
  static std::unique_ptr<TpdfArray> FromNumbers(std::initializer_list<double> values) {
    return FromNumbers(std::span<const double>(values.begin(), values.size()));
  }
  void Reserve(size_t n) { FItems.reserve(n); }

 private:
  void AddObject(TpdfObjectPtr o);
  std::vector<TpdfObjectPtr> FItems;
};

struct TpdfDictEntry {
  std::string Key;
  TpdfObjectPtr Value;
};

class TpdfDict final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okDict;
  TpdfDict() = default;
  TpdfObjectKind Kind() const override { return okDict; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  // Raise EArgumentOutOfRangeException for a bad index.
  const std::string& Keys(int32_t index) const;
  TpdfObject* Values(int32_t index) const;
  int32_t IndexOf(std::string_view key) const;
  bool Has(std::string_view key) const { return IndexOf(key) >= 0; }
  // For readers that keep their own key index while building a large dictionary: adds an
  // entry whose key is known to be new, or replaces the value at an index.
  void AppendNew(std::string key, TpdfObjectPtr v);
  void SetValueAt(int32_t index, TpdfObjectPtr v);
  // The value, nullptr when absent; references are not followed.
  TpdfObject* Get(std::string_view key) const;
  // Replaces in place (keeping the entry's position) or appends; returns the stored value.
  template <typename T>
  T* Put(std::string_view key, std::unique_ptr<T> v) {
    T* raw = v.get();
    PutObject(key, std::move(v));
    return raw;
  }
  void Remove(std::string_view key);
  TpdfObjectPtr Extract(std::string_view key);
  void Clear() { FEntries.clear(); }
  void PutInt(std::string_view key, int64_t v);
  void PutReal(std::string_view key, double v);
  void PutName(std::string_view key, std::string v);
  void PutBool(std::string_view key, bool v);
  void PutText(std::string_view key, std::string_view text);
  void PutRef(std::string_view key, int32_t num, int32_t gen);
  // Typed readers; none follows references, each returns its default for an absent
  // key or a value of another kind.
  std::string NameValue(std::string_view key, std::string_view def) const;
  int64_t IntValue(std::string_view key, int64_t def) const;
  double NumberValue(std::string_view key, double def) const;
  bool BoolValue(std::string_view key, bool def) const;
  std::string TextValue(std::string_view key, std::string_view def) const;
  bool IsType(std::string_view type) const;
  void Reserve(size_t n) { FEntries.reserve(n); }

 private:
  void PutObject(std::string_view key, TpdfObjectPtr v);
  std::vector<TpdfDictEntry> FEntries;
};

class TpdfStream final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okStream;
  // Takes the dictionary (a new empty one when nullptr) and keeps the stored data.
  TpdfStream(std::unique_ptr<TpdfDict> dict, TBytes data);
  TpdfObjectKind Kind() const override { return okStream; }
  TpdfObjectPtr Clone() const override;
  // Sets the dictionary's Length from the bytes written.
  void WriteTo(TpdfOutput& out) const override;
  TpdfDict* Dict() const { return FDict.get(); }
  // The data as stored, still encoded by the dictionary's filters.
  const TBytes& Data() const { return FData; }
  void SetData(TBytes d) { FData = std::move(d); }

 private:
  std::unique_ptr<TpdfDict> FDict;
  TBytes FData;
};

class TpdfRef final : public TpdfObject {
 public:
  static constexpr TpdfObjectKind kKind = okRef;
  TpdfRef(int32_t num, int32_t gen) : FNum(num), FGen(gen) {}
  TpdfObjectKind Kind() const override { return okRef; }
  TpdfObjectPtr Clone() const override;
  void WriteTo(TpdfOutput& out) const override;
  int32_t Num() const { return FNum; }
  int32_t Gen() const { return FGen; }
  void SetNum(int32_t n) { FNum = n; }
  void SetGen(int32_t g) { FGen = g; }

 private:
  int32_t FNum;
  int32_t FGen;
};

using TpdfStringEncryptor = std::function<TBytes(const TBytes&)>;
using TpdfMapRef = std::function<void(int32_t& num, int32_t& gen)>;

// Serialisation target. The saver installs encryption and renumbering as callbacks.
class TpdfOutput {
 public:
  explicit TpdfOutput(TStream& stream) : FStream(&stream) {}
  TStream& Stream() const { return *FStream; }
  const TpdfStringEncryptor& EncryptString() const { return FEncryptString; }
  void SetEncryptString(TpdfStringEncryptor f) { FEncryptString = std::move(f); }
  // Strings written while it lives stay plain (a signature's Contents).
  class TPlainStrings {
   public:
    explicit TPlainStrings(TpdfOutput& AOut) : FKeep(AOut.FEncryptString, nullptr) {}

   private:
    zef::pdf::TKeepValue<TpdfStringEncryptor> FKeep;
  };
  const TpdfStringEncryptor& EncryptStream() const { return FEncryptStream; }
  void SetEncryptStream(TpdfStringEncryptor f) { FEncryptStream = std::move(f); }
  const TpdfMapRef& MapRef() const { return FMapRef; }
  void SetMapRef(TpdfMapRef f) { FMapRef = std::move(f); }
  void WriteBytes(std::span<const uint8_t> bytes);
  void WriteBytes(const TBytes& bytes, int64_t start, int64_t count);
  // Writes the low byte of every character of UTF-8 text (ASCII is written as is).
  void WriteRaw(std::string_view text);
  // Writes bytes as they stand (for syntax the engine builds itself).
  void WriteAscii(std::string_view bytes);
  int64_t Position() const;

 private:
  TStream* FStream;  // borrowed; outlives the output
  TpdfStringEncryptor FEncryptString;
  TpdfStringEncryptor FEncryptStream;
  TpdfMapRef FMapRef;
};

// Number text: at most six decimals, no exponent, "0" for NaN and infinities.
std::string PdfFormatReal(double x);
// A name's escaped text, without the slash.
std::string PdfEscapeName(std::string_view name);
// The low byte of every character.
TBytes PdfAsciiBytes(std::string_view text);
// One character per byte (U+0000..U+00FF), UTF-8 encoded.
std::string PdfBytesToString(std::span<const uint8_t> bytes);
std::string PdfBytesToString(std::span<const uint8_t> bytes, int64_t start, int64_t count);
bool PdfBytesEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);
// PDFDocEncoding to UTF-8 text.
std::string PdfDocDecode(std::span<const uint8_t> bytes);
bool PdfDocEncodeChar(char32_t ch, uint8_t& byte);
// Bytes of a PDF text string: PDFDocEncoding when every character maps, else FE FF + UTF-16BE.
TBytes PdfEncodeTextString(std::string_view text);
// Bytes of a string literal, for tests and builders.
inline TBytes PdfBytes(std::string_view s) { return TBytes(s.begin(), s.end()); }
