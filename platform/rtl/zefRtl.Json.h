// Run-time library layer: the JSON object model, its parser and its writer.
//
// Parsing never raises on a syntax error; reads are lenient and take a default where a
// member is missing, null or of another type. The writer makes its own bytes (member
// order as built, numbers without locale, optional \u escapes of everything outside
// printable ASCII), so files whose exact text matters come out the same everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TJsonKind : uint8_t { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

// One JSON value. Strings, arrays and objects keep their payload behind one pointer so
// that a number costs 32 bytes: model files hold millions of them.
class TJsonValue {
 public:
  TJsonValue();  // null
  ~TJsonValue();
  TJsonValue(const TJsonValue& other);
  TJsonValue& operator=(const TJsonValue& other);
  TJsonValue(TJsonValue&& other) noexcept;
  TJsonValue& operator=(TJsonValue&& other) noexcept;

  static TJsonValue Bool(bool v);
  static TJsonValue Integer(int64_t v);
  static TJsonValue Number(double v);
  static TJsonValue String(std::string v);
  static TJsonValue Array();
  static TJsonValue Object();

  TJsonKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == jkNull; }
  bool IsBool() const { return FKind == jkBool; }
  bool IsNumber() const { return FKind == jkNumber; }
  bool IsString() const { return FKind == jkString; }
  bool IsArray() const { return FKind == jkArray; }
  bool IsObject() const { return FKind == jkObject; }
  // A number written without fraction or exponent that fits into 64 signed bits.
  bool IsInteger() const { return FKind == jkNumber && FIsInt; }

  // Plain reads of the value's own kind; another kind gives false, 0 or "".
  bool AsBool() const { return FKind == jkBool && FBool; }
  double AsNumber() const;
  const std::string& AsString() const;

  // Lenient conversions. Integers: an integral number in range, or a string of a decimal
  // integer. Doubles: any number, or a string of a decimal number. False otherwise.
  bool TryGetInt64(int64_t& out) const;
  bool TryGetInt32(int32_t& out) const;
  bool TryGetDouble(double& out) const;
  // The value as text: a string as it is, a number in JSON form, true/false; ADefault for
  // null, arrays and objects.
  std::string Text(std::string_view ADefault = {}) const;

  // Items of an array or members of an object (0 for other kinds).
  size_t Count() const;
  // The i-th item or member value; i must be below Count().
  const TJsonValue& Item(size_t i) const;
  TJsonValue& Item(size_t i);
  // The i-th member name of an object; i must be below Count().
  const std::string& Name(size_t i) const;
  // The first member of that name; null when absent or when this is no object.
  const TJsonValue* Find(std::string_view name) const;
  // Like Find, but a JSON null counts as absent.
  const TJsonValue* Member(std::string_view name) const;

  // Building: append to an array / add a member to an object (duplicates are kept).
  // Other kinds are turned into an empty array / object first.
  TJsonValue& Add(TJsonValue v);
  TJsonValue& Add(std::string name, TJsonValue v);
  void Reserve(size_t n);

 private:
  struct TData;
  TJsonKind FKind = jkNull;
  bool FIsInt = false;
  bool FBool = false;
  double FNum = 0;
  int64_t FInt = 0;
  std::unique_ptr<TData> FData;  // string, array or object payload
};

// Parses a complete JSON text (RFC 8259; a leading UTF-8 byte order mark is skipped). False
// on any error, on nesting deeper than 512 levels and on numbers outside the double range;
// out is then null. Never raises.
bool JsonTryParse(std::string_view text, TJsonValue& out);

struct TJsonWriteOptions {
  int Indent = 0;               // spaces per level; 0 writes compactly, without white space
  bool EscapeNonAscii = false;  // every character above U+007F as \u (surrogate pairs above U+FFFF)
  bool ShortEscapes = false;    // backspace, tab, line feed, form feed, return as \b \t \n \f \r
  bool EmptyOnTwoLines = false; // with Indent: an empty object or array as "{", a line feed and "}"
  bool ExactNumbers = false;    // doubles in the shortest form that reads back unchanged
};

// Streaming writer. Keys and values are written in the order given; the writer places the
// commas and colons. Every character below U+0020 is written as \u00XX, '"' and '\' with a
// backslash; ill-formed UTF-8 becomes U+FFFD.
class TJsonWriter {
 public:
  explicit TJsonWriter(TJsonWriteOptions options = {});
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);
  void String(std::string_view s);
  void Integer(int64_t v);
  // See JsonNumberText.
  void Number(double v);
  void Bool(bool v);
  void Null();
  void Value(const TJsonValue& v);
  const std::string& Text() const { return FOut; }
  std::string TakeText() { return std::move(FOut); }

 private:
  void BeforeValue();
  void Close(char c);
  void NewLine(size_t depth);
  TJsonWriteOptions FOptions;
  std::string FOut;
  std::vector<uint32_t> FCounts;  // values written so far at each open level
  bool FAfterKey = false;
};

// The JSON text of a double: at most 15 significant digits, "." as separator, a whole value
// with a trailing ".0" ("0.0", "-3.0") unless it is written with an exponent ("1E+20").
// JSON has no NaN or infinity: they are written as null.
std::string JsonNumberText(double v);
// A quoted JSON string.
std::string JsonQuote(std::string_view s, bool escapeNonAscii = false);
std::string JsonToString(const TJsonValue& v, const TJsonWriteOptions& options = {});

// The text at a dotted path of member names ("a.b.c"; "[n]" after a name selects an array
// item, "a.list[2].b"). ADefault when nothing is found, for JSON null and for arrays and
// objects. Raises nothing.
std::string ZpJsonStr(const TJsonValue& AJson, std::string_view APath, std::string_view ADefault = {});
// The value at such a path, or null.
const TJsonValue* JsonPath(const TJsonValue& AJson, std::string_view APath);
