// Paints one cell of a table paint item in a fixed order (shadow and background, background
// image, border, then a call-to-action label or the cell's text, images and nested HTML) and
// reports where its texts and images end up for the scene dump. Every viewer service comes
// through IHtmlTableCellRenderContext; images are only read from the viewer's cache or queued.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

// The row services (images, shadows) and the chrome tests come with it; the object behind it also
// provides IHtmlTextTokenDrawContext, which the cell painter asks for by interface query.
class IHtmlTableCellRenderContext : public IHtmlTableCellFlowContext,
                                    public IHtmlTableRowPaintContext,
                                    public IHtmlTableCellChromeContext {
 public:
  // The flow's and the chrome's test are one operation.
  using IHtmlTableCellFlowContext::HasMeaningfulWhitespaceNormalizedText;
  virtual void DrawImagePlaceholder(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AText) = 0;
  virtual void DrawBrowserImageFallback(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AText,
                                        TAlphaColor AFontColor, float AFontSize, const std::u16string& AFontFamily,
                                        bool ABreakWords) = 0;
  virtual void DrawMissingImageIcon(TCanvas* ACanvas, const TRectF& ARect) = 0;
  virtual void DrawNestedHtml(TCanvas* ACanvas, const TRectF& ARect, const std::u16string& AHtml) = 0;
  virtual void CollectNestedSceneProbes(const std::u16string& AHtml, const TRectF& ARect,
                                        std::vector<THtmlSceneProbe>& ATextProbes,
                                        std::vector<THtmlSceneProbe>& AImageProbes, int32_t ADepth) = 0;
  virtual void ComputeRenderedImageDimensions(const TBitmap* ABitmap, bool AConstrained, float AWidthHint,
                                              float AHeightHint, float AContentWidth, float& AWidth,
                                              float& AHeight) = 0;
  virtual std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell,
                                                                     const TRectF& ARect, float& AContentHeight) = 0;
  // Adjacent text of equal style merged.
  virtual std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) = 0;
};
using THtmlTableCellRenderContextRef = std::shared_ptr<IHtmlTableCellRenderContext>;

// Fallback font size of a call-to-action label.
constexpr float kTableCellLabelDefaultFontSize = 13;
// The "thin-bg-cell" diagnostic: a cell asked to be this thin at most, painted 4 px higher.
constexpr float kThinBackgroundCellMaxHeight = 4.5f;
// The "wide-struct-cell" diagnostic: structured cells at least this wide and at most this high.
constexpr float kWideStructuredCellMinWidth = 600;
constexpr float kWideStructuredCellMaxHeight = 120;

// The placeholder texts shown for images, in the user's language.
std::u16string TableImageBlockedText();
std::u16string TableImageLoadingText();

void DrawTableCell(const THtmlTableCellRenderContextRef& AContext, TCanvas* ACanvas, const TRectF& ACellRect,
                   const std::u16string& ACellText, const THtmlLayoutCell& ACell, bool ABorderCollapse,
                   const THtmlPaintTableCellMeta& AMeta, int32_t AIndex, const std::vector<TRectF>& ARects,
                   const std::vector<THtmlPaintTableCellMeta>& AMetas, const std::vector<THtmlLayoutCell>& ACells);
void CollectTableCellSceneProbes(const THtmlTableCellRenderContextRef& AContext, const THtmlPaintItem& AItem,
                                 std::vector<THtmlSceneProbe>& ATextProbes, std::vector<THtmlSceneProbe>& AImageProbes,
                                 int32_t ADepth);

// Trimmed, and without line feeds, carriage returns and line or paragraph separators at the ends.
std::u16string TrimCellTextLineBreaks(const std::u16string& AText);
// Scales the box down to AMaxHeight, keeping its aspect, when it is higher.
void ClampImageBoxHeight(float& AWidth, float& AHeight, float AMaxHeight);
TTextAlign ToCanvasTextAlign(THtmlTextAlign AAlign);
// A rounded cell whose every drawn edge has its own background colour: the border would only
// blur the rounded corner, so it is not drawn.
bool IsTableCellBorderBackgroundColored(const THtmlLayoutCell& ACell);
// The cell's font colour, overridden by the last visible run with a colour of its own.
TAlphaColor ResolveCellLabelColor(const THtmlLayoutCell& ACell);
void DrawTableCellParagraphs(IHtmlTableCellRenderContext& AContext, TCanvas* ACanvas, const TRectF& ARect,
                             const THtmlLayoutCell& ACell);
std::u16string BuildTableCellProbeText(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                                       const std::u16string& AFallback);
