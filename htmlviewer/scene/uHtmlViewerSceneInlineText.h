// Light judgements of small HTML fragments without laying them out: how much visible text a
// fragment carries, the styled text segments of a fragment with their minimum and preferred
// widths, whether a cell is a short single-link label, and the plain-text run of a block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

// A run of collected text with one style.
struct THtmlInlineIntrinsicTextSegment {
  std::u16string Text;
  float FontSize = 1;  // at least 1
  THtmlFontStyles FontStyles = 0;
  std::u16string FontFamily;
  float LetterSpacing = 0;
};

// The state of one walk: white space collapses across text nodes through PendingSpace.
struct THtmlInlineTextCollector {
  bool PendingSpace = false;
  std::vector<THtmlInlineIntrinsicTextSegment> Segments;
  std::u16string* PlainText = nullptr;  // receives all collected text; must be set
  THtmlCssStylesheet* Stylesheet = nullptr;
};

// Characters other than tab, line feed, carriage return, space and no-break space, after
// dropping style and script elements, tags, no-break and zero-width-non-joiner references and
// the mail preparation's placeholders for characters outside the basic plane.
int32_t CountVisibleTextChars(const std::u16string& AHtml);
// At least four more visible characters than the other.
bool HasMoreVisibleText(const std::u16string& AHtml, const std::u16string& AOtherHtml);

THtmlFontStyles InlineTextFontStyles(const THtmlResolvedStyle& AStyle);
// Only ASCII letters change case; capitalize lower-cases first, then raises word starts.
std::u16string ApplyTextTransform(const std::u16string& AText, THtmlTextTransformKind AKind);
// Joins the last segment when size, styles, family and letter spacing agree.
void AppendInlineTextSegment(std::vector<THtmlInlineIntrinsicTextSegment>& ASegments, const std::u16string& AText,
                             const THtmlResolvedStyle& AStyle);
void CollectInlineText(THtmlInlineTextCollector& ACollector, const std::u16string& AText,
                       const THtmlResolvedStyle& AStyle);
// Walks the subtree (without recursion) under the parent style, skipping hidden content.
void CollectInlineNodeText(THtmlInlineTextCollector& ACollector, const THtmlNode* ANode,
                           const THtmlResolvedStyle& AParentStyle);
// Adds the word's width in the segment's font and empties the word.
void FlushInlineWord(std::u16string& AWord, float& AWordWidth, const THtmlInlineIntrinsicTextSegment& ASegment);
// Minimum: the widest space-separated word, a word spanning segments measured piece by piece;
// preferred: the whole text on one line, at least the minimum.
void MeasureInlineTextSegments(const std::vector<THtmlInlineIntrinsicTextSegment>& ASegments, float& AMinWidth,
                               float& APreferredWidth);

// A text run carrying the block's text style; its link is the block's MetaUrl.
THtmlLayoutRun BuildBlockPlainTextRun(const THtmlLayoutBlock& ABlock, const std::u16string& AText);
// Non-overlapping occurrences of the lower-case marker with A-Z of the HTML folded, counting
// stops at AMaximum; 0 for empty HTML or marker.
int32_t CountHtmlMarker(const std::u16string& AHtml, const std::u16string& AMarker, int32_t AMaximum);
// A label of 1 to 48 characters over HTML with exactly one link and no block, image or table
// markup (plain substring tests: "<article" counts as a link, "<pre" as a paragraph).
bool IsShortSingleLinkHtml(const std::u16string& ALabel, const std::u16string& AHtml);
