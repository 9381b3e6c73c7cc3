/*
 * Converts text between UTF-8, UTF-16, UTF-32, Latin-1 and Windows-1252 and classifies or
 * case-maps code points through ICU. Utf8Next is the shared decoder and AppendUtf8 the shared
 * encoder; both put U+FFFD where no valid code point results, so bad input leaves a mark in the
 * output instead of raising an error. Utf8ToUtf16 and Utf16ToUtf8 write straight into a buffer
 * sized beforehand, which makes their length rules part of their memory safety. Nothing is kept
 * between calls.
 */
#include "platform/rtl/zefRtl.Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Needs pos < s.size(), because the first byte is read unchecked. Each path advances pos by at
// least one, which is what ends the callers' loops.
char32_t Utf8Next(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len;
  // min is the smallest value that needs len bytes. C0 80 decodes to 0, below its min of 0x80, and
  // is refused as overlong; E2 82 AC gives 0x20AC, above 0x800, and passes.
  char32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ++pos; return 0xFFFD; }
  // Tested before the loop reads further bytes, so a sequence cut off by the end of the text is
  // never read past it.
  if (pos + static_cast<size_t>(len) > s.size()) { ++pos; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[pos + static_cast<size_t>(k)]);
    // Only the lead byte is given up, so the byte that broke the sequence is decoded in its own
    // right: C3 41 gives U+FFFD and then "A".
    if ((b & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return 0xFFFD; }
  pos += static_cast<size_t>(len);
  return cp;
}

// Skips ASCII in words, then lets Utf8Next judge each longer sequence. Empty text is valid.
bool IsValidUtf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    // Mostly ASCII: eight bytes at a time while none has the high bit.
    while (pos + 8 <= s.size()) {
      uint64_t word;
      // Copied because the position need not be aligned for a 64-bit read. The mask tests the same
      // bit in each byte, so the byte order does not matter.
      std::memcpy(&word, s.data() + pos, 8);
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    // The word loop can stop exactly at the end, where s[pos] must not be read.
    if (pos >= s.size()) break;
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) { ++pos; continue; }
    size_t before = pos;
    char32_t cp = Utf8Next(s, pos);
    // A genuine U+FFFD is EF BF BD (three bytes); an error advances by one.
    if (cp == 0xFFFD && pos - before == 1) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so the branches below see only encodable values and four
  // bytes always suffice.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC, for example: 0x20AC >> 12 is 2, giving E2; the middle six bits give 82 and the last
    // six AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string CodePointToUtf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string r;
  // A code point takes at least one byte, so the byte count is an upper bound.
  r.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) r += Utf8Next(s, pos);
  return r;
}

std::string Utf32ToUtf8(std::u32string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char32_t c : s) AppendUtf8(r, c);
  return r;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split in halves: U+1F600 leaves 0xF600, whose
    // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  // Never more units than bytes: written in place, then cut to length. Text goes through here by
  // the megabyte (every HTML page, every XML file), so ASCII takes no detour.
  std::u16string r(s.size(), u'\0');
  char16_t* out = r.data();
  size_t pos = 0;
  while (pos < s.size()) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      *out++ = b;
      ++pos;
      continue;
    }
    // At most two units come from four bytes and one from an ill-formed byte, so out cannot pass
    // the end of the buffer.
    char32_t cp = Utf8Next(s, pos);
    if (cp < 0x10000) {
      *out++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  r.resize(static_cast<size_t>(out - r.data()));
  return r;
}

#if defined(__SSE2__)
namespace {
// All eight units at AUnits below U+0080.
inline bool AsciiLanes(const char16_t* AUnits) {
  // The mask 0xFF80 leaves zero only in units below 0x80. Each such unit sets two bits of the byte
  // mask, so 0xFFFF means that all eight passed. The caller must make sure that eight units are
  // there.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AUnits));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                           _mm_setzero_si128())) == 0xFFFF;
}
}  // namespace
#endif

