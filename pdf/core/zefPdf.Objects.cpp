/*
 * Implements the PDF object tree: objects clone themselves deeply and write themselves as PDF
 * syntax, and arrays and dictionaries own their children. Writing passes one TpdfOutput down the
 * tree; strings, streams and references consult its optional hooks for encryption and renumbering
 * on the way. Lookups in arrays and dictionaries return borrowed pointers and do not follow
 * references, so a typed getter that meets a TpdfRef returns its default. The free routines at the
 * end format numbers and names and convert between UTF-8 and the byte encodings of PDF strings.
 */
#include "pdf/core/zefPdf.Objects.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// PDFDocEncoding 0x18..0x1F and 0x80..0xA0; 0x9F is undefined.
constexpr char32_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80: 0x80 gives U+2022, and the last entry, 0xA0, gives the euro sign
// U+20AC. The U+FFFD at index 31 fills the place of the undefined 0x9F.
constexpr char32_t kDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

void WriteInt(TpdfOutput& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.WriteAscii(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// True for bytes that may stand unescaped in a name. The space and control bytes fall to the range
// test; '#' is refused because it introduces an escape itself.
bool IsRegularNameByte(uint8_t b) {
  if (b < 0x21 || b > 0x7E) return false;
  switch (b) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return false;
    default:
      return true;
  }
}

void WriteName(TpdfOutput& out, std::string_view name) {
  // Most names need no escape: write them straight through.
  bool plain = true;
  for (char c : name)
    if (!IsRegularNameByte(static_cast<uint8_t>(c))) { plain = false; break; }
  out.WriteAscii("/");
  if (plain) out.WriteAscii(name);
  else out.WriteAscii(PdfEscapeName(name));
}

// Writes a string as <hex> or as (literal). Hex is used on request or when more than a quarter of
// the bytes lie outside printable ASCII: with 8 bytes, 2 such bytes stay literal (8 > 8 is false),
// 3 switch to hex (12 > 8). An empty string without the hex flag becomes ().
void WriteStringBytes(TpdfOutput& out, const TBytes& bytes, bool hex) {
  size_t outside = 0;
  for (uint8_t b : bytes)
    if (b < 0x20 || b > 0x7E) ++outside;
  if (hex || outside * 4 > bytes.size()) {
    std::string s;
    s.reserve(bytes.size() * 2 + 2);
    s += '<';
    for (uint8_t b : bytes) {
      s += kHexUpper[b >> 4];
      s += kHexUpper[b & 15];
    }
    s += '>';
    out.WriteAscii(s);
    return;
  }
  std::string s;
  s.reserve(bytes.size() + 8);
  s += '(';
  for (uint8_t b : bytes) {
    switch (b) {
      case 8: s += "\\b"; break;
      case 9: s += "\\t"; break;
      case 10: s += "\\n"; break;
      case 12: s += "\\f"; break;
      case 13: s += "\\r"; break;
      // Parentheses are escaped even when balanced, so no count of open ones is needed.
      case '(': s += "\\("; break;
      case ')': s += "\\)"; break;
      case '\\': s += "\\\\"; break;
      default:
        if (b < 0x20 || b > 0x7E) {
          // Three octal digits every time, so that a digit following in the text is not read as
          // part of the escape: 0xE4 becomes \344.
          s += '\\';
          s += static_cast<char>('0' + (b >> 6));
          s += static_cast<char>('0' + ((b >> 3) & 7));
          s += static_cast<char>('0' + (b & 7));
        } else {
          s += static_cast<char>(b);
        }
    }
  }
  s += ')';
  out.WriteAscii(s);
}

}  // namespace

// ---- TpdfObject ------------------------------------------------------------

TBytes TpdfObject::ToPdfBytes() const {
  TMemoryStream ms;
  TpdfOutput out(ms);
  WriteTo(out);
  return ms.TakeBytes();
}

