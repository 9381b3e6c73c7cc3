// The bidi embedding stack, directional segments, the token-level bidi levels and the visual
// order of a line.
#include <algorithm>

#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"

using namespace html_layout_core;

namespace {

// Turns mixed left-to-right and right-to-left text into the order in which it is shown on a line.
// While text is cut into tokens, a stack of embeddings and isolates supplies a direction, a level
// and a depth for a piece, and a separate cutter finds where a directional segment ends. Once the
// tokens of a line are known, they are classified, grouped into runs by depth and given a final
// level by rules modelled on the Unicode Bidirectional Algorithm, applied to whole tokens instead
// of characters. The visual order is then derived from those levels alone, so the levels must be
// resolved before the order is asked for. The bracket table serves both the cutter and the pairing
// of brackets within a run.
const THtmlBracketEntry kBrackets[] = {
    // clang-format off
    {0x0028, 1, true}, {0x0029, 1, false}, {0x005B, 2, true}, {0x005D, 2, false}, 
    {0x007B, 3, true}, {0x007D, 3, false}, {0x0F3A, 4, true}, {0x0F3B, 4, false}, 
    {0x0F3C, 5, true}, {0x0F3D, 5, false}, {0x169B, 6, true}, {0x169C, 6, false}, 
    {0x2045, 7, true}, {0x2046, 7, false}, {0x207D, 8, true}, {0x207E, 8, false}, 
    {0x208D, 9, true}, {0x208E, 9, false}, {0x2308, 10, true}, {0x2309, 10, false}, 
    {0x230A, 11, true}, {0x230B, 11, false}, {0x2329, 12, true}, {0x232A, 12, false}, 
    {0x2768, 13, true}, {0x2769, 13, false}, {0x276A, 14, true}, {0x276B, 14, false}, 
    {0x276C, 15, true}, {0x276D, 15, false}, {0x276E, 16, true}, {0x276F, 16, false}, 
    {0x2770, 17, true}, {0x2771, 17, false}, {0x2772, 18, true}, {0x2773, 18, false}, 
    {0x2774, 19, true}, {0x2775, 19, false}, {0x27C5, 20, true}, {0x27C6, 20, false}, 
    {0x27E6, 21, true}, {0x27E7, 21, false}, {0x27E8, 22, true}, {0x27E9, 22, false}, 
    {0x27EA, 23, true}, {0x27EB, 23, false}, {0x27EC, 24, true}, {0x27ED, 24, false}, 
    {0x27EE, 25, true}, {0x27EF, 25, false}, {0x2983, 26, true}, {0x2984, 26, false}, 
    {0x2985, 27, true}, {0x2986, 27, false}, {0x2987, 28, true}, {0x2988, 28, false}, 
    {0x2989, 29, true}, {0x298A, 29, false}, {0x298B, 30, true}, {0x298C, 30, false}, 
    {0x298D, 31, true}, {0x298E, 32, false}, {0x298F, 32, true}, {0x2990, 31, false}, 
    {0x2991, 33, true}, {0x2992, 33, false}, {0x2993, 34, true}, {0x2994, 34, false}, 
    {0x2995, 35, true}, {0x2996, 35, false}, {0x2997, 36, true}, {0x2998, 36, false}, 
    {0x29D8, 37, true}, {0x29D9, 37, false}, {0x29DA, 38, true}, {0x29DB, 38, false}, 
    {0x29FC, 39, true}, {0x29FD, 39, false}, {0x2E22, 40, true}, {0x2E23, 40, false}, 
    {0x2E24, 41, true}, {0x2E25, 41, false}, {0x2E26, 42, true}, {0x2E27, 42, false}, 
    {0x2E28, 43, true}, {0x2E29, 43, false}, {0x2E55, 44, true}, {0x2E56, 44, false}, 
    {0x2E57, 45, true}, {0x2E58, 45, false}, {0x2E59, 46, true}, {0x2E5A, 46, false}, 
    {0x2E5B, 47, true}, {0x2E5C, 47, false}, {0x3008, 48, true}, {0x3009, 48, false}, 
    {0x300A, 49, true}, {0x300B, 49, false}, {0x300C, 50, true}, {0x300D, 50, false}, 
    {0x300E, 51, true}, {0x300F, 51, false}, {0x3010, 52, true}, {0x3011, 52, false}, 
    {0x3014, 53, true}, {0x3015, 53, false}, {0x3016, 54, true}, {0x3017, 54, false}, 
    {0x3018, 55, true}, {0x3019, 55, false}, {0x301A, 56, true}, {0x301B, 56, false}, 
    {0xFE59, 57, true}, {0xFE5A, 57, false}, {0xFE5B, 58, true}, {0xFE5C, 58, false}, 
    {0xFE5D, 59, true}, {0xFE5E, 59, false}, {0xFF08, 60, true}, {0xFF09, 60, false}, 
    {0xFF3B, 61, true}, {0xFF3D, 61, false}, {0xFF5B, 62, true}, {0xFF5D, 62, false}, 
    {0xFF5F, 63, true}, {0xFF60, 63, false}, {0xFF62, 64, true}, {0xFF63, 64, false},
    // clang-format on
};

bool IsExplicit(THtmlTextDirectionKind ADirection) { return ADirection == mtdLtr || ADirection == mtdRtl; }

// Even levels run left to right and odd ones right to left; the rest of the level arithmetic here
// rests on this parity.
THtmlTextDirectionKind DirectionOfLevel(int32_t ALevel) { return (ALevel & 1) ? mtdRtl : mtdLtr; }

bool IsStrongClass(THtmlBidiTokenClass AClass) {
  return AClass == hbtcStrongLtr || AClass == hbtcStrongRtl || AClass == hbtcArabicLetter;
}
bool IsNumberClass(THtmlBidiTokenClass AClass) {
  return AClass == hbtcEuropeanNumber || AClass == hbtcArabicNumber;
}
// Numbers count as left-to-right because their digits are read that way even inside right-to-left
// text. Classes with no direction of their own give mtdAuto, which callers take as still
// undecided.
THtmlTextDirectionKind DirectionOfClass(THtmlBidiTokenClass AClass) {
  switch (AClass) {
    case hbtcStrongLtr:
    case hbtcEuropeanNumber:
    case hbtcArabicNumber: return mtdLtr;
    case hbtcStrongRtl:
    case hbtcArabicLetter: return mtdRtl;
    default: return mtdAuto;
  }
}
// Whatever is not mtdRtl, mtdAuto included, becomes strong left-to-right, so an undecided
// direction has to be settled before the call.
THtmlBidiTokenClass StrongClassOf(THtmlTextDirectionKind ADirection) {
  return ADirection == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr;
}

}  // namespace

// The vector is a copy of the array, built on the first call and shared by later ones, so the
// returned reference stays valid while the program runs normally.
const std::vector<THtmlBracketEntry>& HtmlBracketTable() {
  static const std::vector<THtmlBracketEntry> table(std::begin(kBrackets), std::end(kBrackets));
  return table;
}

// Binary search, so kBrackets has to stay in ascending order of code point; an entry added out of
// order could make it or its neighbours unfindable. Opening and closing brackets match by PairId
// and not by adjacency: 0x298D pairs with 0x2990 through id 31, while 0x298E and 0x298F between
// them share id 32. Returns nullptr for a code point that is not in the table.
const THtmlBracketEntry* FindHtmlBracket(char32_t ACodePoint) {
  const auto it = std::lower_bound(std::begin(kBrackets), std::end(kBrackets), ACodePoint,
                                   [](const THtmlBracketEntry& e, char32_t cp) { return e.CodePoint < cp; });
  return it != std::end(kBrackets) && it->CodePoint == ACodePoint ? &*it : nullptr;
}

