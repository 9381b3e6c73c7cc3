// The chrome of a whole table row: soft shadow, background colour, background image and border.
// Images come from the viewer's cache or are queued through IHtmlTableRowPaintContext; nothing
// is loaded here.
#pragma once

#include <memory>
#include <string>

#include "htmlviewer/tables/uHtmlViewerTablePaintRecords.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

class IHtmlTableRowPaintContext {
 public:
  virtual ~IHtmlTableRowPaintContext() = default;
  virtual bool AllowRemoteImages() = 0;
  virtual bool IsRemoteUrl(const std::u16string& AUrl) = 0;
  // A decoded image already in the viewer's cache; the viewer keeps it.
  virtual bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) = 0;
  virtual void QueueImageLoad(const std::u16string& AUrl) = 0;
  // The rectangle of one image tile over the area.
  virtual TRectF ResolveBackgroundImageRect(const TRectF& AArea, float ANaturalWidth, float ANaturalHeight,
                                            THtmlBackgroundSizeKind ASize, bool AHasWidthPercent,
                                            bool AHasHeightPercent, THtmlBackgroundPositionKind APositionX,
                                            THtmlBackgroundPositionKind APositionY, bool AHasXPercent,
                                            bool AHasYPercent, bool AHasXPx, bool AHasYPx, float AWidthPercent,
                                            float AHeightPercent, float AWidthPx, float AHeightPx, float AXPercent,
                                            float AYPercent, float AXPx, float AYPx) = 0;
  virtual void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap& ABitmap, const TRectF& AClipRect,
                                           const TRectF& ATileRect, THtmlBackgroundRepeatKind ARepeat) = 0;
  virtual void DrawSoftShadow(TCanvas* ACanvas, const TRectF& ARect, float ACornerRadius) = 0;
};
using THtmlTableRowPaintContextRef = std::shared_ptr<IHtmlTableRowPaintContext>;

// Rows of call-to-action, speaker and card sections of data tables are rounded by this much
// when they ask for no radius themselves.
constexpr float kTableRowFallbackRadius = 4;

float TableRowChromeRadius(const THtmlPaintTableRow& ARow);
bool TableRowHasChromeShadow(const THtmlPaintTableRow& ARow);

// The background image of a row or cell over AArea, clipped to AClip: a blocked remote image is
// skipped without a request, a cached one drawn, any other queued.
void DrawTableBackgroundImage(IHtmlTableRowPaintContext& AContext, TCanvas* ACanvas, const std::u16string& AUrl,
                              const TRectF& AArea, const TRectF& AClip, const THtmlPaintBackgroundPlacement& AB);

// Shadow, background colour, background image (placed over ABackgroundArea, or the row when
// that is empty, and clipped to the row) and border; nothing without a context.
void DrawTableRowChrome(IHtmlTableRowPaintContext* AContext, TCanvas* ACanvas, const TRectF& ARowRect,
                        const THtmlPaintTableRow& ARow, const TRectF& ABackgroundArea);
