/*
 * Works out where images go and paints background bitmaps and box shadows.
 * ResolveRenderedImageSize sizes an image from its hints, natural size and available width. For
 * backgrounds, FitBitmapRect yields the rectangle of one tile, BackgroundTileRects repeats such a
 * rectangle over a clip area, and DrawBackgroundBitmapClipped draws the bitmap into the resulting
 * tiles. The geometry functions keep no state, and the drawing ones restore the canvas clip they
 * change.
 */
#include "htmlviewer/viewer/core/uHtmlViewerImageBox.h"

#include <algorithm>
#include <cmath>

namespace zef::html::detail_imagebox {
namespace {

// Turns NaN and infinity into 0, which the size code below treats as "not given".
float FiniteOr0(float V) { return std::isfinite(V) ? V : 0; }

// One axis of a background position: percent, then a pixel offset from the named edge, then the edge.
float PlaceOnAxis(float AStart, float AEnd, float ASize, bool AHasPct, float APct, bool AHasPx, float APx,
                  bool ACenter, bool AFar) {
  const float span = AEnd - AStart;
  // A percentage applies to the free space, not to the whole span: 50% of a span of 200 with a
  // size of 50 gives 75, and 100% puts the far edges together. For an image larger than the span
  // the free space is negative, so it overhangs.
  if (AHasPct) return AStart + (span - ASize) * APct / 100;
  if (AHasPx) {
    if (ACenter) return AStart + (span - ASize) * 0.5f + APx;
    // From the far edge the offset counts inwards: span 200, size 50 and offset 10 start at 140.
    if (AFar) return AEnd - ASize - APx;
    return AStart + APx;
  }
  if (ACenter) return AStart + (span - ASize) * 0.5f;
  if (AFar) return AEnd - ASize;
  return AStart;
}

// The start of the tile that reaches into the clip from AClip on: tiles lying wholly before the
// clip are skipped arithmetically, in either direction, never one by one.
float FirstTileStart(float ABase, float AClip, float AStep) {
  // The floor also handles a base right of the clip: base 50, clip 0 and step 20 give -3 steps and
  // a start of -10. AStep must be above zero, which BackgroundTileRects checks first.
  const double steps = std::floor((static_cast<double>(AClip) - ABase) / AStep);
  float x = static_cast<float>(ABase + steps * AStep);
  // Rounding may leave x a hair right of the clip start or a whole tile left of it.
  if (x > AClip) x -= AStep;
  if (x + AStep <= AClip) x += AStep;
  return x;
}

}  // namespace
}  // namespace zef::html::detail_imagebox

using namespace zef::html::detail_imagebox;

// AWidth and AHeight are results only; their old values are not read. The width is settled first
// and the height then follows from it, so a limited width keeps the proportions: a natural 400 by
// 200 limited to 300 gives 300 by 150.
void ResolveRenderedImageSize(bool AHasWidthConstraint, float& AWidth, float& AHeight, float ANaturalWidth,
                              float ANaturalHeight, float AWidthHint, float AHeightHint, float AMaxWidth) {
  const float nw = std::max(0.0f, FiniteOr0(ANaturalWidth)), nh = std::max(0.0f, FiniteOr0(ANaturalHeight));
  const float wh = FiniteOr0(AWidthHint), hh = FiniteOr0(AHeightHint), maxW = FiniteOr0(AMaxWidth);
  const bool hasWH = wh > 0, hasHH = hh > 0, hasNatural = nw > 0 && nh > 0;
  const bool determined = hasWH || hasHH || hasNatural;
  bool derived = false;
  float w;
  if (hasWH) {
    w = wh;
  } else if (hasHH && hasNatural) {
    // A height hint alone sets the width by the natural ratio: height 100 for a natural 400 by 200
    // gives 200. The derived flag lets such a width exceed the natural one.
    w = hh * nw / nh;
    derived = true;
  } else if (nw > 0) {
    w = nw;
  } else {
    // Nothing is known about the width, so a small box stands in: 8% of the available width, held
    // between 16 and 28.
    w = std::min(std::max(16.0f, maxW), std::max(16.0f, std::min(28.0f, maxW * 0.08f)));
  }
  if (determined && AHasWidthConstraint) {
    w = std::max(1.0f, std::min(std::max(1.0f, maxW), w));
  } else if (determined) {
    w = std::min(kImageBoxMaxSide, std::max(1.0f, w));
  } else {
    w = std::max(24.0f, std::min(std::max(40.0f, maxW), w));
  }
  // Undoes an enlargement by the lower limits above: a natural width of 10 with no known height
  // was raised to 24 and returns to 10.
  if (!hasWH && !derived && nw > 0) w = std::min(w, nw);
  float h;
  if (hasWH && hasHH) {
    // Uses the ratio of the hints, not the hinted height itself, since w may have been cut: hints
    // of 600 by 300 with w limited to 400 give a height of 200.
    h = w * hh / wh;
  } else if (hasNatural) {
    h = w * nh / nw;
  } else if (hasHH) {
    h = hh;
  } else if (hasWH) {
    h = 18;
  } else {
    h = std::min(28.0f, std::max(16.0f, w));
  }
  h = std::min(kImageBoxMaxSide, std::max(determined ? 1.0f : 24.0f, h));
  AWidth = w;
  AHeight = h;
}

TRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const TRectF& ATargetRect, THtmlBackgroundSizeKind ASize,
                     bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct, float ASizeWPx,
                     float ASizeHPx, THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY,
                     bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct,
                     float APosYPct, float APosXPx, float APosYPx) {
  // Written as a negated test so that NaN is caught as well as zero and negative sizes, which
  // would break the divisions below.
  if (!(ABitmapWidth > 0) || !(ABitmapHeight > 0)) return ATargetRect;
  const float W = ATargetRect.Width(), H = ATargetRect.Height();
  float scale = 1;
  // Cover takes the larger ratio and contain the smaller. A bitmap of 100 by 50 in a target of 200
  // by 200 becomes 400 by 200 with cover and 200 by 100 with contain.
  if (ASize == mbsCover) scale = std::max(W / ABitmapWidth, H / ABitmapHeight);
  else if (ASize == mbsContain) scale = std::min(W / ABitmapWidth, H / ABitmapHeight);
  if (!(scale > 0)) scale = 1;
  float w = AHasSizeWPct ? std::max(0.0f, W * ASizeWPct / 100) : (ASizeWPx > 0 ? ASizeWPx : 0);
  float h = AHasSizeHPct ? std::max(0.0f, H * ASizeHPct / 100) : (ASizeHPx > 0 ? ASizeHPx : 0);
  // Explicit sizes win over the scale. With one side given, the other follows the bitmap's ratio;
  // the scale counts when neither is given.
  if (!(w > 0 && h > 0)) {
    if (w > 0) {
      h = w * ABitmapHeight / ABitmapWidth;
    } else if (h > 0) {
      w = h * ABitmapWidth / ABitmapHeight;
    } else {
      w = ABitmapWidth * scale;
      h = ABitmapHeight * scale;
    }
  }
  const float x = PlaceOnAxis(ATargetRect.Left, ATargetRect.Right, w, AHasPosXPct, APosXPct, AHasPosXPx, APosXPx,
                              APosX == mbpCenter, APosX == mbpRight);
  const float y = PlaceOnAxis(ATargetRect.Top, ATargetRect.Bottom, h, AHasPosYPct, APosYPct, AHasPosYPx, APosYPx,
                              APosY == mbpCenter, APosY == mbpBottom);
  return TRectF{x, y, x + w, y + h};
}

