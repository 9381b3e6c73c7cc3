// Laid-out text on a canvas: one token in one piece or run by run in visual order, letter-spaced
// text cluster by cluster, emoji from their images with text fallback, strike-through lines; the
// merging of neighbouring tokens of one style; the text of a table cell laid out into tokens.
// The canvas font and fill are left as the drawing set them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextLayoutCore.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

std::vector<THtmlTextLayoutToken> MergeAdjacentTextRuns(const std::vector<THtmlTextLayoutToken>& ATokens);
// Whether B can be appended to A: same style, node, line and contiguous source text, close gap.
bool CanMergeTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B);

std::vector<THtmlTextLayoutToken> LayoutHtmlCellTextTokens(IHtmlTextLayoutMetrics* AMetrics,
                                                           const THtmlLayoutCell& ACell, const TRectF& ARect,
                                                           float& AHeight);
// AHeight when the cell hides its overflow and AHeight is positive, else 0.
float HtmlCellClipHeight(const THtmlLayoutCell& ACell, float AHeight);
// The token's rectangle brought to its text's measured height and widened for italic overhang.
TRectF HtmlTextTokenInkRect(const THtmlTextLayoutToken& AToken);

THtmlTextDirectionKind ShapingRunDirection(const THtmlTextShapingRun& ARun, THtmlTextDirectionKind ADefault);
// Run indexes left to right.
std::vector<int32_t> VisualShapingRunOrder(const std::vector<THtmlTextShapingRun>& ARuns,
                                           THtmlTextDirectionKind ABaseDirection);

// False, drawing nothing, for a text without emoji.
bool DrawTextWithEmojiRuns(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText, THtmlFontStyles AStyles,
                           std::u16string_view AFamily, TAlphaColor AColor, THtmlTextDirectionKind ADirection,
                           float AFontSize, float ALetterSpacing);
void DrawHtmlTextLayoutToken(TCanvas* ACanvas, const THtmlTextLayoutToken& AToken);
void DrawHtmlTextRun(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText, THtmlFontStyles AStyles,
                     std::u16string_view AFamily, TAlphaColor AColor, bool AStrikeThrough,
                     THtmlTextDirectionKind ADirection, float AFontSize, float ALetterSpacing);
// A line at 0.55 of the height, Max(1, size / 14) thick.
void DrawHtmlStrikeThrough(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, float AFontSize);

namespace zef::html::detail_textpaint {
// Sets the canvas font size and style (bold and italic; underline is no canvas style).
void SetCanvasFontSizeAndStyle(TCanvas& ACanvas, float AFontSize, THtmlFontStyles AStyles);
// Sets the family through HtmlCanvasFontFamily when it is not blank.
void SetCanvasFontFamily(TCanvas& ACanvas, std::u16string_view AFamily);
// One line of text in the box, no wrapping, opacity 1, top aligned; trailing for right-to-left.
void FillTextInBox(TCanvas& ACanvas, const TRectF& ABox, std::u16string_view AText, bool ARightToLeft);
}  // namespace zef::html::detail_textpaint