// Both passes must classify units alike: the first one fixes the buffer size and the second writes
// without bounds checks. A case changed in one has to change in the other, else the bytes overrun
// the buffer or leave zeros at its end.
std::string Utf16ToUtf8(std::u16string_view s) {
  // The exact length first, then the bytes written in place.
  const auto isPair = [s](size_t i) {
    // The bound comes before s[i + 1] is read, so a high surrogate at the end counts as lone.
    return s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
  };
  size_t length = 0;
  for (size_t i = 0; i < s.size(); ++i) {
#if defined(__SSE2__)
    // Eight ASCII units at once: most of a web page is ASCII.
    if (i + 8 <= s.size() && AsciiLanes(s.data() + i)) {
      length += 8;
      // The loop's own ++i makes it eight.
      i += 7;
      continue;
    }
#endif
    const char16_t c = s[i];
    if (c < 0x80) length += 1;
    else if (c < 0x800) length += 2;
    else if (isPair(i)) {
      length += 4;
      ++i;
    } else length += 3;  // a lone surrogate becomes U+FFFD
  }
  std::string r(length, '\0');
  char* out = r.data();
  for (size_t i = 0; i < s.size(); ++i) {
#if defined(__SSE2__)
    if (i + 8 <= s.size() && AsciiLanes(s.data() + i)) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      // Packing saturates, but units below 0x80 fit a byte unchanged. Only the low eight bytes are
      // stored, exactly what the first pass counted for this block.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
      out += 8;
      i += 7;
      continue;
    }
#endif
    char32_t c = s[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (isPair(i)) {
      // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    // U+FFFD takes three bytes, as the first pass counted for a lone surrogate.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return r;
}

// An ill-formed byte counts as one, so the result equals the length of Utf8ToUtf32.
size_t CodePointCount(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) {
    Utf8Next(s, pos);
    ++n;
  }
  return n;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      r += c;
    } else {
      // Values up to 0xFF need two bytes at most: E9 becomes C3 A9.
      r += static_cast<char>(0xC0 | (b >> 6));
      r += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return r;
}

// The result has one byte for each decoded code point. U+20AC becomes AC, and an ill-formed byte
// becomes FD, the low byte of U+FFFD.
std::string Utf8ToLatin1Truncating(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) r += static_cast<char>(Utf8Next(s, pos) & 0xFF);
  return r;
}

namespace {
// The byte order is a template argument, so both public functions share this body and differ only
// in how unit() joins two bytes.
template <bool kBigEndian>
std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes) {
  std::string r;
  r.reserve(bytes.size());
  // Rounds down, so unit() never touches a lone last byte; that one is handled after the loop.
  const size_t n = bytes.size() / 2;
  auto unit = [&](size_t i) -> char32_t {
    const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return kBigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
  };
  for (size_t i = 0; i < n; ++i) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
      const char32_t d = unit(i + 1);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        // The low surrogate is used up with its partner. If the next unit is not one, i stays and
        // that unit is decoded by itself.
        ++i;
      }
    }
    AppendUtf8(r, c);  // a lone surrogate becomes U+FFFD there
  }
  if (bytes.size() % 2 != 0) AppendUtf8(r, 0xFFFD);
  return r;
}

// Code points of the bytes 0x80..0x9F in Windows-1252; the rest equal Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::string Utf16LEToUtf8(std::span<const uint8_t> bytes) { return Utf16BytesToUtf8<false>(bytes); }
std::string Utf16BEToUtf8(std::span<const uint8_t> bytes) { return Utf16BytesToUtf8<true>(bytes); }

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    // Only 0x80..0x9F go through the table: 80 becomes U+20AC, while E9 is already its own code
    // point.
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const char32_t cp = Utf8Next(s, pos);
    char b = '?';
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      b = static_cast<char>(cp);
    } else {
      // The table searched backwards: U+20AC is entry 0 and gives 80. U+0081 is found as itself,
      // but U+0085 is not in the table and stays "?".
      for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) b = static_cast<char>(0x80 + i);
    }
    out += b;
  }
  return out;
}

