// Picture files as records: a JPEG file is scanned up to its frame header and kept whole.
#include "pdf/image/zefPdf.Images.h"

#include <cstring>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.SysUtils.h"

bool PdfReadJpegImage(const TBytes& Data, TpdfImage& Image) {
  Image = TpdfImage{};
  if (!PdfIsJpeg(Data)) return false;
  const size_t len = Data.size();
  size_t pos = 2;
  while (pos + 4 <= len) {
    if (Data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const uint8_t m = Data[pos + 1];
    if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    const size_t segLen = (size_t(Data[pos + 2]) << 8) | Data[pos + 3];
    if (m == 0xEE && pos + 9 < len && Data[pos + 4] == 'A' && Data[pos + 5] == 'd' && Data[pos + 6] == 'o' &&
        Data[pos + 7] == 'b' && Data[pos + 8] == 'e')
      Image.AdobeInverted = true;
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof && pos + 9 < len) {
      Image.Kind = ikJpeg;
      Image.BitsPerComponent = Data[pos + 4];
      Image.Height = (int32_t(Data[pos + 5]) << 8) | Data[pos + 6];
      Image.Width = (int32_t(Data[pos + 7]) << 8) | Data[pos + 8];
      Image.Components = Data[pos + 9];
      Image.Data = Data;
      return Image.Width > 0;
    }
    pos += segLen + 2;
  }
  return false;
}

TpdfImage PdfLoadImage(const TBytes& Data) {
  TpdfImage img;
  if (PdfReadJpegImage(Data, img)) {
    // The file goes into the PDF as it is: only a picture that decodes to the size its frame
    // header claims is one that readers can show.
    TpdfJpegImage decoded;
    try {
      decoded = PdfJpegDecodeImage(Data, -1);
    } catch (const EJpeg& e) {
      throw EpdfError("Bild nicht lesbar: " + e.Message());
    }
    if (decoded.Width != img.Width || decoded.Height != img.Height)
      throw EpdfError("Bild nicht lesbar: JPEG: Bildgröße widerspricht dem Bildkopf");
    if (!decoded.Complete) throw EpdfError("Bild nicht lesbar: JPEG: Bilddaten unvollständig");
    return img;
  }
  img = TpdfImage{};
  if (PdfReadPngImage(Data, img)) return img;
  // A PNG file refused for its size is a PNG file: the message says what is wrong with it.
  if (PdfIsPng(Data) && Data.size() >= 24 && std::memcmp(Data.data() + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      return (uint32_t(Data[at]) << 24) | (uint32_t(Data[at + 1]) << 16) | (uint32_t(Data[at + 2]) << 8) | Data[at + 3];
    };
    const int64_t w = be32(16), h = be32(20);
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX && !CheckedProduct({w, h}, kPdfMaxImagePixels))
      throw EpdfError(Format("Bild zu groß: %d × %d Pixel (höchstens %d Millionen).", {w, h, kPdfMaxImagePixels / 1000000}));
  }
  throw EpdfError("Bildformat nicht unterstützt (JPEG oder PNG erwartet).");
}
