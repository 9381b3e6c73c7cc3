// Break units, white space and the cut of a too wide unit.
#include <algorithm>

#include "htmlviewer/text/uEmojiCore.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.Internal.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace html_layout_core {

char32_t CodePointAt(std::u16string_view AText, size_t AIndex, size_t& ALength) {
  char32_t cp = 0;
  ALength = 1;
  if (!EmojiCodePointAt(AText, AIndex, cp, ALength) || ALength == 0) {
    ALength = 1;
    return AText[AIndex];
  }
  return cp;
}

size_t ClusterEnd(std::u16string_view AText, size_t APos) {
  const size_t end = GraphemeClusterEnd(AText, APos);
  return std::min(AText.size(), std::max(end, APos + 1));
}

namespace {

// Below U+0300 only CR LF joins units into one cluster: a unit there other than CR, followed by
// one there too, ends its cluster without the cluster rules being asked.
size_t UnitClusterEnd(std::u16string_view AText, size_t APos) {
  if (AText[APos] < 0x300 && AText[APos] != u'\r' && (APos + 1 == AText.size() || AText[APos + 1] < 0x300))
    return APos + 1;
  return ClusterEnd(AText, APos);
}

// U+0009..U+000D and U+0020: the ASCII code points of the White_Space property.
bool IsAsciiWhiteSpaceUnit(char16_t AUnit) { return AUnit == u' ' || (AUnit >= u'\t' && AUnit <= u'\r'); }

// Whether the cluster is breakable white space, and whether it is all bidi controls; an ASCII
// unit of its own (most clusters) is answered without the scans.
bool IsWhiteCluster(std::u16string_view ACluster) {
  return ACluster.size() == 1 && ACluster[0] < 0x80 ? IsAsciiWhiteSpaceUnit(ACluster[0])
                                                    : IsBreakableWhitespaceText(ACluster);
}
bool IsControlCluster(std::u16string_view ACluster) {
  return !(ACluster.size() == 1 && ACluster[0] < 0x80) && IsBidiControlCluster(ACluster);
}

}  // namespace

uint64_t& MeasuredUnitCount() {
  thread_local uint64_t count = 0;
  return count;
}

uint64_t& UnitRecordsBuilt() {
  thread_local uint64_t count = 0;
  return count;
}

float MeasureWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                   THtmlTextDirectionKind ADirection, float AFontSize, float ALetterSpacing) {
  MeasuredUnitCount() += AText.size();
  // Lines measure the same words again and again: their widths are kept, not their keys.
  return MeasureHtmlTextRunsWidth(HtmlTextResultMemo(), AText, AStyles, AFamily, ADirection, AFontSize, ALetterSpacing);
}

