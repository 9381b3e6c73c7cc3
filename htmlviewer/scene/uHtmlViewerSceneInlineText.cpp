/*
 * Judges HTML fragments and DOM subtrees without laying them out. The counting side works on raw
 * markup: a chain of passes strips elements, tags, references and placeholders, each reading the
 * output of the one before. The collecting side walks nodes in document order, resolves element
 * styles and feeds text to a collector, whose PendingSpace carries white space from one text node
 * to the next. The segments it leaves are then measured for a minimum and a preferred width.
 * Marker counting stands apart: it scans the raw text for lower-case substrings and serves the
 * test for short link labels.
 */
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/layout/uHtmlViewerTextTransform.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace zef::html::detail_inlinetext {
namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr size_t kShortLinkLabelMaxLength = 48;

// The no-break space is left out on purpose: collected text keeps it inside a word, so it gives no
// break when widths are measured. The character count excludes it separately.
bool IsCollapsibleSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

bool IsHiddenStyle(const THtmlResolvedStyle& AStyle) { return AStyle.Display == mdHidden || AStyle.VisibilityHidden; }

// Both places are asked because PlainText may already hold text when a walk begins, and may be
// null, in which case the segments alone answer.
bool CollectorHoldsText(const THtmlInlineTextCollector& C) {
  return (C.PlainText && !C.PlainText->empty()) || !C.Segments.empty();
}

}  // namespace
}  // namespace zef::html::detail_inlinetext

using namespace zef::html::detail_inlinetext;