// Gives the next higher level whose parity fits the direction: odd for right-to-left, even
// otherwise. From level 0, right-to-left gives 1 and left-to-right gives 2; from level 1 they give
// 3 and 2. The result is strictly greater than the input, so nested text stays distinguishable
// from what surrounds it. An mtdAuto argument is treated as left-to-right, which is why callers
// test IsExplicit first.
int32_t NextEmbeddingLevel(int32_t ALevel, THtmlTextDirectionKind ADirection) {
  if (ADirection == mtdRtl) return (ALevel & 1) ? ALevel + 2 : ALevel + 1;
  return (ALevel & 1) ? ALevel + 1 : ALevel + 2;
}

// ---- embedding stack ----------------------------------------------------------------------

void THtmlBidiEmbeddingStack::Reset(THtmlTextDirectionKind AParagraphDirection) {
  FParagraphDirection = AParagraphDirection;
  FEntries.clear();
  FOpenIsolates = 0;
  // FragmentTextDirection remembers its last answer by address. Forgetting it here forces a fresh
  // computation, since a later paragraph may place another fragment at the same address.
  FStrongOf = nullptr;
}

// Only the innermost entry is consulted. If that entry has no explicit direction, the answer is
// the paragraph direction and not that of an entry further down.
THtmlTextDirectionKind THtmlBidiEmbeddingStack::CurrentDirection() const {
  if (!FEntries.empty() && IsExplicit(FEntries.back().TextDirection)) return FEntries.back().TextDirection;
  return FParagraphDirection;
}

void THtmlBidiEmbeddingStack::PushBidiContext(THtmlUnicodeBidiKind AKind, THtmlTextDirectionKind ADirection,
                                              bool AIsIsolate) {
  // The new level builds on the innermost entry. An entry without an explicit direction keeps that
  // level but still occupies a place on the stack, so its closer removes it and not its parent.
  int32_t level = FEntries.empty() ? BaseLevel() : FEntries.back().EmbeddingLevel;
  if (IsExplicit(ADirection)) level = NextEmbeddingLevel(level, ADirection);
  FEntries.push_back({AKind, ADirection, AIsIsolate, level});
  // FOpenIsolates has to equal the number of entries with IsIsolate set; the early return for
  // unmatched isolate closers depends on it.
  if (AIsIsolate) ++FOpenIsolates;
}

void THtmlBidiEmbeddingStack::PopBidiContext(bool AIsIsolate) {
  if (AIsIsolate) {
    if (FOpenIsolates == 0) return;  // counted, so that unmatched closers cost no scan
    // Closing an isolate also closes the embeddings left open inside it. With an isolate followed
    // by two embeddings on the stack, one closer removes all three entries.
    while (!FEntries.empty()) {
      const bool isolate = FEntries.back().IsIsolate;
      FEntries.pop_back();
      if (isolate) {
        --FOpenIsolates;
        break;
      }
    }
    return;
  }
  // A plain closer cannot reach through an isolate: when the innermost entry is an isolate, or the
  // stack is empty, the closer is ignored.
  if (!FEntries.empty() && !FEntries.back().IsIsolate) FEntries.pop_back();
}

void THtmlBidiEmbeddingStack::ApplyBidiControlCharacter(std::u16string_view ACluster,
                                                        std::u16string_view AFollowingText) {
  // Only the first code point of the cluster is examined. AFollowingText matters just for the
  // first-strong isolate (0x2068), whose direction depends on the text after it; a cluster that
  // starts with no control from this list leaves the stack alone.
  if (ACluster.empty()) return;
  size_t len = 1;
  switch (CodePointAt(ACluster, 0, len)) {
    case 0x202A: PushBidiContext(mubEmbed, mtdLtr, false); break;
    case 0x202B: PushBidiContext(mubEmbed, mtdRtl, false); break;
    case 0x202C: PopBidiContext(false); break;
    case 0x202D: PushBidiContext(mubBidiOverride, mtdLtr, false); break;
    case 0x202E: PushBidiContext(mubBidiOverride, mtdRtl, false); break;
    case 0x2066: PushBidiContext(mubIsolate, mtdLtr, true); break;
    case 0x2067: PushBidiContext(mubIsolate, mtdRtl, true); break;
    case 0x2068: {
      // The first strong character up to the matching closer; nested isolates need their own.
      THtmlTextDirectionKind found = mtdAuto;
      size_t depth = 0;
      for (size_t i = 0; i < AFollowingText.size() && found == mtdAuto;) {
        const char32_t cp = CodePointAt(AFollowingText, i, len);
        i += len;
        if (cp >= 0x2066 && cp <= 0x2068) ++depth;
        else if (cp == 0x2069) {
          // At depth 0 this closer belongs to the isolate being opened, so the text after it has
          // no say in the direction.
          if (depth == 0) break;
          --depth;
        } else if (!IsBidiEmbeddingControl(cp)) {
          // Digits, spaces and punctuation do not decide, so the scan passes over them. For an
          // isolate that opens before "12 abc" the letter a settles it as left-to-right.
          const THtmlUnicodeBidiClass c = HtmlUnicodeBidiClassOf(cp);
          if (c == hubcStrongLtr) found = mtdLtr;
          else if (c == hubcStrongRtl || c == hubcArabicLetter) found = mtdRtl;
        }
      }
      PushFirstStrongIsolate(found);
      break;
    }
    case 0x2069: PopBidiContext(true); break;
    default: break;
  }
}

// Pushes an isolate whose direction was looked up in its text. If the text held no strong
// character, the surrounding direction is used and left-to-right failing that, so the new entry
// has an explicit direction and gets a level of its own.
void THtmlBidiEmbeddingStack::PushFirstStrongIsolate(THtmlTextDirectionKind AFound) {
  if (!IsExplicit(AFound)) {
    const THtmlTextDirectionKind current = CurrentDirection();
    AFound = IsExplicit(current) ? current : mtdLtr;
  }
  PushBidiContext(mubIsolate, AFound, true);
}

// Remembers the strong direction of the last fragment asked about, because one fragment may be
// queried once for each of its pieces and a scan of the whole text each time would be costly. The
// key is the fragment's address plus the data pointer and length of its text, so a change that
// keeps all three goes unnoticed until Reset. Although const, the call writes the remembered
// fields.
THtmlTextDirectionKind THtmlBidiEmbeddingStack::FragmentTextDirection(const THtmlParagraphFragment& AFragment) const {
  if (FStrongOf != &AFragment || FStrongOfData != AFragment.Text.data() || FStrongOfSize != AFragment.Text.size()) {
    FStrongOf = &AFragment;
    FStrongOfData = AFragment.Text.data();
    FStrongOfSize = AFragment.Text.size();
    FStrongOfText = FirstStrongTextDirection(AFragment.Text);
  }
  return FStrongOfText;
}

