// Our 2D graphics layer: raster surfaces, canvases, paths, paints, shaders and images
// with the operations the renderer and the user interface need. Drawn with cairo;
// PNG and JPEG through libpng and libjpeg. Matrices use row vectors: a point (x, y)
// maps to (x·m11 + y·m21 + m31, x·m12 + y·m22 + m32).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using TAlphaColor = uint32_t;  // 0xAARRGGBB, unpremultiplied

// A font of the installed families (fontconfig), for user-interface text.
struct TSkFontSpec {
  std::string Family = "DejaVu Sans";
  float Size = 12;  // pixels per em at scale 1
  bool Bold = false;
  bool Italic = false;
};

struct TSkTextMetrics {
  float Width = 0;    // advance of the whole text
  float Ascent = 0;   // above the baseline, positive
  float Descent = 0;  // below the baseline, positive
};

// Measures one line of UTF-8 text as TSkCanvas::DrawSimpleText paints it, so that layout and
// screen agree. Ill-formed UTF-8 is measured with U+FFFD in its place.
TSkTextMetrics SkMeasureText(const TSkFontSpec& AFont, std::string_view AText);

inline constexpr TAlphaColor MakeAlphaColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (TAlphaColor{a} << 24) | (TAlphaColor{r} << 16) | (TAlphaColor{g} << 8) | b;
}

enum class TSkBlendMode : uint8_t {
  Clear, Src, Dest, SrcOver, DestOver, SrcIn, DestIn, SrcOut, DestOut, SrcATop, DestATop, Xor, Plus,
  Modulate, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight, Difference,
  Exclusion, Multiply, Hue, Saturation, Color, Luminosity
};
enum class TSkTileMode : uint8_t { Clamp, Repeat, Mirror, Decal };
enum class TSkColorType : uint8_t { Unknown, RGBA8888, BGRA8888, Alpha8, Gray8 };
enum class TSkAlphaType : uint8_t { Unknown, Opaque, Premul, Unpremul };
enum class TSkFilterMode : uint8_t { Nearest, Linear };
enum class TSkMipmapMode : uint8_t { None, Nearest, Linear };
enum class TSkPathFillType : uint8_t { Winding, EvenOdd, InverseWinding, InverseEvenOdd };
enum class TSkStrokeCap : uint8_t { Butt, Round, Square };
enum class TSkStrokeJoin : uint8_t { Miter, Round, Bevel };
enum class TSkPaintStyle : uint8_t { Fill, Stroke, StrokeAndFill };
enum class TSkClipOp : uint8_t { Difference, Intersect };
enum class TSkSrcRectConstraint : uint8_t { Close, Fast };
enum class TSkEncodedImageFormat : uint8_t { PNG, JPEG };

struct TSkSamplingOptions {
  TSkFilterMode Filter = TSkFilterMode::Nearest;
  TSkMipmapMode Mipmap = TSkMipmapMode::None;
};

struct TPointF {
  float X = 0, Y = 0;
};

struct TSizeF {
  float Width = 0, Height = 0;
};

struct TRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool IsEmpty() const { return !(Right > Left && Bottom > Top); }
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

// 3 × 3 matrix, row-vector convention.
struct TMatrix {
  float m11 = 1, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 1, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 1;
  static TMatrix Identity() { return {}; }
  static TMatrix CreateTranslation(float dx, float dy) { TMatrix m; m.m31 = dx; m.m32 = dy; return m; }
  static TMatrix CreateScaling(float sx, float sy) { TMatrix m; m.m11 = sx; m.m22 = sy; return m; }
  // This matrix followed by m.
  TMatrix operator*(const TMatrix& m) const;
  TPointF Map(float x, float y) const { return {x * m11 + y * m21 + m31, x * m12 + y * m22 + m32}; }
  bool operator==(const TMatrix&) const = default;
};

// An immutable path.
class TSkPath {
 public:
  enum TVerb : uint8_t { vMove, vLine, vQuad, vCubic, vClose };
  TSkPathFillType FillType() const { return FFillType; }
  const std::vector<TVerb>& Verbs() const { return FVerbs; }
  const std::vector<TPointF>& Points() const { return FPoints; }
  bool IsEmpty() const { return FVerbs.empty(); }
  // Bounds of the points (control points included).
  TRectF Bounds() const;

 private:
  friend class TSkPathBuilder;
  TSkPathFillType FFillType = TSkPathFillType::Winding;
  std::vector<TVerb> FVerbs;
  std::vector<TPointF> FPoints;
};
using ISkPath = std::shared_ptr<const TSkPath>;

