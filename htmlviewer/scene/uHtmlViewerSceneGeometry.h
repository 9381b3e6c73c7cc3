// What paint items reach visually, which of them open stacking contexts or need layers, the
// transform matrices of items and the bounds they give, drawing layer bitmaps, the software
// filters (box blur, brightness, grayscale) and the rounded clip of layer bitmaps, and the
// content height of an item list with its nested scenes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

TRectF OffsetSceneRect(const TRectF& ARect, TPointF AOffset);
// A copy moved by the offset (box, cell and row rectangles, text tokens); unchanged when both
// offsets are within 0.001 of 0.
THtmlPaintItem OffsetPaintItemCopy(const THtmlPaintItem& AItem, TPointF AOffset);
// An empty side (width and height both <= 0) gives the other.
TRectF UnionSceneRects(const TRectF& A, const TRectF& B);
// The all-zero rectangle when they share no positive area.
TRectF IntersectSceneRects(const TRectF& A, const TRectF& B);
bool RectContainsRect(const TRectF& AOuter, const TRectF& AInner, float ATolerance);
TAlphaColor PackAlphaColor(int32_t A, int32_t R, int32_t G, int32_t B);

// The box grown by tokens, cells, rows, nested content, shadow, stroke and blur, then
// transformed.
TRectF PaintItemVisualBounds(const THtmlPaintItem& AItem);
// The box inset by the stroke and the paddings.
TRectF PaintItemContentRect(const THtmlPaintItem& AItem);
THtmlLayoutFragmentKind FragmentKindForItem(const THtmlPaintItem& AItem);
bool ItemEstablishesStackingContext(const THtmlPaintItem& AItem);
bool ItemNeedsPaintLayer(const THtmlPaintItem& AItem);
bool ItemNeedsLayoutObject(const THtmlPaintItem& AItem);
THtmlPaintChunkKind PaintChunkKindForItem(const THtmlPaintItem& AItem);
THtmlStackingContextPhase StackingPhaseForChunk(const THtmlPaintChunk& AChunk);
void AppendIndex(std::vector<int32_t>& AList, int32_t AValue);

// Translate first, then scale, skew and rotate about the origin point.
TMatrix BuildItemTransformMatrix(const TRectF& ARect, bool AOriginXIsPercent, bool AOriginYIsPercent,
                                 float ATranslateX, float ATranslateY, float AScaleX, float AScaleY,
                                 float ARotationDeg, float AOriginX, float AOriginY, float ASkewXDeg, float ASkewYDeg);
TPointF TransformOriginPoint(const TRectF& ARect, bool AXIsPercent, bool AYIsPercent, float AOX, float AOY);
TMatrix SkewMatrix(float ASkewXDeg, float ASkewYDeg);
float NonZeroScale(float AScale);
bool IsIdentityMatrix(const TMatrix& M);
// The inverse of the affine part; identity for a singular matrix.
TMatrix InvertAffineMatrix(const TMatrix& M);
// The transform re-expressed for coordinates measured from APoint instead of AAnchor.
TMatrix RebaseMatrixOrigin(const TMatrix& M, TPointF AAnchor, TPointF APoint);
TRectF TransformRectBounds(const TRectF& ARect, const TMatrix& M);
TRectF TransformedLayerBounds(const TRectF& AAnchorRect, const TRectF& ARect, const TMatrix& M, float ABlur);

// Both draw in high-speed mode (nearest pixel) and leave the canvas state as they found it.
void DrawTransformedBitmap(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& AAnchorRect,
                           const TRectF& ADestination, bool AClipOn, const TRectF& AClip, const TMatrix& M,
                           float AOpacity);
void DrawBitmapRegion(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& ABitmapBounds,
                      const TRectF& AVisibleRect, TPointF AOffset, bool AClipOn, const TRectF& AClip, float AOpacity);

// Box blur of radius Round(blur) limited to 12, then brightness (0..8) and grayscale (0..1)
// applied to straight colour: the premultiplied pixels are un-premultiplied for the formula
// and premultiplied again, so brightened colour never exceeds the pixel's alpha.
void ApplyLayerFilters(TBitmap& ABitmap, float ABlur, float ABrightness, float AGrayscale);
// Pixels whose centre lies outside the rounded rectangle become fully transparent (premultiplied
// storage keeps no colour under alpha 0). An empty rectangle stands for the whole bitmap.
void ClipBitmapToRoundedRect(TBitmap& ABitmap, const TRectF& ARect, float ARadius);
bool PointInRoundedRect(TPointF APoint, const TRectF& ARect, float ARadius);

// The items of nested HTML laid out at a width (the viewer builds nested scenes).
using THtmlNestedSceneItems = std::function<std::vector<THtmlPaintItem>(const std::u16string& AHtml, float AWidth)>;
// The content height of the items moved by the offset, nested scenes measured recursively
// down to depth 40.
float MeasureSceneItemsHeight(const std::vector<THtmlPaintItem>& AItems, const THtmlNestedSceneItems& ANested,
                              TPointF AOffset, int32_t ADepth);
