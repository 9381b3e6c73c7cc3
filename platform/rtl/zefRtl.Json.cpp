/*
 * Reads JSON text into a TJsonValue tree, looks values up in it by dotted path, and writes trees
 * or streamed calls back as text. JsonTryParse has nlohmann's event parser drive TBuilder, which
 * grows the tree through TJsonValue::Add. TJsonWriter works the other way: BeforeValue, Key and
 * Close place commas, line breaks and indents from one counter per open level. JsonToString runs a
 * whole tree through that writer. A value's kind decides whether its payload pointer is set, so
 * the accessors test the kind before they touch the payload.
 */
#include "platform/rtl/zefRtl.Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

// Allocated only by String, Array and Object or by copying such a value; null, Boolean and number
// values leave the pointer empty. For objects Names and Items must grow together, because index i
// in one belongs to index i in the other.
struct TJsonValue::TData {
  std::string Str;                 // string value
  std::vector<TJsonValue> Items;   // array items or object member values
  std::vector<std::string> Names;  // object member names, parallel to Items
};

namespace {

// AsString and Name return references, so their empty answer needs an object that outlives the
// call.
const std::string kEmpty;

// Deeper nesting is an attack, not a document; it also bounds the writer's recursion.
constexpr size_t kMaxJsonDepth = 512;

// Builds the tree from nlohmann's event parser, which itself keeps no recursion.
class TBuilder {
 public:
  using json = nlohmann::json;
  explicit TBuilder(TJsonValue& root) : FRoot(root) {}

