/*
 * Supplies the rectangle, matrix, classification, bitmap and height routines used on paint items.
 * Visual bounds and transformed drawing share the same matrix helpers, so a layer's computed
 * bounds and its drawn pixels follow one convention: row vectors, with the leftmost factor applied
 * first. The paint predicates build on each other, from stacking context through paint layer to
 * layout object. Filters and rounded clipping rewrite the pixels of a mapped bitmap in place.
 * Nothing here keeps state between calls.
 */
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace html_scene_geometry {

// Both sides must be without extent. A rule with width but no height still counts as a rectangle,
// so UnionSceneRects does not lose it.
bool IsEmptySide(const TRectF& r) { return r.Width() <= 0 && r.Height() <= 0; }

TRectF Union(const TRectF& a, const TRectF& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Control characters such as tabs and line breaks count as blank, and so does an empty string.
bool IsBlankText(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

double Radians(float deg) { return static_cast<double>(deg) * std::numbers::pi / 180; }

// The tolerances hide rounding noise: 0.01 for distances and angles, 0.001 for scale factors,
// whose neutral value is 1 and not 0.
bool TransformChangesSomething(const THtmlPaintItem& I) {
  return std::fabs(I.Effects().TransformTranslateX) > 0.01f || std::fabs(I.Effects().TransformTranslateY) > 0.01f ||
         std::fabs(I.Effects().TransformScaleX - 1) > 0.001f || std::fabs(I.Effects().TransformScaleY - 1) > 0.001f ||
         std::fabs(I.Effects().TransformRotationDeg) > 0.01f || std::fabs(I.Effects().TransformSkewXDeg) > 0.01f ||
         std::fabs(I.Effects().TransformSkewYDeg) > 0.01f;
}

}  // namespace html_scene_geometry

TRectF OffsetSceneRect(const TRectF& ARect, TPointF AOffset) {
  return {ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y};
}

// Cell, row and token rectangles lie in the same coordinates as the item's own Rect, so all of
// them must move together or the content would be painted away from its box. A shift of at most
// 0.001 on both axes returns a plain copy.
THtmlPaintItem OffsetPaintItemCopy(const THtmlPaintItem& AItem, TPointF AOffset) {
  THtmlPaintItem r = AItem;
  if (std::fabs(AOffset.X) <= 0.001f && std::fabs(AOffset.Y) <= 0.001f) return r;
  r.Rect = OffsetSceneRect(r.Rect, AOffset);
  if (r.TableRecord.Has()) {
    THtmlPaintTableFields& t = r.EditTable();
    for (TRectF& c : t.CellRects) c = OffsetSceneRect(c, AOffset);
    for (TRectF& c : t.TableRowRects) c = OffsetSceneRect(c, AOffset);
  }
  for (THtmlTextLayoutToken& t : r.TextTokens) t.Rect = OffsetSceneRect(t.Rect, AOffset);
  return r;
}

TRectF UnionSceneRects(const TRectF& A, const TRectF& B) {
  using namespace html_scene_geometry;
  if (IsEmptySide(A)) return B;
  if (IsEmptySide(B)) return A;
  return Union(A, B);
}

TRectF IntersectSceneRects(const TRectF& A, const TRectF& B) {
  const TRectF r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
  // Rectangles that only touch, or lie apart, give the zero rectangle instead of one with negative
  // sides, so callers can test the width and height alone.
  return r.Width() > 0 && r.Height() > 0 ? r : TRectF{};
}

bool RectContainsRect(const TRectF& AOuter, const TRectF& AInner, float ATolerance) {
  return AInner.Left >= AOuter.Left - ATolerance && AInner.Top >= AOuter.Top - ATolerance &&
         AInner.Right <= AOuter.Right + ATolerance && AInner.Bottom <= AOuter.Bottom + ATolerance;
}

TAlphaColor PackAlphaColor(int32_t A, int32_t R, int32_t G, int32_t B) {
  // Clamping comes before the shift, so a value such as 300 becomes 255 and cannot spill into the
  // neighbouring channel.
  const auto c = [](int32_t v) { return static_cast<TAlphaColor>(std::clamp(v, 0, 255)); };
  return (c(A) << 24) | (c(R) << 16) | (c(G) << 8) | c(B);
}

// Grows the item's box in a fixed order: first the content that may reach past it, then the
// painted outset, and last the transform, so that the transformed bounds also hold the grown
// parts.
TRectF PaintItemVisualBounds(const THtmlPaintItem& AItem) {
  using html_scene_geometry::Union;
  TRectF b = AItem.Rect;
  // An inline box's padding and border paint above and below its line, past the block's box.
  for (const THtmlTextLayoutToken& t : AItem.TextTokens) {
    const THtmlInlineBoxPaint& box = t.Style().BoxPaint;
    // Only the part of an outset up to 200 is counted, so one extreme inline padding cannot blow
    // up the bounds.
    b = Union(b, {t.Rect.Left, t.Rect.Top - std::min(box.OutsetTop, 200.0f), t.Rect.Right,
                  t.Rect.Bottom + std::min(box.OutsetBottom, 200.0f)});
  }
  for (const TRectF& r : AItem.Table().CellRects) b = Union(b, r);
  for (const TRectF& r : AItem.Table().TableRowRects) b = Union(b, r);
  // Nested content shows past the box only when overflow is visible. With Top 10, paddings of 5
  // and a nested height of 100, the bottom becomes at least 120.
  if (AItem.Kind == mpiContainer && !AItem.OverflowHidden && AItem.Nested().NestedVisualHeight > AItem.Rect.Height())
    b.Bottom =
        std::max(b.Bottom, AItem.Rect.Top + AItem.PaddingTop + AItem.Nested().NestedVisualHeight + AItem.PaddingBottom);
  // The largest outset wins; they are not added up. A shadow (12), a stroke of 2 and a blur of 10
  // (twice 10) give 20 on every side.
  float outset = 0;
  if (AItem.HasShadow) outset = 12;
  if (AItem.StrokeThickness > 0) outset = std::max(outset, std::max(1.0f, AItem.StrokeThickness));
  if (AItem.Effects().HasFilter && AItem.Effects().FilterBlurPx > 0)
    outset = std::max(outset, 2 * AItem.Effects().FilterBlurPx);
  b = {b.Left - outset, b.Top - outset, b.Right + outset, b.Bottom + outset};
  if (AItem.Effects().HasTransform)
    b = TransformRectBounds(
        b, BuildItemTransformMatrix(b, AItem.Effects().TransformOriginXIsPercent,
                                    AItem.Effects().TransformOriginYIsPercent, AItem.Effects().TransformTranslateX,
                                    AItem.Effects().TransformTranslateY, AItem.Effects().TransformScaleX,
                                    AItem.Effects().TransformScaleY, AItem.Effects().TransformRotationDeg,
                                    AItem.Effects().TransformOriginX, AItem.Effects().TransformOriginY,
                                    AItem.Effects().TransformSkewXDeg, AItem.Effects().TransformSkewYDeg));
  return b;
}

TRectF PaintItemContentRect(const THtmlPaintItem& AItem) {
  const float s = std::max(0.0f, AItem.StrokeThickness);
  // Padding that is negative, infinite or not a number counts as 0, so it cannot push the content
  // outside the border or spoil the result.
  const auto p = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  // Each side is inset by its own border: a rule drawn on one side only moves no other side.
  const auto side = [&](THtmlBorderEdge AEdge) {
    if (!(s > 0) || (!AItem.StrokeEdges.Empty() && !AItem.StrokeEdges.Contains(AEdge))) return 0.0f;  // none: all
    // A side without a width of its own falls back to the common stroke thickness. With a stroke
    // of 2 on the bottom edge only and paddings of 10, a 100 high box at 0 has its content from 10
    // to 88.
    const float w = AItem.StrokeSides().Widths[static_cast<size_t>(AEdge)];
    return w > 0 ? p(w) : s;
  };
  return {AItem.Rect.Left + side(hbeLeft) + p(AItem.PaddingLeft), AItem.Rect.Top + side(hbeTop) + p(AItem.PaddingTop),
          AItem.Rect.Right - side(hbeRight) - p(AItem.PaddingRight),
          AItem.Rect.Bottom - side(hbeBottom) - p(AItem.PaddingBottom)};
}

THtmlLayoutFragmentKind FragmentKindForItem(const THtmlPaintItem& AItem) {
  switch (AItem.Kind) {
    case mpiImage: return mlfImage;
    case mpiTableRow:
    case mpiTableGroup: return mlfTableRow;
    case mpiContainer: return mlfContainer;
    default: return mlfBlock;
  }
}

bool ItemEstablishesStackingContext(const THtmlPaintItem& AItem) {
  // A z-index counts only on a positioned item; on a static one it is ignored here.
  if (AItem.PositionKind != mpStatic && AItem.ZIndex != 0) return true;
  if (AItem.Effects().IsolationIsolate || AItem.HasLocalClipRect || std::fabs(AItem.Opacity - 1) > 0.001f) return true;
  if (AItem.Effects().HasFilter &&
      (std::fabs(AItem.Effects().FilterBlurPx) > 0.01f || std::fabs(AItem.Effects().FilterBrightness - 1) > 0.001f ||
       std::fabs(AItem.Effects().FilterGrayscale) > 0.001f))
    return true;
  return AItem.Effects().HasTransform && html_scene_geometry::TransformChangesSomething(AItem);
}

bool ItemNeedsPaintLayer(const THtmlPaintItem& AItem) {
  // Clipping and nested HTML ask for a layer of their own even when the item forms no stacking
  // context.
  return ItemEstablishesStackingContext(AItem) || AItem.OverflowHidden || AItem.HasLocalClipRect ||
         (AItem.Kind == mpiContainer && !html_scene_geometry::IsBlankText(AItem.Nested().NestedHtml));
}

bool ItemNeedsLayoutObject(const THtmlPaintItem& AItem) {
  return ItemNeedsPaintLayer(AItem) || AItem.FloatKind != mfNone || AItem.Kind == mpiTableRow ||
         AItem.Kind == mpiTableGroup || AItem.Kind == mpiContainer;
}

THtmlPaintChunkKind PaintChunkKindForItem(const THtmlPaintItem& AItem) {
  // The order decides overlapping cases: a float that also forms a stacking context, by its
  // opacity for example, is reported as a stacking context.
  if (ItemEstablishesStackingContext(AItem)) return mpcStackingContext;
  if (AItem.FloatKind != mfNone) return mpcFloat;
  return AItem.PositionKind != mpStatic ? mpcPositioned : mpcNormalFlow;
}

THtmlStackingContextPhase StackingPhaseForChunk(const THtmlPaintChunk& AChunk) {
  // A negative z-index wins even for floats, but the float test comes before the positive one, so
  // a chunk of kind mpcFloat with a positive z-index still belongs to the float phase.
  if (AChunk.ZIndex < 0) return mscpNegativeZ;
  if (AChunk.Kind == mpcFloat) return mscpFloat;
  if (AChunk.ZIndex > 0) return mscpPositiveZ;
  return AChunk.PositionKind != mpStatic ? mscpPositionedAuto : mscpInFlow;
}

void AppendIndex(std::vector<int32_t>& AList, int32_t AValue) { AList.push_back(AValue); }

// Percentages refer to the rectangle's own size: 50 percent of a box 200 wide that starts at 30
// gives X = 130. Other values are distances from the top left corner.
TPointF TransformOriginPoint(const TRectF& ARect, bool AXIsPercent, bool AYIsPercent, float AOX, float AOY) {
  return {ARect.Left + (AXIsPercent ? ARect.Width() * AOX / 100 : AOX),
          ARect.Top + (AYIsPercent ? ARect.Height() * AOY / 100 : AOY)};
}

TMatrix SkewMatrix(float ASkewXDeg, float ASkewYDeg) {
  TMatrix m;
  // In the row-vector layout m21 carries y into x and m12 carries x into y, so the two skews land
  // in opposite corners of the matrix.
  if (std::fabs(ASkewXDeg) > 0.01f) m.m21 = static_cast<float>(std::tan(html_scene_geometry::Radians(ASkewXDeg)));
  if (std::fabs(ASkewYDeg) > 0.01f) m.m12 = static_cast<float>(std::tan(html_scene_geometry::Radians(ASkewYDeg)));
  return m;
}

// A factor near zero would flatten the box and leave a matrix without an inverse, so it is
// replaced by 1.
float NonZeroScale(float AScale) { return std::fabs(AScale) <= 0.001f ? 1 : AScale; }

TMatrix BuildItemTransformMatrix(const TRectF& ARect, bool AOriginXIsPercent, bool AOriginYIsPercent,
                                 float ATranslateX, float ATranslateY, float AScaleX, float AScaleY,
                                 float ARotationDeg, float AOriginX, float AOriginY, float ASkewXDeg, float ASkewYDeg) {
  TMatrix m;
  if (std::fabs(ATranslateX) > 0.01f || std::fabs(ATranslateY) > 0.01f)
    m = m * TMatrix::CreateTranslation(ATranslateX, ATranslateY);
  // A pure translation does not depend on the origin, so the origin need not be worked out.
  if (std::fabs(AScaleX - 1) <= 0.001f && std::fabs(AScaleY - 1) <= 0.001f && std::fabs(ARotationDeg) <= 0.01f &&
      std::fabs(ASkewXDeg) <= 0.01f && std::fabs(ASkewYDeg) <= 0.01f)
    return m;
  const TPointF o = TransformOriginPoint(ARect, AOriginXIsPercent, AOriginYIsPercent, AOriginX, AOriginY);
  // The origin is moved to 0, 0 before scaling, skewing and rotating and is moved back afterwards;
  // without this the box would turn about the scene's corner.
  return m * TMatrix::CreateTranslation(-o.X, -o.Y) * TMatrix::CreateScaling(NonZeroScale(AScaleX), NonZeroScale(AScaleY)) *
         SkewMatrix(ASkewXDeg, ASkewYDeg) *
         MatrixRotation(static_cast<float>(html_scene_geometry::Radians(ARotationDeg))) *
         TMatrix::CreateTranslation(o.X, o.Y);
}

bool IsIdentityMatrix(const TMatrix& M) {
  // The linear part has the tighter tolerance because it is multiplied by coordinates: an error of
  // 0.001 already shifts a point at 1000 by a whole pixel.
  return std::fabs(M.m11 - 1) <= 0.001f && std::fabs(M.m22 - 1) <= 0.001f && std::fabs(M.m12) <= 0.001f &&
         std::fabs(M.m21) <= 0.001f && std::fabs(M.m31) <= 0.01f && std::fabs(M.m32) <= 0.01f;
}

TMatrix InvertAffineMatrix(const TMatrix& M) {
  const double det = static_cast<double>(M.m11) * M.m22 - static_cast<double>(M.m12) * M.m21;
  // A matrix that flattens the plane cannot be inverted; the default matrix is returned then. The
  // negated test also catches a determinant that is not a number.
  if (!(std::fabs(det) > 0.000001)) return {};
  TMatrix r;
  r.m11 = static_cast<float>(M.m22 / det);
  r.m12 = static_cast<float>(-M.m12 / det);
  r.m21 = static_cast<float>(-M.m21 / det);
  r.m22 = static_cast<float>(M.m11 / det);
  // The inverse translation is the original one sent back through the inverted linear part. Double
  // precision limits the cancellation between the two products.
  r.m31 = static_cast<float>((static_cast<double>(M.m21) * M.m32 - static_cast<double>(M.m22) * M.m31) / det);
  r.m32 = static_cast<float>((static_cast<double>(M.m12) * M.m31 - static_cast<double>(M.m11) * M.m32) / det);
  return r;
}

// Lets a matrix built for a box at AAnchor act on the same box drawn at APoint. With the anchor at
// X = 100 and the point at 0, coordinates move right by 100, pass through M and move back by 100.
TMatrix RebaseMatrixOrigin(const TMatrix& M, TPointF AAnchor, TPointF APoint) {
  return TMatrix::CreateTranslation(AAnchor.X - APoint.X, AAnchor.Y - APoint.Y) * M *
         TMatrix::CreateTranslation(APoint.X - AAnchor.X, APoint.Y - AAnchor.Y);
}

TRectF TransformRectBounds(const TRectF& ARect, const TMatrix& M) {
  if (IsIdentityMatrix(M)) return ARect;
  // Rotation and negative scales can make any corner the outermost one, so all four are mapped and
  // the extremes taken.
  const TPointF p[4] = {M.Map(ARect.Left, ARect.Top), M.Map(ARect.Right, ARect.Top), M.Map(ARect.Left, ARect.Bottom),
                        M.Map(ARect.Right, ARect.Bottom)};
  TRectF r{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TPointF& q : p) {
    r.Left = std::min(r.Left, q.X);
    r.Top = std::min(r.Top, q.Y);
    r.Right = std::max(r.Right, q.X);
    r.Bottom = std::max(r.Bottom, q.Y);
  }
  return r;
}

TRectF TransformedLayerBounds(const TRectF& AAnchorRect, const TRectF& ARect, const TMatrix& M, float ABlur) {
  TRectF r = TransformRectBounds(ARect, RebaseMatrixOrigin(M, {AAnchorRect.Left, AAnchorRect.Top}, {ARect.Left, ARect.Top}));
  // The blur margin of twice the radius is added after the transform, so it is not scaled or
  // rotated with the layer. PaintItemVisualBounds uses the same factor.
  if (ABlur > 0.01f) r = {r.Left - 2 * ABlur, r.Top - 2 * ABlur, r.Right + 2 * ABlur, r.Bottom + 2 * ABlur};
  return r;
}

void DrawTransformedBitmap(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& AAnchorRect,
                           const TRectF& ADestination, bool AClipOn, const TRectF& AClip, const TMatrix& M,
                           float AOpacity) {
  // The negated comparisons also reject sizes that are not a number.
  if (!ACanvas || !ABitmap || ABitmap->IsEmpty() || !(ADestination.Width() > 0) || !(ADestination.Height() > 0)) return;
  const int32_t save = ACanvas->Save();
  // The clip is set before the matrix is multiplied in, so AClip is not transformed with the
  // bitmap. Save and Restore keep both from leaking into later drawing.
  if (AClipOn) ACanvas->IntersectClipRect(AClip);
  const TMatrix local =
      RebaseMatrixOrigin(M, {AAnchorRect.Left, AAnchorRect.Top}, {ADestination.Left, ADestination.Top});
  if (!IsIdentityMatrix(local)) ACanvas->MultiplyMatrix(local);
  const TRectF src{0, 0, static_cast<float>(ABitmap->Width()), static_cast<float>(ABitmap->Height())};
  ACanvas->DrawBitmap(*ABitmap, src, ADestination, AOpacity, true);
  ACanvas->Restore(save);
}

void DrawBitmapRegion(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& ABitmapBounds,
                      const TRectF& AVisibleRect, TPointF AOffset, bool AClipOn, const TRectF& AClip, float AOpacity) {
  if (!ACanvas || !ABitmap || ABitmap->IsEmpty() || !(ABitmapBounds.Width() > 0) || !(ABitmapBounds.Height() > 0))
    return;
  // The bounds, visible rectangle and clip are compared before AOffset is applied; the offset
  // moves only the destination and the canvas clip.
  TRectF part = IntersectSceneRects(ABitmapBounds, AVisibleRect);
  if (AClipOn) part = IntersectSceneRects(part, AClip);
  if (!(part.Width() > 0) || !(part.Height() > 0)) return;
  // The bitmap may hold more pixels than scene units. At 200 pixels for bounds 100 wide the factor
  // is 2, so a part from 25 to 75 reads pixels 50 to 150.
  const float sx = static_cast<float>(ABitmap->Width()) / ABitmapBounds.Width();
  const float sy = static_cast<float>(ABitmap->Height()) / ABitmapBounds.Height();
  const TRectF src{(part.Left - ABitmapBounds.Left) * sx, (part.Top - ABitmapBounds.Top) * sy,
                   (part.Right - ABitmapBounds.Left) * sx, (part.Bottom - ABitmapBounds.Top) * sy};
  const TRectF dst = OffsetSceneRect(part, AOffset);
  const int32_t save = ACanvas->Save();
  if (AClipOn) ACanvas->IntersectClipRect(OffsetSceneRect(AClip, AOffset));
  ACanvas->DrawBitmap(*ABitmap, src, dst, AOpacity, true);
  ACanvas->Restore(save);
}

namespace html_scene_geometry {

// Rounded averages (sum + n / 2) / n by a multiplication: with at most 25 values of 255 in a
// sum, ceil(2^32 / n) gives the exact quotient.
struct TAverage {
  // The count must not be zero. For n = 4 and a sum of 10, half is 2 and the result is 12 / 4 = 3,
  // so 2.5 rounds up.
  explicit TAverage(uint32_t n) : Half(n / 2), Inverse((uint64_t{1} << 32) / n + 1) {}
  uint8_t operator()(uint32_t sum) const { return static_cast<uint8_t>(((sum + Half) * Inverse) >> 32); }
  uint32_t Half;
  uint64_t Inverse;
};

// The box blur's horizontal pass: a running sum over the window, cut at the row's ends, so the
// cost does not grow with the radius.
void BlurRows(const uint8_t* ASrc, uint8_t* ADst, int32_t AWidth, int32_t AHeight, size_t AStride, int32_t ARadius) {
  for (int32_t y = 0; y < AHeight; ++y) {
    const uint8_t* s = ASrc + static_cast<size_t>(y) * AStride;
    uint8_t* d = ADst + static_cast<size_t>(y) * AStride;
    uint32_t sum[4] = {0, 0, 0, 0};
    // The window starts empty, so the first pixel fills it through the same loop that later
    // extends it.
    int32_t lo = 0, hi = -1;  // the window [lo, hi] in the sum
    for (int32_t x = 0; x < AWidth; ++x) {
      // Both ends only move forward. In a row of 5 with radius 2 the window is 0 to 2 at the first
      // pixel and 0 to 4 at the third.
      const int32_t wantLo = std::max(0, x - ARadius), wantHi = std::min(AWidth - 1, x + ARadius);
      for (; hi < wantHi; ++hi)
        for (int c = 0; c < 4; ++c) sum[c] += s[static_cast<size_t>(hi + 1) * 4 + c];
      for (; lo < wantLo; ++lo)
        for (int c = 0; c < 4; ++c) sum[c] -= s[static_cast<size_t>(lo) * 4 + c];
      // Dividing by the number of pixels really in the window keeps the ends of the row from
      // fading towards transparent.
      const TAverage average(static_cast<uint32_t>(hi - lo + 1));
      for (int c = 0; c < 4; ++c) d[static_cast<size_t>(x) * 4 + c] = average(sum[c]);
    }
  }
}

// The vertical pass, row by row with one running sum per column and channel, so memory is read
// in order.
void BlurColumns(const uint8_t* ASrc, uint8_t* ADst, int32_t AWidth, int32_t AHeight, size_t AStride,
                 int32_t ARadius) {
  // Covers the pixels only, not the padding a stride may add at the end of each row.
  const size_t bytes = static_cast<size_t>(AWidth) * 4;
  std::vector<uint32_t> sum(bytes, 0);
  int32_t lo = 0, hi = -1;
  for (int32_t y = 0; y < AHeight; ++y) {
    const int32_t wantLo = std::max(0, y - ARadius), wantHi = std::min(AHeight - 1, y + ARadius);
    // A row enters the sums once and leaves them at most once, so this pass, too, costs the same
    // for every radius.
    for (; hi < wantHi; ++hi) {
      const uint8_t* row = ASrc + static_cast<size_t>(hi + 1) * AStride;
      for (size_t i = 0; i < bytes; ++i) sum[i] += row[i];
    }
    for (; lo < wantLo; ++lo) {
      const uint8_t* row = ASrc + static_cast<size_t>(lo) * AStride;
      for (size_t i = 0; i < bytes; ++i) sum[i] -= row[i];
    }
    const TAverage average(static_cast<uint32_t>(hi - lo + 1));
    uint8_t* d = ADst + static_cast<size_t>(y) * AStride;
    for (size_t i = 0; i < bytes; ++i) d[i] = average(sum[i]);
  }
}

void BoxBlur(TBitmap& ABitmap, int32_t ARadius) {
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  uint8_t* px = ABitmap.Map();
  if (!px) return;
  const size_t stride = static_cast<size_t>(ABitmap.Stride());
  // The passes cannot work in place, because the running sums later subtract source values that
  // would already be overwritten. The rows go into the copy and the columns come back from it.
  std::vector<uint8_t> copy(stride * static_cast<size_t>(h));
  BlurRows(px, copy.data(), w, h, stride, ARadius);
  BlurColumns(copy.data(), px, w, h, stride, ARadius);
  ABitmap.Unmap();
}

// Greys first and brightens second, on straight colour, then multiplies the alpha back in. With
// alpha 128 a stored 64 becomes 128; brightness 2 caps it at 255, and it is stored as 128.
void ColorFilter(TBitmap& ABitmap, float ABrightness, float AGrayscale) {
  const float g = std::clamp(AGrayscale, 0.0f, 1.0f);
  const float b = std::clamp(ABrightness, 0.0f, 8.0f);
  // Straight colour of a premultiplied channel: c * 255 / alpha, by a table of 255 / alpha.
  float unpremultiply[256];
  unpremultiply[0] = 0;
  for (int a = 1; a < 256; ++a) unpremultiply[a] = 255.0f / static_cast<float>(a);
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  uint8_t* px = ABitmap.Map();
  if (!px) return;
  const size_t stride = static_cast<size_t>(ABitmap.Stride());
  // Values here are never negative: adding 0.5 and truncating rounds halves up.
  const auto round = [](float v) { return static_cast<int32_t>(v + 0.5f); };
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = px + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const uint32_t a = p[3];
      // A fully transparent pixel has no colour to recover, and its alpha stays as it is.
      if (a == 0) continue;
      float c[3];  // B, G, R straight
      for (int i = 0; i < 3; ++i)
        c[i] = a == 255 ? p[i] : static_cast<float>(std::min(255, round(p[i] * unpremultiply[a])));
      // The weights add up to 1, so a pixel that is already grey keeps its value. The channel
      // order is B, G, R, hence c[2] for red.
      const float lum = std::clamp(0.299f * c[2] + 0.587f * c[1] + 0.114f * c[0], 0.0f, 255.0f);
      for (int i = 0; i < 3; ++i) {
        const int32_t v = std::min(255, round((c[i] * (1 - g) + lum * g) * b));
        p[i] = static_cast<uint8_t>(a == 255 ? v : round(static_cast<float>(v * static_cast<int32_t>(a)) / 255.0f));
      }
    }
  }
  ABitmap.Unmap();
}

}  // namespace html_scene_geometry

