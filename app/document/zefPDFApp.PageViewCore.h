// The parts of the page view that need no window: page layout and hit tests, the page image
// cache with its tiles, the render hold, text selection over a page's characters, search hit
// stepping, and painting onto a TCanvas. The control (zefPDFApp.PageView) wires them to Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

enum TzpZoomMode : uint8_t { zmCustom = 0, zmFitWidth, zmFitPage };

struct TzpPageInfo {
  TRectF Rect;    // content pixels
  TpdfMatrix M;   // PDF space to page-local pixels
  TpdfMatrix Inv;
};

struct TzpSearchHit {
  int32_t PageIndex = -1;
  std::vector<TpdfQuad> Quads;
};

struct TzpTextSel {
  int32_t PageIndex = -1;
  int32_t A = 0, B = 0;
};

// Layout: gap above, between and beside the rows, in pixels; the fit gap between two pages in points.
inline constexpr float kZpGap = 12;
inline constexpr double kZpFitGapPt = 9;
inline constexpr double kZpMinZoom = 0.1, kZpMaxZoom = 8.0;
inline constexpr double kZpPixelsPerPoint = 4.0 / 3.0;

struct TzpLayoutParams {
  int32_t PageCount = 0;
  float BoxWidth = 0, BoxHeight = 0;  // the paint box
  TzpZoomMode Mode = zmFitWidth;
  double Zoom = 1;
  int32_t Rotation = 0;
  bool TwoPage = false, Cover = false;
  int32_t CurrentPage = 0;
};

struct TzpLayout {
  std::vector<TzpPageInfo> Pages;
  float ContentWidth = 0, ContentHeight = 0;
  double Zoom = 1;  // after fitting
};

// The page's own view size in points (CropBox with the page's Rotate), before the view rotation.
using TzpPageSizeFunc = std::function<void(int32_t APage, double& AWidth, double& AHeight)>;
// The page matrix at a view scale (pixels per point) and the CropBox it maps.
using TzpPageGeometryFunc = std::function<void(int32_t APage, double AViewScale, TpdfMatrix& AM, TpdfRect& ACrop)>;

// The layout key: a new layout is made only when it changes.
std::string ZpLayoutKey(int32_t AVersion, const TzpLayoutParams& AParams);
TzpLayout ZpLayoutPages(const TzpLayoutParams& AParams, const TzpPageSizeFunc& ASize,
                        const TzpPageGeometryFunc& AGeometry);

TpdfRect ZpPdfRectOf(const TpdfPoint& P1, const TpdfPoint& P2);
TPointF ZpPdfToContent(const TzpPageInfo& AInfo, const TpdfPoint& P);
TpdfPoint ZpContentToPdf(const TzpPageInfo& AInfo, const TPointF& Q);
TRectF ZpPdfRectToContent(const TzpPageInfo& AInfo, const TpdfRect& R);
// First page containing P; with ANearest the vertically nearest (earlier on ties); else -1.
int32_t ZpPageAt(const std::vector<TzpPageInfo>& APages, TPointF P, bool ANearest);
// Pages intersecting the viewport (content coordinates), ascending.
std::vector<int32_t> ZpVisiblePages(const std::vector<TzpPageInfo>& APages, const TRectF& AViewport);
// The candidate whose rectangle's centre lies vertically nearest ACentreY (earlier on ties); -1 when none.
int32_t ZpNearestToCentre(const std::vector<TzpPageInfo>& APages, const std::vector<int32_t>& ACandidates,
                          float ACentreY);

// Render hold: zoom and resize steps hold rendering 180 ms after the last step, never past 600 ms.
inline constexpr uint64_t kZpHoldMs = 180;
inline constexpr uint64_t kZpHoldLimitMs = 600;
struct TzpRenderHold {
  uint64_t Until = 0;
  uint64_t Since = 0;
  void Hold(uint64_t ANow);
  bool Holding(uint64_t ANow) const;
};

// A page image at zoom 8 on a screen of scale 2 would need about 0.9 GB and pass cairo's
// 32,767-pixel limit, so larger pages keep one image of at most this many pixels as a backdrop
// and render only their visible tiles at the full scale.
inline constexpr double kZpMaxPageImagePixels = 16.0 * 1024 * 1024;
inline constexpr int32_t kZpTileSize = 512;
// Above this many bytes of images the pages farthest from the viewport go first.
inline constexpr int64_t kZpCacheBudgetBytes = 512LL * 1024 * 1024;