std::vector<TRectF> BackgroundTileRects(const TRectF& AClipRect, const TRectF& ABaseRect,
                                        THtmlBackgroundRepeatKind ARepeat) {
  std::vector<TRectF> tiles;
  const float tw = ABaseRect.Width(), th = ABaseRect.Height();
  if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return tiles;
  if (ARepeat == mbrNoRepeat) {
    tiles.push_back(ABaseRect);
    return tiles;
  }
  const bool alongX = ARepeat == mbrRepeat || ARepeat == mbrRepeatX;
  const bool alongY = ARepeat == mbrRepeat || ARepeat == mbrRepeatY;
  const float x0 = alongX ? FirstTileStart(ABaseRect.Left, AClipRect.Left, tw) : ABaseRect.Left;
  const float y0 = alongY ? FirstTileStart(ABaseRect.Top, AClipRect.Top, th) : ABaseRect.Top;
  // An axis that does not repeat ends half a tile after its start, so the count below rounds up to
  // exactly one tile.
  const float xEnd = alongX ? AClipRect.Right : x0 + tw * 0.5f;
  const float yEnd = alongY ? AClipRect.Bottom : y0 + th * 0.5f;
  // Integer tile indices keep the walk bounded and free of float drift.
  const auto count = [](float AStart, float AEnd, float AStep) -> int64_t {
    if (!(AEnd > AStart)) return 0;
    const double n = std::ceil((static_cast<double>(AEnd) - AStart) / AStep);
    // The limit is applied before the cast, because a double too large for int64_t has no defined
    // conversion.
    return n > static_cast<double>(kBackgroundMaxTiles) ? kBackgroundMaxTiles : static_cast<int64_t>(n);
  };
  const int64_t nx = count(x0, xEnd, tw), ny = count(y0, yEnd, th);
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < nx; ++i) {
      // Each axis is limited by itself, but their product can still exceed the maximum. The tiles
      // found so far are then returned, filled row by row from the top.
      if (static_cast<int64_t>(tiles.size()) >= kBackgroundMaxTiles) return tiles;
      const float x = x0 + static_cast<float>(i) * tw, y = y0 + static_cast<float>(j) * th;
      tiles.push_back(TRectF{x, y, x + tw, y + th});
    }
  return tiles;
}

void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& AClipRect,
                                 const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) {
  if (!ACanvas || !ABitmap || ABitmap->IsEmpty()) return;
  const std::vector<TRectF> tiles = BackgroundTileRects(AClipRect, ABaseRect, ARepeat);
  if (tiles.empty()) return;
  const int32_t state = ACanvas->Save();
  try {
    ACanvas->IntersectClipRect(AClipRect);
    const TRectF src{0, 0, static_cast<float>(ABitmap->Width()), static_cast<float>(ABitmap->Height())};
    for (const TRectF& tile : tiles) ACanvas->DrawBitmap(*ABitmap, src, tile, 1, true);
  } catch (...) {
    // Puts the canvas state back before the exception travels on, so the caller does not go on
    // drawing inside this clip.
    ACanvas->Restore(state);
    throw;
  }
  ACanvas->Restore(state);
}

void DrawSoftShadow(TCanvas* ACanvas, const TRectF& ARect, float ACornerRadius) {
  if (!ACanvas) return;
  ACanvas->Fill.Color = kSoftShadowColor;
  // The shadow is the box moved 1 right and 2 down. For a box from (0, 0) to (100, 50) the bands
  // below are 100 to 101 by 2 to 52, and 1 to 100 by 50 to 52; they do not overlap, so no spot is
  // shaded twice.
  const TRectF r{ARect.Left + 1, ARect.Top + 2, ARect.Right + 1, ARect.Bottom + 2};
  // Only where it lies outside the box, as a drop shadow does: a box without a background of its
  // own (a bordered card) is not greyed inside. The right band, then the bottom band beside it.
  for (const TRectF& band : {TRectF{ARect.Right, r.Top, r.Right, r.Bottom}, TRectF{r.Left, ARect.Bottom, ARect.Right, r.Bottom}}) {
    const int32_t saved = ACanvas->Save();
    ACanvas->IntersectClipRect(band);
    // Fills the whole shifted shape within each band, so that the rounded corner keeps its curve
    // where the bands cut it.
    ACanvas->FillRect(r, ACornerRadius, ACornerRadius, 1);
    ACanvas->Restore(saved);
  }
}
