/*
 * Paints a scene's layers onto a canvas, from cached bitmaps where that pays and item by item
 * where it does not. PaintSceneLayers drives it: it widens layers whose items have grown, draws
 * the boxes of certain plain layers first, then handles the top-level layers in order, and at the
 * end trims the bitmaps to a budget. A top-level layer goes through a full bitmap, a bitmap of the
 * band around the visible part, or direct drawing; group layers build theirs from their children.
 * The Dirty flag and the item generation decide what is drawn again, and the cache's clock decides
 * what is dropped first. Children have higher indexes than their parents, on which the recursion
 * relies.
 */
#include "htmlviewer/viewer/core/uHtmlViewerPaintLayers.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/scene/uHtmlViewerSceneGeometry.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerScenePositioned.h"
#include "htmlviewer/viewer/core/uHtmlViewerHost.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/viewer/core/uHtmlViewerItemDraw.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_paint_layers {

// Rounds up to whole pixels, at least 1: 10.2 gives 11, 0 gives 1. The negated test sends NaN to 1
// as well. The cap keeps the conversion to an integer in range for huge or infinite extents, and
// four times the limit is still refused by WithinBitmapLimits.
int32_t PixelSide(float AExtent) {
  if (!(AExtent > 1)) return 1;
  if (AExtent >= static_cast<float>(kLayerBitmapMaxSide) * 4) return kLayerBitmapMaxSide * 4;  // far past any limit
  return static_cast<int32_t>(std::ceil(AExtent));
}

// The whole pixels a layer bitmap covers. Bitmaps are composited nearest-pixel: one drawn into
// its fractional bounds is scaled by a fraction of a pixel and drops a row or column of what it
// holds, so each is rendered from and drawn back to this rect, one to one.
TRectF PixelAlignedRect(const TRectF& R) {
  // The sides are measured from the floored corner, so the far edge stays covered: 10.4 to 20.2
  // starts at 10, spans 10.2, rounds up to 11 and ends at 21.
  const float left = std::floor(R.Left), top = std::floor(R.Top);
  return {left, top, left + static_cast<float>(PixelSide(R.Right - left)),
          top + static_cast<float>(PixelSide(R.Bottom - top))};
}

bool WithinBitmapLimits(int32_t W, int32_t H) {
  // The product is taken in 64 bits, so large sides cannot overflow before they are compared with
  // the area limit.
  return W <= kLayerBitmapMaxSide && H <= kLayerBitmapMaxSide && int64_t{W} * H <= kLayerBitmapMaxArea;
}

int64_t BitmapBytes(const std::shared_ptr<TBitmap>& B) {
  // Counts 4 bytes a pixel; a layer without a bitmap costs 0. This is an estimate for the budget
  // and not a measured size.
  return B ? int64_t{B->Width()} * B->Height() * 4 : 0;
}

// Used for clips and intersections, where no overlap shows as a zero or negative side. NaN counts
// as not positive too.
bool PositiveSize(const TRectF& R) { return R.Width() > 0 && R.Height() > 0; }

// Puts back what the painter changed for a layer bitmap, exceptions included.
class TLayerBitmapScope {
 public:
  // FSaved copies the state before the body changes it; this depends on FState being declared
  // first, since members are initialised in that order. The nested layout context is set as well,
  // so that content drawn into the bitmap finds its host and style sheet.
  TLayerBitmapScope(IHtmlLayerPaintHost& AHost, bool AOverride, const TRectF& AOverrideRect)
      : FState(AHost.LayerPaintState()), FSaved(FState) {
    if (IHtmlViewerSceneHost* host = AHost.NestedSceneHost()) {
      FNested.SetHostViewport(host);
      FNested.SetEmbeddedStylesText(AHost.EmbeddedStylesText());
    }
    // The two uses exclude each other: a band bitmap tells the drawers which rectangle of the
    // canvas counts as visible, and a full layer bitmap just says that one is being painted.
    if (AOverride) {
      FState.HasPaintVisibleRectOverride = true;
      FState.PaintVisibleRectOverride = AOverrideRect;
    } else {
      FState.PaintingLayerBitmap = true;
    }
  }
  // Restores the whole state as it was, so scopes may nest, as they do when a group's bitmap has
  // its children's bitmaps drawn on the way.
  ~TLayerBitmapScope() { FState = FSaved; }
  TLayerBitmapScope(const TLayerBitmapScope&) = delete;
  TLayerBitmapScope& operator=(const TLayerBitmapScope&) = delete;

 private:
  THtmlLayerPaintState& FState;
  THtmlLayerPaintState FSaved;
  THtmlNestedLayoutScope FNested;
};

// Undoes clips and matrices on all ways out, early returns and exceptions included. It cannot be
// copied, as a second object would restore the same save again.
class TCanvasStateScope {
 public:
  explicit TCanvasStateScope(TCanvas& ACanvas) : FCanvas(ACanvas), FSave(ACanvas.Save()) {}
  ~TCanvasStateScope() { FCanvas.Restore(FSave); }
  TCanvasStateScope(const TCanvasStateScope&) = delete;
  TCanvasStateScope& operator=(const TCanvasStateScope&) = delete;

 private:
  TCanvas& FCanvas;
  int32_t FSave;
};

}  // namespace zef::html::detail_paint_layers

using namespace zef::html::detail_paint_layers;

