/*
 * Stands in for image decoding: reads an image's stated size and returns a small opaque grey
 * bitmap without touching the samples.
 */
#include "pdf/zefPdf.ImageDecode.h"

#include <algorithm>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Objects.h"

TpdfBitmap PdfPlaceholderBitmap(int32_t AWidth, int32_t AHeight) {
  TpdfBitmap b;
  b.Width = std::clamp(AWidth, 1, 64);
  b.Height = std::clamp(AHeight, 1, 64);
  auto px = std::make_shared<TBytes>(static_cast<size_t>(b.Width) * b.Height * 4);
  for (size_t i = 0; i < px->size(); i += 4) {
    (*px)[i] = (*px)[i + 1] = (*px)[i + 2] = 200;
    (*px)[i + 3] = 255;
  }
  b.Pixels = std::move(px);
  b.Placeholder = true;
  return b;
}

TpdfJpegDecoder& PdfJpegDecoder() {
  // Built on the first call and shared by all callers.
  static TpdfJpegDecoder decoder;
  return decoder;
}

// The least decoder: every image with a size becomes the placeholder.
TpdfBitmap PdfDecodeImage(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources) {
  (void)AResources;
  if (!AImage) return {};
  const TpdfDict* d = AImage->Dict();
  auto dim = [&](const char* a, const char* b) {
    TpdfObject* o = d->Get(a);
    // Inline images may use the short keys.
    if (!o) o = d->Get(b);
    return ADocument ? ADocument->ResolveNumber(o, 0) : 0.0;
  };
  double w = dim("Width", "W"), h = dim("Height", "H");
  // Written negated so that NaN is rejected too.
  if (!(w >= 1) || !(h >= 1)) return {};
  // Limited while still a double, since converting a value beyond the int32_t range is undefined.
  return PdfPlaceholderBitmap(static_cast<int32_t>(std::min(w, 64.0)), static_cast<int32_t>(std::min(h, 64.0)));
}
