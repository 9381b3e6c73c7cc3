/*
 * Computes where each page of a document lies in a scrolling column, keeps rendered page images
 * within a memory budget, and paints pages, search hits and selection. The layout yields a
 * rectangle and a matrix pair per page, and hit testing, coordinate mapping and painting all work
 * from these. Rendering goes in small steps: the cache says whether a page still lacks something,
 * then one call adds one piece, while eviction and the budget discard what is far from view.
 * Painting only looks entries up and never renders, so a missing or outdated image shows as white
 * paper or a stretched picture. The free functions hold no state between calls.
 */
#include "app/document/zefPDFApp.PageViewCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/zefRtl.SysUtils.h"

// Text that stays equal as long as the values in it do, so comparing two keys tells whether a new
// layout is needed.
std::string ZpLayoutKey(int32_t AVersion, const TzpLayoutParams& AParams) {
  // The same floor as in ZpLayoutPages: a box 74 pixels wide or narrower gives 50, so shrinking it
  // further leaves the key unchanged. Both places must compute this alike.
  const double availW = std::max(50.0, static_cast<double>(AParams.BoxWidth) - 24);
  const double availH = std::max(50.0, static_cast<double>(AParams.BoxHeight) - 24);
  return Format("%d|%d|%.4f|%d|%.1f|%.1f|%d%d",
                {AVersion, static_cast<int>(AParams.Mode), AParams.Zoom, AParams.Rotation, availW, availH,
                 AParams.TwoPage ? 1 : 0, AParams.Cover ? 1 : 0});
}