class TSkPathBuilder {
 public:
  TSkPathBuilder& MoveTo(float x, float y);
  TSkPathBuilder& LineTo(float x, float y);
  TSkPathBuilder& QuadTo(float x1, float y1, float x2, float y2);
  TSkPathBuilder& CubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
  TSkPathBuilder& Close();
  TSkPathBuilder& AddRect(const TRectF& r);
  TSkPathBuilder& SetFillType(TSkPathFillType t);
  // Hands out the path and starts over.
  ISkPath Detach();

 private:
  TSkPath FPath;
};

class TSkImage;
using ISkImage = std::shared_ptr<TSkImage>;

// A shader: linear gradient, two-point conical gradient or image.
class TSkShader {
 public:
  enum TKind : uint8_t { skLinear, skConical, skImage };
  static std::shared_ptr<TSkShader> MakeLinearGradient(TPointF p0, TPointF p1, std::span<const TAlphaColor> colors,
                                                       std::span<const float> positions, TSkTileMode mode,
                                                       const TMatrix* localMatrix = nullptr);
  static std::shared_ptr<TSkShader> MakeTwoPointConicalGradient(TPointF c0, float r0, TPointF c1, float r1,
                                                                std::span<const TAlphaColor> colors,
                                                                std::span<const float> positions, TSkTileMode mode,
                                                                const TMatrix* localMatrix = nullptr);
  static std::shared_ptr<TSkShader> MakeImage(const ISkImage& image, TSkTileMode tileX, TSkTileMode tileY,
                                              TSkSamplingOptions sampling, const TMatrix* localMatrix = nullptr);
  TKind Kind() const { return FKind; }

 private:
  friend class TSkCanvas;
  TKind FKind = skLinear;
  float FCoords[6] = {};
  std::vector<TAlphaColor> FColors;
  std::vector<float> FPositions;
  TSkTileMode FTileX = TSkTileMode::Clamp, FTileY = TSkTileMode::Clamp;
  TMatrix FLocal;
  ISkImage FImage;
  TSkSamplingOptions FSampling;
};
using ISkShader = std::shared_ptr<TSkShader>;

// A dash path effect.
class TSkPathEffect {
 public:
  // Intervals alternate on and off; an odd count or a sum of 0 gives nullptr.
  static std::shared_ptr<TSkPathEffect> MakeDash(std::span<const float> intervals, float phase);
  const std::vector<float>& Intervals() const { return FIntervals; }
  float Phase() const { return FPhase; }

 private:
  std::vector<float> FIntervals;
  float FPhase = 0;
};
using ISkPathEffect = std::shared_ptr<TSkPathEffect>;

// How a drawing is painted. A value type: copies are independent.
class TSkPaint {
 public:
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor c) { FColor = c; }
  // Alpha in 0..1 (the colour's alpha channel).
  float AlphaF() const { return static_cast<float>(FColor >> 24) / 255.0f; }
  void SetAlphaF(float a);
  bool AntiAlias() const { return FAntiAlias; }
  void SetAntiAlias(bool v) { FAntiAlias = v; }
  TSkPaintStyle Style() const { return FStyle; }
  void SetStyle(TSkPaintStyle s) { FStyle = s; }
  float StrokeWidth() const { return FStrokeWidth; }
  void SetStrokeWidth(float w) { FStrokeWidth = w; }
  TSkStrokeCap StrokeCap() const { return FCap; }
  void SetStrokeCap(TSkStrokeCap c) { FCap = c; }
  TSkStrokeJoin StrokeJoin() const { return FJoin; }
  void SetStrokeJoin(TSkStrokeJoin j) { FJoin = j; }
  float StrokeMiter() const { return FMiter; }
  void SetStrokeMiter(float m) { FMiter = m; }
  // Without an explicit blend mode the paint draws SrcOver.
  bool HasBlendMode() const { return FHasBlend; }
  TSkBlendMode BlendMode() const { return FHasBlend ? FBlend : TSkBlendMode::SrcOver; }
  void SetBlendMode(TSkBlendMode m) { FBlend = m; FHasBlend = true; }
  const ISkShader& Shader() const { return FShader; }
  void SetShader(ISkShader s) { FShader = std::move(s); }
  const ISkPathEffect& PathEffect() const { return FPathEffect; }
  void SetPathEffect(ISkPathEffect e) { FPathEffect = std::move(e); }

 private:
  TAlphaColor FColor = 0xFF000000;
  bool FAntiAlias = false;
  TSkPaintStyle FStyle = TSkPaintStyle::Fill;
  float FStrokeWidth = 0;
  TSkStrokeCap FCap = TSkStrokeCap::Butt;
  TSkStrokeJoin FJoin = TSkStrokeJoin::Miter;
  float FMiter = 4;
  bool FHasBlend = false;
  TSkBlendMode FBlend = TSkBlendMode::SrcOver;
  ISkShader FShader;
  ISkPathEffect FPathEffect;
};
using ISkPaint = std::shared_ptr<TSkPaint>;

