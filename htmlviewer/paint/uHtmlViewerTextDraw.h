// Draws what the scene and the table cells hand over: token lists with inline images, token
// backgrounds and tab leaders, and whole text paint items with shadow, background, background
// image, border, clip and text. Image loading, remote-content policy and visibility belong to
// the viewer, which answers through the two draw contexts.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

class IHtmlTextTokenDrawContext {
 public:
  virtual ~IHtmlTextTokenDrawContext() = default;
  // False lets a token be skipped.
  virtual bool IsRectVisible(const TRectF& ARect) = 0;
  // A bitmap ready to draw now; the context keeps it.
  virtual bool TryGetCachedBitmap(const std::u16string& AUrl, const TBitmap*& ABitmap) = 0;
  // Fetches the image; the viewer paints the item again once it is there.
  virtual void QueueImageLoad(const std::u16string& AUrl) = 0;
};

class IHtmlTextPaintItemDrawContext : public IHtmlTextTokenDrawContext {
 public:
  virtual bool AllowRemoteImages() = 0;
  virtual bool IsRemoteUrl(const std::u16string& AUrl) = 0;
  // The rectangle one copy of the background image occupies.
  virtual TRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const TRectF& ATargetRect,
                               THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct,
                               float ASizeHPct, float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX,
                               THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct,
                               bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx,
                               float APosYPx) = 0;
  // Draws (and repeats) the image from ABaseRect, clipped to AClipRect.
  virtual void DrawBackgroundBitmapClipped(TCanvas* ACanvas, const TBitmap& ABitmap, const TRectF& AClipRect,
                                           const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) = 0;
  virtual void DrawSoftShadow(TCanvas* ACanvas, const TRectF& ARect, float ACornerRadius) = 0;
};

// A rounded bitmap's mask is made in a temporary bitmap of the visible part; above this many
// pixels (a canvas scaled far down) the bitmap is drawn without rounding.
constexpr int64_t kMaxRoundedBitmapMaskPixels = 64ll << 20;

// A leader holds at most this many copies of its pattern (some 30,000 px of dots).
constexpr size_t kMaxTabLeaderCopies = 4096;

// Which part of a text item DrawHtmlTextPaintItem paints: the block's box (shadow, background,
// border) or what lies in it (inline fills, text, pictures). A stacking context paints every
// block's box before the content of any (CSS 2.1 Appendix E): an inline fill that overflows its
// line stays above the next block's background.
enum THtmlTextItemPart : uint8_t { htipAll = 0, htipBox, htipContent };
void DrawHtmlTextPaintItem(IHtmlTextPaintItemDrawContext* AContext, TCanvas* ACanvas, const THtmlPaintItem& AItem,
                           THtmlTextItemPart APart = htipAll);
// Without a context every token counts as visible and no image is loaded.
// ABoxFill: the background of the block the tokens lie in; a run of its colour without padding
// or border is that background showing, not a fill of its own to paint again (over an earlier
// line's inline fill that reaches into the block).
void DrawHtmlTextTokens(IHtmlTextTokenDrawContext* AContext, TCanvas* ACanvas,
                        const std::vector<THtmlTextLayoutToken>& ATokens, TAlphaColor ABoxFill = 0);
// Corners cut hard (no anti-aliasing); the cut pixels are fully transparent.
void DrawRoundedBitmap(TCanvas* ACanvas, const TBitmap* ABitmap, const TRectF& ARect, float ARadius);
void DrawHtmlTabLeader(TCanvas* ACanvas, const THtmlTextLayoutToken& AToken);
// The leader's pattern repeated as often as it fits into the width.
std::u16string HtmlTabLeaderText(THtmlEditorTabLeader ALeader, THtmlFontStyles AStyles, std::u16string_view AFamily,
                                 float AWidth, float AFontSize);