// Works in two passes: the zoom is settled from the page sizes first, then the pages are placed at
// that zoom. Rectangles start at the left edge and are centred last, once the widest row is known.
TzpLayout ZpLayoutPages(const TzpLayoutParams& AParams, const TzpPageSizeFunc& ASize,
                        const TzpPageGeometryFunc& AGeometry) {
  TzpLayout out;
  out.Zoom = AParams.Zoom;
  const double availW = std::max(50.0, static_cast<double>(AParams.BoxWidth) - 24);
  const double availH = std::max(50.0, static_cast<double>(AParams.BoxHeight) - 24);
  const int32_t n = std::max(0, AParams.PageCount);
  // A quarter turn exchanges width and height: 90 and 270 leave a remainder of 90, -90 leaves -90,
  // while 0 and 180 leave none.
  const bool swap = AParams.Rotation % 180 != 0;
  // With zmCustom the given zoom is used as it is, without clamping, and ASize is not called.
  if (AParams.Mode != zmCustom && n > 0) {
    std::vector<double> hs(static_cast<size_t>(n));
    double maxW = 0;
    for (int32_t i = 0; i < n; ++i) {
      double w = 0, h = 0;
      ASize(i, w, h);
      if (swap) std::swap(w, h);
      maxW = std::max(maxW, w);
      hs[static_cast<size_t>(i)] = h;
    }
    // Room for two pages of the greatest width, so whichever pages share a row, they fit.
    if (AParams.TwoPage) maxW = 2 * maxW + kZpFitGapPt;
    double z = maxW > 0 ? availW / (maxW * kZpPixelsPerPoint) : 0;
    if (AParams.Mode == zmFitPage) {
      // Only the height of the current page counts here, while the width stays that of the widest
      // page. The index is clamped because it may lie outside the document.
      const double h = hs[static_cast<size_t>(std::clamp(AParams.CurrentPage, 0, n - 1))];
      if (h > 0) z = std::min(z, availH / (h * kZpPixelsPerPoint));
    }
    // When no page has a usable width, z stays 0 and the given zoom is kept.
    if (z > 0) out.Zoom = std::clamp(z, kZpMinZoom, kZpMaxZoom);
  }
  out.Pages.resize(static_cast<size_t>(n));
  const double viewScale = out.Zoom * kZpPixelsPerPoint;
  float y = kZpGap, maxW = 0;
  for (int32_t i = 0; i < n; ++i) {
    TzpPageInfo& p = out.Pages[static_cast<size_t>(i)];
    TpdfRect crop;
    AGeometry(i, viewScale, p.M, crop);
    p.Inv = p.M.Invert();
    // The matrix can turn the page, so all four corners are mapped and their bounds taken. Only
    // the size of the bounds goes into Rect; the mapping functions add Rect.Left and Rect.Top to
    // what M yields, so M has to put the page's upper left corner at 0,0.
    const TpdfPoint c[4] = {p.M.Apply(crop.Left, crop.Bottom), p.M.Apply(crop.Right, crop.Bottom),
                            p.M.Apply(crop.Right, crop.Top), p.M.Apply(crop.Left, crop.Top)};
    double x0 = c[0].X, x1 = c[0].X, y0 = c[0].Y, y1 = c[0].Y;
    for (const TpdfPoint& q : c) {
      x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
    }
    const float w = static_cast<float>(x1 - x0), h = static_cast<float>(y1 - y0);
    p.Rect = {0, y, w, y + h};
    maxW = std::max(maxW, w);
    y += h + kZpGap;
  }
  const float availWf = static_cast<float>(availW);
  if (AParams.TwoPage && n > 1) {
    struct TRow {
      int32_t First, Count;
    };
    std::vector<TRow> rows;
    for (int32_t i = 0; i < n;) {
      // Four pages with a cover make the rows 0, then 1 and 2, then 3; without one they make 0 and
      // 1, then 2 and 3.
      const int32_t count = (i == 0 && AParams.Cover) ? 1 : std::min(2, n - i);
      rows.push_back({i, count});
      i += count;
    }
    // The first pass stacked the pages singly; here they are stacked again by row, keeping only
    // their sizes.
    y = kZpGap;
    maxW = 0;
    for (const TRow& r : rows) {
      TRectF& a = out.Pages[static_cast<size_t>(r.First)].Rect;
      // Taken before the assignment below, since a refers to the rectangle being overwritten.
      const float wa = a.Width(), ha = a.Height();
      a = {0, y, wa, y + ha};
      float rowW = wa, rowH = ha;
      if (r.Count == 2) {
        TRectF& b = out.Pages[static_cast<size_t>(r.First + 1)].Rect;
        const float wb = b.Width(), hb = b.Height();
        b = {wa + kZpGap, y, wa + kZpGap + wb, y + hb};
        rowW = wa + kZpGap + wb;
        rowH = std::max(ha, hb);
      }
      maxW = std::max(maxW, rowW);
      y += rowH + kZpGap;
    }
    for (const TRow& r : rows) {
      const TRectF& first = out.Pages[static_cast<size_t>(r.First)].Rect;
      const TRectF& last = out.Pages[static_cast<size_t>(r.First + r.Count - 1)].Rect;
      // Centres the row in the wider of window and widest row. With 800 available and a row of
      // 500, the shift is 150 plus the gap; the gap is the left half of the margin added to
      // ContentWidth.
      const float dx = (std::max(maxW, availWf) - (last.Right - first.Left)) / 2 + kZpGap;
      for (int32_t k = 0; k < r.Count; ++k) {
        TRectF& q = out.Pages[static_cast<size_t>(r.First + k)].Rect;
        q.Left += dx;
        q.Right += dx;
      }
    }
  } else {
    for (TzpPageInfo& p : out.Pages) {
      const float dx = (std::max(maxW, availWf) - p.Rect.Width()) / 2 + kZpGap;
      p.Rect.Left += dx;
      p.Rect.Right += dx;
    }
  }
  out.ContentWidth = std::max(maxW, availWf) + 2 * kZpGap;
  // y already includes the gap below the last row, so an empty document still has the height of
  // one gap.
  out.ContentHeight = y;
  return out;
}

// Sorts the corners, so a drag in any direction gives a proper rectangle: (10, 50) and (4, 80)
// become 4, 50, 10, 80.
TpdfRect ZpPdfRectOf(const TpdfPoint& P1, const TpdfPoint& P2) {
  return TpdfRect::Create(std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::max(P1.X, P2.X), std::max(P1.Y, P2.Y));
}

TPointF ZpPdfToContent(const TzpPageInfo& AInfo, const TpdfPoint& P) {
  const TpdfPoint q = AInfo.M.Apply(P);
  return {static_cast<float>(q.X + AInfo.Rect.Left), static_cast<float>(q.Y + AInfo.Rect.Top)};
}