// A raster image (immutable once made).
class TSkImage {
 public:
  ~TSkImage();
  TSkImage(const TSkImage&) = delete;
  TSkImage& operator=(const TSkImage&) = delete;
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  TSkColorType ColorType() const { return TSkColorType::BGRA8888; }
  TSkAlphaType AlphaType() const { return TSkAlphaType::Premul; }
  // A copy of the pixels (rowBytes ≥ width × 4); nullptr for a size that cannot be made.
  static ISkImage MakeRasterCopy(int32_t width, int32_t height, TSkColorType ct, TSkAlphaType at,
                                 const void* pixels, size_t rowBytes);
  // Decodes PNG or JPEG bytes; nullptr when they are neither or are damaged.
  static ISkImage MakeFromEncoded(std::span<const uint8_t> data);
  // Reads a rectangle starting at (srcX, srcY) into dst as RGBA8888 or BGRA8888, premultiplied
  // or not, or as Gray8 (one byte per pixel, the alpha type ignored). False when the rectangle
  // does not fit.
  bool ReadPixels(TSkColorType ct, TSkAlphaType at, void* dst, size_t rowBytes, int32_t srcX, int32_t srcY,
                  int32_t width, int32_t height) const;
  // The image restricted to a rectangle (clipped to the image); nullptr when empty.
  ISkImage MakeSubset(const TRect& r) const;
  // PNG or JPEG bytes; empty on failure. Quality 0..100 applies to JPEG.
  std::vector<uint8_t> Encode(TSkEncodedImageFormat format, int32_t quality) const;
  // Opaque handle of the backing surface for the drawing code.
  void* Handle() const { return FSurface; }

 private:
  friend class TSkSurface;
  TSkImage(void* surface, int32_t width, int32_t height) : FSurface(surface), FWidth(width), FHeight(height) {}
  void* FSurface;  // cairo image surface, owned
  int32_t FWidth, FHeight;
};

// Anti-aliased 8-bit coverage of a filled path, rendered once to be drawn many times (glyphs).
class TSkCoverage {
 public:
  ~TSkCoverage();
  TSkCoverage(const TSkCoverage&) = delete;
  TSkCoverage& operator=(const TSkCoverage&) = delete;
  // The coverage of a path given in pixels; nullptr when it is empty or wider or higher than AMaxSide.
  static std::shared_ptr<const TSkCoverage> Make(const TSkPath& APath, int32_t AMaxSide);
  // Where the coverage starts relative to the path's origin, and its size in pixels.
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  size_t ByteSize() const;

 private:
  friend class TSkCanvas;
  TSkCoverage() = default;
  void* FSurface = nullptr;  // cairo A8 image surface, owned
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};
using ISkCoverage = std::shared_ptr<const TSkCoverage>;

class TSkCanvas;
using ISkCanvas = std::shared_ptr<TSkCanvas>;

// A PNG file written row by row from BGRA premultiplied pixels, as TSkSurface::EncodePng writes
// one (the same bytes for the same rows), for a picture too tall to hold whole. Opaque pictures
// are written as RGB: the caller says so before the first row (RowsOpaque tells).
class TSkPngRowWriter {
 public:
  TSkPngRowWriter(int32_t AWidth, int32_t AHeight, bool AOpaque);
  ~TSkPngRowWriter();
  TSkPngRowWriter(const TSkPngRowWriter&) = delete;
  TSkPngRowWriter& operator=(const TSkPngRowWriter&) = delete;
  static bool RowsOpaque(const uint8_t* APixels, size_t AStride, int32_t AWidth, int32_t ARows);
  // False once writing failed or more rows came than the height.
  bool AddRows(const uint8_t* APixels, size_t AStride, int32_t ARows);
  // The file once every row came, else empty.
  std::vector<uint8_t> Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// Raster surface of BGRA8888 premultiplied pixels.
class TSkSurface {
 public:
  // Largest side cairo can rasterise.
  static constexpr int32_t kMaxSide = 32767;
  // nullptr when the size is 0, beyond kMaxSide, or cannot be allocated.
  static std::shared_ptr<TSkSurface> MakeRaster(int32_t width, int32_t height,
                                                TSkColorType ct = TSkColorType::BGRA8888,
                                                TSkAlphaType at = TSkAlphaType::Premul);
  ~TSkSurface();
  TSkSurface(const TSkSurface&) = delete;
  TSkSurface& operator=(const TSkSurface&) = delete;
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const ISkCanvas& Canvas() const { return FCanvas; }
  // A copy of the current pixels.
  ISkImage MakeImageSnapshot() const;
  // The pixels as an image, releasing the surface: without a copy when nobody else holds the
  // surface or its canvas, else a snapshot.
  static ISkImage TakeImage(std::shared_ptr<TSkSurface>&& surface);
  // The current pixels as a PNG file, read in place (a snapshot would copy the whole raster).
  std::vector<uint8_t> EncodePng() const;
  // Direct access for readers of the pixels (BGRA premultiplied, Stride bytes per row).
  const uint8_t* Pixels() const;
  int32_t Stride() const;
  // Writing the pixels in place (BGRA premultiplied): MapPixels before, UnmapPixels after, with
  // no drawing in between.
  uint8_t* MapPixels();
  void UnmapPixels();

