// Pictures on their way into a PDF: the picture record and the image XObject writer.
#pragma once

#include <cstdint>
#include <span>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;

enum TpdfImageKind : uint8_t { ikRaw = 0, ikJpeg };

// A picture ready to become an image XObject.
struct TpdfImage {
  TpdfImageKind Kind = ikRaw;
  int32_t Width = 0;
  int32_t Height = 0;
  // 1 (gray, or a palette index when Palette is set), 3 (RGB), 4 (CMYK).
  int32_t Components = 0;
  int32_t BitsPerComponent = 0;
  // ikJpeg: the whole JPEG file; ikRaw: rows top to bottom, components interleaved, each
  // row padded to a whole byte.
  TBytes Data;
  // RGB triples; not empty means Data holds palette indices.
  TBytes Palette;
  // One 8-bit opacity per pixel, Width × Height bytes; empty means opaque.
  TBytes Alpha;
  // The JPEG carries an Adobe APP14 segment: its CMYK samples are stored inverted.
  bool AdobeInverted = false;
};

// Signature tests (never by file name): more than 3 bytes starting FF D8; more than 8
// bytes starting 89 50 4E 47.
bool PdfIsJpeg(std::span<const uint8_t> Data);
bool PdfIsPng(std::span<const uint8_t> Data);

// Writes the picture as a new image XObject (with a soft mask first when it has an alpha
// plane) and returns the image's object number. JPEG data goes in unchanged under
// DCTDecode, raw samples Flate-compressed. Nothing is validated or cached.
int32_t PdfAddImageXObject(TpdfDocument* Document, const TpdfImage& Image);
