/*
 * Cuts UTF-16 text into the units a reader sees as single characters, tells which of them are
 * emoji and builds the hex keys their images are looked up by. Every loop decodes through
 * EmojiCodePointAt and moves on by the length it returns. GraphemeClusterEnd decides where a
 * cluster stops, and the splitting, counting and run-building functions feed each end back in as
 * the next start. No mutable state is kept, so calls need no order, but a position handed in has
 * to be a cluster start for the results to line up.
 */
#include "htmlviewer/text/uEmojiCore.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
      // Each surrogate carries ten bits. For D83D DE00 the high one gives 0x3D << 10 = 0xF400 and
      // the low one 0x200, which with 0x10000 makes U+1F600.
      ACodePoint = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(v) - 0xDC00);
      ALength = 2;
      return true;
    }
  }
  // Unpaired surrogates end up here too, so a true result comes with a length of at least 1; the
  // loops that step by it rely on that to finish.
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
  // Matters when the index given was already past the end: the result is cut back to the text's
  // length.
  return AIndex < AText.size() ? AIndex : AText.size();
}

size_t GraphemeClusterEnd(std::u16string_view AText, size_t APosition) {
  // Below U+0300 nothing but CR LF joins: Latin text takes this way for nearly every character.
  if (APosition < AText.size()) {
    const char16_t u = AText[APosition];
    // The following unit is tested as well because a mark after a Latin letter belongs to it: "e"
    // followed by U+0301 fails here and goes the long way. CR is kept out since an LF may follow.
    if (u < 0x300 && u != 0x0D && (APosition + 1 == AText.size() || AText[APosition + 1] < 0x300)) return APosition + 1;
  }
  char32_t cp;
  size_t len;
  if (!EmojiCodePointAt(AText, APosition, cp, len)) return APosition;
  size_t e = APosition + len;
  char32_t next;
  size_t nextLen;
  const bool hasNext = EmojiCodePointAt(AText, e, next, nextLen);
  if (hasNext && cp == 0x0D && next == 0x0A) return e + nextLen;
  // Pairs are counted from the cluster's start and never grow beyond two: five indicators in a row
  // give two flags of four units each and a single one left over.
  if (hasNext && IsRegionalIndicator(cp) && IsRegionalIndicator(next)) return e + nextLen;
  // A round takes the extenders, then a joiner together with whatever code point follows it, emoji
  // or not. For U+1F468 U+200D U+1F469 the end moves from 2 to 3 to 5. A joiner that closes the
  // text stays in the cluster.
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
  // The end lies beyond the start for any position inside the text, so callers looping on the
  // position make progress.
  APosition = GraphemeClusterEnd(AText, start);
  return std::u16string(AText.substr(start, APosition - start));
}

// Of the miscellaneous symbols and dingbats only these are emoji by default; the others (stars,
// check marks, hearts, phones) are text and take a text face unless U+FE0F follows them.
constexpr std::pair<char32_t, char32_t> kSymbolEmojiPresentation[] = {
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB},
    {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3},
    {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0},
    {0x27BF, 0x27BF}};

bool HasEmojiPresentation(char32_t ACodePoint) {
  const char32_t c = ACodePoint;
  // Inside this block the table alone decides: U+2614 is in its first pair and passes, while
  // U+2764 is in none and fails without reaching the tests below.
  if (InRange(c, 0x2600, 0x27BF))
    return std::any_of(std::begin(kSymbolEmojiPresentation), std::end(kSymbolEmojiPresentation),
                       [c](const auto& r) { return InRange(c, r.first, r.second); });
  return InRange(c, 0x1F000, 0x1FAFF) || IsRegionalIndicator(c) || c == 0x231A || c == 0x231B ||
         InRange(c, 0x23E9, 0x23EC) || c == 0x23F0 || c == 0x23F3 || c == 0x25FD || c == 0x25FE || c == 0x2B1B ||
         c == 0x2B1C || c == 0x2B50 || c == 0x2B55 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

bool IsEmojiCapableCodePoint(char32_t ACodePoint) {
  const char32_t c = ACodePoint;
  return HasEmojiPresentation(c) || InRange(c, 0x2190, 0x21FF) || c == 0x00A9 || c == 0x00AE || c == 0x203C ||
         c == 0x2049 || c == 0x2122 || c == 0x2139 || InRange(c, 0x2300, 0x25FF) || InRange(c, 0x2600, 0x27BF);
}

std::vector<std::u16string> SplitGraphemeClusters(std::u16string_view AText) {
  std::vector<std::u16string> r;
  size_t pos = 0;
  while (pos < AText.size()) r.push_back(NextGraphemeCluster(AText, pos));
  return r;
}

// Below U+0300 only CR LF joins units into one cluster (as GraphemeClusterEnd has it).
bool IsEveryUnitItsOwnCluster(std::u16string_view AText) {
  // A CR gives false even with no LF after it; the caller then merely counts the longer way.
  for (const char16_t u : AText)
    if (u >= 0x300 || u == 0x0D) return false;
  return true;
}

size_t GraphemeClusterCount(std::u16string_view AText) {
  if (IsEveryUnitItsOwnCluster(AText)) return AText.size();
  size_t n = 0;
  for (size_t pos = 0; pos < AText.size(); pos = GraphemeClusterEnd(AText, pos)) ++n;
  return n;
}

bool IsEmojiCluster(std::u16string_view AText) {
  bool capable = false, fe0f = false;
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(AText, i, cp, len); i += len) {
    // The keycap mark needs its own test because the digit before it is not emoji-capable: "1"
    // U+FE0F U+20E3 would otherwise fail.
    if (HasEmojiPresentation(cp) || cp == 0x20E3) return true;
    capable = capable || IsEmojiCapableCodePoint(cp);
    fe0f = fe0f || cp == 0xFE0F;
  }
  // Both flags are gathered over the whole text, so U+2764 alone is no emoji and U+2764 U+FE0F is
  // one.
  return capable && fe0f;
}