namespace {

bool IsLetterUnit(char16_t AUnit) { return UnicodeIsLetter(AUnit); }

bool IsAsciiAlnum(char16_t AUnit) {
  return (AUnit >= u'a' && AUnit <= u'z') || (AUnit >= u'A' && AUnit <= u'Z') || (AUnit >= u'0' && AUnit <= u'9');
}

bool IsHebrewLetter(char16_t AUnit) { return (AUnit >= 0x05D0 && AUnit <= 0x05F2) || (AUnit >= 0xFB1D && AUnit <= 0xFB4F); }

// The hyphen-minus, the break-after dashes (hyphen, figure and en dash) and the em dash, which
// may also break before itself.
enum class TDash : uint8_t { None, Hyphen, After, Em };

TDash DashOf(std::u16string_view ACluster) {
  if (ACluster.size() != 1) return TDash::None;
  switch (ACluster[0]) {
    case u'-': return TDash::Hyphen;
    case u'\u2010': case u'\u2012': case u'\u2013': return TDash::After;
    case u'\u2014': return TDash::Em;
    default: return TDash::None;
  }
}

// Whether a line may break after the dash at [AAt, ANext): not before closing punctuation, quotes
// or another dash-like mark; a hyphen-minus before a digit only inside a word of ASCII letters and
// digits (else it reads as a minus sign); a dash that opens a word stays with a letter after it.
bool BreaksAfterDash(std::u16string_view AText, size_t AAt, size_t ANext, TDash ADash) {
  if (ADash == TDash::None || ANext >= AText.size()) return false;
  const char16_t next = AText[ANext];
  switch (next) {
    case u'!': case u')': case u',': case u'.': case u'/': case u':': case u';': case u'?': case u']': case u'}':
    case u'\u00AD': case u'\u2013': case u'\u2018': case u'\u2019': case u'\u201C': case u'\u201D':
    case u'\u00AB': case u'\u00BB':
      return false;
    default: break;
  }
  const char16_t before = AAt > 0 ? AText[AAt - 1] : u' ';
  if (ADash == TDash::Hyphen) {
    const bool opensWord = before == u'-' || before == u'\u00A0' || UnicodeIsWhiteSpace(before);
    if (next == u'$') return false;
    if (next >= u'0' && next <= u'9') return IsAsciiAlnum(before);
    if (next >= 0x80 && IsHebrewLetter(before) && !IsHebrewLetter(next)) return false;
    return !(opensWord && next >= 0x80 && IsLetterUnit(next) && !IsCjkCodeUnit(next));
  }
  if (next == u'"' || next == u'\'' || next == u'-' || next == u'|') return false;
  if (ADash == TDash::Em) return next != u'\u00A0' && next != u'\u2014';
  if (before == u'\u00A0' || UnicodeIsWhiteSpace(before))
    return (next >= u'0' && next <= u'9') || next == u'$' || next == u'%' || next == u'(' || next == u'+' ||
           next == u'[' || next == u'\\' || next == u'{' || IsCjkCodeUnit(next) ||
           (next >= 0x80 && !IsLetterUnit(next));
  return true;
}

// An em dash may start a line when a letter or digit stands before it.
bool BreaksBeforeEmDash(std::u16string_view AText, size_t AAt) {
  if (AAt == 0 || AText[AAt] != u'\u2014') return false;
  const char16_t before = AText[AAt - 1];
  return IsLetterUnit(before) || (before >= u'0' && before <= u'9') || (before >= 0x300 && before <= 0x36F);
}

// A line may break after a question mark that a letter or digit follows (the query of a URL),
// as after a hyphen; not after other punctuation, nor before a quote.
bool EndsBeforeQuery(std::u16string_view AText, size_t AAt, size_t ANext) {
  if (AText.substr(AAt, ANext - AAt) != u"?" || ANext >= AText.size()) return false;
  const char16_t u = AText[ANext];
  return IsLetterUnit(u) || (u >= u'0' && u <= u'9');
}

TUnicodeLineBreak LineBreakOfCluster(std::u16string_view ACluster) {
  if (ACluster.empty()) return ulbOther;
  char32_t cp = ACluster[0];
  if (cp >= 0xD800 && cp <= 0xDBFF && ACluster.size() > 1 && ACluster[1] >= 0xDC00 && ACluster[1] <= 0xDFFF)
    cp = 0x10000 + ((cp - 0xD800) << 10) + (ACluster[1] - 0xDC00);
  return cp < 0x80 && ((cp >= u'a' && cp <= u'z') || (cp >= u'A' && cp <= u'Z')) ? ulbOther : UnicodeLineBreakClass(cp);
}

// Word-like units under keep-all: letters and digits of any script, CJK ones too.
bool IsKeepAllLetter(std::u16string_view ACluster) {
  if (ACluster.empty()) return false;
  const char16_t u = ACluster[0];
  return UnicodeIsLetter(u) || UnicodeIsDecimalDigit(u) || (u >= 0xD800 && u <= 0xDBFF);
}

// A line may break after an ellipsis or a hyphenation point (not before one, nor before what may
// not start a line).
bool BreaksAfterEllipsis(std::u16string_view AText, size_t AAt, size_t ANext) {
  if (ANext != AAt + 1 || ANext >= AText.size()) return false;
  const auto mark = [](char16_t u) { return u == u'\u2026' || u == u'\u2027' || u == u'\u22EF'; };
  if (!mark(AText[AAt]) || mark(AText[ANext])) return false;
  return !NoLineBreakBeforeCluster(AText.substr(ANext, ClusterEnd(AText, ANext) - ANext));
}

}  // namespace

}  // namespace html_layout_core

bool IsCjkLineBreakAt(std::u16string_view AText, size_t AAt, bool AKeepAll) {
  using namespace html_layout_core;
  if (AAt == 0 || AAt >= AText.size()) return false;
  const size_t from = AAt >= 2 && AText[AAt - 1] >= 0xDC00 && AText[AAt - 1] <= 0xDFFF ? AAt - 2 : AAt - 1;
  // Never inside a cluster.
  if (ClusterEnd(AText, from) > AAt) return false;
  const std::u16string_view a = AText.substr(from, AAt - from), b = AText.substr(AAt, ClusterEnd(AText, AAt) - AAt);
  if (a == u"\u200B" || BreaksAfterEllipsis(AText, from, AAt)) return true;
  if (!IsCjkCodeUnit(a[0]) && !IsCjkCodeUnit(b[0])) return false;
  if (AKeepAll && IsKeepAllLetter(a) && IsKeepAllLetter(b)) return false;
  return !NoLineBreakBeforeCluster(b) && !NoLineBreakAfterCluster(a);
}