TpdfPoint ZpContentToPdf(const TzpPageInfo& AInfo, const TPointF& Q) {
  // Subtracts in doubles before inverting, as far down a long document a float has few digits left
  // for fractions.
  return AInfo.Inv.Apply(static_cast<double>(Q.X) - AInfo.Rect.Left, static_cast<double>(Q.Y) - AInfo.Rect.Top);
}

TRectF ZpPdfRectToContent(const TzpPageInfo& AInfo, const TpdfRect& R) {
  // All four corners are mapped because the page may be turned, and PDF's bottom edge need not be
  // the lower one on screen.
  const TPointF c[4] = {ZpPdfToContent(AInfo, {R.Left, R.Bottom}), ZpPdfToContent(AInfo, {R.Right, R.Bottom}),
                        ZpPdfToContent(AInfo, {R.Right, R.Top}), ZpPdfToContent(AInfo, {R.Left, R.Top})};
  TRectF r{c[0].X, c[0].Y, c[0].X, c[0].Y};
  for (const TPointF& p : c) {
    r.Left = std::min(r.Left, p.X), r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X), r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// Right and bottom edges do not belong to a page. With ANearest only the vertical distance counts
// and the lower index wins a tie, so a point beside a row of two equally tall pages gives the left
// one. Without pages the result is -1.
int32_t ZpPageAt(const std::vector<TzpPageInfo>& APages, TPointF P, bool ANearest) {
  for (size_t i = 0; i < APages.size(); ++i) {
    const TRectF& r = APages[i].Rect;
    if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom) return static_cast<int32_t>(i);
  }
  if (!ANearest) return -1;
  int32_t best = -1;
  float bestD = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < APages.size(); ++i) {
    const TRectF& r = APages[i].Rect;
    const float d = (P.Y >= r.Top && P.Y <= r.Bottom) ? 0 : std::min(std::fabs(P.Y - r.Top), std::fabs(P.Y - r.Bottom));
    if (d < bestD) bestD = d, best = static_cast<int32_t>(i);
  }
  return best;
}

std::vector<int32_t> ZpVisiblePages(const std::vector<TzpPageInfo>& APages, const TRectF& AViewport) {
  std::vector<int32_t> out;
  // Rows run top to bottom, so the first page below the viewport ends the scan.
  for (size_t i = 0; i < APages.size(); ++i) {
    const TRectF& r = APages[i].Rect;
    const bool hit = r.Left < AViewport.Right && AViewport.Left < r.Right && r.Top < AViewport.Bottom &&
                     AViewport.Top < r.Bottom;
    // Indexes are added in ascending order, and Evict and EnforceBudget rely on that when they
    // take the front and back as the visible range.
    if (hit) out.push_back(static_cast<int32_t>(i));
    else if (r.Top >= AViewport.Bottom) break;
  }
  return out;
}

// Candidates must be valid indexes into APages, as they are not checked. No candidates give -1,
// and of two equally near pages the earlier candidate wins.
int32_t ZpNearestToCentre(const std::vector<TzpPageInfo>& APages, const std::vector<int32_t>& ACandidates,
                          float ACentreY) {
  int32_t best = -1;
  float bestD = std::numeric_limits<float>::infinity();
  for (int32_t k : ACandidates) {
    const TRectF& r = APages[static_cast<size_t>(k)].Rect;
    const float d = std::fabs((r.Top + r.Bottom) / 2 - ACentreY);
    if (d < bestD) bestD = d, best = k;
  }
  return best;
}

void TzpRenderHold::Hold(uint64_t ANow) {
  // Since marks the start of an unbroken run of holds, so a call while one is running only extends
  // Until. The test must come before Until is overwritten.
  if (ANow >= Until) Since = ANow;
  Until = ANow + kZpHoldMs;
}

// The second condition ends a long run: without it, steady scrolling or zooming that keeps
// renewing the hold would put off rendering indefinitely.
bool TzpRenderHold::Holding(uint64_t ANow) const { return ANow < Until && ANow - Since < kZpHoldLimitMs; }

// ---- cache

