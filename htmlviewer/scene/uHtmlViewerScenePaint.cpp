#include "htmlviewer/scene/uHtmlViewerScenePaint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <limits>
#include <numbers>

#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "htmlviewer/textlayout/uHtmlViewerAltTextFlow.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace html_scene_paint {

bool HasArea(const TRectF& r) { return r.Width() > 0 && r.Height() > 0; }

// The canvas's matrix, clip and brushes, restored when the painter leaves, also by an exception.
class TCanvasStateGuard {
 public:
  explicit TCanvasStateGuard(TCanvas& ACanvas)
      : FCanvas(ACanvas), FFill(ACanvas.Fill), FStroke(ACanvas.Stroke), FFont(ACanvas.Font), FSave(ACanvas.Save()) {}
  ~TCanvasStateGuard() {
    FCanvas.Restore(FSave);
    FCanvas.Fill = FFill;
    FCanvas.Stroke = FStroke;
    FCanvas.Font = FFont;
  }
  TCanvasStateGuard(const TCanvasStateGuard&) = delete;
  TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

 private:
  TCanvas& FCanvas;
  TBrush FFill;
  TStrokeBrush FStroke;
  TFont FFont;
  int32_t FSave;
};

// Values from hostile documents reach cairo only finite: NaN or infinite coordinates put its
// context into an error state that would end every later drawing on the canvas.
float Finite(float v, float fallback = 0) { return std::isfinite(v) ? v : fallback; }
float Radius(float v) { return std::isfinite(v) && v > 0 ? v : 0; }
bool IsFiniteRect(const TRectF& r) {
  return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

bool IsTrimmedEmpty(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

}  // namespace html_scene_paint

// A box's edges rounded to whole device pixels, as browsers paint backgrounds: a fractional edge
// is not a blended column. Only under a matrix that scales and moves.
static TRectF SnappedToDevicePixels(const TCanvas& ACanvas, const TRectF& ARect) {
  const TMatrix m = ACanvas.Matrix();
  if (m.m12 != 0 || m.m21 != 0 || !(m.m11 > 0) || !(m.m22 > 0) || m.m13 != 0 || m.m23 != 0 || m.m33 != 1)
    return ARect;
  const TPointF a = m.Map(ARect.Left, ARect.Top), b = m.Map(ARect.Right, ARect.Bottom);
  const double sx = m.m11, sy = m.m22;
  const auto back = [](double AValue, double AOffset, double AScale) {
    return static_cast<float>((std::round(AValue) - AOffset) / AScale);
  };
  if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y) ||
      std::fabs(a.X) > 1e7 || std::fabs(a.Y) > 1e7 || std::fabs(b.X) > 1e7 || std::fabs(b.Y) > 1e7)
    return ARect;
  TRectF r{back(a.X, m.m31, sx), back(a.Y, m.m32, sy), back(b.X, m.m31, sx), back(b.Y, m.m32, sy)};
  // A box thinner than a pixel keeps its fraction rather than vanish.
  if (!(r.Right > r.Left) || !(r.Bottom > r.Top)) return ARect;
  return r;
}

namespace {

// Sets the canvas fill to the colour or gradient; false when nothing would show.
bool SetHtmlBoxFill(TCanvas& ACanvas, TAlphaColor AColor, bool AHasGradient,
                    const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg) {
  using namespace html_scene_paint;
  const bool gradient = AHasGradient && AStops.size() >= 2;
  if (!gradient && !IsVisibleHtmlColor(AColor)) return false;
  if (gradient) {
    TGradient g;
    for (const THtmlLinearGradientStop& s : AStops) g.Points.push_back({s.Color, std::clamp(Finite(s.Offset), 0.0f, 1.0f)});
    // An angle that is no number runs like CSS's default, to the bottom.
    const double a = static_cast<double>(Finite(AAngleDeg, 180)) * std::numbers::pi / 180;
    const double sn = std::sin(a), cs = std::cos(a), h = (std::fabs(sn) + std::fabs(cs)) / 2;
    g.StartPosition = {static_cast<float>(0.5 - sn * h), static_cast<float>(0.5 + cs * h)};
    g.StopPosition = {static_cast<float>(0.5 + sn * h), static_cast<float>(0.5 - cs * h)};
    ACanvas.Fill.Kind = bkGradient;
    ACanvas.Fill.Gradient = std::move(g);
  } else {
    ACanvas.Fill.Kind = bkSolid;
    ACanvas.Fill.Color = AColor;
  }
  return true;
}

}  // namespace