namespace html_layout_core {

std::u16string_view NextBreakUnitAt(std::u16string_view AText, size_t APos, const THtmlParagraphFragment& AFragment,
                                    size_t& AConsumed, size_t* ALastStrong) {
  AConsumed = 0;
  if (ALastStrong) *ALastStrong = std::u16string_view::npos;
  if (APos >= AText.size()) return {};
  const size_t cEnd = UnitClusterEnd(AText, APos);
  const std::u16string_view c = AText.substr(APos, cEnd - APos);
  if (IsControlCluster(c)) {
    AConsumed = c.size();
    return c;
  }
  if (IsWhiteCluster(c)) {
    size_t end = cEnd;
    while (end < AText.size()) {
      const size_t next = UnitClusterEnd(AText, end);
      const std::u16string_view n = AText.substr(end, next - end);
      if (IsControlCluster(n) || !IsWhiteCluster(n)) break;
      end = next;
    }
    AConsumed = end - APos;
    if (AFragment.PreserveWhitespace) return AText.substr(APos, end - APos);
    return u" ";
  }
  if (AFragment.Kind == mlrText && AFragment.NoWrapText) {
    AConsumed = AText.size() - APos;
    return AText.substr(APos);
  }
  // East Asian text breaks between its characters (and under break-all every text does), but not
  // before closing punctuation and other non-starters nor after opening punctuation: those stay
  // with the character beside them. Under keep-all CJK letters join into words like any others.
  const bool keepAll = AFragment.Kind == mlrText && AFragment.WordBreakKind == mwbKeepAll;
  const bool anywhere = BreaksAnywhere(AFragment);
  size_t end = cEnd;
  if (anywhere || (IsCjkCodeUnit(c[0]) && !(keepAll && IsKeepAllLetter(c)))) {
    std::u16string_view last = c;
    bool intoWord = false;
    while (end < AText.size()) {
      const size_t next = UnitClusterEnd(AText, end);
      const std::u16string_view n = AText.substr(end, next - end);
      if (IsControlCluster(n) || IsWhiteCluster(n)) break;
      const bool cjk = IsCjkCodeUnit(n[0]) && !(keepAll && IsKeepAllLetter(n));
      if (!NoLineBreakBeforeCluster(n) && !NoLineBreakAfterCluster(last)) break;
      // Opening punctuation before a word that is no CJK text takes the word along.
      if (!anywhere && !cjk && !NoLineBreakBeforeCluster(n)) {
        intoWord = true;
        break;
      }
      end = next;
      last = n;
    }
    if (!intoWord) {
      AConsumed = end - APos;
      return AText.substr(APos, end - APos);
    }
  }
  THtmlTextDirectionKind wordDirection = FirstStrongTextDirection(AText.substr(APos, end - APos));
  size_t lastStrong = wordDirection != mtdAuto ? APos : std::u16string_view::npos;
  std::u16string_view last = AText.substr(APos, end - APos);
  // Past CJK punctuation that may not start a line the word ends at the next break.
  bool closing = false;
  // A zero width space is a break opportunity after itself, never before.
  bool endsAfterHyphen =
      c == u"\u200B" || (c.size() == 1 && IsSpaceGlyphCodePoint(c[0])) || EndsBeforeQuery(AText, APos, cEnd) ||
      BreaksAfterDash(AText, APos, cEnd, DashOf(c));
  while (!endsAfterHyphen && end < AText.size()) {
    // An ASCII letter or digit that is a cluster of its own goes on without the class lookups:
    // a letter is strong left-to-right, a digit weak.
    if (const char16_t u = AText[end];
        !closing && ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) &&
        (end + 1 == AText.size() || AText[end + 1] < 0x300)) {
      const THtmlTextDirectionKind d = u <= u'9' ? mtdAuto : mtdLtr;
      if (d != mtdAuto && wordDirection != mtdAuto && d != wordDirection) break;
      if (wordDirection == mtdAuto) wordDirection = d;
      if (d != mtdAuto) lastStrong = end;
      last = AText.substr(end, 1);
      ++end;
      continue;
    }
    const size_t next = UnitClusterEnd(AText, end);
    const std::u16string_view n = AText.substr(end, next - end);
    if (IsControlCluster(n) || IsWhiteCluster(n) || BreaksBeforeEmDash(AText, end)) break;
    if (IsCjkCodeUnit(n[0]) && !(keepAll && IsKeepAllLetter(n))) {
      // A CJK character goes with the word only where no break may come before it.
      if (!NoLineBreakBeforeCluster(n) && !NoLineBreakAfterCluster(last)) break;
      closing = true;
    } else if (closing && !NoLineBreakBeforeCluster(n) && !NoLineBreakAfterCluster(last)) {
      break;
    }
    last = n;
    if (n == u"\u200B" || (n.size() == 1 && IsSpaceGlyphCodePoint(n[0]))) {
      end = next;
      break;
    }
    const THtmlTextDirectionKind d = FirstStrongTextDirection(n);
    if (d != mtdAuto && wordDirection != mtdAuto && d != wordDirection) break;
    if (wordDirection == mtdAuto) wordDirection = d;
    if (d != mtdAuto) lastStrong = end;
    if (BreaksAfterDash(AText, end, next, DashOf(n))) endsAfterHyphen = true;
    // A soft hyphen is where a word may be divided.
    if (n == u"\u00AD" && next < AText.size()) endsAfterHyphen = true;
    if (EndsBeforeQuery(AText, end, next) || BreaksAfterEllipsis(AText, end, next)) endsAfterHyphen = true;
    end = next;
  }
  AConsumed = end - APos;
  if (ALastStrong) *ALastStrong = lastStrong;
  return AText.substr(APos, end - APos);
}

}  // namespace html_layout_core