const THtmlSceneStructure::TLayerItemBounds* THtmlLayerPainter::HeldItemBounds(int32_t L) const {
  // The bounds belong to one generation of the items. Once an item has changed they are stale, and
  // the caller then tests the items one by one.
  if (S.LayersWidenedAt != S.Items.Generation() || !ValidLayer(L)) return nullptr;
  // The binary search needs the list sorted by layer; PaintSceneLayers keeps it so by adding
  // entries in layer order. Not all layers have one.
  const auto it = std::lower_bound(S.LayerItemBounds.begin(), S.LayerItemBounds.end(), L,
                                   [](const THtmlSceneStructure::TLayerItemBounds& b, int32_t l) { return b.Layer < l; });
  if (it == S.LayerItemBounds.end() || it->Layer != L) return nullptr;
  const THtmlNgChildIndexes& items = S.PaintLayers[static_cast<size_t>(L)].ItemIndexes;
  // Bounds[k] belongs to ItemIndexes[k], so lists of different length must not be paired.
  return it->Bounds.size() == items.size() ? &*it : nullptr;
}

// The height past which a layer is tall: the viewport plus an allowance, but not below a fixed
// minimum.
float THtmlLayerPainter::TallThreshold() const {
  return std::max(kTallLayerMinHeight, std::ceil(FHost.ViewportHeight()) + kTallLayerViewportAllowance);
}

// L must be valid. The clock goes up with each use, so a higher stamp means used later. Layers
// without a stamp hold 0 and are the first that EnforceBitmapBudget drops.
void THtmlLayerPainter::Touch(int32_t L) {
  if (FCache.LastPainted.size() != S.PaintLayers.size()) FCache.LastPainted.resize(S.PaintLayers.size(), 0);
  FCache.LastPainted[static_cast<size_t>(L)] = ++FCache.Clock;
}

// True for a top-level layer of ordinary flow with nothing applied to it as a whole. Just such a
// layer can be drawn in two passes, boxes and then content, with other layers' drawing in between;
// an opacity or filter would have to cover both parts together.
bool THtmlLayerPainter::IsPlainFlowLayer(int32_t L) const {
  if (!ValidLayer(L)) return false;
  const THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
  if (layer.ParentLayerIndex >= 0 || layer.IsGroupLayer || layer.IsStackingContext || layer.HasRoundedClip ||
      !(layer.CompositeOpacity >= 1) || !IsIdentityMatrix(layer.RelativeTransformMatrix) || layer.LocalBlurPx > 0.01f ||
      std::fabs(layer.LocalBrightness - 1) > 0.001f || layer.LocalGrayscale > 0.001f)
    return false;
  if (layer.ChunkIndex < 0 || static_cast<size_t>(layer.ChunkIndex) >= S.PaintChunks.size()) return false;
  const THtmlPaintChunk& chunk = S.PaintChunks[static_cast<size_t>(layer.ChunkIndex)];
  return chunk.Kind == mpcNormalFlow && chunk.PositionKind == mpStatic && !chunk.IsStackingContext;
}

bool THtmlLayerPainter::PaintsBoxesFirst(int32_t L) const {
  // A missing or short table reads as "no", so a layer is drawn in one pass until
  // TakeLayersPaintingBoxesFirst has seen it.
  return L >= 0 && static_cast<size_t>(L) < S.LayerBoxesFirst.size() && S.LayerBoxesFirst[static_cast<size_t>(L)] != 0;
}

// Finds the layers to draw in two passes: those with an inline fill that reaches out of its block,
// and the later plain layers it reaches into. Needs the final layer bounds, so it runs after the
// widening in PaintSceneLayers.
void THtmlLayerPainter::TakeLayersPaintingBoxesFirst() {
  const size_t n = S.PaintLayers.size();
  std::vector<uint8_t> first(n, 0);
  // The inline fills that reach out of their block's box, with their layer.
  constexpr size_t kMostSpills = 256;
  std::vector<std::pair<TRectF, size_t>> spills;
  for (size_t l = 0; l < n && spills.size() < kMostSpills; ++l) {
    if (!IsPlainFlowLayer(static_cast<int32_t>(l))) continue;
    for (int32_t i : S.PaintLayers[l].ItemIndexes) {
      if (i < 0 || static_cast<size_t>(i) >= S.Items.size()) continue;
      const THtmlPaintItem& item = S.Items[static_cast<size_t>(i)];
      // Hidden overflow keeps the fill inside the block, so it cannot reach a neighbour.
      if (item.Kind != mpiText || item.OverflowHidden) continue;
      for (const THtmlTextLayoutToken& t : item.TextTokens) {
        const THtmlInlineBoxPaint& paint = t.Style().BoxPaint;
        if (t.Kind != mlrText || !(IsVisibleHtmlColor(t.Style().BackgroundColor) || paint.HasBorder())) continue;
        // With a block from 0 to 20 and a text token from 2 to 18 that has outsets of 6, the box
        // runs from -4 to 24 and counts as a spill. Outsets above 200 are cut to 200, so an
        // extreme value does not draw in distant layers.
        const TRectF box{t.Rect.Left, t.Rect.Top - std::min(paint.OutsetTop, 200.0f), t.Rect.Right,
                         t.Rect.Bottom + std::min(paint.OutsetBottom, 200.0f)};
        if (box.Top >= item.Rect.Top - 0.5f && box.Bottom <= item.Rect.Bottom + 0.5f) continue;
        spills.push_back({box, l});
        // The spilling layer is split as well. Its content then comes in the second pass, above
        // the boxes of the layers after it.
        first[l] = 1;
        if (spills.size() >= kMostSpills) break;
      }
    }
  }
  if (!spills.empty())
    for (size_t l = 0; l < n; ++l) {
      if (first[l] || !IsPlainFlowLayer(static_cast<int32_t>(l))) continue;
      // Looks at spills from earlier layers alone: a layer painted before the fill already lies
      // beneath it.
      for (const auto& [box, from] : spills)
        if (from < l && RectsIntersect(box, S.PaintLayers[l].Bounds)) {
          first[l] = 1;
          break;
        }
    }
  // A layer that changes sides draws its bitmap again: it holds the boxes or not.
  for (size_t l = 0; l < n; ++l)
    if ((l < S.LayerBoxesFirst.size() ? S.LayerBoxesFirst[l] : 0) != first[l]) S.PaintLayers[l].Dirty = true;
  S.LayerBoxesFirst = std::move(first);
}

