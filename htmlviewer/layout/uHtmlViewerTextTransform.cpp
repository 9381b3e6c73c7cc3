#include "htmlviewer/layout/uHtmlViewerTextTransform.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

bool IsWordUnit(char16_t c) { return UnicodeIsLetter(c) || UnicodeIsDecimalDigit(c); }

// Apostrophes and full stops stay inside a word: only these start a new one.
bool StartsWord(char16_t c) {
  switch (c) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'(': case u'-': case u'/': case u'[': return true;
    default: return false;
  }
}

// Maps one UTF-16 unit in place, so text offsets stay valid: surrogates and mappings that leave
// the basic plane (or grow, like ß to SS) are kept as they are.
char16_t MapUnit(char16_t c, bool AUpper) {
  if (c < 0x80) {
    if (AUpper && c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (!AUpper && c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    return c;
  }
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const char32_t m = AUpper ? UnicodeSimpleUpper(c) : UnicodeSimpleLower(c);
  return (m < 0x10000 && (m < 0xD800 || m > 0xDFFF)) ? static_cast<char16_t>(m) : c;
}

}  // namespace

char16_t HtmlTextTransformUnit(char16_t AUnit, bool AUpper) { return MapUnit(AUnit, AUpper); }

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind) {
  std::u16string out(AText);
  switch (AKind) {
    case mttUppercase:
      for (char16_t& c : out) c = MapUnit(c, true);
      break;
    case mttLowercase:
      for (char16_t& c : out) c = MapUnit(c, false);
      break;
    case mttCapitalize: {
      bool wordStart = true;
      for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (IsWordUnit(c)) {
          if (wordStart) c = MapUnit(c, true);
          wordStart = false;
        } else {
          wordStart = StartsWord(c);
        }
      }
      break;
    }
    default: break;
  }
  return out;
}
