/*
 * Searches and compares UTF-16 text for an HTML viewer and works out a document's rendering mode
 * from its doctype. The substring searches share one scheme: EndsOf records the first and last
 * unit of the needle, NextCandidate or PreviousCandidate jumps to places where both fit, and a
 * full comparison confirms or rejects each place. The candidate scans work in blocks of sixteen or
 * eight units where the processor allows and finish unit by unit, giving the same answer on each
 * path. Positions are 0-based indexes into the text passed in, and a failed search gives
 * kHtmlNoPosition. HtmlDocumentModeOf sits on top, using HtmlCommentSpan to step over comments
 * before it takes the doctype apart.
 */
#include "htmlviewer/dom/uHtmlViewerFastText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Documents run to millions of units and are searched many times: the scans test eight units
// at a time where the processor can.
#if defined(__SSE2__)
constexpr size_t kLanes = 8;

// The load may be unaligned but reads eight units from p whatever they hold, so callers must have
// checked that all eight lie inside the text.
inline __m128i LoadLanes(const char16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit 2k (and 2k+1) set where lane k holds a or b.
inline unsigned EitherMask(const char16_t* p, __m128i a, __m128i b) {
  const __m128i v = LoadLanes(p);
  // movemask yields one bit per byte, so a matching unit sets two neighbouring bits and callers
  // halve the bit number. A lone match in lane 3 sets bits 6 and 7: the lowest bit gives 6 / 2 = 3
  // and the highest 7 / 2 = 3.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b))));
}
#endif

char16_t AsciiUpperChar(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// No bounds are tested here: at + sub.size() must not exceed text.size(). An empty sub matches
// anywhere.
bool SameAt(std::u16string_view text, size_t at, std::u16string_view sub) {
  for (size_t i = 0; i < sub.size(); ++i)
    if (AsciiLowerChar(text[at + i]) != AsciiLowerChar(sub[i])) return false;
  return true;
}

}  // namespace

// Gives the index of the first equal entry, so of two duplicates the earlier one wins, and -1 when
// none is equal or the list is empty.
int AsciiIndexText(std::u16string_view s, std::initializer_list<std::u16string_view> list) {
  int i = 0;
  for (std::u16string_view e : list) {
    if (AsciiSameText(s, e)) return i;
    ++i;
  }
  return -1;
}

bool AsciiMatchText(std::u16string_view s, std::initializer_list<std::u16string_view> list) {
  return AsciiIndexText(s, list) >= 0;
}

int AsciiIndexText(std::u16string_view s, std::span<const std::u16string> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (AsciiSameText(s, list[i])) return static_cast<int>(i);
  return -1;
}

bool AsciiMatchText(std::u16string_view s, std::span<const std::u16string> list) {
  return AsciiIndexText(s, list) >= 0;
}

bool AsciiStartsText(std::u16string_view prefix, std::u16string_view text) {
  // The length test has to come first, because SameAt reads text without checking its end. An
  // empty prefix is accepted for any text.
  return text.size() >= prefix.size() && SameAt(text, 0, prefix);
}

bool AsciiEndsText(std::u16string_view suffix, std::u16string_view text) {
  // Testing the length first also keeps the unsigned subtraction from wrapping when the suffix is
  // longer than the text.
  return text.size() >= suffix.size() && SameAt(text, text.size() - suffix.size(), suffix);
}

// The result counts from the beginning of text, not from start. Passing the same unit as a and b
// searches for that one unit.
size_t FindEitherUnit(std::u16string_view text, size_t start, char16_t a, char16_t b) {
  const char16_t* d = text.data();
  const size_t n = text.size();
  size_t i = start;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  // Takes whole blocks only, so no load runs past the end; the lowest set bit is the earliest
  // match. With n = 20 and start = 0 the blocks begin at 0 and 8, and the plain loop below tests
  // units 16 to 19.
  for (; i + kLanes <= n; i += kLanes)
    if (const unsigned m = EitherMask(d + i, va, vb)) return i + static_cast<size_t>(__builtin_ctz(m)) / 2;
#endif
  for (; i < n; ++i)
    if (d[i] == a || d[i] == b) return i;
  return kHtmlNoPosition;
}

// end is exclusive and is cut down to the text's length, so a larger value searches the whole
// text.
size_t FindLastEitherUnit(std::u16string_view text, size_t end, char16_t a, char16_t b) {
  const char16_t* d = text.data();
  size_t i = end < text.size() ? end : text.size();
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  // i stays one past the units still to be searched, so each block is the eight units just below
  // it and the highest set bit is the latest match. From i = 20 the blocks cover 12 to 19 and then
  // 4 to 11, leaving 3 to 0 for the plain loop.
  for (; i >= kLanes; i -= kLanes)
    if (const unsigned m = EitherMask(d + i - kLanes, va, vb))
      return i - kLanes + static_cast<size_t>(31 - __builtin_clz(m)) / 2;
#endif
  // The test uses i before the decrement, so the body sees the unit below the old bound and index
  // 0 is still tried.
  while (i-- > 0)
    if (d[i] == a || d[i] == b) return i;
  return kHtmlNoPosition;
}

// Finds a high or a low surrogate, whichever comes first, without checking that the two are
// properly paired.
size_t FindSurrogateUnit(std::u16string_view text, size_t start) {
  const char16_t* d = text.data();
  const size_t n = text.size();
  size_t i = start;
#if defined(__SSE2__)
  // (c & 0xF800) == 0xD800 marks a surrogate.
  const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
  // The mask keeps the top five bits, which are the same throughout D800 to DFFF: 0xDC00 & 0xF800
  // is 0xD800 and so matches, while 0xE000 stays 0xE000 and does not.
  const __m128i want = _mm_set1_epi16(static_cast<short>(0xD800));
  for (; i + kLanes <= n; i += kLanes) {
    const __m128i hit = _mm_cmpeq_epi16(_mm_and_si128(LoadLanes(d + i), mask), want);
    if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit)))
      return i + static_cast<size_t>(__builtin_ctz(m)) / 2;
  }