// Valid text is copied without re-encoding. Otherwise each ill-formed byte grows to the three
// bytes of U+FFFD, so the result can be longer than the input.
std::string Utf8Sanitized(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string r;
  r.reserve(s.size() + 16);
  size_t pos = 0;
  while (pos < s.size()) AppendUtf8(r, Utf8Next(s, pos));
  return r;
}

bool UnicodeIsDecimalDigit(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER; }

// U_GET_GC_MASK turns the category into a single bit, so one test covers the five letter
// categories.
bool UnicodeIsLetter(char32_t cp) { return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_L_MASK) != 0; }

bool UnicodeIsWhiteSpace(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0; }

TUnicodeWordJoin UnicodeWordJoin(char32_t cp) {
  // The apostrophe is Single_Quote and joins letters only; the underscore is ExtendNumLet.
  switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_WORD_BREAK)) {
    case U_WB_EXTEND: case U_WB_FORMAT: case U_WB_ZWJ: return uwjSkipped;
    case U_WB_EXTENDNUMLET: return uwjAny;
    case U_WB_MIDLETTER: case U_WB_MIDNUMLET: case U_WB_SINGLE_QUOTE: return uwjLetters;
    default: return uwjNone;
  }
}

bool UnicodeIsAlphabetic(char32_t cp) { return u_isUAlphabetic(static_cast<UChar32>(cp)); }

// A character whose capital is more than one code point cannot be mapped here: ß comes back as it
// is, and UnicodeFullUpper gives SS.
char32_t UnicodeSimpleUpper(char32_t cp) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))); }

char32_t UnicodeSimpleLower(char32_t cp) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))); }

char32_t UnicodeSimpleTitle(char32_t cp) { return static_cast<char32_t>(u_totitle(static_cast<UChar32>(cp))); }

namespace {

using TFullCaseFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string FullCase(std::u16string_view s, TFullCaseFn AMap) {
  // The limit keeps three times the length within the int32_t that ICU takes for the capacity.
  if (s.empty() || s.size() > static_cast<size_t>(INT32_MAX / 4)) return std::u16string(s);
  const auto* src = reinterpret_cast<const UChar*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  // A full mapping grows a unit to at most three.
  std::u16string out(s.size() * 3, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t got = AMap(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), src, n, "", &err);
  // On any failure the caller gets the text unmapped, not an empty one. A result that fills the
  // buffer exactly is only a warning in ICU and is kept.
  if (U_FAILURE(err) || got < 0 || static_cast<size_t>(got) > out.size()) return std::u16string(s);
  out.resize(static_cast<size_t>(got));
  return out;
}

}  // namespace

std::u16string UnicodeFullUpper(std::u16string_view s) { return FullCase(s, u_strToUpper); }

std::u16string UnicodeFullLower(std::u16string_view s) { return FullCase(s, u_strToLower); }

TUnicodeLineBreak UnicodeLineBreakClass(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
    case U_LB_IDEOGRAPHIC: case U_LB_CONDITIONAL_JAPANESE_STARTER: case U_LB_H2: case U_LB_H3: case U_LB_JL:
    case U_LB_JV: case U_LB_JT:
      return ulbIdeographic;
    case U_LB_CLOSE_PUNCTUATION: case U_LB_CLOSE_PARENTHESIS: return ulbClose;
    case U_LB_NONSTARTER: case U_LB_EXCLAMATION: case U_LB_INFIX_NUMERIC: case U_LB_BREAK_SYMBOLS:
      return ulbNonStarter;
    case U_LB_OPEN_PUNCTUATION: return ulbOpen;
    // The QU class does not say which side a quote belongs to, so the general category decides: «
    // opens, » closes, and the straight " is neither.
    case U_LB_QUOTATION:
      switch (u_charType(c)) {
        case U_INITIAL_PUNCTUATION: return ulbQuoteOpening;
        case U_FINAL_PUNCTUATION: return ulbQuoteClosing;
        default: return ulbQuote;
      }
    case U_LB_PREFIX_NUMERIC: return ulbPrefix;
    case U_LB_POSTFIX_NUMERIC: return ulbPostfix;
    default: return ulbOther;
  }
}
