// The viewer's implementations of the contexts through which the text and table units measure and
// paint: reference-counted (std::shared_ptr to the interface), per-call ones for a viewport and
// shared stateless ones created once. Almost every operation forwards; the decisions of their own
// are the cell-height keys, the visibility test and what each does without a viewport.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneCellOps.h"
#include "htmlviewer/scene/uHtmlViewerSceneTableMetrics.h"
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellChrome.h"
#include "htmlviewer/tables/uHtmlViewerTableCellFlow.h"
#include "htmlviewer/tables/uHtmlViewerTableIntrinsicWidths.h"
#include "htmlviewer/tables/uHtmlViewerTableRowHeights.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"

// Rectangles more than this far outside the visible band are skipped by the drawers.
inline constexpr float kViewerVisibilityMargin = 200;

// What the scene's cell operations need of the viewer: structured HTML, the inheritance wrapper,
// natural sizes and the rendered image size. Stateless, shared.
IHtmlCellOpsHost& ViewerCellOpsHost();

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

// The metrics of every table of the blocks by TableKey, through the shared metrics cache and the
// shared intrinsic context; without AForceRecompute single-column stack tables come only from
// the cache.
THtmlTableGroupMetricsIndex BuildTableGroupMetricsMap(const std::vector<THtmlLayoutBlock>& ABlocks,
                                                      bool AForceRecompute, float ALayoutWidth);

// Per-call contexts for one build, measurement or paint of the viewport (which may be absent; it
// is not owned and must outlive the context).
std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateViewerTextPaintItemDrawContext(IHtmlViewerSceneHost* AViewer);
THtmlTableRowPaintContextRef CreateViewerTableRowPaintContext(IHtmlViewerSceneHost* AViewer);
THtmlTableCellRenderContextRef CreateViewerTableCellRenderContext(IHtmlViewerSceneHost* AViewer);
// With a viewport, cells whose image is cached are measured with the bitmap.
THtmlTableCellHeightMeasureRef CreateViewerTableCellHeightMeasure(IHtmlViewerSceneHost* AViewer);
THtmlTableCellHeightMeasureRef CreateMeasuredTableCellHeightMeasure();
