// Function-based and mesh shadings rasterised into bitmaps in device-pixel space.
#pragma once

#include <cstdint>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/image/zefPdf.ImageDecode.h"

class TpdfDocument;
class TpdfDict;
class TpdfStream;
class TpdfColorSpace;
class TpdfFunction;

struct TpdfShadingRaster {
  TpdfBitmap Bitmap;
  TpdfRect Dest;  // device pixels the bitmap covers (whole pixels)
};

// Shading types 1, 4, 5, 6 and 7. AMatrix maps shading space to device pixels, AClip is the
// device clip bounds, AMaxPixels the pixel budget. True with an empty bitmap: nothing to
// draw; false: the shading cannot be rasterised.
bool PdfRasterizeShading(TpdfDocument* ADoc, TpdfDict* AShading, TpdfStream* AStream, const TpdfColorSpace* ACS,
                         const TpdfFunction* AFunc, const TpdfMatrix& AMatrix, const TpdfRect& AClip,
                         int64_t AMaxPixels, TpdfShadingRaster& ARaster);