// For display or comparison, not for output: each byte becomes one character in UTF-8, so bytes
// from 0x80 up take two bytes in the result.
std::string TpdfObject::ToPdfString() const {
  TBytes b = ToPdfBytes();
  return PdfBytesToString(b);
}

TpdfObjectPtr TpdfNull::Clone() const { return std::make_unique<TpdfNull>(); }
void TpdfNull::WriteTo(TpdfOutput& out) const { out.WriteAscii("null"); }

TpdfObjectPtr TpdfBool::Clone() const { return std::make_unique<TpdfBool>(FValue); }
void TpdfBool::WriteTo(TpdfOutput& out) const { out.WriteAscii(FValue ? "true" : "false"); }

std::unique_ptr<TpdfNumber> TpdfNumber::CreateInt(int64_t v) {
  return std::unique_ptr<TpdfNumber>(new TpdfNumber(true, v, 0));
}
std::unique_ptr<TpdfNumber> TpdfNumber::CreateReal(double v) {
  return std::unique_ptr<TpdfNumber>(new TpdfNumber(false, 0, v));
}
TpdfObjectPtr TpdfNumber::Clone() const { return TpdfObjectPtr(new TpdfNumber(FIsInt, FInt, FReal)); }
// Only the member selected by FIsInt counts; the factories set the other to 0.
void TpdfNumber::WriteTo(TpdfOutput& out) const {
  if (FIsInt) WriteInt(out, FInt);
  else out.WriteAscii(PdfFormatReal(FReal));
}

std::unique_ptr<TpdfString> TpdfString::CreateText(std::string_view text) {
  return std::make_unique<TpdfString>(PdfEncodeTextString(text), false);
}
std::unique_ptr<TpdfString> TpdfString::FromAscii(std::string_view text) {
  return std::make_unique<TpdfString>(PdfAsciiBytes(text), false);
}
TpdfObjectPtr TpdfString::Clone() const { return std::make_unique<TpdfString>(FBytes, FHex); }
// Encryption comes first, escaping second: the choice between hex and literal is made on the
// encrypted bytes. FBytes itself stays plain.
void TpdfString::WriteTo(TpdfOutput& out) const {
  if (out.EncryptString()) WriteStringBytes(out, out.EncryptString()(FBytes), FHex);
  else WriteStringBytes(out, FBytes, FHex);
}

// Chooses the decoding by the leading bytes: FE FF is big-endian UTF-16, FF FE little-endian, EF
// BB BF UTF-8, anything else PDFDocEncoding. The mark is not part of the result: FE FF 00 41 gives
// "A". An odd last byte in either UTF-16 form is ignored.
std::string TpdfString::AsText() const {
  const TBytes& b = FBytes;
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    std::u16string u;
    u.reserve(b.size() / 2);
    for (size_t i = 2; i + 1 < b.size(); i += 2) u += static_cast<char16_t>((b[i] << 8) | b[i + 1]);
    return Utf16ToUtf8(u);
  }
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    std::u16string u;
    u.reserve(b.size() / 2);
    for (size_t i = 2; i + 1 < b.size(); i += 2) u += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    return Utf16ToUtf8(u);
  }
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    // Ill-formed sequences become U+FFFD so that the result is always valid UTF-8.
    std::string_view sv(reinterpret_cast<const char*>(b.data()) + 3, b.size() - 3);
    std::string r;
    size_t pos = 0;
    while (pos < sv.size()) AppendUtf8(r, Utf8Next(sv, pos));
    return r;
  }
  return PdfDocDecode(b);
}

TpdfObjectPtr TpdfName::Clone() const { return std::make_unique<TpdfName>(FValue); }
void TpdfName::WriteTo(TpdfOutput& out) const { WriteName(out, FValue); }

// ---- TpdfArray ---------------------------------------------------------------