namespace {

// The entry stores its scale as a float, so an exact comparison with the double would fail for
// values such as 1.1.
bool ScaleMatches(float AEntry, double AScale) { return std::fabs(static_cast<double>(AEntry) - AScale) <= 0.001; }

// Raster surfaces end at 32,767 pixels a side; half of it leaves room to spare.
constexpr int32_t kMaxSide = 16384;

// A long narrow page can need tiles although its area is small: 20000 by 100 pixels exceeds the
// side limit alone.
bool IsTiledSize(int32_t AWidth, int32_t AHeight) {
  // bounded: the product is taken in doubles
  return static_cast<double>(AWidth) * static_cast<double>(AHeight) > kZpMaxPageImagePixels || AWidth > kMaxSide ||
         AHeight > kMaxSide;
}

int64_t ImageBytes(const ISkImage& AImage) {
  // Counts four bytes a pixel, widened to 64 bits before multiplying; a null image counts as 0.
  return AImage ? static_cast<int64_t>(AImage->Width()) * AImage->Height() * 4 : 0;
}

int64_t EntryBytes(const TzpCacheEntry& E) {
  int64_t b = ImageBytes(E.Image);
  for (const auto& [k, img] : E.Tiles) b += ImageBytes(img);
  return b;
}

}  // namespace

// Pairs are column first, then row, as in the keys of Tiles. The visible area is cut to the page
// first, and the right and bottom edges are exclusive, so an area ending exactly on a tile border
// does not take in the next tile.
std::vector<std::pair<int32_t, int32_t>> ZpTilesIn(const TRect& AVisible, int32_t AWidth, int32_t AHeight) {
  std::vector<std::pair<int32_t, int32_t>> out;
  const TRect r{std::max(0, AVisible.Left), std::max(0, AVisible.Top), std::min(AWidth, AVisible.Right),
                std::min(AHeight, AVisible.Bottom)};
  if (r.IsEmpty()) return out;
  for (int32_t row = r.Top / kZpTileSize; row <= (r.Bottom - 1) / kZpTileSize; ++row)
    for (int32_t col = r.Left / kZpTileSize; col <= (r.Right - 1) / kZpTileSize; ++col) out.push_back({col, row});
  return out;
}

TRect ZpTileRect(int32_t AColumn, int32_t ARow, int32_t AWidth, int32_t AHeight) {
  // Tiles in the last column and row are cut to the page, so they may be smaller than kZpTileSize.
  return {AColumn * kZpTileSize, ARow * kZpTileSize, std::min(AWidth, (AColumn + 1) * kZpTileSize),
          std::min(AHeight, (ARow + 1) * kZpTileSize)};
}

bool TzpPageCache::NeedsRender(int32_t APage, int32_t AVersion, double AScale, const TRect& AVisible) const {
  auto it = FEntries.find(APage);
  if (it == FEntries.end()) return true;
  const TzpCacheEntry& e = it->second;
  if (e.Version != AVersion || !ScaleMatches(e.Scale, AScale)) return true;
  // A failed entry counts as finished, otherwise the same page would be tried again and again. A
  // new version or scale gives it another chance through the test above.
  if (e.Failed || !e.Tiled) return false;
  if (!e.Image) return true;
  for (const auto& t : ZpTilesIn(AVisible, e.PixelWidth, e.PixelHeight))
    if (!e.Tiles.count(t)) return true;
  return false;
}