 private:
  TSkSurface() = default;
  void* FSurface = nullptr;  // cairo image surface, owned
  int32_t FWidth = 0, FHeight = 0;
  ISkCanvas FCanvas;
};
using ISkSurface = std::shared_ptr<TSkSurface>;

// Drawing onto a surface. Save, SaveLayer and Restore share one stack.
class TSkCanvas {
 public:
  ~TSkCanvas();
  TSkCanvas(const TSkCanvas&) = delete;
  TSkCanvas& operator=(const TSkCanvas&) = delete;
  int32_t Save();
  // A layer composited on Restore with the paint's alpha and blend mode (nullptr: plain).
  int32_t SaveLayer(const TSkPaint* paint);
  // A layer whose restore replaces what lies under its shape: it first erases the drawing
  // beneath where the layer has coverage, then adds the layer with the paint's alpha (and its
  // blend mode, when it has one).
  int32_t SaveKnockoutLayer(const TSkPaint* paint);
  void Restore();
  void RestoreToCount(int32_t count);
  int32_t SaveCount() const;
  void Concat(const TMatrix& m);
  void SetMatrix(const TMatrix& m);
  void ResetMatrix() { SetMatrix(TMatrix::Identity()); }
  TMatrix GetLocalToDevice() const;
  void ClipRect(const TRectF& r, TSkClipOp op = TSkClipOp::Intersect, bool antiAlias = false);
  void ClipPath(const ISkPath& path, TSkClipOp op = TSkClipOp::Intersect, bool antiAlias = true);
  // Device pixels covered by the clip (rounded outwards), and the same in local coordinates.
  TRect GetDeviceClipBounds() const;
  TRectF GetLocalClipBounds() const;
  // Replaces the pixels inside the clip with the colour.
  void Clear(TAlphaColor color);
  void DrawPath(const ISkPath& path, const TSkPaint& paint);
  void DrawRect(const TRectF& r, const TSkPaint& paint);
  // Fills the whole clip with the paint.
  void DrawPaint(const TSkPaint& paint);
  // Paints the paint's colour through the coverage placed with its origin at device pixel (x, y);
  // false, drawing nothing, unless the canvas matrix is a whole-pixel translation.
  bool DrawCoverage(const TSkCoverage& coverage, int32_t x, int32_t y, const TSkPaint& paint);
  void DrawImageRect(const ISkImage& image, const TRectF& src, const TRectF& dst, TSkSamplingOptions sampling,
                     const TSkPaint* paint, TSkSrcRectConstraint constraint = TSkSrcRectConstraint::Fast);
  // Writes RGBA pixels straight into the target where DrawImageRect of them into the unit square,
  // SrcOver at full alpha, would place them one to one: a page-sized scan then needs no image
  // surface of its own. False when the matrix is no whole-pixel placement at 1:1, the clip no
  // single pixel rectangle, the target a layer or no image, or a pixel not opaque; the rows
  // written by then hold what that draw writes there too, so the caller draws the image instead.
  bool WriteOpaquePixels(const uint8_t* rgba, size_t rowBytes, int32_t width, int32_t height);
  // One line of text with its baseline's left end at (x, y), in the paint's colour.
  void DrawSimpleText(std::string_view AText, float x, float y, const TSkFontSpec& AFont, const TSkPaint& APaint);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Opaque handle of the drawing context for the other drawing units of this layer (text, PDF).
  void* Handle() const { return FCr; }
  // True on a vector (PDF) target, where images keep their pixels and the reader scales them.
  bool IsVector() const;

 private:
  friend class TSkSurface;
  friend class TSkPdfDocument;
  TSkCanvas(void* cr, int32_t width, int32_t height);
  struct TLayer;
  void ApplySource(const TSkPaint& paint);
  bool SetDevicePath(const TSkPath& path, double margin);
  void Fill(const TSkPaint& paint, bool evenOdd);
  void* FCr;  // cairo context, owned
  int32_t FWidth, FHeight;
  std::vector<TLayer> FStack;
};
