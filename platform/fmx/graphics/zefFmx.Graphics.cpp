/*
 * Turns the Fill, Stroke and Font state of a TCanvas into skia paints, paths and paragraphs, and
 * gives TBitmap the raster surface such a canvas draws on. A shape call checks its brush first,
 * then builds a path (RoundRect serves rectangles and ellipses alike) and a paint that starts from
 * PaintOf. Text takes another way: FmxBuildText lays out a paragraph in Fill.Color, which is then
 * placed in the rectangle and painted. The brushes and the font are read during the call, so they
 * must be set before it.
 */
#include "platform/fmx/graphics/zefFmx.Graphics.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/skia/zefSkia.Text.h"

namespace {

// Kappa for quarter circles from cubic curves.
constexpr float kKappa = 0.5522847f;

// Walks clockwise from the top edge and gives each chosen corner a quarter-ellipse curve, the
// others a sharp corner. Radii are capped at half the side so that curves on one side meet but do
// not cross: a box 10 wide asked for radius 8 gets 5. The box must not be inverted, because
// std::clamp needs an upper bound of at least zero.
ISkPath RoundRect(const TRectF& r, float rx, float ry, TCorners corners = AllCorners) {
  TSkPathBuilder b;
  rx = std::clamp(rx, 0.0f, r.Width() / 2);
  ry = std::clamp(ry, 0.0f, r.Height() / 2);
  // A zero radius on either axis leaves nothing to curve, so the plain rectangle is used.
  if (rx <= 0 || ry <= 0 || corners == 0) return b.AddRect(r).Detach();
  // Distance from a curve's end to its control point: with rx = 10, kx is about 5.52, which puts
  // the first control point of the top right curve 4.48 left of the edge.
  const float kx = rx * kKappa, ky = ry * kKappa;
  const bool tl = corners & crnTopLeft, tr = corners & crnTopRight, bl = corners & crnBottomLeft,
             br = corners & crnBottomRight;
  // The start must be the point where the top left curve ends, or Close would add a stray segment.
  b.MoveTo(tl ? r.Left + rx : r.Left, r.Top);
  if (tr) b.LineTo(r.Right - rx, r.Top).CubicTo(r.Right - rx + kx, r.Top, r.Right, r.Top + ry - ky, r.Right, r.Top + ry);
  else b.LineTo(r.Right, r.Top);
  if (br)
    b.LineTo(r.Right, r.Bottom - ry)
        .CubicTo(r.Right, r.Bottom - ry + ky, r.Right - rx + kx, r.Bottom, r.Right - rx, r.Bottom);
  else b.LineTo(r.Right, r.Bottom);
  if (bl)
    b.LineTo(r.Left + rx, r.Bottom)
        .CubicTo(r.Left + rx - kx, r.Bottom, r.Left, r.Bottom - ry + ky, r.Left, r.Bottom - ry);
  else b.LineTo(r.Left, r.Bottom);
  if (tl) b.LineTo(r.Left, r.Top + ry).CubicTo(r.Left, r.Top + ry - ky, r.Left + rx - kx, r.Top, r.Left + rx, r.Top);
  return b.Close().Detach();
}

// With radii of half the sides the straight edges shrink to zero length and only the four curves
// remain.
ISkPath Ellipse(const TRectF& r) { return RoundRect(r, r.Width() / 2, r.Height() / 2); }

TRectF Inset(const TRectF& r, float d) { return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d}; }

}  // namespace

TMatrix MatrixRotation(float AAngle) {
  TMatrix m;
  // The float cosine of a quarter turn is about -4.4e-8 instead of 0; without the snap that
  // remainder would skew the matrix slightly.
  const auto snap = [](float v) { return std::fabs(v) < 1e-7f ? 0.0f : v; };
  const float c = snap(std::cos(AAngle)), s = snap(std::sin(AAngle));
  m.m11 = c;
  m.m12 = s;
  m.m21 = -s;
  m.m22 = c;
  return m;
}

// Takes only the first name of a family list, "A, B" giving "A"; the fallbacks are used by
// FmxBuildText, which reads Family itself.
TSkFontSpec TFont::Spec(float AScale) const {
  TSkFontSpec s;
  const size_t comma = Family.find(',');
  s.Family = comma == std::string::npos ? Family : Family.substr(0, comma);
  s.Size = Size * AScale;
  s.Bold = (Style & fsBold) != 0;
  s.Italic = (Style & fsItalic) != 0;
  return s;
}

TCanvas::TCanvas(ISkCanvas ACanvas) : FCanvas(std::move(ACanvas)) {}