void ApplyLayerFilters(TBitmap& ABitmap, float ABlur, float ABrightness, float AGrayscale) {
  if (ABitmap.IsEmpty()) return;
  if (ABlur > 0.01f) {
    // The cap of 12 keeps the window at 25 values, the limit TAverage relies on. A blur of 0.4
    // rounds to 0 and is skipped.
    const int32_t r = static_cast<int32_t>(std::clamp(std::round(static_cast<double>(ABlur)), 0.0, 12.0));
    if (r > 0) html_scene_geometry::BoxBlur(ABitmap, r);
  }
  // The colour step runs after the blur, so it works on the blurred pixels.
  if (std::fabs(ABrightness - 1) > 0.001f || AGrayscale > 0.001f)
    html_scene_geometry::ColorFilter(ABitmap, ABrightness, AGrayscale);
}

bool PointInRoundedRect(TPointF APoint, const TRectF& ARect, float ARadius) {
  const float x = APoint.X, y = APoint.Y;
  if (!(x >= ARect.Left && x <= ARect.Right && y >= ARect.Top && y <= ARect.Bottom)) return false;
  // The radius is at most half the shorter side, so opposite corners cannot overlap: a 100 by 40
  // box with radius 30 uses 20.
  const float r = std::min(std::max(0.0f, ARadius), std::min(ARect.Width(), ARect.Height()) / 2);
  if (r <= 0.01f) return true;
  // Outside the four corner squares the plain rectangle test is enough.
  if ((x >= ARect.Left + r && x <= ARect.Right - r) || (y >= ARect.Top + r && y <= ARect.Bottom - r)) return true;
  // Picks the centre of the nearest corner's circle. In the 100 by 40 box, the point 2, 2 is 18
  // from the centre 20, 20 on both axes; 648 exceeds 400, so it lies outside.
  const float cx = x < (ARect.Left + ARect.Right) / 2 ? ARect.Left + r : ARect.Right - r;
  const float cy = y < (ARect.Top + ARect.Bottom) / 2 ? ARect.Top + r : ARect.Bottom - r;
  const float dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

void ClipBitmapToRoundedRect(TBitmap& ABitmap, const TRectF& ARect, float ARadius) {
  if (ABitmap.IsEmpty()) return;
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  // An empty rectangle stands for the whole bitmap.
  const TRectF rect = ARect.IsEmpty() ? TRectF{0, 0, static_cast<float>(w), static_cast<float>(h)} : ARect;
  uint8_t* px = ABitmap.Map();
  if (!px) return;
  const size_t stride = static_cast<size_t>(ABitmap.Stride());
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * stride);
    for (int32_t x = 0; x < w; ++x)
      if (!PointInRoundedRect({x + 0.5f, y + 0.5f}, rect, ARadius)) row[x] = 0;
  }
  ABitmap.Unmap();
}