template <class TDrawEach>
void THtmlLayerPainter::DrawLayerItems(int32_t L, TDrawEach&& ADrawEach) {
  // The one gate for drawing a layer's items, used for direct painting and for bitmaps alike. In
  // the box pass boxes are drawn; afterwards a split layer draws its content, and other layers
  // draw everything. ADrawEach gets the test to apply to each item, and the part scope stays in
  // force while it runs.
  if (FBoxPass) {
    const THtmlTextItemPartScope part(htipBox);
    ADrawEach([](const THtmlPaintItem& AItem) { return IsDrawnInBoxPass(AItem); });
  } else if (PaintsBoxesFirst(L)) {
    const THtmlTextItemPartScope part(htipContent);
    ADrawEach([](const THtmlPaintItem& AItem) { return IsDrawnInContentPass(AItem); });
  } else {
    ADrawEach([](const THtmlPaintItem&) { return true; });
  }
}

// Says whether a full bitmap of the layer is wanted and possible. The answer depends on the host's
// mode and viewport and not just on the layer, so it is asked again at each paint.
bool THtmlLayerPainter::LayerNeedsBitmap(int32_t ALayerIndex) const {
  if (!ValidLayer(ALayerIndex)) return false;
  const bool snapshot = FHost.CaptureSnapshotMode();
  // While the content can be edited, layers are drawn directly; a snapshot uses bitmaps
  // regardless.
  if (FHost.Editable() && !snapshot) return false;
  const THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
  const TRectF pixels = PixelAlignedRect(layer.Bounds);
  const auto w = static_cast<int32_t>(pixels.Width()), h = static_cast<int32_t>(pixels.Height());
  // A tall layer that is nothing but one container with nested HTML is left to the band bitmap or
  // direct drawing, which handle the part in view and not the whole height.
  if (!snapshot && static_cast<float>(h) > TallThreshold() && layer.ItemIndexes.size() == 1) {
    const int32_t item = layer.ItemIndexes.front();
    if (item >= 0 && static_cast<size_t>(item) < S.Items.size()) {
      const THtmlPaintItem& it = S.Items[static_cast<size_t>(item)];
      if (it.Kind == mpiContainer && !IsBlankViewerText(it.Nested().NestedHtml)) return false;
    }
  }
  return WithinBitmapLimits(w, h);
}

void THtmlLayerPainter::EnsureLayerBitmap(int32_t ALayerIndex) { EnsureLayerBitmapAt(ALayerIndex, 0); }

void THtmlLayerPainter::EnsureLayerBitmapAt(int32_t ALayerIndex, int32_t ADepth) {
  if (!ValidLayer(ALayerIndex)) return;
  // Children come after their group, so the recursion through groups ends.
  THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
  if (!LayerNeedsBitmap(ALayerIndex)) {
    // The layer may have had a bitmap under other conditions, such as a smaller size; it is let go
    // so that it is neither shown nor counted.
    layer.Bitmap.reset();
    return;
  }
  // The full bitmap covers all that the band did, so the band's memory is freed.
  layer.ViewportBitmap.reset();
  layer.ViewportBitmapBounds = {};
  const TRectF pixels = PixelAlignedRect(layer.Bounds);
  const auto w = static_cast<int32_t>(pixels.Width()), h = static_cast<int32_t>(pixels.Height());
  // A new bitmap is empty, so it must be marked for drawing even if the layer's content has not
  // changed. This also brings back bitmaps dropped for the budget.
  if (!layer.Bitmap || layer.Bitmap->Width() != w || layer.Bitmap->Height() != h) {
    layer.Bitmap = std::make_shared<TBitmap>(w, h);
    layer.Dirty = true;
  }
  if (layer.IsGroupLayer)
    for (int32_t c : layer.ChildLayerIndexes)
      if (ValidLayer(c) && c > ALayerIndex && S.PaintLayers[static_cast<size_t>(c)].Dirty) layer.Dirty = true;
  // Stamped before the early return, so that showing an unchanged bitmap counts as use and keeps
  // it from being dropped.
  Touch(ALayerIndex);
  if (!layer.Dirty) return;
  RenderLayerBitmap(ALayerIndex, ADepth);
}

