// Building blocks of the JBIG2 decoder, visible to its tests and its fuzz target only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pdf/image/zefPdf.Jbig2.h"

namespace zef::pdf::jbig2 {

// A bitmap with one byte per pixel (0 white, 1 black), rows from the top.
class TBits {
 public:
  // Raises "JBIG2: ungültige Bitmapgröße" for a negative side or more pixels than the limit.
  TBits(int64_t AW, int64_t AH, uint8_t AFill = 0);
  int32_t W = 0;
  int32_t H = 0;
  TBytes D;

  int Get(int64_t X, int64_t Y) const {
    return (X >= 0 && Y >= 0 && X < W && Y < H) ? D[size_t(Y) * size_t(W) + size_t(X)] : 0;
  }
  void Put(int64_t X, int64_t Y, int V) {
    if (X >= 0 && Y >= 0 && X < W && Y < H) D[size_t(Y) * size_t(W) + size_t(X)] = uint8_t(V);
  }
  // AOp: 0 OR, 1 AND, 2 XOR, 3 XNOR, anything else REPLACE. Pixels outside are dropped.
  void Compose(const TBits* ASrc, int64_t AX, int64_t AY, int AOp);
  std::unique_ptr<TBits> SubRect(int64_t AX, int64_t AY, int64_t AW, int64_t AH) const;
  std::unique_ptr<TBits> Clone() const;
};

// Reader of segment data: bytes big-endian, bits most significant first. Byte reads past
// Stop raise "JBIG2: Daten zu kurz"; bit reads past Stop yield zeros.
struct TReader {
  const TBytes* Data = nullptr;  // the caller's stream, alive for the whole decoding
  int64_t Pos = 0;
  int64_t Stop = 0;
  int BitBuf = 0;
  int BitCnt = 0;

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t S32() { return int32_t(U32()); }
  int Bit();
  uint32_t Bits(int N);
  void AlignByte() { BitCnt = 0; }
};

struct THLine {
  int32_t PrefLen = 0;
  int32_t RangeLen = 0;
  int64_t RangeLow = 0;
  int32_t Kind = 0;  // 0 ordinary, 1 lower range, 2 upper range, 3 out-of-band
  int32_t Code = 0;
};

class THTable {
 public:
  std::vector<THLine> Lines;
  bool HasOob = false;
  std::unordered_map<int64_t, int32_t> Map;

  void Assign();
  // False means OOB. Raises "JBIG2: ungültiger Huffman-Code" when nothing matches.
  bool Decode(TReader& R, int64_t& AValue) const;
};

bool HuffDecode(const THTable& Table, TReader& R, int32_t& Value);
// The standard table B.N (1 to 15), built once per program and shared.
const THTable& StandardTable(int N);
int CeilLog2(int64_t N);

// Limits of one decoding run: pixels of one bitmap, and the work (pixels decoded, composed
// or copied, plus a fixed charge per symbol and instance) of a whole call. The fuzz target
// lowers them; production code leaves the defaults.
struct TJbig2Limits {
  int64_t MaxPixels = 400000000;
  int64_t MaxWork = 1000000000;
};
void SetJbig2Limits(const TJbig2Limits& ALimits);
TJbig2Limits Jbig2Limits();

}  // namespace zef::pdf::jbig2