// Multiplies the colour's own alpha by the opacity: 0xFF at 0.5 is 127.5 and rounds to 0x80. The
// clamp keeps the product within 0..255, so the shifted alpha fits its byte.
TSkPaint TCanvas::PaintOf(TAlphaColor AColor, float AOpacity) const {
  TSkPaint p;
  const float a = static_cast<float>(AColor >> 24) * std::clamp(AOpacity, 0.0f, 1.0f);
  p.SetColor((AColor & 0x00FFFFFF) | (static_cast<TAlphaColor>(std::lround(a)) << 24));
  p.SetAntiAlias(true);
  return p;
}

// A gradient needs two points to run between; with fewer the brush falls back to its plain colour.
// Colours and offsets are parallel lists, so each point must add to both.
TSkPaint TCanvas::FillPaint(const TRectF& ABox, float AOpacity) const {
  if (Fill.Kind != bkGradient || Fill.Gradient.Points.size() < 2) return PaintOf(Fill.Color, AOpacity);
  std::vector<TAlphaColor> colors;
  std::vector<float> offsets;
  for (const TGradientPoint& g : Fill.Gradient.Points) {
    colors.push_back(g.Color);
    offsets.push_back(std::clamp(g.Offset, 0.0f, 1.0f));
  }
  // Maps a relative position into the box: with Left 10 and Width 200, X = 0 lands at 10 and X = 1
  // at 210.
  const auto at = [&ABox](TPointF rel) {
    return TPointF{ABox.Left + rel.X * ABox.Width(), ABox.Top + rel.Y * ABox.Height()};
  };
  // The shader supplies the colours and the paint contributes only its alpha, so an opaque base
  // colour makes AOpacity the sole extra factor.
  TSkPaint p = PaintOf(TAlphaColors::Black, AOpacity);
  p.SetShader(TSkShader::MakeLinearGradient(at(Fill.Gradient.StartPosition), at(Fill.Gradient.StopPosition), colors,
                                            offsets, TSkTileMode::Clamp));
  return p;
}

TSkPaint TCanvas::StrokePaint(float AOpacity) const {
  TSkPaint p = PaintOf(Stroke.Color, AOpacity);
  if (Stroke.Dash == sdDash && Stroke.Thickness > 0) {
    // Lengths scale with the line: a thickness of 2 gives dashes of 6 and gaps of 2.
    const float dash[2] = {3 * Stroke.Thickness, Stroke.Thickness};
    p.SetPathEffect(TSkPathEffect::MakeDash(dash, 0));
  }
  p.SetStyle(TSkPaintStyle::Stroke);
  p.SetStrokeWidth(Stroke.Thickness);
  p.SetStrokeCap(Stroke.Cap == scRound ? TSkStrokeCap::Round : TSkStrokeCap::Butt);
  p.SetStrokeJoin(Stroke.Join == sjRound   ? TSkStrokeJoin::Round
                  : Stroke.Join == sjBevel ? TSkStrokeJoin::Bevel
                                           : TSkStrokeJoin::Miter);
  return p;
}

void TCanvas::Clear(TAlphaColor AColor) { FCanvas->Clear(AColor); }

void TCanvas::FillRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity) {
  if (Fill.Kind == bkNone || ARect.IsEmpty()) return;
  FCanvas->DrawPath(RoundRect(ARect, AXRadius, AYRadius), FillPaint(ARect, AOpacity));
}

void TCanvas::FillRect(const TRectF& ARect, float AXRadius, float AYRadius, TCorners ACorners, float AOpacity) {
  if (Fill.Kind == bkNone || ARect.IsEmpty()) return;
  FCanvas->DrawPath(RoundRect(ARect, AXRadius, AYRadius, ACorners), FillPaint(ARect, AOpacity));
}

void TCanvas::DrawRectOnEdges(const TRectF& ARect, float AXRadius, float AYRadius, TCorners ACorners,
                              float AOpacity) {
  if (Stroke.Kind == bkNone || Stroke.Thickness <= 0 || ARect.IsEmpty()) return;
  FCanvas->DrawPath(RoundRect(ARect, AXRadius, AYRadius, ACorners), StrokePaint(AOpacity));
}

void TCanvas::FillPath(const TPathData& APath, float AOpacity) { FillPath(APath.Path(), AOpacity); }

void TCanvas::DrawPath(const TPathData& APath, float AOpacity) { DrawPath(APath.Path(), AOpacity); }

void TCanvas::FillPath(const ISkPath& APath, float AOpacity) {
  if (Fill.Kind == bkNone || !APath || APath->IsEmpty()) return;
  // A path comes without a box, so its bounds serve as the one a gradient is stretched over.
  FCanvas->DrawPath(APath, FillPaint(APath->Bounds(), AOpacity));
}

void TCanvas::DrawPath(const ISkPath& APath, float AOpacity) {
  if (Stroke.Kind == bkNone || Stroke.Thickness <= 0 || !APath || APath->IsEmpty()) return;
  FCanvas->DrawPath(APath, StrokePaint(AOpacity));
}

