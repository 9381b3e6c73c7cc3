/*
 * Settles a table row's corner radius and shadow from the author's values or, outside presentation
 * tables, from its section kind, then paints the row in layers from back to front.
 * DrawTableRowChrome works out one radius and hands it to shadow, colour and border so that their
 * corners agree, while the image is clipped to the plain row rectangle. No state is kept between
 * calls: an image that is not in the cache is left out of this paint and requested through the
 * context.
 */
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"

#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"

using zef::html::detail::TrimmedView;

namespace html_table_row_chrome {

// A speaker row is known by words of its text alone ("team"): in a receipt's line items or a
// signature that is no card, so it gets no shadow or corners the author did not give it.
bool IsChromeSection(THtmlLayoutSectionKind AKind) { return AKind == mlsCta || AKind == mlsCard; }

}  // namespace html_table_row_chrome

float TableRowChromeRadius(const THtmlPaintTableRow& ARow) {
  // A negative radius counts as none, so it can still get the fallback: -3 becomes 0 and then 4 in
  // a card row of a data table.
  const float r = std::max(0.0f, ARow.BorderRadius);
  if (r == 0 && !ARow.TableIsPresentation && html_table_row_chrome::IsChromeSection(ARow.SectionKind))
    return kTableRowFallbackRadius;
  return r;
}

bool TableRowHasChromeShadow(const THtmlPaintTableRow& ARow) {
  // The author's own shadow is tested first, so it holds in presentation tables too.
  if (ARow.HasShadow) return true;
  if (ARow.TableIsPresentation) return false;
  return html_table_row_chrome::IsChromeSection(ARow.SectionKind);
}

void DrawTableBackgroundImage(IHtmlTableRowPaintContext& AContext, TCanvas* ACanvas, const std::u16string& AUrl,
                              const TRectF& AArea, const TRectF& AClip, const THtmlPaintBackgroundPlacement& AB) {
  // Tested before the cache, so a blocked remote image stays undrawn even when its bitmap is
  // already decoded.
  if (AContext.IsRemoteUrl(AUrl) && !AContext.AllowRemoteImages()) return;
  const TBitmap* bitmap = nullptr;
  if (!AContext.TryGetCachedBitmap(AUrl, bitmap) || !bitmap) {
    AContext.QueueImageLoad(AUrl);
    return;
  }
  const TRectF tile = AContext.ResolveBackgroundImageRect(
      AArea, static_cast<float>(bitmap->Width()), static_cast<float>(bitmap->Height()), AB.BackgroundSize,
      AB.HasBackgroundWidthPercent, AB.HasBackgroundHeightPercent, AB.BackgroundPositionX, AB.BackgroundPositionY,
      AB.HasBackgroundPositionXPercent, AB.HasBackgroundPositionYPercent, AB.HasBackgroundPositionXPx,
      AB.HasBackgroundPositionYPx, AB.BackgroundWidthPercent, AB.BackgroundHeightPercent, AB.BackgroundWidthPx,
      AB.BackgroundHeightPx, AB.BackgroundPositionXPercent, AB.BackgroundPositionYPercent, AB.BackgroundPositionXPx,
      AB.BackgroundPositionYPx);
  AContext.DrawBackgroundBitmapClipped(ACanvas, *bitmap, AClip, tile, AB.BackgroundRepeat);
}

void DrawTableRowChrome(IHtmlTableRowPaintContext* AContext, TCanvas* ACanvas, const TRectF& ARowRect,
                        const THtmlPaintTableRow& ARow, const TRectF& ABackgroundArea) {
  if (!AContext) return;
  const float rowWidth = ARowRect.Right - ARowRect.Left, rowHeight = ARowRect.Bottom - ARowRect.Top;
  TRectF area = ABackgroundArea;
  if (area.Right - area.Left <= 0 || area.Bottom - area.Top <= 0) area = ARowRect;
  // At most half the shorter side, or opposite corners would overlap: a row 300 by 6 with radius 4
  // gets 3. The inner max keeps an inverted rectangle from giving a negative radius.
  const float radius = std::min(TableRowChromeRadius(ARow), std::max(0.0f, std::min(rowWidth, rowHeight) / 2));
  if (TableRowHasChromeShadow(ARow)) AContext->DrawSoftShadow(ACanvas, ARowRect, radius);
  // A colour of 0 stands for no background, so nothing is filled.
  if (ARow.BackgroundColor != 0) FillHtmlBoxBackground(ACanvas, ARowRect, ARow.BackgroundColor, false, {}, 0, radius);
  const std::u16string key(TrimmedView(ARow.BackgroundImageKey));
  if (!key.empty()) DrawTableBackgroundImage(*AContext, ACanvas, key, area, ARowRect, ARow);
  // Only the sides the author gave it: a row's top rule is no box round the row.
  if (ARow.BorderWidth > 0)
    DrawHtmlBoxBorder(ACanvas, ARowRect, ARow.BorderColor, ARow.BorderEdges, ARow.BorderSideWidths,
                      ARow.BorderSideColors, false, ARow.BorderWidth, radius);
}