void THtmlLayerPainter::RenderLayerBitmap(int32_t L, int32_t ADepth) {
  // The flag is cleared first: a drawer that fails leaves the layer as drawn so far, as a
  // canvas that could not begin does.
  S.PaintLayers[static_cast<size_t>(L)].Dirty = false;
  // Holding a shared pointer keeps the bitmap alive for the whole drawing, even if the layer lets
  // go of it meanwhile.
  std::shared_ptr<TBitmap> bitmap = S.PaintLayers[static_cast<size_t>(L)].Bitmap;
  if (!bitmap || bitmap->IsEmpty()) return;
  TLayerBitmapScope scope(FHost, false, {});
  ++FCache.BitmapsCreated;
  TCanvas& canvas = bitmap->Canvas();
  TCanvasStateScope state(canvas);
  canvas.Clear(0);
  const TRectF pixels = PixelAlignedRect(S.PaintLayers[static_cast<size_t>(L)].Bounds);
  // The corner of the layer's pixel rectangle lands on 0,0 of the bitmap; everything below is
  // shifted by the negative of it.
  const TPointF origin{pixels.Left, pixels.Top};
  if (S.PaintLayers[static_cast<size_t>(L)].IsGroupLayer) {
    const THtmlNgChildIndexes children = S.PaintLayers[static_cast<size_t>(L)].ChildLayerIndexes;
    for (int32_t c : children) {
      if (!ValidLayer(c) || c <= L) continue;
      // Past the nesting limit a child is drawn straight into this bitmap and gets none of its
      // own, which bounds the bitmaps alive along a deep chain.
      if (ADepth >= kLayerBitmapMaxNesting) {
        PaintLayerDirectAt(c, &canvas, S.PaintLayers[static_cast<size_t>(L)].Bounds, {-origin.X, -origin.Y}, ADepth);
        continue;
      }
      // The child's own bitmap is brought up to date first. Its state is read after the call,
      // since that may replace the bitmap or remove it.
      EnsureLayerBitmapAt(c, ADepth + 1);
      const THtmlPaintLayer& child = S.PaintLayers[static_cast<size_t>(c)];
      // Opacity is applied when the child's finished bitmap is put down, not while it is drawn, so
      // overlapping items inside the child do not show through one another.
      const float opacity = std::clamp(child.CompositeOpacity, 0.0f, 1.0f);
      if (!child.Bitmap || !(opacity > 0)) continue;
      const TRectF childPixels = PixelAlignedRect(child.Bounds);
      const TRectF dest = OffsetSceneRect(childPixels, {-origin.X, -origin.Y});
      TRectF clip;
      bool clipOn = false;
      // A clip matters just where it cuts into the child. It is moved into the bitmap's
      // coordinates, and one with no area hides the child altogether.
      if (TryGetClipNodeRect(S, child.ClipNodeIndex, clip) && !RectContainsRect(clip, child.Bounds, kLayerContainTolerance)) {
        clip = OffsetSceneRect(clip, {-origin.X, -origin.Y});
        if (!PositiveSize(clip)) continue;
        clipOn = true;
      } else if (!PositiveSize(TransformedLayerBounds(child.Bounds, dest, child.RelativeTransformMatrix, 0))) {
        continue;
      }
      DrawTransformedBitmap(&canvas, child.Bitmap.get(), childPixels, dest, clipOn, clip,
                            child.RelativeTransformMatrix, opacity);
    }
  } else {
    // Items are drawn as shifted copies; the scene's own items keep their page coordinates.
    DrawLayerItems(L, [&](auto&& AInPass) {
      for (int32_t i : S.PaintLayers[static_cast<size_t>(L)].ItemIndexes)
        if (i >= 0 && static_cast<size_t>(i) < S.Items.size() && AInPass(S.Items[static_cast<size_t>(i)]))
          FHost.DrawPaintItem(canvas, OffsetPaintItemCopy(S.Items[static_cast<size_t>(i)], {-origin.X, -origin.Y}));
    });
  }
  const THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
  // The corners are cut after all content is in, so that children are cut as well. With a clip the
  // rounding follows the clip rectangle, because the bitmap may reach beyond it.
  if (layer.HasRoundedClip && layer.CornerRadius > 0.01f) {
    const TRectF area = layer.HasClipRect
                            ? OffsetSceneRect(layer.ClipRect, {-origin.X, -origin.Y})
                            : TRectF{0, 0, static_cast<float>(bitmap->Width()), static_cast<float>(bitmap->Height())};
    ClipBitmapToRoundedRect(*bitmap, area, layer.CornerRadius);
  }
  // Filters come last and work on the composed picture, so a blur also softens the rounded edge.
  // The opacity is left to whoever composites this bitmap.
  ApplyLayerFilters(*bitmap, layer.LocalBlurPx, layer.LocalBrightness, layer.LocalGrayscale);
}

// Takes the visible part plus a margin above and below, held inside the layer. With a viewport of
// 800, and minimums below these values, the margin is 800 and the height 2400. In a layer from 0
// to 10000, a view at 3000 gives the band 2200 to 4600, and a view at 9200 gives 7600 to 10000.
TRectF THtmlLayerPainter::LayerBand(const TRectF& ALayerBounds, const TRectF& AVisibleRect, float AViewportHeight) {
  const float m = std::max(kLayerBandMinMargin, AViewportHeight);
  const float height = std::min(ALayerBounds.Height(), std::max(kLayerBandMinHeight, 3 * m));
  const float top = std::max(ALayerBounds.Top, std::min(AVisibleRect.Top - m, ALayerBounds.Bottom - height));
  return {ALayerBounds.Left, top, ALayerBounds.Right, top + height};
}