#endif
  for (; i < n; ++i)
    if ((d[i] & 0xF800) == 0xD800) return i;
  return kHtmlNoPosition;
}

namespace {

// Candidates for sub at 0-based i: text[i] is sub's first unit and text[i + span] its last, each
// in either letter case. Testing both ends at once skips most "<" of a document at the price of
// one more comparison, since few tags end where sub does.
struct TEnds {
  char16_t FirstLower, FirstUpper, LastLower, LastUpper;
  // Distance from the needle's first unit to its last. It is 0 for a needle of one unit, where
  // both tests look at the same place.
  size_t Span;
};

// sub must not be empty, since front and back are read at once. Without AFold the lower and upper
// fields are equal, so the same scans then match exactly. For "<br" with folding the result is
// '<', '<', 'r', 'R' and a span of 2.
TEnds EndsOf(std::u16string_view sub, bool AFold) {
  const char16_t f = AFold ? AsciiLowerChar(sub.front()) : sub.front();
  const char16_t l = AFold ? AsciiLowerChar(sub.back()) : sub.back();
  return {f, AFold ? AsciiUpperChar(f) : f, l, AFold ? AsciiUpperChar(l) : l, sub.size() - 1};
}

#if defined(__SSE2__)
// The needle's end characters in every lane.
struct TEndLanes {
  explicit TEndLanes(const TEnds& e)
      : FL(_mm_set1_epi16(static_cast<short>(e.FirstLower))),
        FU(_mm_set1_epi16(static_cast<short>(e.FirstUpper))),
        LL(_mm_set1_epi16(static_cast<short>(e.LastLower))),
        LU(_mm_set1_epi16(static_cast<short>(e.LastUpper))) {}
  __m128i FL, FU, LL, LU;
};
#endif

// The first candidate in [from, last], or kHtmlNoPosition.
size_t NextCandidateNarrow(std::u16string_view text, size_t from, size_t last, const TEnds& e) {
  const char16_t* d = text.data();
  size_t i = from;
#if defined(__SSE2__)
  const TEndLanes v(e);
  // last is the highest start at which the needle still fits, so i + 7 <= last keeps the second
  // load, shifted by the span, inside the text too. For 20 units and a needle of 3, last is 17:
  // blocks begin at 0 and 8, and starts 16 and 17 are left to the plain loop. Lane k of both loads
  // belongs to the same start i + k, which is why the two masks can be combined with &.
  for (; i + kLanes <= last + 1; i += kLanes)
    if (const unsigned m = EitherMask(d + i, v.FL, v.FU) & EitherMask(d + i + e.Span, v.LL, v.LU))
      return i + static_cast<size_t>(__builtin_ctz(m)) / 2;
#endif
  // Here last is inclusive, unlike the exclusive end of the backward scans. A from beyond last
  // finds nothing, which lets callers resume at last + 1.
  for (; i <= last; ++i) {
    const char16_t a = d[i], b = d[i + e.Span];
    if ((a == e.FirstLower || a == e.FirstUpper) && (b == e.LastLower || b == e.LastUpper)) return i;
  }
  return kHtmlNoPosition;
}

// The last candidate in [0, end), or kHtmlNoPosition; end - 1 + span lies inside text.
size_t PreviousCandidateNarrow(std::u16string_view text, size_t end, const TEnds& e) {
  const char16_t* d = text.data();
  size_t i = end;
#if defined(__SSE2__)
  const TEndLanes v(e);
  // Walks down over possible starts, not over the needle's end units; the load shifted by the span
  // reaches at most end - 1 + span.
  for (; i >= kLanes; i -= kLanes)
    if (const unsigned m =
            EitherMask(d + i - kLanes, v.FL, v.FU) & EitherMask(d + i - kLanes + e.Span, v.LL, v.LU))
      return i - kLanes + static_cast<size_t>(31 - __builtin_clz(m)) / 2;
#endif
  while (i-- > 0) {
    const char16_t a = d[i], b = d[i + e.Span];
    if ((a == e.FirstLower || a == e.FirstUpper) && (b == e.LastLower || b == e.LastUpper)) return i;
  }
  return kHtmlNoPosition;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen units at a time where the processor has AVX2 (asked once): the searches of a 2 MB page
// run through it twice as fast; the narrow scans finish the rest.
const bool kWideLanes = [] {
  __builtin_cpu_init();  // static initialisers may run before the compiler's own detection
  // Before this initialiser has run the constant reads as false through zero initialisation, so a
  // search made by an earlier static initialiser takes the narrow scans.
  return __builtin_cpu_supports("avx2") != 0;
}();

// The target attribute allows AVX2 instructions in this function alone, so it may run only where
// kWideLanes is true. It reads sixteen units at p and sixteen at p + span, and returns two bits
// per start, as EitherMask does.
__attribute__((target("avx2"))) unsigned WideEndsMask(const char16_t* p, size_t span, const TEnds& e) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + span));
  const __m256i first = _mm256_or_si256(_mm256_cmpeq_epi16(a, _mm256_set1_epi16(static_cast<short>(e.FirstLower))),
                                        _mm256_cmpeq_epi16(a, _mm256_set1_epi16(static_cast<short>(e.FirstUpper))));
  const __m256i last = _mm256_or_si256(_mm256_cmpeq_epi16(b, _mm256_set1_epi16(static_cast<short>(e.LastLower))),
                                       _mm256_cmpeq_epi16(b, _mm256_set1_epi16(static_cast<short>(e.LastUpper))));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(first, last)));
}

