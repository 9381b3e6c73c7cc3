/*
 * Holds the probability table of the MQ arithmetic decoder and sets a decoder to the start of a
 * coded segment.
 */
#include "pdf/zefPdf.Jpx.h"

#include <algorithm>

namespace zef::pdf::detail {
// Each row gives the probability estimate, the next state after a more probable symbol, the next
// after a less probable one, and whether the latter swaps the symbols' roles. State 0 moves to 1
// either way and swaps on the less probable; state 46 stays put.
const TMqState kMqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};
}  // namespace zef::pdf::detail

// ---------------------------------------------------------------------------------------
// MQ decoder

void TpdfMqDecoder::Init(std::span<const uint8_t> AData, int64_t AStart, int64_t ALength) {
  int64_t size = static_cast<int64_t>(AData.size());
  // Out-of-range input yields an empty segment: start 120 in 100 bytes becomes 100 with length 0.
  int64_t start = std::clamp<int64_t>(AStart, 0, size);
  int64_t len = std::clamp<int64_t>(ALength, 0, size - start);
  // Positions are relative to the segment so that they fit 32 bits whatever the data size.
  FData = AData.data() + start;
  FPos = 0;
  // The margin of 2 lets a position step slightly past the end without overflowing.
  FEnd = static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX - 2));
  FC = ByteAt(0) << 16;
  // Has to run before the shift, as the bit count lowered by 7 below comes from it.
  ByteIn();
  FC <<= 7;
  FCT -= 7;
  FA = 0x8000;
}