  bool null() { return Put(TJsonValue()); }
  bool boolean(bool v) { return Put(TJsonValue::Bool(v)); }
  bool number_integer(json::number_integer_t v) { return Put(TJsonValue::Integer(v)); }
  // nlohmann reports non-negative integers here. Up to 9223372036854775807 they stay exact
  // integers; 9223372036854775808 and above become doubles, so IsInteger is false for them.
  bool number_unsigned(json::number_unsigned_t v) {
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Put(TJsonValue::Integer(static_cast<int64_t>(v)));
    return Put(TJsonValue::Number(static_cast<double>(v)));
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    return std::isfinite(v) && Put(TJsonValue::Number(v));
  }
  bool string(json::string_t& v) { return Put(TJsonValue::String(std::move(v))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return Open(TJsonValue::Object()); }
  // The name waits in FKey until the member's value arrives. Insert moves it out when that value
  // is an object too, before the inner keys overwrite it.
  bool key(json::string_t& v) {
    FKey = std::move(v);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(TJsonValue::Array()); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Puts the value where the parse stands: the root when no container is open, else the innermost
  // open array or object. The returned address is that of the stored value, which Open needs for
  // its stack.
  TJsonValue* Insert(TJsonValue v) {
    if (FStack.empty()) {
      FRoot = std::move(v);
      return &FRoot;
    }
    // The open container's own slot stays put: its parent gains no item until it closes.
    TJsonValue* top = FStack.back();
    if (top->IsArray()) return &top->Add(std::move(v));
    return &top->Add(std::move(FKey), std::move(v));
  }
  bool Put(TJsonValue v) {
    Insert(std::move(v));
    return true;
  }
  bool Open(TJsonValue v) {
    // The test runs before the push, so 512 open containers are accepted and the 513th ends the
    // parse.
    if (FStack.size() >= kMaxJsonDepth) return false;
    FStack.push_back(Insert(std::move(v)));
    return true;
  }
  bool Close() {
    FStack.pop_back();
    return true;
  }

  TJsonValue& FRoot;
  std::vector<TJsonValue*> FStack;
  std::string FKey;
};

void AppendHex4(std::string& out, uint32_t v) {
  static const char* const kHex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

void AppendQuoted(std::string& out, std::string_view s, bool escapeNonAscii, bool shortEscapes = false) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      ++pos;
      if (c == '"') out += "\\\"";
      else if (c == '\\') out += "\\\\";
      else if (c < 0x20) {
        const char* shortForm = !shortEscapes ? nullptr
                                : c == '\b'  ? "\\b"
                                : c == '\t'  ? "\\t"
                                : c == '\n'  ? "\\n"
                                : c == '\f'  ? "\\f"
                                : c == '\r'  ? "\\r"
                                              : nullptr;
        if (shortForm) out += shortForm;
        else AppendHex4(out, c);
      }
      else out += static_cast<char>(c);
      continue;
    }
    // Utf8Next moves pos past the whole sequence, so this branch needs no increment of its own.
    const char32_t cp = Utf8Next(s, pos);
    if (!escapeNonAscii) {
      AppendUtf8(out, cp);
    } else if (cp > 0xFFFF) {
      // Surrogate pair, for example U+1F600: v is 0xF600, its upper bits 0x3D give D83D and its
      // lower ten bits 0x200 give DE00.
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      AppendHex4(out, 0xD800 + (v >> 10));
      AppendHex4(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendHex4(out, static_cast<uint32_t>(cp));
    }
  }
  out += '"';
}

bool ParseIndex(std::string_view s, size_t& out) {
  int64_t v = 0;
  // Signs are refused before the conversion, since "-1" cast to size_t would turn into a huge
  // index.
  if (s.empty() || s[0] == '+' || s[0] == '-' || !TryStrToInt64(s, v)) return false;
  out = static_cast<size_t>(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TJsonValue

TJsonValue::TJsonValue() = default;
// Defined here, where TData is complete: unique_ptr cannot delete a type that is only declared, as
// it is in the header.
TJsonValue::~TJsonValue() = default;

TJsonValue::TJsonValue(const TJsonValue& other)
    : FKind(other.FKind), FIsInt(other.FIsInt), FBool(other.FBool), FNum(other.FNum), FInt(other.FInt) {
  if (other.FData) FData = std::make_unique<TData>(*other.FData);
}

TJsonValue& TJsonValue::operator=(const TJsonValue& other) {
  if (this != &other) {
    // The copy is finished before the old payload is released, so assigning a value from inside
    // its own tree (x = x.Item(0)) works.
    TJsonValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TJsonValue::TJsonValue(TJsonValue&& other) noexcept
    : FKind(other.FKind), FIsInt(other.FIsInt), FBool(other.FBool), FNum(other.FNum), FInt(other.FInt),
      FData(std::move(other.FData)) {
  // The payload is gone, so the source has to become null; a string or array kind left on it would
  // send the accessors through an empty pointer.
  other.FKind = jkNull;
}

TJsonValue& TJsonValue::operator=(TJsonValue&& other) noexcept {
  if (this != &other) {
    FKind = other.FKind;
    FIsInt = other.FIsInt;
    FBool = other.FBool;
    FNum = other.FNum;
    FInt = other.FInt;
    FData = std::move(other.FData);
    other.FKind = jkNull;
  }
  return *this;
}

TJsonValue TJsonValue::Bool(bool v) {
  TJsonValue r;
  r.FKind = jkBool;
  r.FBool = v;
  return r;
}

// Only FInt is filled and FNum stays 0, so readers must look at FIsInt before choosing a field.
TJsonValue TJsonValue::Integer(int64_t v) {
  TJsonValue r;
  r.FKind = jkNumber;
  r.FIsInt = true;
  r.FInt = v;
  return r;
}

TJsonValue TJsonValue::Number(double v) {
  TJsonValue r;
  r.FKind = jkNumber;
  r.FNum = v;
  return r;
}

TJsonValue TJsonValue::String(std::string v) {
  TJsonValue r;
  r.FKind = jkString;
  r.FData = std::make_unique<TData>();
  r.FData->Str = std::move(v);
  return r;
}

TJsonValue TJsonValue::Array() {
  TJsonValue r;
  r.FKind = jkArray;
  r.FData = std::make_unique<TData>();
  return r;
}

TJsonValue TJsonValue::Object() {
  TJsonValue r;
  r.FKind = jkObject;
  r.FData = std::make_unique<TData>();
  return r;
}

// Integers beyond 2^53 may be rounded here; TryGetInt64 gives them exactly.
double TJsonValue::AsNumber() const {
  if (FKind != jkNumber) return 0;
  return FIsInt ? static_cast<double>(FInt) : FNum;
}

const std::string& TJsonValue::AsString() const { return FKind == jkString ? FData->Str : kEmpty; }

bool TJsonValue::TryGetInt64(int64_t& out) const {
  if (FKind == jkString) return TryStrToInt64(Trim(FData->Str), out);
  if (FKind != jkNumber) return false;
  if (FIsInt) {
    out = FInt;
    return true;
  }
  // 2^63 itself is not representable; the bounds are exact doubles.
  if (FNum != std::trunc(FNum) || FNum < -9223372036854775808.0 || FNum >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(FNum);
  return true;
}

// On failure out keeps its old value: 2147483648 is read as 64 bits, found one too large and
// refused.
bool TJsonValue::TryGetInt32(int32_t& out) const {
  int64_t v = 0;
  if (!TryGetInt64(v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool TJsonValue::TryGetDouble(double& out) const {
  if (FKind == jkString) return TryStrToFloat(FData->Str, out);
  if (FKind != jkNumber) return false;
  out = AsNumber();
  return true;
}

std::string TJsonValue::Text(std::string_view ADefault) const {
  switch (FKind) {
    case jkString: return FData->Str;
    case jkNumber: return FIsInt ? IntToStr(FInt) : JsonNumberText(FNum);
    case jkBool: return FBool ? "true" : "false";
    default: return std::string(ADefault);
  }
}

size_t TJsonValue::Count() const {
  return (FKind == jkArray || FKind == jkObject) ? FData->Items.size() : 0;
}

// Call this on arrays and objects only, as numbers, Booleans and null have no payload to index. An
// index at or past Count() makes at() throw std::out_of_range.
const TJsonValue& TJsonValue::Item(size_t i) const { return FData->Items.at(i); }
TJsonValue& TJsonValue::Item(size_t i) { return FData->Items.at(i); }

const std::string& TJsonValue::Name(size_t i) const {
  return FKind == jkObject ? FData->Names.at(i) : kEmpty;
}

// Linear search in member order, so the first of several equal names wins. The pointer leads into
// this object's storage and may dangle once a member is added.
const TJsonValue* TJsonValue::Find(std::string_view name) const {
  if (FKind != jkObject) return nullptr;
  const auto& names = FData->Names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return &FData->Items[i];
  return nullptr;
}

const TJsonValue* TJsonValue::Member(std::string_view name) const {
  const TJsonValue* v = Find(name);
  return (v && !v->IsNull()) ? v : nullptr;
}

// The returned reference holds only until the next Add, which may move the items to new storage.
TJsonValue& TJsonValue::Add(TJsonValue v) {
  if (FKind != jkArray) *this = Array();
  FData->Items.push_back(std::move(v));
  return FData->Items.back();
}

TJsonValue& TJsonValue::Add(std::string name, TJsonValue v) {
  if (FKind != jkObject) *this = Object();
  FData->Names.push_back(std::move(name));
  FData->Items.push_back(std::move(v));
  return FData->Items.back();
}

void TJsonValue::Reserve(size_t n) {
  if (FKind != jkArray && FKind != jkObject) return;
  FData->Items.reserve(n);
  if (FKind == jkObject) FData->Names.reserve(n);
}

// ---------------------------------------------------------------------------------------
// Parsing, writing, paths

bool JsonTryParse(std::string_view text, TJsonValue& out) {
  // Cleared first because TBuilder writes straight into out; text must therefore not view a string
  // that out holds. After a failure the half-built tree is dropped again below.
  out = TJsonValue();
  TBuilder builder(out);
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return true;
  out = TJsonValue();
  return false;
}

std::string JsonNumberText(double v) {
  if (!std::isfinite(v)) return "null";
  std::string s = FloatToStr(v);
  // The suffix keeps a whole double a double when read back: "3" would parse as an integer, "3.0"
  // arrives as a float. "1E+20" already has its mark.
  if (s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

std::string JsonQuote(std::string_view s, bool escapeNonAscii) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s, escapeNonAscii);
  return out;
}

TJsonWriter::TJsonWriter(TJsonWriteOptions options) : FOptions(options) {}

void TJsonWriter::NewLine(size_t depth) {
  if (FOptions.Indent <= 0) return;
  FOut += '\n';
  FOut.append(depth * static_cast<size_t>(FOptions.Indent), ' ');
}

// Runs before each value. After a key, the comma and line break are already written and the member
// counted, so it only clears the flag. In an array it counts the item and puts a comma before all
// but the first.
void TJsonWriter::BeforeValue() {
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (FCounts.empty()) return;
  if (FCounts.back()++ > 0) FOut += ',';
  NewLine(FCounts.size());
}

// The level is popped before the line break, so the bracket lines up with the line that opened it.
// With Indent 2, {"a":[1]} puts 1 after four spaces, ] after two and } after none. An empty
// container closes on the same line unless EmptyOnTwoLines asks otherwise.
void TJsonWriter::Close(char c) {
  const uint32_t n = FCounts.empty() ? 0 : FCounts.back();
  if (!FCounts.empty()) FCounts.pop_back();
  if (n > 0 || (FOptions.EmptyOnTwoLines && FOptions.Indent > 0)) NewLine(FCounts.size());
  FOut += c;
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  FOut += '{';
  FCounts.push_back(0);
}

void TJsonWriter::EndObject() { Close('}'); }

void TJsonWriter::BeginArray() {
  BeforeValue();
  FOut += '[';
  FCounts.push_back(0);
}

void TJsonWriter::EndArray() { Close(']'); }

// Counts the member here in place of BeforeValue, which the flag set at the end makes skip its own
// comma. Exactly one value or container must follow.
void TJsonWriter::Key(std::string_view name) {
  if (!FCounts.empty() && FCounts.back()++ > 0) FOut += ',';
  NewLine(FCounts.size());
  AppendQuoted(FOut, name, FOptions.EscapeNonAscii, FOptions.ShortEscapes);
  FOut += FOptions.Indent > 0 ? ": " : ":";
  FAfterKey = true;
}

void TJsonWriter::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(FOut, s, FOptions.EscapeNonAscii, FOptions.ShortEscapes);
}

void TJsonWriter::Integer(int64_t v) {
  BeforeValue();
  FOut += IntToStr(v);
}

void TJsonWriter::Number(double v) {
  BeforeValue();
  if (!FOptions.ExactNumbers || !std::isfinite(v)) {
    FOut += JsonNumberText(v);
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars adds no terminating zero, so the length comes from its end pointer.
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  FOut += text;
  if (text.find_first_of(".e") == std::string_view::npos) FOut += ".0";
}

void TJsonWriter::Bool(bool v) {
  BeforeValue();
  FOut += v ? "true" : "false";
}

void TJsonWriter::Null() {
  BeforeValue();
  FOut += "null";
}

void TJsonWriter::Value(const TJsonValue& v) {
  switch (v.Kind()) {
    case jkNull: Null(); break;
    case jkBool: Bool(v.AsBool()); break;
    case jkNumber:
      // Integers avoid the way through double: 9007199254740993 would come out as
      // 9007199254740992.
      if (v.IsInteger()) {
        int64_t i = 0;
        v.TryGetInt64(i);
        Integer(i);
      } else {
        Number(v.AsNumber());
      }
      break;
    case jkString: String(v.AsString()); break;
    case jkArray:
      BeginArray();
      for (size_t i = 0; i < v.Count(); ++i) Value(v.Item(i));
      EndArray();
      break;
    case jkObject:
      BeginObject();
      for (size_t i = 0; i < v.Count(); ++i) {
        Key(v.Name(i));
        Value(v.Item(i));
      }
      EndObject();
      break;
  }
}

std::string JsonToString(const TJsonValue& v, const TJsonWriteOptions& options) {
  TJsonWriter w(options);
  w.Value(v);
  return w.TakeText();
}

// Walks one dot-separated part at a time. For "a.list[2].b" it finds "a", then "list", takes item
// 2 of that array and finds "b" there. Names containing a dot or "[" cannot be reached. A JSON
// null at the end is returned as a value, not as nullptr.
const TJsonValue* JsonPath(const TJsonValue& AJson, std::string_view APath) {
  const TJsonValue* cur = &AJson;
  if (APath.empty()) return cur;
  size_t pos = 0;
  // The <= lets a trailing dot count as one more, empty name: in "a." pos reaches 2, the size, and
  // a member named "" is looked up. For "a" pos becomes 2 with size 1 and the loop ends.
  while (cur && pos <= APath.size()) {
    size_t end = APath.find('.', pos);
    if (end == std::string_view::npos) end = APath.size();
    std::string_view part = APath.substr(pos, end - pos);
    // "name[2][0]": the name first, then the indexes.
    const size_t bracket = part.find('[');
    std::string_view name = part.substr(0, bracket);
    // A part that starts with a bracket, such as "[0]", has no name to look up and indexes the
    // current value itself.
    if (!name.empty() || bracket == std::string_view::npos) cur = cur->Find(name);
    if (bracket != std::string_view::npos) {
      std::string_view rest = part.substr(bracket);
      while (cur && !rest.empty()) {
        const size_t close = rest.find(']');
        size_t index = 0;
        // The order matters: the bracket checks come first so that close - 1 is a valid length.
        // Stray text after an index, as in "a[1]x", fails on the next round.
        if (rest[0] != '[' || close == std::string_view::npos || !ParseIndex(rest.substr(1, close - 1), index) ||
            !cur->IsArray() || index >= cur->Count())
          return nullptr;
        cur = &cur->Item(index);
        rest.remove_prefix(close + 1);
      }
    }
    pos = end + 1;
  }
  return cur;
}

std::string ZpJsonStr(const TJsonValue& AJson, std::string_view APath, std::string_view ADefault) {
  const TJsonValue* v = JsonPath(AJson, APath);
  return v ? v->Text(ADefault) : std::string(ADefault);
}