// Does one piece of work per call, so the caller can stay responsive and repeat while NeedsRender
// says so. The first call for a version and scale sets up the entry with its whole image or
// backdrop; each later call adds at most one visible tile.
void TzpPageCache::RenderStep(int32_t APage, int32_t AVersion, double AScale, const TRect& AVisible, int32_t AWidth,
                              int32_t AHeight, const TzpRenderWholeFunc& AWhole, const TzpRenderRectFunc& ARect) {
  auto it = FEntries.find(APage);
  const bool tiled = IsTiledSize(AWidth, AHeight);
  if (it == FEntries.end() || it->second.Version != AVersion || !ScaleMatches(it->second.Scale, AScale) ||
      it->second.Tiled != tiled) {
    TzpCacheEntry e;
    e.Scale = static_cast<float>(AScale);
    e.Version = AVersion;
    e.Tiled = tiled;
    e.PixelWidth = AWidth;
    e.PixelHeight = AHeight;
    // The largest capped image stays the backdrop across zoom steps above the cap.
    if (tiled && it != FEntries.end() && it->second.Version == AVersion && it->second.Tiled) {
      // Only the backdrop is taken over. The old tiles were cut at another scale and go when the
      // entry is replaced, and an image of an older version would show outdated content.
      e.Image = it->second.Image;
    }
    if (!tiled || !e.Image) {
      try {
        if (tiled) {
          // The renderer rounds sizes up, so the factor leaves room for one more row and column.
          const double k = std::min({1.0, std::sqrt(kZpMaxPageImagePixels / ((AWidth + 2.0) * (AHeight + 2.0))),
                                     (kMaxSide - 2.0) / AWidth, (kMaxSide - 2.0) / AHeight});
          // The backdrop is rendered smaller, yet e.Scale keeps the full AScale so the entry
          // matches later requests. A width of 20000 holds k to at most 16382 / 20000, about
          // 0.819.
          e.Image = AWhole(APage, AScale * k);
        } else {
          e.Image = AWhole(APage, AScale);
        }
        if (!e.Image) e.Failed = true;
      } catch (const std::exception&) {
        e.Failed = true;
        e.Image = nullptr;
      }
    }
    // Stored after a failure too, since the Failed mark is what stops repeated attempts.
    FEntries[APage] = std::move(e);
    return;
  }
  TzpCacheEntry& e = it->second;
  if (e.Failed || !e.Tiled) return;
  std::pair<int32_t, int32_t> best{-1, -1};
  double bestD = std::numeric_limits<double>::infinity();
  // The missing tile nearest the middle of the visible area comes first, so the page sharpens from
  // the centre outwards. Squared distances are enough for the comparison.
  const double cx = (AVisible.Left + AVisible.Right) / 2.0, cy = (AVisible.Top + AVisible.Bottom) / 2.0;
  for (const auto& t : ZpTilesIn(AVisible, e.PixelWidth, e.PixelHeight)) {
    if (e.Tiles.count(t)) continue;
    const TRect r = ZpTileRect(t.first, t.second, e.PixelWidth, e.PixelHeight);
    const double dx = (r.Left + r.Right) / 2.0 - cx, dy = (r.Top + r.Bottom) / 2.0 - cy;
    const double d = dx * dx + dy * dy;
    if (d < bestD) bestD = d, best = t;
  }
  if (best.first < 0) return;
  try {
    ISkImage img = ARect(APage, AScale, ZpTileRect(best.first, best.second, e.PixelWidth, e.PixelHeight));
    if (!img) {
      e.Failed = true;
      return;
    }
    e.Tiles[best] = std::move(img);
  } catch (const std::exception&) {
    // After an exception the tiles are dropped and the backdrop alone remains on screen. A null
    // image above also ends further attempts, but keeps the tiles already made.
    e.Failed = true;
    e.Tiles.clear();
  }
}

// The pointer leads into the cache and must not be kept across Evict or EnforceBudget. The entry
// may be of an older version or scale; the caller has to check.
const TzpCacheEntry* TzpPageCache::Find(int32_t APage) const {
  auto it = FEntries.find(APage);
  return it == FEntries.end() ? nullptr : &it->second;
}

std::vector<int32_t> TzpPageCache::Pages() const {
  std::vector<int32_t> out;
  for (const auto& [k, e] : FEntries) out.push_back(k);
  return out;
}

int64_t TzpPageCache::Bytes() const {
  int64_t b = 0;
  for (const auto& [k, e] : FEntries) b += EntryBytes(e);
  return b;
}

namespace {

void DropHiddenTiles(TzpCacheEntry& E, const TRect* AVisible) {
  // No rectangle means the page is out of sight: its tiles all go, but its whole image stays.
  if (!AVisible) {
    E.Tiles.clear();
    return;
  }
  const auto keep = ZpTilesIn(*AVisible, E.PixelWidth, E.PixelHeight);
  for (auto it = E.Tiles.begin(); it != E.Tiles.end();) {
    if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) it = E.Tiles.erase(it);
    else ++it;
  }
}

}  // namespace

// Keeps three pages either side of the visible range: with 5 to 7 in view, 2 to 10 stay. Nothing
// visible empties the cache.
void TzpPageCache::Evict(const std::vector<int32_t>& AVisible, const std::map<int32_t, TRect>& AVisibleRects) {
  if (AVisible.empty()) {
    FEntries.clear();
    return;
  }
  const int32_t first = AVisible.front(), last = AVisible.back();
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    if (it->first < first - 3 || it->first > last + 3) {
      it = FEntries.erase(it);
      continue;
    }
    auto v = AVisibleRects.find(it->first);
    DropHiddenTiles(it->second, v == AVisibleRects.end() ? nullptr : &v->second);
    ++it;
  }
}

