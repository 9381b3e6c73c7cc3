/*
 * Works out where the drop buttons lie, which one a point hits, and how buttons, preview and
 * insert mark are drawn. Configure sets which buttons exist and SetFeedback sets what is
 * highlighted; both repaint only on a real change, so they can be called on every mouse move.
 * ButtonRect is the single source of geometry for hit testing and painting, which keeps the two in
 * step.
 */
#include "ui/dock/zefDockManager.Indicators.h"

#include "platform/rtl/zefRtl.Math.h"
#include "ui/dock/zefDockManager.Base.h"
#include "ui/dock/zefDockManager.Painting.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace {

constexpr float kHalf = 17;    // buttons are 34 × 34
constexpr float kStep = 39;    // 34 plus a 5-pixel gap
constexpr float kInset = 27;   // site buttons from the overlay's edge
constexpr float kMargin = 2;   // hit margin around each button

using zef::dock::SameRect;

// Left and top count as inside, right and bottom do not. A button from 83 to 117 is hit from 81 up
// to but not including 119; its neighbour 39 pixels on starts at 120, so the margins do not
// overlap.
bool Inside(const TRectF& r, TPointF p) {
  return !r.IsEmpty() && p.X >= r.Left - kMargin && p.X < r.Right + kMargin && p.Y >= r.Top - kMargin &&
         p.Y < r.Bottom + kMargin;
}

TRectF Shrink(const TRectF& r, float dx, float dy) { return {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy}; }

}  // namespace

TzefDockIndicatorOverlay::TzefDockIndicatorOverlay(TComponent* AOwner, TzefDockManagerBase* AManager)
    : TControl(AOwner), FManager(AManager) {
  SetHitTest(false);
}

void TzefDockIndicatorOverlay::Changed() {
  ++FRepaints;
  Repaint();
}

void TzefDockIndicatorOverlay::Configure(bool AHasGroup, const TRectF& AGroupRect, bool AGroupSides, bool AShowSite) {
  if (AHasGroup == FHasGroup && SameRect(AGroupRect, FGroupRect) && AGroupSides == FGroupSides &&
      AShowSite == FShowSite)
    return;
  FHasGroup = AHasGroup;
  FGroupRect = AGroupRect;
  FGroupSides = AGroupSides;
  FShowSite = AShowSite;
  Changed();
}

// Rounding the centre to a whole pixel gives the button whole-pixel edges. A group from 0 to 301
// has its middle at 150.5, so the centre button sits around 150 and the left one, from 111.5,
// around 112.
TRectF TzefDockIndicatorOverlay::ButtonRect(TzefDockIndicatorKind AKind, TzefDockPosition APosition) const {
  float x = 0, y = 0;
  if (AKind == ikGroup) {
    x = (FGroupRect.Left + FGroupRect.Right) / 2;
    y = (FGroupRect.Top + FGroupRect.Bottom) / 2;
    if (APosition == dkLeft) x -= kStep;
    else if (APosition == dkTop) y -= kStep;
    else if (APosition == dkRight) x += kStep;
    else if (APosition == dkBottom) y += kStep;
  } else if (AKind == ikSite) {
    switch (APosition) {
      case dkLeft: x = kInset, y = Height() / 2; break;
      case dkTop: x = Width() / 2, y = kInset; break;
      case dkRight: x = Width() - kInset, y = Height() / 2; break;
      case dkBottom: x = Width() / 2, y = Height() - kInset; break;
      default: return {};
    }
  } else {
    return {};
  }
  // With both centres rounded, neighbouring buttons may be 38 or 40 pixels apart instead of 39.
  const auto cx = static_cast<float>(RoundHalfEven(x)), cy = static_cast<float>(RoundHalfEven(y));
  return {cx - kHalf, cy - kHalf, cx + kHalf, cy + kHalf};
}

TzefDockIndicatorHit TzefDockIndicatorOverlay::HitTestAt(TPointF APoint) const {
  static constexpr TzefDockPosition kSides[] = {dkLeft, dkTop, dkRight, dkBottom};
  // Group buttons are asked before site buttons, so they win where a small site makes them
  // overlap. Paint draws in the opposite order, which leaves the winning button on top.
  if (FHasGroup) {
    if (Inside(ButtonRect(ikGroup, dkCenter), APoint)) return TzefDockIndicatorHit::Make(ikGroup, dkCenter);
    // Without sides the group offers its centre button alone.
    if (FGroupSides)
      for (TzefDockPosition s : kSides)
        if (Inside(ButtonRect(ikGroup, s), APoint)) return TzefDockIndicatorHit::Make(ikGroup, s);
  }
  if (FShowSite)
    for (TzefDockPosition s : kSides)
      if (Inside(ButtonRect(ikSite, s), APoint)) return TzefDockIndicatorHit::Make(ikSite, s);
  return TzefDockIndicatorHit::None();
}

void TzefDockIndicatorOverlay::SetFeedback(const TzefDockIndicatorHit& AHot, bool AHasPreview, const TRectF& APreview,
                                           bool AHasInsertMark, const TRectF& AInsertMark) {
  // While nothing is hot, a differing position in AHot is no change, because Equals ignores it.
  if (AHot.Equals(FHot) && AHasPreview == FHasPreview && AHasInsertMark == FHasInsertMark &&
      SameRect(APreview, FPreview) && SameRect(AInsertMark, FInsertMark))
    return;
  FHot = AHot;
  FHasPreview = AHasPreview;
  FPreview = APreview;
  FHasInsertMark = AHasInsertMark;
  FInsertMark = AInsertMark;
  Changed();
}