std::string HtmlRoundedBoxPath(const TRectF& ARect, const THtmlCornerRadii& ARadii) {
  using namespace html_scene_paint;
  if (!HasArea(ARect) || !IsFiniteRect(ARect)) return {};
  const double w = ARect.Width(), h = ARect.Height();
  std::array<double, 4> r{};
  for (size_t i = 0; i < 4; ++i) r[i] = Radius(ARadii[i]);
  // Adjacent radii longer than their side shrink by one factor for all corners.
  double f = 1;
  const auto fit = [&](double ASide, double AA, double AB) {
    if (AA + AB > ASide && AA + AB > 0) f = std::min(f, ASide / (AA + AB));
  };
  fit(w, r[0], r[1]);
  fit(h, r[1], r[2]);
  fit(w, r[2], r[3]);
  fit(h, r[3], r[0]);
  for (double& v : r) v *= f;
  const double L = ARect.Left, T = ARect.Top, R = ARect.Right, B = ARect.Bottom;
  std::string d;
  char buf[96];
  const auto put = [&](const char* AFormat, auto... AValues) {
    std::snprintf(buf, sizeof(buf), AFormat, AValues...);
    d += buf;
  };
  const auto arc = [&](double ARadius, double AX, double AY) {
    if (ARadius > 0) put("A%.3f %.3f 0 0 1 %.3f %.3f", ARadius, ARadius, AX, AY);
  };
  put("M%.3f %.3f", L + r[0], T);
  put("L%.3f %.3f", R - r[1], T);
  arc(r[1], R, T + r[1]);
  put("L%.3f %.3f", R, B - r[2]);
  arc(r[2], R - r[2], B);
  put("L%.3f %.3f", L + r[3], B);
  arc(r[3], L, B - r[3]);
  put("L%.3f %.3f", L, T + r[0]);
  arc(r[0], L + r[0], T);
  d += "Z";
  return d;
}

void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg,
                           const THtmlCornerRadii& ARadii) {
  using namespace html_scene_paint;
  if (!ACanvas || !HasArea(ARect) || !IsFiniteRect(ARect)) return;
  TCanvasStateGuard guard(*ACanvas);
  if (!SetHtmlBoxFill(*ACanvas, AColor, AHasGradient, AStops, AAngleDeg)) return;
  const TPathData path(HtmlRoundedBoxPath(SnappedToDevicePixels(*ACanvas, ARect), ARadii));
  if (!path.IsEmpty()) ACanvas->FillPath(path, 1);
}

bool StrokeHtmlBoxCornerBorder(TCanvas* ACanvas, const TRectF& ABox, TAlphaColor AColor, THtmlBorderEdges AEdges,
                               const THtmlBorderSideWidths& ASideWidths, const THtmlBorderSideColors& ASideColors,
                               bool ADashed, float AThickness, float AUnclamped, const THtmlCornerRadii& ACorners) {
  using namespace html_scene_paint;
  const float largest = *std::max_element(ACorners.begin(), ACorners.end());
  if (!ACanvas || !(largest > 0) || largest != AUnclamped || ADashed || !(AThickness > 0) || !std::isfinite(AThickness))
    return false;
  if (!AEdges.Empty() && AEdges != THtmlBorderEdges{hbeTop, hbeRight, hbeBottom, hbeLeft}) return false;
  for (const TAlphaColor side : ASideColors)
    if ((side >> 24) != 0 && side != AColor) return false;
  for (const float width : ASideWidths)
    if (width > 0 && std::fabs(width - AThickness) > 0.01f) return false;
  if (!HasArea(ABox) || !IsFiniteRect(ABox) || 2 * AThickness >= ABox.Width() || 2 * AThickness >= ABox.Height())
    return false;
  // The stroke is centred on its path: half the width in, each radius shrunk by as much.
  const float half = AThickness / 2;
  THtmlCornerRadii inner = ACorners;
  for (float& r : inner) r = std::max(0.0f, r - half);
  const TPathData path(
      HtmlRoundedBoxPath({ABox.Left + half, ABox.Top + half, ABox.Right - half, ABox.Bottom - half}, inner));
  if (path.IsEmpty()) return false;
  TCanvasStateGuard guard(*ACanvas);
  ACanvas->Stroke.Kind = bkSolid;
  ACanvas->Stroke.Dash = sdSolid;
  ACanvas->Stroke.Color = AColor;
  ACanvas->Stroke.Thickness = AThickness;
  ACanvas->DrawPath(path, 1);
  return true;
}

void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg, float ARadius,
                           float AUnclamped, const THtmlCornerRadii& ACorners) {
  const float largest = *std::max_element(ACorners.begin(), ACorners.end());
  if (largest > 0 && largest == AUnclamped)
    FillHtmlBoxBackground(ACanvas, ARect, AColor, AHasGradient, AStops, AAngleDeg, ACorners);
  else
    FillHtmlBoxBackground(ACanvas, ARect, AColor, AHasGradient, AStops, AAngleDeg, ARadius);
}

