#include "platform/rtl/zefRtl.HtmlEntities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

struct TEntity {
  const char* Name;
  char32_t First;
  char32_t Second;
};

constexpr TEntity kEntities[] = {
#include "platform/rtl/zefRtl.HtmlEntities.inc"
};

// The longest name in the table; a name search never looks further.
constexpr size_t kMaxNameLength = 32;

// What 0x80-0x9F mean in pages that were written as Windows-1252 (0 keeps the code point).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

int CompareName(const char* name, std::u16string_view s) {
  size_t i = 0;
  for (; name[i] != 0 && i < s.size(); ++i) {
    const char16_t a = static_cast<unsigned char>(name[i]);
    if (a != s[i]) return a < s[i] ? -1 : 1;
  }
  if (name[i] == 0) return i == s.size() ? 0 : -1;
  return 1;
}

const TEntity* FindEntity(std::u16string_view name) {
  const auto* end = std::end(kEntities);
  const auto* it = std::lower_bound(std::begin(kEntities), end, name,
                                    [](const TEntity& e, std::u16string_view n) { return CompareName(e.Name, n) < 0; });
  if (it != end && CompareName(it->Name, name) == 0) return it;
  return nullptr;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads a numeric reference after "&#" at pos; on success appends its character and returns
// the position after ";", else returns 0.
size_t DecodeNumeric(std::u16string_view s, size_t pos, std::u16string& out) {
  const bool hex = pos < s.size() && (s[pos] == u'x' || s[pos] == u'X');
  const int base = hex ? 16 : 10;
  size_t i = pos + (hex ? 1 : 0);
  const size_t digitsStart = i;
  uint32_t value = 0;
  bool tooLarge = false;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexValue(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
    if (d < 0) break;
    // Saturate above the last code point, so that long runs cannot wrap round to a valid one.
    if (!tooLarge) {
      value = value * base + static_cast<uint32_t>(d);
      if (value > 0x10FFFF) tooLarge = true;
    }
  }
  if (i == digitsStart || i >= s.size() || s[i] != u';') return 0;
  char32_t cp = value;
  if (tooLarge || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = 0xFFFD;
  } else if (cp >= 0x80 && cp <= 0x9F && kWindows1252[cp - 0x80] != 0) {
    cp = kWindows1252[cp - 0x80];
  }
  AppendCodePoint(out, cp);
  return i + 1;
}

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

size_t HtmlNamedReferenceCount() { return std::size(kEntities); }

std::u16string HtmlDecodeText(std::u16string_view s) {
  const size_t first = s.find(u'&');
  if (first == std::u16string_view::npos) return std::u16string(s);
  std::u16string out(s.substr(0, first));
  out.reserve(s.size());
  size_t i = first;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c != u'&') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == u'#') {
      if (const size_t next = DecodeNumeric(s, i + 2, out); next != 0) {
        i = next;
        continue;
      }
    } else {
      size_t j = i + 1;
      while (j < s.size() && j - i - 1 < kMaxNameLength && IsNameChar(s[j])) ++j;
      if (j > i + 1 && j < s.size() && s[j] == u';') {
        if (const TEntity* e = FindEntity(s.substr(i + 1, j - i - 1))) {
          AppendCodePoint(out, e->First);
          if (e->Second != 0) AppendCodePoint(out, e->Second);
          i = j + 1;
          continue;
        }
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

void AppendXml(std::string& out, char32_t cp) { AppendUtf8(out, cp); }
void AppendXml(std::u16string& out, char32_t cp) { AppendCodePoint(out, cp); }

std::string NameUtf8(std::string_view name) { return std::string(name); }
std::string NameUtf8(std::u16string_view name) { return Utf16ToUtf8(name); }

// A UTF-8 continuation byte does not start a character of its own.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
bool StartsCharacter(char16_t) { return true; }

template <class C>
bool SameName(std::basic_string_view<C> name, std::string_view known, bool ignoreCase) {
  if (name.size() != known.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t a = static_cast<std::make_unsigned_t<C>>(name[i]);
    char32_t b = static_cast<unsigned char>(known[i]);
    if (ignoreCase) {
      if (a >= U'A' && a <= U'Z') a += 32;
      if (b >= U'A' && b <= U'Z') b += 32;
    }
    if (a != b) return false;
  }
  return true;
}

// Huge: above 2^31 - 1; OutOfRange: above U+10FFFF or below 0.
enum class TNumber { Value, Bad, OutOfRange, Huge };

// The digits after "&#"; saturates above 2^31 so that no run of digits wraps.
template <class C>
TNumber ReadNumber(std::basic_string_view<C> name, size_t maxDigits, bool sign, char32_t& value) {
  const bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
  auto digits = name.substr(hex ? 2 : 1);
  const bool negative = sign && !hex && !digits.empty() && digits[0] == '-';
  if (sign && !hex && !digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || (maxDigits != 0 && digits.size() > maxDigits)) return TNumber::Bad;
  constexpr uint64_t kHuge = 0x7FFFFFFF;
  uint64_t v = 0;
  for (const C c : digits) {
    if (static_cast<std::make_unsigned_t<C>>(c) > 0x7F) return TNumber::Bad;
    const int d = hex ? HexValue(static_cast<char16_t>(c)) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return TNumber::Bad;
    if (v <= kHuge) v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  value = static_cast<char32_t>(std::min<uint64_t>(v, 0x110000));
  if (negative && v != 0) return TNumber::OutOfRange;
  return v > kHuge ? TNumber::Huge : v > 0x10FFFF ? TNumber::OutOfRange : TNumber::Value;
}

template <class C>
bool DecodeXml(std::basic_string_view<C> s, std::basic_string<C>& out, const TXmlDecodeOptions& o,
               TXmlRefFault* fault) {
  using View = std::basic_string_view<C>;
  char32_t pendingHigh = 0;  // with JoinSurrogatePairs: a high half waiting for its low half
  const auto flush = [&] {
    if (pendingHigh != 0) AppendXml(out, 0xFFFD);
    pendingHigh = 0;
  };
  // Applies a rule to the reference s[at, end); false when it says Fail.
  const auto apply = [&](const TXmlRefRule& rule, TXmlRefProblem problem, size_t at, size_t end, View name) {
    switch (rule.Action) {
      case TXmlRefAction::Keep: out.append(s.substr(at, end - at)); return true;
      case TXmlRefAction::Drop: return true;
      case TXmlRefAction::Replace: AppendXml(out, rule.Replacement); return true;
      case TXmlRefAction::Fail: break;
    }
    if (fault) *fault = TXmlRefFault{problem, at, NameUtf8(name)};
    return false;
  };
  size_t i = 0;
  size_t nextSemi = 0, nextAmp = 0;  // the next ";" and "&" after the current "&"
  while (i < s.size()) {
    const size_t amp = s.find(C('&'), i);
    if (amp == View::npos) {
      flush();
      out.append(s.substr(i));
      break;
    }
    if (amp > i) {
      flush();
      out.append(s.substr(i, amp - i));
    }
    // Both searches only move forward, so a text of many "&" and no ";" stays linear.
    if (nextSemi != View::npos && nextSemi <= amp) nextSemi = s.find(C(';'), amp + 1);
    if (o.AmpersandEndsName && nextAmp != View::npos && nextAmp <= amp) nextAmp = s.find(C('&'), amp + 1);
    const size_t semi = nextSemi;
    bool found = semi != View::npos && (!o.AmpersandEndsName || semi < nextAmp);
    if (found && o.MaxNameLength != 0) {
      size_t chars = 0;
      for (size_t k = amp + 1; k < semi && chars <= o.MaxNameLength; ++k)
        if (StartsCharacter(s[k])) ++chars;
      found = chars <= o.MaxNameLength;
    }
    if (!found) {
      flush();
      if (!apply(o.NoSemicolon, TXmlRefProblem::NoSemicolon, amp, amp + 1, View())) return false;
      i = amp + 1;
      continue;
    }
    const View name = s.substr(amp + 1, semi - amp - 1);
    const size_t end = semi + 1;
    i = end;
    if (o.NumericReferences && !name.empty() && name[0] == '#') {
      char32_t cp = 0;
      const TNumber n = ReadNumber(name, o.MaxDigits, o.DecimalSign, cp);
      if (n == TNumber::Bad || (n == TNumber::Huge && o.HugeNumberIsBad)) {
        flush();
        if (!apply(o.BadNumber, TXmlRefProblem::BadNumber, amp, end, name)) return false;
        continue;
      }
      const bool surrogate = n == TNumber::Value && cp >= 0xD800 && cp <= 0xDFFF;
      if (o.JoinSurrogatePairs && surrogate) {
        if (pendingHigh != 0 && cp >= 0xDC00) {
          AppendXml(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
          pendingHigh = 0;
        } else {
          flush();
          if (cp < 0xDC00) pendingHigh = cp;
          else AppendXml(out, 0xFFFD);
        }
        continue;
      }
      flush();
      if (n != TNumber::Value || cp == 0 || surrogate) {
        if (!apply(o.BadCodePoint, TXmlRefProblem::BadCodePoint, amp, end, name)) return false;
        continue;
      }
      AppendXml(out, cp);
      continue;
    }
    flush();
    const TXmlNamedReference* known = nullptr;
    for (const TXmlNamedReference& r : o.Names)
      if (SameName(name, r.Name, o.NamesIgnoreCase)) {
        known = &r;
        break;
      }
    if (known) AppendXml(out, known->Value);
    else if (!apply(o.UnknownName, TXmlRefProblem::UnknownName, amp, end, name)) return false;
  }
  flush();
  return true;
}

}  // namespace

bool XmlDecodeText(std::string_view AText, std::string& AOut, const TXmlDecodeOptions& AOptions,
                   TXmlRefFault* AFault) {
  return DecodeXml(AText, AOut, AOptions, AFault);
}

bool XmlDecodeText(std::u16string_view AText, std::u16string& AOut, const TXmlDecodeOptions& AOptions,
                   TXmlRefFault* AFault) {
  return DecodeXml(AText, AOut, AOptions, AFault);
}
