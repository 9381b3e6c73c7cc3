// Decoding of image XObjects and inline images into RGBA bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfStream;
class TpdfDict;

// A decoded image: 8-bit RGBA, unpremultiplied, rows from the top, Width × Height × 4 bytes.
// The pixel buffer is shared between the renderer's cache and the device.
struct TpdfBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  std::shared_ptr<const TBytes> Pixels;
  // An image mask: alpha is the coverage painted in the current fill colour.
  bool IsStencil = false;
  // Decoding failed and a grey block stands in for the image.
  bool Placeholder = false;
  // With a placeholder: the codec's German message saying why, when it gave one.
  std::string Failure;
  // 0 from the decoder; the renderer's image cache hands out a number unique per process.
  int64_t Id = 0;
  static bool IsEmpty(const TpdfBitmap& B) {
    return B.Width <= 0 || B.Height <= 0 || !B.Pixels || B.Pixels->empty();
  }
  size_t ByteSize() const { return Pixels ? Pixels->size() : 0; }
};

// Images larger than this many pixels are not decoded (a placeholder stands in).
constexpr int64_t kPdfMaxImagePixels = 120000000;

// The grey placeholder of at most 64 × 64 pixels for an image of the given size.
TpdfBitmap PdfPlaceholderBitmap(int32_t AWidth, int32_t AHeight);

// Decodes an image XObject or an inline image (abbreviated keys allowed); named colour
// spaces are looked up in AResources. Width or Height <= 0 gives an empty bitmap; too
// many pixels or a failing codec give the placeholder.
TpdfBitmap PdfDecodeImage(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources);

// A JPEG decoder that the rendering module installs; used for DCT images when set.
using TpdfJpegDecoder = std::function<bool(const TBytes& AData, TpdfBitmap& ABitmap)>;
TpdfJpegDecoder& PdfJpegDecoder();
