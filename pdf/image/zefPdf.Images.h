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