using namespace html_layout_core;

bool NoLineBreakBeforeCluster(std::u16string_view ACluster) {
  switch (LineBreakOfCluster(ACluster)) {
    case ulbClose: case ulbNonStarter: case ulbQuote: case ulbQuoteClosing: case ulbPostfix: return true;
    default: return ACluster == u"\u200B" || (ACluster.size() == 1 && IsSpaceGlyphCodePoint(ACluster[0]));
  }
}

bool NoLineBreakAfterCluster(std::u16string_view ACluster) {
  switch (LineBreakOfCluster(ACluster)) {
    case ulbOpen: case ulbQuote: case ulbQuoteOpening: case ulbPrefix: return true;
    default: return false;
  }
}

bool IsLineBreakAfterDash(std::u16string_view AText, size_t AAt) {
  return AAt < AText.size() && BreaksAfterDash(AText, AAt, AAt + 1, DashOf(AText.substr(AAt, 1)));
}

bool IsLineBreakAfterQuery(std::u16string_view AText, size_t AAt) {
  return AAt < AText.size() && EndsBeforeQuery(AText, AAt, AAt + 1);
}

bool IsLineBreakBeforeDash(std::u16string_view AText, size_t AAt) {
  return AAt < AText.size() && BreaksBeforeEmDash(AText, AAt);
}

bool IsSpaceGlyphCodePoint(char32_t ACodePoint) {
  return (ACodePoint >= 0x2000 && ACodePoint <= 0x200A && ACodePoint != 0x2007) || ACodePoint == 0x205F ||
         ACodePoint == 0x1680 || ACodePoint == 0x3000;
}

bool IsNoBreakSpaceCodePoint(char32_t ACodePoint) {
  return ACodePoint == 0x00A0 || ACodePoint == 0x2007 || ACodePoint == 0x202F || ACodePoint == 0x2060;
}

namespace {

// U+0009..U+000D and U+0020: the ASCII code points of the White_Space property.
bool IsAsciiWhiteSpace(char16_t AUnit) { return AUnit == u' ' || (AUnit >= u'\t' && AUnit <= u'\r'); }

}  // namespace

bool IsBreakableWhitespaceText(std::u16string_view AText) {
  if (AText.empty()) return false;
  for (size_t i = 0; i < AText.size();) {
    if (AText[i] < 0x80) {
      if (!IsAsciiWhiteSpace(AText[i])) return false;
      ++i;
      continue;
    }
    size_t len = 1;
    const char32_t cp = CodePointAt(AText, i, len);
    // The first unit decides: a code point outside the basic plane is no white space.
    if (IsNoBreakSpaceCodePoint(cp) || IsSpaceGlyphCodePoint(cp) || !UnicodeIsWhiteSpace(AText[i])) return false;
    i += len;
  }
  return true;
}

