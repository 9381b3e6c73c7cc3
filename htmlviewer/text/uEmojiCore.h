// The viewer's own grapheme segmentation: code points of UTF-16 text, the emoji-related
// code-point classes, and clusters of what a reader sees as one character. Positions are
// 0-based code units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The code point at the index and its length in units (2 for a surrogate pair; a lone surrogate
// is itself, length 1). False, with cp and length 0, when the index is past the end.
bool EmojiCodePointAt(std::u16string_view AText, size_t AIndex, char32_t& ACodePoint, size_t& ALength);

bool IsEmojiVariationSelector(char32_t ACodePoint);
bool IsEmojiSkinToneModifier(char32_t ACodePoint);
bool IsRegionalIndicator(char32_t ACodePoint);
bool IsEmojiTagCharacter(char32_t ACodePoint);
bool IsCombiningDiacritic(char32_t ACodePoint);
// A combining diacritic, variation selector, skin-tone modifier or tag character.
bool IsGraphemeExtender(char32_t ACodePoint);

// The first index at or after the index whose code point is no extender (or the text's length).
size_t SkipGraphemeExtenders(std::u16string_view AText, size_t AIndex);
// The cluster starting at the position; the position moves past it. Past the end: the empty
// string, the position unchanged. Clusters cover any text without gaps or overlaps.
std::u16string NextGraphemeCluster(std::u16string_view AText, size_t& APosition);
// The end of the cluster starting at the position (the position itself when past the end),
// without copying it.
size_t GraphemeClusterEnd(std::u16string_view AText, size_t APosition);
