#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/scene/uHtmlViewerSceneMeasureCache.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"

namespace zef::html::detail_inlinetext {
namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr size_t kShortLinkLabelMaxLength = 48;

bool IsCollapsibleSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

bool IsWordStartSeparator(char16_t c) {
  return IsCollapsibleSpace(c) || c == u'(' || c == u'-' || c == u'/' || c == u'[';
}

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

bool IsHiddenStyle(const THtmlResolvedStyle& AStyle) { return AStyle.Display == mdHidden || AStyle.VisibilityHidden; }

bool CollectorHoldsText(const THtmlInlineTextCollector& C) {
  return (C.PlainText && !C.PlainText->empty()) || !C.Segments.empty();
}

// Regex replacement that degrades to the input when the engine gives up on a costly subject.
std::u16string ReplaceOrKeep(const std::u16string& AInput, const std::u16string& APattern,
                             const std::u16string& AReplacement) {
  try {
    return TCachedRegEx::Replace(AInput, APattern, AReplacement, roNone);
  } catch (const ERegExLimitError&) {
    return AInput;
  }
}

}  // namespace
}  // namespace zef::html::detail_inlinetext

using namespace zef::html::detail_inlinetext;

namespace {

int32_t CountVisibleTextCharsUncached(const std::u16string& AHtml) {
  std::u16string s = ReplaceOrKeep(AHtml, u"(?is)<(style|script)\\b[^>]*>.*?</\\1\\s*>", u" ");
  s = ReplaceOrKeep(s, u"(?s)<[^>]*>", u" ");
  s = ReplaceOrKeep(s, u"(?i)&nbsp;|&#160;", u" ");
  s = ReplaceOrKeep(s, u"(?i)&zwnj;|&#8204;", u"");
  s = ReplaceOrKeep(s, u"__ZEFMAIL_UTF32_[0-9A-Fa-f]+__", u"");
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
  constexpr size_t kMemoEntries = 1024, kMemoMinLength = 256;
  if (AHtml.size() < kMemoMinLength) return CountVisibleTextCharsUncached(AHtml);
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
  return static_cast<THtmlFontStyles>((AStyle.Bold ? kHtmlFontBold : 0) | (AStyle.Italic ? kHtmlFontItalic : 0) |
                                      (AStyle.Underline ? kHtmlFontUnderline : 0));
}

std::u16string ApplyTextTransform(const std::u16string& AText, THtmlTextTransformKind AKind) {
  std::u16string s = AText;
  switch (AKind) {
    case mttUppercase:
      for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      break;
    case mttLowercase:
      s = LowerAscii(std::move(s));
      break;
    case mttCapitalize: {
      s = LowerAscii(std::move(s));
      bool atWordStart = true;
      for (char16_t& c : s) {
        if (IsWordStartSeparator(c)) {
          atWordStart = true;
          continue;
        }
        if (atWordStart && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        atWordStart = false;
      }
      break;
    }
    case mttNone:
      break;
  }
  return s;
}

void AppendInlineTextSegment(std::vector<THtmlInlineIntrinsicTextSegment>& ASegments, const std::u16string& AText,
                             const THtmlResolvedStyle& AStyle) {
  const float size = std::max(1.0f, AStyle.FontSize);
  const THtmlFontStyles styles = InlineTextFontStyles(AStyle);
  if (!ASegments.empty()) {
    THtmlInlineIntrinsicTextSegment& last = ASegments.back();
    if (std::fabs(last.FontSize - size) <= 0.05f && last.FontStyles == styles && last.FontFamily == AStyle.FontFamily &&
        std::fabs(last.LetterSpacing - AStyle.LetterSpacing) <= 0.05f) {
      last.Text += AText;
      return;
    }
  }
  ASegments.push_back({AText, size, styles, AStyle.FontFamily, AStyle.LetterSpacing});
}

void CollectInlineText(THtmlInlineTextCollector& ACollector, const std::u16string& AText,
                       const THtmlResolvedStyle& AStyle) {
  if (AStyle.FontSize <= 0.1f) return;
  std::u16string text = HtmlDecodeText(HtmlDecodeText(AText));
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  text = ApplyTextTransform(text, AStyle.TextTransform);
  if (text.empty()) return;
  std::u16string piece;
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
        if (IsHiddenStyle(style)) return;
        if (tag == u"br" || tag == u"hr") {
          if (CollectorHoldsText(ACollector)) ACollector.PendingSpace = true;
          return;
        }
        if (!node->Children.empty()) stack.push_back({node, 0, std::move(style)});
        return;
      }
      default:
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
    FlushInlineWord(word, wordWidth, seg);
  }
  AMinWidth = std::max(AMinWidth, wordWidth);
  APreferredWidth = std::max(APreferredWidth, AMinWidth);
}

THtmlLayoutRun BuildBlockPlainTextRun(const THtmlLayoutBlock& B, const std::u16string& AText) {
  THtmlLayoutRun run;
  run.Kind = mlrText;
  run.Text = AText;
  run.FontSize = B.FontSize;
  run.FontFamily = B.FontFamily;
  run.FontColor = B.FontColor;
  run.BackgroundColor = B.BackgroundColor;
  run.Bold = B.Bold;
  run.Italic = B.Italic;
  run.Underline = B.Underline;
  run.StrikeThrough = B.StrikeThrough;
  run.LineHeight = B.LineHeight;
  run.LetterSpacing = B.LetterSpacing;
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
  if (CountHtmlMarker(AHtml, u"<a", 2) != 1) return false;
  for (const char16_t* marker : {u"<img", u"<table", u"<tr", u"<td", u"<div", u"<p", u"<ul", u"<ol", u"<li", u"<br",
                                 u"<section", u"<article", u"<center"})
    if (CountHtmlMarker(AHtml, marker, 1) != 0) return false;
  return true;
}