namespace {

// The first strong direction of a piece without its embedding controls; a piece that holds none
// is read as it is.
THtmlTextDirectionKind FirstStrongOfPiece(std::u16string_view APiece) {
  // The comparison with 0x202A spares most text the function call, and the stripped copy is made
  // only if a control is really present.
  for (char16_t u : APiece)
    if (u >= 0x202A && IsBidiEmbeddingControl(u)) return FirstStrongTextDirection(StripBidiEmbeddingControls(APiece));
  return FirstStrongTextDirection(APiece);
}

}  // namespace

// Chooses the direction for one piece of a fragment, from the most specific source to the most
// general. The order differs between fragments with and without a bidi kind of their own. The
// result may still be mtdAuto when no source is explicit, and EmbeddingLevelFor checks for that.
THtmlTextDirectionKind THtmlBidiEmbeddingStack::ResolveFragmentDirection(const THtmlParagraphFragment& AFragment,
                                                                         std::u16string_view APiece) const {
  const THtmlTextDirectionKind current = CurrentDirection();
  auto fromText = [&]() {
    const THtmlTextDirectionKind d = FragmentTextDirection(AFragment);
    return d != mtdAuto ? d : current;
  };
  if (AFragment.UnicodeBidiKind == mubNormal) {
    // Inside an open context a normal fragment follows that context, even if the entry's direction
    // is mtdAuto. Its own direction and its letters come into play only when the stack is empty.
    if (!FEntries.empty()) return FEntries.back().TextDirection;
    if (IsExplicit(AFragment.TextDirection)) return AFragment.TextDirection;
    const THtmlTextDirectionKind piece = FirstStrongOfPiece(APiece);
    if (piece != mtdAuto) return piece;
    return AFragment.Text.empty() ? current : fromText();
  }
  if (IsExplicit(AFragment.TextDirection)) return AFragment.TextDirection;
  const THtmlTextDirectionKind piece = FirstStrongOfPiece(APiece);
  if (piece != mtdAuto) return piece;
  // Here the surrounding direction goes ahead of the text of the whole fragment. A piece of digits
  // inside a right-to-left context is therefore right-to-left even if the fragment has Latin
  // letters elsewhere.
  if (IsExplicit(current)) return current;
  return AFragment.Text.empty() ? current : fromText();
}

// The fragment's own kind wins; a normal fragment reports the kind of the innermost open context,
// so its tokens carry the override or isolate they stand in.
THtmlUnicodeBidiKind THtmlBidiEmbeddingStack::EffectiveUnicodeBidiKind(const THtmlParagraphFragment& AFragment) const {
  if (AFragment.UnicodeBidiKind != mubNormal) return AFragment.UnicodeBidiKind;
  return FEntries.empty() ? mubNormal : FEntries.back().UnicodeBidiKind;
}

// A normal fragment sits at the level of the innermost context. One with its own bidi kind counts
// as one more embedding that is not pushed on the stack: with the innermost entry at level 1 and a
// left-to-right direction it gets level 2. If no direction can be found, the surrounding level is
// kept.
int32_t THtmlBidiEmbeddingStack::EmbeddingLevelFor(const THtmlParagraphFragment& AFragment,
                                                   std::u16string_view APiece) const {
  const int32_t level = FEntries.empty() ? BaseLevel() : FEntries.back().EmbeddingLevel;
  if (AFragment.UnicodeBidiKind != mubNormal) {
    const THtmlTextDirectionKind d = ResolveFragmentDirection(AFragment, APiece);
    if (IsExplicit(d)) return NextEmbeddingLevel(level, d);
  }
  return level;
}

// The fragment's own bidi kind adds one, matching the extra embedding that EmbeddingLevelFor
// assumes. ResolveBidiLevels later rebuilds the nesting of runs from these depths.
int32_t THtmlBidiEmbeddingStack::BidiContextDepthFor(const THtmlParagraphFragment& AFragment) const {
  return static_cast<int32_t>(FEntries.size()) + (AFragment.UnicodeBidiKind != mubNormal ? 1 : 0);
}

// ---- directional segments -----------------------------------------------------------------

namespace {

// scNone means that nothing has been decided yet or that a look found nothing, while scNeutral is
// the class of a real cluster without direction. Separators are kept apart because they stay with
// a word or leave it depending on what comes next.
enum TSegmentClass : uint8_t { scNone, scL, scR, scEN, scAN, scSeparator, scNeutral };

// The class a code point decides a cluster's segment by; scNone for one that decides nothing.
TSegmentClass SegmentClassOfBidiClass(THtmlUnicodeBidiClass AClass) {
  switch (AClass) {
    case hubcStrongLtr: return scL;
    case hubcStrongRtl:
    case hubcArabicLetter: return scR;
    case hubcEuropeanNumber: return scEN;
    case hubcArabicNumber: return scAN;
    case hubcEuropeanSeparator:
    case hubcEuropeanTerminator:
    case hubcCommonSeparator: return scSeparator;
    default: return scNone;
  }
}

// The first code point with a class of its own decides for the whole cluster, so a letter followed
// by combining marks keeps the class of the letter.
TSegmentClass SegmentClassOfCluster(std::u16string_view ACluster) {
  for (size_t i = 0; i < ACluster.size();) {
    size_t len = 1;
    const char32_t cp = CodePointAt(ACluster, i, len);
    i += len;
    if (const TSegmentClass k = SegmentClassOfBidiClass(HtmlUnicodeBidiClassOf(cp)); k != scNone) return k;
  }
  return scNeutral;
}

// An ASCII unit other than CR before a unit below U+0300 is a cluster of its own.
bool IsAsciiUnitCluster(std::u16string_view AText, size_t APos) {
  return AText[APos] < 0x80 && AText[APos] != u'\r' && (APos + 1 == AText.size() || AText[APos + 1] < 0x300);
}

bool IsAsciiWhiteSpaceUnit(char16_t AUnit) { return AUnit == u' ' || (AUnit >= u'\t' && AUnit <= u'\r'); }

// The bracket has to be the whole cluster: one with a combining mark attached is longer than its
// first code point and is not treated as a bracket. ACluster must not be empty.
bool IsOpeningBracketCluster(std::u16string_view ACluster) {
  size_t len = 1;
  const char32_t cp = CodePointAt(ACluster, 0, len);
  if (len != ACluster.size()) return false;
  const THtmlBracketEntry* e = FindHtmlBracket(cp);
  return e && e->IsOpening;
}

// The next decisive class after a position; white space stops the look. A look that starts
// inside the stretch an earlier look passed over ends where that one ended, so a word of many
// brackets is looked through once.
class TDecisiveLook {
 public:
  TDecisiveLook(std::u16string_view AText, bool ASkipSeparators) : FText(AText), FSkipSeparators(ASkipSeparators) {}
  TSegmentClass After(size_t APos) {
    // Starting anywhere from FFrom up to FUntil leads to the same stopping point, because only
    // undecided clusters lie between. The initial values 1 and 0 describe an empty stretch, so the
    // first look is never answered from here.
    if (APos >= FFrom && APos <= FUntil) return FResult;
    size_t pos = APos;
    TSegmentClass result = scNone;
    while (pos < FText.size()) {
      const size_t end = ClusterEnd(FText, pos);
      const std::u16string_view c = FText.substr(pos, end - pos);
      if (IsBreakableWhitespaceText(c)) break;
      const TSegmentClass k = SegmentClassOfCluster(c);
      // With FSkipSeparators set, separators are passed over like neutrals and the look goes on to
      // a letter or number. Without it, a separator ends the look and is itself the result.
      if (k != scNeutral && !(FSkipSeparators && k == scSeparator)) {
        result = k;
        break;
      }
      pos = end;
    }
    FFrom = APos;
    FUntil = pos;
    FResult = result;
    return result;
  }

