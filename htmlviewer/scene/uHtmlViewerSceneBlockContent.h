// Answers about HTML fragments and text blocks that the item builders need before they build an
// item: is there anything visible, does it ask for a height, a quick height estimate, and the
// paragraphs of a block with their layout through the viewer's shared text metrics. The two
// HTML tests are cached by content digest in the shared measure cache.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

inline constexpr float kBlockDefaultFontSize = 13;
inline constexpr float kHeadingFallbackFontSize = 16;

bool HasMeaningfulHtml(const std::u16string& AHtml);
// A no-break space is no visible content, but the line it stands on is as tall as any other.
bool HasNoBreakSpaceText(const std::u16string& AHtml);
// Visible text or a replaced element or rule anywhere below; walks without recursion.
bool NodeHasMeaningfulContent(const THtmlNode* ANode);
// A cell of a table the box lays out: its row is as tall as its padding and the table's spacing,
// with or without content.
bool HasTableCellHtml(const std::u16string& AHtml);
// A positive height attribute or declaration (line heights do not count).
bool HasExplicitHeightHtml(const std::u16string& AHtml);
// From counts of tables, rows, images and blocks: at least 48, at most max(96, 4 x width).
float EstimateNestedHtmlHeight(const std::u16string& AHtml, float AWidth);

class THtmlViewerViewport;  // the viewer's; only handed on to the nested measure
// Lays the HTML out as a nested scene at the width (with the viewport as host when one is given)
// and answers its height. The nested-scene code installs it once at start-up.
using THtmlNestedHtmlHeightMeasure = float (*)(const std::u16string& AHtml, THtmlViewerViewport* AViewport,
                                               float AWidth);
void SetNestedHtmlHeightMeasure(THtmlNestedHtmlHeightMeasure AMeasure);
// 0 for blank HTML; the installed measure's height, or the estimate while none is installed.
float MeasureNestedHtmlHeight(const std::u16string& AHtml, THtmlViewerViewport* AViewport, float AWidth);

float BlockFontSizeOrDefault(const THtmlLayoutBlock& ABlock);
void ResolveRunTextStyle(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, std::u16string& AFamily,
                         float& ASize, THtmlFontStyles& AStyles);
// The runs split at line feeds into paragraphs of text, image and form-control fragments.
std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock);

std::vector<THtmlTextLayoutToken> LayoutViewerParagraphTokens(
    const std::vector<THtmlParagraph>& AParagraphs, const TRectF& AContentRect, std::u16string_view AFallbackFontFamily,
    TAlphaColor ADefaultColor, THtmlTextAlign ATextAlign, const THtmlTextFlowExclusions& AExclusions, float& AHeight,
    float ADefaultFontSize, float ATextIndent, float ALineHeight, float AMaxHeight, bool& AHasBreak,
    THtmlTextLayoutBreakToken& ABreakToken, bool AResume, const THtmlTextLayoutBreakToken& AResumeAt,
    THtmlTextVerticalTrace* ATrace = nullptr);
// The height the paragraphs take laid out at the width.
float MeasureViewerParagraphHeight(const std::vector<THtmlParagraph>& AParagraphs, float AWidth,
                                   std::u16string_view AFallbackFontFamily, float ADefaultFontSize, float ATextIndent,
                                   float ALineHeight);