void FillHtmlBoxBackground(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                           const std::vector<THtmlLinearGradientStop>& AStops, float AAngleDeg, float ARadius) {
  using namespace html_scene_paint;
  if (!ACanvas || !HasArea(ARect) || !IsFiniteRect(ARect)) return;
  TCanvasStateGuard guard(*ACanvas);
  if (!SetHtmlBoxFill(*ACanvas, AColor, AHasGradient, AStops, AAngleDeg)) return;
  ACanvas->FillRect(SnappedToDevicePixels(*ACanvas, ARect), Radius(ARadius), Radius(ARadius), AllCorners, 1);
}

void StrokeHtmlBoxOutline(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, THtmlBorderEdges AEdges,
                          bool ADashed, float AThickness, float ARadius) {
  using namespace html_scene_paint;
  if (!ACanvas || !(AThickness > 0) || !std::isfinite(AThickness) || !HasArea(ARect) || !IsFiniteRect(ARect)) return;
  const THtmlBorderEdges all{hbeTop, hbeRight, hbeBottom, hbeLeft};
  if (AEdges.Empty()) AEdges = all;
  ACanvas->Stroke.Kind = bkSolid;
  ACanvas->Stroke.Dash = ADashed ? sdDash : sdSolid;
  ACanvas->Stroke.Color = AColor;
  ACanvas->Stroke.Thickness = AThickness;
  const float half = AThickness / 2;
  if (AEdges == all) {
    // A border lies inside its box, and a stroke is centred on its path: the path runs half the
    // width in, round corners shrunk by as much, so the outer edge keeps the box's radius.
    if (2 * AThickness >= ARect.Width() || 2 * AThickness >= ARect.Height()) {
      const TBrush fill = ACanvas->Fill;
      ACanvas->Fill.Kind = bkSolid;
      ACanvas->Fill.Color = AColor;
      ACanvas->FillRect(ARect, Radius(ARadius), Radius(ARadius), AllCorners, 1);
      ACanvas->Fill = fill;
      return;
    }
    const TRectF inner{ARect.Left + half, ARect.Top + half, ARect.Right - half, ARect.Bottom - half};
    const float radius = std::max(0.0f, Radius(ARadius) - half);
    ACanvas->DrawRectOnEdges(inner, radius, radius, AllCorners, 1);
    return;
  }
  const float l = ARect.Left + half, t = ARect.Top + half, r = ARect.Right - half, b = ARect.Bottom - half;
  if (AEdges.Contains(hbeTop)) ACanvas->DrawLine({l, t}, {r, t}, 1);
  if (AEdges.Contains(hbeRight)) ACanvas->DrawLine({r, t}, {r, b}, 1);
  if (AEdges.Contains(hbeBottom)) ACanvas->DrawLine({l, b}, {r, b}, 1);
  if (AEdges.Contains(hbeLeft)) ACanvas->DrawLine({l, t}, {l, b}, 1);
}