// Keeps a bitmap of the band around the view for a layer too tall for a full one, so that short
// scrolls just copy pixels. False tells the caller to paint the layer directly.
bool THtmlLayerPainter::EnsureLayerViewportBitmap(int32_t ALayerIndex, const TRectF& AVisibleRect) {
  if (!ValidLayer(ALayerIndex) || FHost.Editable() || FHost.CaptureSnapshotMode()) return false;
  THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
  const TRectF r = layer.Bounds;
  const float viewportHeight = FHost.ViewportHeight();
  // Limited to plain layers: a transform, filter or rounded clip applies to the layer as a whole
  // and cannot be worked out from a band of it. The negated height test also refuses NaN.
  if (!PositiveSize(r) || r.Width() > kLayerBitmapMaxSide ||
      !(r.Height() > std::max(kTallLayerMinHeight, viewportHeight + kTallLayerViewportAllowance)) ||
      !IsIdentityMatrix(layer.RelativeTransformMatrix) || layer.LocalBlurPx > 0.01f ||
      std::fabs(layer.LocalBrightness - 1) > 0.001f || layer.LocalGrayscale > 0.001f || layer.HasRoundedClip)
    return false;
  const TRectF visible = IntersectSceneRects(r, AVisibleRect);
  if (!PositiveSize(visible)) return false;
  // While the view stays inside the band and the layer is clean, nothing is drawn. The margins of
  // LayerBand are there to make this the usual case.
  if (layer.ViewportBitmap && !layer.Dirty &&
      RectContainsRect(layer.ViewportBitmapBounds, visible, kLayerContainTolerance)) {
    Touch(ALayerIndex);
    return true;
  }
  const TRectF band = PixelAlignedRect(LayerBand(r, AVisibleRect, viewportHeight));
  const int32_t w = PixelSide(band.Width()), h = PixelSide(band.Height());
  if (!WithinBitmapLimits(w, h)) return false;
  if (!layer.ViewportBitmap || layer.ViewportBitmap->Width() != w || layer.ViewportBitmap->Height() != h)
    layer.ViewportBitmap = std::make_shared<TBitmap>(w, h);
  // Bounds and flag are set before the drawing, so a drawer that fails leaves the band as drawn so
  // far and it is not tried again at each paint.
  layer.ViewportBitmapBounds = band;
  layer.Dirty = false;
  Touch(ALayerIndex);
  std::shared_ptr<TBitmap> bitmap = layer.ViewportBitmap;
  if (bitmap->IsEmpty()) return true;
  // The canvas starts at the band's corner, so the visible rectangle for the drawers runs from 0,0
  // to the band's size and not in page coordinates.
  TLayerBitmapScope scope(FHost, true, TRectF{0, 0, band.Width(), band.Height()});
  ++FCache.BitmapsCreated;
  TCanvas& canvas = bitmap->Canvas();
  TCanvasStateScope state(canvas);
  canvas.Clear(0);
  PaintLayerDirect(ALayerIndex, &canvas, band, {-band.Left, -band.Top});
  return true;
}

void THtmlLayerPainter::PaintLayerDirect(int32_t ALayerIndex, TCanvas* ACanvas, const TRectF& AVisibleRect,
                                         TPointF AOffset) {
  PaintLayerDirectAt(ALayerIndex, ACanvas, AVisibleRect, AOffset, 0);
}