__attribute__((target("avx2"))) size_t NextCandidateWide(std::u16string_view text, size_t from, size_t last,
                                                         const TEnds& e) {
  constexpr size_t kWide = 16;
  size_t i = from;
  // The same bound as in the narrow scan, with sixteen starts to a block. With from = 0 and last =
  // 37, blocks begin at 0 and 16, and starts 32 to 37 go to the narrow scan.
  for (; i + kWide <= last + 1; i += kWide)
    if (const unsigned m = WideEndsMask(text.data() + i, e.Span, e)) return i + static_cast<size_t>(__builtin_ctz(m)) / 2;
  return NextCandidateNarrow(text, i, last, e);
}

__attribute__((target("avx2"))) size_t PreviousCandidateWide(std::u16string_view text, size_t end, const TEnds& e) {
  constexpr size_t kWide = 16;
  size_t i = end;
  for (; i >= kWide; i -= kWide)
    if (const unsigned m = WideEndsMask(text.data() + i - kWide, e.Span, e))
      return i - kWide + static_cast<size_t>(31 - __builtin_clz(m)) / 2;
  // Fewer than sixteen starts remain, all below i, so i becomes the exclusive end for the narrow
  // scan.
  return PreviousCandidateNarrow(text, i, e);
}

// Picks the scan by processor; both choices return the same position, so callers need not know
// which one ran.
size_t NextCandidate(std::u16string_view text, size_t from, size_t last, const TEnds& e) {
  return kWideLanes ? NextCandidateWide(text, from, last, e) : NextCandidateNarrow(text, from, last, e);
}

