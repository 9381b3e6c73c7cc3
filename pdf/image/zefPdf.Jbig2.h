// JBIG2 decoding of PDF image streams (filter JBIG2Decode, embedded organisation).
#pragma once

#include <cstdint>

#include "pdf/core/zefPdf.Errors.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// One decoded page: Width x Height bytes, rows from the top, 1 = black, 0 = white.
struct TpdfJbig2Image {
  int32_t Width = 0;
  int32_t Height = 0;
  TBytes Pixels;
};

// Every failure of the JBIG2 decoder; messages begin with "JBIG2: ".
ZEF_DECLARE_EXCEPTION(EpdfJbig2Error, EpdfError)

// Decodes the segments of Globals (the JBIG2Globals stream, may be empty) and then those
// of Data, and returns the bitmap of the page they describe. Raises EpdfJbig2Error saying
// why the data cannot be decoded; nothing partial is returned. Running out of memory propagates.
TpdfJbig2Image PdfJbig2Decode(const TBytes& Data, const TBytes& Globals);

// Packs a decoded page into 1-bit PDF image rows: (Width + 7) div 8 bytes per row, black = 0
// bits, white and padding = 1 bits, most significant bit first.
TBytes PdfJbig2ToRows(const TpdfJbig2Image& Image);