 private:
  std::u16string_view FText;
  bool FSkipSeparators;
  size_t FFrom = 1, FUntil = 0;
  TSegmentClass FResult = scNone;
};

}  // namespace

// Returns the length in UTF-16 units of the leading piece that can be handled as one direction.
// White space ends the piece and belongs to it: "abc def" gives 4. A change of class ends it
// before the new cluster: "abc12" gives 3 and "12abc" gives 2. The result is 0 only for empty
// text.
size_t html_layout_core::DirectionalSegmentLength(std::u16string_view AText) {
  TSegmentClass s = scNone;
  TDecisiveLook afterBracket(AText, true), afterSeparator(AText, false);
  // A leading stretch of Latin letters, each a cluster of its own, is one left-to-right segment.
  size_t pos = 0;
  const THtmlUnicodeBidiClass* latin1 = HtmlLatin1BidiClasses();
  // Each unit is accepted only if the next one is below 0x300 as well. Otherwise a combining mark
  // might follow, and the loop could cut a letter off from its mark; such a letter is left to the
  // cluster-based loop below.
  while (pos < AText.size() && AText[pos] < 0x300 &&
         (AText[pos] < 256 ? latin1[AText[pos]] : HtmlUnicodeBidiClassOf(AText[pos])) == hubcStrongLtr &&
         (pos + 1 == AText.size() || AText[pos + 1] < 0x300))
    ++pos;
  if (pos > 0) s = scL;
  while (pos < AText.size()) {
    // Punctuation and digits after the letters are mostly ASCII clusters of one unit.
    const bool ascii = IsAsciiUnitCluster(AText, pos);
    const size_t end = ascii ? pos + 1 : ClusterEnd(AText, pos);
    const std::u16string_view c = AText.substr(pos, end - pos);
    // The white space goes to the piece it ends, so the next piece starts with the text after it.
    if (ascii ? IsAsciiWhiteSpaceUnit(c[0]) : IsBreakableWhitespaceText(c)) return end;
    TSegmentClass k = ascii ? SegmentClassOfBidiClass(latin1[c[0]]) : SegmentClassOfCluster(c);
    if (k == scNone) k = scNeutral;
    bool stop = false;
    if (k == scNeutral) {
      // An opening bracket after letters goes with what it encloses. In "abc(" followed by a
      // Hebrew letter the look finds right-to-left, which differs from s, so the piece ends before
      // the bracket with length 3. In "abc(def" the look finds left-to-right and the piece goes
      // on.
      if ((s == scL || s == scR) && IsOpeningBracketCluster(c)) {
        const TSegmentClass next = afterBracket.After(end);
        stop = next != scNone && next != scSeparator && next != s;
      }
    } else if (k == scSeparator) {
      // A separator between letters and a number moves over to the number: "abc-12" is cut after
      // "abc", so that "-12" stays together. Before another letter, as in "abc-def", it causes no
      // cut.
      if (s == scL || s == scR) {
        const TSegmentClass next = afterSeparator.After(end);
        stop = next == scEN || next == scAN;
      }
    } else if (s == scNone) {
      // The first letter or number fixes the class of the piece. Leading neutrals and separators
      // are already behind pos and stay part of it.
      s = k;
    } else {
      stop = k != s;
    }
    if (stop) return pos == 0 ? AText.size() : pos;
    pos = end;
  }
  return AText.size();
}

// Cuts the leading segment off AText and returns it, leaving the remainder in place, so repeated
// calls walk through the text piece by piece.
std::u16string SplitDirectionalSegment(std::u16string& AText, bool ATakeWholeWhenEmpty) {
  const size_t n = DirectionalSegmentLength(AText);
  std::u16string segment = AText.substr(0, n);
  AText.erase(0, n);
  if (segment.empty() && ATakeWholeWhenEmpty) segment.swap(AText);
  return segment;
}

// ---- token classes ------------------------------------------------------------------------

THtmlTextDirectionKind TokenStrongDirection(const THtmlTextLayoutToken& AToken) {
  // An override with an explicit direction outranks the letters of the token, so Latin text under
  // a right-to-left override is strong right-to-left.
  if ((AToken.UnicodeBidiKind == mubBidiOverride || AToken.UnicodeBidiKind == mubIsolateOverride) &&
      IsExplicit(AToken.TextDirection))
    return AToken.TextDirection;
  if (AToken.Kind == mlrText) return FirstStrongTextDirection(AToken.Text);
  // A token that is not text has no letters to examine and counts only through a direction set on
  // it.
  return IsExplicit(AToken.TextDirection) ? AToken.TextDirection : mtdAuto;
}

// Gives one class to a whole token. A strong direction comes first, then the first number; a token
// without either keeps a weak class only if its characters all share it. A token "12." is a
// European number, ".." is a common separator, and ".-" mixes two classes and becomes neutral.
// Tokens that are not text are neutral whatever direction they carry.
THtmlBidiTokenClass ClassifyBidiToken(const THtmlTextLayoutToken& AToken) {
  if (AToken.Kind != mlrText) return hbtcNeutral;
  const std::u16string stripped = StripBidiControls(AToken.Text);
  if (!stripped.empty()) {
    const THtmlTextDirectionKind strong = TokenStrongDirection(AToken);
    if (strong == mtdLtr) return hbtcStrongLtr;
    if (strong == mtdRtl) return hbtcStrongRtl;
    bool same = true;
    THtmlUnicodeBidiClass first = hubcNeutral;
    bool any = false;
    for (size_t i = 0; i < stripped.size();) {
      size_t len = 1;
      const THtmlUnicodeBidiClass c = HtmlUnicodeBidiClassOf(CodePointAt(stripped, i, len));
      i += len;
      switch (c) {
        case hubcStrongLtr:
        case hubcStrongRtl:
        case hubcArabicLetter:
        case hubcEuropeanNumber:
        // The casts in this function need THtmlUnicodeBidiClass and THtmlBidiTokenClass to give
        // the same value to the classes they share; reordering one enum alone would silently
        // change the results.
        case hubcArabicNumber: return static_cast<THtmlBidiTokenClass>(c);
        default: break;
      }
      if (!any) first = c;
      else if (c != first) same = false;
      any = true;
    }
    if (same) {
      switch (first) {
        case hubcEuropeanSeparator:
        case hubcEuropeanTerminator:
        case hubcCommonSeparator:
        case hubcNonSpacingMark:
        case hubcBoundaryNeutral:
        case hubcWhitespace: return static_cast<THtmlBidiTokenClass>(first);
        default: break;
      }
    }
    return hbtcNeutral;
  }
  // Nothing but controls is left, or no text at all. A directional mark is invisible yet has a
  // strong class and still has to influence its neighbours; a token without such a mark is
  // boundary neutral and is passed over by the weak rules.
  for (size_t i = 0; i < AToken.Text.size();) {
    size_t len = 1;
    const THtmlUnicodeBidiClass c = HtmlUnicodeBidiClassOf(CodePointAt(AToken.Text, i, len));
    i += len;
    if (c == hubcStrongLtr || c == hubcStrongRtl || c == hubcArabicLetter) return static_cast<THtmlBidiTokenClass>(c);
  }
  return hbtcBoundaryNeutral;
}