TpdfObjectPtr TpdfArray::Clone() const {
  auto a = std::make_unique<TpdfArray>();
  a->FItems.reserve(FItems.size());
  for (const auto& it : FItems) a->FItems.push_back(it->Clone());
  return a;
}

namespace {

// A stream inside an array or dictionary (a damaged file's "<< /A << ... >> stream") is no PDF:
// readers see the null it stands for.
void WriteItem(TpdfOutput& out, const TpdfObject* AValue) {
  // AValue is used without a null test, which rests on the containers storing a TpdfNull in place
  // of a null pointer.
  if (AValue->Kind() == okStream) {
    out.WriteAscii("null");
  } else {
    AValue->WriteTo(out);
  }
}

}  // namespace

void TpdfArray::WriteTo(TpdfOutput& out) const {
  out.WriteAscii("[");
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) out.WriteAscii(" ");
    WriteItem(out, FItems[i].get());
  }
  out.WriteAscii("]");
}

TpdfObject* TpdfArray::Items(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  return FItems[static_cast<size_t>(index)].get();
}

void TpdfArray::AddObject(TpdfObjectPtr o) {
  if (!o) o = std::make_unique<TpdfNull>();  // containers never hold nil
  FItems.push_back(std::move(o));
}

// An index equal to Count() is valid and appends.
void TpdfArray::Insert(int32_t index, TpdfObjectPtr o) {
  if (index < 0 || index > Count()) RaiseArgumentOutOfRange();
  if (!o) o = std::make_unique<TpdfNull>();
  FItems.insert(FItems.begin() + index, std::move(o));
}

void TpdfArray::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  FItems.erase(FItems.begin() + index);
}

void TpdfArray::Put(int32_t index, TpdfObjectPtr o) {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  auto& slot = FItems[static_cast<size_t>(index)];
  // Both pointers would own the same object here; a plain move assignment would delete it and
  // leave the slot pointing at freed memory.
  if (slot.get() == o.get()) {
    (void)o.release();  // storing the object that is already there frees nothing
    return;
  }
  if (!o) o = std::make_unique<TpdfNull>();
  slot = std::move(o);
}

// Hands ownership to the caller and closes the gap, so later items move down by one index.
TpdfObjectPtr TpdfArray::Extract(int32_t index) {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  TpdfObjectPtr r = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return r;
}

TpdfArray* TpdfArray::AddInt(int64_t v) { AddObject(TpdfNumber::CreateInt(v)); return this; }
TpdfArray* TpdfArray::AddReal(double v) { AddObject(TpdfNumber::CreateReal(v)); return this; }
TpdfArray* TpdfArray::AddName(std::string v) { AddObject(std::make_unique<TpdfName>(std::move(v))); return this; }

int32_t TpdfArray::IndexOf(const TpdfObject* o) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == o) return static_cast<int32_t>(i);
  return -1;
}

// Never raises: a bad index and an item that is not a number both give def.
double TpdfArray::NumberAt(int32_t index, double def) const {
  if (index < 0 || index >= Count()) return def;
  auto* n = PdfCast<TpdfNumber>(FItems[static_cast<size_t>(index)].get());
  return n ? n->Value() : def;
}

std::unique_ptr<TpdfArray> TpdfArray::FromNumbers(std::span<const double> values) {
  auto a = std::make_unique<TpdfArray>();
  a->FItems.reserve(values.size());
  for (double v : values) {
    // Whole numbers are stored as integers: 3.0 becomes 3, 0.5 stays real. Below 1e15 a double
    // holds integers exactly and the cast cannot overflow. NaN and infinities take the real branch
    // and are later written as 0.
    if (!std::isnan(v) && std::fabs(v) < 1e15 && v == std::trunc(v))
      a->AddObject(TpdfNumber::CreateInt(static_cast<int64_t>(v)));
    else
      a->AddObject(TpdfNumber::CreateReal(v));
  }
  return a;
}

// ---- TpdfDict ----------------------------------------------------------------