// Frees memory in two stages: first whole entries of pages out of view, farthest first, then
// hidden tiles of the visible pages. Images in view are never dropped, so the total can remain
// above the budget.
void TzpPageCache::EnforceBudget(const std::vector<int32_t>& AVisible, const std::map<int32_t, TRect>& AVisibleRects) {
  int64_t total = Bytes();
  if (total <= FBudget) return;
  const int32_t first = AVisible.empty() ? 0 : AVisible.front();
  const int32_t last = AVisible.empty() ? -1 : AVisible.back();
  // With pages 5 to 7 in view, page 3 and page 9 are both at distance 2 and page 6 at 0. When
  // nothing is visible, every entry counts as far away and may go.
  auto distance = [&](int32_t k) {
    if (AVisible.empty()) return std::numeric_limits<int32_t>::max();
    return k < first ? first - k : k > last ? k - last : 0;
  };
  std::vector<int32_t> order;
  for (const auto& [k, e] : FEntries)
    if (distance(k) > 0) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return distance(a) > distance(b); });
  for (int32_t k : order) {
    if (total <= FBudget) return;
    // The size has to be read before the entry is erased.
    total -= EntryBytes(FEntries[k]);
    FEntries.erase(k);
  }
  for (auto& [k, e] : FEntries) {
    if (total <= FBudget) return;
    auto v = AVisibleRects.find(k);
    const int64_t before = EntryBytes(e);
    DropHiddenTiles(e, v == AVisibleRects.end() ? nullptr : &v->second);
    total -= before - EntryBytes(e);
  }
}

// ---- text

int32_t ZpCharIndexAt(const TpdfPageText& AText, const TpdfPoint& P) {
  // A character directly under the point wins; otherwise the nearest one that is not synthetic is
  // taken, or -1 if there is none.
  const int32_t idx = AText.CharAt(P);
  if (idx >= 0) return idx;
  const auto& chars = AText.Chars();
  int32_t best = -1;
  double bestScore = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].Synthetic) continue;
    const TpdfRect b = chars[i].Quad.Bounds();
    const double dx = std::max({0.0, b.Left - P.X, P.X - b.Right});
    const double dy = std::max({0.0, b.Bottom - P.Y, P.Y - b.Top});
    // Vertical distance weighs four times, which keeps a drag on its line: a character 30 points
    // to the side scores 30, one 10 points above scores 40.
    const double score = dx + 4 * dy;
    if (score < bestScore) bestScore = score, best = static_cast<int32_t>(i);
  }
  return best;
}

// Gives one rectangle per text line for the characters A to B, both included. The range is clamped
// to the text, and A beyond B gives nothing.
std::vector<TpdfRect> ZpSelectionRects(const std::vector<TpdfTextChar>& AChars, int32_t A, int32_t B) {
  std::vector<TpdfRect> out;
  bool open = false;
  TpdfRect line;
  double baseline = 0;
  const int32_t last = std::min(B, static_cast<int32_t>(AChars.size()) - 1);
  for (int32_t i = std::max(A, 0); i <= last; ++i) {
    const TpdfTextChar& c = AChars[static_cast<size_t>(i)];
    if (c.Synthetic) continue;
    const TpdfRect r = c.Quad.Bounds();
    const double h = std::max(1.0, r.Top - r.Bottom);
    // A character stays on the line while its baseline is within half its height of the line's
    // first character. At height 12, a superscript raised by 4 joins the line and text 14 lower
    // starts a new one.
    if (open && std::fabs(c.Origin.Y - baseline) <= h * 0.5) {
      line = line.Union(r);
    } else {
      if (open) out.push_back(line);
      open = true;
      line = r;
      baseline = c.Origin.Y;
    }
  }
  if (open) out.push_back(line);
  return out;
}

