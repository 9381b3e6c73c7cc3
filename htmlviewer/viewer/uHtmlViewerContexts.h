// The viewer's implementations of the contexts through which the text and table units measure and
// paint: reference-counted (std::shared_ptr to the interface), per-call ones for a viewport and
// shared stateless ones created once. Almost every operation forwards; the decisions of their own
// are the cell-height keys, the visibility test and what each does without a viewport.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerTableCellRender.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"
#include "htmlviewer/text/uHtmlViewerTextDraw.h"
#include "htmlviewer/viewer/uHtmlViewerHost.h"

// Rectangles more than this far outside the visible band are skipped by the drawers.
inline constexpr float kViewerVisibilityMargin = 200;

// The cell-level operations of the scene the contexts forward to. The defaults are what can be
// said without nested layout (no compact action chrome, nested HTML unchanged, no intrinsic
// widths); the scene's cell unit installs its own with SetViewerCellOperations.
class THtmlViewerCellOperations {
 public:
  virtual ~THtmlViewerCellOperations() = default;
  // ImageWidthPercent of the width, else ImageWidth; capped by the image's max width and max percent.
  virtual float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth);
  // The width capped by the image's max width and percent, at least 24 (presentation) or 40.
  virtual float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth);
  virtual float ComputeRenderedImageHeight(const std::u16string& AImageKey, const TBitmap* ABitmap,
                                           bool AConstrainToContent, float AKnownWidth, float AKnownHeight,
                                           float AContentWidth);
  virtual void ComputeRenderedImageDimensions(const TBitmap* ABitmap, bool AConstrainToContent, float AKnownWidth,
                                              float AKnownHeight, float AContentWidth, float& AWidth, float& AHeight);
  virtual float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth);
  virtual THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::u16string& AText);
  virtual std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::u16string& AHtml);
  // With a host: its nested scene's height; else the estimate of the scene unit; 0 for blank HTML.
  virtual float MeasureNestedHtmlLayoutHeight(THtmlViewerHost* AHost, const std::u16string& AHtml, float AWidth);
  // The cell's text, else the texts of its runs joined by spaces.
  virtual std::u16string BuildCellPlainText(const THtmlLayoutCell& ACell);
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell);
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell);
  // The widest piece between spaces, tabs and line ends.
  virtual float MeasureLongestTokenWidth(const std::u16string& AText, THtmlFontStyles AStyles,
                                         const std::u16string& AFamily, float ASize, float ALetterSpacing);
  virtual std::u16string PrepareNestedHtmlWithEmbeddedStyles(const std::u16string& AHtml);
  virtual void ExtractNestedHtmlIntrinsicWidths(const std::u16string& AHtml, float& AMinWidth, float& APreferredWidth);
  virtual bool HtmlHasComplexIntrinsicLayoutStructure(const std::u16string& AHtml);
  virtual void ExtractIntrinsicInlineHtmlMetrics(const std::u16string& AHtml, std::u16string& AText, float& AMinWidth,
                                                 float& APreferredWidth);
  virtual bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::u16string& AStructuredHtml);
};
void SetViewerCellOperations(std::shared_ptr<THtmlViewerCellOperations> AOperations);
std::shared_ptr<THtmlViewerCellOperations> ViewerCellOperations();

// Image, background image, meaningful runs, or meaningful content or nested HTML.
bool CellHasVisibleContent(const THtmlLayoutCell& ACell);
// The content key of a cell (its text, runs, HTML, styles and image parts, long parts digested).
std::u16string BuildBlockSceneCacheKey(const THtmlLayoutCell& ACell, const std::u16string& AText);

// "cell-height|" + content key + "|w=" + round(width x 100, ties to even), then "|img=" and the
// image generation when the cell has visible content.
std::u16string MakeViewerCellHeightKey(const THtmlLayoutCell& ACell, float AWidth);
// With a bitmap "cell-height-bmp|" + key + "|w=" + w + "|bmp=" + WxH; without one the plain key;
// then, in both cases, "|img=" and the generation for visible content.
std::u16string MakeViewerCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const TBitmap* ABitmap);
float MeasureViewerCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth);
float MeasureViewerCellHeightWithBitmap(const THtmlLayoutCell& ACell, const TBitmap* ABitmap, float ASpanWidth);
// HeightPx above 0 and nothing else: no image, markup, background image, runs or text.
bool IsExplicitSpacerTableCell(const THtmlLayoutCell& ACell);

// Shared stateless contexts, created once.
THtmlTableCellFlowContextRef ViewerTableCellFlowContext();
THtmlTableCellChromeContextRef ViewerTableCellChromeContext();
std::shared_ptr<IHtmlTableIntrinsicContext> ViewerTableIntrinsicContext();

// Per-call contexts for one build, measurement or paint of the viewport (which may be absent; it
// is not owned and must outlive the context).
std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateViewerTextPaintItemDrawContext(THtmlViewerHost* AViewer);
THtmlTableRowPaintContextRef CreateViewerTableRowPaintContext(THtmlViewerHost* AViewer);
THtmlTableCellRenderContextRef CreateViewerTableCellRenderContext(THtmlViewerHost* AViewer);
// With a viewport, cells whose image is cached are measured with the bitmap.
THtmlTableCellHeightMeasureRef CreateViewerTableCellHeightMeasure(THtmlViewerHost* AViewer);
THtmlTableCellHeightMeasureRef CreateMeasuredTableCellHeightMeasure();
