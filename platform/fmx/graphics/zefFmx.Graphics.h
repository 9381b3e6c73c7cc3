// Painting without a window: TCanvas draws through platform/skia into a TBitmap or into the
// surface a control paints on. No Qt here, so painting code runs and is tested headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/skia/zefSkia.h"

namespace TAlphaColors {
inline constexpr TAlphaColor Null = 0x00000000;
inline constexpr TAlphaColor Black = 0xFF000000;
inline constexpr TAlphaColor White = 0xFFFFFFFF;
}  // namespace TAlphaColors

enum TBrushKind : uint8_t { bkNone, bkSolid, bkGradient };
enum TStrokeDash : uint8_t { sdSolid, sdDash };
enum TStrokeCap : uint8_t { scFlat, scRound };
enum TStrokeJoin : uint8_t { sjMiter, sjRound, sjBevel };
// Corners of a rounded rectangle, as bits.
enum TCorner : uint8_t { crnTopLeft = 1, crnTopRight = 2, crnBottomLeft = 4, crnBottomRight = 8 };
using TCorners = uint8_t;
inline constexpr TCorners AllCorners = 15;
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// The high four bits of a style may hold a weight in hundreds (1..9); 0 leaves it to fsBold.
inline constexpr uint8_t fsWeightMask = 0xF0;
inline constexpr int32_t FontStyleWeight(uint8_t AStyle) {
  return (AStyle >> 4) ? (AStyle >> 4) * 100 : (AStyle & fsBold) ? 700 : 400;
}
enum TTextAlign : uint8_t { taLeading, taCenter, taTrailing };

struct TGradientPoint {
  TAlphaColor Color = TAlphaColors::Black;
  float Offset = 0;  // 0..1 along the gradient line
};

// A linear gradient whose start and stop positions are relative to the box being filled
// (0..1 each, y downwards), so one brush serves boxes of any size.
struct TGradient {
  std::vector<TGradientPoint> Points;
  TPointF StartPosition{0, 0};
  TPointF StopPosition{1, 0};
};

struct TBrush {
  TBrushKind Kind = bkSolid;
  TAlphaColor Color = TAlphaColors::White;
  TGradient Gradient;  // with bkGradient
};

struct TStrokeBrush {
  TBrushKind Kind = bkSolid;
  TAlphaColor Color = TAlphaColors::Black;
  float Thickness = 1;
  TStrokeCap Cap = scFlat;
  TStrokeJoin Join = sjMiter;
  TStrokeDash Dash = sdSolid;  // sdDash: dashes three widths long, gaps one width
};

// The family (list) and size of the installed system font service (zefFmx.TextEngine).
std::string FmxDefaultFontFamily();
float FmxDefaultFontSize();

struct TFont {
  std::string Family = FmxDefaultFontFamily();  // may list fallbacks: "A, B"
  float Size = FmxDefaultFontSize();
  uint8_t Style = 0;  // TFontStyle bits
  TSkFontSpec Spec(float AScale = 1) const;
};

// Turns by AAngle radians; positive angles turn x towards y (clockwise on screen). Quarter
// turns come out exact, so rotated text stays on whole pixels.
TMatrix MatrixRotation(float AAngle);

// A vector path read from SVG path text (the "d" attribute): every command in absolute and
// relative form, implicit repeats, exponents and arc flags written without separators. Arcs
// become cubic curves. Text that does not follow the grammar, or whose numbers leave the
// finite float range, gives an empty path and no error.
class TPathData {
 public:
  TPathData() = default;
  explicit TPathData(std::string_view AData) { SetData(AData); }
  const std::string& Data() const { return FData; }
  void SetData(std::string_view AData);
  bool IsEmpty() const { return !FPath || FPath->IsEmpty(); }
  void Clear();
  // Never null: an empty path when there is none.
  ISkPath Path() const;
  // Bounds of the points, control points included.
  TRectF GetBounds() const;
  void Scale(float sx, float sy);
  void Translate(float dx, float dy);
  void ApplyMatrix(const TMatrix& AMatrix);

 private:
  std::string FData;
  ISkPath FPath;
};

// Parses SVG path text; nullptr when it does not follow the grammar. Time and memory stay
// linear in the text's length.
ISkPath ParseSvgPathData(std::string_view AData);

class TBitmap;