namespace html_scene_paint {

// The darker and lighter colours of a browser's shaded border sides, channel by channel.
TAlphaColor ScaledColor(TAlphaColor AColor, float AR, float AG, float AB, float AMultiplier) {
  constexpr float kScale = 255.99998f;
  const auto c = [&](float v) { return static_cast<uint32_t>(std::clamp(v * AMultiplier * kScale, 0.0f, 255.0f)); };
  return (AColor & 0xFF000000u) | (c(AR) << 16) | (c(AG) << 8) | c(AB);
}
void ColorChannels(TAlphaColor AColor, float& AR, float& AG, float& AB) {
  AR = static_cast<float>((AColor >> 16) & 0xFF) / 255;
  AG = static_cast<float>((AColor >> 8) & 0xFF) / 255;
  AB = static_cast<float>(AColor & 0xFF) / 255;
}
TAlphaColor DarkenedColor(TAlphaColor AColor) {
  float r, g, b;
  ColorChannels(AColor, r, g, b);
  const float v = std::max({r, g, b});
  if (!(v > 0)) return (AColor & 0xFF000000u) | 0x545454u;
  return ScaledColor(AColor, r, g, b, std::max(0.0f, (v - 0.33f) / v));
}
TAlphaColor LightenedColor(TAlphaColor AColor) {
  float r, g, b;
  ColorChannels(AColor, r, g, b);
  const float v = std::max({r, g, b});
  if (!(v > 0)) return (AColor & 0xFF000000u) | 0x545454u;
  return ScaledColor(AColor, r, g, b, std::min(1.0f, v + 0.33f) / v);
}
float RelativeLuminance(TAlphaColor AColor) {
  float r, g, b;
  ColorChannels(AColor, r, g, b);
  const auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(r) + 0.7152f * lin(g) + 0.0722f * lin(b);
}

// The edge of a stripe inside a border, on the pixel grid as the border box is.
float Snapped(float v) { return std::floor(v + 0.5f); }

// The stripe of ASide's border from ADepth1 to ADepth2 in from the box's edge (ARect; AInner
// is the box inside the whole border). An end whose corner the next side paints over is square,
// the other ends lie on the line from the corner to the inner box's: where two sides meet, the
// diagonal pixels mix their colours, not the page's.
void FillBorderBand(TCanvas& ACanvas, const TRectF& ARect, const TRectF& AInner, int ASide, TAlphaColor AColor,
                    bool ASquareStart, bool ASquareEnd, float ADepth1, float ADepth2) {
  if (!IsVisibleHtmlColor(AColor) || !(ADepth2 > ADepth1)) return;
  const TRectF& o = ARect;
  const TRectF& i = AInner;
  const float depth = ASide == hbeTop ? i.Top - o.Top : ASide == hbeRight ? o.Right - i.Right
                      : ASide == hbeBottom ? o.Bottom - i.Bottom : i.Left - o.Left;
  if (!(depth > 0)) return;
  TPointF p[4];
  for (int k = 0; k < 2; ++k) {
    const float d = k == 0 ? ADepth1 : ADepth2, f = d / depth;
    TPointF start, end;
    switch (ASide) {
      case hbeTop:
        start = {ASquareStart ? o.Left : o.Left + f * (i.Left - o.Left), o.Top + d};
        end = {ASquareEnd ? o.Right : o.Right - f * (o.Right - i.Right), o.Top + d};
        break;
      case hbeRight:
        start = {o.Right - d, ASquareStart ? o.Top : o.Top + f * (i.Top - o.Top)};
        end = {o.Right - d, ASquareEnd ? o.Bottom : o.Bottom - f * (o.Bottom - i.Bottom)};
        break;
      case hbeBottom:
        start = {ASquareStart ? o.Right : o.Right - f * (o.Right - i.Right), o.Bottom - d};
        end = {ASquareEnd ? o.Left : o.Left + f * (i.Left - o.Left), o.Bottom - d};
        break;
      default:
        start = {o.Left + d, ASquareStart ? o.Bottom : o.Bottom - f * (o.Bottom - i.Bottom)};
        end = {o.Left + d, ASquareEnd ? o.Top : o.Top + f * (i.Top - o.Top)};
        break;
    }
    p[k == 0 ? 0 : 3] = start;
    p[k == 0 ? 1 : 2] = end;
  }
  TSkPathBuilder path;
  path.MoveTo(p[0].X, p[0].Y).LineTo(p[1].X, p[1].Y).LineTo(p[2].X, p[2].Y).LineTo(p[3].X, p[3].Y).Close();
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = AColor;
  ACanvas.FillPath(path.Detach(), 1);
}

bool IsShadedOrDouble(THtmlBorderStyleKind AStyle, float AWidth) {
  switch (AStyle) {
    case hbsDouble: return AWidth >= 3;
    case hbsGroove:
    case hbsRidge:
    case hbsInset:
    case hbsOutset:
    case hbsDashed:
    case hbsDotted: return true;
    default: return false;
  }
}

// A dashed or dotted side along the whole edge of ARect: dashes of three widths on a thin side
// (two widths apart), of two widths on a wider one (one apart), dots one width long and apart,
// round above 3 px; the gap stretched or shrunk so that the edge starts and ends with a dash.
void DrawPatternedSide(TCanvas& ACanvas, const TRectF& ARect, int ASide, float AWidth, TAlphaColor AColor,
                       bool ADotted) {
  if (!IsVisibleHtmlColor(AColor)) return;
  const bool across = ASide == hbeTop || ASide == hbeBottom;
  const float length = across ? ARect.Width() : ARect.Height();
  const float dash = ADotted ? AWidth : AWidth < 3 ? 3 * AWidth : 2 * AWidth;
  const float gap = ADotted ? AWidth : AWidth < 3 ? 2 * AWidth : AWidth;
  const auto piece = [&](float AFrom, float ATo) {
    switch (ASide) {
      case hbeTop: return TRectF{ARect.Left + AFrom, ARect.Top, ARect.Left + ATo, ARect.Top + AWidth};
      case hbeBottom: return TRectF{ARect.Left + AFrom, ARect.Bottom - AWidth, ARect.Left + ATo, ARect.Bottom};
      case hbeRight: return TRectF{ARect.Right - AWidth, ARect.Top + AFrom, ARect.Right, ARect.Top + ATo};
      default: return TRectF{ARect.Left, ARect.Top + AFrom, ARect.Left + AWidth, ARect.Top + ATo};
    }
  };
  ACanvas.Fill.Kind = bkSolid;
  ACanvas.Fill.Color = AColor;
  // The count of dashes whose gap comes nearest the wanted one.
  const float fewer = std::floor((length + gap) / (dash + gap));
  constexpr float kMostDashes = 20000;
  if (!(length > dash) || !(fewer >= 1) || fewer > kMostDashes) {
    ACanvas.FillRect(piece(0, length), 0, 0, 1);
    return;
  }
  const float fewerGap = fewer > 1 ? (length - fewer * dash) / (fewer - 1) : std::numeric_limits<float>::infinity();
  const float moreGap = (length - (fewer + 1) * dash) / fewer;
  const bool useFewer = !(moreGap > 0) || std::fabs(fewerGap - gap) < std::fabs(moreGap - gap);
  const int count = static_cast<int>(useFewer ? fewer : fewer + 1);
  const float step = dash + (useFewer ? fewerGap : moreGap);
  // Dots up to 3 px are squares on whole pixels, as a browser draws them unsmoothed; wider ones
  // are round.
  const bool squareDots = ADotted && AWidth <= 3;
  for (int k = 0; k < count; ++k) {
    float from = k * step, to = k * step + dash;
    if (squareDots) {
      from = std::round(from);
      to = std::max(from + 1, std::round(to));
    }
    const TRectF r = piece(from, to);
    if (ADotted && !squareDots) ACanvas.FillEllipse(r, 1);
    else ACanvas.FillRect(r, 0, 0, 1);
  }
}

// A square border with a side of double, groove, ridge, inset, outset, dashed or dotted, drawn side by side as
// bands between boxes: the stripes of a double side a third of its width each (the gap takes
// what rounding leaves), a groove or ridge split at half its width. False when no side needs it.
bool DrawStyledBorder(TCanvas& ACanvas, const TRectF& ARect, const THtmlBorderSideWidths& AWidths,
                      const THtmlBorderSideColors& AColors, const THtmlBorderSideStyles& AStyles) {
  bool styled = false;
  for (int side = 0; side < 4; ++side)
    if (AWidths[side] > 0 && IsShadedOrDouble(AStyles[side], AWidths[side])) styled = true;
  if (!styled) return false;
  const auto inset = [&](float AFraction) {
    return TRectF{Snapped(ARect.Left + AWidths[hbeLeft] * AFraction), Snapped(ARect.Top + AWidths[hbeTop] * AFraction),
                  Snapped(ARect.Right - AWidths[hbeRight] * AFraction),
                  Snapped(ARect.Bottom - AWidths[hbeBottom] * AFraction)};
  };
  const TRectF inner = inset(1), half = inset(0.5f), third = inset(1.0f / 3), twoThirds = inset(2.0f / 3);
  // The sides paint top, right, bottom, left: each end square where a visible side comes after.
  const auto shown = [&](int ASide) { return AWidths[ASide] > 0 && IsVisibleHtmlColor(AColors[ASide]); };
  for (int side = 0; side < 4; ++side) {
    const float w = AWidths[side];
    if (!(w > 0)) continue;
    const TAlphaColor c = AColors[side];
    const THtmlBorderStyleKind style = AStyles[side];
    // Corners run clockwise: a side starts where the one before it ends.
    const bool squareStart = side == hbeTop && shown(hbeLeft);
    const bool squareEnd = side != hbeLeft && shown((side + 1) % 4);
    // How far in a box's edge on this side lies.
    const auto in = [&](const TRectF& ABox) {
      return side == hbeTop ? ABox.Top - ARect.Top : side == hbeRight ? ARect.Right - ABox.Right
             : side == hbeBottom ? ARect.Bottom - ABox.Bottom : ABox.Left - ARect.Left;
    };
    const auto band = [&](const TRectF& AFrom, const TRectF& ATo, TAlphaColor AColor) {
      FillBorderBand(ACanvas, ARect, inner, side, AColor, squareStart, squareEnd, in(AFrom), in(ATo));
    };
    // A double side's stripes are borders of their own, corners and all.
    const auto stripe = [&](const TRectF& AFrom, const TRectF& ATo) {
      FillBorderBand(ACanvas, AFrom, ATo, side, c, squareStart, squareEnd, 0, in(ATo) - in(AFrom));
    };
    const bool topLeft = side == hbeTop || side == hbeLeft;
    TAlphaColor darker = c, lighter = c;
    ShadeHtmlBorderColor(c, darker, lighter);
    switch (style) {
      case hbsInset:
      case hbsOutset:
        band(ARect, inner, topLeft == (style == hbsInset) ? darker : lighter);
        break;
      case hbsGroove:
      case hbsRidge:
        if (w < 2) {
          band(ARect, inner, c);
          break;
        }
        band(ARect, half, topLeft == (style == hbsGroove) ? darker : lighter);
        band(half, inner, topLeft == (style == hbsGroove) ? lighter : darker);
        break;
      case hbsDashed:
      case hbsDotted:
        DrawPatternedSide(ACanvas, ARect, side, w, c, style == hbsDotted);
        break;
      case hbsDouble:
        if (w >= 3) {
          stripe(ARect, third);
          stripe(twoThirds, inner);
          break;
        }
        [[fallthrough]];
      default:
        band(ARect, inner, c);
        break;
    }
  }
  return true;
}

}  // namespace html_scene_paint