// Draws a layer without a bitmap of its own. AVisibleRect is in page coordinates and AOffset leads
// from there to the canvas. The depth limit bounds the recursion through groups.
void THtmlLayerPainter::PaintLayerDirectAt(int32_t ALayerIndex, TCanvas* ACanvas, const TRectF& AVisibleRect,
                                           TPointF AOffset, int32_t ADepth) {
  if (!ACanvas || !ValidLayer(ALayerIndex) || ADepth > kLayerPaintMaxNesting) return;
  const THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(ALayerIndex)];
  if (!(layer.CompositeOpacity > 0)) return;
  // Covers the layer both where it was laid out and where its matrix and blur put it, so one moved
  // into view is not skipped.
  const TRectF reach = UnionSceneRects(
      layer.Bounds, TransformedLayerBounds(layer.Bounds, layer.Bounds, layer.RelativeTransformMatrix, layer.LocalBlurPx));
  if (!RectsIntersect(reach, AVisibleRect)) return;
  TCanvasStateScope state(*ACanvas);
  TRectF clip;
  // The clip is set before the matrix, as it is given in page coordinates and must not move with
  // the layer's own transform.
  if (TryGetClipNodeRect(S, layer.ClipNodeIndex, clip) && !RectContainsRect(clip, layer.Bounds, kLayerContainTolerance)) {
    if (!PositiveSize(clip)) return;
    ACanvas->IntersectClipRect(OffsetSceneRect(clip, AOffset));
  }
  const TPointF anchor{layer.Bounds.Left, layer.Bounds.Top};
  // The matrix belongs to the layer's place on the page, while the drawing happens AOffset away,
  // so its origin is moved along; otherwise a scale or rotation would turn about the wrong point.
  const TMatrix local =
      RebaseMatrixOrigin(layer.RelativeTransformMatrix, anchor, {anchor.X + AOffset.X, anchor.Y + AOffset.Y});
  if (!IsIdentityMatrix(local)) ACanvas->MultiplyMatrix(local);
  if (layer.IsGroupLayer) {
    const THtmlNgChildIndexes children = layer.ChildLayerIndexes;
    for (int32_t c : children)
      if (c > ALayerIndex) PaintLayerDirectAt(c, ACanvas, AVisibleRect, AOffset, ADepth + 1);
    return;
  }
  const THtmlSceneStructure::TLayerItemBounds* held = HeldItemBounds(ALayerIndex);
  if (held) {
    // Items before the first that reaches down to the rectangle, and from the first after which
    // all start below it, cannot meet it; the rest are tested as one by one.
    const auto& up = held->MostBottomUpTo;
    const auto& from = held->LeastTopFrom;
    // Both lists only rise, so they can be searched. For items at 0-20, 30-50, 40-45 and 60-90 the
    // bottoms are 20, 50, 50, 90 and the tops 0, 30, 40, 60. A view from 45 to 55 gives first = 1
    // and end = 3, so the second and third items are tested.
    const size_t first = static_cast<size_t>(std::lower_bound(up.begin(), up.end(), AVisibleRect.Top) - up.begin());
    const size_t end = static_cast<size_t>(
        std::upper_bound(from.begin(), from.end(), AVisibleRect.Bottom) - from.begin());
    DrawLayerItems(ALayerIndex, [&](auto&& AInPass) {
      for (size_t k = first; k < end; ++k) {
        // The index needs no check: PaintSceneLayers keeps no bounds for a layer with an invalid
        // item index.
        const THtmlPaintItem& item = S.Items[static_cast<size_t>(layer.ItemIndexes[k])];
        if (RectsIntersect(held->Bounds[k], AVisibleRect) && AInPass(item))
          FHost.DrawPaintItem(*ACanvas, OffsetPaintItemCopy(item, AOffset));
      }
    });
    return;
  }
  DrawLayerItems(ALayerIndex, [&](auto&& AInPass) {
    for (int32_t i : layer.ItemIndexes) {
      if (i < 0 || static_cast<size_t>(i) >= S.Items.size()) continue;
      const THtmlPaintItem& item = S.Items[static_cast<size_t>(i)];
      // The pass test goes first, as it can spare the working out of the bounds.
      if (AInPass(item) && RectsIntersect(PaintItemVisualBounds(item), AVisibleRect))
        FHost.DrawPaintItem(*ACanvas, OffsetPaintItemCopy(item, AOffset));
    }
  });
}

// True when the clip cuts into the layer. AClip is in page coordinates, and may have no area,
// which callers must test before drawing.
bool THtmlLayerPainter::LayerClip(const THtmlPaintLayer& ALayer, TRectF& AClip) const {
  return TryGetClipNodeRect(S, ALayer.ClipNodeIndex, AClip) &&
         !RectContainsRect(AClip, ALayer.Bounds, kLayerContainTolerance);
}

void THtmlLayerPainter::CompositeRootLayer(int32_t L, TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset) {
  EnsureLayerBitmap(L);
  const THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
  const float opacity = std::clamp(layer.CompositeOpacity, 0.0f, 1.0f);
  // The layer may have no bitmap after the call above; then nothing is painted here.
  if (!layer.Bitmap || !(opacity > 0)) return;
  TRectF clip;
  const bool clipOn = LayerClip(layer, clip);
  if (clipOn && !PositiveSize(clip)) return;
  const float tall = std::max(kTallLayerMinHeight, FHost.ViewportHeight() + kTallLayerViewportAllowance);
  const TRectF pixels = PixelAlignedRect(layer.Bounds);
  // A tall layer without a transform copies just its visible part. That call takes page
  // coordinates with the offset beside them, while the other takes rectangles already shifted, so
  // the clip is passed in two forms.
  if (!FHost.CaptureSnapshotMode() && IsIdentityMatrix(layer.RelativeTransformMatrix) && layer.Bounds.Height() > tall)
    DrawBitmapRegion(ACanvas, layer.Bitmap.get(), pixels, AVisibleRect, AOffset, clipOn, clip, opacity);
  else
    DrawTransformedBitmap(ACanvas, layer.Bitmap.get(), pixels, OffsetSceneRect(pixels, AOffset), clipOn,
                          OffsetSceneRect(clip, AOffset), layer.RelativeTransformMatrix, opacity);
}

