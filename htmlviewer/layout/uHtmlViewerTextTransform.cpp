#include "htmlviewer/layout/uHtmlViewerTextTransform.h"

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Full stops and colons end a word even between letters (a.b is two words, as browsers have it).
bool JoinsLetters(char16_t c) {
  return c != u'.' && c != u':' && c != 0xFE13 && c != 0xFE52 && c != 0xFE55 && c != 0xFF0E && c != 0xFF1A &&
         UnicodeWordJoin(c) == uwjLetters;
}

// The first letter of a word takes its one-to-one title case in place (ǆ to ǅ; ß and ﬁ stay, as
// browsers have it): a mapping that would change the length in units keeps the letter.
void TitleAt(std::u16string& AText, size_t AAt, size_t AUnits, char32_t ACodePoint) {
  if (ACodePoint < 0x80) {
    if (ACodePoint >= u'a' && ACodePoint <= u'z') AText[AAt] = static_cast<char16_t>(ACodePoint - 32);
    return;
  }
  const char32_t m = UnicodeSimpleTitle(ACodePoint);
  if (m == ACodePoint) return;
  if (AUnits == 1 && m < 0x10000 && (m < 0xD800 || m > 0xDFFF)) {
    AText[AAt] = static_cast<char16_t>(m);
  } else if (AUnits == 2 && m >= 0x10000 && m <= 0x10FFFF) {
    AText[AAt] = static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
    AText[AAt + 1] = static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
  }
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
      // Letters are the alphabetic characters (ⅱ and ⓐ too); each CJK character is a word alone.
      bool inWord = false, afterLetter = false, joinPending = false;
      for (size_t i = 0; i < out.size();) {
        const char16_t c = out[i];
        size_t n = 1;
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
          cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (out[i + 1] - 0xDC00);
          n = 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          cp = 0xFFFD;
        }
        const TUnicodeWordJoin join = UnicodeWordJoin(cp);
        const bool letter = join != uwjSkipped && UnicodeIsAlphabetic(cp);
        if (letter && UnicodeLineBreakClass(cp) == ulbIdeographic) {
          TitleAt(out, i, n, cp);
          inWord = afterLetter = joinPending = false;
        } else if (letter || UnicodeIsDecimalDigit(cp)) {
          if (letter && !inWord) TitleAt(out, i, n, cp);
          inWord = true;
          afterLetter = letter;
          joinPending = false;
        } else if (join == uwjSkipped) {
          // Marks and format characters lie inside the word they follow.
        } else if (join == uwjAny) {
          inWord = true;
          afterLetter = joinPending = false;
        } else if (inWord && afterLetter && !joinPending && n == 1 && JoinsLetters(c)) {
          joinPending = true;  // one apostrophe between letters keeps the word (o'neil)
        } else {
          inWord = afterLetter = joinPending = false;
        }
        i += n;
      }
      break;
    }
    default: break;
  }
  return out;
}