TpdfObjectPtr TpdfDict::Clone() const {
  auto d = std::make_unique<TpdfDict>();
  d->FEntries.reserve(FEntries.size());
  for (const auto& e : FEntries) d->FEntries.push_back({e.Key, e.Value->Clone()});
  return d;
}

// Entries go out in stored order, without sorting.
void TpdfDict::WriteTo(TpdfOutput& out) const {
  out.WriteAscii("<<");
  // A signature dictionary's Contents are never encrypted.
  const bool isSig = out.EncryptString() && Has("ByteRange") && Has("Contents");
  for (const auto& e : FEntries) {
    WriteName(out, e.Key);
    out.WriteAscii(" ");
    if (isSig && e.Key == "Contents") {
      // Suspends string encryption for this one value; the guard ends with the branch, so the
      // dictionary's other strings are encrypted as usual.
      TpdfOutput::TPlainStrings plain(out);
      WriteItem(out, e.Value.get());
    } else {
      WriteItem(out, e.Value.get());
    }
  }
  out.WriteAscii(">>");
}

const std::string& TpdfDict::Keys(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  return FEntries[static_cast<size_t>(index)].Key;
}

TpdfObject* TpdfDict::Values(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  return FEntries[static_cast<size_t>(index)].Value.get();
}

// Linear search that returns the first match; the comparison is by exact bytes, so case counts.
// Every lookup by key goes through here.
int32_t TpdfDict::IndexOf(std::string_view key) const {
  const size_t n = FEntries.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& k = FEntries[i].Key;
    if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Null means that the key is absent; a stored PDF null comes back as a TpdfNull object. The
// pointer stays owned by the dictionary and is invalid once the entry is replaced or removed.
TpdfObject* TpdfDict::Get(std::string_view key) const {
  int32_t i = IndexOf(key);
  return i < 0 ? nullptr : FEntries[static_cast<size_t>(i)].Value.get();
}

// Skips the search for an existing key, so the caller must know that the key is new. With a
// duplicate, both entries would be written, but Get would find only the first.
void TpdfDict::AppendNew(std::string key, TpdfObjectPtr v) {
  if (!v) v = std::make_unique<TpdfNull>();
  FEntries.push_back({std::move(key), std::move(v)});
}

void TpdfDict::SetValueAt(int32_t index, TpdfObjectPtr v) {
  if (index < 0 || index >= Count()) RaiseArgumentOutOfRange();
  FEntries[static_cast<size_t>(index)].Value = v ? std::move(v) : std::make_unique<TpdfNull>();
}

// Replaces the value in place, so a known key keeps its position in the output; a new key goes to
// the end. A null pointer stores a PDF null and does not remove the key.
void TpdfDict::PutObject(std::string_view key, TpdfObjectPtr v) {
  if (!v) v = std::make_unique<TpdfNull>();
  int32_t i = IndexOf(key);
  if (i >= 0) {
    auto& slot = FEntries[static_cast<size_t>(i)].Value;
    // The object is already owned by the slot, so v has to let go of it; otherwise it would be
    // deleted while still in the dictionary.
    if (slot.get() == v.get()) {
      (void)v.release();
      return;
    }
    slot = std::move(v);
    return;
  }
  FEntries.push_back({std::string(key), std::move(v)});
}

void TpdfDict::Remove(std::string_view key) {
  int32_t i = IndexOf(key);
  if (i >= 0) FEntries.erase(FEntries.begin() + i);
}

// Passes the value to the caller and drops the key; null when the key is absent.
TpdfObjectPtr TpdfDict::Extract(std::string_view key) {
  int32_t i = IndexOf(key);
  if (i < 0) return nullptr;
  TpdfObjectPtr r = std::move(FEntries[static_cast<size_t>(i)].Value);
  FEntries.erase(FEntries.begin() + i);
  return r;
}

void TpdfDict::PutInt(std::string_view key, int64_t v) { PutObject(key, TpdfNumber::CreateInt(v)); }
void TpdfDict::PutReal(std::string_view key, double v) { PutObject(key, TpdfNumber::CreateReal(v)); }
void TpdfDict::PutName(std::string_view key, std::string v) { PutObject(key, std::make_unique<TpdfName>(std::move(v))); }
void TpdfDict::PutBool(std::string_view key, bool v) { PutObject(key, std::make_unique<TpdfBool>(v)); }
void TpdfDict::PutText(std::string_view key, std::string_view text) { PutObject(key, TpdfString::CreateText(text)); }
void TpdfDict::PutRef(std::string_view key, int32_t num, int32_t gen) { PutObject(key, std::make_unique<TpdfRef>(num, gen)); }

std::string TpdfDict::NameValue(std::string_view key, std::string_view def) const {
  auto* n = PdfCast<TpdfName>(Get(key));
  return n ? n->Value() : std::string(def);
}

// A real value is rounded, with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int64_t TpdfDict::IntValue(std::string_view key, int64_t def) const {
  auto* n = PdfCast<TpdfNumber>(Get(key));
  if (!n) return def;
  return n->IsInt() ? n->IntValue() : RoundHalfEven(n->Value());
}

