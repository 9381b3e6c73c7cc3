// The size of a rendered image box, and the three drawing routines every painter of the viewer
// shares: where one copy of a CSS background image goes in its box, the tiling of it inside a
// clip rectangle, and the soft drop shadow under boxes with a shadow.
#pragma once

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

inline constexpr float kImageBoxMaxSide = 32768;
inline constexpr TAlphaColor kSoftShadowColor = 0x16000000;
// Tiles drawn per call at most: a tiny tile over a huge clip would otherwise draw millions.
inline constexpr int64_t kBackgroundMaxTiles = 65536;

// The rendered size from the natural size (0 when unknown), the style's hints (0 or less for none)
// and the available width; AHasWidthConstraint keeps the width inside AMaxWidth.
void ResolveRenderedImageSize(bool AHasWidthConstraint, float& AWidth, float& AHeight, float ANaturalWidth,
                              float ANaturalHeight, float AWidthHint, float AHeightHint, float AMaxWidth);

// The rectangle the whole bitmap is drawn into (one tile).
TRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const TRectF& ATargetRect, THtmlBackgroundSizeKind ASize,
                     bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct, float ASizeWPx,
                     float ASizeHPx, THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY,
                     bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct,
                     float APosYPct, float APosXPx, float APosYPx);

// The tiles to draw for ABaseRect repeated by ARepeat inside AClipRect: only those reaching into
// it, starting at the first that does. Empty for an empty base rectangle.
std::vector<TRectF> BackgroundTileRects(const TRectF& AClipRect, const TRectF& ABaseRect,
                                        THtmlBackgroundRepeatKind ARepeat);
// Draws the whole bitmap into each tile (unfiltered), clipped to AClipRect.
void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& AClipRect,
                                 const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat);
// Black at alpha 22 under the box, moved 1 px right and 2 px down; leaves Fill.Color changed.
void DrawSoftShadow(TCanvas* ACanvas, const TRectF& ARect, float ACornerRadius);
