#include "pdf/zefPdf.Shading.h"

// Function-based and mesh shadings are not rasterised yet: the caller warns and skips them.
bool PdfRasterizeShading(TpdfDocument* ADoc, TpdfDict* AShading, TpdfStream* AStream, const TpdfColorSpace* ACS,
                         const TpdfFunction* AFunc, const TpdfMatrix& AMatrix, const TpdfRect& AClip,
                         int64_t AMaxPixels, TpdfShadingRaster& ARaster) {
  (void)ADoc, (void)AShading, (void)AStream, (void)ACS, (void)AFunc, (void)AMatrix, (void)AClip, (void)AMaxPixels;
  ARaster = TpdfShadingRaster();
  return false;
}
