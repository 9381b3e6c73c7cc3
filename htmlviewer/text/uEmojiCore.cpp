#include "htmlviewer/text/uEmojiCore.h"

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool InRange(char32_t cp, char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; }

}  // namespace

bool EmojiCodePointAt(std::u16string_view AText, size_t AIndex, char32_t& ACodePoint, size_t& ALength) {
  ACodePoint = 0;
  ALength = 0;
  if (AIndex >= AText.size()) return false;
  const char16_t u = AText[AIndex];
  if (u >= 0xD800 && u <= 0xDBFF && AIndex + 1 < AText.size()) {
    const char16_t v = AText[AIndex + 1];
    if (v >= 0xDC00 && v <= 0xDFFF) {
      ACodePoint = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(v) - 0xDC00);
      ALength = 2;
      return true;
    }
  }
  ACodePoint = u;
  ALength = 1;
  return true;
}

bool IsEmojiVariationSelector(char32_t ACodePoint) {
  return InRange(ACodePoint, 0xFE00, 0xFE0F) || InRange(ACodePoint, 0xE0100, 0xE01EF);
}

bool IsEmojiSkinToneModifier(char32_t ACodePoint) { return InRange(ACodePoint, 0x1F3FB, 0x1F3FF); }

bool IsRegionalIndicator(char32_t ACodePoint) { return InRange(ACodePoint, 0x1F1E6, 0x1F1FF); }

bool IsEmojiTagCharacter(char32_t ACodePoint) { return InRange(ACodePoint, 0xE0020, 0xE007F); }

bool IsCombiningDiacritic(char32_t ACodePoint) {
  return InRange(ACodePoint, 0x0300, 0x036F) || InRange(ACodePoint, 0x1AB0, 0x1AFF) ||
         InRange(ACodePoint, 0x1DC0, 0x1DFF) || InRange(ACodePoint, 0x20D0, 0x20FF) ||
         InRange(ACodePoint, 0xFE20, 0xFE2F);
}

bool IsGraphemeExtender(char32_t ACodePoint) {
  return IsCombiningDiacritic(ACodePoint) || IsEmojiVariationSelector(ACodePoint) ||
         IsEmojiSkinToneModifier(ACodePoint) || IsEmojiTagCharacter(ACodePoint);
}

size_t SkipGraphemeExtenders(std::u16string_view AText, size_t AIndex) {
  char32_t cp;
  size_t len;
  while (EmojiCodePointAt(AText, AIndex, cp, len) && IsGraphemeExtender(cp)) AIndex += len;
  return AIndex < AText.size() ? AIndex : AText.size();
}

size_t GraphemeClusterEnd(std::u16string_view AText, size_t APosition) {
  char32_t cp;
  size_t len;
  if (!EmojiCodePointAt(AText, APosition, cp, len)) return APosition;
  size_t e = APosition + len;
  char32_t next;
  size_t nextLen;
  const bool hasNext = EmojiCodePointAt(AText, e, next, nextLen);
  if (hasNext && cp == 0x0D && next == 0x0A) return e + nextLen;
  if (hasNext && IsRegionalIndicator(cp) && IsRegionalIndicator(next)) return e + nextLen;
  for (;;) {
    e = SkipGraphemeExtenders(AText, e);
    if (!EmojiCodePointAt(AText, e, next, nextLen) || next != kZeroWidthJoiner) return e;
    e += nextLen;
    if (EmojiCodePointAt(AText, e, next, nextLen)) e += nextLen;
  }
}

std::u16string NextGraphemeCluster(std::u16string_view AText, size_t& APosition) {
  if (APosition >= AText.size()) return {};
  const size_t start = APosition;
  APosition = GraphemeClusterEnd(AText, start);
  return std::u16string(AText.substr(start, APosition - start));
}
