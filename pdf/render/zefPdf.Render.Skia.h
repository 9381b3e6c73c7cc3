// The render device that draws with our graphics layer, and the page rasterisation
// entry points: page images, pixel buffers, encoded images, plates and region images.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/render/zefPdf.Render.h"
#include "platform/skia/zefSkia.h"

class TpdfSkiaDevice : public TpdfDevice {
 public:
  // A device that makes its own raster surface for every page.
  TpdfSkiaDevice();
  // A device that draws onto the caller's canvas.
  explicit TpdfSkiaDevice(ISkCanvas ACanvas);
  ~TpdfSkiaDevice() override;
  // Snapshot of the current page surface; nullptr without an own surface. Ends the page.
  ISkImage Snapshot();
  // The finished page as an image without a copy; the device lets go of its surface.
  ISkImage TakeImage();

  // Raises EpdfError when the surface for the size cannot be made.
  void BeginPage(int32_t AWidthPx, int32_t AHeightPx, const TpdfRGBA& ABackground) override;
  void EndPage() override;
  void Save() override;
  void Restore() override;
  void ClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) override;
  void FillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                const std::string& ABlend) override;
  void StrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                  const TpdfRGBA& AColor, const std::string& ABlend) override;
  void DrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor, double AAlpha,
                 bool AInterpolate, const std::string& ABlend) override;
  void FillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient, double AAlpha,
                    const std::string& ABlend) override;
  void BeginGroup(double AAlpha, const std::string& ABlend, bool AKnockout) override;
  void EndGroup() override;
  TpdfRect ClipBounds() override;
  bool SupportsSoftMask() override { return true; }
  // Its own raster surface is drawn at the page matrix's scale; a caller's canvas may scale further
  // or keep images as they are (PDF output, printing).
  bool MayReduceImages() override { return FOwnsSurface; }
  void BeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop) override;
  TpdfSoftMask EndSoftMask(const TBytes& ATransfer) override;
  void BeginMasked(const TpdfSoftMask& AMask, const std::string& ABlend = "Normal") override;
  void EndMasked(const TpdfSoftMask& AMask) override;

  // Mask surfaces hold at most this many pixels; larger ones are scaled down uniformly.
  static constexpr double kMaxMaskPixels = 16000000;

 private:
  struct TMaskCapture {
    ISkCanvas Canvas;
    TRect Bounds;
    ISkSurface Surface;
    TRect MaskBounds;
    float Scale = 1;
    bool Luminosity = false;
    TAlphaColor Backdrop = 0;
  };
  void PaintWithKnockout(const TSkPaint& APaint, const std::function<void(const TSkPaint&)>& ADraw);
  // Fills a small path through the process-wide coverage cache; false when the path was not drawn.
  bool FillCached(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TSkPaint& APaint);
  ISkSurface FSurface;
  ISkCanvas FCanvas;
  bool FOwnsSurface;
  TRect FBounds;
  std::vector<TMaskCapture> FCaptures;
  std::vector<bool> FKnockout;
  // The page content is drawn onto a transparent surface and the background put under it when
  // the page ends, so that blend modes meet an empty backdrop rather than the paper.
  bool FPageOpen = false;
  TAlphaColor FBackground = 0;
};

// A finished soft mask: alpha holds the mask value.
// A soft mask as coverage in the alpha of its image; the image holds only the part that differs
// from the value the mask has everywhere else (Outside), at (CropX, CropY) of the captured area.
class TSkSoftMask : public IpdfSoftMask {
 public:
  ISkImage Image;
  TRect Bounds;
  float Scale = 1;
  int32_t CropX = 0, CropY = 0;
  uint8_t Outside = 0;
  size_t Bytes() const override {
    return Image ? static_cast<size_t>(Image->Width()) * static_cast<size_t>(Image->Height()) * 4 : 0;
  }
};

TAlphaColor RgbaToAlphaColor(const TpdfRGBA& C);
ISkPath PathToSkPath(const TpdfPath& APath, bool AEvenOdd);
TSkPaint MakeFillPaint(const TpdfRGBA& AColor, const std::string& ABlend);
TSkBlendMode SkBlendModeFromName(const std::string& AName);
TMatrix MatrixToSk(const TpdfMatrix& M);
// The cached conversion of a bitmap (the pixels given may differ from the bitmap's, for stencils).
ISkImage SkImageFromBitmap(const TpdfBitmap& ABitmap, const TBytes& APixels);
// RGBA unpremultiplied pixels, rows of exactly width × 4 bytes; empty for nullptr or failure.
TBytes PdfSkImagePixels(const ISkImage& Image);

// Entry points.
ISkImage PdfRenderPageImage(TpdfRenderer* Renderer, int32_t PageIndex, const TpdfRenderOptions& Options);
// The device-pixel rectangle ARect of the page image that PdfRenderPageImage would make with the
// same options (clipped to the page); lets huge pages be shown tile by tile. nullptr when the
// rectangle misses the page.
ISkImage PdfRenderPageRect(TpdfRenderer* Renderer, int32_t PageIndex, const TpdfRenderOptions& Options,
                           const TRect& ARect);
// One-off rendering with a renderer of its own; warnings are appended when given.
ISkImage PdfRenderPageToImage(TpdfDocument* Document, int32_t PageIndex, std::vector<std::string>* Warnings,
                              double Scale);
// PNG (Jpeg false) or JPEG bytes; empty for nullptr or on failure.
TBytes PdfSkImageEncode(const ISkImage& Image, bool Jpeg, int32_t Quality);
// Writes the image as PNG; raises EpdfError when encoding or writing fails.
void PdfSkImageSavePng(const ISkImage& Image, const std::string& FileName);

// Plate rasteriser of the prepress module: one coverage byte per pixel (255 = full ink).
using TpdfPlateRaster = std::function<TBytes(int32_t PageIndex, const std::string& InkName, bool SpotsToProcess,
                                             int32_t& Width, int32_t& Height, double Dpi)>;
// Region renderer of the export module: PNG bytes of a region (whole page for an empty rectangle).
using TpdfRegionRenderer = std::function<TBytes(int32_t PageIndex, const TpdfRect& Rect, int32_t Dpi)>;

TpdfPlateRaster PdfSkiaPlateRaster(TpdfDocument* ADocument, const TBytes& AProfile);
TpdfRegionRenderer PdfSkiaRegionRenderer(TpdfDocument* ADocument);
// The JPEG decoder the image decoder uses when set (any format our codecs read).
bool SkiaJpegDecode(const TBytes& Data, TpdfBitmap& Bitmap, int32_t AReduce = 1);