void ShadeHtmlBorderColor(TAlphaColor AColor, TAlphaColor& ADarker, TAlphaColor& ALighter) {
  using namespace html_scene_paint;
  // Black to 0x202020 (by luminance) is too dark to darken: it is lightened once for the darker
  // shade and twice for the lighter one.
  constexpr float kDarkestLuminance = 0.0144439f;
  if (RelativeLuminance(AColor) <= kDarkestLuminance) {
    ADarker = LightenedColor(AColor);
    ALighter = LightenedColor(ADarker);
    return;
  }
  ADarker = DarkenedColor(AColor);
  ALighter = LightenedColor(AColor);
}

void DrawHtmlBoxBorder(TCanvas* ACanvas, const TRectF& ARect, TAlphaColor AColor, THtmlBorderEdges AEdges,
                       const THtmlBorderSideWidths& ASideWidths, const THtmlBorderSideColors& ASideColors, bool ADashed,
                       float AThickness, float ARadius, const THtmlBorderSideStyles& AStyles) {
  using namespace html_scene_paint;
  if (!ACanvas || !HasArea(ARect) || !IsFiniteRect(ARect)) return;
  ACanvas->Stroke.Dash = ADashed ? sdDash : sdSolid;
  THtmlBorderSideWidths widths;
  for (int side = 0; side < 4; ++side) widths[side] = Finite(ASideWidths[side]);
  if (!(Radius(ARadius) > 0)) {
    THtmlBorderSideWidths drawn;
    for (int side = 0; side < 4; ++side) drawn[side] = std::max(0.0f, widths[side]);
    // Opposite sides wider than their box share it in proportion.
    const float across[2] = {ARect.Height(), ARect.Width()};
    for (int axis = 0; axis < 2; ++axis) {
      const float sum = drawn[axis] + drawn[axis + 2];
      if (sum > across[axis]) {
        drawn[axis] *= across[axis] / sum;
        drawn[axis + 2] *= across[axis] / sum;
      }
    }
    TCanvasStateGuard guard(*ACanvas);
    if (DrawStyledBorder(*ACanvas, ARect, drawn, ASideColors, AStyles)) return;
  }
  bool hasSideWidths = false, uniform = true;
  int visibleCount = 0, lastVisible = -1;
  for (int side = 0; side < 4; ++side) {
    const float w = widths[side];
    if (w > 0) hasSideWidths = true;
    if (std::fabs(w - widths[0]) > 0.01f || ASideColors[side] != ASideColors[0]) uniform = false;
    if (w > 0 && IsVisibleHtmlColor(ASideColors[side])) {
      ++visibleCount;
      lastVisible = side;
    }
  }
  if (!hasSideWidths) {
    StrokeHtmlBoxOutline(ACanvas, ARect, AColor, AEdges, ADashed, AThickness, ARadius);
    return;
  }
  if (uniform) {
    StrokeHtmlBoxOutline(ACanvas, ARect, ASideColors[0], AEdges, ADashed, widths[0], ARadius);
    return;
  }
  const auto width = [&widths](int side) { return widths[side]; };
  if (visibleCount == 1) {
    const int opposite = (lastVisible + 2) % 4, before = (lastVisible + 3) % 4, after = (lastVisible + 1) % 4;
    const bool neighboursHidden = width(before) > 0 && !IsVisibleHtmlColor(ASideColors[before]) && width(after) > 0 &&
                                  !IsVisibleHtmlColor(ASideColors[after]);
    if (width(opposite) <= 0 && neighboursHidden) {
      const float cx = (ARect.Left + ARect.Right) / 2, cy = (ARect.Top + ARect.Bottom) / 2;
      const float wt = width(hbeTop), wr = width(hbeRight), wb = width(hbeBottom), wl = width(hbeLeft);
      TPointF p[3];
      switch (lastVisible) {
        case hbeTop: p[0] = {cx - wl, cy - wt / 2}; p[1] = {cx, cy + wt / 2}; p[2] = {cx + wr, cy - wt / 2}; break;
        case hbeRight: p[0] = {cx + wr / 2, cy - wt}; p[1] = {cx - wr / 2, cy}; p[2] = {cx + wr / 2, cy + wb}; break;
        case hbeBottom: p[0] = {cx - wl, cy + wb / 2}; p[1] = {cx, cy - wb / 2}; p[2] = {cx + wr, cy + wb / 2}; break;
        default: p[0] = {cx - wl / 2, cy - wt}; p[1] = {cx + wl / 2, cy}; p[2] = {cx - wl / 2, cy + wb}; break;
      }
      TSkPathBuilder path;
      path.MoveTo(p[0].X, p[0].Y).LineTo(p[1].X, p[1].Y).LineTo(p[2].X, p[2].Y).Close();
      ACanvas->Fill.Kind = bkSolid;
      ACanvas->Fill.Color = ASideColors[lastVisible];
      ACanvas->FillPath(path.Detach(), 1);
      return;
    }
  }
  for (int side = 0; side < 4; ++side) {
    const float w = width(side);
    if (!(w > 0) || !IsVisibleHtmlColor(ASideColors[side])) continue;
    ACanvas->Stroke.Kind = bkSolid;
    ACanvas->Stroke.Color = ASideColors[side];
    ACanvas->Stroke.Thickness = w;
    const float half = w / 2;
    const TRectF& r = ARect;
    switch (side) {
      case hbeTop: ACanvas->DrawLine({r.Left, r.Top + half}, {r.Right, r.Top + half}, 1); break;
      case hbeRight: ACanvas->DrawLine({r.Right - half, r.Top}, {r.Right - half, r.Bottom}, 1); break;
      case hbeBottom: ACanvas->DrawLine({r.Left, r.Bottom - half}, {r.Right, r.Bottom - half}, 1); break;
      default: ACanvas->DrawLine({r.Left + half, r.Top}, {r.Left + half, r.Bottom}, 1); break;
    }
  }
}

