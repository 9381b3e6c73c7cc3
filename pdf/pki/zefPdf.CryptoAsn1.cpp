/*
 * Reads BER/DER elements as views into a shared byte buffer, and builds DER encodings from the
 * inside out as byte vectors. Reading goes through ParseAt, which decodes one header with
 * ReadHeader, fixes the content length and returns a view. Children are found on demand by parsing
 * again where the previous sibling ended, so malformed nested data may surface only at that later
 * call. The typed accessors interpret the content bytes without rejecting an unexpected tag;
 * callers test the tag where it matters. On the writing side DerTlv puts tag and length in front
 * of finished content.
 */
#include "pdf/pki/zefPdf.CryptoAsn1.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Size counts the tag and length bytes together. Len stays 0 for an indefinite length, because
// ParseAt must first search for the end marker.
struct THeader {
  int32_t Size = 0;
  int32_t Len = 0;
  bool Indefinite = false;
};

// Tag and length at AOffset; false when malformed. Non-minimal lengths are accepted.
bool ReadHeader(const TBytes& b, int32_t AOffset, THeader& h) {
  const size_t n = b.size();
  size_t p = static_cast<size_t>(AOffset);
  // n - p is evaluated only after p > n is ruled out; the unsigned subtraction would wrap
  // otherwise. Two bytes, a tag and a length, are the smallest element.
  if (AOffset < 0 || p > n || n - p < 2) return false;
  const uint8_t tag = b[p++];
  if ((tag & 0x1F) == 0x1F) {
    // High tag number: its bytes are skipped, the number itself is not kept.
    while (p < n && (b[p] & 0x80)) ++p;
    // The loop stops on the last tag byte, the first one without bit 7. After stepping over it, a
    // length byte must still follow.
    if (p >= n) return false;
    ++p;
    if (p >= n) return false;
  }
  const uint8_t x = b[p++];
  h.Indefinite = false;
  if (x < 0x80) {
    h.Len = x;
  } else if (x == 0x80) {
    h.Len = 0;
    h.Indefinite = true;
  } else if (x <= 0x84) {
    // The low seven bits count the length bytes that follow: 82 01 F4 gives k = 2 and a length of
    // 500. The 64-bit accumulator lets four large bytes be compared with the int32_t limit instead
    // of wrapping.
    const size_t k = x & 0x7F;
    if (n - p < k) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < k; ++i) v = (v << 8) | b[p++];
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    h.Len = static_cast<int32_t>(v);
  } else {
    return false;
  }
  h.Size = static_cast<int32_t>(p - static_cast<size_t>(AOffset));
  return true;
}

[[noreturn]] void TooDeep() {
  throw EpdfAsn1(Format("ASN.1: Verschachtelung tiefer als %d Ebenen.", {kDerMaxNesting}));
}