// A canvas over a skia canvas; coordinates are logical units, the canvas matrix holds the scale.
class TCanvas {
 public:
  explicit TCanvas(ISkCanvas ACanvas);
  TBrush Fill;
  TStrokeBrush Stroke;
  TFont Font;

  void Clear(TAlphaColor AColor);
  void FillRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity);
  // Only the given corners rounded.
  void FillRect(const TRectF& ARect, float AXRadius, float AYRadius, TCorners ACorners, float AOpacity);
  // The outline lies inside the rectangle (half the thickness inset), as controls expect.
  void DrawRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity);
  // The outline centred on the rectangle's edges (the caller insets it).
  void DrawRectOnEdges(const TRectF& ARect, float AXRadius, float AYRadius, TCorners ACorners, float AOpacity);
  void FillPath(const TPathData& APath, float AOpacity);
  void DrawPath(const TPathData& APath, float AOpacity);
  void FillPath(const ISkPath& APath, float AOpacity);
  void DrawPath(const ISkPath& APath, float AOpacity);
  // Draws the source rectangle of the bitmap scaled into the destination; AHighSpeed takes the
  // nearest pixel instead of smoothing (sharp icons on whole device pixels).
  void DrawBitmap(const TBitmap& ABitmap, const TRectF& ASrc, const TRectF& ADst, float AOpacity,
                  bool AHighSpeed = false);
  void FillEllipse(const TRectF& ARect, float AOpacity);
  void DrawEllipse(const TRectF& ARect, float AOpacity);
  void DrawLine(TPointF A, TPointF B, float AOpacity);
  // One line of text in Font and Fill.Color, aligned in the rectangle (vertically centred).
  void FillText(const TRectF& ARect, std::string_view AText, TTextAlign AHorz, TTextAlign AVert, float AOpacity);
  // Text wrapped at the rectangle's width when AWordWrap, else one line; the lines aligned
  // horizontally and the block vertically in the rectangle.
  void FillText(const TRectF& ARect, std::string_view AText, bool AWordWrap, float AOpacity, TTextAlign AHorz,
                TTextAlign AVert);
  float TextWidth(std::string_view AText) const;
  float TextHeight(std::string_view AText) const;
  // Matrix and clip stack.
  int32_t Save();
  void Restore(int32_t ACount);
  void Translate(float dx, float dy);
  void ScaleBy(float sx, float sy);
  // The whole matrix (logical units to device pixels), as set or concatenated.
  TMatrix Matrix() const;
  void SetMatrix(const TMatrix& AMatrix);
  // AMatrix first, then the current matrix.
  void MultiplyMatrix(const TMatrix& AMatrix);
  void IntersectClipRect(const TRectF& ARect);
  const ISkCanvas& Sk() const { return FCanvas; }

 private:
  TSkPaint PaintOf(TAlphaColor AColor, float AOpacity) const;
  // The fill brush's paint over a box (a gradient's positions are relative to it).
  TSkPaint FillPaint(const TRectF& ABox, float AOpacity) const;
  TSkPaint StrokePaint(float AOpacity) const;
  ISkCanvas FCanvas;
};

// A raster image with a canvas.
class TBitmap {
 public:
  TBitmap(int32_t AWidth, int32_t AHeight);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool IsEmpty() const { return !FSurface; }
  TCanvas& Canvas() { return *FCanvas; }
  ISkImage Image() const;
  // BGRA premultiplied pixels, Stride bytes per row (nullptr when empty).
  const uint8_t* Pixels() const;
  int32_t Stride() const;
  // The pixels for writing in place (BGRA premultiplied, Stride bytes per row; nullptr when
  // empty); Unmap tells the canvas they changed. Nothing may draw in between.
  uint8_t* Map();
  void Unmap();
  // The pixel at (x, y) as unpremultiplied ARGB.
  TAlphaColor Pixel(int32_t x, int32_t y) const;
  std::vector<uint8_t> EncodePng() const;
  // A bitmap holding a copy of BGRA premultiplied pixels.
  static TBitmap FromPixels(int32_t AWidth, int32_t AHeight, const uint8_t* APixels, size_t AStride);

 private:
  int32_t FWidth, FHeight;
  ISkSurface FSurface;
  std::unique_ptr<TCanvas> FCanvas;
};