void TCanvas::DrawBitmap(const TBitmap& ABitmap, const TRectF& ASrc, const TRectF& ADst, float AOpacity,
                         bool AHighSpeed) {
  ISkImage img = ABitmap.Image();
  // An empty bitmap has no image, and drawing it does nothing.
  if (!img || ADst.IsEmpty()) return;
  TSkPaint p;
  p.SetAlphaF(std::clamp(AOpacity, 0.0f, 1.0f));
  const TSkFilterMode filter = AHighSpeed ? TSkFilterMode::Nearest : TSkFilterMode::Linear;
  FCanvas->DrawImageRect(img, ASrc, ADst, {filter, TSkMipmapMode::None}, &p);
}

void TCanvas::DrawRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity) {
  if (Stroke.Kind == bkNone || Stroke.Thickness <= 0 || ARect.IsEmpty()) return;
  TSkPaint p = StrokePaint(AOpacity);
  // Moving the path in by half the thickness puts the stroke's outer side on the rectangle's edge.
  // The radii shrink by the same amount to keep the outer curve as asked: thickness 2 and radius 4
  // give a path inset by 1 with radius 3. A radius below half the thickness ends up as a sharp
  // corner.
  const float h = Stroke.Thickness / 2;
  FCanvas->DrawPath(RoundRect(Inset(ARect, h), AXRadius - h, AYRadius - h), p);
}

void TCanvas::FillEllipse(const TRectF& ARect, float AOpacity) {
  if (Fill.Kind == bkNone || ARect.IsEmpty()) return;
  FCanvas->DrawPath(Ellipse(ARect), PaintOf(Fill.Color, AOpacity));
}

void TCanvas::DrawEllipse(const TRectF& ARect, float AOpacity) {
  if (Stroke.Kind == bkNone || Stroke.Thickness <= 0 || ARect.IsEmpty()) return;
  TSkPaint p = PaintOf(Stroke.Color, AOpacity);
  p.SetStyle(TSkPaintStyle::Stroke);
  p.SetStrokeWidth(Stroke.Thickness);
  FCanvas->DrawPath(Ellipse(Inset(ARect, Stroke.Thickness / 2)), p);
}

void TCanvas::DrawLine(TPointF A, TPointF B, float AOpacity) {
  if (Stroke.Kind == bkNone || Stroke.Thickness <= 0) return;
  TSkPaint p = StrokePaint(AOpacity);
  TSkPathBuilder b;
  FCanvas->DrawPath(b.MoveTo(A.X, A.Y).LineTo(B.X, B.Y).Detach(), p);
}

// The paragraph of a single line is laid out at its own width, so both alignments are computed
// here from its measured size. Nothing is clipped: centred text 140 wide in a box 100 wide starts
// 20 left of the box.
void TCanvas::FillText(const TRectF& ARect, std::string_view AText, TTextAlign AHorz, TTextAlign AVert,
                       float AOpacity) {
  if (AText.empty()) return;
  // The same alpha rule as PaintOf, repeated because the paragraph takes a colour and not a paint.
  const float a = static_cast<float>(Fill.Color >> 24) * std::clamp(AOpacity, 0.0f, 1.0f);
  const auto p = FmxBuildText(Font, AText, (Fill.Color & 0x00FFFFFF) | (static_cast<TAlphaColor>(std::lround(a)) << 24));
  const float w = p->MaxIntrinsicWidth(), h = p->Height();
  float x = ARect.Left;
  if (AHorz == taCenter) x = ARect.Left + (ARect.Width() - w) / 2;
  else if (AHorz == taTrailing) x = ARect.Right - w;
  float top = ARect.Top + (ARect.Height() - h) / 2;
  if (AVert == taLeading) top = ARect.Top;
  else if (AVert == taTrailing) top = ARect.Bottom - h;
  p->Paint(*FCanvas, x, top);
}

void TCanvas::FillText(const TRectF& ARect, std::string_view AText, bool AWordWrap, float AOpacity, TTextAlign AHorz,
                       TTextAlign AVert) {
  if (!AWordWrap) {
    FillText(ARect, AText, AHorz, AVert, AOpacity);
    return;
  }
  if (AText.empty() || ARect.Width() <= 0) return;
  const float a = static_cast<float>(Fill.Color >> 24) * std::clamp(AOpacity, 0.0f, 1.0f);
  TFmxTextLine line;
  line.WordWrap = true;
  line.Align = AHorz;
  // The paragraph aligns its lines within this width, which is why it is painted at ARect.Left
  // below without a horizontal offset.
  line.MaxWidth = ARect.Width();
  const auto p =
      FmxBuildText(Font, AText, (Fill.Color & 0x00FFFFFF) | (static_cast<TAlphaColor>(std::lround(a)) << 24), line);
  // The height depends on where the lines broke, so it can be read only after the layout.
  const float h = p->Height();
  float top = ARect.Top + (ARect.Height() - h) / 2;
  if (AVert == taLeading) top = ARect.Top;
  else if (AVert == taTrailing) top = ARect.Bottom - h;
  p->Paint(*FCanvas, ARect.Left, top);
}