size_t PreviousCandidate(std::u16string_view text, size_t end, const TEnds& e) {
  return kWideLanes ? PreviousCandidateWide(text, end, e) : PreviousCandidateNarrow(text, end, e);
}
#else
size_t NextCandidate(std::u16string_view text, size_t from, size_t last, const TEnds& e) {
  return NextCandidateNarrow(text, from, last, e);
}

size_t PreviousCandidate(std::u16string_view text, size_t end, const TEnds& e) {
  return PreviousCandidateNarrow(text, end, e);
}
#endif

}  // namespace

size_t AsciiPosText(std::u16string_view sub, std::u16string_view text, size_t start) {
  // The order of these tests matters: the subtraction would wrap if sub were longer than text. An
  // empty sub is never found here, unlike in FindText.
  if (sub.empty() || text.size() < sub.size() || start > text.size() - sub.size()) return kHtmlNoPosition;
  const TEnds e = EndsOf(sub, true);
  const size_t last = text.size() - sub.size();
  // A candidate agrees only at its two ends, so SameAt has to confirm it. Looking for "<br" in
  // "<tr><br>", start 0 is a candidate because '<' and 'r' fit, but fails on 't'; the scan resumes
  // at 1 and returns 4.
  for (size_t i = NextCandidate(text, start, last, e); i != kHtmlNoPosition; i = NextCandidate(text, i + 1, last, e))
    if (SameAt(text, i, sub)) return i;
  return kHtmlNoPosition;
}

size_t AsciiLastPosText(std::u16string_view sub, std::u16string_view text) {
  if (sub.empty() || sub.size() > text.size()) return kHtmlNoPosition;
  const TEnds e = EndsOf(sub, true);
  // The first exclusive end is one more than the last start that fits. After a rejected candidate,
  // i itself becomes the next end, so the scan goes on just below it; an end of 0 finds nothing.
  for (size_t i = PreviousCandidate(text, text.size() - sub.size() + 1, e); i != kHtmlNoPosition;
       i = PreviousCandidate(text, i, e))
    if (SameAt(text, i, sub)) return i;
  return kHtmlNoPosition;
}

namespace {

// Folds ASCII letters and also the long s (U+017F) to s and the Kelvin sign (U+212A) to k. Both
// are single UTF-16 units, so lengths still agree when two texts are compared unit by unit.
char16_t PatternFoldChar(char16_t c) {
  if (c == 0x017F) return u's';
  if (c == 0x212A) return u'k';
  return AsciiLowerChar(c);
}

// Works as SameAt does, with the wider folding and the same demand that sub fits at that place.
bool PatternSameAt(std::u16string_view text, size_t at, std::u16string_view sub) {
  for (size_t i = 0; i < sub.size(); ++i)
    if (PatternFoldChar(text[at + i]) != PatternFoldChar(sub[i])) return false;
  return true;
}

}  // namespace

