// Paint layers reach the canvas in one of three ways: rendered once into a bitmap of their own
// and composited on every paint, rendered into a bitmap of the band around the visible part (a
// tall layer that cannot be cached whole), or painted item by item straight onto the canvas.
// The layer bitmaps of a scene share one memory budget; past it, the bitmaps of layers outside
// the painted band go first, least recently painted first, and are rendered again when needed.
#pragma once

#include <cstdint>
#include <string>

#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"

class IHtmlViewerSceneHost;

inline constexpr int32_t kLayerBitmapMaxSide = 8192;
inline constexpr int64_t kLayerBitmapMaxArea = 8388608;  // 8192 x 1024
inline constexpr float kTallLayerMinHeight = 1024;
inline constexpr float kTallLayerViewportAllowance = 400;
inline constexpr float kLayerBandMinMargin = 256;
inline constexpr float kLayerBandMinHeight = 1536;
inline constexpr float kLayerContainTolerance = 0.5f;
// The bytes all layer bitmaps of one scene may hold together (4 bytes a pixel).
inline constexpr int64_t kLayerBitmapBudgetBytes = int64_t{256} * 1024 * 1024;
// The band the canvas paints beyond the visible area, and the smaller one while editing.
inline constexpr float kCanvasPaintBandMargin = 200;
inline constexpr float kCanvasEditablePaintBandMargin = 32;
// Group layers rendered into bitmaps inside one another; deeper groups are painted directly into
// the bitmap of the last one.
inline constexpr int32_t kLayerBitmapMaxNesting = 64;
// Group layers painted directly inside one another; deeper ones are not painted.
inline constexpr int32_t kLayerPaintMaxNesting = 512;
// Layers with at least this many items keep their items' bounds for painting bands.
inline constexpr size_t kLayerItemBoundsMinItems = 64;

// What the drawers read while a layer bitmap is drawn; the painter sets and restores it.
struct THtmlLayerPaintState {
  bool PaintingLayerBitmap = false;
  bool HasPaintVisibleRectOverride = false;
  TRectF PaintVisibleRectOverride;
};

// The viewport as the layer painter sees it.
class IHtmlLayerPaintHost {
 public:
  virtual ~IHtmlLayerPaintHost() = default;
  virtual float ViewportHeight() const = 0;
  virtual bool Editable() const = 0;
  virtual bool CaptureSnapshotMode() const = 0;
  virtual THtmlLayerPaintState& LayerPaintState() = 0;
  // The host of nested HTML drawn inside a layer bitmap (null: the context is left alone).
  virtual IHtmlViewerSceneHost* NestedSceneHost() = 0;
  virtual std::u16string EmbeddedStylesText() const = 0;
  // One item, already moved into canvas coordinates, through the drawer of its kind.
  virtual void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) = 0;
};

// The bitmap-memory bookkeeping of one scene's layers (the viewport owns it with the structure).
struct THtmlLayerBitmapCache {
  int64_t BudgetBytes = kLayerBitmapBudgetBytes;
  uint64_t Clock = 0;
  std::vector<uint64_t> LastPainted;  // per layer; resized to the layer count on use
  int64_t BitmapsCreated = 0;         // bitmaps made or redrawn, for tests and traces
  int64_t LayersRendered = 0;
};

class THtmlLayerPainter {
 public:
  THtmlLayerPainter(THtmlSceneStructure& AScene, IHtmlLayerPaintHost& AHost, THtmlLayerBitmapCache& ACache)
      : S(AScene), FHost(AHost), FCache(ACache) {}

  bool LayerNeedsBitmap(int32_t ALayerIndex) const;
  void EnsureLayerBitmap(int32_t ALayerIndex);
  bool EnsureLayerViewportBitmap(int32_t ALayerIndex, const TRectF& AVisibleRect);
  void PaintLayerDirect(int32_t ALayerIndex, TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset);
  void DrawPaintItem(TCanvas& ACanvas, const THtmlPaintItem& AItem) { FHost.DrawPaintItem(ACanvas, AItem); }

  // The top-level layers that reach the visible rectangle (document coordinates; AOffset maps to
  // the canvas): cached bitmap, band bitmap or direct painting, in layer order; without layers the
  // items themselves. A layer or item whose drawing fails is logged under "MAILHTML" and skipped.
  // Then the bitmap budget is enforced.
  void PaintSceneLayers(TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset);
  // Frees bitmaps of layers outside the band, least recently painted first, while the layers'
  // bitmaps hold more than the budget.
  void EnforceBitmapBudget(const TRectF& APaintedRect);
  int64_t LayerBitmapBytes() const;

  // The band a tall layer is rendered in for the visible rectangle.
  static TRectF LayerBand(const TRectF& ALayerBounds, const TRectF& AVisibleRect, float AViewportHeight);

 private:
  bool ValidLayer(int32_t L) const { return L >= 0 && static_cast<size_t>(L) < S.PaintLayers.size(); }
  // The held bounds of the layer's items while they hold for its items (null: measure them).
  const THtmlSceneStructure::TLayerItemBounds* HeldItemBounds(int32_t L) const;
  float TallThreshold() const;
  void Touch(int32_t L);
  bool LayerClip(const THtmlPaintLayer& ALayer, TRectF& AClip) const;
  void CompositeRootLayer(int32_t L, TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset);
  void EnsureLayerBitmapAt(int32_t L, int32_t ADepth);
  void RenderLayerBitmap(int32_t L, int32_t ADepth);
  // Frees the bitmaps of the layer and the layers drawn into it; they are rendered again when needed.
  void ReleaseLayerBitmaps(int32_t ALayerIndex);
  void PaintLayerDirectAt(int32_t L, TCanvas* ACanvas, const TRectF& AVisibleRect, TPointF AOffset, int32_t ADepth);
  // A plain top-level layer of the normal flow (no effects, not positioned) where an inline fill
  // reaches out of its line box or in from an earlier layer: the boxes of its blocks are painted
  // in a pass before the content of any layer (CSS 2.1 Appendix E), its bitmap holds the content.
  bool PaintsBoxesFirst(int32_t L) const;
  bool IsPlainFlowLayer(int32_t L) const;
  // Which layers paint their boxes first (held in the scene with the widened bounds).
  void TakeLayersPaintingBoxesFirst();
  // ADrawEach(AInPass) draws the items of layer L for which AInPass holds: in the first pass the
  // boxes, for a layer whose boxes came first its content, else its boxes and then its content.
  template <class TDrawEach>
  void DrawLayerItems(int32_t L, TDrawEach&& ADrawEach);

  THtmlSceneStructure& S;
  IHtmlLayerPaintHost& FHost;
  THtmlLayerBitmapCache& FCache;
  bool FBoxPass = false;
};
