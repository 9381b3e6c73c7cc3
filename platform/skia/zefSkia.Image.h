// Decoding of the further image formats, SVG documents and cubic resampling of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/skia/zefSkia.h"

// PNG, JPEG, WebP, GIF (first frame) and BMP; nullptr when the bytes are damaged, of
// another format or larger than the decoder allows. A JPEG keeps its bytes, so that PDF
// output embeds them as they are.
ISkImage SkDecodeImage(std::span<const uint8_t> AData);

// The pixels of JPEG bytes as opaque RGBA rows, decoded straight into APixels (no image in
// between: a page's scans are large); false with APixels empty when the bytes are no JPEG or damaged.
// AReduce 2, 4 or 8 decodes at that fraction of each side (rounded up), other values at full size.
bool SkDecodeJpegRgba(std::span<const uint8_t> AData, std::vector<uint8_t>& APixels, int32_t& AWidth,
                      int32_t& AHeight, int32_t AReduce = 1);
// The file's own samples (AComponents 1, 3 or 4 bytes a pixel: grey, RGB, or CMYK as stored,
// Adobe's inverted CMYK included), AColorTransform 1 or 0 forcing the YCbCr transform on or off
// and -1 leaving it to the file; AReduce as for SkDecodeJpegRgba. False with ASamples empty when
// the bytes are no JPEG or damaged.
bool SkDecodeJpegSamples(std::span<const uint8_t> AData, int32_t AColorTransform, int32_t AReduce,
                         std::vector<uint8_t>& ASamples, int32_t& AComponents, int32_t& AWidth, int32_t& AHeight);
// The same pixels at full size one row at a time: AStart gets the size, then ARow each RGBA row
// (top first, valid during the call), so the image is never held whole. False when the bytes
// are no JPEG or damaged, or a callback answers false. The coefficients of a file of several
// scans (progressive) wait packed meanwhile: ACoefficientBytes (when given) gets the most bytes
// they took, 0 where libjpeg held its own (one scan, or small).
bool SkDecodeJpegRows(std::span<const uint8_t> AData, const std::function<bool(int32_t, int32_t)>& AStart,
                      const std::function<bool(const uint8_t*, int32_t)>& ARow, uint64_t* ACoefficientBytes = nullptr);

// The pixel size that the header of PNG, JPEG, WebP, GIF (logical screen) or BMP bytes
// declares, read without decoding; false when the bytes are none of these or too short.
bool SkReadImageHeaderSize(std::span<const uint8_t> AData, int32_t& AWidth, int32_t& AHeight);

// Decodes like SkDecodeImage but with bounded memory and at most AMaxSide pixels a side:
// JPEG at the libjpeg fraction that stays at or above the target, non-interlaced PNG row by
// row into the box-averaged target, the other formats whole and then averaged down. Bytes
// whose decoding would need more than AMaxDecodedBytes of pixels (the header's size, or for
// JPEG the reduced size) are refused before any pixel is made. ANaturalWidth and
// ANaturalHeight get the header's size, also when the image is refused.
ISkImage SkDecodeImageBounded(std::span<const uint8_t> AData, int32_t AMaxSide, uint64_t AMaxDecodedBytes,
                              int32_t& ANaturalWidth, int32_t& ANaturalHeight);

// An image scaled down so that no side exceeds AMaxSide (each side at least 1), by averaging
// the source pixels each target pixel covers; the image itself when it already fits.
ISkImage SkDownscaleImage(const ISkImage& AImage, int32_t AMaxSide);

// The frames of an animated GIF at the times ATimes picks from the duration (seconds of one
// pass), each at the animation's size: AAt gets every frame until it returns false.
// Animations with more than AMaxFrames frames, a logical screen above AMaxSide a side, a
// single frame or no duration give false.
bool SkRenderGifAnimationFrames(std::span<const uint8_t> AData, int32_t AMaxFrames, int32_t AMaxSide,
                                const std::function<std::vector<double>(double)>& ATimes,
                                const std::function<bool(const ISkImage&)>& AAt);

namespace zef::skia::detail {
// GIF and BMP images handed to gdk-pixbuf so far (headers refused before it are not), for tests.
size_t PixbufLoads();
}  // namespace zef::skia::detail

// The family of cubic filters (Mitchell-Netravali); B = C = 1/3 is Mitchell's, B = 0 and
// C = 1/2 Catmull-Rom.
struct TSkCubicResampler {
  float B = 1.0f / 3, C = 1.0f / 3;
  static constexpr TSkCubicResampler Mitchell() { return {1.0f / 3, 1.0f / 3}; }
  static constexpr TSkCubicResampler CatmullRom() { return {0.0f, 0.5f}; }
  // The filter's weight at distance x (in source pixels).
  float Weight(float x) const;
};

// Draws the whole image into ADst (local coordinates) with opacity AAlpha. A raster canvas
// without rotation resamples with the cubic at device resolution; a vector canvas embeds the
// pixels (and a JPEG's own bytes) and lets the reader scale them.
void SkDrawImageCubic(TSkCanvas& ACanvas, const ISkImage& AImage, const TRectF& ADst, TSkCubicResampler ACubic,
                      float AAlpha = 1);

// A morphology erode (cairo has none): every channel of a pixel becomes the minimum over the
// rectangle of ARadiusX by ARadiusY pixels to each side, the rectangle clipped to the image.
// Thins the coverage of a drawing without moving it. nullptr without an image.
ISkImage SkErodeImage(const ISkImage& AImage, int32_t ARadiusX, int32_t ARadiusY);

// An SVG document read from memory. External files, network resources and external entities
// are never read.
class TSkSvgDocument {
 public:
  ~TSkSvgDocument();
  // nullptr when the bytes are not an SVG document with a root element.
  static std::unique_ptr<TSkSvgDocument> Make(std::span<const uint8_t> AData);
  // The root's own size in pixels (absolute units at 90 dots per inch); false without one.
  bool IntrinsicSize(float& AWidth, float& AHeight) const;
  // The root's size with percentages (and a missing width or height, which means 100%) taken
  // of a viewport of AViewportWidth x AViewportHeight and physical units at ADpi; false when a
  // side does not come out positive.
  bool IntrinsicSizeInViewport(float AViewportWidth, float AViewportHeight, float ADpi, float& AWidth,
                               float& AHeight) const;
  // Renders the document into a viewport of that size at the local origin.
  void Render(TSkCanvas& ACanvas, float AWidth, float AHeight) const;

 private:
  TSkSvgDocument() = default;
  void* FHandle = nullptr;  // RsvgHandle
};