void THtmlLayerPainter::PaintSceneLayers(TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset) {
  if (!ACanvas) return;
  // Drawers size a picture that will not load by its alternative text, and cells by the
  // document's style sheet, as the build laid them out.
  THtmlNestedLayoutScope images;
  // If a host is already set on this thread, this scene is being painted inside another, and the
  // outer one's viewport and styles stay in force.
  if (IHtmlViewerSceneHost* host = FHost.NestedSceneHost(); host && !NestedLayoutContext().HostViewport) {
    images.SetHostViewport(host);
    images.SetEmbeddedStylesText(FHost.EmbeddedStylesText());
  }
  if (const IHtmlViewerServicesHost* services = ViewerServicesOf(FHost.NestedSceneHost())) {
    images.SetRemoteImagesBlocked(!services->AllowRemoteImages());
    images.SetQuirksMode(services->DocumentQuirksMode());
    images.SetLimitedQuirksMode(services->DocumentLimitedQuirksMode());
  }
  // Without layers the items are drawn in list order, each guarded on its own, so that one failing
  // drawer does not lose the rest.
  if (S.PaintLayers.empty()) {
    for (size_t i = 0; i < S.Items.size(); ++i) {
      if (!RectsIntersect(PaintItemVisualBounds(S.Items[i]), AVisibleRect)) continue;
      try {
        FHost.DrawPaintItem(*ACanvas, OffsetPaintItemCopy(S.Items[i], AOffset));
      } catch (const std::exception& e) {
        ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("paint fallback item failed idx=%d kind=%d err=%s: %s",
                                                     {static_cast<int32_t>(i), static_cast<int32_t>(S.Items[i].Kind),
                                                      std::string("exception"), std::string(e.what())})));
      }
    }
    return;
  }
  // Items that grew since the pass (images arriving) widen their layer; unchanged items need no
  // second look (a tall page is painted in many bands).
  if (S.LayersWidenedAt != S.Items.Generation()) {
    S.LayerItemBounds.clear();
    // A cell's content that does not fit its column paints past the table (overflow is visible),
    // and so does a box's nested content: the layer of a table or box reaches the page's right
    // edge, or its bitmap would cut that content off.
    float pageRight = AVisibleRect.Right;
    // Non-finite bounds are passed over, as a single infinite layer would stretch all table and
    // box layers without end.
    for (const THtmlPaintLayer& layer : S.PaintLayers)
      if (layer.ParentLayerIndex < 0 && std::isfinite(layer.Bounds.Right)) pageRight = std::max(pageRight, layer.Bounds.Right);
    for (size_t l = 0; l < S.PaintLayers.size(); ++l) {
      THtmlPaintLayer& layer = S.PaintLayers[l];
      // Limited to top-level chunk layers. Child layers keep the bounds that the structure pass
      // gave them.
      if (layer.ParentLayerIndex >= 0 || layer.IsGroupLayer) continue;
      THtmlSceneStructure::TLayerItemBounds held;
      const bool holds = layer.ItemIndexes.size() >= kLayerItemBoundsMinItems;
      if (holds) held.Bounds.reserve(layer.ItemIndexes.size());
      bool finite = true;
      for (int32_t item : layer.ItemIndexes) {
        // The held bounds must match ItemIndexes position by position. A skipped item would break
        // that, so the layer then gets none.
        if (item < 0 || static_cast<size_t>(item) >= S.Items.size()) {
          finite = false;
          continue;
        }
        const THtmlPaintItem& painted = S.Items[static_cast<size_t>(item)];
        TRectF visual = PaintItemVisualBounds(painted);
        if ((painted.Kind == mpiTableRow || painted.Kind == mpiTableGroup || painted.Kind == mpiContainer) &&
            !painted.OverflowHidden && std::isfinite(pageRight))
          visual.Right = std::max(visual.Right, pageRight);
        if (holds) {
          // An infinite or NaN edge would spoil the order that the binary searches depend on.
          finite = finite && std::isfinite(visual.Top) && std::isfinite(visual.Bottom);
          held.Bounds.push_back(visual);
        }
        if (RectContainsRect(layer.Bounds, visual, kLayerContainTolerance)) continue;
        // Bounds grow and do not shrink here. The layer is redrawn because its bitmap no longer
        // covers the new area.
        layer.Bounds = UnionSceneRects(layer.Bounds, visual);
        layer.Dirty = true;
      }
      if (!holds || !finite) continue;
      const size_t n = held.Bounds.size();
      held.Layer = static_cast<int32_t>(l);
      // For each position the lowest bottom so far, and the highest top from there on.
      // PaintLayerDirectAt uses the two to leave out items at both ends.
      held.MostBottomUpTo.resize(n);
      held.LeastTopFrom.resize(n);
      for (size_t i = 0; i < n; ++i)
        held.MostBottomUpTo[i] = i ? std::max(held.MostBottomUpTo[i - 1], held.Bounds[i].Bottom) : held.Bounds[i].Bottom;
      for (size_t i = n; i-- > 0;)
        held.LeastTopFrom[i] = i + 1 < n ? std::min(held.LeastTopFrom[i + 1], held.Bounds[i].Top) : held.Bounds[i].Top;
      // Added in rising layer order, which the search in HeldItemBounds needs.
      S.LayerItemBounds.push_back(std::move(held));
    }
    // Needs the widened bounds, so it comes after the loop. The generation is noted last, when all
    // that depends on it is in place.
    TakeLayersPaintingBoxesFirst();
    S.LayersWidenedAt = S.Items.Generation();
  }
  // The boxes of the plain layers first: a later block's background stays below an earlier
  // line's inline fill that reaches into it.
  FBoxPass = true;
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) {
    const auto L = static_cast<int32_t>(i);
    if (!PaintsBoxesFirst(L) || !RectsIntersect(S.PaintLayers[i].Bounds, AVisibleRect)) continue;
    ++FCache.LayersRendered;
    try {
      // Drawn directly even if the layer has a bitmap, since that bitmap holds its content without
      // the boxes.
      PaintLayerDirect(L, ACanvas, AVisibleRect, AOffset);
    } catch (const std::exception& e) {
      ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("paint layer boxes failed idx=%d err=%s", {L, std::string(e.what())})));
    }
  }
  FBoxPass = false;
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) {
    const auto L = static_cast<int32_t>(i);
    THtmlPaintLayer& layer = S.PaintLayers[i];
    // Child layers are reached through their group, and painting them here too would show them
    // twice.
    if (layer.ParentLayerIndex >= 0) continue;
    const TRectF reach = UnionSceneRects(
        layer.Bounds, TransformedLayerBounds(layer.Bounds, layer.Bounds, layer.RelativeTransformMatrix, layer.LocalBlurPx));
    if (!RectsIntersect(reach, AVisibleRect)) continue;
    ++FCache.LayersRendered;
    if (LayerNeedsBitmap(L)) {
      try {
        CompositeRootLayer(L, ACanvas, AVisibleRect, AOffset);
      } catch (const std::exception& e) {
        ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("paint layer composite failed idx=%d chunk=%d err=%s: %s",
                                                     {L, layer.ChunkIndex, std::string("exception"),
                                                      std::string(e.what())})));
      }
      // A snapshot paints the page once, top to bottom (in bands when it is tall): a layer that
      // ends in this band is not needed again, and the bitmaps of all layers of a long page would
      // cost as much as its picture.
      if (FHost.CaptureSnapshotMode() && !(reach.Bottom > AVisibleRect.Bottom)) ReleaseLayerBitmaps(L);
      continue;
    }
    try {
      if (EnsureLayerViewportBitmap(L, AVisibleRect) && S.PaintLayers[i].ViewportBitmap) {
        const THtmlPaintLayer& banded = S.PaintLayers[i];
        TRectF clip;
        const bool clipOn = LayerClip(banded, clip);
        // A clip with no area hides the whole layer, so it is not painted directly instead.
        if (clipOn && !PositiveSize(clip)) continue;
        // The whole band is handed over, margins included; the layer's opacity is applied at this
        // point and not in the band.
        DrawBitmapRegion(ACanvas, banded.ViewportBitmap.get(), banded.ViewportBitmapBounds,
                         banded.ViewportBitmapBounds, AOffset, clipOn, clip,
                         std::clamp(banded.CompositeOpacity, 0.0f, 1.0f));
      } else {
        PaintLayerDirect(L, ACanvas, AVisibleRect, AOffset);
      }
    } catch (const std::exception& e) {
      ComponentLog(u"MAILHTML", Utf8ToUtf16(Format("direct paint layer failed idx=%d chunk=%d err=%s: %s",
                                                   {L, layer.ChunkIndex, std::string("exception"),
                                                    std::string(e.what())})));
    }
  }
  // After the painting, so that the layers just shown have fresh stamps and the sum includes new
  // bitmaps.
  EnforceBitmapBudget(AVisibleRect);
}