double TpdfDict::NumberValue(std::string_view key, double def) const {
  auto* n = PdfCast<TpdfNumber>(Get(key));
  return n ? n->Value() : def;
}

bool TpdfDict::BoolValue(std::string_view key, bool def) const {
  auto* b = PdfCast<TpdfBool>(Get(key));
  return b ? b->Value() : def;
}

// Strings are decoded through AsText; a name's value is returned as held, without decoding.
std::string TpdfDict::TextValue(std::string_view key, std::string_view def) const {
  TpdfObject* o = Get(key);
  if (auto* s = PdfCast<TpdfString>(o)) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(o)) return n->Value();
  return std::string(def);
}

// A missing Type, or one that is not a name, matches only an empty type argument.
bool TpdfDict::IsType(std::string_view type) const {
  auto* n = PdfCast<TpdfName>(Get("Type"));
  return n ? n->Value() == type : type.empty();
}

// ---- TpdfStream, TpdfRef -----------------------------------------------------

TpdfStream::TpdfStream(std::unique_ptr<TpdfDict> dict, TBytes data)
    : FDict(dict ? std::move(dict) : std::make_unique<TpdfDict>()), FData(std::move(data)) {}

TpdfObjectPtr TpdfStream::Clone() const {
  // The downcast holds because TpdfDict::Clone creates a TpdfDict; the release passes its
  // ownership to the typed pointer.
  std::unique_ptr<TpdfDict> d(static_cast<TpdfDict*>(FDict->Clone().release()));
  return std::make_unique<TpdfStream>(std::move(d), FData);
}

// Length must be set before the dictionary is written, and must count the bytes that follow: the
// encrypted ones when a hook is set. This overwrites any Length in the stream's own dictionary,
// although the method is const. FData keeps the plain bytes.
void TpdfStream::WriteTo(TpdfOutput& out) const {
  if (out.EncryptStream()) {
    TBytes enc = out.EncryptStream()(FData);
    FDict->PutInt("Length", static_cast<int64_t>(enc.size()));
    FDict->WriteTo(out);
    out.WriteAscii("\nstream\n");
    out.WriteBytes(enc);
  } else {
    FDict->PutInt("Length", static_cast<int64_t>(FData.size()));
    FDict->WriteTo(out);
    out.WriteAscii("\nstream\n");
    out.WriteBytes(FData);
  }
  out.WriteAscii("\nendstream");
}

TpdfObjectPtr TpdfRef::Clone() const { return std::make_unique<TpdfRef>(FNum, FGen); }