// An explicit direction is taken as given. Otherwise the first strong token decides, so a line
// starting with "12" and then a Hebrew word is right-to-left, and a paragraph without any strong
// token falls back to left-to-right.
THtmlTextDirectionKind ResolveParagraphDirection(const std::vector<THtmlTextLayoutToken>& ATokens,
                                                 THtmlTextDirectionKind ADirection) {
  if (IsExplicit(ADirection)) return ADirection;
  for (const THtmlTextLayoutToken& t : ATokens) {
    const THtmlBidiTokenClass c = ClassifyBidiToken(t);
    if (c == hbtcStrongLtr) return mtdLtr;
    if (c == hbtcStrongRtl || c == hbtcArabicLetter) return mtdRtl;
  }
  return mtdLtr;
}

// ---- levels -------------------------------------------------------------------------------

namespace {

// A stretch of tokens resolved together. Parent and sibling links are indexes into the run vector,
// with -1 for none, so they survive its growth. StartDirection and EndDirection stand in for the
// text beyond the ends of the run when its first and last tokens look for a neighbour.
struct TBidiRun {
  size_t Start = 0, End = 0;  // tokens [Start, End)
  int32_t Depth = 0;
  int32_t Level = 0;
  THtmlTextDirectionKind Direction = mtdLtr;
  THtmlTextDirectionKind Override = mtdAuto;
  ptrdiff_t Parent = -1, PrevSibling = -1, NextSibling = -1;
  THtmlTextDirectionKind StartDirection = mtdLtr, EndDirection = mtdLtr;
  // The strong direction outside the run, from text, before and after it (mtdAuto: none).
  THtmlTextDirectionKind StrongBefore = mtdAuto, StrongAfter = mtdAuto;
};

}  // namespace

namespace {

// A unit past the Hebrew block that can raise no level in a left-to-right line: no right-to-left
// letter, Arabic number or bidi control (bullets, dashes and curly quotes are common in mail and
// list markers). Surrogates are left to the full resolution.
bool IsLeftToRightNeutralUnit(char16_t AUnit) {
  // Surrogates are refused because a single unit does not tell the class of the full code point.
  if ((AUnit >= 0xD800 && AUnit <= 0xDFFF) || IsBidiControl(AUnit)) return false;
  const THtmlUnicodeBidiClass c = HtmlUnicodeBidiClassOf(AUnit);
  return c != hubcStrongRtl && c != hubcArabicLetter && c != hubcArabicNumber;
}

// A left-to-right line of plain tokens whose text lies below the Hebrew block or is such a unit
// holds no right-to-left letter, no Arabic number and no bidi control: numbers follow the line's
// L start and the neutrals lie between L, so every level is 0. Most lines of most pages are such lines.
bool IsPlainLeftToRightLine(const std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextDirectionKind ALineDirection) {
  if (ALineDirection == mtdRtl) return false;
  for (const THtmlTextLayoutToken& t : ATokens) {
    // A context, a level hint or a right-to-left direction can raise a level even if the text is
    // plain Latin: a hint of 2 would put the run at level 2. Such lines need the full resolution.
    if (t.UnicodeBidiKind != mubNormal || t.BidiContextDepth > 0 || t.EmbeddingLevelHint > 0 ||
        t.TextDirection == mtdRtl)
      return false;
    for (const char16_t c : t.Text)
      if (c >= 0x0590 && !IsLeftToRightNeutralUnit(c)) return false;
  }
  return true;
}

}  // namespace