void DrawMissingImageIcon(TCanvas* ACanvas, const TRectF& ARect) {
  if (!ACanvas || !html_scene_paint::IsFiniteRect(ARect)) return;
  const TRectF g{ARect.Left + 6, ARect.Top + 6, std::min(ARect.Right - 6, ARect.Left + 28),
                 std::min(ARect.Bottom - 6, ARect.Top + 28)};
  if (!(g.Width() >= 10) || !(g.Height() >= 10)) return;
  ACanvas->Stroke.Color = 0xFFB7C0CC;
  ACanvas->Stroke.Thickness = 1;
  ACanvas->DrawRectOnEdges(g, 2, 2, AllCorners, 1);
  ACanvas->DrawLine({g.Left + 2, g.Top + 2}, {g.Right - 2, g.Bottom - 2}, 1);
  ACanvas->DrawLine({g.Left + 2, g.Bottom - 2}, {g.Right - 2, g.Top + 2}, 1);
}

namespace {

// The placeholder's text box: the box inset by 6 px, after the glyph when one fits.
TRectF PlaceholderTextBox(const TRectF& ARect, float& AGlyph) {
  const TRectF inner{ARect.Left + 6, ARect.Top + 6, ARect.Right - 6, ARect.Bottom - 6};
  AGlyph = std::min({22.0f, inner.Width(), inner.Height()});
  TRectF textBox = inner;
  if (AGlyph >= 10) textBox.Left = inner.Left + AGlyph + 6;
  return textBox;
}

// The label stays inside the box: none when a line or a word of it does not fit, no line cut
// in half and no word wrapped letter by letter below the picture over the text that follows.
bool PlaceholderLabelFits(TCanvas& ACanvas, const TRectF& ARect, const TRectF& ATextBox, const std::string& ALabel) {
  // Most of the line's height is enough: a label cut at its descenders still reads.
  if (!(ATextBox.Top + 0.8f * ACanvas.TextHeight(ALabel) <= ARect.Bottom + 0.5f)) return false;
  float widest = 0;
  for (size_t at = 0; at < ALabel.size();) {
    const size_t space = std::min(ALabel.find(' ', at), ALabel.size());
    if (space > at) widest = std::max(widest, ACanvas.TextWidth(std::string_view(ALabel).substr(at, space - at)));
    at = space + 1;
  }
  return ATextBox.Width() >= widest;
}

}  // namespace