size_t PatternLastPosText(std::u16string_view sub, std::u16string_view text) {
  if (sub.empty() || sub.size() > text.size()) return kHtmlNoPosition;
  // True for s and k in either case and for their two wide forms, so a needle that itself begins
  // or ends with a wide form takes the slow path too.
  const auto foldsWide = [](char16_t c) { return PatternFoldChar(c) == u's' || PatternFoldChar(c) == u'k'; };
  if (foldsWide(sub.front()) || foldsWide(sub.back())) {
    // The candidates of the ends would miss the wide forms: every place is tried.
    for (size_t i = text.size() - sub.size() + 1; i-- > 0;)
      if (PatternSameAt(text, i, sub)) return i;
    return kHtmlNoPosition;
  }
  // Neither end can have a wide form here, so the ASCII candidates are complete. An s or k inside
  // the needle, as in "<script>", still matches its wide form through PatternSameAt.
  const TEnds e = EndsOf(sub, true);
  for (size_t i = PreviousCandidate(text, text.size() - sub.size() + 1, e); i != kHtmlNoPosition;
       i = PreviousCandidate(text, i, e))
    if (PatternSameAt(text, i, sub)) return i;
  return kHtmlNoPosition;
}

size_t FindText(std::u16string_view text, std::u16string_view sub, size_t start) {
  // An empty needle is found at start itself, even at the very end of the text, but not beyond it.
  if (sub.empty()) return start <= text.size() ? start : kHtmlNoPosition;
  if (text.size() < sub.size() || start > text.size() - sub.size()) return kHtmlNoPosition;
  // No folding here: the candidates and the comparison below are both exact.
  const TEnds e = EndsOf(sub, false);
  const size_t last = text.size() - sub.size();
  for (size_t i = NextCandidate(text, start, last, e); i != kHtmlNoPosition; i = NextCandidate(text, i + 1, last, e))
    if (text.compare(i, sub.size(), sub) == 0) return i;
  return kHtmlNoPosition;
}

bool AsciiContainsText(std::u16string_view text, std::u16string_view sub) {
  return AsciiPosText(sub, text, 0) != kHtmlNoPosition;
}

// start must be the index of a "<!--", which is not checked. The first value returned is where the
// comment's content ends and the second is where reading goes on after the closing mark; both are
// kHtmlNoPosition when the comment is never closed.
THtmlCommentSpan HtmlCommentSpan(std::u16string_view text, size_t start) {
  const size_t b = start + 4;
  // The short forms close at once with empty content: "<!-->" at 0 gives 4 and 5, and "<!--->"
  // gives 4 and 6. They need their own tests because the loop looks for two dashes after the
  // opening ones.
  if (b < text.size() && text[b] == u'>') return {b, b + 1};
  if (b + 1 < text.size() && text[b] == u'-' && text[b + 1] == u'>') return {b, b + 2};
  // p moves on by one unit, not two, so overlapping dashes are seen. In "<!--a--->" the pair at 5
  // is followed by a dash, but the pair at 6 is followed by '>', giving 6 and 9; the dash at 5
  // stays part of the content.
  for (size_t p = b; (p = FindText(text, u"--", p)) != kHtmlNoPosition; ++p) {
    if (p + 2 < text.size() && text[p + 2] == u'>') return {p, p + 3};
    // "--!>" closes a comment as well, and its closing mark is one unit longer.
    if (p + 3 < text.size() && text[p + 2] == u'!' && text[p + 3] == u'>') return {p, p + 4};
  }
  return {kHtmlNoPosition, kHtmlNoPosition};
}

// Matches the reference in any letter case but only with its semicolon; the search starts again
// after each replacement, so replaced text is not read twice.
std::u16string ReplaceNbspReferences(std::u16string_view s) {
  size_t at = AsciiPosText(u"&nbsp;", s);
  if (at == kHtmlNoPosition) return std::u16string(s);
  std::u16string r;
  // Six units shrink to one, so the result cannot outgrow s and this one reservation is enough.
  r.reserve(s.size());
  size_t from = 0;
  for (; at != kHtmlNoPosition; at = AsciiPosText(u"&nbsp;", s, from)) {
    r.append(s.substr(from, at - from));
    r += u'\u00A0';
    // 6 is the length of "&nbsp;".
    from = at + 6;
  }
  r.append(s.substr(from));
  return r;
}

