#include "platform/rtl/zefRtl.HtmlEntities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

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
