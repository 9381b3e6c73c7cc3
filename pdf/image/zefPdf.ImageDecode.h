// Decoding of image XObjects and inline images into RGBA bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pdf/core/zefPdf.Limits.h"
#include "platform/rtl/zefRtl.SysUtils.h"

struct TpdfJpegImage;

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
  // The image's own pixels per pixel of this bitmap along each side: 1, or 2, 4 or 8 when it was
  // decoded smaller for a device that draws it smaller still.
  int32_t Reduce = 1;
  static bool IsEmpty(const TpdfBitmap& B) {
    return B.Width <= 0 || B.Height <= 0 || !B.Pixels || B.Pixels->empty();
  }
  size_t ByteSize() const { return Pixels ? Pixels->size() : 0; }
};

// Images larger than kPdfMaxImagePixels (zefPdf.Limits.h) are not decoded: a placeholder stands in.

// The grey placeholder of at most 64 × 64 pixels for an image of the given size.
TpdfBitmap PdfPlaceholderBitmap(int32_t AWidth, int32_t AHeight);

// Decodes an image XObject or an inline image (abbreviated keys allowed); named colour
// spaces are looked up in AResources. Width or Height <= 0 gives an empty bitmap; too
// many pixels or a failing codec give the placeholder.
// AReduce 2, 4 or 8 allows an image without masks and an image mask to come out that much
// smaller per side (rounded up; JPEG ones decoded at that scale, others averaged over their
// samples before their colours are converted; the bitmap's Reduce says whether it did).
TpdfBitmap PdfDecodeImage(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, int32_t AReduce = 1);

// The largest reduction (1, 2, 4 or 8) that keeps an image of AWidth x AHeight pixels at least as
// fine as its drawing through AMatrix (the unit square to device pixels).
int32_t PdfImageReduction(int32_t AWidth, int32_t AHeight, double ADeviceWidth, double ADeviceHeight);

// A JPEG decoder that the rendering module installs; used for DCT images when set. AReduce as
// for PdfDecodeImage: the decoder gives ceil(width / AReduce) x ceil(height / AReduce) pixels.
using TpdfJpegDecoder = std::function<bool(const TBytes& AData, TpdfBitmap& ABitmap, int32_t AReduce)>;
TpdfJpegDecoder& PdfJpegDecoder();
// The same decoder giving the file's own samples (grey, RGB or CMYK as stored) for images whose
// colours are converted afterwards: AColorTransform as for PdfJpegDecodeImage, AReduce as above.
// AImage's Width, Height and Components describe what it gave.
using TpdfJpegSampleDecoder =
    std::function<bool(const TBytes& AData, int32_t AColorTransform, int32_t AReduce, TpdfJpegImage& AImage)>;
TpdfJpegSampleDecoder& PdfJpegSampleDecoder();
// The same decoder at full size one row at a time (as SkDecodeJpegRows): AStart gets the size,
// then ARow each RGBA row, top first.
using TpdfJpegStart = std::function<bool(int32_t AWidth, int32_t AHeight)>;
using TpdfJpegRow = std::function<bool(const uint8_t* ARgba, int32_t AY)>;
using TpdfJpegRowDecoder = std::function<bool(const TBytes& AData, const TpdfJpegStart& AStart, const TpdfJpegRow& ARow)>;
TpdfJpegRowDecoder& PdfJpegRowDecoder();

// The RGBA rows PdfDecodeImage (AReduce 1) gives an image that it decodes through the installed
// JPEG decoder without masks, handed over one at a time, top first, after AStart got the size:
// the image is never held whole. False when the image takes another path or the decoding fails
// (rows handed over until then are void): the caller decodes it whole then.
bool PdfDecodeImageRows(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources,
                        const TpdfJpegStart& AStart, const TpdfJpegRow& ARow);