float TCanvas::TextWidth(std::string_view AText) const { return FmxMeasureText(Font, AText).Width; }

// Empty text still has the height of a line, while its width is 0.
float TCanvas::TextHeight(std::string_view AText) const { return FmxMeasureText(Font, AText).Height; }

int32_t TCanvas::Save() { return FCanvas->Save(); }
void TCanvas::Restore(int32_t ACount) { FCanvas->RestoreToCount(ACount - 1); }
// Works in the units current at the call: after ScaleBy(2, 2), a Translate(10, 0) moves by 20
// device pixels.
void TCanvas::Translate(float dx, float dy) { FCanvas->Concat(TMatrix::CreateTranslation(dx, dy)); }
void TCanvas::ScaleBy(float sx, float sy) { FCanvas->Concat(TMatrix::CreateScaling(sx, sy)); }
TMatrix TCanvas::Matrix() const { return FCanvas->GetLocalToDevice(); }
// Replaces the whole matrix, the scale included; code that wants to add a transform to it uses
// MultiplyMatrix.
void TCanvas::SetMatrix(const TMatrix& AMatrix) { FCanvas->SetMatrix(AMatrix); }
void TCanvas::MultiplyMatrix(const TMatrix& AMatrix) { FCanvas->Concat(AMatrix); }
void TCanvas::IntersectClipRect(const TRectF& ARect) { FCanvas->ClipRect(ARect); }

TBitmap::TBitmap(int32_t AWidth, int32_t AHeight)
    : FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)), FSurface(TSkSurface::MakeRaster(AWidth, AHeight)) {
  // Without a surface the size is reset too, so Width and Height agree with IsEmpty.
  if (!FSurface) FWidth = FHeight = 0;
  // The canvas object exists even for an empty bitmap, so Canvas() has something to refer to;
  // check IsEmpty before drawing on it.
  FCanvas = std::make_unique<TCanvas>(FSurface ? FSurface->Canvas() : ISkCanvas());
}

ISkImage TBitmap::Image() const { return FSurface ? FSurface->MakeImageSnapshot() : nullptr; }
const uint8_t* TBitmap::Pixels() const { return FSurface ? FSurface->Pixels() : nullptr; }
int32_t TBitmap::Stride() const { return FSurface ? FSurface->Stride() : 0; }
uint8_t* TBitmap::Map() { return FSurface ? FSurface->MapPixels() : nullptr; }
void TBitmap::Unmap() {
  if (FSurface) FSurface->UnmapPixels();
}

TAlphaColor TBitmap::Pixel(int32_t x, int32_t y) const {
  if (!FSurface || x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  // The offset is computed in size_t, so the product of row and stride does not overflow int32_t
  // on large images.
  const uint8_t* p = Pixels() + static_cast<size_t>(y) * static_cast<size_t>(Stride()) + static_cast<size_t>(x) * 4;
  const uint32_t a = p[3];
  // Full transparency keeps no colour, and the division below needs a nonzero alpha.
  if (a == 0) return 0;
  // Undoes the premultiplication, rounding to nearest: a stored 64 at alpha 128 gives (16320 + 64)
  // / 128 = 128. The cap covers a stored channel larger than its alpha.
  auto un = [a](uint8_t c) { return static_cast<uint32_t>(std::min<uint32_t>(255, (c * 255u + a / 2) / a)); };
  return (a << 24) | (un(p[2]) << 16) | (un(p[1]) << 8) | un(p[0]);
}

std::vector<uint8_t> TBitmap::EncodePng() const { return FSurface ? FSurface->EncodePng() : std::vector<uint8_t>(); }

// Copies by drawing, so AStride, the bytes per source row, may differ from the bitmap's own
// Stride. A size that gives no surface returns an empty bitmap.
TBitmap TBitmap::FromPixels(int32_t AWidth, int32_t AHeight, const uint8_t* APixels, size_t AStride) {
  TBitmap b(AWidth, AHeight);
  ISkImage img = TSkImage::MakeRasterCopy(AWidth, AHeight, TSkColorType::BGRA8888, TSkAlphaType::Premul, APixels,
                                          AStride);
  if (img && !b.IsEmpty()) {
    TSkPaint p;
    // Src overwrites the target pixels, alpha included, instead of blending over them.
    p.SetBlendMode(TSkBlendMode::Src);
    const TRectF r{0, 0, static_cast<float>(AWidth), static_cast<float>(AHeight)};
    b.FCanvas->Sk()->DrawImageRect(img, r, r, {}, &p);
  }
  return b;
}