struct TzpCacheEntry {
  ISkImage Image;          // whole page, or the backdrop of a tiled page; nullptr after a failure
  float Scale = 0;         // device pixels per point the entry stands for
  int32_t Version = -1;
  bool Failed = false;     // rendering raised: shown as the white sheet until scale or version change
  bool Tiled = false;
  int32_t PixelWidth = 0, PixelHeight = 0;  // the whole page at Scale
  std::map<std::pair<int32_t, int32_t>, ISkImage> Tiles;  // (column, row) at Scale
};

// The device-pixel size of a page image at a scale, as the renderer makes it.
using TzpPixelSizeFunc = std::function<void(int32_t APage, double AScale, int32_t& AWidth, int32_t& AHeight)>;
using TzpRenderWholeFunc = std::function<ISkImage(int32_t APage, double AScale)>;
using TzpRenderRectFunc = std::function<ISkImage(int32_t APage, double AScale, const TRect& ARect)>;

class TzpPageCache {
 public:
  // AVisible: the page's visible part in device pixels of the page image at AScale (empty when
  // unknown: then a tiled page counts as current once its backdrop is there).
  bool NeedsRender(int32_t APage, int32_t AVersion, double AScale, const TRect& AVisible) const;
  // One render step for the page: the whole image, the backdrop, or the missing visible tile
  // nearest the centre of AVisible. A raising renderer leaves a failed entry.
  void RenderStep(int32_t APage, int32_t AVersion, double AScale, const TRect& AVisible, int32_t AWidth,
                  int32_t AHeight, const TzpRenderWholeFunc& AWhole, const TzpRenderRectFunc& ARect);
  const TzpCacheEntry* Find(int32_t APage) const;
  void Clear() { FEntries.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  std::vector<int32_t> Pages() const;
  int64_t Bytes() const;
  int64_t Budget() const { return FBudget; }
  void SetBudget(int64_t ABytes) { FBudget = ABytes; }
  // At rest: keeps the visible pages and three on each side; tiles outside AVisibleTiles go.
  void Evict(const std::vector<int32_t>& AVisible, const std::map<int32_t, TRect>& AVisibleRects);
  // Drops the pages farthest from the visible ones, then hidden tiles, until within the budget.
  void EnforceBudget(const std::vector<int32_t>& AVisible, const std::map<int32_t, TRect>& AVisibleRects);

 private:
  std::map<int32_t, TzpCacheEntry> FEntries;
  int64_t FBudget = kZpCacheBudgetBytes;
};

// The tiles a rectangle of device pixels touches, as (column, row).
std::vector<std::pair<int32_t, int32_t>> ZpTilesIn(const TRect& AVisible, int32_t AWidth, int32_t AHeight);
TRect ZpTileRect(int32_t AColumn, int32_t ARow, int32_t AWidth, int32_t AHeight);

// Text selection over the characters of one page.
int32_t ZpCharIndexAt(const TpdfPageText& AText, const TpdfPoint& P);
std::vector<TpdfRect> ZpSelectionRects(const std::vector<TpdfTextChar>& AChars, int32_t A, int32_t B);
std::string ZpSelectedText(const std::vector<TpdfTextChar>& AChars, int32_t A, int32_t B);

// Search stepping: the hit before the first one at or after the page (-1 when none), and the
// next or previous hit, cyclic, skipping hits on pages at or beyond APageCount; -1 when none is left.
int32_t ZpHitBefore(const std::vector<TzpSearchHit>& AHits, int32_t ACurrentPage);
int32_t ZpStepHit(const std::vector<TzpSearchHit>& AHits, int32_t AIndex, bool ABack, int32_t APageCount);

// Everything painting reads.
struct TzpPaintState {
  TAlphaColor Background = 0;
  TAlphaColor Accent = 0;
  float Width = 0, Height = 0;  // paint box
  TPointF Scroll;
  float ScreenScale = 1;
  double RenderScale = 0;  // the current device pixels per point
  const std::vector<TzpPageInfo>* Pages = nullptr;
  std::vector<int32_t> Visible;
  const TzpPageCache* Cache = nullptr;
  const std::vector<TzpSearchHit>* Hits = nullptr;
  int32_t HitIndex = -1;
  int32_t SelPage = -1;
  std::vector<TpdfRect> SelRects;
};

inline constexpr TAlphaColor kZpShadowColor = 0x30000000;
inline constexpr TAlphaColor kZpBorderColor = 0x40000000;
inline constexpr TAlphaColor kZpCurrentHitColor = 0xA0FF9632;
inline constexpr TAlphaColor kZpHitColor = 0x60FFE600;

TAlphaColor ZpWithAlpha(TAlphaColor AColor, uint8_t AAlpha);
void ZpPaintPageView(TCanvas& ACanvas, const TzpPaintState& AState);