// Frees a layer's bitmaps and, for a group, those of the layers below it. A layer that holds none
// ends its branch. The flag is set so that a later paint draws the layer again, and children at or
// below their parent's index are skipped, so the list runs empty.
void THtmlLayerPainter::ReleaseLayerBitmaps(int32_t ALayerIndex) {
  std::vector<int32_t> pending{ALayerIndex};
  while (!pending.empty()) {
    const int32_t L = pending.back();
    pending.pop_back();
    THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
    if (!layer.Bitmap && !layer.ViewportBitmap) continue;
    layer.Bitmap.reset();
    layer.ViewportBitmap.reset();
    layer.ViewportBitmapBounds = {};
    layer.Dirty = true;
    if (layer.IsGroupLayer)
      for (int32_t c : layer.ChildLayerIndexes)
        if (ValidLayer(c) && c > L) pending.push_back(c);
  }
}

int64_t THtmlLayerPainter::LayerBitmapBytes() const {
  int64_t total = 0;
  for (const THtmlPaintLayer& layer : S.PaintLayers) total += BitmapBytes(layer.Bitmap) + BitmapBytes(layer.ViewportBitmap);
  return total;
}

// Drops the bitmaps used longest ago until the sum fits the budget. Layers that meet the painted
// rectangle are spared, so the sum can stay above the budget while a costly view is shown.
void THtmlLayerPainter::EnforceBitmapBudget(const TRectF& APaintedRect) {
  int64_t total = LayerBitmapBytes();
  if (total <= FCache.BudgetBytes) return;
  // The table must cover all layers before the sort below reads it; new entries count as unused.
  if (FCache.LastPainted.size() != S.PaintLayers.size()) FCache.LastPainted.resize(S.PaintLayers.size(), 0);
  std::vector<int32_t> candidates;
  for (size_t i = 0; i < S.PaintLayers.size(); ++i) {
    const THtmlPaintLayer& layer = S.PaintLayers[i];
    if ((layer.Bitmap || layer.ViewportBitmap) && !RectsIntersect(layer.Bounds, APaintedRect))
      candidates.push_back(static_cast<int32_t>(i));
  }
  std::sort(candidates.begin(), candidates.end(), [this](int32_t a, int32_t b) {
    return FCache.LastPainted[static_cast<size_t>(a)] < FCache.LastPainted[static_cast<size_t>(b)];
  });
  for (int32_t L : candidates) {
    if (total <= FCache.BudgetBytes) break;
    THtmlPaintLayer& layer = S.PaintLayers[static_cast<size_t>(L)];
    // The size is taken off the sum before the bitmaps go, as afterwards it would count as 0.
    total -= BitmapBytes(layer.Bitmap) + BitmapBytes(layer.ViewportBitmap);
    layer.Bitmap.reset();
    layer.ViewportBitmap.reset();
    layer.ViewportBitmapBounds = {};
    // A missing bitmap is made and drawn again when the layer is painted; a group that already
    // holds the layer's pixels need not redraw.
  }
}
