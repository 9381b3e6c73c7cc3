#include "htmlviewer/layout/uHtmlViewerTextTransform.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

bool IsWordUnit(char16_t c) { return UnicodeIsLetter(c) || UnicodeIsDecimalDigit(c); }

// Full stops and colons end a word even between letters (a.b is two words, as browsers have it).
bool JoinsLetters(char16_t c) {
  return c != u'.' && c != u':' && c != 0xFE13 && c != 0xFE52 && c != 0xFE55 && c != 0xFF0E && c != 0xFF1A &&
         UnicodeWordJoin(c) == uwjLetters;
}

// The first letter of a word takes its one-to-one title case in place (ǆ to ǅ; ß and ﬁ stay, as
// browsers have it); surrogates and mappings that leave the basic plane are kept as they are.
char16_t TitleUnit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const char32_t m = UnicodeSimpleTitle(c);
  return (m < 0x10000 && (m < 0xD800 || m > 0xDFFF)) ? static_cast<char16_t>(m) : c;
}

bool IsAscii(std::u16string_view s) {
  for (const char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// Upper and lower case take the full mappings, so the text may change its length (ß to SS, ﬁ to
// FI, İ to i with a dot above) and a capital sigma lowers to ς at the end of a word.
std::u16string FullCase(std::u16string_view AText, bool AUpper) {
  if (!IsAscii(AText)) return AUpper ? UnicodeFullUpper(AText) : UnicodeFullLower(AText);
  std::u16string out(AText);
  for (char16_t& c : out) {
    if (AUpper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (!AUpper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

}  // namespace

std::u16string ApplyHtmlTextTransform(std::u16string_view AText, THtmlTextTransformKind AKind) {
  if (AKind == mttUppercase || AKind == mttLowercase) return FullCase(AText, AKind == mttUppercase);
  std::u16string out(AText);
  switch (AKind) {
    case mttCapitalize: {
      // The first letter of each word goes up; the others keep their case (McDonald stays).
      bool inWord = false, afterLetter = false, joinPending = false;
      for (char16_t& c : out) {
        if (IsWordUnit(c)) {
          const bool letter = UnicodeIsLetter(c);
          if (letter && !inWord) c = TitleUnit(c);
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