namespace {

// The passes below read the markup by the rules of a caseless pattern in UTF mode: names A-Z
// folded, the long s (U+017F) folding to "s"; ASCII word characters and white space; nothing
// matched across an unpaired surrogate. Each pass reads its input once.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Positions of unpaired surrogates, in order, each pass asking from left to right.
struct TUnpairedUnits {
  std::vector<size_t> At;
  // A cursor that moves forward only, so all the questions of one pass together cost one walk over
  // At.
  size_t Next = 0;
  explicit TUnpairedUnits(std::u16string_view AText) {
    for (size_t i = 0; i < AText.size(); ++i) {
      // A proper pair is stepped over as a whole. For D83D D83D DE00 the first unit is recorded at
      // 0 and the other two form a pair.
      if (IsHighSurrogate(AText[i]) && i + 1 < AText.size() && IsLowSurrogate(AText[i + 1])) {
        ++i;
      } else if (IsHighSurrogate(AText[i]) || IsLowSurrogate(AText[i])) {
        At.push_back(i);
      }
    }
  }
  // Whether [AFrom, ATo) holds one; AFrom never falls between calls.
  bool Within(size_t AFrom, size_t ATo) {
    while (Next < At.size() && At[Next] < AFrom) ++Next;
    // At is ascending, so the first entry at or after AFrom decides for the whole range.
    return Next < At.size() && At[Next] < ATo;
  }
};

bool SameFolded(char16_t c, char ALower) {
  if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  // No name asked for in this code contains a k, the other ASCII letter with a folding partner
  // outside ASCII (U+212A); a new name with one would need that case here.
  if (c == 0x017F) c = u's';
  return c == static_cast<char16_t>(ALower);
}

bool StartsFolded(std::u16string_view AText, size_t AAt, std::string_view AName) {
  // Callers pass the position after a "<" or "&", which may be the end of the text; this test
  // covers that before any unit is read.
  if (AAt + AName.size() > AText.size()) return false;
  for (size_t k = 0; k < AName.size(); ++k)
    if (!SameFolded(AText[AAt + k], AName[k])) return false;
  return true;
}

bool IsAsciiWord(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
// Takes vertical tab and form feed too, which IsCollapsibleSpace does not.
bool IsAsciiSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

// "<style ...>...</style >" and the same of script, each to one space.
std::u16string DropStyleAndScriptElements(std::u16string_view AText) {
  const size_t n = AText.size();
  TUnpairedUnits unpaired(AText);
  std::u16string out;
  out.reserve(n);
  // The last answer per name: the first close at or after From (npos: none there or later).
  struct TClose {
    size_t From = std::u16string_view::npos, At = std::u16string_view::npos, End = 0;
  } closes[2];
  // Keeps the last search per name so that many openings without a close do not each scan to the
  // end: after a thousand unclosed "<style>" the text has been searched once. An answer holds for
  // a later start as long as the close found does not lie before it. This relies on AFrom not
  // falling between calls.
  const auto findClose = [&](int AName, std::string_view AWord, size_t AFrom, size_t& AEnd) {
    TClose& c = closes[AName];
    if (c.From != std::u16string_view::npos && c.From <= AFrom && (c.At == std::u16string_view::npos || c.At >= AFrom)) {
      AEnd = c.End;
      return c.At;
    }
    c.From = AFrom;
    c.At = std::u16string_view::npos;
    for (size_t p = AText.find(u"</", AFrom); p != std::u16string_view::npos; p = AText.find(u"</", p + 1)) {
      if (!StartsFolded(AText, p + 2, AWord)) continue;
      size_t q = p + 2 + AWord.size();
      while (q < n && IsAsciiSpace(AText[q])) ++q;
      // Nothing but white space may stand between the name and ">", so "</style x>" does not close
      // the element and the search goes on.
      if (q < n && AText[q] == u'>') {
        c.At = p;
        c.End = q + 1;
        break;
      }
    }
    // Without a close, End may still be that of an earlier search; callers must test the returned
    // position before using AEnd.
    AEnd = c.End;
    return c.At;
  };
  size_t copied = 0;
  for (size_t i = AText.find(u'<'); i != std::u16string_view::npos && i < n; i = AText.find(u'<', i + 1)) {
    int name = -1;
    std::string_view word;
    if (StartsFolded(AText, i + 1, "style")) name = 0, word = "style";
    else if (StartsFolded(AText, i + 1, "script")) name = 1, word = "script";
    if (name < 0) continue;
    const size_t j = i + 1 + word.size();
    // The name must end here: "<styles>" is passed over, while "<style-x>" counts as an opening
    // because the hyphen is no word character.
    if (j < n && IsAsciiWord(AText[j])) continue;
    const size_t gt = AText.find(u'>', j);
    // No ">" follows from here on, so no later opening can be completed either.
    if (gt == std::u16string_view::npos) break;
    size_t end = 0;
    const size_t close = findClose(name, word, gt + 1, end);
    // The element stays in the text. DropTags may still remove its tags, but what stood between
    // them is then counted as visible.
    if (close == std::u16string_view::npos || unpaired.Within(i, end)) continue;
    // The space keeps the text on both sides apart, so that two halves cannot join into a
    // reference or placeholder for a later pass.
    out.append(AText.substr(copied, i - copied)).push_back(u' ');
    copied = end;
    i = end - 1;
  }
  out.append(AText.substr(std::min(copied, n)));
  return out;
}

// Every "<...>" to one space.
std::u16string DropTags(std::u16string_view AText) {
  TUnpairedUnits unpaired(AText);
  std::u16string out;
  out.reserve(AText.size());
  size_t copied = 0;
  for (size_t i = AText.find(u'<'); i != std::u16string_view::npos; i = AText.find(u'<', i + 1)) {
    // The tag ends at the first ">", quotes or not; "<>" counts as a tag as well.
    const size_t gt = AText.find(u'>', i + 1);
    if (gt == std::u16string_view::npos) break;
    // Only this "<" is given up; the scan goes on with the next one, which may begin after the
    // unpaired unit.
    if (unpaired.Within(i, gt + 1)) continue;
    out.append(AText.substr(copied, i - copied)).push_back(u' ');
    copied = gt + 1;
    i = gt;
  }
  out.append(AText.substr(copied));
  return out;
}

// "&nbsp;" and "&#160;" (A-Z folded) to a space, or "&zwnj;" and "&#8204;" to nothing.
std::u16string ReplaceEntityPair(std::u16string_view AText, std::string_view AName, std::string_view ANumber,
                                 std::u16string_view AWith) {
  std::u16string out;
  out.reserve(AText.size());
  size_t copied = 0;
  for (size_t i = AText.find(u'&'); i != std::u16string_view::npos; i = AText.find(u'&', i + 1)) {
    // Length of the whole reference, the name plus "&" and ";": 4 + 2 = 6 for "&nbsp;". Zero means
    // no match, so a reference without its semicolon stays and its letters are counted.
    size_t length = 0;
    if (StartsFolded(AText, i + 1, AName) && i + 1 + AName.size() < AText.size() && AText[i + 1 + AName.size()] == u';')
      length = AName.size() + 2;
    else if (StartsFolded(AText, i + 1, ANumber) && i + 1 + ANumber.size() < AText.size() &&
             AText[i + 1 + ANumber.size()] == u';')
      length = ANumber.size() + 2;
    if (length == 0) continue;
    out.append(AText.substr(copied, i - copied)).append(AWith);
    copied = i + length;
    i = copied - 1;
  }
  out.append(AText.substr(copied));
  return out;
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The placeholders "__ZEFMAIL_UTF32_<hex>__" to nothing.
std::u16string DropUtf32Placeholders(std::u16string_view AText) {
  constexpr std::u16string_view kStart = u"__ZEFMAIL_UTF32_";
  std::u16string out;
  out.reserve(AText.size());
  size_t copied = 0;
  for (size_t i = AText.find(kStart); i != std::u16string_view::npos; i = AText.find(kStart, i + 1)) {
    size_t j = i + kStart.size();
    while (j < AText.size() && IsHexDigit(AText[j])) ++j;
    // At least one hex digit and both closing underscores are required. At the end of the text j
    // equals the size, for which substr gives an empty view and not an exception.
    if (j == i + kStart.size() || AText.substr(j, 2) != u"__") continue;
    out.append(AText.substr(copied, i - copied));
    copied = j + 2;
    i = copied - 1;
  }
  out.append(AText.substr(copied));
  return out;
}

// Elements go before tags, since removing the tags first would leave style rules and script code
// behind as text. For "<p>Hi&nbsp;you</p>" the passes give " Hi&nbsp;you " and then " Hi you ", a
// count of 5. Units are counted, so a surrogate pair adds 2 and a placeholder 0; other references
// are not decoded, and "&amp;" adds 5.
int32_t CountVisibleTextCharsUncached(const std::u16string& AHtml) {
  std::u16string s = DropStyleAndScriptElements(AHtml);
  s = DropTags(s);
  s = ReplaceEntityPair(s, "nbsp", "#160", u" ");
  s = ReplaceEntityPair(s, "zwnj", "#8204", u"");
  s = DropUtf32Placeholders(s);
  int32_t count = 0;
  for (char16_t c : s)
    if (!IsCollapsibleSpace(c) && c != kNoBreakSpace) ++count;
  return count;
}

}  // namespace

// The cell heuristics ask this of the same cell HTML for every measure and paint pass of a table;
// the five replacements over a large cell cost more than the rest of its solving.
int32_t CountVisibleTextChars(const std::u16string& AHtml) {
  if (AHtml.empty()) return 0;
  // Shorter texts are simply counted again, which spares the map a copy of each.
  constexpr size_t kMemoEntries = 1024, kMemoMinLength = 256;
  if (AHtml.size() < kMemoMinLength) return CountVisibleTextCharsUncached(AHtml);
  // One map per thread, so no lock is needed. The key is the full HTML, so an entry cannot go
  // stale; the size is held down by emptying the map once it has 1024 entries.
  thread_local std::unordered_map<std::u16string, int32_t> memo;
  if (const auto it = memo.find(AHtml); it != memo.end()) return it->second;
  const int32_t count = CountVisibleTextCharsUncached(AHtml);
  if (memo.size() >= kMemoEntries) memo.clear();
  memo.emplace(AHtml, count);
  return count;
}

bool HasMoreVisibleText(const std::u16string& AHtml, const std::u16string& AOtherHtml) {
  return CountVisibleTextChars(AHtml) >= CountVisibleTextChars(AOtherHtml) + 4;
}

THtmlFontStyles InlineTextFontStyles(const THtmlResolvedStyle& AStyle) {
  return static_cast<THtmlFontStyles>((AStyle.Bold ? kHtmlFontBold : 0) | HtmlFontWeightStyleBits(AStyle) |
                                      (AStyle.Italic ? kHtmlFontItalic : 0) |
                                      (AStyle.Underline ? kHtmlFontUnderline : 0));
}

std::u16string ApplyTextTransform(const std::u16string& AText, THtmlTextTransformKind AKind) {
  // One rule for the scene and the layout, so painted text measures as the line was broken.
  return ApplyHtmlTextTransform(AText, AKind);
}

void AppendInlineTextSegment(std::vector<THtmlInlineIntrinsicTextSegment>& ASegments, const std::u16string& AText,
                             const THtmlResolvedStyle& AStyle) {
  // Sizes above 0.1 but below 1 pass CollectInlineText and are measured as 1.
  const float size = std::max(1.0f, AStyle.FontSize);
  const THtmlFontStyles styles = InlineTextFontStyles(AStyle);
  if (!ASegments.empty()) {
    THtmlInlineIntrinsicTextSegment& last = ASegments.back();
    // The new text is compared with the size the segment was opened with, so small differences
    // cannot add up over many joins: 12 and 12.04 join, 12 and 12.1 do not. Joined text is
    // measured in one call.
    if (std::fabs(last.FontSize - size) <= 0.05f && last.FontStyles == styles && last.FontFamily == AStyle.FontFamily &&
        std::fabs(last.LetterSpacing - AStyle.LetterSpacing) <= 0.05f) {
      last.Text += AText;
      return;
    }
  }
  ASegments.push_back({AText, size, styles, AStyle.FontFamily, AStyle.LetterSpacing});
}

// Collapses white space within the text and across calls. "Hello " followed by " world" first adds
// "Hello" and leaves PendingSpace set; the second call then adds " world", with the one space in
// the later text's style. Leading space is dropped while the collector holds nothing.
void CollectInlineText(THtmlInlineTextCollector& ACollector, const std::u16string& AText,
                       const THtmlResolvedStyle& AStyle) {
  if (AStyle.FontSize <= 0.1f) return;
  // Decoding comes before the transform and the collapsing, so characters that come out of
  // references pass through both.
  std::u16string text = HtmlDecodeText(HtmlDecodeText(AText));
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  text = ApplyTextTransform(text, AStyle.TextTransform);
  if (text.empty()) return;
  std::u16string piece;
  // Read once before the loop; the collector receives the piece only after it, and the piece
  // itself is tested alongside.
  const bool heldBefore = CollectorHoldsText(ACollector);
  for (char16_t c : text) {
    if (IsCollapsibleSpace(c)) {
      if (!piece.empty() || heldBefore) ACollector.PendingSpace = true;
      continue;
    }
    if (ACollector.PendingSpace && (!piece.empty() || heldBefore)) piece += u' ';
    ACollector.PendingSpace = false;
    piece += c;
  }
  // Text of white space alone adds no segment but may have set PendingSpace for the next node.
  if (piece.empty()) return;
  if (ACollector.PlainText) *ACollector.PlainText += piece;
  AppendInlineTextSegment(ACollector.Segments, piece, AStyle);
}

void CollectInlineNodeText(THtmlInlineTextCollector& ACollector, const THtmlNode* ANode,
                           const THtmlResolvedStyle& AParentStyle) {
  if (!ANode || IsHiddenStyle(AParentStyle)) return;
  // Children still to walk, each with the style they inherit.
  struct TFrame {
    const THtmlNode* Node;
    size_t NextChild;
    THtmlResolvedStyle Style;
  };
  // The stack lives on the heap, so deeply nested markup does not use up the call stack.
  std::vector<TFrame> stack;
  const auto visit = [&](const THtmlNode* node, const THtmlResolvedStyle& parent) {
    if (!node) return;
    switch (node->Kind) {
      case hnText:
        CollectInlineText(ACollector, node->Text, parent);
        return;
      case hnElement: {
        const std::u16string tag = LowerAscii(node->TagName);
        if (tag == u"style" || tag == u"script" || tag == u"head" || tag == u"meta" || tag == u"link") return;
        THtmlResolvedStyle style = ResolveHtmlNodeStyle(node, parent, ACollector.Stylesheet);
        // An absolute box's text stands out of the lines.
        if (IsHiddenStyle(style) || style.PositionKind == mpAbsolute) return;
        if (tag == u"br" || tag == u"hr") {
          // A break separates words like a space; several in a row still give one, and one before
          // any text gives none.
          if (CollectorHoldsText(ACollector)) ACollector.PendingSpace = true;
          return;
        }
        if (!node->Children.empty()) stack.push_back({node, 0, std::move(style)});
        return;
      }
      default:
        // Other node kinds have no style of their own here, so their children inherit the parent's
        // unchanged.
        if (!node->Children.empty()) stack.push_back({node, 0, parent});
        return;
    }
  };
  visit(ANode, AParentStyle);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.NextChild >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* child = top.Node->Children[top.NextChild++].get();
    const THtmlResolvedStyle parent = top.Style;  // the push below may move the frame
    visit(child, parent);
  }
}

void FlushInlineWord(std::u16string& AWord, float& AWordWidth, const THtmlInlineIntrinsicTextSegment& ASegment) {
  if (AWord.empty()) return;
  AWordWidth += MeasureViewerTextWidth(AWord, ASegment.FontSize, ASegment.FontStyles, ASegment.FontFamily,
                                       ASegment.LetterSpacing);
  AWord.clear();
}

// For the segments "ab" and "c de" the first word is "abc", its width being that of "ab" plus that
// of "c", each in its own font. The minimum is the larger of this and "de"; the preferred width is
// "ab" plus "c de".
void MeasureInlineTextSegments(const std::vector<THtmlInlineIntrinsicTextSegment>& ASegments, float& AMinWidth,
                               float& APreferredWidth) {
  AMinWidth = 0;
  APreferredWidth = 0;
  std::u16string word;
  float wordWidth = 0;
  for (const THtmlInlineIntrinsicTextSegment& seg : ASegments) {
    if (seg.Text.empty()) continue;
    APreferredWidth +=
        MeasureViewerTextWidth(seg.Text, seg.FontSize, seg.FontStyles, seg.FontFamily, seg.LetterSpacing);
    for (char16_t c : seg.Text) {
      if (c == u' ') {
        FlushInlineWord(word, wordWidth, seg);
        AMinWidth = std::max(AMinWidth, wordWidth);
        wordWidth = 0;
      } else {
        word += c;
      }
    }
    // Empties the letters but keeps wordWidth, because the word may go on in the next segment,
    // whose font differs.
    FlushInlineWord(word, wordWidth, seg);
  }
  // The last word has no space after it to close it.
  AMinWidth = std::max(AMinWidth, wordWidth);
  APreferredWidth = std::max(APreferredWidth, AMinWidth);
}

// Copies the block's text properties one by one; what is not listed keeps the run's default, so a
// new text property has to be added here to reach such runs.
THtmlLayoutRun BuildBlockPlainTextRun(const THtmlLayoutBlock& B, const std::u16string& AText) {
  THtmlLayoutRun run;
  run.Kind = mlrText;
  run.Text = AText;
  run.FontSize = B.FontSize;
  run.FontFamily = B.FontFamily;
  run.FontColor = B.FontColor;
  run.BackgroundColor = B.BackgroundColor;
  run.Bold = B.Bold;
  run.WeightClass = B.WeightClass;
  run.Italic = B.Italic;
  run.Underline = B.Underline;
  run.StrikeThrough = B.StrikeThrough;
  run.LineHeight = B.LineHeight;
  run.LetterSpacing = B.Rare->LetterSpacing;
  run.TextDirection = B.TextDirection;
  run.UnicodeBidiKind = B.UnicodeBidiKind;
  run.PreserveWhitespace = B.PreserveWhitespace;
  run.PreserveLineBreaks = B.PreserveLineBreaks;
  run.NoWrapText = B.NoWrapText;
  run.WordBreakKind = B.WordBreakKind;
  run.OverflowWrapKind = B.OverflowWrapKind;
  run.LinkHref = B.Rare->MetaUrl;
  return run;
}

int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t AMaximum) {
  if (AHtml.empty() || AMarker.empty() || AMaximum <= 0) return 0;
  const size_t n = AHtml.size(), m = AMarker.size();
  // Only a place holding the marker's first unit (either case of a letter) can start it: the scan
  // jumps between those, as the cells of deeply nested tables are read for many markers each.
  const char16_t first = AMarker[0];
  if (first >= u'A' && first <= u'Z') return 0;  // the text is lowered, the marker never matches
  const char16_t other = first >= u'a' && first <= u'z' ? static_cast<char16_t>(first - 32) : first;
  int32_t count = 0;
  size_t i = 0;
  while (i + m <= n && count < AMaximum) {
    i = FindEitherUnit(AHtml, i, first, other);
    if (i == kHtmlNoPosition || i + m > n) break;
    size_t k = 0;
    while (k < m) {
      char16_t c = AHtml[i + k];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (c != AMarker[k]) break;
      ++k;
    }
    if (k == m) {
      ++count;
      // Going on behind the match keeps occurrences from overlapping: "aa" is found once in "aaa".
      i += m;
    } else {
      ++i;
    }
  }
  return count;
}

bool IsShortSingleLinkHtml(const std::u16string& ALabel, const std::u16string& AHtml) {
  if (ALabel.empty() || ALabel.size() > kShortLinkLabelMaxLength) return false;
  const bool blank = std::all_of(AHtml.begin(), AHtml.end(), [](char16_t c) { return c <= u' '; });
  if (blank) return false;
  // A maximum of 2 is enough to tell one link from several without reading the rest.
  if (CountHtmlMarker(AHtml, u"<a", 2) != 1) return false;
  for (const char16_t* marker : {u"<img", u"<table", u"<tr", u"<td", u"<div", u"<p", u"<ul", u"<ol", u"<li", u"<br",
                                 u"<section", u"<article", u"<center"})
    if (CountHtmlMarker(AHtml, marker, 1) != 0) return false;
  return true;
}