bool ImagePlaceholderHoldsLabel(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText) {
  if (!ACanvas || !html_scene_paint::IsFiniteRect(ARect)) return false;
  float glyph = 0;
  const TRectF textBox = PlaceholderTextBox(ARect, glyph);
  const float saved = ACanvas->Font.Size;
  ACanvas->Font.Size = 12;
  const std::string label = Utf16ToUtf8(AText);
  // A whole line: a box only as high as a line of text is the picture's alternative text.
  const bool holds = textBox.Top + ACanvas->TextHeight(label) <= ARect.Bottom + 0.5f &&
                     PlaceholderLabelFits(*ACanvas, ARect, textBox, label);
  ACanvas->Font.Size = saved;
  return holds;
}

void DrawImagePlaceholder(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AText) {
  if (!ACanvas || !html_scene_paint::IsFiniteRect(ARect)) return;
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = 0xFFF6F8FA;
  ACanvas->FillRect(ARect, 2, 2, AllCorners, 1);
  ACanvas->Stroke.Kind = bkSolid;
  ACanvas->Stroke.Color = 0xFFD0D7DE;
  ACanvas->Stroke.Thickness = 1;
  ACanvas->DrawRectOnEdges(ARect, 2, 2, AllCorners, 1);
  float g = 0;
  const TRectF textBox = PlaceholderTextBox(ARect, g);
  if (g >= 10) {
    const float left = ARect.Left + 6, top = ARect.Top + 6;
    DrawMissingImageIcon(ACanvas, {left - 6, top - 6, left + g + 6, top + g + 6});
  }
  ACanvas->Fill.Color = 0xFF6E7781;
  ACanvas->Font.Size = 12;
  const std::string label = Utf16ToUtf8(AText);
  if (!PlaceholderLabelFits(*ACanvas, ARect, textBox, label)) return;
  const int32_t saved = ACanvas->Save();
  ACanvas->IntersectClipRect(ARect);
  ACanvas->FillText(TRectF{textBox.Left, textBox.Top, textBox.Right, ARect.Bottom}, label, true, 1, taLeading,
                    taLeading);
  ACanvas->Restore(saved);
}

