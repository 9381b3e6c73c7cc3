#include "htmlviewer/layout/uHtmlViewerTextTransform.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

bool IsWordUnit(char16_t c) { return UnicodeIsLetter(c) || UnicodeIsDecimalDigit(c); }

// Full stops and colons end a word even between letters (a.b is two words, as browsers have it).
bool JoinsLetters(char16_t c) {
  return c != u'.' && c != u':' && c != 0xFE13 && c != 0xFE52 && c != 0xFE55 && c != 0xFF0E && c != 0xFF1A &&
         UnicodeWordJoin(c) == uwjLetters;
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
      // The first letter of each word goes up; the others keep their case (McDonald stays).
      bool inWord = false, afterLetter = false, joinPending = false;
      for (char16_t& c : out) {
        if (IsWordUnit(c)) {
          const bool letter = UnicodeIsLetter(c);
          if (letter && !inWord) c = MapUnit(c, true);
          inWord = true;
          afterLetter = letter;
          joinPending = false;
          continue;
        }
        const TUnicodeWordJoin join = (c >= 0xD800 && c <= 0xDFFF) ? uwjNone : UnicodeWordJoin(c);
        if (join == uwjSkipped && inWord) continue;
        if (join == uwjAny) {
          inWord = true;
          afterLetter = joinPending = false;
        } else if (join != uwjSkipped && inWord && afterLetter && !joinPending && JoinsLetters(c)) {
          joinPending = true;  // one apostrophe between letters keeps the word (o'neil)
        } else {
          inWord = afterLetter = joinPending = false;
        }
      }
      break;
    }
    default: break;
  }
  return out;
}
