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

enum TBrushKind : uint8_t { bkNone, bkSolid };
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2 };
enum TTextAlign : uint8_t { taLeading, taCenter, taTrailing };

struct TBrush {
  TBrushKind Kind = bkSolid;
  TAlphaColor Color = TAlphaColors::White;
};

struct TStrokeBrush {
  TBrushKind Kind = bkSolid;
  TAlphaColor Color = TAlphaColors::Black;
  float Thickness = 1;
};

struct TFont {
  std::string Family = "DejaVu Sans";
  float Size = 12;
  uint8_t Style = 0;  // TFontStyle bits
  TSkFontSpec Spec(float AScale = 1) const;
};

// A canvas over a skia canvas; coordinates are logical units, the canvas matrix holds the scale.
class TCanvas {
 public:
  explicit TCanvas(ISkCanvas ACanvas);
  TBrush Fill;
  TStrokeBrush Stroke;
  TFont Font;

  void Clear(TAlphaColor AColor);
  void FillRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity);
  // The outline lies inside the rectangle (half the thickness inset), as controls expect.
  void DrawRect(const TRectF& ARect, float AXRadius, float AYRadius, float AOpacity);
  void FillEllipse(const TRectF& ARect, float AOpacity);
  void DrawEllipse(const TRectF& ARect, float AOpacity);
  void DrawLine(TPointF A, TPointF B, float AOpacity);
  // One line of text in Font and Fill.Color, aligned in the rectangle (vertically centred).
  void FillText(const TRectF& ARect, std::string_view AText, TTextAlign AHorz, TTextAlign AVert, float AOpacity);
  float TextWidth(std::string_view AText) const;
  float TextHeight(std::string_view AText) const;
  // Matrix and clip stack.
  int32_t Save();
  void Restore(int32_t ACount);
  void Translate(float dx, float dy);
  void ScaleBy(float sx, float sy);
  void IntersectClipRect(const TRectF& ARect);
  const ISkCanvas& Sk() const { return FCanvas; }

 private:
  TSkPaint PaintOf(TAlphaColor AColor, float AOpacity) const;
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