void TpdfRef::WriteTo(TpdfOutput& out) const {
  // The hook changes these copies, so the object keeps its own numbers and can be written again
  // with another mapping.
  int32_t num = FNum, gen = FGen;
  if (out.MapRef()) out.MapRef()(num, gen);
  // No object stands behind it (missing, or not written): readers take it as null, so it is
  // written as such rather than as a reference to object 0, which none of them reads.
  if (num <= 0) {
    out.WriteAscii("null");
    return;
  }
  // Two 32-bit numbers take at most 11 characters each, so with the spaces and the R 25 of the 40
  // bytes suffice. Number 12, generation 0 becomes "12 0 R".
  char buf[40];
  char* p = std::to_chars(buf, buf + 12, num).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 12, gen).ptr;
  *p++ = ' ';
  *p++ = 'R';
  out.WriteAscii(std::string_view(buf, static_cast<size_t>(p - buf)));
}

// ---- TpdfOutput ----------------------------------------------------------------

void TpdfOutput::WriteBytes(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TpdfOutput::WriteBytes(const TBytes& bytes, int64_t start, int64_t count) {
  // A count of zero or less returns before start is checked, so it never raises.
  if (count <= 0) return;
  // Compares count with the remaining length instead of adding start and count, a sum that could
  // overflow.
  if (start < 0 || start > static_cast<int64_t>(bytes.size()) || count > static_cast<int64_t>(bytes.size()) - start)
    RaiseArgumentOutOfRange();
  FStream->WriteBuffer(bytes.data() + start, count);
}

// Pure ASCII passes straight through. The first byte from 0x80 up sends the whole text, taken as
// UTF-8, through the Latin-1 conversion.
void TpdfOutput::WriteRaw(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      WriteAscii(Utf8ToLatin1Truncating(text));
      return;
    }
  WriteAscii(text);
}

// Does not check for ASCII: bytes go out unchanged, which WriteRaw needs for its Latin-1 result.
void TpdfOutput::WriteAscii(std::string_view bytes) {
  if (!bytes.empty()) FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TpdfOutput::Position() const { return FStream->Position(); }

// ---- Free routines -------------------------------------------------------------

std::string PdfFormatReal(double x) {
  if (std::isnan(x) || std::isinf(x)) return "0";
  // Below this bound the scaling by 1000000 further down stays under 9e18 and fits int64_t, whose
  // limit is about 9.22e18. From it on, the value is written as a whole number.
  if (std::fabs(x) >= 9e12) {
    // Readers take such a number as an integer (qpdf as a 64-bit one and fails past it): a
    // larger magnitude, only ever damage, goes out as the largest they read.
    constexpr double kMaxWritten = 9223372036854775807.0;
    // As a double the constant is 2^63, one more than int64_t holds, hence >= and the fixed text.
    if (std::fabs(x) >= kMaxWritten) return x < 0 ? "-9223372036854775807" : "9223372036854775807";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::nearbyint(x), std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  // Works in millionths: -1.25 gives n = -1250000, so a whole part of 1 and a frac of 250000,
  // written "-1.25". Values that round to zero, such as 0.0000004, become "0" without a sign.
  int64_t n = RoundHalfEven(x * 1000000.0);
  if (n == 0) return "0";
  uint64_t a = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
  char buf[40];
  char* p = buf;
  if (n < 0) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, a / 1000000).ptr;
  uint64_t frac = a % 1000000;
  if (frac != 0) {
    char f[6];
    // Filled from the right so that leading zeros survive: 0.05 has frac 50000, digits "050000",
    // trimmed to "05". As frac is not 0, at least one digit remains after the point.
    for (int i = 5; i >= 0; --i) {
      f[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    int len = 6;
    while (len > 0 && f[len - 1] == '0') --len;
    *p++ = '.';
    std::memcpy(p, f, static_cast<size_t>(len));
    p += len;
  }
  return std::string(buf, p);
}

// Returns the name without its leading slash; "A B" becomes "A#20B".
std::string PdfEscapeName(std::string_view name) {
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    auto b = static_cast<uint8_t>(c);
    if (IsRegularNameByte(b)) {
      r += c;
    } else {
      r += '#';
      r += kHexUpper[b >> 4];
      r += kHexUpper[b & 15];
    }
  }
  return r;
}

// Keeps the low 8 bits of each code point: U+00E4 becomes E4, but U+20AC becomes AC. Only text up
// to U+00FF survives unchanged.
TBytes PdfAsciiBytes(std::string_view text) {
  TBytes r;
  r.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) r.push_back(static_cast<uint8_t>(Utf8Next(text, pos) & 0xFF));
  return r;
}

std::string PdfBytesToString(std::span<const uint8_t> bytes) {
  return Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Clamps instead of raising. Start is settled first because the limit for count depends on it: of
// 10 bytes, start 8 and count 5 give the last 2. A negative start becomes 0 without shortening
// count.
std::string PdfBytesToString(std::span<const uint8_t> bytes, int64_t start, int64_t count) {
  if (start < 0) start = 0;
  if (start > static_cast<int64_t>(bytes.size())) start = static_cast<int64_t>(bytes.size());
  if (count < 0) count = 0;
  if (count > static_cast<int64_t>(bytes.size()) - start) count = static_cast<int64_t>(bytes.size()) - start;
  return PdfBytesToString(bytes.subspan(static_cast<size_t>(start), static_cast<size_t>(count)));
}

bool PdfBytesEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // Two empty spans may hold null pointers, so memcmp is not called for them.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Outside the two tables a byte stands for the code point of the same value, so every byte yields
// exactly one character.
std::string PdfDocDecode(std::span<const uint8_t> bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b >= 0x18 && b <= 0x1F) AppendUtf8(r, kDocLow[b - 0x18]);
    else if (b >= 0x80 && b <= 0xA0) AppendUtf8(r, kDocHigh[b - 0x80]);
    else AppendUtf8(r, b);
  }
  return r;
}