void TzefDockIndicatorOverlay::Paint(TCanvas& ACanvas) {
  static constexpr TzefDockPosition kSides[] = {dkLeft, dkTop, dkRight, dkBottom};
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  // Preview and insert mark come first so that the buttons stay visible above them.
  if (FHasPreview) {
    ACanvas.Fill = {bkSolid, t.PreviewFill()};
    ACanvas.FillRect(FPreview, 2, 2, o);
    ACanvas.Stroke = {bkSolid, t.Accent(), 2};
    // The inset is half the stroke width of 2.
    ACanvas.DrawRectOnEdges(Shrink(FPreview, 1, 1), 2, 2, AllCorners, o);
  }
  if (FHasInsertMark) {
    ACanvas.Fill = {bkSolid, t.Accent()};
    ACanvas.FillRect(FInsertMark, 1, 1, o);
  }
  if (FShowSite)
    for (TzefDockPosition s : kSides) PaintButton(ACanvas, ikSite, s);
  if (FHasGroup && FGroupSides)
    for (TzefDockPosition s : kSides) PaintButton(ACanvas, ikGroup, s);
  if (FHasGroup) PaintButton(ACanvas, ikGroup, dkCenter);
}

void TzefDockIndicatorOverlay::PaintButton(TCanvas& ACanvas, TzefDockIndicatorKind AKind, TzefDockPosition APosition) {
  const TzefDockTheme& t = FManager->Theme();
  const float o = AbsoluteOpacity();
  const TRectF b = ButtonRect(AKind, APosition);
  if (b.IsEmpty()) return;
  // Kind and position must both match, since a site and a group button can share a position.
  const bool hot = FHot.Kind == AKind && FHot.Position == APosition;
  ACanvas.Fill = {bkSolid, 0x30000000};
  // A faint shadow, the button's shape moved down by 1.5 pixels, shows below the plate drawn next.
  ACanvas.FillRect({b.Left, b.Top + 1.5f, b.Right, b.Bottom + 1.5f}, 5, 5, o);
  ACanvas.Fill = {bkSolid, hot ? DockBlendColor(t.IndicatorBackground(), t.Accent(), 0.22f) : t.IndicatorBackground()};
  ACanvas.FillRect(b, 5, 5, o);
  ACanvas.Stroke = {bkSolid, hot ? t.Accent() : t.IndicatorBorder(), 1};
  ACanvas.DrawRectOnEdges(Shrink(b, 0.5f, 0.5f), 5, 5, AllCorners, o);
  // The glyph is a little window of 18 × 16 pixels inside the 34 × 34 button.
  const TRectF j = Shrink(b, 8, 9);
  ACanvas.Stroke = {bkSolid, t.IndicatorGlyph(), 1.5f};
  ACanvas.DrawRectOnEdges(j, 1.5f, 1.5f, AllCorners, o);
  // The filled part stands for the share the panel takes: for dkLeft a site button fills 0.28 ×
  // 18, about 5 pixels, and a group button fills half, 9 pixels.
  const float f = AKind == ikSite ? 0.28f : 0.5f;
  TRectF p = j;
  switch (APosition) {
    case dkLeft: p.Right = j.Left + j.Width() * f; break;
    case dkTop: p.Bottom = j.Top + j.Height() * f; break;
    case dkRight: p.Left = j.Right - j.Width() * f; break;
    case dkBottom: p.Top = j.Bottom - j.Height() * f; break;
    default: break;
  }
  // The centre glyph is a whole window, tinted throughout, with a solid tab at its top left over
  // 45 percent of the width.
  if (APosition == dkCenter) {
    ACanvas.Fill = {bkSolid, DockColorWithAlpha(t.IndicatorGlyph(), 96)};
    ACanvas.FillRect(j, 1.5f, 1.5f, o);
    ACanvas.Fill = {bkSolid, t.IndicatorGlyph()};
    ACanvas.FillRect({j.Left, j.Top, j.Left + 0.45f * j.Width(), j.Top + 3.5f}, 1, 1, crnTopLeft | crnTopRight, o);
  } else {
    ACanvas.Fill = {bkSolid, t.IndicatorGlyph()};
    ACanvas.FillRect(p, 1, 1, o);
  }
  // The arrow sets site buttons apart from group buttons.
  if (AKind != ikSite) return;
  const float cx = (j.Left + j.Right) / 2, cy = (j.Top + j.Bottom) / 2;
  ACanvas.Stroke = {bkSolid, t.IndicatorGlyph(), 1.5f, scRound, sjMiter};
  auto line = [&](float x1, float y1, float x2, float y2) { ACanvas.DrawLine({x1, y1}, {x2, y2}, o); };
  // Each arrow starts near the far side of the glyph and points at the filled band, stopping short
  // of it. For dkLeft, measured from the button's left edge, the band ends near 13, the shaft runs
  // from 23 to 16 and the head opens back to 19.
  switch (APosition) {
    case dkTop:
      line(cx, j.Bottom - 2, cx, p.Bottom + 2);
      line(cx, p.Bottom + 2, cx - 3, p.Bottom + 5);
      line(cx, p.Bottom + 2, cx + 3, p.Bottom + 5);
      break;
    case dkBottom:
      line(cx, j.Top + 2, cx, p.Top - 2);
      line(cx, p.Top - 2, cx - 3, p.Top - 5);
      line(cx, p.Top - 2, cx + 3, p.Top - 5);
      break;
    case dkLeft:
      line(j.Right - 3, cy, p.Right + 3, cy);
      line(p.Right + 3, cy, p.Right + 6, cy - 3);
      line(p.Right + 3, cy, p.Right + 6, cy + 3);
      break;
    case dkRight:
      line(j.Left + 3, cy, p.Left - 3, cy);
      line(p.Left - 3, cy, p.Left - 6, cy - 3);
      line(p.Left - 3, cy, p.Left - 6, cy + 3);
      break;
    default: break;
  }
}
