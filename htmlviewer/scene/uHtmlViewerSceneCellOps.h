// The cell-level routines behind the viewer's four table contexts (cell flow, chrome, intrinsic
// widths, rendering): image width hints and rendered image sizes, meaningful text and runs, the
// plain text and plain-text run of a cell, the paragraph height of a cell, the nested HTML a cell
// hands on with its inherited style, the compact call-to-action tests and the longest-token width.
// None of them changes the cell. What they need of the viewer itself (structured HTML, the
// inheritance wrapper, image natural sizes and fitting) comes through IHtmlCellOpsHost.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

class TBitmap;  // only its pixel size is read, and it is handed on to the host

inline constexpr float kCellDefaultFontSize = 13;
// A call-to-action label longer than this is no compact link chrome.
inline constexpr size_t kCompactActionLabelMaxChars = 48;
// Texts longer than this, or with more words or meaningful runs, keep no compact width.
inline constexpr size_t kCompactPreferredLabelMaxChars = 64;
inline constexpr int32_t kCompactPreferredMaxWords = 8;
inline constexpr int32_t kCompactPreferredMaxTextRuns = 3;

// The style a nested document inherits from the cell or block that holds it.
struct THtmlNestedInheritedStyle {
  std::u16string FontFamily;
  TAlphaColor FontColor = 0xFF000000;
  THtmlTextAlign TextAlign = mtaAuto;
  bool TextAlignLegacy = false;  // an align attribute's or center's alignment
  uint8_t Flags = 0;  // bold 1, italic 2, underline 4
  bool NoWrapText = false;
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  float FontSize = 0;
  float LineHeight = 0;
  float LineHeightFactor = 0;  // set when the line height is a plain number
  float LetterSpacing = 0;
  float WordSpacing = 0;
  THtmlWordBreakKind WordBreak{};
  THtmlOverflowWrapKind OverflowWrap{};
  bool StrikeThrough = false;
  THtmlTextTransformKind TextTransform{};
  THtmlTextAlign BoxAlign = mtaAuto;  // how a nested table is placed as a whole
  THtmlTextDirectionKind Direction = mtdAuto;
  // A positioned cell holds the absolute boxes inside: its paddings lie outside the page (the
  // padding box attribute's text), empty for none.
  std::u16string PaddingBox;
};

// The viewer services these routines build on. The viewer's contexts implement it; tests use
// fakes. Every method may be called from any thread.
class IHtmlCellOpsHost {
 public:
  virtual ~IHtmlCellOpsHost() = default;
  // The cell's content or nested HTML that layout should use; empty when its runs are drawn.
  virtual std::u16string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
  // The HTML wrapped so that it inherits the style.
  virtual std::u16string BuildInheritedNestedHtml(const std::u16string& AHtml,
                                                  const THtmlNestedInheritedStyle& AStyle) = 0;
  // The size a bitmap had before it was scaled down to the cache limits; False when unknown.
  virtual bool TryGetBitmapNaturalSize(const TBitmap* ABitmap, float& AWidth, float& AHeight) = 0;
  // The natural size recorded for an image URL; False when none is known yet.
  virtual bool TryGetImageNaturalSize(const std::u16string& AImageUrl, float& AWidth, float& AHeight) = 0;
  // The rendered size of an image of the natural size (0 x 0 when unknown) under the hints.
  virtual void ComputeFittedImageSize(float ANaturalWidth, float ANaturalHeight, bool AConstrained, float AWidthHint,
                                      float AHeightHint, float AAvailableWidth, float& AWidth, float& AHeight) = 0;
};

// A percentage of the content width, else the pixel width, capped by the maxima; 0 without a hint.
float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth);
// The room an image of the cell may take: the content width under the maxima, at least 24 in a
// presentation table and 40 otherwise.
float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth);
// The bitmap's size (or the size it had before scaling) fitted under the hints.
void ComputeRenderedImageDimensions(IHtmlCellOpsHost& AHost, const TBitmap* ABitmap, bool AConstrained,
                                    float AWidthHint, float AHeightHint, float AContentWidth, float& AWidth,
                                    float& AHeight);
// The rendered height: from the bitmap when there is one, else from the URL's natural size.
float ComputeRenderedImageHeight(IHtmlCellOpsHost& AHost, const std::u16string& AImageUrl, const TBitmap* ABitmap,
                                 bool AHasRelativeWidth, float AWidthHint, float AImageHeight, float AContentWidth);

// HasMeaningfulWhitespaceNormalizedText and HasMeaningfulCellRuns live with the table metrics.

// Laid out at the width through the shared text metrics and cached in the measure cache; 0
// (and nothing cached) when the runs make no paragraph. A hidden-overflow cell stops at its height.
float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth);
// A text run in the cell's text style.
THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::u16string& AText);
// The style a nested document of the cell inherits; a centred or right-aligned cell holding a
// table places the table as a whole and keeps its text left-aligned.
THtmlNestedInheritedStyle BuildCellNestedInheritedStyle(const THtmlLayoutCell& ACell, const std::u16string& AHtml);
std::u16string BuildCellInheritedNestedHtml(IHtmlCellOpsHost& AHost, const THtmlLayoutCell& ACell,
                                            const std::u16string& AHtml);
// The trimmed text, else the trimmed non-blank run texts joined by single spaces.
std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell);
// A linked call-to-action cell with a background, a border or rounded corners.
bool IsCompactActionCell(const THtmlLayoutCell& ACell);
// A presentation-table cell that looks like one short link button.
bool HasCompactActionLinkChrome(IHtmlCellOpsHost& AHost, const THtmlLayoutCell& ACell);
// A short one-line label of a presentation table whose preferred width must not be widened.
bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::u16string& AHtml);
// The widest run of text between white space, measured through the shared measure cache.
// CJK text breaks between its characters (letters stay together under keep-all).
float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles AStyles, const std::u16string& AFamily,
                               float AFontSize, float ALetterSpacing, bool AKeepAll = false);
