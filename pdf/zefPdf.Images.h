// Picture records: JPEG files kept whole, PNG files decoded to 8-bit samples, and the PNG writer.
#pragma once

#include <cstdint>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TpdfImageKind : uint8_t { ikRaw = 0, ikJpeg };

// A picture ready to become an image XObject.
struct TpdfImage {
  TpdfImageKind Kind = ikRaw;
  int32_t Width = 0;
  int32_t Height = 0;
  // 1 (grey, or palette indices when Palette is set), 3 (RGB) or 4 (CMYK).
  int32_t Components = 0;
  int32_t BitsPerComponent = 0;
  // ikJpeg: the whole JPEG file; ikRaw: rows top to bottom, each padded to whole bytes.
  TBytes Data;
  // RGB triples; not empty means Data holds palette indices.
  TBytes Palette;
  // One opacity byte per pixel; empty means opaque.
  TBytes Alpha;
  // The JPEG file has an Adobe APP14 segment (CMYK samples stored inverted).
  bool AdobeInverted = false;
};

bool PdfIsJpeg(const TBytes& Data);
bool PdfIsPng(const TBytes& Data);

// Clears Image and decodes a PNG file into 8-bit samples (palette, alpha plane). False with
// the record cleared when the file is refused; damaged data decodes as far as it goes.
bool PdfReadPngImage(const TBytes& Data, TpdfImage& Image);
// A PNG file of Width x Height RGBA pixels (RGB when every alpha is 255); Dpi < 1 writes
// no resolution. Rgba holds at least Width x Height x 4 bytes.
TBytes PdfPngEncode(int32_t Width, int32_t Height, const TBytes& Rgba, int32_t Dpi);

// Clears Image and scans a JPEG file up to its frame header; the file itself becomes Data.
// True when a frame header with a width above 0 was found. Never raises.
bool PdfReadJpegImage(const TBytes& Data, TpdfImage& Image);
// A JPEG or PNG file as a picture record; raises EpdfError for anything else.
TpdfImage PdfLoadImage(const TBytes& Data);