// The reverse of PdfDocDecode for one character; byte is written only on success. Code points such
// as U+0018 or U+0085 return false, as their byte values mean other characters.
bool PdfDocEncodeChar(char32_t ch, uint8_t& byte) {
  if (ch <= 0x17 || (ch >= 0x20 && ch <= 0x7F) || (ch >= 0xA1 && ch <= 0xFF)) {
    byte = static_cast<uint8_t>(ch);
    return true;
  }
  // Without this test the search would find the filler in kDocHigh and encode U+FFFD as the
  // undefined byte 0x9F.
  if (ch == 0xFFFD) return false;
  for (int i = 0; i < 33; ++i)
    if (kDocHigh[i] == ch) {
      byte = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  for (int i = 0; i < 8; ++i)
    if (kDocLow[i] == ch) {
      byte = static_cast<uint8_t>(0x18 + i);
      return true;
    }
  return false;
}

// Uses one byte per character as long as PDFDocEncoding covers the text: the euro sign and 5 give
// A0 35.
TBytes PdfEncodeTextString(std::string_view text) {
  TBytes r;
  r.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = Utf8Next(text, pos);
    uint8_t b;
    if (!PdfDocEncodeChar(cp, b)) {
      // One character outside the encoding discards the bytes gathered so far and encodes the
      // whole text again as big-endian UTF-16, since a string has a single encoding. U+03A9 alone
      // gives FE FF 03 A9; the mark is what AsText recognises.
      std::u16string u = Utf8ToUtf16(text);
      r.assign({0xFE, 0xFF});
      r.reserve(2 + u.size() * 2);
      for (char16_t c : u) {
        r.push_back(static_cast<uint8_t>(c >> 8));
        r.push_back(static_cast<uint8_t>(c & 0xFF));
      }
      return r;
    }
    r.push_back(b);
  }
  return r;
}
