// The engine's own JPEG codec: a decoder for baseline, extended sequential and progressive
// Huffman-coded files with 8-bit samples, and a baseline encoder.
#pragma once

#include <cstdint>
#include <memory>

#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// A decoded image: Height rows of Width pixels of Components bytes, top row first, no gaps.
// An empty image has all three numbers 0 and no samples.
struct TpdfJpegImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;
  TBytes Samples;
  // Every scan had the data its blocks need; a cut file decodes with grey where it ends.
  bool Complete = true;
};

// The decoder's failures (German messages beginning "JPEG: ").
ZEF_DECLARE_EXCEPTION(EJpeg, EpdfError)

// Decodes a whole file. AColorTransform >= 0 forces the YCbCr transform on (non-zero) or
// off (0); -1 lets the file decide. Raises EJpeg saying why the file cannot be decoded;
// running out of memory propagates.
TpdfJpegImage PdfJpegDecodeImage(const TBytes& Data, int32_t AColorTransform);
// The same as a yes or no: False with an empty image where PdfJpegDecodeImage raises EJpeg.
bool PdfJpegDecode(const TBytes& Data, TpdfJpegImage& Image, int32_t AColorTransform);

// Reads up to the first frame header: true when it gives a width above 0; else all 0.
bool PdfJpegInfo(const TBytes& Data, int32_t& Components, int32_t& Width, int32_t& Height);

// Encodes Width x Height pixels of Components interleaved bytes (top row first) as a
// baseline JFIF file: 3 or more components give RGB (the first three bytes), 1 or 2 give
// grey (the first byte). Quality is clipped to 1..100. Sizes JPEG cannot hold (below 1 or
// above 65535) and pixel data shorter than the sizes give an empty result.
TBytes PdfJpegEncode(const TBytes& Pixels, int32_t Width, int32_t Height, int32_t Components, int32_t Quality);

// PdfJpegEncode's file made from rows as they come (same bytes): only one strip of 16 rows (8
// for grey) is held, so a large image's samples never need to be whole in memory. Rows are
// Width pixels of Components bytes, top first; Finish after the last (rows missing repeat the
// last one given; none at all, or a size PdfJpegEncode refuses, give an empty result).
class TpdfJpegRowEncoder {
 public:
  virtual ~TpdfJpegRowEncoder() = default;
  virtual void AddRow(const uint8_t* ARow) = 0;
  virtual TBytes Finish() = 0;
  virtual int32_t RowsAdded() const = 0;
};
std::unique_ptr<TpdfJpegRowEncoder> PdfJpegRowEncoder(int32_t Width, int32_t Height, int32_t Components,
                                                      int32_t Quality);
