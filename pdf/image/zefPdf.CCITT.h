// CCITT fax decoding (T.4 one- and two-dimensional, T.6 Group 4) into bilevel rows.
#pragma once

#include <cstdint>

#include "platform/rtl/zefRtl.SysUtils.h"

// Decodes fax data into rows of (Columns + 7) div 8 bytes, leftmost pixel in the most
// significant bit, padding bits white. Without BlackIs1 black is 0; with it black is 1.
// K < 0: Group 4; K = 0: one-dimensional; K > 0: mixed with a tag bit per line.
// Columns < 1 means 1728; Rows < 1 decodes until the data ends or an end-of-block.
// Never raises: damaged data returns the rows decoded before the damage (and the damaged
// row when it had already changed colour), so the result may be shorter than Rows rows.
TBytes PdfCcittDecode(const TBytes& Data, int32_t K, int32_t Columns, int32_t Rows, bool BlackIs1,
                      bool EncodedByteAlign);

// Group 4 data of a JBIG2 generic region from Data[Offset] on, 1 bits black, no alignment.
// Used receives the bytes consumed from Offset, including an end-of-block after the last row.
TBytes PdfMmrDecode(const TBytes& Data, int32_t Offset, int32_t Width, int32_t Height, int32_t& Used);