namespace {

char16_t LowerAscii16(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The prefix is a narrow string, so each byte passes through unsigned char before widening; a
// negative char would otherwise turn into a large unit. A text shorter than the prefix is refused
// before anything is read.
bool StartsCaseBlind(std::u16string_view AText, std::string_view APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (LowerAscii16(AText[i]) != LowerAscii16(static_cast<char16_t>(static_cast<unsigned char>(APrefix[i]))))
      return false;
  return true;
}

bool SameCaseBlind(std::u16string_view AText, std::string_view AOther) {
  return AText.size() == AOther.size() && StartsCaseBlind(AText, AOther);
}

bool IsDoctypeSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Public identifiers that put a document in quirks mode when they start its own.
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//", "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//", "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//", "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//", "-//IETF//DTD HTML 2.0 Strict//", "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//", "-//IETF//DTD HTML 3.0//", "-//IETF//DTD HTML 3.2 Final//", "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//", "-//IETF//DTD HTML Level 0//", "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//", "-//IETF//DTD HTML Level 3//", "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//", "-//IETF//DTD HTML Strict Level 2//", "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//", "-//IETF//DTD HTML//", "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//", "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//", "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//", "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//", "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//", "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//", "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//", "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//", "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//", "-//W3C//DTD HTML 3.2 Draft//", "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//", "-//W3C//DTD HTML 3.2S Draft//", "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//", "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//", "-//W3C//DTD W3 HTML//", "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//", "-//WebTechs//DTD Mozilla HTML//"};

}  // namespace

// Skips what may precede the doctype, cuts out its inside, reads the name and the optional
// identifiers, then classifies them. A missing, unclosed or malformed doctype gives quirks mode,
// as does an empty document.
THtmlDocumentMode HtmlDocumentModeOf(std::u16string_view AHtml) {
  constexpr THtmlDocumentMode quirks = hdmQuirks;  // every early way out
  size_t p = 0;
  const size_t n = AHtml.size();
  // Only white space, a byte order mark and comments may come before the doctype; "<?" or "<!"
  // before anything else opens a bogus one that the next ">" ends.
  for (;;) {
    while (p < n && (IsDoctypeSpace(AHtml[p]) || AHtml[p] == 0xFEFF)) ++p;
    // p never exceeds n, so substr does not throw, and at the end it gives an empty view that
    // matches nothing. "<!foo>" counts as bogus and is skipped, whereas "<![cdata[" is not: it
    // leaves the loop and ends in quirks mode for want of a doctype.
    const bool bogus = AHtml.substr(p, 2) == u"<!" && AHtml.substr(p, 4) != u"<!--" &&
                       !StartsCaseBlind(AHtml.substr(p), "<!doctype") && !StartsCaseBlind(AHtml.substr(p), "<![cdata[");
    if (AHtml.substr(p, 2) == u"<?" || bogus) {
      const size_t end = AHtml.find(u'>', p + 2);
      if (end == std::u16string_view::npos) return quirks;
      p = end + 1;
      continue;
    }
    if (AHtml.substr(p, 4) != u"<!--") break;
    // Goes round again after the comment, since more white space, comments or bogus ones may
    // follow.
    p = HtmlCommentSpan(AHtml, p).Next;
    if (p == kHtmlNoPosition) return quirks;
  }
  if (!StartsCaseBlind(AHtml.substr(p), "<!doctype")) return quirks;
  // The first '>' ends the doctype even inside quotes; an identifier containing one is cut short,
  // loses its closing quote and leads to quirks mode.
  const size_t close = AHtml.find(u'>', p);
  if (close == std::u16string_view::npos) return quirks;
  // 9 is the length of "<!doctype". For "<!DOCTYPE html>" at 0, close is 14 and d holds the five
  // units " html".
  const std::u16string_view d = AHtml.substr(p + 9, close - p - 9);
  size_t i = 0;
  while (i < d.size() && IsDoctypeSpace(d[i])) ++i;
  size_t nameEnd = i;
  while (nameEnd < d.size() && !IsDoctypeSpace(d[nameEnd])) ++nameEnd;
  // A doctype without a name leaves an empty piece here, which differs from "html" too.
  if (!SameCaseBlind(d.substr(i, nameEnd - i), "html")) return quirks;
  i = nameEnd;
  while (i < d.size() && IsDoctypeSpace(d[i])) ++i;
  // The plain "<!doctype html>" ends here.
  if (i == d.size()) return hdmNoQuirks;
  // A quoted identifier after the keyword; nullopt when it is missing or not closed.
  auto quoted = [&](size_t& at, std::u16string_view& out) {
    while (at < d.size() && IsDoctypeSpace(d[at])) ++at;
    // On failure at has moved past white space only, so whatever stands there, even an unclosed
    // quote, is still left for the caller to notice. On success it lies just after the closing
    // quote, which must be the same kind as the opening one.
    if (at >= d.size() || (d[at] != u'"' && d[at] != u'\'')) return false;
    const size_t end = d.find(d[at], at + 1);
    if (end == std::u16string_view::npos) return false;
    out = d.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  };
  std::u16string_view publicId, systemId;
  bool hasPublic = false, hasSystem = false;
  if (StartsCaseBlind(d.substr(i), "public")) {
    // 6 is the length of both keywords. No space is required after them, since quoted accepts a
    // quote directly.
    i += 6;
    if (!quoted(i, publicId)) return quirks;
    hasPublic = true;
    hasSystem = quoted(i, systemId);
    // Anything but a system identifier after the public one makes the doctype bogus.
    while (!hasSystem && i < d.size() && IsDoctypeSpace(d[i])) ++i;
    // A public identifier alone is allowed, so only leftover text counts as an error.
    if (!hasSystem && i < d.size()) return quirks;
  } else if (StartsCaseBlind(d.substr(i), "system")) {
    i += 6;
    if (!quoted(i, systemId)) return quirks;
    hasSystem = true;
  } else {
    return quirks;
  }
  // Tested before the public identifier, because this system identifier decides the mode under
  // either keyword.
  if (hasSystem && SameCaseBlind(systemId, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) return quirks;
  if (!hasPublic) return hdmNoQuirks;
  // These three must match in full; a longer identifier that merely begins with one of them is not
  // caught here.
  if (SameCaseBlind(publicId, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
      SameCaseBlind(publicId, "-/W3C/DTD HTML 4.0 Transitional/EN") || SameCaseBlind(publicId, "HTML"))
    return quirks;
  // Comparing prefixes lets the ending vary, such as the language after the last "//".
  for (std::string_view prefix : kQuirksPublicPrefixes)
    if (StartsCaseBlind(publicId, prefix)) return quirks;
  const bool html401Loose = StartsCaseBlind(publicId, "-//W3C//DTD HTML 4.01 Frameset//") ||
                            StartsCaseBlind(publicId, "-//W3C//DTD HTML 4.01 Transitional//");
  // The HTML 4.01 Frameset and Transitional identifiers depend on the system identifier: without
  // one they mean quirks mode, with one limited quirks. The XHTML 1.0 pair below gives limited
  // quirks either way, so this test must come before the shared return.
  if (html401Loose && !hasSystem) return quirks;
  if (html401Loose || StartsCaseBlind(publicId, "-//W3C//DTD XHTML 1.0 Frameset//") ||
      StartsCaseBlind(publicId, "-//W3C//DTD XHTML 1.0 Transitional//"))
    return hdmLimitedQuirks;
  return hdmNoQuirks;
}

// Limited quirks mode counts as false here; callers that need to tell it from no-quirks mode must
// ask HtmlDocumentModeOf.
bool IsQuirksModeHtml(std::u16string_view AHtml) { return HtmlDocumentModeOf(AHtml) == hdmQuirks; }