std::string ZpSelectedText(const std::vector<TpdfTextChar>& AChars, int32_t A, int32_t B) {
  std::string out;
  // NaN stands for no character so far, which prevents a line break before the first one.
  double last = std::numeric_limits<double>::quiet_NaN();
  const int32_t end = std::min(B, static_cast<int32_t>(AChars.size()) - 1);
  for (int32_t i = std::max(A, 0); i <= end; ++i) {
    const TpdfTextChar& c = AChars[static_cast<size_t>(i)];
    const TpdfRect r = c.Quad.Bounds();
    const double h = std::max(1.0, r.Top - r.Bottom);
    if (!std::isnan(last) && !c.Synthetic && std::fabs(c.Origin.Y - last) > h * 0.5) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\n';
    }
    // Of the synthetic characters only a plain space is kept; line breaks come from the baseline
    // test above, so others would double them.
    if (c.Synthetic && c.Text != " ") continue;
    out += c.Text;
    if (!c.Synthetic) last = c.Origin.Y;
  }
  return out;
}

// Gives the index just before the first hit on or after the current page, so one step forward
// lands on it. Hits on pages 1, 4 and 6 with page 4 current give 0, and the next step reaches 1.
// The hits must be in page order.
int32_t ZpHitBefore(const std::vector<TzpSearchHit>& AHits, int32_t ACurrentPage) {
  for (size_t k = 0; k < AHits.size(); ++k)
    if (AHits[k].PageIndex >= ACurrentPage) return static_cast<int32_t>(k) - 1;
  return -1;
}

int32_t ZpStepHit(const std::vector<TzpSearchHit>& AHits, int32_t AIndex, bool ABack, int32_t APageCount) {
  const int32_t n = static_cast<int32_t>(AHits.size());
  int32_t i = AIndex;
  // Hits on pages deleted since the search are passed over.
  for (int32_t step = 0; step < n; ++step) {
    // Wraps at both ends: with three hits, forward from 2 gives 0 and back from 0 gives 2. The
    // loop makes at most n steps, so it ends even when every hit's page is gone, and it never
    // divides by zero.
    i = ABack ? (i + n - 1) % n : (i + 1) % n;
    if (i < 0) i += n;
    const int32_t p = AHits[static_cast<size_t>(i)].PageIndex;
    if (p >= 0 && p < APageCount) return i;
  }
  return -1;
}

// ---- painting

TAlphaColor ZpWithAlpha(TAlphaColor AColor, uint8_t AAlpha) {
  // Replaces the top byte and keeps the colour: 0xFF3366CC with alpha 80 becomes 0x503366CC.
  return (AColor & 0x00FFFFFF) | (static_cast<TAlphaColor>(AAlpha) << 24);
}

namespace {

void DrawImageInto(TCanvas& ACanvas, const ISkImage& AImage, const TRectF& ADst) {
  TSkPaint paint;
  paint.SetAntiAlias(true);
  ACanvas.Sk()->DrawImageRect(AImage, {0, 0, static_cast<float>(AImage->Width()), static_cast<float>(AImage->Height())},
                              ADst, {TSkFilterMode::Linear, TSkMipmapMode::None}, &paint);
}

// A current image lands on whole device pixels, so it is shown pixel for pixel.
TRectF Snap(const TRectF& R, float AScale, const ISkImage& AImage) {
  // At scale 1.5 a left edge of 10.5 is device pixel 15.75, rounded to 16 and returned as 10.667.
  // The size comes from the image, not from R, so nothing is resampled.
  const float l = std::round(R.Left * AScale) / AScale, t = std::round(R.Top * AScale) / AScale;
  return {l, t, l + static_cast<float>(AImage->Width()) / AScale, t + static_cast<float>(AImage->Height()) / AScale};
}

// Paints from back to front: shadow, white paper, whole image or backdrop, tiles, border. The
// order lets the sharp tiles cover the coarse backdrop.
void DrawPage(TCanvas& C, const TzpPaintState& S, int32_t APage, const TRectF& R) {
  C.Fill.Kind = bkSolid;
  C.Fill.Color = kZpShadowColor;
  C.FillRect({R.Left + 2, R.Top + 3, R.Right + 2, R.Bottom + 3}, 0, 0, 1);
  C.Fill.Color = TAlphaColors::White;
  C.FillRect(R, 0, 0, 1);
  const TzpCacheEntry* e = S.Cache ? S.Cache->Find(APage) : nullptr;
  if (e && e->Image) {
    // Sizes may differ by one pixel through rounding. An image that does not match, such as one
    // from before a zoom step, is stretched over the page until its replacement arrives.
    const bool current = !e->Tiled && ScaleMatches(e->Scale, S.RenderScale) &&
                         std::abs(e->Image->Width() - std::lround(R.Width() * S.ScreenScale)) <= 1 &&
                         std::abs(e->Image->Height() - std::lround(R.Height() * S.ScreenScale)) <= 1;
    DrawImageInto(C, e->Image, current ? Snap(R, S.ScreenScale, e->Image) : R);
  }
  if (e && e->Tiled && e->PixelWidth > 0 && e->PixelHeight > 0) {
    // Converts tile pixels to view units: a page 8000 pixels wide shown 4000 wide gives 0.5, so a
    // tile edge at pixel 1000 lands 500 from R.Left. This also holds for tiles of a former scale.
    const float sx = R.Width() / static_cast<float>(e->PixelWidth), sy = R.Height() / static_cast<float>(e->PixelHeight);
    const int32_t s = C.Save();
    C.IntersectClipRect(R);
    for (const auto& [key, img] : e->Tiles) {
      const TRect t = ZpTileRect(key.first, key.second, e->PixelWidth, e->PixelHeight);
      DrawImageInto(C, img, {R.Left + t.Left * sx, R.Top + t.Top * sy, R.Left + t.Right * sx, R.Top + t.Bottom * sy});
    }
    C.Restore(s);
  }
  C.Stroke.Kind = bkSolid;
  C.Stroke.Color = kZpBorderColor;
  C.Stroke.Thickness = 1;
  C.DrawRect(R, 0, 0, 1);
}

}  // namespace