bool IsWhitespaceOnlyText(std::u16string_view AText) {
  if (AText.empty()) return false;
  // A word's first cluster starts with a letter: no cluster break needs finding.
  if (AText[0] < 0x80 && !IsAsciiWhiteSpace(AText[0])) return false;
  for (size_t i = 0; i < AText.size();) {
    const size_t end = ClusterEnd(AText, i);
    if (!IsBreakableWhitespaceText(AText.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

bool ContainsWhitespaceCluster(std::u16string_view AText) {
  for (size_t i = 0; i < AText.size();) {
    const size_t end = ClusterEnd(AText, i);
    if (IsBreakableWhitespaceText(AText.substr(i, end - i))) return true;
    i = end;
  }
  return false;
}

bool IsBidiControlCluster(std::u16string_view ACluster) {
  if (ACluster.empty()) return false;
  for (char16_t u : ACluster)
    if (!((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x061C || u == 0x200E || u == 0x200F))
      return false;
  return true;
}

bool IsCjkCodeUnit(char16_t AUnit) {
  return (AUnit >= 0x2E80 && AUnit <= 0x9FFF) || (AUnit >= 0xAC00 && AUnit <= 0xD7AF) ||
         (AUnit >= 0xF900 && AUnit <= 0xFAFF) || (AUnit >= 0xFF01 && AUnit <= 0xFF60) ||
         (AUnit >= 0x3040 && AUnit <= 0x30FF);
}

// overflow-wrap:anywhere is no such break: like break-word it cuts only a word that no line holds.
bool BreaksAnywhere(const THtmlParagraphFragment& AFragment) {
  return AFragment.Kind == mlrText && !AFragment.NoWrapText && AFragment.WordBreakKind == mwbBreakAll;
}

bool CanBreakInsideWord(const THtmlParagraphFragment& AFragment) {
  return AFragment.Kind == mlrText && !AFragment.NoWrapText &&
         (AFragment.WordBreakKind == mwbBreakAll || AFragment.OverflowWrapKind == mowBreakWord ||
          AFragment.OverflowWrapKind == mowAnywhere);
}

std::u16string TakeNextBreakUnit(std::u16string& AText, const THtmlParagraphFragment& AFragment) {
  size_t consumed = 0;
  std::u16string unit(NextBreakUnitAt(AText, 0, AFragment, consumed));
  AText.erase(0, consumed);
  return unit;
}

bool SplitTextToWidth(std::u16string_view AText, THtmlFontStyles AStyles, std::u16string_view AFamily,
                      THtmlTextDirectionKind ADirection, std::u16string& AHead, std::u16string& ATail, float AMaxWidth,
                      float AFontSize, float ALetterSpacing) {
  AHead.clear();
  ATail.clear();
  if (AText.empty() || !(AMaxWidth > 2)) return false;
  std::vector<size_t> ends;
  for (size_t pos = 0; pos < AText.size();) ends.push_back(pos = ClusterEnd(AText, pos));
  const size_t n = ends.size();
  // The width of the first k clusters: from one shaping pass when its clusters line up with
  // ours (bidi controls are not measured), else measured, which a bisection keeps to log n times.
  MeasuredUnitCount() += AText.size();
  std::vector<float> advances =
      MeasureHtmlClusterAdvances(nullptr, AText, AStyles, AFamily, ADirection, AFontSize, ALetterSpacing);
  const bool fromPass = advances.size() == n;
  auto prefixWidth = [&](size_t k) -> float {
    if (fromPass) return advances[k - 1];
    return MeasureWidth(AText.substr(0, ends[k - 1]), AStyles, AFamily, ADirection, AFontSize, ALetterSpacing);
  };
  auto exceeds = [&](size_t k) { return prefixWidth(k) > AMaxWidth; };
  if (n == 1) {
    if (!exceeds(1)) return false;
    AHead = AText;
    return true;
  }
  // The first k >= 2 whose prefix exceeds; prefix widths grow with k.
  size_t lo = 2, hi = n + 1;
  if (fromPass) {
    for (lo = 2; lo <= n && !exceeds(lo); ++lo) {
    }
    hi = lo;
  } else {
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (exceeds(mid)) hi = mid;
      else lo = mid + 1;
    }
  }
  if (hi > n) return false;
  const size_t headEnd = ends[hi - 2];
  AHead = AText.substr(0, headEnd);
  ATail = AText.substr(headEnd);
  return true;
}