// Returns the view of the element at AOffset. With a definite length the content is left unparsed;
// with an indefinite one the nested elements are walked recursively to find the end, and ADepth
// counts those levels.
TpdfDer ParseAt(const std::shared_ptr<const TBytes>& ABuf, int32_t AOffset, int32_t ADepth) {
  // Offsets and lengths are held as int32_t, so a larger buffer could not be addressed.
  if (!ABuf || ABuf->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EpdfAsn1("ASN.1: ungültiger Kopf.");
  const TBytes& b = *ABuf;
  THeader h;
  if (!ReadHeader(b, AOffset, h)) throw EpdfAsn1("ASN.1: ungültiger Kopf.");
  TpdfDer d;
  d.FBuf = ABuf;
  d.FStart = AOffset;
  d.FHeader = h.Size;
  // The first tag byte is kept whole, because IsContext and IsConstructed test its class and
  // constructed bits.
  d.FTag = b[static_cast<size_t>(AOffset)];
  d.FIndefinite = h.Indefinite;
  // Summed in 64 bits so that a length near the int32_t limit cannot overflow before it is
  // compared with the buffer size.
  const int64_t content = static_cast<int64_t>(AOffset) + h.Size;
  if (h.Indefinite) {
    if (ADepth >= kDerMaxNesting) TooDeep();
    int64_t pos = content;
    const auto n = static_cast<int64_t>(b.size());
    for (;;) {
      if (n - pos < 2) throw EpdfAsn1("ASN.1: Endekennung fehlt.");
      if (b[static_cast<size_t>(pos)] == 0 && b[static_cast<size_t>(pos) + 1] == 0) break;
      // Every element is at least two bytes long, so the walk ends.
      pos += ParseAt(ABuf, static_cast<int32_t>(pos), ADepth + 1).TotalLength();
    }
    // The two marker bytes are left out here and added back by TotalLength. For 30 80 05 00 00 00
    // the header is 2, FLen is 2 and the total is 6.
    d.FLen = static_cast<int32_t>(pos - content);
  } else {
    if (content + h.Len > static_cast<int64_t>(b.size())) throw EpdfAsn1("ASN.1: Länge über das Ende hinaus.");
    d.FLen = h.Len;
  }
  return d;
}

// Joins a string that was split into segments: 24 80 04 01 AA 04 01 BB 00 00 gives AA BB. The
// depth check is needed besides the one in ParseAt, which does not count constructed elements of
// definite length.
TBytes OctetsOf(const TpdfDer& d, int32_t ADepth) {
  if (!d.IsConstructed()) return d.Content();
  if (ADepth >= kDerMaxNesting) TooDeep();
  TBytes r;
  for (const TpdfDer& c : d.Children()) {
    TBytes part = OctetsOf(c, ADepth + 1);
    r.insert(r.end(), part.begin(), part.end());
  }
  return r;
}

// The characters [APos, APos + ACount) of the text as a strict integer (EConvertError).
int32_t StrictInt(const std::string& s, size_t APos, size_t ACount) {
  // substr throws std::out_of_range for a start beyond the text, so that case is turned into an
  // empty string first.
  const std::string part = APos < s.size() ? s.substr(APos, ACount) : std::string();
  int32_t v = 0;
  if (!TryStrToInt(part, v)) throw EConvertError("'" + part + "' ist kein gültiger ganzzahliger Wert.");
  return v;
}

// The lenient counterpart of StrictInt: a missing or unreadable field counts as 0.
int32_t IntOrZero(const std::string& s, size_t APos, size_t ACount) {
  int32_t v = 0;
  return APos < s.size() && TryStrToInt(s.substr(APos, ACount), v) ? v : 0;
}

bool IsDigitAt(const std::string& s, size_t APos) { return APos < s.size() && s[APos] >= '0' && s[APos] <= '9'; }

TBytes TextTlv(uint8_t ATag, std::string_view AText) {
  return DerTlv(ATag, TBytes(AText.begin(), AText.end()));
}

std::string TwoDigits(int32_t v) {
  std::string s = IntToStr(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

TpdfDer TpdfDer::Parse(std::shared_ptr<const TBytes> ABuf, int32_t AOffset) { return ParseAt(ABuf, AOffset, 0); }

// The bytes move into a new shared buffer, which the returned view and the children parsed from it
// keep alive.
TpdfDer TpdfDer::Parse(TBytes ABuf, int32_t AOffset) {
  return Parse(std::make_shared<const TBytes>(std::move(ABuf)), AOffset);
}

// On failure ADer keeps its former value, since it is assigned only after Parse has returned.
bool TpdfDer::TryParse(std::shared_ptr<const TBytes> ABuf, TpdfDer& ADer) {
  try {
    ADer = Parse(std::move(ABuf), 0);
    return true;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

bool TpdfDer::TryParse(TBytes ABuf, TpdfDer& ADer) {
  return TryParse(std::make_shared<const TBytes>(std::move(ABuf)), ADer);
}

// Copies header, content and, for an indefinite length, the end marker, so the result can be
// parsed again on its own.
TBytes TpdfDer::Raw() const {
  if (!FBuf) return {};
  return TBytes(FBuf->begin() + FStart, FBuf->begin() + FStart + TotalLength());
}

TBytes TpdfDer::Content() const {
  if (!FBuf) return {};
  return TBytes(FBuf->begin() + ContentOffset(), FBuf->begin() + ContentOffset() + FLen);
}

// The constructed bit is not tested; the content is read as elements whatever the tag says. A
// malformed child raises EpdfAsn1, so no partial list is returned.
std::vector<TpdfDer> TpdfDer::Children() const {
  std::vector<TpdfDer> r;
  if (!FBuf) return r;
  int32_t pos = ContentOffset();
  const int32_t end = ContentOffset() + FLen;
  while (pos < end) {
    r.push_back(Parse(FBuf, pos));
    pos += r.back().TotalLength();
  }
  return r;
}

// Parses the whole list on every call; keep the result of Children when several elements are
// needed.
int32_t TpdfDer::Count() const { return static_cast<int32_t>(Children().size()); }

// Walks from the first child and stops at the wanted one, so a malformed later sibling goes
// unnoticed here, while Children and Count raise on it.
TpdfDer TpdfDer::Child(int32_t AIndex) const {
  if (FBuf && AIndex >= 0) {
    int32_t pos = ContentOffset();
    const int32_t end = ContentOffset() + FLen;
    for (int32_t i = 0; pos < end; ++i) {
      TpdfDer c = Parse(FBuf, pos);
      if (i == AIndex) return c;
      pos += c.TotalLength();
    }
  }
  throw EpdfAsn1(Format("ASN.1: Element %d fehlt.", {AIndex}));
}

// Gives the first match, primitive or constructed; AChild is untouched when the result is false.
bool TpdfDer::FindContext(int32_t ANumber, TpdfDer& AChild) const {
  if (!FBuf) return false;
  int32_t pos = ContentOffset();
  const int32_t end = ContentOffset() + FLen;
  while (pos < end) {
    TpdfDer c = Parse(FBuf, pos);
    if (c.IsContext(ANumber)) {
      AChild = c;
      return true;
    }
    pos += c.TotalLength();
  }
  return false;
}

// Unwraps an explicit tag: for A0 03 02 01 05 the result is the view of 02 01 05.
TpdfDer TpdfDer::Inner() const {
  if (!FBuf) throw EpdfAsn1("ASN.1: ungültiger Kopf.");
  return Parse(FBuf, ContentOffset());
}

// Takes the bytes as unsigned: 00 80 and 80 both give 128, whereas AsInt reads 80 as -128.
TpdfBig TpdfDer::AsBig() const {
  if (!FBuf) return {};
  return TpdfBig::FromBytes(std::span<const uint8_t>(FBuf->data() + ContentOffset(), static_cast<size_t>(FLen)));
}

int64_t TpdfDer::AsInt() const {
  if (!FBuf || FLen == 0) return 0;
  const uint8_t* p = FBuf->data() + ContentOffset();
  // Starting with all ones for a negative number makes the shifts extend the sign: FF 7F becomes
  // -129.
  uint64_t v = (p[0] & 0x80) ? ~uint64_t{0} : 0;
  for (int32_t i = 0; i < FLen; ++i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

std::string TpdfDer::AsOid() const {
  std::string r;
  if (!FBuf) return r;
  const uint8_t* p = FBuf->data() + ContentOffset();
  uint64_t v = 0;
  bool first = true;
  for (int32_t i = 0; i < FLen; ++i) {
    // Seven bits per byte, with bit 7 set while more follow: 86 48 gives 6 * 128 + 72 = 840.
    v = (v << 7) | (p[i] & 0x7F);
    if (p[i] & 0x80) continue;
    if (first) {
      // The first number packs two arcs as 40 * first + second, so 2A (42) reads as "1.2". Under
      // the roots 0 and 1 the second arc stays below 40, hence everything from 80 on belongs to
      // root 2.
      if (v >= 80) r = "2." + std::to_string(v - 80);
      else if (v >= 40) r = "1." + std::to_string(v - 40);
      else r = "0." + std::to_string(v);
      first = false;
    } else {
      r += "." + std::to_string(v);
    }
    v = 0;
  }
  return r;
}

// Any nonzero first byte counts as true, not just the FF that DerBoolean writes.
bool TpdfDer::AsBool() const { return FBuf && FLen > 0 && (*FBuf)[static_cast<size_t>(ContentOffset())] != 0; }

std::string TpdfDer::AsString() const {
  const TBytes c = Content();
  const std::string_view bytes(reinterpret_cast<const char*>(c.data()), c.size());
  switch (FTag) {
    // TeletexString skips the UTF-8 test of the default case, so C3 A4 stays two characters.
    case 0x14:
      return Cp1252ToUtf8(bytes);
    case 0x1C: {
      std::string r;
      for (size_t i = 0; i + 4 <= c.size(); i += 4) {
        const uint32_t cp = (uint32_t{c[i]} << 24) | (uint32_t{c[i + 1]} << 16) | (uint32_t{c[i + 2]} << 8) | c[i + 3];
        // A name is shown, not trusted: a value that is no code point reads as U+FFFD.
        AppendUtf8(r, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
      }
      return r;
    }
    case 0x1E: {
      // The units of a BMPString are gathered before conversion, because two of them can form a
      // surrogate pair. An odd last byte is ignored.
      std::u16string u;
      for (size_t i = 0; i + 2 <= c.size(); i += 2) u += static_cast<char16_t>((c[i] << 8) | c[i + 1]);
      return Utf16ToUtf8(u);
    }
    default:
      return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
  }
}

TDateTime TpdfDer::AsTime() const {
  const TBytes c = Content();
  const std::string s(c.begin(), c.end());
  int32_t year = 0;
  size_t p = 0;
  if (FTag == 0x17) {
    year = StrictInt(s, 0, 2);
    // Two-digit years turn over at 50: 49 is 2049 and 50 is 1950, the same range for which DerTime
    // picks UTCTime.
    year += year >= 50 ? 1900 : 2000;
    p = 2;
  } else {
    year = StrictInt(s, 0, 4);
    p = 4;
  }
  const int32_t month = StrictInt(s, p, 2), day = StrictInt(s, p + 2, 2), hour = StrictInt(s, p + 4, 2);
  const int32_t minute = IntOrZero(s, p + 6, 2);
  p += 8;
  int32_t second = 0, msec = 0;
  if (IsDigitAt(s, p)) {
    second = StrictInt(s, p, 2);
    p += 2;
  }
  if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
    ++p;
    std::string digits;
    while (IsDigitAt(s, p)) digits += s[p++];
    // Padding before cutting yields milliseconds: ".5" becomes "5000" and then 500, while ".1239"
    // is truncated to 123.
    msec = IntOrZero(digits + "000", 0, 3);
  }
  TDateTime t = 0;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, t))
    throw EConvertError("Ungültiges Datum oder ungültige Uhrzeit.");
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    // The written time is local, so a positive offset is subtracted: 12:00 with +0130 becomes
    // 10:30 UTC.
    const int64_t offset = int64_t{IntOrZero(s, p + 1, 2)} * 60 + IntOrZero(s, p + 3, 2);
    t = IncMinute(t, s[p] == '+' ? -offset : offset);
  }
  return t;
}

// Drops the leading byte, which counts the unused bits at the end; those bits themselves stay in
// the last byte.
TBytes TpdfDer::AsBits() const {
  TBytes c = Content();
  if (!c.empty()) c.erase(c.begin());
  return c;
}

TBytes TpdfDer::AsOctets() const { return FBuf ? OctetsOf(*this, 0) : TBytes{}; }

// Picks the shortest form, as DER requires: 100 is 64, 200 is 81 C8 and 500 is 82 01 F4.
TBytes DerLength(int32_t ALength) {
  if (ALength < 0) RaiseArgumentOutOfRange();
  const auto v = static_cast<uint32_t>(ALength);
  if (v < 128) return {static_cast<uint8_t>(v)};
  int k = v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFF ? 3 : 4;
  TBytes r{static_cast<uint8_t>(0x80 + k)};
  for (int i = k - 1; i >= 0; --i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return r;
}

// ATag is a single byte, which limits tag numbers to 30; DerExplicit and DerImplicit enforce that.
TBytes DerTlv(uint8_t ATag, const TBytes& AContent) {
  if (AContent.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) RaiseArgumentOutOfRange();
  TBytes len = DerLength(static_cast<int32_t>(AContent.size()));
  TBytes r;
  r.reserve(1 + len.size() + AContent.size());
  r.push_back(ATag);
  r.insert(r.end(), len.begin(), len.end());
  r.insert(r.end(), AContent.begin(), AContent.end());
  return r;
}

TBytes DerConcat(const std::vector<TBytes>& AParts) {
  size_t total = 0;
  for (const TBytes& p : AParts) total += p.size();
  TBytes r;
  r.reserve(total);
  for (const TBytes& p : AParts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TBytes DerSequence(const std::vector<TBytes>& AItems) { return DerTlv(0x30, DerConcat(AItems)); }

// Sorting makes the encoding independent of the argument order, as DER demands for SET OF.
TBytes DerSet(const std::vector<TBytes>& AItems) {
  std::vector<TBytes> sorted = AItems;
  // Byte-wise unsigned comparison, the shorter first on a common prefix; stable for equals.
  std::stable_sort(sorted.begin(), sorted.end());
  return DerTlv(0x31, DerConcat(sorted));
}

TBytes DerInteger(const TpdfBig& AValue) {
  TBytes c = AValue.ToBytes(0);
  // The leading 00 keeps a value with its top bit set positive: 128 becomes 02 02 00 80. Zero
  // arrives as no bytes at all and becomes 02 01 00.
  if (c.empty() || c[0] >= 0x80) c.insert(c.begin(), 0);
  return DerTlv(0x02, c);
}

TBytes DerInt64(int64_t AValue) {
  TBytes c;
  int64_t v = AValue;
  for (;;) {
    const auto b = static_cast<uint8_t>(v & 0xFF);
    c.insert(c.begin(), b);
    v >>= 8;  // arithmetic shift: the sign stays
    // Stops once the rest merely repeats the sign of the last byte. 128 needs 00 80, because 80
    // alone would be negative; -128 ends after 80.
    if ((v == 0 && !(b & 0x80)) || (v == -1 && (b & 0x80))) break;
  }
  return DerTlv(0x02, c);
}

TBytes DerOid(std::string_view AOid) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = AOid.find('.', start);
    parts.emplace_back(AOid.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 2) throw EpdfAsn1(Format("Ungültige OID %s", {AOid}));
  std::vector<uint64_t> arcs;
  for (const std::string& part : parts) {
    int64_t v = 0;
    if (!TryStrToInt64(part, v) || v < 0) throw EConvertError("'" + part + "' ist kein gültiger ganzzahliger Wert.");
    arcs.push_back(static_cast<uint64_t>(v));
  }
  // The first two arcs share one number, the inverse of the split in AsOid: 1.2.840 gives 42 and
  // 840, written as 2A 86 48.
  std::vector<uint64_t> subs{arcs[0] * 40 + arcs[1]};
  subs.insert(subs.end(), arcs.begin() + 2, arcs.end());
  TBytes c;
  for (uint64_t s : subs) {
    // Ten groups of seven bits hold any 64-bit value. They are filled from the lowest and written
    // backwards, with bit 7 on all but the last.
    uint8_t groups[10];
    int n = 0;
    do {
      groups[n++] = static_cast<uint8_t>(s & 0x7F);
      s >>= 7;
    } while (s);
    while (n-- > 0) c.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
  }
  return DerTlv(0x06, c);
}

TBytes DerNull() { return {0x05, 0x00}; }
TBytes DerBoolean(bool AValue) { return {0x01, 0x01, static_cast<uint8_t>(AValue ? 0xFF : 0x00)}; }
TBytes DerOctetString(const TBytes& AValue) { return DerTlv(0x04, AValue); }

TBytes DerBitString(const TBytes& AValue) {
  TBytes c;
  c.reserve(AValue.size() + 1);
  // The leading 0 says that no bits are unused; AsBits removes it again.
  c.push_back(0);
  c.insert(c.end(), AValue.begin(), AValue.end());
  return DerTlv(0x03, c);
}

TBytes DerUtf8String(std::string_view AText) { return TextTlv(0x0C, AText); }
TBytes DerPrintableString(std::string_view AText) { return TextTlv(0x13, Utf8ToCp1252(AText)); }
TBytes DerIa5String(std::string_view AText) { return TextTlv(0x16, Utf8ToCp1252(AText)); }

namespace {
// Writes down to the second and ends in Z; milliseconds are dropped.
std::string TimeText(TDateTime AValue, bool AFourDigitYear) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  // The min keeps the unsigned count of padding zeros from wrapping when the year has more than
  // four digits.
  std::string r = AFourDigitYear ? std::string(4 - std::min<size_t>(4, IntToStr(y).size()), '0') + IntToStr(y)
                                 : TwoDigits(y % 100);
  return r + TwoDigits(mo) + TwoDigits(d) + TwoDigits(h) + TwoDigits(mi) + TwoDigits(s) + "Z";
}
}  // namespace

TBytes DerUtcTime(TDateTime AValue) { return TextTlv(0x17, TimeText(AValue, false)); }
TBytes DerGeneralizedTime(TDateTime AValue) { return TextTlv(0x18, TimeText(AValue, true)); }

TBytes DerTime(TDateTime AValue) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  // UTCTime only holds 1950 to 2049 faithfully.
  return y >= 2050 || y < 1950 ? DerGeneralizedTime(AValue) : DerUtcTime(AValue);
}

// Wraps the finished element and leaves its own tag inside: number 0 around 02 01 05 gives A0 03
// 02 01 05.
TBytes DerExplicit(int32_t ANumber, const TBytes& AContent) {
  if (ANumber < 0 || ANumber > 30) RaiseArgumentOutOfRange();
  return DerTlv(static_cast<uint8_t>(0xA0 + ANumber), AContent);
}

// Replaces the element's tag and keeps its constructed bit: with number 0, 30 becomes A0 and 04
// becomes 80. One byte is overwritten, so AElement must start with a single-byte tag.
TBytes DerImplicit(int32_t ANumber, const TBytes& AElement) {
  if (ANumber < 0 || ANumber > 30) RaiseArgumentOutOfRange();
  TBytes r = AElement;
  if (!r.empty()) r[0] = static_cast<uint8_t>(0x80 + ANumber + (r[0] & 0x20));
  return r;
}

// NULL parameters and absent parameters are different encodings, so the caller has to choose the
// form its structure calls for.
TBytes DerAlgorithmId(std::string_view AOid, bool AWithNull) {
  return AWithNull ? DerSequence({DerOid(AOid), DerNull()}) : DerSequence({DerOid(AOid)});
}