// Returns the lowest bottom reached by the visible items, following containers into their nested
// pages. AOffset carries the items from their own page into the outer one.
float MeasureSceneItemsHeight(const std::vector<THtmlPaintItem>& AItems, const THtmlNestedSceneItems& ANested,
                              TPointF AOffset, int32_t ADepth) {
  // Bounds the recursion through nested pages; anything deeper adds no height.
  if (ADepth > 40) return 0;
  float height = 0;
  for (const THtmlPaintItem& original : AItems) {
    if (original.VisibilityHidden) continue;
    // Only the box moves into the sum: the item is not copied with its tokens and cells.
    const bool moved = std::fabs(AOffset.X) > 0.001f || std::fabs(AOffset.Y) > 0.001f;
    const TRectF rect = moved ? OffsetSceneRect(original.Rect, AOffset) : original.Rect;
    const THtmlPaintItem& item = original;
    height = std::max(height, rect.Bottom);
    // These boxes end at their own bottom whatever they hold, so their nested content is not
    // measured.
    if (item.Kind != mpiContainer || item.OverflowHidden || item.Nested().HeldAtSetHeight ||
        html_scene_geometry::IsBlankText(item.Nested().NestedHtml))
      continue;
    // Floats the box hands on end at their own bottoms: its padding stays below its in-flow content.
    if (!item.Nested().HandedFloats.empty()) {
      for (const THtmlHandedFloat& f : item.Nested().HandedFloats) height = std::max(height, f.Rect.Bottom + AOffset.Y);
      continue;
    }
    // A recorded nested height spares building the nested page. A box at 100 with paddings of 10
    // and a nested height of 50 reaches 170.
    if (item.Nested().NestedVisualHeight > 0) {
      height = std::max(height, rect.Top + std::max(0.0f, item.PaddingTop) + item.Nested().NestedVisualHeight +
                                    std::max(0.0f, item.PaddingBottom));
      continue;
    }
    const TRectF content = moved ? OffsetSceneRect(PaintItemContentRect(item), AOffset) : PaintItemContentRect(item);
    // Without a callback or any content width only the box itself counts.
    if (content.Width() > 0 && ANested) {
      const std::vector<THtmlPaintItem> nested = ANested(item.Nested().NestedHtml, content.Width());
      // The nested items start from their own page's origin. The content corner already includes
      // AOffset, so it alone is passed on and the outer shift is not added twice.
      height = std::max(height, MeasureSceneItemsHeight(nested, ANested, {content.Left, content.Top}, ADepth + 1));
    }
  }
  return height;
}