std::string EmojiAssetKeyOf(std::u16string_view AText, bool AKeepVariationSelectors, bool AKeepSkinTones,
                            bool AStopAtJoiner) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  char32_t cp;
  size_t len;
  for (size_t i = 0; EmojiCodePointAt(AText, i, cp, len); i += len) {
    if (AStopAtJoiner && cp == kZeroWidthJoiner) break;
    // Narrower than IsEmojiVariationSelector: the other selectors stay in the key whatever the
    // flag says.
    if (!AKeepVariationSelectors && (cp == 0xFE0E || cp == 0xFE0F)) continue;
    if (!AKeepSkinTones && IsEmojiSkinToneModifier(cp)) continue;
    // Written ahead of a kept code point, so skipped ones leave no doubled or trailing dash.
    if (!key.empty()) key += '-';
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are appended in reverse, without padding: U+00A9 gives
    // "a9". Eight places hold any 32-bit value, and testing at the bottom still yields "0" for
    // zero.
    do {
      digits[n++] = kHex[cp & 0xF];
      cp >>= 4;
    } while (cp);
    while (n) key += digits[--n];
  }
  return key;
}

std::vector<std::string> EmojiAssetKeyCandidates(std::u16string_view ACluster) {
  std::vector<std::string> r;
  if (!IsEmojiCluster(ACluster)) return r;
  // The columns are keep selectors, keep skin tones and stop at joiner, from the most exact key to
  // the loosest. U+2764 U+FE0F U+200D U+1F525 gives "2764-fe0f-200d-1f525", "2764-200d-1f525" and
  // "2764"; the third and fourth rows repeat earlier keys and are dropped.
  const bool kFlags[][3] = {{true, true, false}, {false, true, false}, {true, false, false}, {false, false, false},
                            {false, false, true}};
  for (const auto& f : kFlags) {
    std::string k = EmojiAssetKeyOf(ACluster, f[0], f[1], f[2]);
    if (std::find(r.begin(), r.end(), k) == r.end()) r.push_back(std::move(k));
  }
  return r;
}

std::vector<TEmojiTextRun> SplitEmojiTextRuns(std::u16string_view AText) {
  std::vector<TEmojiTextRun> runs;
  for (size_t pos = 0; pos < AText.size();) {
    const size_t start = pos;
    pos = GraphemeClusterEnd(AText, start);
    const std::u16string_view cluster = AText.substr(start, pos - start);
    if (IsEmojiCluster(cluster)) {
      const std::vector<std::string> keys = EmojiAssetKeyCandidates(cluster);
      runs.push_back({etrEmoji, std::u16string(cluster), keys.empty() ? std::string() : keys.front()});
    } else if (!runs.empty() && runs.back().Kind == etrText) {
      // Only an emoji ends a text run: "ab", two emoji and "c" make four runs.
      runs.back().Text.append(cluster);
    } else {
      runs.push_back({etrText, std::u16string(cluster), {}});
    }
  }
  return runs;
}

// Noto Color Emoji's advance: 136 px in its 109 px strike.
float EmojiAdvanceForFontSize(float AFontSize) { return std::max(1.0f, AFontSize * 136.0f / 109.0f); }
