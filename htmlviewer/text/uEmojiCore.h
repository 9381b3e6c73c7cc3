// The viewer's own grapheme segmentation: code points of UTF-16 text, the emoji-related
// code-point classes, and clusters of what a reader sees as one character. Positions are
// 0-based code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Emoji presentation by default (U+1F000-U+1FAFF, the regional indicators, U+2600-U+27BF and a
// few single symbols), and code points that become emoji with U+FE0F.
bool HasEmojiPresentation(char32_t ACodePoint);
bool IsEmojiCapableCodePoint(char32_t ACodePoint);

// All clusters of the text in order, and their number.
std::vector<std::u16string> SplitGraphemeClusters(std::u16string_view AText);
// True when no two units of the text form one cluster and none joins with a neighbour: text
// below U+0300 without CR, such as Latin words.
bool IsEveryUnitItsOwnCluster(std::u16string_view AText);
size_t GraphemeClusterCount(std::u16string_view AText);

// Some code point has emoji presentation, or the text holds a keycap (U+20E3), or U+FE0F with
// an emoji-capable code point. The empty text is none.
bool IsEmojiCluster(std::u16string_view AText);

// The code points in lower-case hex joined by "-": U+FE0E/U+FE0F and skin tones dropped unless
// kept, and everything from the first joiner on when AStopAtJoiner.
std::string EmojiAssetKeyOf(std::u16string_view AText, bool AKeepVariationSelectors, bool AKeepSkinTones,
                            bool AStopAtJoiner);
// The keys an image of the cluster may be filed under, best first, without repeats; empty for a
// cluster that is no emoji.
std::vector<std::string> EmojiAssetKeyCandidates(std::u16string_view ACluster);

enum TEmojiTextRunKind : uint8_t { etrText = 0, etrEmoji = 1 };

struct TEmojiTextRun {
  TEmojiTextRunKind Kind = etrText;
  std::u16string Text;
  std::string AssetKey;  // an emoji run's first key candidate; empty for text
};

// Each emoji cluster a run of its own; the clusters between them merged into text runs.
std::vector<TEmojiTextRun> SplitEmojiTextRuns(std::u16string_view AText);

// Width of one emoji cluster everywhere in the viewer: the colour emoji face's advance, at least 1.
float EmojiAdvanceForFontSize(float AFontSize);
