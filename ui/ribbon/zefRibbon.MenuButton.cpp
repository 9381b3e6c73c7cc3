/*
 * Works out how wide a menu button must be and where its chevron sits, then draws both on top of
 * the base button. The width starts from the base result and grows for the wider margins and for a
 * caption of two lines at most. ChevronCentre wraps the caption again on the canvas, so the
 * chevron follows the line breaks actually drawn. Paint runs the base first, so the separator and
 * chevron lie over it.
 */
#include "ui/ribbon/zefRibbon.MenuButton.h"

#include <algorithm>
#include <cmath>

#include "ui/ribbon/zefRibbon.Glyphs.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace {
constexpr float kLargeDelta = -1, kLargeMin = 9;
}

float TZefRibbonMenuButton::PreferredWidth() const {
  const float b = TZefRibbonButton::PreferredWidth();
  if (Layout() == blSmall) return std::max(b + 3, ShowCaption() ? 42.0f : 26.0f);
  if (LargeWidthMode() == bwmManual && LargeWidth() > 0) return b;
  const float lr = LargeLeftPadding() + LargeRightPadding();
  const float pad0 = std::max(InCompactGroup() ? 6.0f : 8.0f, lr);
  const float padM = lr + 10;
  // With both paddings at 9, lr and pad0 are 18 and padM is 28, so 10 is added to the base width.
  float w = b + std::max(0.0f, padM - pad0);
  if (ShowCaption()) {
    const float captionW = ZefRibbonCaptionWidth(Caption(), 0, kLargeDelta, kLargeMin);
    const float a = std::max(1.0f, w - padM);
    const bool lineBreak = ZefRibbonCaptionHasLineBreak(Caption());
    if (!lineBreak && ZefRibbonCaptionHasBreakPoint(Caption())) {
      if (ZefRibbonWrapLineCount(Caption(), a, 0, kLargeDelta, kLargeMin) > 2)
        w = ZefRibbonMinWrapWidth(Caption(), 2, a, std::max(1.0f, captionW), 0, kLargeDelta, kLargeMin) + padM + 6;
    } else {
      w = std::max(w, std::ceil(captionW + padM + 6));
    }
  }
  return std::max(std::ceil(w), 60.0f);
}

TPointF TZefRibbonMenuButton::ChevronCentre(TCanvas& ACanvas) const {
  if (Layout() == blSmall) return {Width() - 6, Height() / 2};
  const TRectF zone{1, 0, Width() - 1, InCompactGroup() ? 41.0f : 44.0f};
  TRectF r;
  LargeCaptionRect(&ACanvas, HasImage(), zone, r);
  const float saved = ACanvas.Font.Size;
  // Measuring changes the canvas font, so the saved size must be put back before returning.
  ACanvas.Font.Size = std::max(9.0f, saved - 1);
  TPointF centre{Width() / 2, Height() - 3.75f};
  if (ShowCaption() && !r.IsEmpty()) {
    const std::vector<std::string> lines = ZefRibbonWrapCaption(&ACanvas, Caption(), r.Width());
    if (lines.size() > 1) {
      const float lastW = std::min(ZefRibbonCanvasTextWidth(&ACanvas, lines.back()), r.Width());
      const float lineH = ZefRibbonCanvasTextHeight(&ACanvas, "Ag");
      const float step = std::max(1.0f, lineH * CaptionLineFactor());
      // Centres a two-line block: lineH 12 and step 10 in a height of 30 leave 4 above.
      const float top = r.Top + std::max(0.0f, (r.Height() - (lineH + step)) / 2);
      centre = {std::min(Width() - 4, (r.Left + r.Right) / 2 + lastW / 2 + 5),
                std::min(Height() - 4, top + lineH + step / 2 + 0.5f)};
    }
  }
  ACanvas.Font.Size = saved;
  return centre;
}

void TZefRibbonMenuButton::Paint(TCanvas& ACanvas) {
  TZefRibbonButton::Paint(ACanvas);
  const TZefRibbon* R = ZefRibbonFindRibbon(this);
  const TAlphaColor c = R ? R->MutedTextColor() : 0xFF546273;
  const float o = AbsoluteOpacity();
  if (Layout() == blSmall) {
    ACanvas.Stroke = {bkSolid, c, 1};
    ACanvas.DrawLine({Width() - 10, 4}, {Width() - 10, Height() - 4}, o / 2);
  }
  ZefRibbonDrawChevron(this, &ACanvas, ChevronCentre(ACanvas), zrtdDown, c, 7, 4, o);
}