void DrawBrowserImageFallback(TCanvas* ACanvas, const TRectF& ARect, std::u16string_view AAltText, TAlphaColor AColor,
                              std::u16string_view AFontFamily, float AFontSize, bool ABreakWords) {
  using namespace html_scene_paint;
  if (!ACanvas || !HasArea(ARect) || !IsFiniteRect(ARect)) return;
  // The icon is 16 px square, as the text beside it expects.
  DrawMissingImageIcon(ACanvas, {ARect.Left - 6, ARect.Top - 6, std::min(ARect.Right + 6, ARect.Left + 22),
                                 std::min(ARect.Bottom + 6, ARect.Top + 22)});
  if (IsTrimmedEmpty(AAltText)) return;
  const TRectF textBox{std::min(ARect.Right, ARect.Left + 18), ARect.Top, ARect.Right, ARect.Bottom};
  ACanvas->Fill.Kind = bkSolid;
  ACanvas->Fill.Color = IsVisibleHtmlColor(AColor) ? AColor : TAlphaColors::Black;
  ACanvas->Font.Size = AFontSize > 0 && std::isfinite(AFontSize) ? AFontSize : 16;
  const std::u16string family = ResolveTextFontFamily(AFontFamily, AAltText);
  if (!family.empty()) ACanvas->Font.Family = Utf16ToUtf8(family);
  const std::string text = Utf16ToUtf8(AAltText);
  const int32_t saved = ACanvas->Save();
  // Too wide to stand beside the icon: the words wrap as the layout broke them, beside the icon
  // while a line overlaps it, below it after, clipped to the picture's box as a browser clips them.
  const float line = ACanvas->TextHeight(text);
  if (ACanvas->TextWidth(text) > textBox.Width() + 0.5f && line > 0 && std::isfinite(line)) {
    const auto measure = [&](std::u16string_view APiece) { return ACanvas->TextWidth(Utf16ToUtf8(APiece)); };
    const auto none = [](std::u16string_view, float, float) {};
    const std::u16string_view alt = AAltText;
    float pitch = line;
    // A box the layout made as high as the broken words: the pitch that fills it is the layout's
    // line height.
    if (ABreakWords &&
        FlowHtmlAltTextLines(alt, ARect.Width(), pitch, 16, measure, true, none).Height < ARect.Height() - 0.5f) {
      float lo = line, hi = std::max(line, ARect.Height());
      for (int k = 0; k < 12; ++k) {
        const float mid = (lo + hi) / 2;
        (FlowHtmlAltTextLines(alt, ARect.Width(), mid, 16, measure, true, none).Height <= ARect.Height() + 0.5f ? lo
                                                                                                             : hi) = mid;
      }
      pitch = lo;
    }
    ACanvas->IntersectClipRect(ARect);
    FlowHtmlAltTextLines(alt, ARect.Width(), pitch, 16, measure, ABreakWords,
                         [&](std::u16string_view APiece, float AX, float AY) {
                           const float left = ARect.Left + std::max(AX, 0.0f), top = ARect.Top + AY;
                           ACanvas->FillText(TRectF{left, top, ARect.Right, top + pitch}, Utf16ToUtf8(APiece), false,
                                             1, taLeading, taCenter);
                         });
  } else {
    // One line beside the icon, at the top of a taller box; a browser clips it to the box.
    ACanvas->IntersectClipRect(ARect);
    const TRectF first{textBox.Left, textBox.Top, textBox.Right,
                       std::min(textBox.Bottom, textBox.Top + std::max(line, 16.0f))};
    ACanvas->FillText(line > 0 && textBox.Height() > first.Height() + 0.5f ? first : textBox, text, false, 1,
                      taLeading, taCenter);
  }
  ACanvas->Restore(saved);
}