// Writes BidiLevel into each token. The steps depend on their order: build the runs and their
// links, find the strong directions outside them, then take each run through the weak rules, the
// neutrals, the brackets, the leftover neutrals and the levels. Trailing white space is reset
// last, across run boundaries. A line direction other than mtdRtl gives base level 0.
void ResolveBidiLevels(std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextDirectionKind ALineDirection) {
  const size_t n = ATokens.size();
  if (n == 0) return;
  if (IsPlainLeftToRightLine(ATokens, ALineDirection)) {
    for (THtmlTextLayoutToken& t : ATokens) t.BidiLevel = 0;
    return;
  }
  const int32_t base = ALineDirection == mtdRtl ? 1 : 0;
  // The rules rewrite cls step by step, while own keeps the original classes for the later
  // question of which tokens were combining marks.
  std::vector<THtmlBidiTokenClass> own(n), cls(n);
  std::vector<THtmlTextDirectionKind> tokenStrong(n);
  for (size_t i = 0; i < n; ++i) {
    own[i] = cls[i] = ClassifyBidiToken(ATokens[i]);
    tokenStrong[i] = TokenStrongDirection(ATokens[i]);
  }
  // Reads cls at the time of the call. While the runs are being built this is the original class;
  // during bracket pairing it also sees brackets that have already become strong.
  auto counted = [&](size_t i) {
    return IsStrongClass(cls[i]) ? DirectionOfClass(cls[i]) : tokenStrong[i];
  };

  // Runs, with their parents and siblings.
  std::vector<TBidiRun> runs;
  // Depths on this stack increase strictly from bottom to top. For runs of depth 0, 1, 1, 0 the
  // second and third have the first as parent and are siblings, and the fourth first drops the
  // deeper one, then becomes the next sibling of the first.
  std::vector<size_t> open;  // runs whose depth is below the next one's, innermost last
  for (size_t i = 0; i < n;) {
    const THtmlTextLayoutToken& t = ATokens[i];
    TBidiRun r;
    r.Start = i;
    r.Depth = std::max(0, t.BidiContextDepth);
    while (!open.empty() && runs[open.back()].Depth > r.Depth) open.pop_back();
    if (!open.empty() && runs[open.back()].Depth == r.Depth) {
      r.PrevSibling = static_cast<ptrdiff_t>(open.back());
      open.pop_back();
    }
    r.Parent = open.empty() ? -1 : static_cast<ptrdiff_t>(open.back());
    const THtmlTextDirectionKind inheritedDirection = r.Parent >= 0 ? runs[r.Parent].Direction : ALineDirection;
    const int32_t inheritedLevel = r.Parent >= 0 ? runs[r.Parent].Level : base;
    size_t end = i + 1;
    // A token with its own bidi kind forms a run by itself. Normal tokens are merged as long as
    // depth and level hint stay equal, so a run has a single level.
    if (t.UnicodeBidiKind == mubNormal) {
      while (end < n) {
        const THtmlTextLayoutToken& a = ATokens[end - 1];
        const THtmlTextLayoutToken& b = ATokens[end];
        if (b.UnicodeBidiKind != mubNormal || a.BidiContextDepth != b.BidiContextDepth ||
            a.EmbeddingLevelHint != b.EmbeddingLevelHint)
          break;
        ++end;
      }
    }
    r.End = end;
    THtmlTextDirectionKind first = mtdAuto;
    int32_t hint = 0;
    for (size_t k = i; k < end; ++k) {
      if (first == mtdAuto) first = counted(k);
      hint = std::max(hint, ATokens[k].EmbeddingLevelHint);
    }
    if (t.UnicodeBidiKind != mubNormal) {
      // An explicit direction applies, except under mubPlainText, where the first strong token has
      // priority and the set direction is only a fallback.
      if (IsExplicit(t.TextDirection) && t.UnicodeBidiKind != mubPlainText) r.Direction = t.TextDirection;
      else if (first != mtdAuto) r.Direction = first;
      else if (IsExplicit(t.TextDirection)) r.Direction = t.TextDirection;
      else r.Direction = IsExplicit(inheritedDirection) ? inheritedDirection : mtdLtr;
      // The hint can only raise the level computed from the parent. A right-to-left run below
      // level 0 gets 1, and a hint of 3 lifts it to 3.
      r.Level = std::max(NextEmbeddingLevel(inheritedLevel, r.Direction), hint);
      if (t.UnicodeBidiKind == mubBidiOverride || t.UnicodeBidiKind == mubIsolateOverride) r.Override = r.Direction;
    } else {
      r.Direction = first != mtdAuto ? first : (IsExplicit(inheritedDirection) ? inheritedDirection : mtdLtr);
      // A normal run opens no embedding, so it stays at the inherited level even if its first
      // strong token runs the other way; that token is raised individually at the end.
      r.Level = std::max(inheritedLevel, hint);
    }
    const size_t index = runs.size();
    if (r.PrevSibling >= 0) runs[r.PrevSibling].NextSibling = static_cast<ptrdiff_t>(index);
    runs.push_back(r);
    open.push_back(index);
    i = end;
  }

  // Strong directions outside each run, looking outward: siblings, then the ancestors' own.
  std::vector<THtmlTextDirectionKind> firstStrong(runs.size(), mtdAuto), lastStrong(runs.size(), mtdAuto);
  for (size_t r = 0; r < runs.size(); ++r) {
    for (size_t k = runs[r].Start; k < runs[r].End && firstStrong[r] == mtdAuto; ++k) firstStrong[r] = counted(k);
    for (size_t k = runs[r].End; k > runs[r].Start && lastStrong[r] == mtdAuto; --k) lastStrong[r] = counted(k - 1);
  }
  for (size_t r = 0; r < runs.size(); ++r) {  // parents and earlier siblings come first
    TBidiRun& run = runs[r];
    if (run.PrevSibling >= 0) {
      const TBidiRun& p = runs[run.PrevSibling];
      run.StrongBefore = lastStrong[run.PrevSibling] != mtdAuto ? lastStrong[run.PrevSibling] : p.StrongBefore;
    } else if (run.Parent >= 0) {
      run.StrongBefore = runs[run.Parent].StrongBefore;
    }
  }
  for (size_t r = runs.size(); r-- > 0;) {  // later siblings first; a parent's after-look is done
    TBidiRun& run = runs[r];
    if (run.NextSibling >= 0) {
      const TBidiRun& s = runs[run.NextSibling];
      run.StrongAfter = firstStrong[run.NextSibling] != mtdAuto ? firstStrong[run.NextSibling] : s.StrongAfter;
    }
  }
  for (size_t r = 0; r < runs.size(); ++r) {  // a last child looks past its parent
    TBidiRun& run = runs[r];
    if (run.NextSibling < 0 && run.Parent >= 0) run.StrongAfter = runs[run.Parent].StrongAfter;
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    TBidiRun& run = runs[r];
    const int32_t inherited = run.Parent >= 0 ? runs[run.Parent].Level : base;
    const int32_t before = run.PrevSibling >= 0 ? runs[run.PrevSibling].Level : inherited;
    const int32_t after = run.NextSibling >= 0 ? runs[run.NextSibling].Level : inherited;
    // At a boundary the higher of the two levels decides: a run of level 0 next to one of level 1
    // starts right-to-left. A strong direction actually found in text outside the run then
    // replaces this estimate.
    run.StartDirection = DirectionOfLevel(std::max(run.Level, before));
    run.EndDirection = DirectionOfLevel(std::max(run.Level, after));
    if (run.StrongBefore != mtdAuto) run.StartDirection = run.StrongBefore;
    if (run.StrongAfter != mtdAuto) run.EndDirection = run.StrongAfter;
  }

  std::vector<THtmlTextDirectionKind> dir(n, mtdAuto);
  std::vector<size_t> idx;
  for (const TBidiRun& run : runs) {
    idx.clear();
    // Boundary neutrals are left out of idx, so the weak rules see the tokens around them as
    // direct neighbours. They keep their class and get a direction with the neutrals.
    for (size_t k = run.Start; k < run.End; ++k)
      if (cls[k] != hbtcBoundaryNeutral) idx.push_back(k);
    const THtmlBidiTokenClass sos = StrongClassOf(run.StartDirection);
    const size_t m = idx.size();
    auto c = [&](size_t j) -> THtmlBidiTokenClass& { return cls[idx[j]]; };
    // W1.
    for (size_t j = 0; j < m; ++j)
      if (c(j) == hbtcNonSpacingMark) c(j) = j == 0 ? hbtcNeutral : c(j - 1);
    // W2, W3.
    THtmlBidiTokenClass lastStrongClass = sos;
    // A European number whose last strong neighbour is an Arabic letter behaves as an Arabic
    // number. This must come before the loop below turns Arabic letters into plain right-to-left,
    // which erases the distinction.
    for (size_t j = 0; j < m; ++j) {
      if (IsStrongClass(c(j))) lastStrongClass = c(j);
      else if (c(j) == hbtcEuropeanNumber && lastStrongClass == hbtcArabicLetter) c(j) = hbtcArabicNumber;
    }
    for (size_t j = 0; j < m; ++j)
      if (c(j) == hbtcArabicLetter) c(j) = hbtcStrongRtl;
    // W4.
    for (size_t j = 1; j + 1 < m; ++j) {
      const THtmlBidiTokenClass a = c(j - 1), b = c(j + 1);
      if (c(j) == hbtcEuropeanSeparator && a == hbtcEuropeanNumber && b == hbtcEuropeanNumber)
        c(j) = hbtcEuropeanNumber;
      else if (c(j) == hbtcCommonSeparator && a == b && IsNumberClass(a))
        c(j) = a;
    }
    // W5.
    for (size_t j = 0; j < m;) {
      if (c(j) != hbtcEuropeanTerminator) {
        ++j;
        continue;
      }
      size_t e = j;
      while (e < m && c(e) == hbtcEuropeanTerminator) ++e;
      // A series of terminators is judged as a whole, so "$", "$", "5" all become numbers although
      // the first sign does not touch the digit.
      if ((j > 0 && c(j - 1) == hbtcEuropeanNumber) || (e < m && c(e) == hbtcEuropeanNumber))
        for (size_t k = j; k < e; ++k) c(k) = hbtcEuropeanNumber;
      j = e;
    }
    // W6, W7.
    lastStrongClass = sos;
    // Separators that joined no number become neutral here. A European number whose last strong
    // neighbour is left-to-right becomes left-to-right itself and stays on the level of that text;
    // at the start of the run sos plays that neighbour. After right-to-left text it remains a
    // number and is raised later.
    for (size_t j = 0; j < m; ++j) {
      THtmlBidiTokenClass& k = c(j);
      if (k == hbtcEuropeanSeparator || k == hbtcEuropeanTerminator || k == hbtcCommonSeparator ||
          k == hbtcNonSpacingMark)
        k = hbtcNeutral;
      if (k == hbtcStrongLtr || k == hbtcStrongRtl) lastStrongClass = k;
      else if (k == hbtcEuropeanNumber && lastStrongClass == hbtcStrongLtr) k = hbtcStrongLtr;
    }
    // Directions.
    for (size_t k = run.Start; k < run.End; ++k) {
      // An override beats the token's own direction, and that beats the class. Tokens that end up
      // with mtdAuto are the neutrals the following passes have to settle.
      dir[k] = tokenStrong[k];
      if (run.Override != mtdAuto) dir[k] = run.Override;
      if (dir[k] == mtdAuto) dir[k] = DirectionOfClass(cls[k]);
    }
    auto isNeutralClass = [](THtmlBidiTokenClass k) {
      return k == hbtcWhitespace || k == hbtcBoundaryNeutral || k == hbtcNeutral || k == hbtcEuropeanSeparator ||
             k == hbtcEuropeanTerminator || k == hbtcCommonSeparator;
    };
    // Neutrals, first pass: the nearest number or strong token on either side.
    {
      const size_t len = run.End - run.Start;
      std::vector<int8_t> before(len), after(len);  // 0 none, 1 ltr, 2 rtl, 3 number
      auto side = [&](size_t k) -> int8_t {
        if (IsNumberClass(cls[k])) return 3;
        if (IsStrongClass(cls[k])) return DirectionOfClass(cls[k]) == mtdRtl ? 2 : 1;
        return 0;
      };
      int8_t last = run.StartDirection == mtdRtl ? 2 : 1;
      for (size_t k = run.Start; k < run.End; ++k) {
        // The value is stored before the token itself is considered, so before and after describe
        // strict neighbours. Both sweeps start from the run's boundary direction, so there is a
        // neighbour even at the edges.
        before[k - run.Start] = last;
        if (side(k)) last = side(k);
      }
      last = run.EndDirection == mtdRtl ? 2 : 1;
      for (size_t k = run.End; k-- > run.Start;) {
        after[k - run.Start] = last;
        if (side(k)) last = side(k);
      }
      for (size_t k = run.Start; k < run.End; ++k) {
        if (dir[k] != mtdAuto || !isNeutralClass(cls[k])) continue;
        const int8_t a = before[k - run.Start], b = after[k - run.Start];
        // Only clear cases are settled here: numbers on both sides, or the same direction on both
        // sides. A space between left-to-right and right-to-left words is left for the second
        // pass.
        if (a == 3 && b == 3) dir[k] = mtdLtr;
        else if (a == b) dir[k] = a == 2 ? mtdRtl : mtdLtr;
      }
    }
    // Bracket pairs.
    {
      const THtmlTextDirectionKind e = DirectionOfLevel(run.Level);
      const THtmlTextDirectionKind o = e == mtdRtl ? mtdLtr : mtdRtl;
      std::vector<std::pair<size_t, const THtmlBracketEntry*>> stack;
      std::vector<std::pair<size_t, size_t>> pairs;
      bool abandoned = false;
      for (size_t k = run.Start; k < run.End && !abandoned; ++k) {
        if (ATokens[k].Kind != mlrText) continue;
        const std::u16string text = StripBidiControls(ATokens[k].Text);
        if (text.empty()) continue;
        size_t len = 1;
        const char32_t cp = CodePointAt(text, 0, len);
        // Brackets are recognised only as tokens of their own, apart from bidi controls; a bracket
        // inside a longer token takes part as ordinary text of that token.
        if (len != text.size()) continue;
        const THtmlBracketEntry* b = FindHtmlBracket(cp);
        if (!b) continue;
        if (b->IsOpening) {
          // At most 63 brackets may be open at once. One more gives up pairing for the whole run,
          // including pairs already found, and the brackets are then treated like other neutrals.
          if (stack.size() >= 63) abandoned = true;
          else stack.emplace_back(k, b);
        } else {
          for (size_t s = stack.size(); s-- > 0;) {
            if (stack[s].second->PairId != b->PairId) continue;
            pairs.emplace_back(stack[s].first, k);
            // The matched opening bracket leaves the stack together with those opened after it. In
            // "(", "[", ")", "]" the round pair matches and drops the square bracket, so the final
            // "]" finds no partner.
            stack.resize(s);
            break;
          }
        }
      }
      if (!abandoned) {
        // Sorted by opening position, so an outer pair is settled before the ones inside it. The
        // order matters because a settled bracket becomes strong and can serve as context for
        // later pairs.
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [openAt, closeAt] : pairs) {
          bool hasE = false, hasO = false;
          for (size_t k = openAt + 1; k < closeAt && !hasE; ++k) {
            // Inside brackets a number counts as right-to-left, unlike elsewhere in this function.
            const THtmlTextDirectionKind d = IsNumberClass(cls[k]) ? mtdRtl : counted(k);
            if (d == e) hasE = true;
            else if (d == o) hasO = true;
          }
          THtmlTextDirectionKind pairDirection = mtdAuto;
          // A match with the run's own direction inside the pair decides at once. With only the
          // opposite direction inside, the text before the pair has to confirm it. In a run of
          // level 1, "(abc)" after a Latin word becomes left-to-right, but after a Hebrew word its
          // brackets stay right-to-left. A pair without strong content is left to the neutral
          // pass.
          if (hasE) pairDirection = e;
          else if (hasO) {
            THtmlTextDirectionKind before = mtdAuto;
            for (size_t k = openAt; k > run.Start && before == mtdAuto; --k) before = counted(k - 1);
            if (before == mtdAuto) before = run.StrongBefore != mtdAuto ? run.StrongBefore : e;
            pairDirection = before == o ? o : e;
          }
          if (pairDirection == mtdAuto) continue;
          for (const size_t k : {openAt, closeAt}) {
            dir[k] = pairDirection;
            cls[k] = StrongClassOf(pairDirection);
            // A mark attached to a bracket has to follow it to the chosen direction. The test uses
            // own because the weak rules have already overwritten the marks in cls.
            for (size_t j = k + 1; j < run.End && own[j] == hbtcNonSpacingMark; ++j) {
              dir[j] = pairDirection;
              cls[j] = cls[k];
            }
          }
        }
      }
    }
    // Neutrals, second pass: sequences of neutrals still without direction.
    auto sideOf = [&](size_t k, bool& AIsNumber, bool& AIsArabic) -> THtmlTextDirectionKind {
      AIsNumber = IsNumberClass(cls[k]);
      AIsArabic = cls[k] == hbtcArabicNumber;
      // A number reports left-to-right but is flagged, so that the caller can treat it apart and
      // look for the direction beyond it.
      if (AIsNumber) return mtdLtr;
      return dir[k] != mtdAuto ? dir[k] : DirectionOfClass(cls[k]);
    };
    // The nearest directed token on one side of a sequence and, past numbers, the first
    // directed token beyond them. Later sequences are still undirected, so what lies beyond on
    // the right is known before the pass: one sweep, not a walk per sequence.
    struct TSide {
      THtmlTextDirectionKind Direction = mtdAuto, Beyond = mtdAuto;
      bool Number = false, Arabic = false;
    };
    // The extra slot at the end holds the run's EndDirection, the answer when only numbers or
    // undirected tokens remain.
    std::vector<THtmlTextDirectionKind> beyondRight(run.End - run.Start + 1, run.EndDirection);
    for (size_t j = run.End; j-- > run.Start;) {
      bool num = false, ar = false;
      const THtmlTextDirectionKind d = sideOf(j, num, ar);
      beyondRight[j - run.Start] = (!num && d != mtdAuto) ? d : beyondRight[j - run.Start + 1];
    }
    auto look = [&](size_t AFrom, bool AForward) {
      TSide side;
      side.Direction = side.Beyond = AForward ? run.EndDirection : run.StartDirection;
      for (size_t j = AFrom; AForward ? j < run.End : j > run.Start;) {
        const size_t at = AForward ? j++ : --j;
        bool num = false, ar = false;
        const THtmlTextDirectionKind d = sideOf(at, num, ar);
        if (d == mtdAuto) continue;
        side.Direction = d;
        side.Number = num;
        side.Arabic = ar;
        if (!num) return side;
        if (AForward) {
          side.Beyond = beyondRight[at - run.Start + 1];
          return side;
        }
        // The left side is walked afresh, since sequences settled earlier in this pass have gained
        // directions there that a table made beforehand would lack.
        for (size_t i = at; i > run.Start;) {
          bool n2 = false, a2 = false;
          const THtmlTextDirectionKind d2 = sideOf(--i, n2, a2);
          if (n2 || d2 == mtdAuto) continue;
          side.Beyond = d2;
          break;
        }
        return side;
      }
      return side;
    };
    for (size_t k = run.Start; k < run.End;) {
      auto inSequence = [&](size_t j) {
        return dir[j] == mtdAuto && (cls[j] == hbtcWhitespace || cls[j] == hbtcBoundaryNeutral || cls[j] == hbtcNeutral);
      };
      if (!inSequence(k)) {
        ++k;
        continue;
      }
      size_t end = k;
      int32_t hint = 0;
      while (end < run.End && inSequence(end)) hint = std::max(hint, ATokens[end++].EmbeddingLevelHint);
      // Without better evidence from the sides the sequence takes the direction of the level, so a
      // space between a left-to-right and a right-to-left word stays with the run.
      THtmlTextDirectionKind ed = DirectionOfLevel(std::max(run.Level, hint));
      const TSide before = look(k, false), after = look(end, true);
      const THtmlTextDirectionKind a = before.Direction, b = after.Direction;
      const bool aNum = before.Number, bNum = after.Number, aAr = before.Arabic, bAr = after.Arabic;
      const THtmlTextDirectionKind aBeyond = before.Beyond, bBeyond = after.Beyond;
      if (aNum && bNum) {
        if (aAr && bAr) {
          if (aBeyond == mtdRtl || bBeyond == mtdRtl) ed = mtdRtl;
        } else {
          ed = mtdLtr;
        }
      } else {
        // A right-to-left word and a number with a space between them belong together. In a run of
        // level 0, the space between a Hebrew word and a remaining number becomes right-to-left
        // and gets level 1, so the number is placed to the left of the word.
        if (ed == mtdLtr && ((a == mtdRtl && bNum) || (b == mtdRtl && aNum))) ed = mtdRtl;
        else if (!aNum && !bNum && a == b) ed = a;
      }
      for (size_t j = k; j < end; ++j) dir[j] = ed;
      k = end;
    }
    // Remaining tokens: the strong direction before them, else after them, else the start.
    {
      THtmlTextDirectionKind last = run.StrongBefore;
      std::vector<THtmlTextDirectionKind> after(run.End - run.Start, mtdAuto);
      THtmlTextDirectionKind next = run.StrongAfter;
      for (size_t k = run.End; k-- > run.Start;) {
        after[k - run.Start] = next;
        const THtmlTextDirectionKind s = IsNumberClass(cls[k]) ? mtdAuto : counted(k);
        if (s != mtdAuto) next = s;
      }
      for (size_t k = run.Start; k < run.End; ++k) {
        if (dir[k] == mtdAuto) {
          dir[k] = last != mtdAuto ? last : after[k - run.Start];
          if (dir[k] == mtdAuto) dir[k] = run.StartDirection;
        }
        const THtmlTextDirectionKind s = IsNumberClass(cls[k]) ? mtdAuto : counted(k);
        if (s != mtdAuto) last = s;
      }
    }
    // Levels.
    for (size_t k = run.Start; k < run.End; ++k) {
      int32_t level = run.Level;
      if ((run.Level & 1) == 0) {
        if (IsNumberClass(cls[k])) level += 2;
        else if (dir[k] == mtdRtl) level += 1;
      } else if (IsNumberClass(cls[k]) || dir[k] == mtdLtr) {
        level += 1;
      }
      ATokens[k].BidiLevel = level;
    }
  }
  // White space at the end of the line returns to the base level, so it lands at the line's
  // trailing edge even if it came out of a deeper run. The walk ends at the first token of another
  // class.
  for (size_t k = n; k-- > 0;) {
    if (cls[k] != hbtcWhitespace && cls[k] != hbtcBoundaryNeutral) break;
    ATokens[k].BidiLevel = base;
  }
}

