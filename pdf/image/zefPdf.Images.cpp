/*
 * Tells JPEG from PNG by the leading bytes and turns a finished picture record into PDF objects.
 * The image and its optional soft mask start from the same basic dictionary; colour space, filter
 * and data are added according to the record. Each stream is handed over to the document once it
 * is complete, and the document's object number is what ties them together.
 */
#include "pdf/image/zefPdf.Images.h"

#include <memory>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"

namespace {

std::unique_ptr<TpdfStream> NewImageStream(int32_t AWidth, int32_t AHeight, int32_t ABits) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  TpdfDict* d = s->Dict();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Image");
  d->PutInt("Width", AWidth);
  d->PutInt("Height", AHeight);
  d->PutInt("BitsPerComponent", ABits);
  return s;
}

}  // namespace

bool PdfIsJpeg(std::span<const uint8_t> Data) { return Data.size() > 3 && Data[0] == 0xFF && Data[1] == 0xD8; }

bool PdfIsPng(std::span<const uint8_t> Data) {
  return Data.size() > 8 && Data[0] == 0x89 && Data[1] == 0x50 && Data[2] == 0x4E && Data[3] == 0x47;
}

int32_t PdfAddImageXObject(TpdfDocument* Document, const TpdfImage& Image) {
  auto image = NewImageStream(Image.Width, Image.Height, Image.BitsPerComponent);
  TpdfDict* d = image->Dict();
  if (!Image.Palette.empty()) {
    auto cs = std::make_unique<TpdfArray>();
    cs->AddName("Indexed");
    cs->AddName("DeviceRGB");
    // Indexed wants the highest index, not the count: 768 palette bytes give 255.
    cs->AddInt(static_cast<int64_t>(Image.Palette.size() / 3) - 1);
    cs->Add(std::make_unique<TpdfString>(Image.Palette, true));
    d->Put("ColorSpace", std::move(cs));
  } else {
    d->PutName("ColorSpace", Image.Components == 1 ? "DeviceGray" : Image.Components == 4 ? "DeviceCMYK" : "DeviceRGB");
  }
  if (Image.Kind == ikJpeg) {
    image->SetData(Image.Data);
    d->PutName("Filter", "DCTDecode");
    // Each pair 1 0 flips one of the four components, so a stored 255 reads as no ink.
    if (Image.Components == 4 && Image.AdobeInverted)
      d->Put("Decode", TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0, 1, 0}));
  } else {
    PdfSetStreamData(image.get(), Image.Data, true);
  }
  if (!Image.Alpha.empty()) {
    auto mask = NewImageStream(Image.Width, Image.Height, 8);
    mask->Dict()->PutName("ColorSpace", "DeviceGray");
    PdfSetStreamData(mask.get(), Image.Alpha, true);
    // The mask is added before the image because the reference needs its object number.
    d->PutRef("SMask", Document->AddObject(std::move(mask)), 0);
  }
  return Document->AddObject(std::move(image));
}