// Hits and selection are painted after all pages, or the page images would cover them. Layout
// positions are in content pixels, so the scroll offset is subtracted from each.
void ZpPaintPageView(TCanvas& ACanvas, const TzpPaintState& S) {
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = S.Background;
  ACanvas.FillRect({0, 0, S.Width, S.Height}, 0, 0, 1);
  if (!S.Pages) return;
  const auto& pages = *S.Pages;
  const auto onPage = [&](int32_t p) { return p >= 0 && p < static_cast<int32_t>(pages.size()); };
  for (int32_t k : S.Visible) {
    if (!onPage(k)) continue;
    TRectF r = pages[static_cast<size_t>(k)].Rect;
    r = {r.Left - S.Scroll.X, r.Top - S.Scroll.Y, r.Right - S.Scroll.X, r.Bottom - S.Scroll.Y};
    DrawPage(ACanvas, S, k, r);
  }
  if (S.Hits) {
    for (size_t k = 0; k < S.Hits->size(); ++k) {
      const TzpSearchHit& hit = (*S.Hits)[k];
      // Hits on pages gone since the search are not drawn.
      if (!onPage(hit.PageIndex) || hit.Quads.empty()) continue;
      const TzpPageInfo& info = pages[static_cast<size_t>(hit.PageIndex)];
      TSkPathBuilder b;
      // Quads are drawn as outlines rather than rectangles so that marks follow slanted or turned
      // text. One path holds all quads of a hit and is filled once.
      for (const TpdfQuad& q : hit.Quads) {
        const TpdfPoint pts[4] = {q.P1, q.P2, q.P3, q.P4};
        for (int i = 0; i < 4; ++i) {
          const TPointF v = ZpPdfToContent(info, pts[i]);
          if (i == 0) b.MoveTo(v.X - S.Scroll.X, v.Y - S.Scroll.Y);
          else b.LineTo(v.X - S.Scroll.X, v.Y - S.Scroll.Y);
        }
        b.Close();
      }
      ACanvas.Fill.Color = static_cast<int32_t>(k) == S.HitIndex ? kZpCurrentHitColor : kZpHitColor;
      ACanvas.FillPath(b.Detach(), 1);
    }
  }
  if (onPage(S.SelPage)) {
    // Alpha 80 of 255, about a third, leaves the selected text readable beneath the accent colour.
    ACanvas.Fill.Color = ZpWithAlpha(S.Accent, 80);
    for (const TpdfRect& pr : S.SelRects) {
      TRectF r = ZpPdfRectToContent(pages[static_cast<size_t>(S.SelPage)], pr);
      ACanvas.FillRect({r.Left - S.Scroll.X, r.Top - S.Scroll.Y, r.Right - S.Scroll.X, r.Bottom - S.Scroll.Y}, 0, 0,
                       1);
    }
  }
}