// Returns, for each visual position from left to right, the index of the token shown there. For a
// right-to-left line with levels 1, 2, 2, 1, the stretch at level 2 is reversed first and then the
// whole line, giving 3, 1, 2, 0: the two inner tokens keep their reading order. Negative levels
// count as 0, and an empty line gives an empty order.
std::vector<int32_t> HtmlVisualOrder(const std::vector<THtmlTextLayoutToken>& ATokens,
                                     THtmlTextDirectionKind ALineDirection) {
  const size_t n = ATokens.size();
  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  if (n == 0) return order;
  int32_t high = 0, lowestOdd = 0;
  for (const THtmlTextLayoutToken& t : ATokens) {
    const int32_t l = std::max(0, t.BidiLevel);
    high = std::max(high, l);
    if ((l & 1) && (lowestOdd == 0 || l < lowestOdd)) lowestOdd = l;
  }
  // A right-to-left line is reversed from level 1 up even if the lowest odd level present is
  // higher. With no odd level at all, 1 serves as the limit below which nothing is reversed.
  if (ALineDirection == mtdRtl || lowestOdd == 0) lowestOdd = 1;
  // A line of left-to-right text alone keeps its order: its levels are not kept.
  if (high < lowestOdd) return order;
  std::vector<int32_t> levels;
  levels.reserve(n);
  for (const THtmlTextLayoutToken& t : ATokens) levels.push_back(std::max(0, t.BidiLevel));
  // Reversing at every level from the highest down; levels between two present ones reverse the
  // same stretches, so only the parity of their count matters (deep embeddings stay linear).
  std::vector<int32_t> distinct = levels;
  std::sort(distinct.begin(), distinct.end(), std::greater<>());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<int32_t> levelAt(n);
  for (size_t d = 0; d < distinct.size() && distinct[d] >= lowestOdd; ++d) {
    const int32_t top = distinct[d];
    const int32_t below = d + 1 < distinct.size() ? std::max(distinct[d + 1], lowestOdd - 1) : lowestOdd - 1;
    // The stretch would be reversed once for each level from top down to just above below, and an
    // even number of reversals cancels out. With levels 0 and 2 only, the difference is 2 and the
    // order is left alone.
    if (((top - below) & 1) == 0) continue;
    // Earlier reversals have moved tokens, so the levels are read again in the current visual
    // order before the next stretches are sought.
    for (size_t i = 0; i < n; ++i) levelAt[i] = levels[order[i]];
    for (size_t i = 0; i < n;) {
      if (levelAt[i] < top) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < n && levelAt[e] >= top) ++e;
      std::reverse(order.begin() + i, order.begin() + e);
      i = e;
    }
  }
  return order;
}
